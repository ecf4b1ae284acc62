// Findable items: what they read from their description, which pixels take
// a click, how they report to their round, and their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "tests/game/round/RoundTestSupport.h"

namespace {

using Kb2::SmartPtr;

// Builds on the round fixture, which gives start, addItem, clickAt, round and scene.
class FindableItemTest : public RoundTest::Fixture {
protected:
    // An item made from XML attributes of a FindableItem element.
    static SmartPtr<FindableItem> fromXml(const std::string& id, const std::string& attributes)
    {
        Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        // The attributes go into the element as raw text, so callers pass them already quoted; a
        // parse failure is recorded without stopping the test.
        EXPECT_TRUE(store->parse("<root><FindableItem id=\"" + id + "\" " + attributes + "/></root>"));
        return SmartPtr<FindableItem>(new FindableItem(Kb2::asNode(store->getChildren()[0].get())));
    }
    void setText(const std::string& key, const std::string& text)
    {
        // Writes into the shared text table, so a key keeps its last text until it is set again.
        Kb2::BasicProperties::getInstance()->texts()[key] = text;
    }
};

TEST_F(FindableItemTest, TheDescriptionGivesTypeGroupNumberImageAndThreshold)
{
    const struct {
        const char* id;
        const char* attributes;
        int type;
        int group;
        int number;
        float threshold;
    } cases[] = {
        {"item_12", R"(findableItemType="2" groupIDnum="7")", 2, 7, 12, 0.01f},
        {"hint_2", R"(findableItemType="3" groupIDnum="7")", 3, -1, 2, 0.01f},
        {"camera_012", R"(findableItemType="6")", 6, -1, 12, 0.01f},
        {"thermometer_1", R"(findableItemType="4")", 4, -1, 1, 0.01f},
        {"explodable_3", R"(findableItemType="7")", 7, -1, 3, 0.01f},
        {"magnet", R"(findableItemType="7")", 7, -1, 0, 0.01f},
        {"item_4", R"(findableItemType="8")", 8, -1, -1, 0.01f},
        {"item_5", R"(hitmaskthreshold="0.3")", 0, -1, -1, 0.75f},
        {"item_6", R"(findableItemType="1" hitmaskthreshold="0.0")", 1, -1, -1, 0.75f},
    };
    // By the table, the number comes from the digits after the id's last underscore ("camera_012"
    // gives 12, "magnet" gives 0), but types 0, 1 and 8 get -1. Only type 2 keeps groupIDnum.
    // Types 2 to 8 get threshold 0.01, and types 0 and 1 get 0.75 whatever hitmaskthreshold says.
    for (const auto& c : cases) {
        SmartPtr<FindableItem> item = fromXml(c.id, c.attributes);
        EXPECT_EQ(c.type, item->m_type) << c.id;
        EXPECT_EQ(c.group, item->m_groupId) << c.id;
        EXPECT_EQ(c.number, item->m_number) << c.id;
        EXPECT_FLOAT_EQ(c.threshold, item->getThreshold()) << c.id;
        EXPECT_FALSE(item->m_isCopy);
        EXPECT_FALSE(item->m_taken);
    }
    SmartPtr<FindableItem> item = fromXml("item_1", R"(findableItemType="2" image="BUILD_lamp")");
    EXPECT_EQ("BUILD_lamp", item->m_image.bytes());
    // The copy constructor marks the new item as a copy and keeps its number and image name.
    SmartPtr<FindableItem> copy(new FindableItem(*item));
    EXPECT_TRUE(copy->m_isCopy);
    EXPECT_EQ(item->m_number, copy->m_number);
    EXPECT_EQ("BUILD_lamp", copy->m_image.bytes());
}

TEST_F(FindableItemTest, ClutterNeedsASolidPixelWhileFindsTakeAnyVisibleOne)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // 4 x 1 pixels of alpha 0, 0.05, 0.5 and 0.8.
    SmartPtr<Kb2::Image> picture = RoundTest::alphaPicture(4, 1, {0, 13, 128, 204});
    FindableItem* clutter = addItem("clutter", FindableItem::TYPE_CLUTTER, -1, 0.0f, 100.0f, picture.get());
    FindableItem* wanted = addItem("item_1", FindableItem::TYPE_REQUESTED, 1, 0.0f, 200.0f, picture.get());
    const struct {
        float x;
        bool clutterHit;
        bool wantedHit;
    } cases[] = {{0.5f, false, false}, {1.5f, false, true}, {2.5f, false, true}, {3.5f, true, true}, {4.5f, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.clutterHit, clutter->isInside(c.x, 100.5f)) << c.x;
        EXPECT_EQ(c.wantedHit, wanted->isInside(c.x, 200.5f)) << c.x;
    }
}

TEST_F(FindableItemTest, AnItemShowingAnotherImageTakesClicksByItsOwnPicture)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // 4 x 1 pixels of alpha 0, 0.05, 0.5 and 0.8; shown: all transparent.
    SmartPtr<Kb2::Image> picture = RoundTest::alphaPicture(4, 1, {0, 13, 128, 204});
    SmartPtr<Kb2::Image> shown = RoundTest::alphaPicture(4, 1, {0, 0, 0, 0});
    FindableItem* wanted = addItem("item_1", FindableItem::TYPE_REQUESTED, 1, 0.0f, 200.0f, picture.get());
    // A copy made before either mask was first needed.
    FindableItem* copy = new FindableItem(*wanted);
    Kb2::GameNode::addChild(copy, round->components());
    copy->setShownImage(shown.get());
    EXPECT_EQ(shown.get(), copy->image());
    for (const float x : {0.5f, 1.5f, 2.5f, 3.5f, 4.5f}) {
        EXPECT_EQ(wanted->isInside(x, 200.5f), copy->isInside(x, 200.5f)) << x;
        EXPECT_EQ(wanted->showsAt(x, 200.5f), copy->showsAt(x, 200.5f)) << x;
    }
    EXPECT_TRUE(copy->isInside(1.5f, 200.5f));
    // Although the shown picture is fully transparent, the copy is still hit and still shows at
    // the pixels of its own picture.
    EXPECT_TRUE(copy->showsAt(3.5f, 200.5f));
}

TEST_F(FindableItemTest, AnItemReportsToTheNearestRoundAboveItAndLetsTheClickGoOn)
{
    start("ICE", SceneGameBase::MODE_STORY);
    SmartPtr<Kb2::Image> picture = RoundTest::alphaPicture(20, 20, {});
    // Deeper than the components' children: under a group node of its own.
    Kb2::GameNode* shelf = new Kb2::GameNode(std::string("shelf"));
    Kb2::GameNode::addChild(shelf, round->components());
    FindableItem* nested = addItem("item_1", FindableItem::TYPE_REQUESTED, 1, 50.0f, 50.0f, picture.get(), shelf);
    FindableItem* disabled = addItem("item_2", FindableItem::TYPE_REQUESTED, 2, 50.0f, 50.0f, picture.get());
    // Added after the nested item at the same place, so it lies on top; a disabled item must not
    // swallow the click.
    disabled->m_disabled = true;

    // The click must pass over the disabled item and reach the item two levels down, which records
    // the round as its scene.
    clickAt(55.0f, 55.0f);
    EXPECT_EQ(round, nested->m_scene);
    ASSERT_EQ(1u, round->processed.size()) << "the disabled item on top let the click through";
    EXPECT_EQ(nested, round->processed[0]);
    EXPECT_EQ(nullptr, disabled->m_scene);

    // An item outside any round reports to nobody.
    SmartPtr<FindableItem> loose = fromXml("item_3", R"(findableItemType="2")");
    loose->setImage(picture.get());
    Kb2::GameNode::addChild(loose.get(), scene);
    Kb2::SmartPtr<Kb2::MouseMessageData> data(
        new Kb2::MouseMessageData(Kb2::Point_t<float>(5.0f, 5.0f), Kb2::MouseMessageData::BUTTON_LEFT, false));
    // False lets the click go on; with no round above, m_scene stays null and the display name
    // stays empty.
    EXPECT_FALSE(loose->onMouseDown(data.get()));
    EXPECT_EQ(nullptr, loose->m_scene);
    EXPECT_TRUE(loose->displayName().bytes().empty());
    loose->setObsolete(true);
}

TEST_F(FindableItemTest, ARequestedItemTakesItsNamesAndQuotaClassFromItsNameText)
{
    const struct {
        const char* text;
        const char* name;
        const char* plural;
        int quotaClass;
    } cases[] = {
        {"Teacup!Teacups@1", "Teacup", "Teacups", 1},
        {"Key@3", "Key", "", 3},
        {"Quill!Quills", "Quill", "Quills", 0},
        {"Fork!Forks@9", "Fork", "Forks", 4},
        {"7 Seas Map!7 Seas Maps", "7 Seas Map", "7 Seas Maps", 4},
        {"!Odd@2", "!Odd", "", 2},
        {"Glass slipper!Glass slippers@0", "Glass slipper", "Glass slippers", 0},
        {"", "", "", 0},
    };
    start("ICE", SceneGameBase::MODE_STORY);
    for (const auto& c : cases) {
        // The item below is made with group 7, which makes it read this key.
        setText("ITEMNAME_3_7", c.text);
        FindableItem* item = addItem("item_1", FindableItem::TYPE_REQUESTED, 7, 0.0f, 0.0f, nullptr);
        EXPECT_EQ(c.name, item->displayName().bytes()) << c.text;
        EXPECT_EQ(c.plural, item->m_pluralName.bytes()) << c.text;
        EXPECT_EQ(c.quotaClass, item->m_quotaClass) << c.text;
        EXPECT_EQ(c.text, item->m_nameKey.bytes()) << c.text;
        // Retires each item before the next case adds another with the same id.
        item->setObsolete(true);
    }
    FindableItem* hint = addItem("hint_1", FindableItem::TYPE_HINT, -1, 0.0f, 0.0f, nullptr);
    hint->setUp();
    EXPECT_EQ(-1, hint->m_quotaClass) << "only requested items have a class";
}

TEST_F(FindableItemTest, BonusRoundItemsReadTheirKindAndPairingSide)
{
    // Mode 2 is the bonus round; the later story start checks that kinds are read only there.
    start("ICE", 2);
    const struct {
        const char* image;
        const char* name;
        int kind;
        bool sideA;
    } cases[] = {
        {"iMATCH_sock_BUILD", "Sock a", 1, true},  {"iMATCH_sock", "Sock b", 2, false},
        {"COMBINE_pot", "Pot and lid", 3, false}, {"MOVE_chair", "Chair a", 4, true},
        {"move_chair", "Chair b", 0, false},
    };
    for (const auto& c : cases) {
        setText("ITEMNAME_3_4", c.name);
        FindableItem* item = addItem("item_1", FindableItem::TYPE_REQUESTED, 4, 0.0f, 0.0f, nullptr);
        item->m_image = Kb2::UTF8String(c.image);
        item->setUp();
        EXPECT_EQ(c.kind, item->m_kind) << c.image;
        EXPECT_EQ(c.sideA, item->m_sideA) << c.name;
        item->setObsolete(true);
    }
    start("ICE", SceneGameBase::MODE_STORY);
    FindableItem* story = addItem("item_1", FindableItem::TYPE_REQUESTED, 4, 0.0f, 0.0f, nullptr);
    story->m_image = Kb2::UTF8String("MATCH_sock");
    story->setUp();
    EXPECT_EQ(0, story->m_kind) << "kinds belong to the bonus rounds";
}

} // namespace
