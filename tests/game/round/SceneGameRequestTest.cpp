// A story round's choice of requests (quotas, holding lists, fresh groups
// first, the stored choice), the grouping of the picture's items, and the
// hand-over of found items to the customers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/game/round/SceneGameTestSupport.h"
#include "tests/support/MemoryImageData.h"

namespace {

using SceneGameTest::Group;

class SceneGameRequestTest : public SceneGameTest::Fixture {
protected:
    std::vector<int> queue() const
    {
        std::vector<int> ids;
        for (unsigned int id : scene->requestQueue())
            ids.push_back(static_cast<int>(id));
        return ids;
    }
    std::vector<int> stored(int location, int round) const
    {
        std::vector<int> ids;
        for (int k = 0; k < Vellumore5Player::REQUESTS; ++k)
            ids.push_back(player->m_GroupIdByRequest[location - 1][round - 1][k]);
        return ids;
    }
    // The groups asked for, customers first (slots in order), then the queue.
    std::vector<int> asked() const
    {
        std::vector<int> ids;
        for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
            if (RequestBubble* bubble = scene->customer(s))
                ids.push_back(bubble->m_items[0]->m_groupId);
        for (int id : queue())
            ids.push_back(id);
        return ids;
    }
};

TEST_F(SceneGameRequestTest, SecondRoundPrefersFreshGroupsWithinTheQuotas)
{
    // Round 1 of LEM asked for the single-item group 1 and groups 4 to 8.
    player->m_RoundScore[0][0] = 15;
    const int round1[15] = {1, 4, 5, 6, 7, 8, 30, 31, 32, 33, 34, 35, 36, 37, 38};
    std::copy(round1, round1 + 15, player->m_GroupIdByRequest[0][0]);
    std::vector<Group> groups;
    for (int g = 1; g <= 3; ++g)
        groups.push_back(Group{g, 1, 1});
    for (int g = 4; g <= 8; ++g)
        groups.push_back(Group{g, 2, 1});
    for (int g = 9; g <= 17; ++g)
        groups.push_back(Group{g, 2, 2});
    for (int g = 18; g <= 20; ++g)
        groups.push_back(Group{g, 2, 3});
    describeLocation("LEM", groups);
    ASSERT_NE(nullptr, startRound("LEM", 5, 2));

    const std::vector<int> ids = asked();
    ASSERT_EQ(15u, ids.size());
    EXPECT_EQ(15u, std::set<int>(ids.begin(), ids.end()).size()) << "no group twice";
    // Round 2 quotas (class 1: 7, class 2: 9, class 3: 6) take every fresh
    // group; one group of the previous round fills the fifteenth place; the
    // single-item group asked before is not needed.
    int previous = 0;
    for (int id : ids)
        if (id >= 4 && id <= 8)
            ++previous;
    EXPECT_EQ(1, previous);
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 1));
    for (int g : {2, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), g)) << g;
    // The first five customers ask for fresh groups.
    for (int s = 0; s < 5; ++s)
        EXPECT_FALSE(ids[s] >= 4 && ids[s] <= 8) << "customer " << s << " asks for group " << ids[s];
    // The choice is kept in the player's record, in request order.
    std::vector<int> kept = stored(1, 2);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), std::set<int>(kept.begin(), kept.end()));
    EXPECT_EQ(15, scene->m_required);
}

TEST_F(SceneGameRequestTest, QuotasLimitEachClassAndTheRefillTakesTheRest)
{
    // Round 1: class 2 may be asked 7 times, class 4 never; 12 groups of
    // class 2 and 8 of class 4.
    std::vector<Group> groups;
    for (int g = 1; g <= 12; ++g)
        groups.push_back(Group{g, 2, 2});
    for (int g = 13; g <= 20; ++g)
        groups.push_back(Group{g, 2, 4});
    describeLocation("BIK", groups);
    ASSERT_NE(nullptr, startRound("BIK", 5, 1));
    const std::vector<int> ids = asked();
    ASSERT_EQ(15u, ids.size());
    // The first walk keeps 7 of class 2; the refill adds the over-quota
    // groups (both classes) up to 15.
    int classTwo = 0;
    for (int id : ids)
        classTwo += id <= 12 ? 1 : 0;
    EXPECT_GE(classTwo, 7);
    std::vector<int> kept = stored(2, 1);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), std::set<int>(kept.begin(), kept.end()));
}

TEST_F(SceneGameRequestTest, APictureWithFewerThanFifteenGroupsStillMakesAWinnableRound)
{
    describeLocation("ICE", SceneGameTest::plainGroups(8, 2));
    ASSERT_NE(nullptr, startRound("ICE", 5, 1));
    EXPECT_EQ(8u, asked().size());
    EXPECT_EQ(8, scene->m_required);
    std::vector<int> kept = stored(3, 1);
    EXPECT_EQ(-1, kept[8]) << "unused requests stay empty in the record";
    for (int guard = 0; guard < 20 && !scene->m_roundComplete; ++guard)
        for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
            if (scene->customer(s))
                serve(s);
    EXPECT_TRUE(scene->m_roundComplete);
    EXPECT_EQ(8, scene->m_found);
}

TEST_F(SceneGameRequestTest, ReplayAsksForTheStoredGroupsAndSkipsNumbersTheRecordGotWrong)
{
    const struct {
        const char* what;
        const char* code;
        std::vector<int> stored;
        std::set<int> expected; // empty: a fresh choice
    } cases[] = {
        {"stored choice", "REC", {3, 5, 7, 9, 11, 13, 15, 17, 19, 2, 4, 6, 8, 10, 12}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 19}},
        {"numbers of no group are dropped", "NEW", {3, 5, 99, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 5, 7}},
        {"a record of zeros chooses afresh", "DRI", std::vector<int>(15, 0), {}},
        // Item 2 (group 3) is listed as found before: group 3 has nothing
        // left to find.
        {"groups with nothing left are not asked for", "DOR", {3, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        describeLocation(c.code, SceneGameTest::plainGroups(20, 1));
        const int location = SceneGameBase::locationOf(c.code);
        std::copy(c.stored.begin(), c.stored.end(), player->m_GroupIdByRequest[location - 1][0]);
        if (std::string(c.code) == "DOR")
            player->m_UniqueFound[location - 1].pushBack(2);
        ASSERT_NE(nullptr, startRound(c.code, 5, 1));
        const std::vector<int> ids = asked();
        if (c.expected.empty()) {
            EXPECT_EQ(15u, ids.size());
            EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 0));
        } else {
            EXPECT_EQ(c.expected, std::set<int>(ids.begin(), ids.end()));
            EXPECT_EQ(static_cast<int>(c.expected.size()), scene->m_required);
        }
        Kb2::SceneManager::getInstance()->removeScene(scene);
    }
}

TEST_F(SceneGameRequestTest, ItemsOfGroupsServedInEarlierRoundsStayOutOfThePicture)
{
    // Group 1 has three items; item 1 (number 1) was found in an earlier
    // round of LOC.
    std::vector<Group> groups = {{1, 3, 1}};
    for (int g = 2; g <= 16; ++g)
        groups.push_back(Group{g, 1, 1});
    describeLocation("LOC", groups);
    player->m_UniqueFound[4].pushBack(1);
    ASSERT_NE(nullptr, startRound("LOC", 5, 1));
    EXPECT_EQ(nullptr, item_(1)) << "obsolete, so no longer found";
    ASSERT_NE(nullptr, item_(2));
    const ItemGroup* first = nullptr;
    for (const Kb2::SmartPtr<ItemGroup>& group : scene->itemGroups())
        if (group->m_Id == 1)
            first = group.get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(3, first->m_Count);
    EXPECT_EQ(2, first->m_Items.size());
}

TEST_F(SceneGameRequestTest, WhatAPlaceShowsFromALaterRoundStaysOutOfEarlierRounds)
{
    // Sixteen single groups and group 17 with two items, the second of them
    // (item_17) shown from round 3 on; clutter for every round, from round 3
    // on and from round 5 on, the round-3 clutter solid at (400..419, 300..319).
    Kb2::SmartPtr<MediaTest::MemoryImageData> pixels(new MediaTest::MemoryImageData(20, 20, 20, 20));
    for (uint32_t& pixel : pixels->pixels)
        pixel = 0xFF808080u;
    Kb2::SmartPtr<Kb2::Image> solid(new Kb2::Image(pixels.get(), 1, 1));
    struct Case {
        const char* code;
        int mode, round;
        bool laterClutter, lastClutter;
        int offeredOfGroup17;
    };
    const Case cases[] = {
        {"LEM", SceneGameBase::MODE_STORY, 1, false, false, 1}, {"BIK", SceneGameBase::MODE_STORY, 2, false, false, 1},
        {"ICE", SceneGameBase::MODE_STORY, 3, true, false, 2},  {"REC", SceneGameBase::MODE_STORY, 5, true, true, 2},
        {"LOC", SceneGameBase::MODE_BLITZ, 0, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", round " + std::to_string(c.round));
        std::vector<Group> groups = SceneGameTest::plainGroups(16);
        groups.push_back(Group{17, 2, 1});
        Kb2::PropertyVector* parts = describeLocation(c.code, groups);
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& entry : parts->getElements())
            if (entry->getName() == "item_17")
                setValue(Kb2::asNode(entry.get()), "firstRound", "3");
        for (const auto& clutter : {std::make_pair("clutter_0", "0"), std::make_pair("clutter_1", "3"),
                                    std::make_pair("clutter_2", "5")}) {
            Kb2::PropertyNode* item = addEntry(parts, "FindableItem", clutter.first);
            setValue(item, "name", clutter.first);
            setValue(item, "findableItemType", "0");
            setValue(item, "x", "400");
            setValue(item, "y", "300");
            if (std::string(clutter.second) != "0")
                setValue(item, "firstRound", clutter.second);
        }
        ASSERT_NE(nullptr, startRound(c.code, c.mode, c.round));

        ASSERT_NE(nullptr, named("clutter_0"));
        EXPECT_TRUE(named("clutter_0")->isVisible());
        EXPECT_EQ(c.laterClutter, named("clutter_1") != nullptr);
        EXPECT_EQ(c.lastClutter, named("clutter_2") != nullptr);
        EXPECT_EQ(c.offeredOfGroup17 == 2, item_(17) != nullptr);
        for (const Kb2::SmartPtr<ItemGroup>& group : scene->itemGroups())
            if (group->m_Id == 17) {
                EXPECT_EQ(2, group->m_Count);
                EXPECT_EQ(c.offeredOfGroup17, group->m_Items.size());
            }
        // Out of its earlier rounds' tree, it is neither drawn nor asked
        // about clicks; in its rounds a click on it is a wrong click.
        if (FindableItem* later = named("clutter_1")) {
            later->setImage(solid.get());
            Kb2::MouseMessageData data(Kb2::Point_t<float>(410.0f, 310.0f), Kb2::MouseMessageData::BUTTON_LEFT, false);
            EXPECT_FALSE(later->onMouseDown(&data));
            scene->onMouseDown(&data);
        }
        EXPECT_EQ(c.laterClutter ? 1 : 0, scene->wrongClicks());
        Kb2::SceneManager::getInstance()->removeScene(scene);
        frames(1);
    }
}

class SceneGameHandOverTest : public SceneGameTest::Fixture {
protected:
    void SetUp() override
    {
        SceneGameTest::Fixture::SetUp();
        describeLocation("LEM", SceneGameTest::plainGroups(20, 1));
        startRound("LEM", 5, 1);
    }
    // An item of a group no customer asks for.
    FindableItem* unwanted() const
    {
        for (int n = 0; n < 20; ++n) {
            FindableItem* item = item_(n);
            bool wanted = false;
            for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
                wanted = wanted || (scene->customer(s) && scene->customer(s)->wants(item, true));
            if (!wanted)
                return item;
        }
        return nullptr;
    }
};

TEST_F(SceneGameHandOverTest, AnItemNoCustomerWantsIsAWrongClick)
{
    FindableItem* item = unwanted();
    ASSERT_NE(nullptr, item);
    click({item});
    EXPECT_EQ(1, count("SFX_UI_cursor_neg"));
    EXPECT_EQ(1, scene->wrongClicks());
    EXPECT_FALSE(item->m_taken);
    // Clutter on top of a wanted item decides the click: wrong.
    FindableItem* wanted = scene->customer(0)->m_items[0].get();
    Kb2::SmartPtr<FindableItem> clutter(new FindableItem(nullptr));
    clutter->m_type = FindableItem::TYPE_CLUTTER;
    click({clutter.get(), wanted});
    EXPECT_EQ(2, scene->wrongClicks());
    EXPECT_FALSE(wanted->m_taken);
}

TEST_F(SceneGameHandOverTest, AFoundItemGoesToTheFirstCustomerWhoWantsItsPicture)
{
    Kb2::SmartPtr<RequestBubble> first = scene->customer(1);
    Kb2::SmartPtr<RequestBubble> second = scene->customer(3);
    ASSERT_TRUE(first && second);
    // The customer in slot 3 asks for an item that looks like slot 1's.
    FindableItem* lookalike = second->m_items[0].get();
    first->m_items[0]->setImage(lookalike->image());
    click({lookalike});
    EXPECT_TRUE(lookalike->m_taken);
    EXPECT_NE(first.get(), scene->customer(1)) << "slot 1 was served and left";
    EXPECT_EQ(second, scene->customer(3));
    EXPECT_EQ(1, second->m_toFind);
    EXPECT_EQ(1, scene->m_found);
    EXPECT_EQ(1, count("SFX_item_1_9"));
    EXPECT_EQ(1, count("SFX_item_glide"));
    EXPECT_EQ(1, count("SFX_item_cash"));
    // A second click on it, or a second answer of its flight, hands
    // nothing over again.
    click({lookalike});
    scene->onCommand("animateFoundItemDone", lookalike);
    EXPECT_EQ(1, scene->m_found);
    EXPECT_EQ(1, count("SFX_item_cash"));
    EXPECT_EQ(0, scene->wrongClicks());
}

TEST_F(SceneGameHandOverTest, CompletionSoundsStarsAndTheLastRequest)
{
    // Request 12: "SFX_item_10_14" (pitch 1.04), star 12 at frame 3 with
    // the plain burst; request 15: "SFX_item_15", gold burst, star frame 5,
    // the round is complete and the clock stops.
    EXPECT_FLOAT_EQ(1.04f, SceneGame::completionPitch(11, 15));
    EXPECT_FLOAT_EQ(1.00f, SceneGame::completionPitch(9, 15));
    EXPECT_FLOAT_EQ(1.08f, SceneGame::completionPitch(13, 15));
    Kb2::SmartPtr<Kb2::Image> stars(new Kb2::Image(nullptr, 6, 6));
    for (int i = 0; i < SceneGame::STARS; ++i) {
        scene->m_hudSprites[i]->setImage(stars.get());
        scene->m_hudSprites[i]->setFrame(i >= 9 ? 1 : 0);
    }
    for (int served = 0; served < 15; ++served) {
        int slot = -1;
        for (int s = 0; s < SceneGame::CUSTOMERS && slot < 0; ++s)
            if (scene->customer(s))
                slot = s;
        ASSERT_GE(slot, 0) << "after " << served << " requests";
        serve(slot);
        if (served == 11) {
            EXPECT_EQ(9, count("SFX_item_1_9"));
            EXPECT_EQ(3, count("SFX_item_10_14"));
            EXPECT_EQ(3, count("SFX_plain_burst"));
            EXPECT_EQ(3, scene->m_hudSprites[11]->currentFrame());
            EXPECT_EQ(2, scene->m_hudSprites[8]->currentFrame());
            EXPECT_EQ(1, scene->m_hudSprites[12]->currentFrame()) << "not earned yet";
        }
    }
    EXPECT_EQ(1, count("SFX_item_15"));
    EXPECT_EQ(1, count("SFX_gold_burst"));
    EXPECT_EQ(2, count("SFX_silver_burst"));
    EXPECT_EQ(5, scene->m_hudSprites[14]->currentFrame());
    EXPECT_TRUE(scene->m_roundComplete);
    EXPECT_TRUE(scene->m_clockStopped);
    EXPECT_FALSE(scene->m_acceptClicks);
    EXPECT_EQ(15, player->m_RoundScore[0][0]);
}

TEST_F(SceneGameHandOverTest, CustomersSlideInAndTheSixthIsAnnounced)
{
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s) {
        ASSERT_NE(nullptr, scene->customer(s));
        EXPECT_FLOAT_EQ(3.0f + 160.0f * s, scene->customer(s)->x());
        EXPECT_FLOAT_EQ(601.0f, scene->customer(s)->y());
    }
    EXPECT_EQ(0, count("SFX_customer_appears"));
    frames(60, 16);
    EXPECT_FLOAT_EQ(528.0f, scene->customer(2)->y());
    serve(2);
    EXPECT_EQ(1, count("SFX_customer_appears"));
    EXPECT_EQ(6, scene->requestsIssued());
    ASSERT_NE(nullptr, scene->customer(2)) << "the freed slot takes the next customer";
}

} // namespace
