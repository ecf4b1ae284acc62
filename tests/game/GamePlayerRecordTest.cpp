/*
 * Tests that a Vellumore5Player's progress survives a save and load through the player manager,
 * what a new or partly written record reads as, how its accessors treat numbers outside their
 * tables, and how out-of-range or unreadable saved numbers are corrected with one debug line each.
 * The fixture registers the player type with the object factory before each test and releases the
 * manager singleton after it. roundTrip saves through one manager, releases it and loads through a
 * new one, so every check reads what came back from disk. The players folder comes from the
 * fixture's UserWorld.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "game/Vellumore5Player.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"

namespace {

using Kb2::SmartPtr;

class GamePlayerRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before each test so that loading a record whose type name is
        // "Vellumore5Player" (as save writes it) can build the right class.
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    }
    // Several tests end with a live manager; releasing it here lets the next test's create start
    // from nothing.
    void TearDown() override { Kb2::PlayerManager::releaseInstance(); }

    // Saves the player as the only, current player and loads it back
    // through a new player manager.
    Vellumore5Player* roundTrip(Vellumore5Player* player)
    {
        // Every create in these tests is given the same argument, "7".
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
        // The test never deletes the player after handing it over.
        manager->addPlayer(player);
        EXPECT_TRUE(manager->save());
        // Releasing before the second create stops the load from reaching the players still held
        // in memory; they must come from the files just saved.
        Kb2::PlayerManager::releaseInstance();
        manager = Kb2::PlayerManager::create("7");
        EXPECT_TRUE(manager->load());
        // Yields null if the current player is not a Vellumore5Player, which callers check before
        // use.
        return dynamic_cast<Vellumore5Player*>(manager->getCurrentPlayer());
    }

    ServicesTest::UserWorld world{"Vellumore5"};
};

// One row per field: a value other than the default, and how to read it.
struct FieldCase {
    // Printed with a failing check, so the failing field is named.
    const char* field;
    std::function<void(Vellumore5Player&)> set;
    std::function<bool(const Vellumore5Player&)> holds;
};

TEST_F(GamePlayerRecordTest, EveryFieldSurvivesTheRoundTripThroughThePlayerFile)
{
    // Raw arrays are indexed from 0 while the accessors take numbers from 1: m_OpenedContainer[15]
    // is container 16, m_BlitzTimes[2] is blitzTime(3), m_RoundScore[11][4] is roundScore(12, 5).
    // isSpecialFound takes a kind, a location and an index; the rows use kind 0 for hints, 1 for
    // thermometers, 2 for cameras, 3 for explodables and 4 for collectables, whose index is not
    // checked (99 still finds m_CollectableFound[9]).
    const std::vector<FieldCase> cases = {
        {"m_GroupIdByRequest", [](Vellumore5Player& p) { p.m_GroupIdByRequest[11][4][14] = 23; p.m_GroupIdByRequest[0][0][0] = 7; },
         [](const Vellumore5Player& p) {
             // The untouched cell [5][2][3] must still be -1, so the load does not spread written
             // values into other cells.
             return p.m_GroupIdByRequest[11][4][14] == 23 && p.m_GroupIdByRequest[0][0][0] == 7 &&
                    p.m_GroupIdByRequest[5][2][3] == -1;
         }},
        {"m_NumHints", [](Vellumore5Player& p) { p.m_NumHints = 0; }, [](const Vellumore5Player& p) { return p.m_NumHints == 0; }},
        {"m_CurrentContainer", [](Vellumore5Player& p) { p.m_CurrentContainer = 16; },
         [](const Vellumore5Player& p) { return p.m_CurrentContainer == 16; }},
        {"m_CurrentRound", [](Vellumore5Player& p) { p.m_CurrentRound = 4; }, [](const Vellumore5Player& p) { return p.m_CurrentRound == 4; }},
        {"m_PreviousRound", [](Vellumore5Player& p) { p.m_PreviousRound = 3; }, [](const Vellumore5Player& p) { return p.m_PreviousRound == 3; }},
        {"m_HubEntryState (not stored)", [](Vellumore5Player& p) { p.m_HubEntryState = 6; },
         [](const Vellumore5Player& p) { return p.m_HubEntryState == 1; }},
        {"m_BlitzOnline", [](Vellumore5Player& p) { p.m_BlitzOnline = true; }, [](const Vellumore5Player& p) { return p.m_BlitzOnline; }},
        {"m_SeenTutorial", [](Vellumore5Player& p) { p.setSeenTutorial(0, true); p.setSeenTutorial(10, true); },
         [](const Vellumore5Player& p) { return p.seenTutorial(0) && p.seenTutorial(10) && !p.seenTutorial(5); }},
        {"m_OpenedContainer", [](Vellumore5Player& p) { p.m_OpenedContainer[15] = true; },
         [](const Vellumore5Player& p) { return p.isContainerOpened(16) && !p.isContainerOpened(1); }},
        {"m_BlitzTimes", [](Vellumore5Player& p) { p.m_BlitzTimes[2] = 61000; },
         [](const Vellumore5Player& p) { return p.blitzTime(3) == 61000 && p.blitzTime(4) == Vellumore5Player::NO_TIME; }},
        {"m_RoundScore", [](Vellumore5Player& p) { p.m_RoundScore[11][4] = 15; },
         [](const Vellumore5Player& p) { return p.roundScore(12, 5) == 15; }},
        {"m_BonusRoundCompleted", [](Vellumore5Player& p) { p.m_BonusRoundCompleted[16] = true; },
         [](const Vellumore5Player& p) { return p.m_BonusRoundCompleted[16] && !p.m_BonusRoundCompleted[0]; }},
        {"m_StarShown", [](Vellumore5Player& p) { p.m_StarShown[3][1] = true; },
         [](const Vellumore5Player& p) { return p.m_StarShown[3][1] && !p.m_StarShown[1][3]; }},
        {"m_ThermometerFound", [](Vellumore5Player& p) { p.m_ThermometerFound[6][1] = true; },
         [](const Vellumore5Player& p) { return p.isSpecialFound(1, 7, 2) && !p.isSpecialFound(1, 7, 1); }},
        {"m_ExplodableFound", [](Vellumore5Player& p) { p.m_ExplodableFound[8][2] = true; },
         [](const Vellumore5Player& p) { return p.isSpecialFound(3, 9, 3) && p.countExplodablesFound() == 1; }},
        {"m_HintFound", [](Vellumore5Player& p) { p.m_HintFound[0][3] = p.m_HintFound[11][0] = true; },
         [](const Vellumore5Player& p) { return p.isSpecialFound(0, 1, 4) && p.countHintsFound() == 2; }},
        {"m_CollectableFound", [](Vellumore5Player& p) { p.m_CollectableFound[9] = true; },
         [](const Vellumore5Player& p) { return p.isSpecialFound(4, 10, 99) && p.countCollectablesFound() == 1; }},
        {"m_CameraFound", [](Vellumore5Player& p) { p.m_CameraFound[1][0] = true; },
         [](const Vellumore5Player& p) { return p.isSpecialFound(2, 2, 1) && !p.isSpecialFound(2, 2, 2); }},
        {"m_TrophyEarned", [](Vellumore5Player& p) { p.m_TrophyEarned[11] = true; },
         [](const Vellumore5Player& p) { return p.m_TrophyEarned[11] && !p.m_TrophySeen[11]; }},
        {"m_TrophySeen", [](Vellumore5Player& p) { p.m_TrophySeen[0] = true; },
         [](const Vellumore5Player& p) { return p.m_TrophySeen[0] && !p.m_TrophyEarned[0]; }},
        {"m_UniqueFound", [](Vellumore5Player& p) { p.m_UniqueFound[4].pushBack(9); p.m_UniqueFound[4].pushBack(-2); },
         [](const Vellumore5Player& p) {
             // Order and negative values are kept, and the other locations' lists stay empty.
             return p.m_UniqueFound[4].size() == 2 && p.m_UniqueFound[4][0] == 9 && p.m_UniqueFound[4][1] == -2 &&
                    p.m_UniqueFound[5].empty();
         }},
    };
    // Allocated with new because roundTrip hands it to the manager.
    Vellumore5Player* player = new Vellumore5Player(Kb2::UTF8String("Ann"));
    for (const FieldCase& row : cases)
        row.set(*player);
    // back is a different object, built from the saved file.
    Vellumore5Player* back = roundTrip(player);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ("Ann", back->getName().bytes());
    for (const FieldCase& row : cases)
        EXPECT_TRUE(row.holds(*back)) << row.field;

    // A second save changes nothing more: BLITZ_ONLINE off comes back off.
    back->m_BlitzOnline = false;
    // The manager made inside roundTrip is still the instance, so this saves back's change.
    ASSERT_TRUE(Kb2::PlayerManager::getInstance()->save());
    Kb2::PlayerManager::releaseInstance();
    Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
    ASSERT_TRUE(manager->load());
    // Read through a third manager, so the off value really came from the file.
    EXPECT_FALSE(static_cast<Vellumore5Player*>(manager->getCurrentPlayer())->m_BlitzOnline);
}

TEST_F(GamePlayerRecordTest, ANewProfileAndAPlayerWithoutAFileHaveTheDefaults)
{
    // Defaults of a new profile: 3 hints, and container, round and previous round all 1.
    Vellumore5Player fresh(Kb2::UTF8String("Bob"));
    EXPECT_EQ(3, fresh.m_NumHints);
    EXPECT_EQ(1, fresh.m_CurrentContainer);
    EXPECT_EQ(1, fresh.m_CurrentRound);
    EXPECT_EQ(1, fresh.m_PreviousRound);
    // Locations run from 1 to 12 and index the tables at l - 1; each holds 5 rounds of 15
    // requests.
    for (int l = 1; l <= 12; ++l) {
        EXPECT_EQ(Vellumore5Player::NO_TIME, fresh.blitzTime(l));
        // The group table holds -1 everywhere here, yet -1 is returned: no round of the location
        // has a score, and roundOfGroup looks only at scored rounds.
        EXPECT_EQ(-1, fresh.roundOfGroup(l, -1));
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 15; ++k)
                EXPECT_EQ(-1, fresh.m_GroupIdByRequest[l - 1][r][k]);
    }
    EXPECT_EQ(0, fresh.countHintsFound() + fresh.countExplodablesFound() + fresh.countCollectablesFound());

    // A players-list entry holds only the name: the profile made from it
    // keeps the defaults until its file is read.
    SmartPtr<Kb2::PropertyNode> entry(new Kb2::PropertyNode("", ""));
    // Saving into an empty node writes the name and the type name.
    fresh.save(entry.get());
    EXPECT_EQ("Vellumore5Player", entry->getTypeName());
    // Building from that node reads only the name, so the progress fields keep their defaults.
    SmartPtr<Vellumore5Player> listed(new Vellumore5Player(entry.get()));
    EXPECT_EQ("Bob", listed->getName().bytes());
    EXPECT_EQ(3, listed->m_NumHints);
    EXPECT_EQ(Vellumore5Player::NO_GROUP, listed->m_GroupIdByRequest[3][3][3]);
}

TEST_F(GamePlayerRecordTest, APartialRecordReadsZeroOrKeepsTheVectorDefaults)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    // A hand-written record with only some fields. BLITZ_ONLINE of 2 reads as off, five blitz
    // times are given for twelve locations, one camera value of 2 and two hint values 2 and 1.
    ASSERT_TRUE(store->parse("<root><Vellumore5Player id=\"player\" name=\"Cid\" CURRENT_ROUND=\"2\" BLITZ_ONLINE=\"2\">"
                             "<Vector id=\"BlitzTimes\"><Integer id=\"int\" value=\"10\"/><Integer id=\"int\" value=\"20\"/>"
                             "<Integer id=\"int\" value=\"30\"/><Integer id=\"int\" value=\"40\"/><Integer id=\"int\" value=\"50\"/></Vector>"
                             "<Vector id=\"CamerasFound\"><Integer id=\"int\" value=\"2\"/></Vector>"
                             "<Vector id=\"HintsFound\"><Integer id=\"int\" value=\"2\"/><Integer id=\"int\" value=\"1\"/></Vector>"
                             "</Vellumore5Player></root>"));
    Vellumore5Player player(Kb2::UTF8String("Cid"));
    // getNode finds the record by its id attribute.
    player.loadData(store->getNode("player"));
    for (int l = 1; l <= 5; ++l)
        EXPECT_EQ(10 * l, player.blitzTime(l));
    // Locations 6 to 12 have no element in the vector and read 0, not NO_TIME.
    for (int l = 6; l <= 12; ++l)
        EXPECT_EQ(0, player.blitzTime(l));
    for (int c = 1; c <= 16; ++c)
        EXPECT_FALSE(player.isContainerOpened(c));
    EXPECT_EQ(2, player.m_CurrentRound);
    // A missing container reads 0, which is brought into its range.
    EXPECT_EQ(1, player.m_CurrentContainer);
    EXPECT_EQ(0, player.m_NumHints);
    // A stored 2 is not taken as on.
    EXPECT_FALSE(player.m_BlitzOnline);
    // Cameras count any value but 0, hint pickups only 1.
    EXPECT_TRUE(player.isSpecialFound(Vellumore5Player::SPECIAL_CAMERA, 1, 1));
    // The first hint value is 2, so hint 1 of location 1 is not found; the second is 1, so hint 2
    // is.
    EXPECT_FALSE(player.isSpecialFound(Vellumore5Player::SPECIAL_HINT, 1, 1));
    EXPECT_TRUE(player.isSpecialFound(Vellumore5Player::SPECIAL_HINT, 1, 2));
    // Missing group numbers read 0.
    EXPECT_EQ(0, player.m_GroupIdByRequest[0][0][0]);
}

TEST_F(GamePlayerRecordTest, RoundOfGroupAndTheNumberingLimits)
{
    Vellumore5Player player(Kb2::UTF8String("Dee"));
    // Group 8 sits in rounds 1, 3 and 5 of location 2 (table index 1).
    player.m_GroupIdByRequest[1][0][3] = 8;
    player.m_GroupIdByRequest[1][2][14] = 8;
    player.m_GroupIdByRequest[1][4][0] = 8;
    // No round of location 2 has a score yet.
    EXPECT_EQ(-1, player.roundOfGroup(2, 8));
    player.m_RoundScore[1][0] = 5;
    // Only round 1 is scored and it holds group 8, so 1 is returned.
    EXPECT_EQ(1, player.roundOfGroup(2, 8));
    // From the highest scored round down; round 5 is not scored.
    player.m_RoundScore[1][3] = 9;
    // Round 4 is now the highest scored round; it lacks group 8, so the search moves down to round
    // 3, which has it. Round 5 holds the group but has no score and is skipped.
    EXPECT_EQ(3, player.roundOfGroup(2, 8));
    // Group 4 is in no round of location 2.
    EXPECT_EQ(-1, player.roundOfGroup(2, 4));

    // Outside the tables: false, 0, -1 or no time, and nothing written.
    struct Limit {
        int location;
        int index;
    };
    // Locations 0, 13, 16 and -1 lie outside the tables even though containers go up to 16;
    // indexes 0 and 5 lie outside for location 1. All four kinds are checked for each.
    for (const Limit& limit : {Limit{0, 1}, Limit{13, 1}, Limit{16, 1}, Limit{-1, 1}, Limit{1, 0}, Limit{1, 5}}) {
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_FALSE(player.isSpecialFound(kind, limit.location, limit.index)) << limit.location << "/" << limit.index;
    }
    EXPECT_EQ(-1, player.roundOfGroup(13, 8));
    // Kind 5 is not one of the known kinds.
    EXPECT_FALSE(player.isSpecialFound(5, 1, 1));
    // Rounds go up to 5.
    EXPECT_EQ(0, player.roundScore(1, 6));
    EXPECT_EQ(Vellumore5Player::NO_TIME, player.blitzTime(13));
    EXPECT_FALSE(player.isContainerOpened(17));
    // Both flags are outside 0 to 10, so neither call writes anything; the loop then shows that no
    // flag from -1 to 11 reads true.
    player.setSeenTutorial(-1, true);
    player.setSeenTutorial(11, true);
    for (int flag = -1; flag <= 11; ++flag)
        EXPECT_FALSE(player.seenTutorial(flag)) << flag;
}

} // namespace

TEST_F(GamePlayerRecordTest, NumbersOutOfTheirRangesAreBroughtIntoThemOnLoadWithALineEach)
{
    struct RangeCase {
        // The saved name of the value, which the debug line quotes after " in ".
        const char* field; // as the debug line names it
        std::function<void(Vellumore5Player&)> set;
        std::function<int32_t(const Vellumore5Player&)> read;
        int32_t expected;
    };
    // Each value goes just past its range and is expected at the nearest end: round numbers in 1
    // to 5, containers up to 16, hints up to MOST_HINTS, a round score of 16 down to 15, a
    // negative blitz time to NO_TIME and a group of -9 to -1.
    const std::vector<RangeCase> cases = {
        {"CURRENT_ROUND", [](Vellumore5Player& p) { p.m_CurrentRound = INT32_MIN; },
         [](const Vellumore5Player& p) { return p.m_CurrentRound; }, 1},
        {"PREVIOUS_ROUND", [](Vellumore5Player& p) { p.m_PreviousRound = 6; },
         [](const Vellumore5Player& p) { return p.m_PreviousRound; }, 5},
        {"CURRENT_CONTAINER", [](Vellumore5Player& p) { p.m_CurrentContainer = 17; },
         [](const Vellumore5Player& p) { return p.m_CurrentContainer; }, 16},
        {"NumHints", [](Vellumore5Player& p) { p.m_NumHints = INT32_MAX; },
         [](const Vellumore5Player& p) { return p.m_NumHints; }, Vellumore5Player::MOST_HINTS},
        {"BlitzTimes 3", [](Vellumore5Player& p) { p.m_BlitzTimes[2] = -40; },
         [](const Vellumore5Player& p) { return p.m_BlitzTimes[2]; }, Vellumore5Player::NO_TIME},
        {"ScoreByLocation_2 Location_2_Round_4", [](Vellumore5Player& p) { p.m_RoundScore[1][3] = 16; },
         [](const Vellumore5Player& p) { return p.m_RoundScore[1][3]; }, 15},
        {"Locale_12:Round_5 GroupIDByRqst_15", [](Vellumore5Player& p) { p.m_GroupIdByRequest[11][4][14] = -9; },
         [](const Vellumore5Player& p) { return p.m_GroupIdByRequest[11][4][14]; }, -1},
    };
    Vellumore5Player* saved = new Vellumore5Player(Kb2::UTF8String("Range"));
    for (const RangeCase& c : cases)
        c.set(*saved);
    // Values at the very ends of their ranges stay as they are.
    saved->m_BlitzTimes[0] = 0;
    saved->m_RoundScore[0][0] = Vellumore5Player::FULL_SCORE;
    // Made before the round trip so that the load's debug lines are captured.
    CoreTest::CapturedOutput output;
    Vellumore5Player* loaded = roundTrip(saved);
    ASSERT_NE(loaded, nullptr);
    // The debug lines quote the player's path with ".!" appended.
    const std::string file = Kb2::PlayerManager::getInstance()->getPlayerPath(Kb2::UTF8String("Range")) + ".!";
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.expected, c.read(*loaded));
        const std::string line = "The saved player '" + file + "' holds ";
        // Finds this field's line by its " in <field>," part, then steps back to the start of the
        // line to check its opening words; when the line is the first, rfind gives npos and the
        // line starts at 0.
        const std::size_t at = output.debug.find(std::string(" in ") + c.field + ",");
        ASSERT_NE(std::string::npos, at) << output.debug;
        const std::size_t start = output.debug.rfind('\n', at);
        EXPECT_EQ(line, output.debug.substr(start == std::string::npos ? 0 : start + 1, line.size()));
    }
    EXPECT_EQ(0, loaded->m_BlitzTimes[0]);
    // Left at its default and saved as NO_TIME, it comes back the same.
    EXPECT_EQ(Vellumore5Player::NO_TIME, loaded->m_BlitzTimes[1]);
    EXPECT_EQ(Vellumore5Player::FULL_SCORE, loaded->m_RoundScore[0][0]);
    // One line for each value out of range, none for the rest.
    std::size_t lines = 0;
    // Searching again from at + 1 counts each occurrence once.
    for (std::size_t at = output.debug.find("The saved player"); at != std::string::npos;
         at = output.debug.find("The saved player", at + 1))
        ++lines;
    // The two values placed at the ends of their ranges add no line, so the count equals the
    // number of cases.
    EXPECT_EQ(cases.size(), lines) << output.debug;
}

TEST_F(GamePlayerRecordTest, DamagedNumbersAreReadCheckedWithALineEachAndTheFileIsKeptBeside)
{
    // A player with progress worth keeping.
    {
        Vellumore5Player* saved = new Vellumore5Player(Kb2::UTF8String("Anna"));
        saved->m_RoundScore[0][0] = Vellumore5Player::FULL_SCORE;
        saved->m_RoundScore[0][1] = 12;
        saved->m_NumHints = 5;
        saved->m_BlitzTimes[2] = 1234;
        saved->m_CurrentContainer = 4;
        saved->m_OpenedContainer[1] = true;
        saved->m_UniqueFound[0].pushBack(8);
        saved->m_UniqueFound[0].pushBack(9);
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
        manager->addPlayer(saved);
        ASSERT_TRUE(manager->save());
        Kb2::PlayerManager::releaseInstance();
    }
    struct DamageCase {
        const char* field; // as the debug line names it
        const char* text;
        // Finds the saved value to damage inside the record node.
        std::function<Kb2::PropertyValue*(Kb2::PropertyNode&)> value;
        std::function<int32_t(const Vellumore5Player&)> read;
        // For the unique-found list the expected value is the list size after the damaged element
        // is dropped.
        int32_t expected; // the default of a new profile
    };
    // Looks up a property of the named child node, or of the record itself when node is null.
    auto child = [](const char* node, const char* name) {
        return [node, name](Kb2::PropertyNode& record) {
            Kb2::PropertyNode* holder = node ? record.getNode(node) : &record;
            return static_cast<Kb2::PropertyValue*>(holder->getProperty(name));
        };
    };
    // Looks up one element of a named vector in the record.
    auto element = [](const char* vector, int index) {
        return [vector, index](Kb2::PropertyNode& record) {
            return static_cast<Kb2::PropertyValue*>(record.getVector(vector)->at(index).get());
        };
    };
    // Each text is not an int32: letters, an exponent ("1e3", "1e9"), trailing letters ("1x"), or
    // 20 digits, which overflow. Each field then takes the value of a new profile: score 0,
    // DEFAULT_HINTS, NO_TIME, container 1, container closed; the list "8, 9" loses its first
    // element and keeps 9.
    const std::vector<DamageCase> cases = {
        {"ScoreByLocation_1 Location_1_Round_1", "abc", child("ScoreByLocation_1", "Location_1_Round_1"),
         [](const Vellumore5Player& p) { return p.m_RoundScore[0][0]; }, 0},
        {"NumHints", "1e3", child("NumHints", "NumHints"), [](const Vellumore5Player& p) { return p.m_NumHints; },
         Vellumore5Player::DEFAULT_HINTS},
        {"BlitzTimes 3", "1e9", element("BlitzTimes", 2), [](const Vellumore5Player& p) { return p.m_BlitzTimes[2]; },
         Vellumore5Player::NO_TIME},
        {"CURRENT_CONTAINER", "99999999999999999999", child(nullptr, "CURRENT_CONTAINER"),
         [](const Vellumore5Player& p) { return p.m_CurrentContainer; }, 1},
        {"OpenedContainer 2", "1x", element("OpenedContainer", 1),
         [](const Vellumore5Player& p) { return p.m_OpenedContainer[1] ? 1 : 0; }, 0},
        {"LocationUniqueFound_1 VElement_0", "eight", child("LocationUniqueFound_1", "VElement_0"),
         [](const Vellumore5Player& p) { return p.m_UniqueFound[0].size(); }, 1},
    };
    // Each damaged in the file.
    const std::string path = world.playersFolder() + "/Anna.plr";
    {
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        // loadFile is given the path without ".!", while the bytes are read from path + ".!".
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        ASSERT_TRUE(store->loadFile(path));
        for (const DamageCase& c : cases) {
            Kb2::PropertyValue* value = c.value(*store->getNode("player"));
            ASSERT_NE(nullptr, value) << c.field;
            value->setText(c.text);
        }
        // Set so that save writes the damaged record back over the same file.
        store->currentFileName = path;
        ASSERT_TRUE(store->save());
    }
    // The damaged bytes are kept to compare with the copy the load should make.
    const std::string damaged = CoreTest::readBytes(path + ".!");

    CoreTest::CapturedOutput output;
    Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
    // The load still succeeds; each damaged value falls back and the rest is read.
    ASSERT_TRUE(manager->load());
    Vellumore5Player* anna = dynamic_cast<Vellumore5Player*>(manager->getCurrentPlayer());
    ASSERT_NE(nullptr, anna);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.expected, c.read(*anna));
        EXPECT_NE(std::string::npos, output.debug.find("The saved player '" + path + ".!' holds '" + c.text + "' in " +
                                                       c.field + ", which is not a whole number"))
            << output.debug;
    }
    // One line each, nothing else said of the record; the rest is read.
    std::size_t lines = 0;
    for (std::size_t at = output.debug.find("The saved player"); at != std::string::npos;
         at = output.debug.find("The saved player", at + 1))
        ++lines;
    EXPECT_EQ(cases.size(), lines) << output.debug;
    // An undamaged score beside the damaged one is kept.
    EXPECT_EQ(12, anna->m_RoundScore[0][1]);
    EXPECT_EQ(9, anna->m_UniqueFound[0][0]);
    // The file as it was is kept beside it, and the user is told once.
    EXPECT_EQ(damaged, CoreTest::readBytes(path + ".!.damaged"));
    ASSERT_EQ(1u, output.boxes.size());
    // The count, 6, is the number of damaged values.
    EXPECT_EQ("Saved data|The file '" + path + ".!' holds 6 values that could not be read; they start afresh. "
              "The file as it was is kept as '" + path + ".!.damaged'.",
              output.boxes[0]);
    // Read again in the run: no second copy, nothing more told.
    manager->loadPlayer(anna);
    EXPECT_EQ(1u, output.boxes.size());
    EXPECT_FALSE(ServicesTest::isFile(path + ".!.damaged2"));
    // The next save writes what was read; the copy keeps what was there.
    ASSERT_TRUE(manager->save());
    // The save writes the values as they were read, so the file changes, but the copy does not.
    EXPECT_NE(damaged, CoreTest::readBytes(path + ".!"));
    EXPECT_EQ(damaged, CoreTest::readBytes(path + ".!.damaged"));
}

TEST_F(GamePlayerRecordTest, PlayersWhoseFilesAreThereOutliveAListThatCannotBeRead)
{
    {
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        // A name containing a colon is saved as well.
        Vellumore5Player* bob = new Vellumore5Player(Kb2::UTF8String("B:ob"));
        anna->m_RoundScore[0][0] = Vellumore5Player::FULL_SCORE;
        bob->m_NumHints = 7;
        manager->addPlayer(anna);
        manager->addPlayer(bob);
        // Bob is made current first and Anna after, so Anna is the current player at save time.
        manager->setCurrentPlayer(Kb2::UTF8String("B:ob"));
        manager->setCurrentPlayer(Kb2::UTF8String("Anna"));
        ASSERT_TRUE(manager->save());
        Kb2::PlayerManager::releaseInstance();
    }
    const std::string list = world.playersFolder() + "/players.plrs.!";
    // The list file is overwritten with bytes that cannot be parsed.
    CoreTest::writeBytes(list, "cut sh");
    CoreTest::CapturedOutput output;
    Kb2::PlayerManager* manager = Kb2::PlayerManager::create("7");
    // load reports the failure, yet both players come back from their own files, with Anna still
    // current.
    EXPECT_FALSE(manager->load());
    ASSERT_EQ(1u, output.boxes.size());
    EXPECT_EQ(0u, output.boxes[0].find("Saved data|The file '" + list + "' could not be read: ")) << output.boxes[0];
    ASSERT_EQ(2, manager->getPlayers().size());
    Vellumore5Player* anna = dynamic_cast<Vellumore5Player*>(manager->getCurrentPlayer());
    ASSERT_NE(nullptr, anna);
    EXPECT_EQ("Anna", anna->getName().bytes());
    EXPECT_EQ(Vellumore5Player::FULL_SCORE, anna->m_RoundScore[0][0]);
    manager->setCurrentPlayer(Kb2::UTF8String("B:ob"));
    Vellumore5Player* bob = dynamic_cast<Vellumore5Player*>(manager->getCurrentPlayer());
    ASSERT_NE(nullptr, bob);
    EXPECT_EQ("B:ob", bob->getName().bytes());
    EXPECT_EQ(7, bob->m_NumHints);
}
