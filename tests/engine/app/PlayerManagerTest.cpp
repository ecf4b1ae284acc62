#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/app/AbstractPlayer.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/Scrambling.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TempFolder.h"

namespace {

using Kb2::PlayerManager;
using Kb2::SmartPtr;
using ServicesTest::isFile;
using ServicesTest::isFolder;

// A player with one value in the main record and one in its own file.
class TestPlayer : public Kb2::AbstractPlayer {
    KB2_DECLARE_CLASS_RECORD()

public:
    explicit TestPlayer(const Kb2::UTF8String& name) : Kb2::AbstractPlayer(name) {}
    explicit TestPlayer(Kb2::AbstractProperty* node) : Kb2::AbstractPlayer(node)
    {
        if (node && node->getKind() == Kb2::AbstractProperty::KIND_NODE)
            progress = Kb2::asInt(static_cast<Kb2::PropertyNode*>(node)->getProperty("progress"));
    }
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description) { return new TestPlayer(description); }

    void save(Kb2::PropertyNode* node) override
    {
        Kb2::AbstractPlayer::save(node);
        Kb2::setNodeTypeName(node, "TestPlayer");
        node->setProperty(new Kb2::PropertyValue("progress", progress, true));
    }
    void saveData(Kb2::PropertyNode* node) override
    {
        if (level != 0)
            node->setProperty(new Kb2::PropertyValue("level", level, true));
    }
    void loadData(Kb2::PropertyNode* node) override
    {
        level = Kb2::asInt(node->getProperty("level"));
        ++loads;
    }
    void unload() override { ++unloads; }

    int progress = 0;
    int level = 0;
    int loads = 0;
    int unloads = 0;
};

KB2_DEFINE_CLASS_RECORD(TestPlayer, "TestPlayer", &Kb2::AbstractPlayer::classInfo())

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TestPlayer* playerAt(PlayerManager& manager, int index)
{
    return static_cast<TestPlayer*>(manager.getPlayers()[index].get());
}

TestPlayer* current(PlayerManager& manager)
{
    return static_cast<TestPlayer*>(manager.getCurrentPlayer());
}

class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::ObjectFactory::get()->registerType("TestPlayer", &TestPlayer::create);
        Kb2SetMessageBoxHook(&PlayerManagerTest::onBox, this);
    }
    void TearDown() override
    {
        Kb2SetMessageBoxHook(nullptr, nullptr);
        PlayerManager::releaseInstance();
    }

    // A manager of version "1" that has read the list, as at start-up.
    PlayerManager& restart(const std::string& version = "1")
    {
        PlayerManager::releaseInstance();
        PlayerManager* manager = PlayerManager::create(version);
        loaded = manager->load();
        return *manager;
    }

    // A fresh manager with Ann (level 1) and Bob (level 2), Ann current
    // again after Bob was (so Bob's file is written).
    PlayerManager& restartWithAnnAndBob()
    {
        PlayerManager& manager = restart();
        TestPlayer* ann = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Ann")));
        TestPlayer* bob = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Bob")));
        ann->level = 1;
        bob->level = 2;
        manager.setCurrentPlayer("Bob");
        manager.setCurrentPlayer("Ann");
        return manager;
    }

    std::string players(const std::string& name) const { return world.playersFolder() + "/" + name; }
    std::string saveGames(const std::string& name) const { return world.saveFolder() + "/savegames/" + name; }

    // Writes a players list of the given XML text, scrambled like the game's.
    void writeList(const std::string& xml)
    {
        std::filesystem::create_directories(world.playersFolder());
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse(xml));
        store->currentFileName = players("players.plrs");
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        ASSERT_TRUE(store->save());
    }

    static int onBox(const char* text, const char*, UINT, void* self)
    {
        static_cast<PlayerManagerTest*>(self)->boxes += text;
        ++static_cast<PlayerManagerTest*>(self)->boxCount;
        return IDOK;
    }

    ServicesTest::UserWorld world;
    bool loaded = false;
    std::string boxes;
    int boxCount = 0;
};

TEST_F(PlayerManagerTest, TheFirstPlayerAddedBecomesCurrent)
{
    PlayerManager& manager = restart();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(manager.getPlayers().empty());
    EXPECT_EQ(nullptr, manager.getCurrentPlayer());
    EXPECT_TRUE(manager.isScrambled());

    TestPlayer* ann = new TestPlayer("Ann");
    EXPECT_EQ(ann, manager.addPlayer(ann));
    manager.addPlayer(new TestPlayer("Bob"));
    EXPECT_EQ(ann, manager.getCurrentPlayer());
    EXPECT_TRUE(manager.hasPlayer("Bob"));
    EXPECT_FALSE(manager.hasPlayer("bob"));
    EXPECT_EQ(manager.getPlayers().begin() + 1, manager.findPlayer("Bob"));
    EXPECT_EQ(manager.getPlayers().end(), manager.findPlayer("Cid"));
}

TEST_F(PlayerManagerTest, PlayersAndTheCurrentPlayersDataSurviveARestart)
{
    {
        PlayerManager& manager = restart();
        TestPlayer* ann = new TestPlayer("Ann");
        ann->progress = 4;
        ann->level = 9;
        TestPlayer* bob = new TestPlayer("Bob");
        bob->progress = 2;
        bob->level = 3;
        manager.addPlayer(ann);
        manager.addPlayer(bob);
        EXPECT_TRUE(manager.save());
    }
    // Both files are scrambled; only the current player's file is written.
    ASSERT_TRUE(isFile(players("players.plrs.!")));
    EXPECT_TRUE(isFile(players("Ann.plr.!")));
    EXPECT_FALSE(isFile(players("Bob.plr.!")));
    std::ifstream raw(players("players.plrs.!"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, bytes.find("Players"));

    PlayerManager& manager = restart();
    EXPECT_TRUE(loaded);
    ASSERT_EQ(2, manager.getPlayers().size());
    EXPECT_EQ("Ann", playerAt(manager, 0)->getName().bytes());
    EXPECT_EQ(4, playerAt(manager, 0)->progress);
    EXPECT_EQ(9, playerAt(manager, 0)->level);
    EXPECT_EQ("Bob", playerAt(manager, 1)->getName().bytes());
    EXPECT_EQ(2, playerAt(manager, 1)->progress);
    EXPECT_EQ(0, playerAt(manager, 1)->loads);
    EXPECT_EQ(playerAt(manager, 0), manager.getCurrentPlayer());
}

TEST_F(PlayerManagerTest, SwitchingPlayersSavesTheOutgoingAndLoadsTheIncoming)
{
    PlayerManager& manager = restart();
    TestPlayer* ann = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Ann")));
    TestPlayer* bob = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Bob")));
    ann->level = 5;
    manager.setCurrentPlayer("Bob");
    EXPECT_EQ(bob, manager.getCurrentPlayer());
    EXPECT_EQ(1, ann->unloads);
    EXPECT_TRUE(isFile(players("Ann.plr.!")));

    ann->level = 0;
    manager.setCurrentPlayer("Ann");
    EXPECT_EQ(5, ann->level);
    EXPECT_EQ(1, bob->unloads);

    // A name not listed changes nothing.
    manager.setCurrentPlayer("Nobody");
    manager.deletePlayer("Nobody");
    EXPECT_EQ(ann, manager.getCurrentPlayer());
    EXPECT_EQ(2, manager.getPlayers().size());
}

TEST_F(PlayerManagerTest, PlayerNamesBecomeSafeFileNamesInsideThePlayersFolder)
{
    const std::string longName(300, 'x');
    const std::string longName2 = std::string(299, 'x') + "y";
    const Kb2::UTF8String names[] = {"a:b", "CON", "..", "../../escape", "a/b\\c", "",
                                     "\xC3\x89lodie", longName, longName2};
    {
        PlayerManager& manager = restart();
        int level = 1;
        for (const Kb2::UTF8String& name : names) {
            TestPlayer* player = new TestPlayer(name);
            player->level = level++;
            manager.addPlayer(player);
            manager.setCurrentPlayer(name);
        }
        manager.setCurrentPlayer("a:b");
        EXPECT_TRUE(manager.save());
    }
    EXPECT_TRUE(isFile(players("a#3Ab.plr.!")));
    EXPECT_EQ("a#3Ab", PlayerManager::fileNameOf("a:b"));
    EXPECT_EQ("#C3#89lodie", PlayerManager::fileNameOf("\xC3\x89lodie"));
    EXPECT_EQ("#43ON", PlayerManager::fileNameOf("CON"));

    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root())) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        if (path.find("/config/") != std::string::npos)
            continue;
        EXPECT_EQ(world.playersFolder(), entry.path().parent_path().string()) << path;
        EXPECT_LE(entry.path().filename().string().size(), 160u) << path;
        ++files;
    }
    EXPECT_EQ(1u + 9u, files); // the list and one file per player
    EXPECT_NE(PlayerManager::fileNameOf(longName), PlayerManager::fileNameOf(longName2));

    PlayerManager& manager = restart();
    ASSERT_EQ(9, manager.getPlayers().size());
    int level = 1;
    for (const Kb2::UTF8String& name : names) {
        manager.setCurrentPlayer(name);
        ASSERT_NE(nullptr, manager.getCurrentPlayer());
        EXPECT_EQ(name, manager.getCurrentPlayer()->getName());
        EXPECT_EQ(level++, current(manager)->level) << name.bytes().substr(0, 20);
    }
}

TEST_F(PlayerManagerTest, FilesOfAnotherVersionAreKeptAsideAndTheUserTold)
{
    {
        PlayerManager& manager = restartWithAnnAndBob();
        EXPECT_TRUE(manager.save());
    }
    // An empty version takes the "PLAYERS_VERSION" text.
    {
        ServicesTest::Texts texts;
        texts.set("PLAYERS_VERSION", "1");
        PlayerManager& same = restart("");
        EXPECT_EQ("1", same.getVersion());
        EXPECT_EQ(2, same.getPlayers().size());
    }
    // Bob's file written by another version: Bob starts afresh, the file is
    // kept aside whole and the user is told.
    {
        PlayerManager::releaseInstance();
        PlayerManager* other = PlayerManager::create("2");
        TestPlayer* bob = static_cast<TestPlayer*>(other->addPlayer(new TestPlayer("Bob")));
        bob->level = 9;
        ASSERT_TRUE(other->savePlayer(bob));
    }
    boxes.clear();
    {
        PlayerManager& manager = restart("1");
        EXPECT_TRUE(loaded);
        manager.setCurrentPlayer("Bob");
        EXPECT_EQ(0, current(manager)->level);
        EXPECT_TRUE(isFile(players("Bob.plr.!.damaged")));
        EXPECT_NE(std::string::npos,
                  boxes.find("Bob.plr.!' could not be read: it is of version '2', and this game reads version '1'"))
            << boxes;
        EXPECT_NE(std::string::npos, boxes.find("Bob.plr.!.damaged")) << boxes;
    }
    // The list read by another version: kept aside, the list starts empty.
    boxes.clear();
    PlayerManager& other = restart("2");
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(other.getPlayers().empty());
    EXPECT_TRUE(isFile(players("players.plrs.!.damaged")));
    EXPECT_FALSE(isFile(players("players.plrs.!")));
    EXPECT_NE(std::string::npos, boxes.find("players.plrs.!' could not be read")) << boxes;
    // What was kept is whole: the version that wrote it reads it back.
    std::filesystem::rename(players("players.plrs.!.damaged"), players("players.plrs.!"));
    PlayerManager& again = restart("1");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(2, again.getPlayers().size());
}

TEST_F(PlayerManagerTest, AFailedSaveIsToldOnceWithItsReasonAndTheOldFileStays)
{
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const std::string folder = world.playersFolder();
    const Case cases[] = {
        {"the players folder is a file", "Not a directory",
         [&] {
             std::filesystem::rename(folder, folder + ".away");
             std::ofstream(folder) << "not a folder";
         },
         [&] {
             std::filesystem::remove(folder);
             std::filesystem::rename(folder + ".away", folder);
         }},
        {"the players folder is read-only", "Permission denied",
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec); },
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_all); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0)
            continue; // the superuser writes into read-only folders
        std::filesystem::remove_all(folder);
        {
            PlayerManager& manager = restartWithAnnAndBob();
            ASSERT_TRUE(manager.save());
        }
        const std::string before = contents(players("players.plrs.!"));
        PlayerManager& manager = restart();
        ASSERT_TRUE(loaded);
        manager.addPlayer(new TestPlayer("Cid"));
        c.spoil();
        boxes.clear();
        EXPECT_FALSE(manager.save());
        const std::string told = "The file '" + players("players.plrs.!") + "' could not be saved (" + c.reason + "). ";
        const std::string again = "The game can save it again once '" + folder + "' is a folder you may write to.";
        EXPECT_EQ(told + "The game goes on, but what changed since it was last saved is not kept. " + again, boxes);
        // Once: the next failing saves say nothing more.
        const std::string shown = boxes;
        EXPECT_FALSE(manager.save());
        manager.setCurrentPlayer("Bob");
        EXPECT_EQ(shown, boxes);
        c.mend();
        EXPECT_EQ(before, contents(players("players.plrs.!")));
        // Saved again, and a later failure is told again.
        EXPECT_TRUE(manager.save());
        c.spoil();
        boxes.clear();
        EXPECT_FALSE(manager.save());
        EXPECT_NE(std::string::npos, boxes.find("could not be saved")) << boxes;
        c.mend();
        // As the game closes: what is lost, not that the game goes on.
        EXPECT_TRUE(manager.save());
        manager.addPlayer(new TestPlayer("Dee"));
        c.spoil();
        boxes.clear();
        Kb2::setApplicationRunning(false);
        EXPECT_FALSE(manager.save());
        Kb2::setApplicationRunning(true);
        EXPECT_EQ(told + "What changed since it was last saved is lost. " + again, boxes);
        c.mend();
    }
}

TEST_F(PlayerManagerTest, DeletingTheCurrentPlayerRemovesItsFilesAndPicksAnother)
{
    {
        PlayerManager& manager = restartWithAnnAndBob();
        TestPlayer* ann = playerAt(manager, 0);
        TestPlayer* bob = playerAt(manager, 1);
        std::filesystem::create_directories(saveGames("Ann/slot"));
        std::ofstream(saveGames("Ann/slot/game.sav")) << "x";
        std::filesystem::create_directories(saveGames("Bob"));
        std::ofstream(saveGames("Bob/game.sav")) << "y";

        SmartPtr<TestPlayer> held(ann);
        manager.deletePlayer("Ann");
        EXPECT_EQ(2, ann->unloads);
        ASSERT_EQ(1, manager.getPlayers().size());
        ASSERT_NE(nullptr, manager.getCurrentPlayer());
        EXPECT_EQ("Bob", manager.getCurrentPlayer()->getName().bytes());
        EXPECT_EQ(2, bob->level);
        EXPECT_FALSE(isFile(players("Ann.plr.!")));
        EXPECT_FALSE(isFolder(saveGames("Ann")));
        EXPECT_TRUE(isFile(players("Bob.plr.!")));
        EXPECT_TRUE(isFile(saveGames("Bob/game.sav")));

        // Deleting the last player leaves none current.
        manager.deletePlayer("Bob");
        EXPECT_EQ(nullptr, manager.getCurrentPlayer());
        EXPECT_FALSE(isFile(players("Bob.plr.!")));
    }
    PlayerManager& manager = restart();
    EXPECT_TRUE(manager.getPlayers().empty());

    // A new player of a deleted name starts afresh.
    TestPlayer* ann = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Ann")));
    EXPECT_FALSE(manager.loadPlayer(ann));
    EXPECT_EQ(0, ann->level);
}

TEST_F(PlayerManagerTest, DeletingAPlayerNeverTouchesOtherFiles)
{
    std::filesystem::create_directories(saveGames("Other"));
    std::ofstream(saveGames("Other/keep.sav")) << "keep";
    std::filesystem::create_directories(world.root() + "/outside");
    std::ofstream(world.root() + "/outside/keep.txt") << "keep";
    std::filesystem::create_directory_symlink(world.root() + "/outside", saveGames("Linked"));

    PlayerManager& manager = restart();
    TestPlayer* bob = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("Bob")));
    bob->level = 7;
    manager.save();
    manager.addPlayer(new TestPlayer(""));
    manager.addPlayer(new TestPlayer("bob"));
    manager.addPlayer(new TestPlayer("Linked"));

    manager.deletePlayer("");     // its save-game folder would be every player's
    manager.deletePlayer("bob");  // Bob's files differ only in case
    manager.deletePlayer("Linked");

    EXPECT_TRUE(isFile(saveGames("Other/keep.sav")));
    EXPECT_TRUE(isFile(players("Bob.plr.!")));
    EXPECT_TRUE(isFile(world.root() + "/outside/keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(saveGames("Linked"))));
    ASSERT_EQ(1, manager.getPlayers().size());
    EXPECT_EQ(bob, manager.getCurrentPlayer());

    // "bob" never reads Bob's file either.
    TestPlayer* lower = static_cast<TestPlayer*>(manager.addPlayer(new TestPlayer("bob")));
    EXPECT_FALSE(manager.loadPlayer(lower));
    EXPECT_EQ(0, lower->level);
}

TEST_F(PlayerManagerTest, AListWithoutACurrentPlayerMakesTheFirstCurrent)
{
    for (const char* mark : {"", "currentplayer=\"Nobody\""}) {
        writeList(std::string("<root><Players id=\"players\" version=\"1\" ") + mark +
                  "><Vector id=\"playernames\"><TestPlayer name=\"Ann\" progress=\"3\"/>"
                  "<TestPlayer name=\"Bob\"/></Vector></Players></root>");
        PlayerManager& manager = restart();
        EXPECT_TRUE(loaded);
        ASSERT_EQ(2, manager.getPlayers().size()) << mark;
        ASSERT_NE(nullptr, manager.getCurrentPlayer()) << mark;
        EXPECT_EQ("Ann", manager.getCurrentPlayer()->getName().bytes());
        EXPECT_EQ(3, current(manager)->progress);
        EXPECT_TRUE(manager.save());
    }
}

TEST_F(PlayerManagerTest, AListCreatesOnlyPlayers)
{
    ServicesTest::Texts texts;
    texts.set("HIGHSCORE_SUBMIT_URL", "https://scores.example/submit");
    writeList("<root><Players id=\"players\" version=\"1\" currentplayer=\"Ann\"><Vector id=\"playernames\">"
              "<String id=\"HIGHSCORE_SUBMIT_URL\">http://elsewhere.example/</String>"
              "<Node id=\"GAME_TITLE\"/>"
              "<Blueprint id=\"TestPlayer\"/>"
              "<UnknownPlayer name=\"Zed\"/>"
              "<TestPlayer name=\"Ann\"/></Vector></Players></root>");
    PlayerManager& manager = restart();
    ASSERT_EQ(1, manager.getPlayers().size());
    EXPECT_EQ("Ann", manager.getCurrentPlayer()->getName().bytes());
    EXPECT_EQ("https://scores.example/submit",
              Kb2::BasicProperties::getInstance()->getText("HIGHSCORE_SUBMIT_URL"));
    EXPECT_EQ(nullptr, Kb2::BasicProperties::getInstance()->getNode("GAME_TITLE"));
    // One box for all of them (the blueprint names none that exists).
    EXPECT_EQ(1, boxCount) << boxes;
    EXPECT_NE(std::string::npos,
              boxes.find("lists 4 players that this program cannot make: one with no name (of the kind 'String'), "
                         "one with no name (of the kind 'Node'), one with no name (of the kind 'Blueprint') and "
                         "'Zed' (of the kind 'UnknownPlayer'); they are left out of the list."))
        << boxes;
}

TEST_F(PlayerManagerTest, DamagedFilesFailClearlyAndLoseNoOtherProfile)
{
    {
        PlayerManager& manager = restartWithAnnAndBob();
        manager.save();
    }
    // A damaged profile file: that player starts from its defaults, the
    // others are untouched.
    std::ofstream(players("Ann.plr.!"), std::ios::binary) << "\x01\x02 not a profile";
    {
        PlayerManager& manager = restart();
        EXPECT_TRUE(loaded);
        ASSERT_EQ(2, manager.getPlayers().size());
        EXPECT_EQ(0, current(manager)->level);
        EXPECT_TRUE(isFile(players("Ann.plr.!.damaged")));
        manager.setCurrentPlayer("Bob");
        EXPECT_EQ(2, current(manager)->level);
    }
    // A damaged list: the load fails, the file is kept beside, the profile
    // files stay.
    std::ofstream(players("players.plrs.!"), std::ios::binary) << "<players version=";
    boxes.clear();
    {
        PlayerManager& manager = restart();
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(manager.getPlayers().empty());
        EXPECT_TRUE(isFile(players("players.plrs.!.damaged")));
        EXPECT_FALSE(isFile(players("players.plrs.!")));
        EXPECT_TRUE(isFile(players("Bob.plr.!")));
        EXPECT_NE(std::string::npos, boxes.find("players.plrs.!' could not be read"));
        manager.save();
    }
    // A second damaged list never replaces the first one set aside.
    std::ofstream(players("players.plrs.!"), std::ios::binary) << "<players again=";
    restart();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(isFile(players("players.plrs.!.damaged")));
    EXPECT_TRUE(isFile(players("players.plrs.!.damaged2")));
}

TEST_F(PlayerManagerTest, AFileThatHoldsNoXmlIsToldInAPlayersWords)
{
    // Zeros or noise where a saved file should be: the box says what the
    // file should have held. Before, it gave the parser's "Error document
    // empty. (where the text ends, line 1, column 17)".
    const std::string noise = "\x7f\x13 this is no list the game wrote";
    const struct {
        const char* file;
        std::string bytes; // as read, before scrambling
        const char* said;
    } cases[] = {
        {"players.plrs.!", std::string(65536, '\0'), "what it holds is not a players list"},
        {"players.plrs.!", noise, "what it holds is not a players list"},
        {"Ann.plr.!", noise, "what it holds is not a player's saved game"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.bytes.size()));
        std::filesystem::remove_all(world.playersFolder());
        restartWithAnnAndBob().save();
        std::string bytes = c.bytes;
        Kb2::descrambleBuffer(&bytes[0], bytes.size());
        std::ofstream(players(c.file), std::ios::binary | std::ios::trunc) << bytes;
        boxes.clear();
        restart();
        EXPECT_NE(std::string::npos, boxes.find("The file '" + players(c.file) + "' could not be read: " + c.said +
                                                ". It was kept as '" + players(c.file) + ".damaged'"))
            << boxes;
        EXPECT_EQ(std::string::npos, boxes.find("Error document empty")) << boxes;
    }
}

TEST_F(PlayerManagerTest, ANameWithAnInvalidSequenceIsSavedAndReadBack)
{
    // A name typed or read from outside that ends in a lone lead byte: kept
    // with U+FFFD in its place, so the list and the player's file read back.
    {
        PlayerManager& manager = restart();
        TestPlayer* odd = new TestPlayer(Kb2::UTF8String("Bob\xC3"));
        odd->progress = 3;
        odd->level = 5;
        manager.addPlayer(odd);
        manager.addPlayer(new TestPlayer(Kb2::UTF8String("Ann")));
        EXPECT_EQ("Bob\xEF\xBF\xBD", odd->getName().bytes());
        EXPECT_TRUE(manager.save());
    }
    PlayerManager& manager = restart();
    EXPECT_TRUE(loaded);
    ASSERT_EQ(2, manager.getPlayers().size());
    EXPECT_EQ("Bob\xEF\xBF\xBD", playerAt(manager, 0)->getName().bytes());
    EXPECT_EQ(3, playerAt(manager, 0)->progress);
    EXPECT_EQ(5, playerAt(manager, 0)->level);
    EXPECT_EQ("Ann", playerAt(manager, 1)->getName().bytes());
    EXPECT_FALSE(isFile(players("players.plrs.!.damaged")));
    EXPECT_TRUE(boxes.empty());
}

} // namespace

TEST_F(PlayerManagerTest, AFileReadInPartIsCopiedBesideOnceOrElseNeverWrittenOver)
{
    PlayerManager& manager = restartWithAnnAndBob();
    ASSERT_TRUE(manager.save());
    const std::string bob = players("Bob.plr.!");
    const std::string before = contents(bob);
    boxes.clear();
    EXPECT_TRUE(manager.keepCopyOfDamaged(bob, 2));
    EXPECT_EQ(before, contents(bob + ".damaged"));
    EXPECT_NE(std::string::npos, boxes.find("The file '" + bob + "' holds 2 values that could not be read")) << boxes;
    EXPECT_NE(std::string::npos, boxes.find("kept as '" + bob + ".damaged'")) << boxes;
    // Once a run.
    const std::string told = boxes;
    EXPECT_TRUE(manager.keepCopyOfDamaged(bob, 2));
    EXPECT_EQ(told, boxes);
    EXPECT_FALSE(isFile(bob + ".damaged2"));

    // A file that cannot be copied is then never written over.
    const std::string ann = players("Ann.plr.!");
    std::filesystem::remove(ann);
    boxes.clear();
    EXPECT_FALSE(manager.keepCopyOfDamaged(ann, 1));
    EXPECT_NE(std::string::npos, boxes.find("The file '" + ann +
                                            "' holds a value that could not be read, and it could not be copied "
                                            "aside (No such file or directory)"))
        << boxes;
    EXPECT_FALSE(manager.save());
    EXPECT_FALSE(isFile(ann));
}

TEST_F(PlayerManagerTest, AListOfAnotherVersionSaysWhyAndThePlayersFilesStayReachable)
{
    {
        PlayerManager& manager = restartWithAnnAndBob();
        ASSERT_TRUE(manager.save());
    }
    // The list as another version wrote it; Cid has no file of his own.
    writeList("<root><Players id=\"players\" version=\"0.9\" currentplayer=\"Bob\"><Vector id=\"playernames\">"
              "<TestPlayer name=\"Ann\"/><TestPlayer name=\"Bob\"/><TestPlayer name=\"Cid\"/>"
              "</Vector></Players></root>");
    boxes.clear();
    {
        PlayerManager& manager = restart("1");
        EXPECT_FALSE(loaded);
        EXPECT_EQ("The file '" + players("players.plrs.!") +
                      "' could not be read: it is of version '0.9', and this game reads version '1'; the 2 players "
                      "whose own files are there are listed again. It was kept as '" +
                      players("players.plrs.!.damaged") + "', and a new one is started.",
                  boxes);
        // The players whose files are there, in the old list's current one.
        ASSERT_EQ(2, manager.getPlayers().size());
        EXPECT_EQ("Ann", playerAt(manager, 0)->getName().bytes());
        EXPECT_EQ("Bob", playerAt(manager, 1)->getName().bytes());
        EXPECT_EQ("Bob", manager.getCurrentPlayer()->getName().bytes());
        EXPECT_EQ(2, current(manager)->level);
        manager.setCurrentPlayer("Ann");
        EXPECT_EQ(1, current(manager)->level);
    }
    // A list of this version was written at once.
    boxes.clear();
    PlayerManager& manager = restart("1");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(2, manager.getPlayers().size());
    EXPECT_TRUE(boxes.empty()) << boxes;
    EXPECT_TRUE(isFile(players("players.plrs.!.damaged")));
}

TEST_F(PlayerManagerTest, AStartRemovesWhatSavesKilledInAnEarlierRunLeft)
{
    {
        PlayerManager& manager = restartWithAnnAndBob();
        ASSERT_TRUE(manager.save());
    }
    // Saves of a process that has ended, killed mid-write: of a player that
    // is not current, and of the list.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(static_cast<long>(child));
    std::ofstream(players("Bob.plr.!.tmp" + dead + "_2")) << "<root><Player";
    std::ofstream(players("players.plrs.!.tmp" + dead + "_1")) << "<root>";
    PlayerManager& manager = restart();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(2, manager.getPlayers().size());
    EXPECT_FALSE(isFile(players("Bob.plr.!.tmp" + dead + "_2")));
    EXPECT_FALSE(isFile(players("players.plrs.!.tmp" + dead + "_1")));
    EXPECT_TRUE(isFile(players("Bob.plr.!")));
}

TEST_F(PlayerManagerTest, ListEntriesOfAClassThisProgramLacksAreKeptInACopyBesideAndToldOnce)
{
    // The list as the game wrote it, read by a program without some of its
    // player classes: the others are read, and the list as it was is kept.
    // One box, however many: it names each player left out.
    const struct {
        const char* entries;
        const char* told;
    } cases[] = {
        {"<UnknownPlayer name=\"Zed\"/>",
         "lists a player that this program cannot make: 'Zed' (of the kind 'UnknownPlayer'); it is left out of the "
         "list."},
        {"<UnknownPlayer name=\"Zed\"/><UnknownPlayer name=\"Xia\"/>",
         "lists 2 players that this program cannot make: 'Zed' (of the kind 'UnknownPlayer') and 'Xia' (of the "
         "kind 'UnknownPlayer'); they are left out of the list."},
        {"<UnknownPlayer name=\"Zed\"/><OtherPlayer name=\"Yan\"/><UnknownPlayer/>",
         "lists 3 players that this program cannot make: 'Zed' (of the kind 'UnknownPlayer'), 'Yan' (of the kind "
         "'OtherPlayer') and one with no name (of the kind 'UnknownPlayer'); they are left out of the list."},
        {"<A name=\"1\"/><A name=\"2\"/><A name=\"3\"/><A name=\"4\"/><A name=\"5\"/><A name=\"6\"/>"
         "<A name=\"7\"/><A name=\"8\"/><A name=\"9\"/><A name=\"10\"/><A name=\"11\"/><A name=\"12\"/>",
         "lists 12 players that this program cannot make: '1' (of the kind 'A'), '2' (of the kind 'A'), '3' (of the "
         "kind 'A'), '4' (of the kind 'A'), '5' (of the kind 'A'), '6' (of the kind 'A'), '7' (of the kind 'A'), "
         "'8' (of the kind 'A'), '9' (of the kind 'A'), '10' (of the kind 'A') and 2 more; they are left out of the "
         "list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        writeList(std::string("<root><Players id=\"players\" version=\"1\" currentplayer=\"Zed\">"
                              "<Vector id=\"playernames\">") +
                  c.entries + "<TestPlayer name=\"Ann\" progress=\"4\"/></Vector></Players></root>");
        const std::string list = players("players.plrs.!");
        const std::string written = contents(list);
        boxes.clear();
        boxCount = 0;
        {
            // The box alone tells of them. Before, standard error had a line
            // for each entry too, naming no file: "Type not found: A in
            // (Check: A)".
            std::string debug;
            Kb2DebugOutputHook previous = Kb2SetDebugOutputHook(
                [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &debug);
            PlayerManager& manager = restart();
            Kb2SetDebugOutputHook(previous, nullptr);
            EXPECT_EQ(std::string::npos, debug.find("Type not found")) << debug;
            EXPECT_TRUE(loaded);
            ASSERT_EQ(1, manager.getPlayers().size());
            EXPECT_EQ("Ann", manager.getCurrentPlayer()->getName().bytes());
            EXPECT_EQ(written, contents(list + ".damaged"));
            EXPECT_EQ(1, boxCount) << boxes;
            EXPECT_NE(std::string::npos, boxes.find("The file '" + list + "' " + c.told +
                                                    " The file as it was is kept as '" + list + ".damaged'."))
                << boxes;
            EXPECT_TRUE(manager.save());
        }
        // Saved without them; the copy keeps them, and the next start has
        // nothing more to tell.
        EXPECT_EQ(written, contents(list + ".damaged"));
        EXPECT_NE(written, contents(list));
        boxes.clear();
        PlayerManager& manager = restart();
        EXPECT_EQ(1, manager.getPlayers().size());
        EXPECT_TRUE(boxes.empty()) << boxes;
        EXPECT_FALSE(isFile(list + ".damaged2"));
    }
}

TEST_F(PlayerManagerTest, WhatIsNotAFileInASavedFilesPlaceIsToldOnceAndLeftAsItIs)
{
    // A named pipe or a folder where the list or the current player's file
    // should be: the start never waits on the pipe, the user is told once
    // what is there, and nothing is moved, read or written in its place.
    // (The players' own files name no class of theirs here, so a list that
    // cannot be read lists none of them again.)
    const struct {
        const char* file;
        bool pipe;
        const char* said;
    } cases[] = {
        {"players.plrs.!", true, "it is a named pipe, not a file"},
        {"players.plrs.!", false, "it is a folder, not a file"},
        {"Ann.plr.!", true, "it is a named pipe, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.pipe ? " as a pipe" : " as a folder"));
        PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        {
            PlayerManager& manager = restartWithAnnAndBob();
            ASSERT_TRUE(manager.save());
        }
        PlayerManager::releaseInstance();
        const std::string path = players(c.file);
        std::filesystem::remove(path);
        if (c.pipe)
            ASSERT_TRUE(TestSupport::makePipe(path));
        else
            std::filesystem::create_directory(path);
        boxes.clear();
        const bool listRead = std::string(c.file) != "players.plrs.!";
        std::string debug;
        Kb2DebugOutputHook previous = Kb2SetDebugOutputHook(
            [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &debug);
        TestSupport::runBesidePipes({path}, [&] {
            PlayerManager& manager = restart();
            EXPECT_EQ(listRead, loaded);
            if (listRead) {
                ASSERT_EQ(2, manager.getPlayers().size());
                EXPECT_EQ("Ann", manager.getCurrentPlayer()->getName().bytes());
                // Told once, though the player is loaded again.
                manager.setCurrentPlayer("Bob");
                manager.setCurrentPlayer("Ann");
            } else {
                EXPECT_TRUE(manager.getPlayers().empty());
                manager.addPlayer(new TestPlayer("Bob"));
            }
            // Every save leaves it out, and says only that.
            current(manager)->level = 7;
            debug.clear();
            EXPECT_FALSE(manager.save());
            EXPECT_FALSE(manager.save());
        });
        Kb2SetDebugOutputHook(previous, nullptr);
        const std::string notWritten = "The file '" + path + "' is not a file; it is not written over.\n";
        EXPECT_EQ(notWritten + notWritten, debug);
        EXPECT_EQ("The file '" + path + "' could not be read: " + c.said +
                      ". It is left as it is, and nothing is saved in its place until it is moved away.",
                  boxes);
        EXPECT_EQ(c.pipe, TestSupport::isPipe(path));
        EXPECT_EQ(!c.pipe, isFolder(path));
        if (!c.pipe) {
            EXPECT_TRUE(std::filesystem::is_empty(path));
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
        // Bob's data was saved as ever.
        EXPECT_TRUE(isFile(players("Bob.plr.!")));
    }
}

TEST_F(PlayerManagerTest, SavedFilesThatAreLinksAreFollowedOrToldOnceAndNeverReplaced)
{
    // A player who keeps the saves elsewhere through links. A link to a
    // file is read and saved through, and stays; what a link to a damaged
    // file names is kept as a copy of its bytes. A link that names nothing
    // (a folder not mounted now) or leads round in a loop is told once with
    // that reason, and never moved, replaced or written through. Before,
    // such a link was renamed to ".damaged" without a reason and a new file
    // took its place.
    TestSupport::TempFolder elsewhere;
    enum Kind { TO_A_FILE, TO_A_DAMAGED_FILE, TO_NOTHING, IN_A_LOOP };
    const struct {
        const char* file;
        Kind kind;
    } cases[] = {
        {"players.plrs.!", TO_A_FILE}, {"players.plrs.!", TO_A_DAMAGED_FILE}, {"players.plrs.!", TO_NOTHING},
        {"players.plrs.!", IN_A_LOOP}, {"Ann.plr.!", TO_A_FILE},           {"Ann.plr.!", TO_NOTHING},
        {"Ann.plr.!", IN_A_LOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(c.kind));
        PlayerManager::releaseInstance();
        std::filesystem::remove_all(world.playersFolder());
        for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path()))
            std::filesystem::remove_all(entry.path());
        {
            PlayerManager& manager = restartWithAnnAndBob();
            ASSERT_TRUE(manager.save());
        }
        PlayerManager::releaseInstance();
        const std::string path = players(c.file);
        const std::string target = elsewhere / c.file;
        std::string linkTo = target;
        if (c.kind == TO_A_FILE)
            std::filesystem::rename(path, target);
        else
            std::filesystem::remove(path);
        if (c.kind == TO_A_DAMAGED_FILE)
            TestSupport::writeFileBytes(target, "<root><Players");
        if (c.kind == TO_NOTHING)
            linkTo = elsewhere / (std::string("unmounted/") + c.file);
        if (c.kind == IN_A_LOOP) {
            linkTo = path + ".loop";
            std::filesystem::create_symlink(path, linkTo);
        }
        std::filesystem::create_symlink(linkTo, path);
        const bool isList = std::string(c.file) == "players.plrs.!";
        boxes.clear();
        boxCount = 0;
        {
            PlayerManager& manager = restart();
            if (c.kind == TO_A_FILE) {
                EXPECT_TRUE(loaded);
                ASSERT_EQ(2, manager.getPlayers().size());
                EXPECT_EQ(1, current(manager)->level);
            }
            if (manager.getPlayers().empty())
                manager.addPlayer(new TestPlayer("Ann"));
            // New data for both files.
            current(manager)->level = 5;
            current(manager)->progress = 9;
            EXPECT_EQ(c.kind == TO_A_FILE || c.kind == TO_A_DAMAGED_FILE, manager.save());
            manager.save();
        }
        // The link is where it was, as it was, and nothing was kept as one.
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(linkTo, std::filesystem::read_symlink(path).string());
        EXPECT_FALSE(std::filesystem::is_symlink(path + ".damaged"));
        if (c.kind == TO_A_FILE || c.kind == TO_A_DAMAGED_FILE) {
            // The new saves went where the link leads.
            PlayerManager& manager = restart();
            EXPECT_TRUE(loaded);
            ASSERT_FALSE(manager.getPlayers().empty());
            EXPECT_EQ("Ann", current(manager)->getName().bytes());
            EXPECT_EQ(5, current(manager)->level);
            EXPECT_EQ(9, current(manager)->progress);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
        }
        if (c.kind == TO_A_FILE) {
            EXPECT_EQ("", boxes);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".damaged")));
        } else if (c.kind == TO_A_DAMAGED_FILE) {
            EXPECT_EQ(1, boxCount) << boxes;
            EXPECT_NE(std::string::npos, boxes.find("It was kept as '" + path + ".damaged', and a new one is started."))
                << boxes;
            EXPECT_EQ("<root><Players", TestSupport::readFileBytes(path + ".damaged"));
        } else {
            const std::string said = c.kind == TO_NOTHING ? "it is a link that names nothing ('" + linkTo + "')"
                                                          : std::string("it is a link that leads round in a loop");
            EXPECT_EQ("The file '" + path + "' could not be read: " + said +
                          ". It is left as it is, and nothing is saved in its place until it is moved away.",
                      boxes);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".damaged")));
            EXPECT_FALSE(std::filesystem::exists(elsewhere / "unmounted"));
        }
        // The other saves are kept as ever.
        if (!isList) {
            EXPECT_TRUE(isFile(players("players.plrs.!")));
        }
    }
}

TEST_F(PlayerManagerTest, ARunWithoutASaveFolderSavesNothingEvenOnceOneCanBeMade)
{
    // A players list that the start could not reach (its folder in the way
    // of a file) is never written over by a list that was not read from it:
    // a save folder that can be had later is not used by that run. Before,
    // every save looked for the folder again, and the end's save wrote there.
    {
        PlayerManager& manager = restartWithAnnAndBob();
        ASSERT_TRUE(manager.save());
    }
    PlayerManager::releaseInstance();
    const std::string listPath = players("players.plrs.!");
    const std::string cidPath = players("Cid.plr.!");
    const std::string list = contents(listPath);
    world.blockSaveFolder();
    {
        PlayerManager& manager = restart();
        EXPECT_TRUE(manager.getPlayers().empty());
        EXPECT_EQ(1, boxCount) << boxes;
        EXPECT_NE(std::string::npos, boxes.find("no player or score is saved in this run")) << boxes;
        world.clearWay();
        TestPlayer* cid = new TestPlayer("Cid");
        cid->level = 3;
        manager.addPlayer(cid);
        EXPECT_FALSE(manager.save());
        EXPECT_EQ(1, boxCount) << boxes;
    }
    PlayerManager::releaseInstance();
    EXPECT_EQ(list, contents(listPath));
    EXPECT_FALSE(std::filesystem::exists(cidPath));
}

TEST_F(PlayerManagerTest, AListsCopyIsMadeWholeOrNotAtAllAndSaysWhyWhenEveryNameIsTaken)
{
    // A list with an entry of a class this program lacks is copied aside.
    const std::string list = players("players.plrs.!");
    const auto writeListWithUnknownEntry = [this] {
        writeList("<root><Players id=\"players\" version=\"1\" currentplayer=\"Ann\"><Vector id=\"playernames\">"
                  "<UnknownPlayer name=\"Zed\"/><TestPlayer name=\"Ann\" progress=\"4\"/></Vector></Players></root>");
    };
    writeListWithUnknownEntry();
    const std::string written = contents(list);

    // A copy killed before it had its name leaves no ".damaged" at all, only
    // its temporary file, which the next start removes before it copies
    // the list whole.
    const pid_t child = ::fork();
    if (child == 0) {
        kb2layer::setReplaceStepHook([](const char* step) {
            if (std::string(step) == "written")
                ::_exit(0);
        });
        PlayerManager::create("1")->load();
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the copy did not reach the step it is stopped after";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(world.playersFolder()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(2u, left.size());
    EXPECT_EQ("players.plrs.!", left[0]);
    EXPECT_EQ(0u, left[1].rfind("players.plrs.!.damaged.tmp" + std::to_string(static_cast<long>(child)) + "_", 0))
        << left[1];
    EXPECT_FALSE(std::filesystem::exists(list + ".damaged"));
    boxes.clear();
    {
        PlayerManager& manager = restart();
        EXPECT_TRUE(loaded);
        EXPECT_EQ(written, contents(list + ".damaged"));
        EXPECT_FALSE(std::filesystem::exists(world.playersFolder() + "/" + left[1]));
        EXPECT_NE(std::string::npos, boxes.find("The file as it was is kept as '" + list + ".damaged'.")) << boxes;
        EXPECT_TRUE(manager.save());
    }

    // Every name taken: the box says so, the list is not written over, and
    // what the saves say on the debug output names it for what it is.
    PlayerManager::releaseInstance();
    writeListWithUnknownEntry();
    for (int i = 1; i <= 100; ++i)
        std::ofstream(list + ".damaged" + (i > 1 ? std::to_string(i) : "")) << "kept before";
    std::string debug;
    Kb2DebugOutputHook previous = Kb2SetDebugOutputHook(
        [](const char* text, void* context) { *static_cast<std::string*>(context) += text; }, &debug);
    boxes.clear();
    PlayerManager& manager = restart();
    EXPECT_NE(std::string::npos,
              boxes.find("The file '" + list +
                         "' lists a player that this program cannot make: 'Zed' (of the kind 'UnknownPlayer'), and it could "
                         "not be copied aside (the names '" + list + ".damaged' to '" + list +
                         ".damaged100' are all taken). It is left as it is, and it is not saved again until it is "
                         "moved away."))
        << boxes;
    debug.clear();
    EXPECT_FALSE(manager.save());
    Kb2SetDebugOutputHook(previous, nullptr);
    EXPECT_NE(std::string::npos,
              debug.find("The file '" + list + "' could not be copied aside; it is not written over.\n"))
        << debug;
    EXPECT_EQ(std::string::npos, debug.find("damaged file")) << debug;
    EXPECT_EQ(written, contents(list));
    EXPECT_EQ("kept before", contents(list + ".damaged"));
}
