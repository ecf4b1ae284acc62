// How a player wins a bonus round of the real game with an input file: the
// pairs of a bonus location worked out from its scene description, its
// resource section and the items' name texts, and the input events that
// make them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/round/FindableItem.h"
#include "tests/game/ItemPoints.h"

namespace BonusPairs {

using ItemPoints::Point;

// The least alpha of a piece's pixel that takes a click (the outlines of
// the build round are see-through).
const int HIT_ALPHA = static_cast<int>(FindableItem::FIND_THRESHOLD * 255.0f + 0.5f) + 1;
// The instructions' Play button.
const Point PLAY_BUTTON{400, 434};

struct Pair {
    Point a; // the piece, or a half
    Point b; // its target, or the other half
};

struct Round {
    std::vector<Pair> pairs;
    bool playButtonOverPiece = false;
};

// The pairs of a bonus location for the kind's word, from its scene
// description ("<SceneGameBonus id=CODE>"), its resource section and the
// items' name texts ("ITEMNAME_<location>_<group>", ending " a" or " b"),
// each clicked at a point well inside its picture.
inline Round roundOf(const std::string& code, int location, const std::string& word)
{
    using namespace ItemPoints;
    const std::string scene = block(dataFile("scenes/bonus.xml"), "<SceneGameBonus id=\"" + code + "\">",
                                    "</SceneGameBonus>");
    const std::string section =
        block(dataFile("properties/bonus_resources.xml"), "<Section name=\"" + code + "\">", "</Section>");
    const std::string texts = dataFile("properties/bonus_texts.xml");
    std::map<std::string, Pair> byKey;
    std::vector<std::string> order;
    Round round;
    for (const Item& item : itemsOf(scene)) {
        if (item.id.rfind("item_", 0) != 0 || item.image.find("_" + word + "_") == std::string::npos)
            continue;
        const std::string name = value(texts, "ITEMNAME_" + std::to_string(location) + "_" + std::to_string(item.group));
        if (name.size() < 3)
            continue;
        const std::string key = name.substr(0, name.size() - 2);
        const std::string picture = pictureOf(section, item.image);
        Point point;
        if (!clickPoint(item, picture, point, HIT_ALPHA))
            continue;
        round.playButtonOverPiece = round.playButtonOverPiece || covers(item, picture, PLAY_BUTTON, HIT_ALPHA);
        if (!byKey.count(key))
            order.push_back(key);
        (name.back() == 'a' ? byKey[key].a : byKey[key].b) = point;
    }
    for (const std::string& key : order)
        round.pairs.push_back(byKey[key]);
    return round;
}

// One line of an input file.
inline std::string event(int frame, const std::string& what, const Point& p)
{
    return std::to_string(frame) + " " + what + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
}

enum Moves {
    CLICKS,       // the piece (or half), then its target (or other half)
    CLICKS_TWICE, // the half clicked twice (it stays selected), then the other
    DRAG,         // the piece dragged onto its target, the mouse moving on the way
};

// The first `count` pairs made by the moves, the first at frame `first`
// and each next `step` frames later.
inline std::string pairInput(const std::vector<Pair>& pairs, size_t count, Moves moves, int first, int step)
{
    std::string input;
    int frame = first;
    for (size_t i = 0; i < count && i < pairs.size(); ++i, frame += step) {
        const Pair& p = pairs[i];
        if (moves == DRAG) {
            const Point middle{(p.a.x + p.b.x) / 2, (p.a.y + p.b.y) / 2};
            input += event(frame, "move", p.a) + event(frame + 1, "down left", p.a) +
                     event(frame + 3, "move", middle) + event(frame + 5, "move", p.b) +
                     event(frame + 6, "up left", p.b);
        } else {
            if (moves == CLICKS_TWICE)
                input += event(frame - 3, "click left", p.a);
            input += event(frame, "click left", p.a) + event(frame + 5, "click left", p.b);
        }
    }
    return input;
}

} // namespace BonusPairs
