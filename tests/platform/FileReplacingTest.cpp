// Whole-file replacement: stale temporary files of interrupted saves, files
// left alone when unchanged, and the registry writing a key's changes once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/FileReplacing.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

using TestSupport::entryNames;
using TestSupport::TempFolder;

namespace {

// The id of a process that has ended.
long endedProcess()
{
    // The child exits at once and waitpid reaps it. The returned id therefore names a process that
    // has already ended, which is the case the stale-file cleanup must recognise.
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// Counts the files a save renames into place while it lives.
class RenameCounter {
public:
    // The hook is called with the name of each replacement step, and only "renamed" is counted. A
    // save that skips the rename leaves the count unchanged.
    RenameCounter()
    {
        kb2layer::setReplaceStepHook([this](const char* step) {
            if (std::string(step) == "renamed")
                ++renames;
        });
    }
    // The hook is cleared on destruction so that later saves never call a lambda that captured a
    // destroyed counter.
    ~RenameCounter() { kb2layer::setReplaceStepHook(nullptr); }
    int renames = 0;
};

} // namespace

// A temporary file is removed only when its name is this file's name, then ".tmp", then the id of
// an ended process, then "_" and digits. The process's own id and pid 1 (a running process) are
// kept. So are another file's temporaries and names with a missing or non-digit part, a bare
// ".tmp", or a ".damaged" file.
TEST(FileReplacing, RemovesOnlyTheStaleTemporaryFilesOfTheSameFile)
{
    TempFolder folder;
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(static_cast<long>(::getpid()));
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"scores.xml.tmp" + dead + "_3", true},    // an interrupted save
        {"scores.xml.tmp" + dead + "_12", true},
        {"scores.xml.tmp" + self + "_9", false},   // this process may be saving it
        {"scores.xml.tmp1_2", false},              // a process that runs
        {"other.xml.tmp" + dead + "_1", false},    // another file's
        {"scores.xml.tmp" + dead + "_", false},    // not the pattern
        {"scores.xml.tmp" + dead + "_1x", false},
        {"scores.xml.tmpx_1", false},
        {"scores.xml.tmp", false},
        {"scores.xml.damaged", false},
    };
    for (const Case& c : cases)
        TestSupport::writeFileBytes(folder / c.name, "partial");
    // A folder of that name is never touched.
    std::filesystem::create_directory(folder / ("scores.xml.tmp" + dead + "_99"));

    // The cleanup runs as part of an ordinary save of scores.xml; no separate call is made.
    ASSERT_TRUE(kb2layer::replaceFile(folder / "scores.xml", "<root/>"));
    EXPECT_EQ(TestSupport::readFileBytes(folder / "scores.xml"), "<root/>");
    const std::set<std::string> left = entryNames(folder.path());
    for (const Case& c : cases)
        EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
    EXPECT_EQ(left.count("scores.xml.tmp" + dead + "_99"), 1u);
}

// Writing "one" a second time renames nothing, because the content is unchanged. Writing "two"
// renames once more. Afterwards the folder holds only the target, so no temporary file survives
// either path.
TEST(FileReplacing, WritesOnlyWhatChangedAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    RenameCounter counter;
    const std::string file = folder / "list.plrs";
    ASSERT_TRUE(kb2layer::replaceFile(file, "one"));
    ASSERT_TRUE(kb2layer::replaceFile(file, "one"));
    EXPECT_EQ(counter.renames, 1);
    ASSERT_TRUE(kb2layer::replaceFile(file, "two"));
    EXPECT_EQ(counter.renames, 2);
    EXPECT_EQ(TestSupport::readFileBytes(file), "two");
    EXPECT_EQ(entryNames(folder.path()), std::set<std::string>{"list.plrs"});
    // A folder that does not exist fails and leaves nothing.
    EXPECT_FALSE(kb2layer::replaceFile(folder / "missing/list.plrs", "x"));
}

// Values set through a key handle are visible to other handles at once. The backing file is only
// written when the changing handle closes, and only if its values differ from those already
// stored.
TEST(Registry, AKeysChangesAreSeenAtOnceAndWrittenTogetherWhenItCloses)
{
    TempFolder config;
    // The registry keeps its files under XDG_CONFIG_HOME, so pointing it at a temporary folder
    // keeps the user's own settings untouched.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    RenameCounter counter;

    HKEY writer = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, nullptr, 0, KEY_WRITE, nullptr, &writer,
                              nullptr),
              ERROR_SUCCESS);
    // The key's backslash path becomes nested folders under the config folder, with the values in
    // a .registry file there.
    const std::string file = config / "Software/Maker/Game/.registry";
    DWORD music = 30, sound = 40;
    ASSERT_EQ(RegSetValueExA(writer, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&music), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(writer, "soundvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&sound), 4), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(counter.renames, 0);

    // Another handle sees them before they are written.
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_READ, &reader), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof(value), count = 0;
    EXPECT_EQ(RegQueryValueExA(reader, "soundvolume", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 40u);
    EXPECT_EQ(RegQueryInfoKeyA(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);  // it changed nothing: nothing is written
    EXPECT_EQ(counter.renames, 0);

    EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
    // Closing the writer stores both values in one rename, not one per set call.
    EXPECT_EQ(counter.renames, 1);
    const std::string text = TestSupport::readFileBytes(file);
    // A dword is written as eight hex digits: 30 is 0000001e and 40 is 00000028.
    EXPECT_NE(text.find("musicvolume=dword:0000001e"), std::string::npos);
    EXPECT_NE(text.find("soundvolume=dword:00000028"), std::string::npos);

    // The same values again: the file is not written.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_WRITE, &writer), ERROR_SUCCESS);
    // Setting musicvolume to the 30 it already holds leaves the rename count at 1 and the file's
    // text byte for byte the same.
    ASSERT_EQ(RegSetValueExA(writer, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&music), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(writer), ERROR_SUCCESS);
    EXPECT_EQ(counter.renames, 1);
    EXPECT_EQ(TestSupport::readFileBytes(file), text);
}

// The start-up sweep covers every file's temporaries in a folder and returns how many it removed:
// the three ended-process names here. "a.tmp.tmp<dead>_7" counts, because "a.tmp" is a file name.
// ".tmp<dead>_1" has no file name before it and is kept. Folders are never removed, and a missing
// folder gives 0.
TEST(FileReplacing, AStartRemovesTheStaleTemporaryFilesOfEveryFileOfAFolder)
{
    TempFolder folder;
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(static_cast<long>(::getpid()));
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"Anna.plr.!.tmp" + dead + "_2", true}, // a save killed mid-write
        {"players.plrs.!.tmp" + dead + "_1", true},
        {"a.tmp.tmp" + dead + "_7", true},
        {"Anna.plr.!.tmp" + self + "_3", false}, // this process may be saving it
        {"Anna.plr.!.tmp1_2", false},            // a process that runs
        {".tmp" + dead + "_1", false},           // no file's
        {"Anna.plr.!.tmp" + dead + "_", false},  // not the pattern
        {"Anna.plr.!.tmp" + dead + "x_1", false},
        {"Anna.plr.!", false},
        {"Anna.plr.!.damaged", false},
    };
    for (const Case& c : cases)
        TestSupport::writeFileBytes(folder / c.name, "partial");
    std::filesystem::create_directory(folder / ("Bob.plr.!.tmp" + dead + "_4"));

    EXPECT_EQ(kb2layer::removeStaleTemporariesIn(folder.path()), 3);
    const std::set<std::string> left = entryNames(folder.path());
    for (const Case& c : cases)
        EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
    EXPECT_EQ(left.count("Bob.plr.!.tmp" + dead + "_4"), 1u);
    EXPECT_EQ(kb2layer::removeStaleTemporariesIn(folder / "missing"), 0);
}
