/*
 * Checks that the game's score entries, which hold a time, rank and travel as engine high scores.
 * An entry's score is 0xFFFFF less its time, so a shorter time ranks higher. The tests check the
 * order in a full table, saving and reloading through HighScoreManager, reading an online reply
 * that carries only a score, and the score a submission sends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/URL.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "game/Vellumore5ScoreEntry.h"
#include "tests/engine/app/ServicesTestSupport.h"

namespace {

using Kb2::SmartPtr;

class GameScoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    }
    void TearDown() override
    {
        Kb2::HighScoreManager::releaseInstance();
    }

    ServicesTest::UserWorld world{"Vellumore5"};
};

TEST_F(GameScoreTest, BestTimesAreOrderedShortestFirst)
{
    Kb2::HighScoreTable table(3);
    const int32_t times[] = {5000, 3000, 4000, 3000, 9000};
    const int32_t places[] = {0, 0, 1, 0, -1};
    for (int i = 0; i < 5; ++i) {
        SmartPtr<Kb2::HighScoreEntry> entry(new Vellumore5ScoreEntry("p" + std::to_string(i), times[i]));
        // Traced: 5000 goes in first (0); 3000 beats it (0); 4000 falls between them (1); the
        // second 3000 goes ahead of the first (0) and pushes 5000 out of the three places; 9000 is
        // worse than all three in a full table (-1).
        EXPECT_EQ(places[i], table.addEntry(entry)) << i;
    }
    std::vector<std::string> order;
    for (const SmartPtr<Kb2::HighScoreEntry>& entry : table.getEntries())
        order.push_back(entry->getName());
    EXPECT_EQ((std::vector<std::string>{"p3", "p1", "p2"}), order);
    EXPECT_EQ(0xFFFFF - 3000, table.getEntries()[0]->getScore());
}

TEST_F(GameScoreTest, BestTimesSurviveARestartAndReadOnlineReplies)
{
    {
        Kb2::HighScoreManager* manager = Kb2::HighScoreManager::create("1");
        SmartPtr<Kb2::HighScoreTable>& table = manager->getTable("blitz_3");
        // getTable hands back the manager's own slot by reference, so this assignment puts the new
        // table into the manager that is saved.
        table = new Kb2::HighScoreTable(10);
        table->addEntry(new Vellumore5ScoreEntry("Ann", 61000));
        EXPECT_TRUE(manager->save());
    }
    Kb2::HighScoreManager::releaseInstance();
    Kb2::HighScoreManager* manager = Kb2::HighScoreManager::create("1");
    const Kb2::HighScoreTable& table = *manager->getTables().at("blitz_3");
    ASSERT_EQ(1, table.getEntries().size());
    // The cast gives null, and the assertion below stops the test, unless loading made the game's
    // entry class.
    const Vellumore5ScoreEntry* ann = dynamic_cast<const Vellumore5ScoreEntry*>(table.getEntries()[0].get());
    ASSERT_NE(nullptr, ann);
    EXPECT_EQ(61000, ann->getTime());
    EXPECT_EQ("Ann", ann->getName());

    // An online entry without "time" stands for the time its score gives.
    SmartPtr<Kb2::PropertyStore> reply(new Kb2::PropertyStore());
    ASSERT_TRUE(reply->parse("<root><e uid=\"9\" name=\"Cid\" score=\"1000000\"/></root>"));
    SmartPtr<Kb2::HighScoreEntry> online(Vellumore5ScoreEntry::createFromNode(reply->getNode("")));
    ASSERT_TRUE(online);
    EXPECT_EQ(9, online->getUid());
    // With no time in the reply, the time is taken back from the score: 0xFFFFF less 1000000 gives
    // 48575.
    EXPECT_EQ(0xFFFFF - 1000000, static_cast<Vellumore5ScoreEntry*>(online.get())->getTime());

    // A submission sends the score that the time stands for.
    Kb2::URL request;
    ann->addRequestParameters(request);
    EXPECT_EQ("http:///?name=Ann&uid=" + std::to_string(ann->getUid()) + "&s=" + std::to_string(0xFFFFF - 61000),
              request.toString());
}

} // namespace
