// Only regular files are opened, read or written over: named pipes,
// folders, sockets and devices are refused at once with what they are; a
// copy under a free name is made whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/kernel32/kernel32.h"
#include "platform/msvcrt/msvcrt.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TempFolder.h"

using TestSupport::entryNames;
using TestSupport::TempFolder;

namespace {

std::wstring wideFromUtf8(const std::string& text)
{
    return kb2layer::utf8ToWide(text);
}

// A socket bound at the path; -1 when none could be made.
int boundSocket(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(RegularFiles, WhatIsNotAFileIsRefusedAtOnceWithWhatItIs)
{
    TempFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_TRUE(TestSupport::makePipe(pipe));
    std::filesystem::create_directory(folder / "folder");
    const int socket = boundSocket(folder / "socket");
    ASSERT_GE(socket, 0);
    const struct {
        std::string path;
        std::string said;
        int error;
    } cases[] = {
        {pipe, "it is a named pipe, not a file", EINVAL},
        {folder / "folder", "it is a folder, not a file", EISDIR},
        {"/dev/null", "it is a device, not a file", EINVAL},
    };
    // Every way in: the C runtime's open, the system's, and the layer's.
    TestSupport::runBesidePipes({pipe}, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            for (const char* mode : {"rb", "r+b", "ab"}) {
                errno = 0;
                FILE* file = _wfopen(wideFromUtf8(c.path).c_str(), wideFromUtf8(mode).c_str());
                EXPECT_EQ(nullptr, file) << mode;
                if (file)
                    std::fclose(file);
                EXPECT_EQ(c.error, errno) << mode;
                EXPECT_EQ(c.said, kb2layer::lastNotAFile()) << mode;
            }
            HANDLE handle = CreateFileW(wideFromUtf8(c.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(INVALID_HANDLE_VALUE, handle);
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
            std::string said;
            EXPECT_EQ(-1, kb2layer::openRegularFile(c.path, O_RDONLY, 0666, &said));
            EXPECT_EQ(c.said, said);
            EXPECT_EQ(c.said, kb2layer::notAFileAt(c.path));
        }
    });
    EXPECT_EQ("it is a socket, not a file", kb2layer::notAFileAt(folder / "socket"));
    FILE* throughSocket = _wfopen(wideFromUtf8(folder / "socket").c_str(), L"rb");
    EXPECT_EQ(nullptr, throughSocket);
    if (throughSocket)
        std::fclose(throughSocket);
    ::close(socket);
    EXPECT_TRUE(TestSupport::isPipe(pipe));

    // A regular file opens as ever, for blocking reads, and says nothing.
    TestSupport::writeFileBytes(folder / "file", "bytes");
    FILE* file = _wfopen(wideFromUtf8(folder / "file").c_str(), L"rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("", kb2layer::lastNotAFile());
    EXPECT_EQ(0, ::fcntl(::fileno(file), F_GETFL) & O_NONBLOCK);
    char buffer[8] = {};
    EXPECT_EQ(5u, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
    EXPECT_EQ("", kb2layer::notAFileAt(folder / "file"));
    EXPECT_EQ("", kb2layer::notAFileAt(folder / "missing"));
}

TEST(RegularFiles, ASaveNeverReplacesWhatIsNotAFile)
{
    TempFolder folder;
    const std::string pipe = folder / "list.plrs";
    ASSERT_TRUE(TestSupport::makePipe(pipe));
    std::filesystem::create_directory(folder / "scores.xml");
    TestSupport::runBesidePipes({pipe}, [&] {
        errno = 0;
        EXPECT_FALSE(kb2layer::replaceFile(pipe, "<root/>"));
        EXPECT_EQ(EINVAL, errno);
        errno = 0;
        EXPECT_FALSE(kb2layer::replaceFile(folder / "scores.xml", "<root/>"));
        EXPECT_EQ(EISDIR, errno);
    });
    EXPECT_TRUE(TestSupport::isPipe(pipe));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "scores.xml"));
    EXPECT_EQ((std::set<std::string>{"list.plrs", "scores.xml"}), entryNames(folder.path()));
}

TEST(RegularFiles, ASaveGoesThroughALinkToAFileAndNeverReplacesALinkToNothing)
{
    // A player who keeps the saves elsewhere through links. Before, every
    // link was replaced by a new file, so the saves no longer went where
    // the player keeps them.
    TempFolder folder;
    TempFolder elsewhere;
    const std::string target = elsewhere / "scores.xml";
    TestSupport::writeFileBytes(target, "old scores");
    const std::string link = folder / "scores.xml";
    std::filesystem::create_symlink(target, link);
    EXPECT_TRUE(kb2layer::replaceFile(link, "new scores"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(target, std::filesystem::read_symlink(link).string());
    EXPECT_EQ("new scores", TestSupport::readFileBytes(target));
    // The temporary file was beside what the link names, and is gone.
    EXPECT_EQ((std::set<std::string>{"scores.xml"}), entryNames(elsewhere.path()));
    EXPECT_EQ((std::set<std::string>{"scores.xml"}), entryNames(folder.path()));
    EXPECT_EQ("", kb2layer::notAFileAt(link));

    // A link that names nothing (a folder not mounted now) and one that
    // leads round in a loop: refused at every way in with what they are,
    // and never replaced, nor written through.
    const std::string away = elsewhere / "unmounted/players.plrs";
    std::filesystem::create_symlink(away, folder / "players.plrs");
    std::filesystem::create_symlink(folder / "loop2", folder / "loop1");
    std::filesystem::create_symlink(folder / "loop1", folder / "loop2");
    const struct {
        std::string path;
        std::string said;
        int error;
    } cases[] = {
        {folder / "players.plrs", "it is a link that names nothing ('" + away + "')", ENOENT},
        {folder / "loop1", "it is a link that leads round in a loop", ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.said, kb2layer::notAFileAt(c.path));
        EXPECT_EQ(c.said, kb2layer::brokenLinkText(c.path));
        errno = 0;
        FILE* file = _wfopen(wideFromUtf8(c.path).c_str(), L"rb");
        EXPECT_EQ(nullptr, file);
        if (file)
            std::fclose(file);
        EXPECT_EQ(c.error, errno);
        EXPECT_EQ(c.said, kb2layer::lastNotAFile());
        std::string said;
        EXPECT_EQ(-1, kb2layer::openRegularFile(c.path, O_RDONLY, 0666, &said));
        EXPECT_EQ(c.said, said);
        errno = 0;
        EXPECT_FALSE(kb2layer::replaceFile(c.path, "<root/>"));
        EXPECT_EQ(c.error, errno);
        EXPECT_TRUE(std::filesystem::is_symlink(c.path));
    }
    EXPECT_EQ(away, std::filesystem::read_symlink(folder / "players.plrs").string());
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "unmounted"));
    EXPECT_EQ((std::set<std::string>{"scores.xml", "players.plrs", "loop1", "loop2"}), entryNames(folder.path()));
    // A link to a folder is no file either; nothing else is called a link.
    std::filesystem::create_directory(elsewhere / "folder");
    std::filesystem::create_symlink(elsewhere / "folder", folder / "folder");
    EXPECT_EQ("it is a folder, not a file", kb2layer::notAFileAt(folder / "folder"));
    EXPECT_FALSE(kb2layer::replaceFile(folder / "folder", "<root/>"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "folder"));
    EXPECT_EQ("", kb2layer::brokenLinkText(folder / "folder"));
    EXPECT_EQ("", kb2layer::brokenLinkText(target));
    EXPECT_EQ("", kb2layer::brokenLinkText(folder / "missing"));
}

TEST(RegularFiles, AChainOfLinksTooLongToFollowIsNotCalledALoop)
{
    // The system gives up after 40 links, and says the same (ELOOP) of a
    // loop and of a longer chain. Before, a chain of 45 links to a file was
    // told as "a link that leads round in a loop".
    TempFolder folder;
    const std::string file = folder / "scores.xml";
    TestSupport::writeFileBytes(file, "the scores");
    // "<name>1" -> "<name>2" -> ... -> "<name><count>" -> `end`.
    const auto chain = [&](const std::string& name, int count, const std::string& end) {
        for (int i = 1; i <= count; ++i) {
            const std::string next = i < count ? name + std::to_string(i + 1) : end;
            std::filesystem::create_symlink(next, folder / (name + std::to_string(i)));
        }
        return folder / (name + "1");
    };
    std::filesystem::create_symlink(".", folder / "here");
    std::string throughHere = "here";
    for (int i = 1; i < 45; ++i)
        throughHere += "/here";
    std::filesystem::create_symlink(throughHere + "/scores.xml", folder / "dots");
    const std::string loop = "it is a link that leads round in a loop";
    const std::string tooLong = "it is a chain of links too long to follow";
    const struct {
        std::string path;
        std::string said;
    } cases[] = {
        {chain("short", 30, "scores.xml"), ""},
        {chain("file", 45, "scores.xml"), tooLong},
        {chain("absolute", 45, file), tooLong},
        {chain("nothing", 45, "missing.xml"), tooLong},
        // One link met 45 times, each time followed to its end: no loop.
        {folder / "dots", tooLong},
        {chain("round", 45, "round1"), loop},
        {chain("intoloop", 44, "round7"), loop},
        {chain("inside", 1, "inside1/scores.xml"), loop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.said, kb2layer::brokenLinkText(c.path));
        EXPECT_EQ(c.said, kb2layer::notAFileAt(c.path));
        if (c.said.empty())
            continue;
        std::string said;
        errno = 0;
        EXPECT_EQ(-1, kb2layer::openRegularFile(c.path, O_RDONLY, 0666, &said));
        EXPECT_EQ(ELOOP, errno);
        EXPECT_EQ(c.said, said);
        errno = 0;
        FILE* opened = _wfopen(wideFromUtf8(c.path).c_str(), L"rb");
        EXPECT_EQ(nullptr, opened);
        if (opened)
            std::fclose(opened);
        EXPECT_EQ(c.said, kb2layer::lastNotAFile());
        // Never replaced, nor written through.
        EXPECT_FALSE(kb2layer::replaceFile(c.path, "<root/>"));
        EXPECT_EQ(ELOOP, errno);
        EXPECT_TRUE(std::filesystem::is_symlink(c.path));
    }
    EXPECT_EQ("the scores", TestSupport::readFileBytes(file));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "missing.xml")));
    // Relative to the working folder too.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(tooLong, kb2layer::brokenLinkText("file1"));
    EXPECT_EQ(loop, kb2layer::brokenLinkText("./round3"));
    std::filesystem::current_path(before);
}

TEST(RegularFiles, ACopyGetsTheFirstFreeNameWholeOrNoNameAtAll)
{
    TempFolder folder;
    const std::vector<std::string> kept = {folder / "list.damaged", folder / "list.damaged2",
                                           folder / "list.damaged3"};
    TestSupport::writeFileBytes(kept[0], "kept before");
    EXPECT_EQ(1, kb2layer::writeToFreeName(kept, "the list"));
    EXPECT_EQ("kept before", TestSupport::readFileBytes(kept[0]));
    EXPECT_EQ("the list", TestSupport::readFileBytes(kept[1]));
    TestSupport::writeFileBytes(kept[2], "kept before");
    // Every name taken: nothing is written over, and nothing is left.
    errno = 0;
    EXPECT_EQ(-1, kb2layer::writeToFreeName(kept, "another list"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ((std::set<std::string>{"list.damaged", "list.damaged2", "list.damaged3"}), entryNames(folder.path()));

    // A copy killed after its bytes were written, before it had its name:
    // no name holds a part of it, and the next start removes what it left.
    std::filesystem::remove(kept[1]);
    std::filesystem::remove(kept[2]);
    const pid_t child = ::fork();
    if (child == 0) {
        kb2layer::setReplaceStepHook([](const char* step) {
            if (std::string(step) == "written")
                ::_exit(0);
        });
        kb2layer::writeToFreeName(kept, "the list, cut short");
        ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the copy did not reach the step it is stopped after";
    std::set<std::string> left = entryNames(folder.path());
    EXPECT_EQ(2u, left.size());
    EXPECT_EQ(1u, left.count("list.damaged"));
    EXPECT_EQ("kept before", TestSupport::readFileBytes(kept[0]));
    EXPECT_FALSE(std::filesystem::exists(kept[1]));
    EXPECT_EQ(1, kb2layer::removeStaleTemporariesIn(folder.path()));
    EXPECT_EQ((std::set<std::string>{"list.damaged"}), entryNames(folder.path()));
}

TEST(Registry, AValuesFileThatIsNotAFileIsReadAsNoValuesAndNeverWrittenOver)
{
    TempFolder config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string key = "Software\\Maker\\Game";
    std::filesystem::create_directories(config / "Software/Maker/Game");
    const std::string pipe = config / "Software/Maker/Game/.registry";
    ASSERT_TRUE(TestSupport::makePipe(pipe));
    TestSupport::runBesidePipes({pipe}, [&] {
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | KEY_WRITE, &handle));
        DWORD count = 7;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                                  nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, count);
        EXPECT_EQ("it is a named pipe, not a file", Kb2RegistryValuesProblem(HKEY_CURRENT_USER, key.c_str()));
        DWORD volume = 80;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(handle, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4));
        errno = 0;
        EXPECT_EQ(ERROR_CANTWRITE, RegCloseKey(handle));
        EXPECT_EQ(EINVAL, errno);
    });
    EXPECT_TRUE(TestSupport::isPipe(pipe));
    EXPECT_EQ((std::set<std::string>{".registry"}), entryNames(config / "Software/Maker/Game"));

    // Moved away, the key is read and written as ever.
    std::filesystem::remove(pipe);
    EXPECT_EQ("", Kb2RegistryValuesProblem(HKEY_CURRENT_USER, key.c_str()));
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &handle));
    DWORD volume = 80;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(handle, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(handle));
    EXPECT_NE(std::string::npos, TestSupport::readFileBytes(pipe).find("musicvolume=dword:00000050"));
}

TEST(Registry, AValuesFileThatIsALinkIsWrittenThroughItOrLeftAsItIsWhenItLeadsNowhere)
{
    TempFolder config;
    TempFolder elsewhere;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string key = "Software\\Maker\\Game";
    std::filesystem::create_directories(config / "Software/Maker/Game");
    const std::string file = config / "Software/Maker/Game/.registry";
    const auto setVolume = [&](DWORD volume) {
        HKEY handle = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &handle));
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(handle, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4));
        return RegCloseKey(handle);
    };

    // Through a link to a file: its values are read, the new ones go to the
    // file it names, and the link stays.
    const std::string target = elsewhere / "registry";
    TestSupport::writeFileBytes(target, "soundvolume=sz:0.25\n");
    std::filesystem::create_symlink(target, file);
    EXPECT_EQ(ERROR_SUCCESS, setVolume(80));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    const std::string written = TestSupport::readFileBytes(target);
    EXPECT_NE(std::string::npos, written.find("soundvolume=sz:0.25")) << written;
    EXPECT_NE(std::string::npos, written.find("musicvolume=dword:00000050")) << written;

    // A link that names nothing, then one in a loop: no values, the reason,
    // and the values are never written, neither over the link nor through it.
    const std::string away = elsewhere / "unmounted/registry";
    for (const std::string& said :
         {"it is a link that names nothing ('" + away + "')", std::string("it is a link that leads round in a loop")}) {
        SCOPED_TRACE(said);
        std::filesystem::remove(file);
        if (said.find("loop") == std::string::npos)
            std::filesystem::create_symlink(away, file);
        else
            std::filesystem::create_symlink(file, file);
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle));
        DWORD count = 7;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                                  nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, count);
        RegCloseKey(handle);
        EXPECT_EQ(said, Kb2RegistryValuesProblem(HKEY_CURRENT_USER, key.c_str()));
        EXPECT_EQ(ERROR_CANTWRITE, setVolume(90));
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ((std::set<std::string>{".registry"}), entryNames(config / "Software/Maker/Game"));
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "unmounted"));
    EXPECT_EQ(written, TestSupport::readFileBytes(target));
}
