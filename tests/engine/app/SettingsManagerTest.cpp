/*
 * Tests the settings manager against a per-user registry that keeps each key's values in a
 * ".registry" file under the config folder. The helpers write and read values through the registry
 * calls directly, so each check sees what was stored and not what the manager holds. The fixture
 * gives every test a fresh UserWorld and routes message boxes into a list as "caption|text", so
 * tests count and compare what the user is told. The cases cover defaults and the run mark
 * "shutdowncorrect", value kinds, message-driven writes, the number of file replacements, kills
 * after each write step in forked children, and values files that fail, are pipes, links or junk.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/GameSettings.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/Message.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TemplateMessageData.h"
#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/user32/user32.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TempFolder.h"

namespace {

using Kb2::GameSettings;
using Kb2::SettingsManager;

// The key path the manager reports; its backslash parts are also the folders under config where
// the values file lives.
const char* const kKey = "Software\\Brackwater\\ServicesGame";

// The stored size counts the terminating null, as REG_SZ values hold it; an ASSERT here returns
// only from this helper.
void writeText(const std::string& name, const std::string& text)
{
    HKEY key = nullptr;
    // Creates the key when absent, so a test can seed values before any manager has run.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Stores the four raw bytes of the int32 as REG_DWORD; readValue reads them back as signed, so -7
// shows as "#-7".
void writeNumber(const std::string& name, int32_t number)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(key);
}

// "<missing>" when the value is absent; "#<n>" for a number.
std::string readValue(const std::string& name)
{
    // A missing key and a missing value both give "<missing>"; texts over 512 bytes fail the query
    // and read as missing too.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<missing>";
    char data[512];
    DWORD size = sizeof(data);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // A value too big for the buffer also lands here.
    if (status != ERROR_SUCCESS)
        return "<missing>";
    if (type == REG_DWORD) {
        int32_t number = 0;
        // memcpy rather than a cast, so the char buffer's alignment does not matter.
        std::memcpy(&number, data, 4);
        return "#" + std::to_string(number);
    }
    // strnlen within the returned size drops the stored null: "0.5" comes back with size 4 and
    // yields three characters.
    return std::string(data, strnlen(data, size));
}

// A game record with a value of its own stored as a number.
class NumberSettings : public GameSettings {
public:
    // The base values are written first; difficulty is added as a number value, which the write
    // test reads back as "#-3".
    void save(Kb2::AbstractProperty* node) override
    {
        GameSettings::save(node);
        static_cast<Kb2::PropertyNode*>(node)->setProperty(new Kb2::PropertyValue("difficulty", difficulty, false));
    }
    void load(Kb2::AbstractProperty* node) override
    {
        // The base reads its own values first; difficulty is taken only when present, so a missing
        // value leaves the default.
        GameSettings::load(node);
        Kb2::PropertyNode* values = static_cast<Kb2::PropertyNode*>(node);
        if (values->hasChild("difficulty"))
            difficulty = Kb2::asInt(values->getProperty("difficulty"));
    }
    // The default 2 is what an untouched store holds after a normal end, which the kill test
    // expects as "#2".
    int difficulty = 2;
};

// The hook is set in SetUp, after the members are built, and cleared in TearDown, so boxes from
// one test never reach another.
class SettingsManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Kb2SetMessageBoxHook(&SettingsManagerTest::onBox, this); }
    void TearDown() override { Kb2SetMessageBoxHook(nullptr, nullptr); }

    static int onBox(const char* text, const char* caption, UINT, void* self)
    {
        // Caption and text joined by "|", as the expected strings below are written.
        static_cast<SettingsManagerTest*>(self)->boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    }

    // Declared before boxes, so the per-user folders exist before the hook is set.
    ServicesTest::UserWorld world;
    std::vector<std::string> boxes;
};

// With an empty store every setting takes its default, and the constructor already writes the
// values together with a "false" run mark.
TEST_F(SettingsManagerTest, FirstRunKeepsDefaultsAndMarksTheRunUntilANormalEnd)
{
    {
        // The manager takes the settings record it is given and owns it from then on.
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        GameSettings* settings = manager->getSettings();
        EXPECT_TRUE(settings->isFullscreen());
        EXPECT_TRUE(settings->useHints());
        EXPECT_FLOAT_EQ(0.5f, settings->getSoundVolume());
        EXPECT_FLOAT_EQ(0.5f, settings->getMusicVolume());
        EXPECT_TRUE(settings->onlineScores());
        EXPECT_TRUE(settings->showMoreGames());
        EXPECT_EQ("", settings->getMoreGamesUrl());
        EXPECT_EQ(kKey, manager->getKeyPath());
        // While the program runs the store says the run has not ended well.
        EXPECT_EQ("false", readValue("shutdowncorrect"));
        // Written at the start, even though nothing changed.
        EXPECT_EQ("true", readValue("fullscreen"));
        EXPECT_EQ("0.5", readValue("soundvolume"));
    }
    // The manager's destruction is the normal end and writes the mark "true".
    EXPECT_EQ("true", readValue("shutdowncorrect"));
    // The values the engine only reads are never written.
    EXPECT_EQ("<missing>", readValue("onlinescores"));
    // Read-only values stay missing both after the start and after the end.
    EXPECT_EQ("<missing>", readValue("showmoregames"));
    EXPECT_EQ("<missing>", readValue("moregamesurl"));
}

// A stored "false" mark means the last run ended without a normal end; the start then turns full
// screen off whatever the store says.
TEST_F(SettingsManagerTest, ARunThatEndedBadlyStartsInAWindow)
{
    writeText("fullscreen", "true");
    writeText("shutdowncorrect", "false");
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        // The mark read is what the store held before this run's own write.
        EXPECT_FALSE(manager->getSettings()->isFullscreen());
        EXPECT_FALSE(manager->getShutdownFlag());
    }
    // The normal end stores the windowed choice the start made.
    EXPECT_EQ("true", readValue("shutdowncorrect"));
    EXPECT_EQ("false", readValue("fullscreen"));

    // The next start after that normal end keeps what the store says.
    writeText("fullscreen", "true");
    // After a normal end the stored full screen choice is taken as it is.
    Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
    EXPECT_TRUE(manager->getSettings()->isFullscreen());
}

TEST_F(SettingsManagerTest, ReadsEveryValueKindFromTheStore)
{
    // An empty text reads as false and any other text but "false" as true, as the checks below
    // show.
    writeText("fullscreen", "");
    writeText("usehints", "no");
    writeText("soundvolume", "0.25");
    writeText("onlinescores", "false");
    writeText("showmoregames", "false");
    writeText("moregamesurl", "https://games.example/more");
    // A number 1 is not the text "true", so the mark reads as false.
    writeNumber("shutdowncorrect", 1);
    // Stored as text, though NumberSettings writes it as a number; both are read.
    writeText("difficulty", "7");
    Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
    NumberSettings* settings = static_cast<NumberSettings*>(manager->getSettings());
    EXPECT_FALSE(settings->isFullscreen());  // empty text
    EXPECT_TRUE(settings->useHints());       // any text but "false"
    EXPECT_FLOAT_EQ(0.25f, settings->getSoundVolume());
    EXPECT_FLOAT_EQ(0.5f, settings->getMusicVolume()); // missing: default
    EXPECT_FALSE(settings->onlineScores());
    EXPECT_FALSE(settings->showMoreGames());
    EXPECT_EQ("https://games.example/more", settings->getMoreGamesUrl());
    EXPECT_EQ(7, settings->difficulty);
    EXPECT_TRUE(manager->getShutdownFlag() == false);

    // A volume that is no number reads as 0.
    writeText("musicvolume", "loud");
    // A fresh store read: "loud" cannot be parsed and the volume becomes 0 rather than the default
    // 0.5.
    Kb2::SmartPtr<SettingsManager> again(new SettingsManager(new GameSettings()));
    EXPECT_FLOAT_EQ(0.0f, again->getSettings()->getMusicVolume());
}

TEST_F(SettingsManagerTest, LoadFromRegistryTakesEveryTextAndNumberValueOfTheKey)
{
    // The constructor has already written the engine's values, so they are among those read below.
    Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
    // Names no settings record knows, the longest name and text that fit,
    // and values that cannot be taken.
    const std::string longName(259, 'n');
    // 259 characters fit for both name and text; 260 is past the limit for either.
    const std::string longText(259, 't');
    writeText("levelpack", "forest");
    writeNumber("Highest", -7);
    writeText(longName, longText);
    writeText("toolongtext", std::string(260, 'x'));
    writeText(std::string(260, 'm'), "name too long");
    // A binary value, which the load leaves out.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key));
    const BYTE blob[] = {1, 2, 3};
    RegSetValueExA(key, "blob", 0, REG_BINARY, blob, sizeof(blob));
    RegCloseKey(key);

    // The node name is kept as written; only its children matter here.
    Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("GameSettngs", ""));
    // A child already there is replaced by the stored value, not doubled.
    node->setProperty(new Kb2::PropertyValue("levelpack", "old", true));
    manager->loadFromRegistry(node.get());
    EXPECT_EQ("forest", Kb2::asString(node->getProperty("levelpack"))); // replaced, not added
    EXPECT_EQ("-7", Kb2::asString(node->getProperty("Highest")));
    EXPECT_EQ(longText, Kb2::asString(node->getProperty(longName)));
    // "false" because this run's start marked it.
    EXPECT_EQ("false", Kb2::asString(node->getProperty("shutdowncorrect")));
    EXPECT_EQ("true", Kb2::asString(node->getProperty("fullscreen")));
    EXPECT_FALSE(node->hasChild("toolongtext"));
    EXPECT_FALSE(node->hasChild("blob"));
    // The engine's five, the three written here that fit.
    EXPECT_EQ(8u, node->getChildren().size());

    // A key that cannot be opened leaves the node as it was.
    std::filesystem::remove_all(world.root() + "/config");
    // With the config folder gone the key cannot be opened, and the call adds nothing.
    Kb2::SmartPtr<Kb2::PropertyNode> empty(new Kb2::PropertyNode("GameSettngs", ""));
    manager->loadFromRegistry(empty.get());
    EXPECT_TRUE(empty->getChildren().empty());
}

TEST_F(SettingsManagerTest, WritesNumbersAsNumbersAndTextsAsTexts)
{
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
        NumberSettings* settings = static_cast<NumberSettings*>(manager->getSettings());
        settings->difficulty = -3;
        settings->setSoundVolume(0.75f);
        settings->setUseHints(false);
        // Written while the run goes on, not only at the end.
        manager->writeRegistry();
        EXPECT_EQ("#-3", readValue("difficulty"));
        EXPECT_EQ("0.75", readValue("soundvolume"));
        EXPECT_EQ("false", readValue("usehints"));
    }
    // A second manager after the first's normal end reads back what was written.
    Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
    NumberSettings* settings = static_cast<NumberSettings*>(manager->getSettings());
    EXPECT_EQ(-3, settings->difficulty);
    EXPECT_FLOAT_EQ(0.75f, settings->getSoundVolume());
    EXPECT_FALSE(settings->useHints());
}

TEST_F(SettingsManagerTest, TheWindowsFullScreenChangeIsWrittenAtOnce)
{
    // The window handler is set before the manager, which registers as its listener in its
    // constructor.
    Kb2::SmartPtr<Kb2::MessageHandler> handler(new Kb2::MessageHandler());
    Kb2::MessageHandler::setWindowHandler(handler.get());
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        // The full screen change is applied to the record and written to the store at once.
        handler->sendMessage(Kb2::Message(0x202, new Kb2::TemplateMessageData<bool>(false)));
        EXPECT_FALSE(manager->getSettings()->isFullscreen());
        EXPECT_EQ("false", readValue("fullscreen"));

        // Other data kinds and other messages change nothing.
        handler->sendMessage(Kb2::Message(0x202, new Kb2::MessageData()));
        // A different message code, even with bool data.
        handler->sendMessage(Kb2::Message(0x203, new Kb2::TemplateMessageData<bool>(true)));
        EXPECT_FALSE(manager->getSettings()->isFullscreen());
        EXPECT_EQ("false", readValue("fullscreen"));
    }
    // The manager's end removes its listener from the handler.
    EXPECT_TRUE(handler->getListeners().empty());
    Kb2::MessageHandler::setWindowHandler(nullptr);
}

TEST_F(SettingsManagerTest, AssignCopiesOnlyTheUsersOwnChoices)
{
    GameSettings source;
    source.setFullscreen(false);
    source.setUseHints(false);
    source.setSoundVolume(0.1f);
    source.setMusicVolume(0.9f);
    Kb2::SmartPtr<Kb2::PropertyNode> readOnly(new Kb2::PropertyNode("", ""));
    // Read-only values, loaded from a node as the store would give them.
    readOnly->setProperty(new Kb2::PropertyValue("onlinescores", "false", true));
    readOnly->setProperty(new Kb2::PropertyValue("moregamesurl", "x", true));
    source.load(readOnly.get());

    // The target keeps its own defaults for the read-only values: online scores on and an empty
    // link.
    GameSettings target;
    target.assign(source);
    EXPECT_FALSE(target.isFullscreen());
    EXPECT_FALSE(target.useHints());
    EXPECT_FLOAT_EQ(0.1f, target.getSoundVolume());
    EXPECT_FLOAT_EQ(0.9f, target.getMusicVolume());
    EXPECT_TRUE(target.onlineScores());
    EXPECT_EQ("", target.getMoreGamesUrl());
}

TEST_F(SettingsManagerTest, TheCommandsCreatorMakesTheInstanceEvenWithoutARecord)
{
    // A null record still gets a default GameSettings, with full screen on.
    SettingsManager* manager = SettingsManager::create(nullptr);
    ASSERT_EQ(manager, SettingsManager::getInstance());
    ASSERT_NE(nullptr, manager->getSettings());
    EXPECT_TRUE(manager->getSettings()->isFullscreen());
    // Releasing the instance is a normal end and writes the mark "true".
    SettingsManager::releaseInstance();
    EXPECT_EQ(nullptr, SettingsManager::getInstance());
    EXPECT_EQ("true", readValue("shutdowncorrect"));
}

TEST_F(SettingsManagerTest, WritesTheStoreOnceASaveAndNothingWhenUnchanged)
{
    // Each file replacement reports its steps; counting "renamed" counts finished writes of the
    // values file.
    int renames = 0;
    kb2layer::setReplaceStepHook([&renames](const char* step) {
        if (std::string(step) == "renamed")
            ++renames;
    });
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
        // The start writes once, the run mark together with every value.
        EXPECT_EQ(1, renames);  // the run's mark, with every value
        manager->writeRegistry();
        // A save with nothing changed replaces no file.
        EXPECT_EQ(1, renames);  // nothing changed
        manager->getSettings()->setSoundVolume(0.25f);
        manager->getSettings()->setMusicVolume(0.75f);
        manager->writeRegistry();
        // Two changes, one save: one replacement.
        EXPECT_EQ(2, renames);
        EXPECT_EQ("0.25", readValue("soundvolume"));
        EXPECT_EQ("0.75", readValue("musicvolume"));
    }
    // The normal end adds one write for its mark.
    EXPECT_EQ(3, renames);  // the normal end
    // A start after a normal end writes only its mark.
    { Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings())); }
    // A fresh start after a normal end writes its "false" mark, and its own end writes "true": two
    // more.
    EXPECT_EQ(5, renames);
    // Clears the hook so later tests count nothing.
    kb2layer::setReplaceStepHook(nullptr);
}

TEST_F(SettingsManagerTest, ASaveKilledAfterAnyStepLeavesTheOldOrTheNewSettingsWhole)
{
    // The old settings, from an earlier run that ended well.
    {
        // An earlier run that ended well stores both volumes at 0.25, so the old state is known.
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
        manager->getSettings()->setSoundVolume(0.25f);
        manager->getSettings()->setMusicVolume(0.25f);
    }
    const std::string folder = world.root() + "/config/Software/Brackwater/ServicesGame";
    // The values file of the key, under the config folder.
    const std::string file = folder + "/.registry";
    // The file's bytes before each round; values appear in lines such as "soundvolume=sz:0.25".
    const std::string before = TestSupport::readFileBytes(file);
    ASSERT_NE(before.find("soundvolume=sz:0.25"), std::string::npos);

    // A run that changes both volumes and the game's own value, killed after
    // the k-th step of its file writes, for every k until one run finishes.
    bool finished = false;
    // k counts steps of file writes in the child, the start's mark included; the loop stops at the
    // first k beyond the last step, when the child exits normally.
    for (int k = 1; k < 100 && !finished; ++k) {
        // Each round starts from the same old file.
        TestSupport::writeFileBytes(file, before);
        // A fork per round, so the kill ends only the child and the test goes on to check the
        // store it left.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            // The hook is set only in the child; SIGKILL gives the manager no chance to finish or
            // clean up.
            kb2layer::setReplaceStepHook([&steps, k](const char*) {
                if (++steps == k)
                    ::kill(::getpid(), SIGKILL);
            });
            {
                Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
                NumberSettings* settings = static_cast<NumberSettings*>(manager->getSettings());
                settings->setSoundVolume(0.75f);
                settings->setMusicVolume(0.75f);
                settings->difficulty = 9;
                manager->writeRegistry();
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A normal exit means the k-th step never came and the whole run finished.
        finished = WIFEXITED(status);
        const std::string sound = readValue("soundvolume");
        const std::string music = readValue("musicvolume");
        const std::string difficulty = readValue("difficulty");
        // Each round must leave either every old value or every new one, never a mix.
        const bool old = sound == "0.25" && music == "0.25" && difficulty == "#2";
        const bool changed = sound == "0.75" && music == "0.75" && difficulty == "#9";
        EXPECT_TRUE(old || changed) << "killed after step " << k << ": " << sound << " " << music << " " << difficulty;
        if (finished) {
            // A finished run must leave the new values.
            EXPECT_TRUE(changed);
        }
    }
    EXPECT_TRUE(finished);

    // The temporary files the killed runs left are removed by the next save.
    {
        // A whole start and end runs one more write, which removes the leftover files.
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new NumberSettings()));
    }
    // Only the values file stays in the key's folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string(), ".registry");
}

TEST_F(SettingsManagerTest, ASaveThatFailsIsToldOnceWithTheFileAndTheReason)
{
    // Each case spoils the way to the values file, then mends it; the flags choose which of three
    // messages the box gives and whether later saves can succeed.
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> spoil;
        std::function<void()> mend;
        // Found at the start: told then, as what could not be read.
        bool unreadAtStart;
        // The key could be neither read nor made at the start: the run
        // saves nothing, even once the way is clear.
        bool noSaveThisRun;
        // What the box says lets the settings be saved again.
        std::string again;
    };
    // The three paths the cases spoil and the messages quote.
    const std::string config = world.root() + "/config";
    const std::string folder = config + "/Software/Brackwater/ServicesGame";
    const std::string file = folder + "/.registry";
    const std::string writable = "once '" + folder + "' is a folder you may write to.";
    // Config as a file blocks both reading and making the key; the values file as a folder blocks
    // reading; a read-only folder blocks only writing.
    const Case cases[] = {
        {"the config folder is a file", "Not a directory",
         [&] {
             std::filesystem::rename(config, config + ".away");
             std::ofstream(config) << "not a folder";
         },
         [&] {
             std::filesystem::remove(config);
             std::filesystem::rename(config + ".away", config);
         },
         false, true, writable},
        {"the values file is a folder", "it is a folder, not a file",
         [&] {
             std::filesystem::rename(file, file + ".away");
             std::filesystem::create_directories(file);
         },
         [&] {
             std::filesystem::remove(file);
             std::filesystem::rename(file + ".away", file);
         },
         true, false, "once what is in its place is moved away."},
        {"the key's folder is read-only", "Permission denied",
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec); },
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_all); },
         false, false, writable},
    };
    const std::string nextStart = " The game can save them from its next start ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The superuser can write into a read-only folder, so that case cannot fail as a root
        // user.
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0)
            continue; // the superuser writes into read-only folders
        // The settings of an earlier run that ended well.
        {
            // Sets the old settings each case checks are kept: 0.5 and a normal end.
            Kb2::SmartPtr<SettingsManager> earlier(new SettingsManager(new GameSettings()));
            earlier->getSettings()->setSoundVolume(0.5f);
        }
        ASSERT_EQ("true", readValue("shutdowncorrect"));
        c.spoil();
        boxes.clear();
        // The start runs with the way spoiled, so its own mark write already fails.
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        manager->getSettings()->setSoundVolume(0.25f);
        // Two saves after a failure still give only one box.
        manager->writeRegistry();
        manager->writeRegistry();
        // Once, from the start's own mark on, with the file and the reason.
        ASSERT_EQ(1u, boxes.size());
        // A file unreadable at the start gives the read message; a key that can be neither read
        // nor made gives the no-save message; otherwise the message for changes from now on.
        if (c.unreadAtStart)
            EXPECT_EQ("Saved data|The settings file '" + file + "' could not be read: " + c.reason +
                          ". The game starts with its usual settings; the file is left as it is, and settings are "
                          "not saved until it is moved away.",
                      boxes[0]);
        else if (c.noSaveThisRun)
            EXPECT_EQ("Saved data|The settings could not be saved to '" + file + "' (" + c.reason +
                          "). The game goes on with its usual settings, but none is saved in this run." +
                          nextStart + c.again,
                      boxes[0]);
        else
            EXPECT_EQ("Saved data|The settings could not be saved to '" + file + "' (" + c.reason +
                          "). The game goes on, but settings changed from now on are not kept." + nextStart + c.again,
                      boxes[0]);
        // Clears the way before checking what the store holds.
        c.mend();
        // What was stored is as it was.
        EXPECT_EQ("true", readValue("shutdowncorrect"));
        EXPECT_EQ("0.5", readValue("soundvolume"));
        // In these cases the run saves nothing more, even with the way clear: not by a save, not
        // at the end, and no second box.
        if (!c.unreadAtStart) {
            // The settings it never read are never written over, and those
            // changed after the box are not kept, as it says: not by a
            // save once the way is clear, nor at the end.
            manager->writeRegistry();
            manager = nullptr;
            EXPECT_EQ("true", readValue("shutdowncorrect"));
            EXPECT_EQ("0.5", readValue("soundvolume"));
            EXPECT_EQ(1u, boxes.size());
            continue;
        }
        // Saved again, and a later failure is told.
        manager->writeRegistry();
        EXPECT_EQ("0.25", readValue("soundvolume"));
        EXPECT_EQ(1u, boxes.size());
        // Spoiled again after a good save: the failure is told as a second box.
        c.spoil();
        manager->getSettings()->setSoundVolume(0.75f);
        manager->writeRegistry();
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ("Saved data|The settings could not be saved to '" + file + "' (" + c.reason +
                      "). The game goes on, but settings changed from now on are not kept." + nextStart + c.again,
                  boxes[1]);
        // As the box says, even once the way is clear: the settings stay
        // as last saved, and only the normal end is marked. Before, the
        // changed settings were written over them.
        c.mend();
        // With the way clear, the change is still not written and the mark stays "false".
        manager->getSettings()->setSoundVolume(0.125f);
        manager->writeRegistry();
        EXPECT_EQ("0.25", readValue("soundvolume"));
        EXPECT_EQ("false", readValue("shutdowncorrect"));
        // The normal end writes only the "true" mark, leaving the volume as last saved.
        manager = nullptr;
        EXPECT_EQ("true", readValue("shutdowncorrect"));
        EXPECT_EQ("0.25", readValue("soundvolume"));
        EXPECT_EQ(2u, boxes.size());
    }
}

TEST_F(SettingsManagerTest, ASaveThatFailsAsTheGameClosesSaysWhatIsLostAndWhatLetsThemBeSaved)
{
    // The first save to fail is the end's: every change was saved, and
    // only the mark of a normal end is lost, which the next start shows by
    // opening in a window. Before, the box said that the game goes on.
    const std::string config = world.root() + "/config";
    const std::string folder = config + "/Software/Brackwater/ServicesGame";
    const std::string file = folder + "/.registry";
    {
        // The change is saved while the way is clear; the config folder is then blocked, so the
        // only failing write is the end's.
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        manager->getSettings()->setSoundVolume(0.25f);
        manager->writeRegistry();
        EXPECT_EQ("0.25", readValue("soundvolume"));
        std::filesystem::rename(config, config + ".away");
        std::ofstream(config) << "not a folder";
        boxes.clear();
    }
    // One box, from the end's failed save.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Saved data|The settings could not be saved to '" + file +
                  "' (Not a directory). They stay as last saved, but the next start takes this run for one that did "
                  "not end normally and opens in a window. The game can save them from its next start once '" +
                  folder + "' is a folder you may write to.",
              boxes[0]);
    // Mends the config folder to check what was kept.
    std::filesystem::remove(config);
    std::filesystem::rename(config + ".away", config);
    EXPECT_EQ("0.25", readValue("soundvolume"));
    // The "true" mark was lost, so the store still says the run did not end normally.
    EXPECT_EQ("false", readValue("shutdowncorrect"));
    // The next start therefore turns full screen off, and says nothing more.
    Kb2::SmartPtr<SettingsManager> next(new SettingsManager(new GameSettings()));
    EXPECT_FALSE(next->getSettings()->isFullscreen());
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(SettingsManagerTest, AValuesFileThatIsANamedPipeIsToldOnceAndLeftAsItIs)
{
    // The start never waits on the pipe: the settings start as the game's
    // own, the user is told once, and no save replaces the pipe.
    const std::string folder = world.root() + "/config/Software/Brackwater/ServicesGame";
    const std::string file = folder + "/.registry";
    std::filesystem::create_directories(folder);
    // The values file is a named pipe rather than a file.
    ASSERT_TRUE(TestSupport::makePipe(file));
    // The start and a save run inside runBesidePipes with the pipe's path.
    TestSupport::runBesidePipes({file}, [&] {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        // The usual settings, as the pipe was not read.
        EXPECT_TRUE(manager->getSettings()->isFullscreen());
        manager->getSettings()->setSoundVolume(0.25f);
        manager->writeRegistry();
    });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Saved data|The settings file '" + file +
                  "' could not be read: it is a named pipe, not a file. The game starts with its usual settings; the "
                  "file is left as it is, and settings are not saved until it is moved away.",
              boxes[0]);
    // The pipe is still there after the save.
    EXPECT_TRUE(TestSupport::isPipe(file));
}

TEST_F(SettingsManagerTest, AValuesFileThatIsALinkIsFollowedOrToldOnceAndNeverReplaced)
{
    // Settings kept elsewhere through a link: read and saved through it, the
    // link staying. A link that names nothing or leads round in a loop is
    // told once with that reason and never replaced. Before, the end's save
    // replaced such a link by a new file, without a word.
    TestSupport::TempFolder elsewhere;
    const std::string folder = world.root() + "/config/Software/Brackwater/ServicesGame";
    const std::string file = folder + "/.registry";
    {
        Kb2::SmartPtr<SettingsManager> earlier(new SettingsManager(new GameSettings()));
        earlier->getSettings()->setSoundVolume(0.25f);
    }
    // The values file is moved to another folder and a link put in its place.
    const std::string target = elsewhere / "registry";
    std::filesystem::rename(file, target);
    std::filesystem::create_symlink(target, file);
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        // Read through the link.
        EXPECT_EQ(0.25f, manager->getSettings()->getSoundVolume());
        manager->getSettings()->setSoundVolume(0.75f);
    }
    EXPECT_TRUE(boxes.empty());
    // The save wrote through the link: the link stays and its target holds the new value.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ("0.75", readValue("soundvolume"));
    EXPECT_NE(std::string::npos, TestSupport::readFileBytes(target).find("soundvolume=sz:0.75"));

    // A link to a folder that does not exist, and a link to itself.
    for (const ServicesTest::BrokenLink& c : ServicesTest::brokenLinks(file, elsewhere / "unmounted/registry")) {
        SCOPED_TRACE(c.said);
        ServicesTest::linkInPlace(file, c.linkTo);
        boxes.clear();
        {
            Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
            // Nothing could be read, so the default 0.5.
            EXPECT_EQ(0.5f, manager->getSettings()->getSoundVolume());
            manager->getSettings()->setSoundVolume(0.25f);
            manager->writeRegistry();
        }
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Saved data|The settings file '" + file + "' could not be read: " + c.said +
                      ". The game starts with its usual settings; the file is left as it is, and settings are not "
                      "saved until it is moved away.",
                  boxes[0]);
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(c.linkTo, std::filesystem::read_symlink(file).string());
        // The missing folder is not made by a save through the link.
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "unmounted"));
    }
}

TEST_F(SettingsManagerTest, AValuesFileOfJunkIsToldOnceAndKeptAsACopyBeforeTheUsualSettings)
{
    // Before, what could not be read was dropped by the next save without
    // a word, and nothing of it was kept.
    TestSupport::TempFolder elsewhere;
    const std::string folder = world.root() + "/config/Software/Brackwater/ServicesGame";
    const std::string file = folder + "/.registry";
    // Bytes that form no settings line.
    const std::string junk = "\x01\x9c junk \xff bytes\x7f!";
    const std::string notSettings = "what it holds is not a settings file";
    const struct {
        const char* what;
        std::string text;
        bool behindALink;
        std::string said;
        // The sound volume the start should read: 0.5 when nothing could be read.
        float soundVolume; // as read
    } cases[] = {
        {"junk", junk, false, notSettings, 0.5f},
        {"junk behind a link", junk, true, notSettings, 0.5f},
        {"a value among junk lines", "# registry values\nsoundvolume=sz:0.25\n" + junk + "\nx\n", false,
         "2 lines of it hold no setting that can be read", 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(world.root() + "/config");
        std::filesystem::remove_all(elsewhere.path());
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(elsewhere.path());
        // Behind a link, the junk goes into the target and the values file is a link to it.
        const std::string target = c.behindALink ? elsewhere / "registry" : file;
        std::ofstream(target, std::ios::binary) << c.text;
        if (c.behindALink)
            std::filesystem::create_symlink(target, file);
        boxes.clear();
        {
            Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
            EXPECT_EQ(c.soundVolume, manager->getSettings()->getSoundVolume());
            manager->getSettings()->setMusicVolume(0.75f);
            manager->writeRegistry();
        }
        // Told once; the bytes kept beside the file (beside the link, as a
        // file), then the usual settings saved.
        ASSERT_EQ(1u, boxes.size());
        // The message's middle part depends on whether any setting was read.
        const std::string starts = c.soundVolume == 0.5f ? "The game starts with its usual settings"
                                                         : "The game starts with the settings that could be read";
        EXPECT_EQ("Saved data|The settings file '" + file + "' could not be read: " + c.said + ". " + starts +
                      "; the file as it was is kept as '" + file + ".damaged'.",
                  boxes[0]);
        // The copy is a plain file even when the values file is a link.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file + ".damaged")));
        // The copy holds the bytes as they were.
        EXPECT_EQ(c.text, TestSupport::readFileBytes(file + ".damaged"));
        // A link stays a link after the usual settings are saved through it.
        EXPECT_EQ(c.behindALink, std::filesystem::is_symlink(file));
        EXPECT_EQ("true", readValue("shutdowncorrect"));
        EXPECT_EQ("0.75", readValue("musicvolume"));
        // The next start finds its settings and says nothing.
        boxes.clear();
        {
            Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
            EXPECT_EQ(0.75f, manager->getSettings()->getMusicVolume());
        }
        EXPECT_TRUE(boxes.empty());
    }

    // No copy can be made: the file is told of and never written over.
    std::filesystem::remove_all(world.root() + "/config");
    std::filesystem::create_directories(folder);
    std::ofstream(file, std::ios::binary) << junk;
    // Takes ".damaged" and ".damaged2" to ".damaged100", so no name is free for the copy.
    for (int i = 1; i <= 100; ++i)
        std::ofstream(file + ".damaged" + (i > 1 ? std::to_string(i) : "")) << "kept before";
    boxes.clear();
    {
        Kb2::SmartPtr<SettingsManager> manager(new SettingsManager(new GameSettings()));
        manager->getSettings()->setMusicVolume(0.75f);
        manager->writeRegistry();
    }
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Saved data|The settings file '" + file + "' could not be read: " + notSettings +
                  ", and it could not be copied aside (the names '" + file + ".damaged' to '" + file +
                  ".damaged100' are all taken). The game starts with its usual settings; the file is left as it "
                  "is, and no setting is saved in this run. The game can save them from its next start once the "
                  "file is moved away.",
              boxes[0]);
    // With no copy possible the junk file is left as it was.
    EXPECT_EQ(junk, TestSupport::readFileBytes(file));
}

} // namespace
