/*
 * Drives the application through the XML commands a manifest gives and checks the services they
 * wire up. The first test makes the settings, high-score and player managers, reads them back as
 * singletons, sees the high-score manager listed as a task, saves through saveOnExit and checks
 * that destroyComponents clears every instance. The second test points the data home where no save
 * folder can be had, then checks by listing the whole test root that nothing was read or written,
 * and that the user got exactly one message box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
#include "platform/user32/user32.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/support/WorkingFolder.h"

namespace {

using Kb2::SmartPtr;

// Wraps the fragment in a root element so the store parses one document, and hands the application
// the root node (the empty path). An ASSERT here returns only from this helper, so a parse failure
// fails the test while the caller goes on.
void runCommand(Kb2::Application& application, const std::string& command)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root>" + command + "</root>"));
    application.executeCommand(store->getNode(""));
}

// The command order matters: the game id comes first, so the save folder and the settings key are
// named after it.
TEST(ServicesWiringTest, TheManifestCommandsMakeSaveAndReleaseTheServices)
{
    ServicesTest::UserWorld world;
    Kb2::setApplicationRunning(true);
    SmartPtr<Kb2::Application> application(new Kb2::Application("properties/application.xml"));
    runCommand(*application, "<command name=\"gameid\" gameid=\"ServicesGame\"/>");
    runCommand(*application, "<command name=\"random\"/>");
    runCommand(*application, "<command name=\"settingsmanager\"/>");
    runCommand(*application, "<command name=\"highscoremanager\" version=\"2\"/>");
    runCommand(*application, "<command name=\"playermanager\" version=\"3\"/>");
    runCommand(*application, "<command name=\"taskmanager\"/>");

    Kb2::SettingsManager* settings = Kb2::SettingsManager::getInstance();
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::getInstance();
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    ASSERT_NE(nullptr, settings);
    ASSERT_NE(nullptr, scores);
    ASSERT_NE(nullptr, players);
    EXPECT_NE(nullptr, settings->getSettings()); // the engine's record when the game gives none
    // The versions come back as the command's attribute text.
    EXPECT_EQ("2", scores->getVersion());
    EXPECT_EQ("3", players->getVersion());
    // The command gives no attribute for it, so scrambling is on by default.
    EXPECT_TRUE(players->isScrambled());
    // The high-score manager polls its requests as a frame task.
    ASSERT_NE(nullptr, Kb2::TaskManager::getInstance());
    // Compares raw pointers, so the manager must be listed as itself and not as a wrapper.
    bool listed = false;
    for (const SmartPtr<Kb2::iTask>& task : Kb2::TaskManager::getInstance()->getTasks())
        listed = listed || task.get() == scores;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(scores->isRegistered());

    // One player and one table give the save something to write; isFile uses lstat, so a link in a
    // file's place would not count.
    players->addPlayer(new Kb2::AbstractPlayer(Kb2::UTF8String("Ann")));
    scores->getTable("t") = new Kb2::HighScoreTable(5);
    application->saveOnExit();
    EXPECT_TRUE(ServicesTest::isFile(world.playersFolder() + "/players.plrs.!"));
    EXPECT_TRUE(ServicesTest::isFile(world.playersFolder() + "/scores.xml.!"));

    // Each manager's instance pointer must be cleared here, before the application object goes.
    application->destroyComponents();
    EXPECT_EQ(nullptr, Kb2::SettingsManager::getInstance());
    EXPECT_EQ(nullptr, Kb2::HighScoreManager::getInstance());
    EXPECT_EQ(nullptr, Kb2::PlayerManager::getInstance());
    // Dropping the last SmartPtr ends the application before the global flag is set for the tests
    // that follow.
    application = nullptr;
    Kb2::setApplicationRunning(true);
}

TEST(ServicesWiringTest, WithoutASaveFolderNothingIsKeptAndThePlayerIsToldOnce)
{
    // No save folder can be had: its path would be longer than the system
    // takes (a data folder longer than any path), or it cannot be made (a
    // file stands in the way). Before, the first read and wrote the players
    // list and the scores in "players" of the working folder (the game's
    // data) without a word, and the second told of a failed save at the
    // end.
    ServicesTest::UserWorld world;
    // A plain file inside the data folder; a data home under it cannot be made, since a file
    // stands on its path.
    const std::string blocker = world.root() + "/data/blocker";
    std::ofstream(blocker) << "a file";
    // The label names the case in failures; said is the start of the one box text expected.
    struct Case {
        const char* label;
        std::string dataHome;
        std::string said;
    } cases[] = {
        {"too long", "/" + std::string(5000, 'x'),
         "The players and scores of this run cannot be kept: the path of the folder for saved games "
         "('Brackwater/Games/ServicesGame' in the folder XDG_DATA_HOME names) is longer than the system takes"},
        {"none can be made", blocker + "/share",
         "The players and scores of this run cannot be kept: the folder for saved games '" + blocker +
             "/share/Brackwater/Games' could not be made ('" + blocker + "' is a file, not a folder)"},
    };
    // The message texts differ: one says the path is too long, the other names the blocking file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        // The cached save folder must be dropped, or the new XDG_DATA_HOME would not be read.
        Kb2::resetSaveFolderCache();
        // A game folder used as the working folder, with an old players file in its players
        // folder; the listing below shows it is neither replaced nor joined by a scores file.
        const std::string game = world.root() + "/game";
        std::filesystem::remove_all(game);
        std::filesystem::create_directories(game + "/players");
        std::ofstream(game + "/players/players.plrs.!") << "left by an older run";
        // The hook returns IDOK at once, so no dialog waits, and collects each text into boxes.
        std::vector<std::string> boxes;
        auto previous = Kb2SetMessageBoxHook(
            [](const char* text, const char*, UINT, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(text);
                return IDOK;
            },
            &boxes);
        {
            // The working folder holds only inside this block, which ends before the hook is put
            // back.
            TestSupport::WorkingFolder working(game);
            Kb2::setApplicationRunning(true);
            SmartPtr<Kb2::Application> application(new Kb2::Application("properties/application.xml"));
            runCommand(*application, "<command name=\"gameid\" gameid=\"ServicesGame\"/>");
            runCommand(*application, "<command name=\"random\"/>");
            runCommand(*application, "<command name=\"highscoremanager\" version=\"2\"/>");
            runCommand(*application, "<command name=\"playermanager\" version=\"3\"/>");
            Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
            ASSERT_NE(nullptr, players);
            // Empty: the old file in the working folder is not read as the players list.
            EXPECT_TRUE(players->getPlayers().empty());
            // Adding, choosing and deleting a player, then adding another, each give the manager
            // reason to save.
            players->addPlayer(new Kb2::AbstractPlayer(Kb2::UTF8String("Ann")));
            players->setCurrentPlayer("Ann");
            players->deletePlayer("Ann");
            players->addPlayer(new Kb2::AbstractPlayer(Kb2::UTF8String("Bob")));
            Kb2::HighScoreManager::getInstance()->getTable("t") = new Kb2::HighScoreTable(5);
            application->saveOnExit();
            application->destroyComponents();
            application = nullptr;
            Kb2::setApplicationRunning(true);
        }
        // Puts back whatever hook was there before this case.
        Kb2SetMessageBoxHook(previous, nullptr);
        std::vector<std::string> files;
        // Paths relative to the root, sorted, so the comparison does not depend on the order of
        // listing.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root()))
            files.push_back(entry.path().string().substr(world.root().size()));
        std::sort(files.begin(), files.end());
        // Exactly these six: no save folder was made under data, and nothing new was left in the
        // game's players folder.
        EXPECT_EQ(files, (std::vector<std::string>{"/config", "/data", "/data/blocker", "/game", "/game/players",
                                                   "/game/players/players.plrs.!"}));
        // One box over the whole run: the start, the saves and the end together.
        ASSERT_EQ(boxes.size(), 1u);
        // rfind from position 0 is a prefix test, so the text may go on past the part checked.
        EXPECT_EQ(boxes[0].rfind(c.said, 0), 0u) << boxes[0];
    }
}

} // namespace
