// A click finds what the player sees under the pointer, on the game's own
// data: every story round of every place in data/scenes/rounds.xml and the
// place's blitz round is started as the launcher starts it, the picture is
// drawn from the scene description and the item pictures (each item placed,
// scaled and turned as described, later items over earlier ones), and clicks
// go through the input handler to the round. A click on a pixel that a
// wanted item covers at least half and nothing drawn later covers at all
// must be judged as a click on that item: a spread of such pixels away from
// the item's edge, and every one (up to a number) that the clickable area of
// an item drawn later reaches over. So must a click at a pixel's whole
// coordinates, as the player's pointer gives them, at every pixel where a
// wanted item is what the pixel shows (ownShare) and nothing drawn later is
// seen, in the first round that shows the item. So must a click in the
// closed gaps of a wanted item's clickable area (between the lenses of
// spectacles) where nothing else is drawn or takes clicks. The clicks of a
// round are judged together, in one pass of the input handler. The hint
// sparkle of every item that a hint can point at, in those rounds and in the
// bonus rounds, stands where a click finds that item; and where the sparkle
// of a wanted item is drawn (the round drawn by the renderer on the software
// device), a click at its middle, or a pixel or two off it, finds the item.
// A hint points at a wanted item on a pixel where the player sees the item
// itself and a click finds it, and the camera flash shows a wanted item only
// where it is so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/GameWindow.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/Message.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "game/DialogMedium.h"
#include "game/round/BonusItemPair.h"
#include "game/round/ItemView.h"
#include "game/round/SceneGameBonus.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/game/RoundItemPoints.h"
#include "tests/game/round/SceneGameTestSupport.h"
#include "tests/support/WorkingFolder.h"

namespace {

using RoundItemPoints::Picture;
using RoundItemPoints::Placed;

const std::string DATA = KB2_SOURCE_DIR "/data";

// An item is seen at a pixel of its picture with alpha from this level up
// (the faintest pixel any item takes a click on), and takes clicks on its
// clickable area's pixels from this level up.
const int SEEN = 3;
// A wanted item clearly shows at a pixel it covers at least half.
const int SHOWS = 128;
// A pixel is read at its middle and a twentieth of a pixel to each side,
// so that rounding in the game's transforms cannot read a neighbouring
// pixel of a picture: the faintest reading decides that an item shows, the
// strongest that one is seen.
const double PROBE = 0.05;
// Per wanted item: points spread over where it shows, more than EDGE
// pixels from where it does not; points where an item drawn later could
// take the click; points in the gaps of its clickable area.
const int EDGE = 1;
const int SPREAD = 12;
const int CONTESTED = 24;
const int GAPS = 6;
// The item itself is what a pixel shows where it makes at least this share
// of it.
const double SEEN_SHARE = 0.5;

// A round scene (the story and blitz rounds' or the bonus rounds'), with
// the item its click rule hands on recorded instead of acted upon, so one
// round takes any number of clicks.
template <class Round>
class Judging : public Round {
public:
    using Round::Round;
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new Judging(Kb2::asNode(description));
    }
    void processClick(Kb2::MouseMessageData*) override
    {
        judged = true;
        decided = this->m_clickedItems.empty() ? nullptr : this->m_clickedItems[0].get();
    }
    void onWrongClick() override
    {
        judged = true;
        decided = nullptr;
    }
    // The scene's own listener: each click's judgement is kept, in order.
    bool onMouseDown(Kb2::MouseMessageData* data) override
    {
        judged = false;
        decided = nullptr;
        const bool taken = Round::onMouseDown(data);
        judgements.push_back(Judgement{decided, judged});
        return taken;
    }
    using Round::m_hintSparkle;
    using Round::viewOf;

    struct Judgement {
        FindableItem* decided;
        bool judged;
    };
    bool judged = false;
    FindableItem* decided = nullptr;
    std::vector<Judgement> judgements;
};
using JudgingSceneGame = Judging<SceneGameTest::TestSceneGame>;
using JudgingSceneGameBonus = Judging<SceneGameBonus>;

// A place's round as drawn: for each screen pixel the last item drawn that
// is seen there (-1: the backdrop), how many items could take a click
// there (a pixel of their picture or of their clickable area) and the last
// of them drawn.
struct Drawing {
    static constexpr int WIDTH = 800, HEIGHT = 600;
    std::vector<int> seen = std::vector<int>(WIDTH * HEIGHT, -1);
    std::vector<int> claims = std::vector<int>(WIDTH * HEIGHT, 0);
    std::vector<int> topClaim = std::vector<int>(WIDTH * HEIGHT, -1);
};

// The screen box of a placed item (left, top, right, bottom; inside the
// screen).
RoundItemPoints::Area screenBox(const Placed& item)
{
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    const double w = item.picture->width, h = item.picture->height;
    const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (const auto& corner : corners) {
        double sx = 0, sy = 0;
        item.toScreen(corner[0], corner[1], sx, sy);
        left = std::min(left, sx);
        top = std::min(top, sy);
        right = std::max(right, sx);
        bottom = std::max(bottom, sy);
    }
    return RoundItemPoints::Area{std::max(0, static_cast<int>(std::floor(left)) - 1),
                                 std::max(0, static_cast<int>(std::floor(top)) - 1),
                                 std::min(Drawing::WIDTH, static_cast<int>(std::ceil(right)) + 1),
                                 std::min(Drawing::HEIGHT, static_cast<int>(std::ceil(bottom)) + 1)};
}

// An item's picture alpha and clickable-area level at a screen pixel, the
// faintest and the strongest readings of the probes.
struct Reading {
    int leastAlpha = 255, mostAlpha = 0;
    int leastArea = 255, mostArea = 0;
};

// A place's items as placed, with what reading them needs worked out once:
// each item's turn and its screen box (nothing of it lies outside), and the
// readings of its box's pixels, kept once read (see read).
struct Place {
    explicit Place(std::vector<Placed> placed) : items(std::move(placed))
    {
        for (const Placed& item : items) {
            turns.emplace_back(std::cos(item.angle), std::sin(item.angle));
            boxes.push_back(item.picture ? screenBox(item) : RoundItemPoints::Area{0, 0, 0, 0});
        }
    }
    // The picture's pixel under a screen point (Placed::toPicture).
    void toPicture(size_t k, double sx, double sy, int& x, int& y) const
    {
        const Placed& item = items[k];
        const double c = turns[k].first, s = turns[k].second;
        const double dx = sx - item.left - item.pivotX, dy = sy - item.top - item.pivotY;
        x = static_cast<int>(std::floor((c * dx + s * dy) / item.scale + item.pivotX));
        y = static_cast<int>(std::floor((-s * dx + c * dy) / item.scale + item.pivotY));
    }
    std::vector<Placed> items;
    std::vector<std::pair<double, double>> turns;
    std::vector<RoundItemPoints::Area> boxes;
    mutable std::vector<std::vector<Reading>> readings = std::vector<std::vector<Reading>>(items.size());
};

Reading readProbes(const Place& place, size_t k, int x, int y)
{
    const Placed& item = place.items[k];
    Reading reading;
    const double probes[5][2] = {{0, 0}, {-PROBE, 0}, {PROBE, 0}, {0, -PROBE}, {0, PROBE}};
    for (const auto& probe : probes) {
        int px = 0, py = 0;
        place.toPicture(k, x + 0.5 + probe[0], y + 0.5 + probe[1], px, py);
        const int alpha = item.picture->alpha(px, py);
        const int area = item.mask ? item.mask->level(px, py) : 0;
        reading.leastAlpha = std::min(reading.leastAlpha, alpha);
        reading.mostAlpha = std::max(reading.mostAlpha, alpha);
        reading.leastArea = std::min(reading.leastArea, area);
        reading.mostArea = std::max(reading.mostArea, area);
    }
    return reading;
}

// The item's reading at a pixel of its box (outside it nothing of the item
// is read); the whole box is read at the first call.
Reading read(const Place& place, size_t k, int x, int y)
{
    const RoundItemPoints::Area& box = place.boxes[k];
    if (!box.holds(x, y))
        return readProbes(place, k, x, y);
    std::vector<Reading>& kept = place.readings[k];
    const int width = box.right - box.left;
    if (kept.empty()) {
        kept.resize(static_cast<size_t>(width) * (box.bottom - box.top));
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left; px < box.right; ++px)
                kept[static_cast<size_t>(py - box.top) * width + (px - box.left)] = readProbes(place, k, px, py);
    }
    return kept[static_cast<size_t>(y - box.top) * width + (x - box.left)];
}

// The share of what the screen pixel shows that is the item k: its own
// opacity there (the faintest reading; or, asked what the items drawn
// after it let through, full) times one less the opacity of each item drawn
// after it that is shown (the strongest reading; an item whose box does not
// hold the pixel lets all through).
double ownShare(const Place& place, const std::vector<bool>& shown, size_t k, int x, int y, bool throughOnly = false)
{
    double share = throughOnly ? 1.0 : read(place, k, x, y).leastAlpha / 255.0;
    for (size_t later = k + 1; later < place.items.size(); ++later)
        if (shown[later] && place.boxes[later].holds(x, y))
            share *= 1.0 - read(place, later, x, y).mostAlpha / 255.0;
    return share;
}

Drawing draw(const Place& place, const std::vector<bool>& shown)
{
    Drawing drawing;
    for (size_t k = 0; k < place.items.size(); ++k) {
        if (!shown[k])
            continue;
        const RoundItemPoints::Area box = place.boxes[k];
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const Reading reading = read(place, k, x, y);
                const size_t at = static_cast<size_t>(y) * Drawing::WIDTH + x;
                if (reading.mostAlpha >= SEEN)
                    drawing.seen[at] = static_cast<int>(k);
                if (reading.mostAlpha >= SEEN || reading.mostArea >= SEEN) {
                    ++drawing.claims[at];
                    drawing.topClaim[at] = static_cast<int>(k);
                }
            }
    }
    return drawing;
}

// The pixels of the set (a flag per pixel of the box) more than EDGE
// pixels from any pixel outside it, in reading order.
std::vector<std::pair<int, int>> inner(const std::vector<char>& in, const RoundItemPoints::Area& box)
{
    const int width = box.right - box.left, height = box.bottom - box.top;
    // Each pixel's chessboard distance to the nearest pixel outside, in two
    // passes.
    std::vector<int> depth(in.size(), 0);
    const auto at = [&](int x, int y) { return static_cast<size_t>(y) * width + x; };
    const auto get = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height ? depth[at(x, y)] : 0; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (in[at(x, y)])
                depth[at(x, y)] =
                    1 + std::min(std::min(get(x - 1, y), get(x - 1, y - 1)), std::min(get(x, y - 1), get(x + 1, y - 1)));
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x)
            if (depth[at(x, y)] > 0)
                depth[at(x, y)] = std::min(depth[at(x, y)], 1 + std::min(std::min(get(x + 1, y), get(x + 1, y + 1)),
                                                                         std::min(get(x, y + 1), get(x - 1, y + 1))));
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (depth[at(x, y)] > EDGE)
                all.emplace_back(box.left + x, box.top + y);
    return all;
}

// Up to `count` of the points, spread over them.
std::vector<std::pair<int, int>> spread(const std::vector<std::pair<int, int>>& all, int count)
{
    std::vector<std::pair<int, int>> chosen;
    const size_t n = std::min(all.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i)
        chosen.push_back(all[i * all.size() / n]);
    return chosen;
}

// A round's items that are shown, in drawing order.
std::vector<FindableItem*> shownItems(Kb2::GameNode* scene)
{
    std::vector<FindableItem*> items;
    std::vector<Kb2::GameNode*> open{scene};
    while (!open.empty()) {
        Kb2::GameNode* node = open.back();
        open.pop_back();
        if (node->isObsolete() || !node->isVisible())
            continue;
        if (FindableItem* item = dynamic_cast<FindableItem*>(node))
            items.push_back(item);
        std::vector<Kb2::GameNode*> children;
        for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
            children.push_back(child);
        open.insert(open.end(), children.rbegin(), children.rend());
    }
    return items;
}

// The rounds of each place the tests play: story rounds 1 to 5, then the
// blitz round.
struct PlayedRound {
    int mode, round;
};
const PlayedRound kPlayedRounds[] = {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {0, 0}};

// The round's node for each placed item, and whether the round shows it:
// its own answer.
void findPlaced(Kb2::GameNode* round, const std::vector<Placed>& items, std::vector<FindableItem*>& nodes,
                std::vector<bool>& shown)
{
    nodes.assign(items.size(), nullptr);
    shown.assign(items.size(), false);
    for (size_t k = 0; k < items.size(); ++k) {
        nodes[k] = dynamic_cast<FindableItem*>(round->findChild(items[k].name, true));
        shown[k] = items[k].picture && nodes[k] && !nodes[k]->isObsolete() && nodes[k]->isVisible();
    }
}

class RoundClickTest : public SceneGameTest::Fixture {
protected:
    void SetUp() override
    {
        SceneGameTest::Fixture::SetUp();
        Kb2::ObjectFactory::get()->registerType(SceneGame::TYPE_NAME, &JudgingSceneGame::create);
        // Pictures are loaded into the renderer's images: a renderer without
        // a window stands in.
        Kb2::TaskManager::setInstance(new Kb2::TaskManager());
        Kb2::ImageManager::createInstance();
        renderer = new RenderTest::WindowlessRenderer(800, 600);
        Kb2::Renderer::setInstance(renderer);
        ASSERT_EQ(0, renderer->initialize());
        inData.reset(new TestSupport::WorkingFolder(DATA));
        Kb2::FileArchive::setDefaultFlags(0);
        Kb2::ResourceManager* resources = Kb2::ResourceManagerWin32::createInstance();
        resources->addSectionFile("properties/resources.xml");
        resources->addSectionFile("properties/round_locations.xml");
        resources->addSectionFile("properties/bonus_resources.xml");
        resources->loadSectionFiles();
        resources->setActive(true);
        Kb2::SceneGraphHooks::install(&Kb2::GameTreeHooks::instance());
        input = Kb2::InputHandler::createInstance(root.get());
    }
    void TearDown() override
    {
        Kb2::InputHandler::releaseInstance();
        Kb2::SceneGraphHooks::install(nullptr);
        SceneGameTest::Fixture::TearDown();
        Kb2::ResourceManagerWin32::destroyInstance();
        inData.reset();
        if (renderer)
            renderer->releaseBuffers();
        Kb2::Renderer::releaseInstance();
        Kb2::ImageManager::releaseInstance();
        Kb2::TaskManager::releaseInstance();
    }

    // Starts the place's round as the launcher does.
    JudgingSceneGame* start(const std::string& code, int mode, int round)
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        JudgingSceneGame* made = dynamic_cast<JudgingSceneGame*>(manager->addScene(code, ""));
        if (!made)
            return nullptr;
        made->startRound(mode, round);
        made->setUp();
        manager->setNextScene(made);
        manager->tick(16);
        return manager->currentScene() == made ? made : nullptr;
    }

    // The item the round judges a click at the point to be on (null: none).
    template <class Round>
    FindableItem* clickAt(Round* round, float x, float y)
    {
        round->judged = false;
        round->decided = nullptr;
        input->onMessage(Kb2::Message(Kb2::GameWindow::MSG_LEFT_DOWN,
                                      new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 1, false)));
        input->onMessage(Kb2::Message(Kb2::GameWindow::MSG_LEFT_UP,
                                      new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 0, false)));
        input->tick(16);
        return round->decided;
    }

    // The judgements of clicks at the points, one each, in order: all
    // through the input handler in one pass (nothing a judging round does
    // changes what the next click meets).
    template <class Round>
    std::vector<typename Round::Judgement> clicksAt(Round* round, const std::vector<Kb2::Point_t<float>>& points)
    {
        round->judgements.clear();
        for (const Kb2::Point_t<float>& point : points) {
            input->onMessage(
                Kb2::Message(Kb2::GameWindow::MSG_LEFT_DOWN, new Kb2::MouseMessageData(point, 1, false)));
            input->onMessage(Kb2::Message(Kb2::GameWindow::MSG_LEFT_UP, new Kb2::MouseMessageData(point, 0, false)));
        }
        input->tick(16);
        std::vector<typename Round::Judgement> judged;
        judged.swap(round->judgements);
        EXPECT_EQ(points.size(), judged.size()) << "every click judged once";
        judged.resize(points.size(), typename Round::Judgement{nullptr, false});
        return judged;
    }

    // The places of a scene file whose descriptions are of the type, their
    // descriptions handed to the scene manager.
    std::vector<std::string> placesOf(const char* file, const char* type)
    {
        std::vector<std::string> codes;
        Kb2::SmartPtr<Kb2::PropertyStore> scenes(new Kb2::PropertyStore());
        EXPECT_TRUE(scenes->loadFile(file)) << file;
        const Kb2::PropertyNode* places = scenes->getNode("scenes");
        if (!places)
            return codes;
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child : places->getChildren()) {
            const Kb2::PropertyNode* place = Kb2::asNode(child.get());
            if (place && place->getTypeName() == type) {
                codes.push_back(place->getName());
                data->scenes()->setProperty(place->clone());
            }
        }
        return codes;
    }

    RenderTest::WindowlessRenderer* renderer = nullptr;
    std::unique_ptr<TestSupport::WorkingFolder> inData;
    Kb2::InputHandler* input = nullptr;
};

TEST_F(RoundClickTest, AClickOnWhatShowsOfAWantedItemFindsIt)
{
    const std::vector<std::string> codes = placesOf("scenes/rounds.xml", "SceneGame");
    ASSERT_FALSE(codes.empty());

    int clicked = 0, missed = 0, gapsClicked = 0, gapsMissed = 0, seenClicked = 0, seenMissed = 0;
    std::map<std::string, Picture> pictures;
    std::ostringstream seenMisses;
    for (const std::string& code : codes) {
        const Place place(RoundItemPoints::placedItems(code, pictures));
        const std::vector<Placed>& items = place.items;
        ASSERT_FALSE(items.empty()) << code;
        // The wanted items clicked at every pixel where they are seen, in
        // the first round that shows them.
        std::vector<bool> everyPixel(items.size(), false);
        for (const PlayedRound& r : kPlayedRounds) {
            const std::string name = code + (r.mode == 0 ? " blitz" : " round " + std::to_string(r.round));
            SCOPED_TRACE(name);
            JudgingSceneGame* round = start(code, r.mode, r.round);
            ASSERT_NE(nullptr, round);
            ASSERT_TRUE(round->m_acceptClicks);
            // Which items the round shows: its own answer; where and how:
            // the data, read here as the round must read it.
            std::vector<FindableItem*> nodes;
            std::vector<bool> shown;
            findPlaced(round, items, nodes, shown);
            for (size_t k = 0; k < items.size(); ++k) {
                if (!shown[k])
                    continue;
                const double w = items[k].picture->width, h = items[k].picture->height;
                for (const auto& corner : {std::make_pair(0.0, 0.0), std::make_pair(w, h)}) {
                    double sx = 0, sy = 0;
                    items[k].toScreen(corner.first, corner.second, sx, sy);
                    const Kb2::Point_t<float> placed = nodes[k]->localToWorld(static_cast<float>(corner.first),
                                                                              static_cast<float>(corner.second));
                    ASSERT_TRUE(std::fabs(placed.x - sx) < 0.05 && std::fabs(placed.y - sy) < 0.05)
                        << items[k].name << ": the round places the picture's corner at " << placed.x << ","
                        << placed.y << ", the description at " << sx << "," << sy;
                }
            }
            const Drawing drawing = draw(place, shown);
            // The bars hide what lies beyond the play area.
            const auto inPlay = [&](int y) {
                return y + 0.5f > round->topLimit() && y + 0.5f <= SceneGameBase::BOTTOM_LIMIT;
            };

            std::ostringstream misses;
            int wanted = 0;
            // The round's clicks, judged together at the end: where, for
            // which item, and what they check.
            struct Click {
                Kb2::Point_t<float> at;
                size_t item;
                int kind;
            };
            enum { SHOWING, CONTESTED_AREA, GAP, SEEN_PIXEL };
            std::vector<Click> clicks;
            for (size_t k = 0; k < items.size(); ++k) {
                if (!shown[k] || items[k].type != FindableItem::TYPE_REQUESTED)
                    continue;
                ++wanted;
                const RoundItemPoints::Area box = place.boxes[k];
                const int width = box.right - box.left;
                const int me = static_cast<int>(k);
                // Where it clearly shows, drawn over or not; where it
                // shows and nothing drawn later is seen; the gaps of its
                // clickable area where nothing else is seen or takes clicks.
                std::vector<char> covers(static_cast<size_t>(width) * (box.bottom - box.top), 0);
                std::vector<char> shows(covers.size(), 0);
                std::vector<char> gap(covers.size(), 0);
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x) {
                        const size_t at = static_cast<size_t>(y) * Drawing::WIDTH + x;
                        const size_t here = static_cast<size_t>(y - box.top) * width + (x - box.left);
                        const Reading reading = read(place, k, x, y);
                        covers[here] = reading.leastAlpha >= SHOWS;
                        shows[here] = covers[here] && inPlay(y) && drawing.seen[at] == me;
                        gap[here] = inPlay(y) && items[k].mask && reading.leastArea >= 128 &&
                                    reading.mostAlpha < SEEN && drawing.seen[at] < 0 && drawing.claims[at] == 1;
                    }
                // At the pixels' middles.
                const auto judge = [&](const std::vector<std::pair<int, int>>& points, int kind) {
                    for (const auto& point : points)
                        clicks.push_back(Click{Kb2::Point_t<float>(point.first + 0.5f, point.second + 0.5f), k, kind});
                };
                std::vector<std::pair<int, int>> inside, contested;
                for (const auto& point : inner(covers, box)) {
                    const size_t here = static_cast<size_t>(point.second - box.top) * width + (point.first - box.left);
                    if (shows[here])
                        inside.push_back(point);
                }
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x)
                        if (shows[static_cast<size_t>(y - box.top) * width + (x - box.left)] &&
                            drawing.topClaim[static_cast<size_t>(y) * Drawing::WIDTH + x] != me)
                            contested.emplace_back(x, y);
                judge(spread(inside, SPREAD), SHOWING);
                judge(spread(contested, CONTESTED), CONTESTED_AREA);
                judge(spread(inner(gap, box), GAPS), GAP);
                // Every pixel where the item itself is what the pixel
                // shows and nothing drawn later is seen, at its whole
                // coordinates as the pointer gives them.
                if (!everyPixel[k]) {
                    everyPixel[k] = true;
                    for (int y = box.top; y < box.bottom; ++y)
                        for (int x = box.left; x < box.right; ++x)
                            if (inPlay(y) && drawing.seen[static_cast<size_t>(y) * Drawing::WIDTH + x] == me &&
                                ownShare(place, shown, k, x, y) >= SEEN_SHARE)
                                clicks.push_back(
                                    Click{Kb2::Point_t<float>(static_cast<float>(x), static_cast<float>(y)), k,
                                          SEEN_PIXEL});
                }
            }
            std::vector<Kb2::Point_t<float>> points;
            for (const Click& click : clicks)
                points.push_back(click.at);
            const std::vector<JudgingSceneGame::Judgement> judged = clicksAt(round, points);
            for (size_t i = 0; i < clicks.size(); ++i) {
                const Click& click = clicks[i];
                const bool seenPixel = click.kind == SEEN_PIXEL;
                (click.kind == GAP ? gapsClicked : seenPixel ? seenClicked : clicked) += 1;
                FindableItem* decided = judged[i].decided;
                if (decided == nodes[click.item])
                    continue;
                int& failed = click.kind == GAP ? gapsMissed : seenPixel ? seenMissed : missed;
                if (++failed > 40)
                    continue;
                static const char* const WHAT[] = {"showing", "showing under another's clickable area", "in a gap",
                                                   "seen"};
                (seenPixel ? seenMisses : misses)
                    << "\n  " << (seenPixel ? name + " " : std::string()) << items[click.item].name << " "
                    << WHAT[click.kind] << " at (" << click.at.x << "," << click.at.y << ") taken by "
                    << (decided              ? decided->name()
                        : judged[i].judged ? std::string("nothing: a wrong click")
                                           : std::string("no one: the click was ignored"));
            }
            EXPECT_GT(wanted, 0);
            EXPECT_TRUE(misses.str().empty()) << misses.str();
            Kb2::SceneManager::getInstance()->removeScene(round);
        }
        for (size_t k = 0; k < items.size(); ++k) {
            if (items[k].type == FindableItem::TYPE_REQUESTED && items[k].picture && items[k].visible) {
                EXPECT_TRUE(everyPixel[k]) << code << " " << items[k].name << " is shown by no round";
            }
        }
    }
    EXPECT_EQ(0, missed) << "of " << clicked << " points where a wanted item shows";
    EXPECT_EQ(0, gapsMissed) << "of " << gapsClicked << " points in wanted items' gaps";
    EXPECT_EQ(0, seenMissed) << "of " << seenClicked << " pixels where a wanted item is seen, clicked at their whole "
                             << "coordinates" << seenMisses.str();
    EXPECT_GT(clicked, 0);
    EXPECT_GT(gapsClicked, 0);
    EXPECT_GT(seenClicked, 0);
}

// Where a hint's sparkle stands, a click finds the item it points at: in
// every story round and the blitz round of every place, for every item a
// hint or the idle sparkle can point at (wanted items, hint pickups,
// thermometers, cameras), and in every bonus round for every piece the idle
// sparkle can point at; several draws each, so that draws whose point
// another item covers are met.
TEST_F(RoundClickTest, TheHintSparkleStandsWhereAClickFindsItsItem)
{
    const int DRAWS = 4;
    int sparkles = 0, missed = 0;
    std::ostringstream misses;
    // The sparkles drawn in a round, clicked together once all are drawn
    // (a sparkle takes no clicks and hides nothing from them).
    std::vector<std::pair<FindableItem*, Kb2::Point_t<float>>> drawn;
    const auto check = [&](auto* round, FindableItem* item) {
        for (int draw = 0; draw < DRAWS; ++draw) {
            round->showHintSparkle(item);
            const Kb2::Sprite* sparkle = round->m_hintSparkle.get();
            ASSERT_NE(nullptr, sparkle);
            drawn.emplace_back(item, round->localToWorld(sparkle->x(), sparkle->y()));
        }
    };
    const auto clickDrawn = [&](auto* round) {
        std::vector<Kb2::Point_t<float>> points;
        for (const auto& sparkle : drawn)
            points.push_back(sparkle.second);
        const auto judged = clicksAt(round, points);
        for (size_t i = 0; i < drawn.size(); ++i) {
            FindableItem* item = drawn[i].first;
            const Kb2::Point_t<float>& at = drawn[i].second;
            FindableItem* decided = judged[i].decided;
            ++sparkles;
            if (decided == item)
                continue;
            if (++missed <= 40)
                misses << "\n  " << round->name() << " " << round->mode() << "/" << round->round() << " "
                       << item->name() << ": sparkle at (" << at.x << "," << at.y << ") taken by "
                       << (decided             ? decided->name()
                           : judged[i].judged ? std::string("nothing: a wrong click")
                                              : std::string("no one: the click was ignored"));
        }
        drawn.clear();
    };

    const std::vector<std::string> codes = placesOf("scenes/rounds.xml", "SceneGame");
    ASSERT_FALSE(codes.empty());
    int hinted = 0;
    for (const std::string& code : codes) {
        for (const PlayedRound& r : kPlayedRounds) {
            SCOPED_TRACE(code + " " + std::to_string(r.mode) + "/" + std::to_string(r.round));
            JudgingSceneGame* round = start(code, r.mode, r.round);
            ASSERT_NE(nullptr, round);
            for (FindableItem* item : shownItems(round)) {
                const int type = item->m_type;
                if (type == FindableItem::TYPE_REQUESTED || type == FindableItem::TYPE_HINT ||
                    type == FindableItem::TYPE_THERMOMETER || type == FindableItem::TYPE_CAMERA) {
                    ++hinted;
                    check(round, item);
                }
            }
            clickDrawn(round);
        }
    }
    EXPECT_GT(hinted, 0);

    // The bonus rounds: their pieces pair up by their names.
    Kb2::ObjectFactory::get()->registerType(SceneGameBonus::TYPE_NAME, &JudgingSceneGameBonus::create);
    Kb2::SmartPtr<Kb2::PropertyStore> strings(new Kb2::PropertyStore());
    ASSERT_TRUE(strings->loadFile("properties/bonus_texts.xml"));
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    for (const Kb2::SmartPtr<Kb2::AbstractProperty>& entry : strings->getChildren())
        texts->texts()[entry->getName()] = Kb2::asString(entry.get());
    const struct {
        const char* code;
        int kind;
    } bonusRounds[] = {{"COR", SceneGameBonus::KIND_BUILD},
                       {"TOO", SceneGameBonus::KIND_MATCH},
                       {"JUN", SceneGameBonus::KIND_COMBINE},
                       {"BOO", SceneGameBonus::KIND_MOVE}};
    const std::vector<std::string> bonusCodes = placesOf("scenes/bonus.xml", "SceneGameBonus");
    EXPECT_EQ(4u, bonusCodes.size());
    int pieces = 0;
    for (const auto& b : bonusRounds) {
        SCOPED_TRACE(b.code);
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        JudgingSceneGameBonus* bonus = dynamic_cast<JudgingSceneGameBonus*>(manager->addScene(b.code, ""));
        ASSERT_NE(nullptr, bonus);
        bonus->startRound(b.kind, 1);
        bonus->setUp();
        manager->setNextScene(bonus);
        manager->tick(16);
        ASSERT_EQ(bonus, manager->currentScene());
        // The instructions' Play button, then the round's opening moves.
        DialogMedium* instructions = nullptr;
        for (const Kb2::SmartPtr<Kb2::Dialog>& dialog : bonus->dialogs())
            if (DialogMedium* medium = dynamic_cast<DialogMedium*>(dialog.get()))
                instructions = medium;
        ASSERT_NE(nullptr, instructions);
        instructions->onCommand("BUTTON_CENTER", instructions->centerButton());
        for (int i = 0; i < 600 && !(bonus->acceptsClicks() && bonus->dialogs().empty()); ++i)
            frames(1);
        ASSERT_TRUE(bonus->acceptsClicks());
        ASSERT_TRUE(bonus->dialogs().empty());
        ASSERT_FALSE(bonus->pairs().empty());
        for (const Kb2::SmartPtr<BonusItemPair>& pair : bonus->pairs()) {
            std::vector<FindableItem*> sparkled{pair->m_itemA.get()};
            if (b.kind == SceneGameBonus::KIND_MATCH || b.kind == SceneGameBonus::KIND_COMBINE)
                sparkled.push_back(pair->m_itemB.get());
            for (FindableItem* piece : sparkled) {
                ASSERT_NE(nullptr, piece);
                ++pieces;
                check(bonus, piece);
            }
        }
        clickDrawn(bonus);
        manager->removeScene(bonus);
    }
    EXPECT_GT(pieces, 0);
    EXPECT_EQ(0, missed) << "of " << sparkles << " sparkles" << misses.str();
}

// The hint sparkle as a player sees it: in the last story round of every
// place (it shows every item of the place), the sparkle of each wanted item
// is drawn, its middle is found in the drawn frame (the middle of the
// pixels it changes), and clicks through the input handler go to that
// pixel and to every pixel up to NEAR_MIDDLE from it, as a player's click
// on the sparkle's middle lands: all of them must find the item. An item
// may have no point where that holds (clutter drawn over it leaves only
// slivers of it): then the click at the middle must find it, no pixel of
// its box where the round sees the item itself (the only pixels the
// sparkle stands on, when it has them) may have all its neighbours up to
// NEAR_MIDDLE + 1 find it (clicked one by one: the middle read from the
// frame may lie a pixel off the sparkle's own, whose margin the sparkle
// widens as far as the item allows), and it is named.
TEST_F(RoundClickTest, AClickAtTheMiddleOfTheDrawnSparkleFindsItsItem)
{
    const int NEAR_MIDDLE = 2;
    const int WIDTH = Drawing::WIDTH, HEIGHT = Drawing::HEIGHT;
    const auto frame = [&]() {
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        return D3D9Test::readRenderTarget(renderer->device, renderer->defaultTarget->surface, WIDTH, HEIGHT);
    };
    // Channels' differences, summed.
    const int CHANGED = 6;
    const auto change = [](uint32_t a, uint32_t b) {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8)
            sum += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
        return sum;
    };
    // The pixels within NEAR_MIDDLE of a pixel, the pixel itself first; and
    // those within one more.
    std::vector<std::pair<int, int>> around{{0, 0}}, wider{{0, 0}};
    for (int dy = -NEAR_MIDDLE - 1; dy <= NEAR_MIDDLE + 1; ++dy)
        for (int dx = -NEAR_MIDDLE - 1; dx <= NEAR_MIDDLE + 1; ++dx) {
            if ((dx || dy) && dx * dx + dy * dy <= NEAR_MIDDLE * NEAR_MIDDLE)
                around.emplace_back(dx, dy);
            if ((dx || dy) && dx * dx + dy * dy <= (NEAR_MIDDLE + 1) * (NEAR_MIDDLE + 1))
                wider.emplace_back(dx, dy);
        }

    const std::vector<std::string> codes = placesOf("scenes/rounds.xml", "SceneGame");
    ASSERT_FALSE(codes.empty());
    int sparkles = 0, missed = 0;
    std::ostringstream misses, unclear;
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        JudgingSceneGame* round = start(code, 5, 5);
        ASSERT_NE(nullptr, round);
        Kb2::Sprite* sparkle = round->m_hintSparkle.get();
        ASSERT_NE(nullptr, sparkle);
        std::vector<FindableItem*> wanted;
        for (FindableItem* item : shownItems(round))
            if (item->m_type == FindableItem::TYPE_REQUESTED)
                wanted.push_back(item);
        ASSERT_FALSE(wanted.empty());
        for (FindableItem* item : wanted) {
            // The sparkle faded in; the same frame without it.
            round->showHintSparkle(item);
            frames(20);
            const float alpha = sparkle->alpha();
            const std::vector<uint32_t> shown = frame();
            sparkle->setAlpha(0.0f);
            const std::vector<uint32_t> hidden = frame();
            sparkle->setAlpha(alpha);
            ASSERT_EQ(shown.size(), hidden.size());
            // Its middle: the middle of the pixels it changes (its halo is a
            // disc; how much it brightens a pixel depends on what lies
            // beneath).
            ++sparkles;
            int left = WIDTH, top = HEIGHT, right = -1, bottom = -1;
            for (int y = 0; y < HEIGHT; ++y)
                for (int x = 0; x < WIDTH; ++x) {
                    const size_t at = static_cast<size_t>(y) * WIDTH + x;
                    if (change(shown[at], hidden[at]) > CHANGED) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            ASSERT_GE(right, left) << item->name() << ": no sparkle drawn";
            const int middleX = (left + right + 1) / 2, middleY = (top + bottom + 1) / 2;
            // A player's click gives the pixel's whole coordinates.
            const auto finds = [&](int x, int y) {
                return clickAt(round, static_cast<float>(x), static_cast<float>(y)) == item;
            };
            std::string taken;
            bool middleFinds = true;
            std::vector<Kb2::Point_t<float>> points;
            for (const auto& offset : around)
                points.emplace_back(static_cast<float>(middleX + offset.first),
                                    static_cast<float>(middleY + offset.second));
            const std::vector<JudgingSceneGame::Judgement> judged = clicksAt(round, points);
            for (size_t i = 0; i < around.size(); ++i) {
                const auto& offset = around[i];
                const int x = middleX + offset.first, y = middleY + offset.second;
                FindableItem* decided = judged[i].decided;
                if (decided != item) {
                    middleFinds = offset.first != 0 || offset.second != 0;
                    taken = "(" + std::to_string(x) + "," + std::to_string(y) + ") taken by " +
                            (decided ? decided->name() : std::string(judged[i].judged ? "nothing" : "no one"));
                    break;
                }
            }
            if (taken.empty())
                continue;
            // Is there a pixel of the item's box whose neighbours all find
            // it?
            Kb2::PolygonF* outline = item->clipPolygon();
            ASSERT_NE(nullptr, outline);
            const Kb2::PolygonF::Rect box = outline->getBounds();
            int boxLeft = WIDTH, boxTop = HEIGHT, boxRight = 0, boxBottom = 0;
            for (const auto& corner : {std::make_pair(box.x, box.y), std::make_pair(box.x + box.width, box.y),
                                       std::make_pair(box.x, box.y + box.height),
                                       std::make_pair(box.x + box.width, box.y + box.height)}) {
                const Kb2::Point_t<float> p = item->localToWorld(corner.first, corner.second);
                boxLeft = std::max(0, std::min(boxLeft, static_cast<int>(std::floor(p.x))));
                boxTop = std::max(0, std::min(boxTop, static_cast<int>(std::floor(p.y))));
                boxRight = std::min(WIDTH - 1, std::max(boxRight, static_cast<int>(std::ceil(p.x))));
                boxBottom = std::min(HEIGHT - 1, std::max(boxBottom, static_cast<int>(std::ceil(p.y))));
            }
            const int boxWidth = boxRight - boxLeft + 1;
            std::vector<char> found(static_cast<size_t>(boxWidth) * (boxBottom - boxTop + 1), 0);
            for (int y = boxTop; y <= boxBottom; ++y)
                for (int x = boxLeft; x <= boxRight; ++x)
                    found[static_cast<size_t>(y - boxTop) * boxWidth + (x - boxLeft)] = finds(x, y);
            const auto foundAt = [&](int x, int y) {
                return x >= boxLeft && x <= boxRight && y >= boxTop && y <= boxBottom &&
                       found[static_cast<size_t>(y - boxTop) * boxWidth + (x - boxLeft)];
            };
            const std::unique_ptr<ItemView> view = round->viewOf(item);
            bool clearPoint = false;
            for (int y = boxTop; y <= boxBottom && !clearPoint; ++y)
                for (int x = boxLeft; x <= boxRight && !clearPoint; ++x)
                    clearPoint = (!view->anySound() || view->seen(x, y)) &&
                                 std::all_of(wider.begin(), wider.end(), [&](const std::pair<int, int>& offset) {
                                     return foundAt(x + offset.first, y + offset.second);
                                 });
            if (!clearPoint && middleFinds) {
                unclear << " " << code << "/" << item->name();
                continue;
            }
            if (++missed <= 40)
                misses << "\n  " << code << " " << item->name() << ": sparkle drawn round (" << middleX << ","
                       << middleY << "), the click at " << taken;
        }
        Kb2::SceneManager::getInstance()->removeScene(round);
    }
    EXPECT_GT(sparkles, 0);
    EXPECT_EQ(0, missed) << "of " << sparkles << " sparkles" << misses.str();
    if (!unclear.str().empty())
        std::cout << "Items without a point whose neighbours all find them:" << unclear.str() << "\n";
}

// Where a hint points at a wanted item, the player sees that item and a
// click finds it: in every story round and the blitz round of every place,
// the hint's point for every wanted item (several draws each) must be a
// whole pixel whose middle shows mostly the item itself (ownShare), and
// where a click through the input handler finds the item. An item with no
// such pixel in its box (clicked pixel by pixel) is named: nothing in the
// picture shows where to click it.
TEST_F(RoundClickTest, TheHintPointsWhereTheWantedItemItselfIsSeenAndAClickFindsIt)
{
    const int DRAWS = 3;
    const std::vector<std::string> codes = placesOf("scenes/rounds.xml", "SceneGame");
    ASSERT_FALSE(codes.empty());
    std::map<std::string, Picture> pictures;
    int hinted = 0, missed = 0;
    std::ostringstream misses, hidden;
    for (const std::string& code : codes) {
        const Place place(RoundItemPoints::placedItems(code, pictures));
        const std::vector<Placed>& items = place.items;
        ASSERT_FALSE(items.empty()) << code;
        for (const PlayedRound& r : kPlayedRounds) {
            const std::string name = code + (r.mode == 0 ? " blitz" : " round " + std::to_string(r.round));
            SCOPED_TRACE(name);
            JudgingSceneGame* round = start(code, r.mode, r.round);
            ASSERT_NE(nullptr, round);
            std::vector<FindableItem*> nodes;
            std::vector<bool> shown;
            findPlaced(round, items, nodes, shown);
            // The item itself is what the pixel shows.
            const auto seen = [&](size_t k, int x, int y) {
                return y + 0.5f > round->topLimit() && y + 0.5f <= SceneGameBase::BOTTOM_LIMIT &&
                       ownShare(place, shown, k, x, y) >= SEEN_SHARE;
            };
            // Every wanted item's hints, drawn first and then clicked
            // together (a sparkle takes no clicks and hides nothing from
            // them).
            std::vector<std::pair<int, int>> hints;
            for (size_t k = 0; k < items.size(); ++k) {
                if (!shown[k] || items[k].type != FindableItem::TYPE_REQUESTED)
                    continue;
                for (int draw = 0; draw < DRAWS; ++draw) {
                    round->showHintSparkle(nodes[k]);
                    const Kb2::Point_t<float> at =
                        round->localToWorld(round->m_hintSparkle->x(), round->m_hintSparkle->y());
                    hints.emplace_back(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
                }
            }
            std::vector<Kb2::Point_t<float>> points;
            for (const auto& hint : hints)
                points.emplace_back(static_cast<float>(hint.first), static_cast<float>(hint.second));
            const std::vector<JudgingSceneGame::Judgement> judged = clicksAt(round, points);
            size_t next = 0;
            for (size_t k = 0; k < items.size(); ++k) {
                if (!shown[k] || items[k].type != FindableItem::TYPE_REQUESTED)
                    continue;
                FindableItem* item = nodes[k];
                std::string failure;
                const size_t first = next;
                next += DRAWS;
                for (int draw = 0; draw < DRAWS && failure.empty(); ++draw) {
                    ++hinted;
                    const int x = hints[first + draw].first, y = hints[first + draw].second;
                    FindableItem* decided = judged[first + draw].decided;
                    if (seen(k, x, y) && decided == item)
                        continue;
                    failure = "(" + std::to_string(x) + "," + std::to_string(y) + ")" +
                              (seen(k, x, y) ? "" : " where it is not seen") +
                              (decided == item ? ""
                                               : ", a click taken by " +
                                                     (decided ? decided->name() : std::string("nothing")));
                }
                if (failure.empty())
                    continue;
                // Has it a pixel where it is seen and a click finds it?
                const RoundItemPoints::Area box = place.boxes[k];
                bool any = false;
                for (int y = box.top; y < box.bottom && !any; ++y)
                    for (int x = box.left; x < box.right && !any; ++x)
                        any = seen(k, x, y) && clickAt(round, static_cast<float>(x), static_cast<float>(y)) == item;
                if (!any)
                    hidden << "\n  " << name << " " << items[k].name;
                else if (++missed <= 60)
                    misses << "\n  " << name << " " << items[k].name << ": hint at " << failure;
            }
            Kb2::SceneManager::getInstance()->removeScene(round);
        }
    }
    EXPECT_GT(hinted, 0);
    EXPECT_EQ(0, missed) << "wanted items hinted where they are not seen or not found" << misses.str();
    if (!hidden.str().empty())
        std::cout << "Wanted items with no pixel where they are seen and a click finds them:" << hidden.str() << "\n";
}

// The camera flash shows the wanted items over the whitened picture where
// the player can find them: in every story round and the blitz round of
// every place, each copy the flash shows of a wanted item may be clearly
// drawn (at least half opaque) only on pixels where the items drawn after
// it let at least half of it through (ownShare), and a click there, once
// the flash is over, finds the item (a spread of them). Only an item with
// no pixel where it is seen and a click finds it may be shown whole (its
// own picture) over what covers it; it is named.
TEST_F(RoundClickTest, TheCameraFlashShowsAWantedItemWhereAClickFindsIt)
{
    const std::vector<std::string> codes = placesOf("scenes/rounds.xml", "SceneGame");
    ASSERT_FALSE(codes.empty());
    std::map<std::string, Picture> pictures;
    int flashed = 0, clicked = 0, failed = 0;
    std::ostringstream failures, whole;
    for (const std::string& code : codes) {
        const Place place(RoundItemPoints::placedItems(code, pictures));
        const std::vector<Placed>& items = place.items;
        ASSERT_FALSE(items.empty()) << code;
        for (const PlayedRound& r : kPlayedRounds) {
            const std::string name = code + (r.mode == 0 ? " blitz" : " round " + std::to_string(r.round));
            SCOPED_TRACE(name);
            JudgingSceneGame* round = start(code, r.mode, r.round);
            ASSERT_NE(nullptr, round);
            std::vector<FindableItem*> nodes;
            std::vector<bool> shown;
            findPlaced(round, items, nodes, shown);
            round->startCameraFlash();
            ASSERT_TRUE(round->cameraFlashOn());
            ASSERT_FALSE(round->flashedItems().empty());
            // Per copy: the item, the pixels where the copy is clearly drawn,
            // the first of them where another item covers it, and whether
            // the copy shows the item's own picture.
            struct Flashed {
                size_t item;
                std::vector<std::pair<int, int>> clear;
                std::string covered;
                bool whole;
            };
            std::vector<Flashed> drawn;
            for (const Kb2::SmartPtr<FindableItem>& copy : round->flashedItems()) {
                size_t k = 0;
                while (k < items.size() && items[k].name != copy->name())
                    ++k;
                ASSERT_LT(k, items.size()) << copy->name();
                ++flashed;
                Kb2::ImageFrame* frame = copy->frame();
                ASSERT_NE(nullptr, frame);
                Kb2::ImageData* data = frame->imageData.get();
                ASSERT_TRUE(data && data->lock(true));
                const uint8_t* bits = static_cast<const uint8_t*>(data->bits());
                ASSERT_NE(nullptr, bits);
                // The copy's worldToLocal, its matrix worked out once.
                Kb2::Matrix3x3 toCopy;
                Kb2::GameNode::applyTransformsUpTo(copy.get(), nullptr, true, toCopy);
                const float anchorX = copy->anchorPoint().x, anchorY = copy->anchorPoint().y;
                const auto alphaAt = [&](double x, double y) {
                    const Kb2::Point_t<float> moved = toCopy.transform(static_cast<float>(x), static_cast<float>(y));
                    const Kb2::Point_t<float> local(moved.x + anchorX, moved.y + anchorY);
                    const int px = static_cast<int>(std::floor(local.x)), py = static_cast<int>(std::floor(local.y));
                    if (px < 0 || py < 0 || px >= frame->width || py >= frame->height)
                        return 0;
                    const uint32_t pixel = reinterpret_cast<const uint32_t*>(
                        bits + static_cast<size_t>(frame->y + py) * data->pitch)[frame->x + px];
                    return static_cast<int>(pixel >> 24);
                };
                std::vector<std::pair<int, int>> clear;
                const RoundItemPoints::Area box = place.boxes[k];
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x) {
                        int least = 255;
                        for (const auto& probe : {std::make_pair(0.0, 0.0), std::make_pair(-PROBE, 0.0),
                                                  std::make_pair(PROBE, 0.0), std::make_pair(0.0, -PROBE),
                                                  std::make_pair(0.0, PROBE)})
                            least = std::min(least, alphaAt(x + 0.5 + probe.first, y + 0.5 + probe.second));
                        if (least >= SHOWS && y + 0.5f > round->topLimit() && y + 0.5f <= SceneGameBase::BOTTOM_LIMIT)
                            clear.emplace_back(x, y);
                    }
                data->unlock();
                EXPECT_FALSE(clear.empty()) << name << " " << copy->name() << ": the flash shows nothing of it";
                Flashed flash{k, clear, std::string(), copy->image() == nodes[k]->image()};
                for (const auto& point : clear)
                    if (ownShare(place, shown, k, point.first, point.second, true) < SEEN_SHARE) {
                        flash.covered = "(" + std::to_string(point.first) + "," + std::to_string(point.second) + ")";
                        break;
                    }
                drawn.push_back(flash);
            }
            // Once the flash is over, clicks where the copies were drawn.
            for (int i = 0; i < 400 && round->cameraFlashOn(); ++i)
                frames(1);
            ASSERT_FALSE(round->cameraFlashOn());
            // A spread of the pixels where each copy was drawn, clicked
            // together.
            std::vector<std::pair<size_t, std::pair<int, int>>> spreadClicks;
            for (const Flashed& flash : drawn) {
                const size_t k = flash.item;
                if (!flash.covered.empty()) {
                    // Shown where another item covers it: only an item shown
                    // whole, for want of a pixel where it is seen and a click
                    // finds it.
                    const RoundItemPoints::Area box = place.boxes[k];
                    bool any = false;
                    for (int y = box.top; y < box.bottom && !any; ++y)
                        for (int x = box.left; x < box.right && !any; ++x)
                            any = y + 0.5f > round->topLimit() && y + 0.5f <= SceneGameBase::BOTTOM_LIMIT &&
                                  ownShare(place, shown, k, x, y) >= SEEN_SHARE &&
                                  clickAt(round, static_cast<float>(x), static_cast<float>(y)) == nodes[k];
                    if (flash.whole && !any) {
                        whole << "\n  " << name << " " << items[k].name;
                        continue;
                    }
                    if (++failed <= 40)
                        failures << "\n  " << name << " " << items[k].name << " shown at " << flash.covered
                                 << " where another item covers it";
                }
                for (const auto& point : spread(flash.clear, 12))
                    spreadClicks.emplace_back(k, point);
            }
            std::vector<Kb2::Point_t<float>> points;
            for (const auto& click : spreadClicks)
                points.emplace_back(static_cast<float>(click.second.first), static_cast<float>(click.second.second));
            const std::vector<JudgingSceneGame::Judgement> judged = clicksAt(round, points);
            for (size_t i = 0; i < spreadClicks.size(); ++i) {
                const size_t k = spreadClicks[i].first;
                const std::pair<int, int>& point = spreadClicks[i].second;
                ++clicked;
                FindableItem* decided = judged[i].decided;
                if (decided != nodes[k] && ++failed <= 40)
                    failures << "\n  " << name << " " << items[k].name << " shown at (" << point.first << ","
                             << point.second << "), a click there taken by "
                             << (decided ? decided->name() : std::string("nothing"));
            }
            Kb2::SceneManager::getInstance()->removeScene(round);
        }
    }
    EXPECT_GT(flashed, 0);
    EXPECT_GT(clicked, 0);
    EXPECT_EQ(0, failed) << "of " << flashed << " items flashed" << failures.str();
    if (!whole.str().empty())
        std::cout << "Wanted items the flash shows whole (nowhere both seen and found):" << whole.str() << "\n";
}

} // namespace
