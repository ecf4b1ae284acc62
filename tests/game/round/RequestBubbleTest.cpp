// Request bubbles: the text and picture of a request, its two counters, the
// hint picture and thermometer timers, the jiggle; every article's name in
// the game's own bubble and font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/app/Random.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/Label.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/support/PngPictures.h"
#include "game/round/RequestBubble.h"
#include "tests/game/round/RoundTestSupport.h"

namespace {

using Kb2::SmartPtr;

class RequestBubbleTest : public RoundTest::Fixture {
protected:
    void SetUp() override
    {
        RoundTest::Fixture::SetUp();
        Kb2::BasicProperties::getInstance()->texts()["ITEMNAME_3_7"] = "Teacup!Teacups@1";
        Kb2::BasicProperties::getInstance()->texts()["ITEMNAME_3_8"] = "Spoon!Spoons@2";
        start("ICE", SceneGameBase::MODE_STORY);
        cup = RoundTest::alphaPicture(40, 400, {});
        spoon = RoundTest::alphaPicture(10, 10, {});
        for (int i = 0; i < 3; ++i)
            cups.pushBack(SmartPtr<FindableItem>(addItem("item_" + std::to_string(i + 1), 2, 7, 0, 0, cup.get())));
        spoonItem = addItem("item_9", 2, 8, 0, 0, spoon.get());
    }
    void TearDown() override
    {
        cups.clear();
        Kb2::Random::releaseInstance();
        RoundTest::Fixture::TearDown();
    }

    // A bubble of the round, 160 x 120, under the round.
    RequestBubble* bubble(const KbVector<SmartPtr<FindableItem>>& items, int count)
    {
        RequestBubble* made = new RequestBubble(items, count);
        made->setSize(160.0f, 120.0f);
        made->updatePicture();
        Kb2::GameNode::addChild(made, round);
        return made;
    }
    std::string text(RequestBubble* b) const { return b->m_label->text().bytes(); }

    SmartPtr<Kb2::Image> cup;
    SmartPtr<Kb2::Image> spoon;
    KbVector<SmartPtr<FindableItem>> cups;
    FindableItem* spoonItem = nullptr;
};

// The game's request font, from data/, where the bubble takes it from.
class DataResources : public Kb2::ResourceManager {
public:
    DataResources()
    {
        SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("section", ""));
        description->setProperty(new Kb2::PropertyValue("name", "String", "default"));
        addSection(new Kb2::ResourceSection(description.get()));
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(KB2_SOURCE_DIR "/data/fonts/round_request14.xml"));
        EXPECT_TRUE(store->load());
        getSection("default")->addObject("FontRequest",
                                         new LabelTest::HeldResource(new Kb2::FontBitmap(store->getNode("font"))));
    }
    void stopLoader() override {}
    void suspendLoader() override {}
    void resumeLoader() override {}
};

// Every name text customers ask for in the story locations, with the most
// copies of its article one location's picture holds: a blitz request asks
// for all of them at once, and the count shown goes down to 2 before the
// name alone shows.
std::map<std::string, int> itemNames()
{
    const char* const codes[] = {"LEM", "BIK", "ICE", "REC", "LOC", "NEW", "DRI", "DOR", "SUM", "CUR", "BAR", "CUB"};
    SmartPtr<Kb2::PropertyStore> names(new Kb2::PropertyStore());
    names->condenseWhiteSpace = false;
    EXPECT_TRUE(names->loadFile(KB2_SOURCE_DIR "/data/properties/round_itemnames.xml"));
    SmartPtr<Kb2::PropertyStore> rounds(new Kb2::PropertyStore());
    EXPECT_TRUE(rounds->loadFile(KB2_SOURCE_DIR "/data/scenes/rounds.xml"));
    std::map<std::string, int> most;
    for (int location = 1; location <= 12; ++location) {
        const Kb2::PropertyNode* scene = rounds->getNode("scenes")->getNode(codes[location - 1]);
        const Kb2::PropertyVector* components = scene ? scene->getVector("scenecomponents") : nullptr;
        EXPECT_NE(nullptr, components) << codes[location - 1];
        if (!components)
            continue;
        std::map<int, int> copies;
        for (const SmartPtr<Kb2::AbstractProperty>& element : components->getElements()) {
            const Kb2::PropertyNode* item = Kb2::asNode(element.get());
            if (item->getProperty("findableItemType") && Kb2::asInt(item->getProperty("findableItemType")) == 2)
                ++copies[Kb2::asInt(item->getProperty("groupIDnum"))];
        }
        for (const auto& [group, count] : copies) {
            const std::string key = "ITEMNAME_" + std::to_string(location) + "_" + std::to_string(group);
            const Kb2::AbstractProperty* name = names->getProperty(key);
            EXPECT_NE(nullptr, name) << key;
            if (name)
                most[Kb2::asString(name)] = std::max(most[Kb2::asString(name)], count);
        }
    }
    return most;
}

TEST_F(RequestBubbleTest, ACountedRequestShowsTheCountUntilOneIsLeft)
{
    // The fixture's bubble is made without a picture (0 x 0) and sized
    // afterwards: its text keeps the place it was given when made, centred
    // on the bubble's middle then.
    RequestBubble* b = bubble(cups, 3);
    Kb2::Label* label = b->m_label.get();
    EXPECT_EQ(4, label->anchorPoint().kind);
    EXPECT_EQ(1, label->alignment());
    EXPECT_EQ(round, b->m_scene);
    EXPECT_EQ("3 Teacups", text(b));
    EXPECT_TRUE(b->m_label->isVisible());
    EXPECT_FALSE(b->m_picture->isVisible());

    b->itemDelivered(spoonItem);
    EXPECT_EQ(3, b->m_toDeliver) << "an item it does not want is not handed over";
    b->itemDelivered(cups[1].get());
    EXPECT_EQ("2 Teacups", text(b));
    b->itemDelivered(cups[0].get());
    EXPECT_EQ("Teacup", text(b));
    EXPECT_EQ(1, b->m_items.size());
    b->itemDelivered(cups[2].get());
    EXPECT_EQ(0, b->m_toDeliver);
    EXPECT_TRUE(b->m_items.empty());
    EXPECT_EQ(nullptr, b->m_picture->image()) << "nothing left to show";
    b->itemDelivered(cups[2].get());
    EXPECT_EQ(0, b->m_toDeliver) << "never below 0";
    b->updateText();
    EXPECT_EQ("", text(b)) << "an empty request shows nothing";
    // New texts changed only the words.
    EXPECT_FLOAT_EQ(0.0f, label->x());
    EXPECT_FLOAT_EQ(-2.0f, label->y());
}

// A request for two cups, the second found first: the cup left wanted (the
// one the hint's and the idle sparkle's "first wanted item" is) is the one
// still in the picture, not the one handed over.
TEST_F(RequestBubbleTest, TheItemHandedOverLeavesTheListNotAnotherOfItsPicture)
{
    KbVector<SmartPtr<FindableItem>> two;
    two.pushBack(cups[0]);
    two.pushBack(cups[1]);
    RequestBubble* b = bubble(two, 2);
    b->itemDelivered(cups[1].get());
    ASSERT_EQ(1, b->m_items.size());
    EXPECT_EQ(cups[0].get(), b->m_items[0].get());
    EXPECT_EQ("Teacup", text(b));
    // A copy outside the list hands over the first element of its picture.
    RequestBubble* c = bubble(two, 2);
    c->itemDelivered(cups[2].get());
    ASSERT_EQ(1, c->m_items.size());
    EXPECT_EQ(cups[1].get(), c->m_items[0].get());
}

TEST_F(RequestBubbleTest, FindsCountOnlyForWantedPicturesAndWantsMayIgnoreTheCount)
{
    RequestBubble* b = bubble(cups, 2);
    EXPECT_TRUE(b->wants(cups[2].get(), false));
    EXPECT_FALSE(b->wants(spoonItem, true));
    b->itemFound(spoonItem);
    EXPECT_EQ(2, b->m_toFind);
    b->itemFound(cups[0].get());
    b->itemFound(cups[1].get());
    EXPECT_EQ(0, b->m_toFind);
    EXPECT_EQ(2, b->m_toDeliver) << "finding hands nothing over";
    EXPECT_FALSE(b->wants(cups[2].get(), false));
    EXPECT_TRUE(b->wants(cups[2].get(), true));
    EXPECT_FALSE(b->wants(nullptr, true));
}

TEST_F(RequestBubbleTest, ThePictureFitsTheBubbleWithoutGrowing)
{
    RequestBubble* tall = bubble(cups, 1);
    EXPECT_FLOAT_EQ(0.25f, tall->m_picture->scaleX()) << "(120 - 20) / 400";
    KbVector<SmartPtr<FindableItem>> spoons;
    spoons.pushBack(SmartPtr<FindableItem>(spoonItem));
    RequestBubble* tiny = bubble(spoons, 1);
    EXPECT_FLOAT_EQ(1.0f, tiny->m_picture->scaleX());
    EXPECT_EQ(spoon.get(), tiny->m_picture->image());
}

TEST_F(RequestBubbleTest, TheHintPictureLastsFortySecondsOrUntilAFind)
{
    RequestBubble* b = bubble(cups, 2);
    b->setPictureMode(true);
    EXPECT_TRUE(b->m_picture->isVisible());
    EXPECT_FALSE(b->m_label->isVisible());
    EXPECT_FALSE(b->m_textShown);

    // Paused: the time stands.
    round->onCommand("MENU", nullptr);
    frames(1);
    ASSERT_TRUE(round->isPaused());
    for (int i = 0; i < 100; ++i)
        b->update(1000);
    EXPECT_EQ(RequestBubble::MODE_TIME, b->m_pictureTime);
    SceneGameBase::resume(round);

    b->update(39999);
    EXPECT_TRUE(b->m_pictureMode);
    EXPECT_EQ(0, played("SFX_UI_lose_hint"));
    b->update(1);
    EXPECT_FALSE(b->m_pictureMode);
    EXPECT_TRUE(b->m_label->isVisible());
    EXPECT_EQ(1, played("SFX_UI_lose_hint"));

    b->setPictureMode(true);
    b->itemFound(cups[0].get());
    EXPECT_FALSE(b->m_pictureMode) << "a find ends it at once";
    b->update(50000);
    EXPECT_EQ(1, played("SFX_UI_lose_hint")) << "silently";
}

TEST_F(RequestBubbleTest, TheThermometerReadingAsksTheRoundAndEndsWithTheLastFind)
{
    RequestBubble* b = bubble(cups, 2);
    b->onCommand("somethingElse", nullptr);
    EXPECT_FALSE(b->m_thermometerMode);
    b->onCommand("setThermModeTrue", nullptr);
    EXPECT_TRUE(b->m_thermometerMode);
    EXPECT_EQ((std::vector<RequestBubble*>{b}), round->refreshed);
    b->itemFound(cups[0].get());
    EXPECT_TRUE(b->m_thermometerMode);
    b->itemFound(cups[1].get());
    EXPECT_FALSE(b->m_thermometerMode) << "nothing left to find";

    b->onCommand("setThermModeTrue", nullptr);
    b->update(40000);
    EXPECT_FALSE(b->m_thermometerMode);
    EXPECT_EQ(1, played("SFX_UI_lose_hint"));
}

TEST_F(RequestBubbleTest, AJiggleStepsOnePixelAroundItsRestAndComesBack)
{
    Kb2::Random::createInstance(7, 0);
    RequestBubble* b = bubble(cups, 1);
    b->setPosition(200.0f, 528.0f);
    b->startShake(500);
    int moves = 0;
    for (int t = 0; t < 480; t += 16) {
        b->update(16);
        const float dx = b->x() - 200.0f;
        const float dy = b->y() - 528.0f;
        EXPECT_LE(std::abs(dx) + std::abs(dy), 1.0f);
        moves += (dx != 0.0f || dy != 0.0f) ? 1 : 0;
        if (t == 240)
            b->startShake(500);
    }
    EXPECT_GT(moves, 0);
    b->update(500);
    EXPECT_FLOAT_EQ(200.0f, b->x());
    EXPECT_FLOAT_EQ(528.0f, b->y());
    EXPECT_EQ(0, b->m_shakeTime);
}

} // namespace

TEST_F(RequestBubbleTest, EveryRequestsTextKeepsAMarginInsideItsBubble)
{
    // Every text a bubble can show: each name customers ask for in a story
    // location, alone and with every count from 2 to the copies of its
    // article the location's picture holds (a count's figure changes where
    // the line starts), in the game's font and bubble. The text stays
    // inside the frame drawn in each of the bubble's text pictures (its
    // dark edge and the line inside it, where it has one), found on the
    // picture's middle row and column: with a pixel to spare above and
    // below, and MARGIN pixels of the bubble's paper left and right of
    // every line.
    const float MARGIN = 6.0f;
    std::vector<uint32_t> frames;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/rounds/hud/iRequestBubble.png", frames, width, height));
    const int frameWidth = width / 10;  // ten frames in a row
    // The text's room, the tightest over the pictures it shows on (all but
    // the hint picture's frame).
    float left = 0.0f, right = static_cast<float>(frameWidth), top = 0.0f, bottom = static_cast<float>(height);
    for (int textFrame = 0; textFrame < 10; ++textFrame) {
        if (textFrame == RequestBubble::FRAME_PICTURE)
            continue;
        // The body's paper is light; the frame is dark or coloured.
        auto paper = [&](int x, int y) {
            const uint32_t c = frames[static_cast<size_t>(y) * width + textFrame * frameWidth + x];
            return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 190 && (c & 0xFF) > 140 && (c >> 24) > 250;
        };
        // From an edge: past the dark edge to the paper, and past a line
        // that follows within 12 pixels to the paper inside it.
        const auto inside = [](int edge, int step, auto onPaper) {
            int k = edge;
            while (!onPaper(k))
                k += step;
            for (int line = k; line != k + 12 * step; line += step) {
                if (!onPaper(line)) {
                    while (!onPaper(line))
                        line += step;
                    return line;
                }
            }
            return k;
        };
        const int half = frameWidth / 2;
        const int inLeft = inside(0, 1, [&](int x) { return x >= half || paper(x, height / 2); });
        const int inRight = inside(frameWidth - 1, -1, [&](int x) { return x <= half || paper(x, height / 2); });
        const int inTop = inside(0, 1, [&](int y) { return y >= height / 2 || paper(half, y); });
        const int inBottom = inside(height - 1, -1, [&](int y) { return y <= height / 2 || paper(half, y); });
        ASSERT_GT(inLeft, 0) << "frame " << textFrame;
        left = std::max(left, static_cast<float>(inLeft));
        right = std::min(right, static_cast<float>(inRight) + 1.0f);
        top = std::max(top, static_cast<float>(inTop) + 1.0f);
        bottom = std::min(bottom, static_cast<float>(inBottom));
    }
    Kb2::ResourceManager::setInstance(new DataResources());
    const std::map<std::string, int> names = itemNames();
    ASSERT_GT(names.size(), 50u);
    int group = 100;
    int twoLines = 0, counted = 0;
    std::vector<std::string> tight;
    for (const auto& [name, most] : names) {
        Kb2::BasicProperties::getInstance()->texts()["ITEMNAME_3_" + std::to_string(group)] = name;
        KbVector<SmartPtr<FindableItem>> copies;
        for (int i = 0; i < most; ++i)
            copies.pushBack(SmartPtr<FindableItem>(
                addItem("item_" + std::to_string(group) + "_" + std::to_string(i), 2, group, 0, 0, cup.get())));
        ++group;
        counted += most > 1 ? 1 : 0;
        for (int count = 1; count <= most; ++count) {
            SmartPtr<RequestBubble> b(new RequestBubble(copies, count));
            b->setSize(static_cast<float>(frameWidth), static_cast<float>(height));
            Kb2::Label* label = b->m_label.get();
            // The room and place a bubble of the picture's size gives its
            // text when it is made.
            label->setBoxWidth(static_cast<float>(frameWidth) - 10.0f);
            label->setBoxHeight(static_cast<float>(height) - 20.0f);
            label->setPosition(std::floor(frameWidth * 0.5f), std::floor(height * 0.5f) - 2.0f);
            ASSERT_NE(nullptr, label->font()) << "the request font loaded";
            const std::string shown = text(b.get());
            const std::string start = count == 1 ? name.substr(0, name.find('!')) : std::to_string(count) + " ";
            EXPECT_NE(std::string::npos, shown.find(start)) << shown;
            label->updateLayout();
            const Kb2::Label::TextRect rect = label->textRect();
            twoLines += label->lines().size() > 1 ? 1 : 0;
            // The text is drawn from the label's place less its anchor,
            // each line from its own place.
            const float textLeft = label->positionX() - label->anchorPoint().x;
            const float textTop = label->positionY() - label->anchorPoint().y;
            for (const Kb2::FontLine& line : label->lines()) {
                const float lineLeft = textLeft + line.position.x;
                const float spare = std::min(lineLeft - left, right - (lineLeft + line.width));
                if (spare < MARGIN)
                    tight.push_back("\"" + line.text.bytes() + "\" of \"" + shown + "\": " +
                                    std::to_string(static_cast<int>(std::floor(spare))) + " px");
                EXPECT_LE(line.width, label->boxWidth()) << shown << ": a word wider than the text's room";
            }
            EXPECT_GE(textTop, top) << shown;
            EXPECT_LE(textTop + rect.height, bottom) << shown;
        }
    }
    std::string all;
    for (const std::string& line : tight)
        all += "\n  " + line;
    EXPECT_TRUE(tight.empty()) << tight.size() << " lines with less than " << MARGIN
                               << " pixels of paper to a side:" << all;
    EXPECT_GT(counted, 50) << "articles with several copies in a picture";
    EXPECT_GT(twoLines, 0) << "some counted names wrap";
    Kb2::ResourceManager::releaseInstance();
}
