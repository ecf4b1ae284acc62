#include <gtest/gtest.h>

#include <string>

#include "engine/app/AbstractPlayer.h"
#include "engine/app/Application.h"
#include "engine/app/GameSettings.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/PlayerManager.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TaskManager.h"
#include "tests/engine/app/ServicesTestSupport.h"

namespace {

using Kb2::SmartPtr;

void execute(Kb2::Application& application, const std::string& command)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root>" + command + "</root>"));
    application.executeCommand(store->getNode(""));
}

TEST(ServicesWiringTest, TheManifestCommandsMakeSaveAndReleaseTheServices)
{
    ServicesTest::UserWorld world;
    Kb2::setApplicationRunning(true);
    SmartPtr<Kb2::Application> application(new Kb2::Application("properties/application.xml"));
    execute(*application, "<command name=\"gameid\" gameid=\"ServicesGame\"/>");
    execute(*application, "<command name=\"random\"/>");
    execute(*application, "<command name=\"settingsmanager\"/>");
    execute(*application, "<command name=\"highscoremanager\" version=\"2\"/>");
    execute(*application, "<command name=\"playermanager\" version=\"3\"/>");
    execute(*application, "<command name=\"taskmanager\"/>");

    Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::getInstance();
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    ASSERT_NE(nullptr, settings);
    ASSERT_NE(nullptr, scores);
    ASSERT_NE(nullptr, players);
    EXPECT_NE(nullptr, settings->getSettings()); // the engine's record when the game gives none
    EXPECT_EQ("2", scores->getVersion());
    EXPECT_EQ("3", players->getVersion());
    EXPECT_TRUE(players->isScrambled());
    // The high-score manager polls its requests as a frame task.
    ASSERT_NE(nullptr, Kb2::TaskManager::getInstance());
    bool listed = false;
    for (const SmartPtr<Kb2::iTask>& task : Kb2::TaskManager::getInstance()->getTasks())
        listed = listed || task.get() == scores;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(scores->isRegistered());

    players->addPlayer(new Kb2::AbstractPlayer(Kb2::UTF8String("Ann")));
    scores->getTable("t") = new Kb2::HighScoreTable(5);
    application->saveOnExit();
    EXPECT_TRUE(ServicesTest::isFile(world.playersFolder() + "/players.plrs.!"));
    EXPECT_TRUE(ServicesTest::isFile(world.playersFolder() + "/scores.xml.!"));

    application->destroyComponents();
    EXPECT_EQ(nullptr, Kb2::SettingsManager::getInstance());
    EXPECT_EQ(nullptr, Kb2::HighScoreManager::getInstance());
    EXPECT_EQ(nullptr, Kb2::PlayerManager::getInstance());
    application = nullptr;
    Kb2::setApplicationRunning(true);
}

} // namespace
