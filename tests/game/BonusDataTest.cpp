// The bonus boards as the data describes them (tools/make-bonus): each
// kind's pairs, its pieces among clutter that is drawn under them (and on
// the later boards over their edges), the boards busier from the first
// box's board to the last's, every piece clickable where a player clicks
// it, the halves of a pair apart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/BonusPairs.h"
#include "tests/support/PngPictures.h"

namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The placed box of a picture at (x, y); empty when it cannot be read.
Box boxOf(const std::string& picture, int x, int y)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!PngTest::readPng(picture, pixels, width, height))
        return Box{};
    return Box{x, y, x + width, y + height};
}

// The clutter of a scene description ("clutter_<n>": sprites under the
// pieces, clutter items over them): their boxes.
std::vector<Box> clutterOf(const std::string& scene, const std::string& section)
{
    using namespace ItemPoints;
    std::vector<Box> boxes;
    for (const char* kind : {"Sprite", "FindableItem"}) {
        const std::string opening = std::string("<") + kind + " id=\"clutter_";
        const std::string closing = std::string("</") + kind + ">";
        for (size_t at = scene.find(opening); at != std::string::npos; at = scene.find(opening, at + 1)) {
            const std::string thing = scene.substr(at, scene.find(closing, at) - at);
            const std::string picture = pictureOf(section, value(thing, "image"));
            const Box box = boxOf(picture, std::atoi(value(thing, "x").c_str()), std::atoi(value(thing, "y").c_str()));
            EXPECT_LT(box.left, box.right) << "no picture for " << thing;
            boxes.push_back(box);
        }
    }
    return boxes;
}

} // namespace

TEST(BonusDataTest, ThePiecesLieAmongClutterOnBoardsThatGrowBusierBoxByBox)
{
    using namespace ItemPoints;
    // In the order the attic's boxes first offer them.
    const struct {
        const char* code;
        int location;
        const char* word;
        size_t pairs;
        bool halves; // both members are loose (the click kinds)
    } boards[] = {
        {"COR", 13, "BUILD", 10, false},
        {"TOO", 14, "MATCH", 5, true},
        {"JUN", 15, "COMBINE", 5, true},
        {"BOO", 16, "MOVE", 10, false},
    };
    const size_t LEAST_CLUTTER = 20;
    size_t previous = 0;
    for (const auto& board : boards) {
        SCOPED_TRACE(board.code);
        const std::string scene = block(dataFile("scenes/bonus.xml"), std::string("<SceneGameBonus id=\"") + board.code + "\">",
                                        "</SceneGameBonus>");
        const std::string section = block(dataFile("properties/bonus_resources.xml"),
                                          std::string("<Section name=\"") + board.code + "\">", "</Section>");
        ASSERT_FALSE(scene.empty());
        const BonusPairs::Round round = BonusPairs::roundOf(board.code, board.location, board.word);
        EXPECT_EQ(board.pairs, round.pairs.size()) << "one star per pair";
        EXPECT_FALSE(round.playButtonOverPiece);

        const std::vector<Box> clutter = clutterOf(scene, section);
        EXPECT_GE(clutter.size(), LEAST_CLUTTER);
        EXPECT_GT(clutter.size(), previous) << "busier than the board before";
        previous = clutter.size();

        // The kind's items in drawing order, with their click points, and
        // the clutter drawn over them.
        std::vector<Item> items, over;
        std::vector<std::string> pictures, overPictures;
        for (const Item& item : itemsOf(scene))
            if (item.id.rfind("item_", 0) == 0 && item.image.find(std::string("_") + board.word + "_") != std::string::npos) {
                items.push_back(item);
                pictures.push_back(pictureOf(section, item.image));
            } else if (item.id.rfind("clutter_", 0) == 0) {
                EXPECT_EQ(0, item.type) << item.id << ": a click on it is a wrong click";
                over.push_back(item);
                overPictures.push_back(pictureOf(section, item.image));
            }
        std::map<int, std::vector<Point>> byPair; // group pair (1-2, 3-4, ...) -> the halves' click points
        for (size_t i = 0; i < items.size(); ++i) {
            Point point;
            ASSERT_TRUE(clickPoint(items[i], pictures[i], point, BonusPairs::HIT_ALPHA)) << items[i].id;
            // No item drawn later lies over the point a player clicks.
            for (size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(covers(items[j], pictures[j], point, BonusPairs::HIT_ALPHA))
                    << items[j].id << " covers " << items[i].id;
            for (size_t j = 0; j < over.size(); ++j)
                EXPECT_FALSE(covers(over[j], overPictures[j], point, BonusPairs::HIT_ALPHA))
                    << over[j].id << " covers " << items[i].id;
            const bool loose = board.halves || items[i].group % 2 == 1;
            if (!loose)
                continue;
            byPair[(items[i].group + 1) / 2].push_back(point);
            // A loose piece lies among the clutter, not on a bare shelf.
            const Box box = boxOf(pictures[i], items[i].x, items[i].y);
            bool among = false;
            for (const Box& thing : clutter)
                among = among || thing.meets(box);
            EXPECT_TRUE(among) << items[i].id << " lies apart from every clutter thing";
        }
        // The two halves of a pair never stand side by side.
        if (board.halves)
            for (const auto& [pair, points] : byPair) {
                ASSERT_EQ(2u, points.size()) << "pair " << pair;
                EXPECT_GT(std::hypot(points[0].x - points[1].x, points[0].y - points[1].y), 90.0) << "pair " << pair;
            }
    }
}
