/*
 * Windows-style file calls are exercised on top of ordinary POSIX files. The tests cover creating,
 * reading and sizing files, the error codes of failed opens, backslash paths and names matched
 * without regard to case, folder creation, listing, symlinks and deletion, and listing times in
 * 100-nanosecond steps since 1601. They also cover the current folder and the module path. The
 * helpers widen narrow paths, write fixtures with the standard library, and read files back
 * through CreateFileW, so each test checks the layer against files it did not make itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/kernel32/kernel32.h"
#include "platform/msvcrt/msvcrt.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

namespace {

std::wstring wide(const std::string& s)
{
    // Each char is widened by value, so the result is right only for ASCII text.
    return std::wstring(s.begin(), s.end());
}

void writeText(const std::string& path, const std::string& text)
{
    // The fixture is written with the standard library, so the layer under test does not make its
    // own input.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFileW(const std::string& path)
{
    // A single ReadFile of at most 256 bytes is done. "<missing>" reports an open failure and
    // differs from every content used here.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[256];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof(buffer), &got, nullptr);
    CloseHandle(h);
    return std::string(buffer, got);
}

} // namespace

TEST(Files, WriteThenReadBack)
{
    TempFolder dir;
    std::string path = dir / "a.bin";
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // high starts at 7 so the test can see GetFileSize overwrite it with 0 for a 5-byte file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)); // a handle closes once
    EXPECT_EQ(readFileW(path), "hello");

    // Reading past the end gives what there is, then nothing.
    h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[8];
    DWORD got = 0;
    // Offset 3 into "hello" leaves only "lo", so an 8-byte read returns 2 bytes.
    EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
    EXPECT_TRUE(ReadFile(h, buffer, 8, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "lo");
    // A read at end of file still succeeds, signalling the end with 0 bytes rather than an error.
    EXPECT_TRUE(ReadFile(h, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    CloseHandle(h);
}

TEST(Files, OpenFailuresReportTheReason)
{
    TempFolder dir;
    HANDLE h = CreateFileW(wide(dir / "none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A folder is not a file, with or without access rights.
    EXPECT_EQ(CreateFileW(wide(dir.path()).c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    OFSTRUCT info;
    EXPECT_EQ(OpenFile(dir.path().c_str(), &info, OF_EXIST), HFILE_ERROR);

    writeText(dir / "x", "1");
    // CREATE_NEW fails when the file already exists, while OpenFile with OF_EXIST finds it.
    EXPECT_EQ(CreateFileW(wide(dir / "x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_NE(OpenFile((dir / "x").c_str(), &info, OF_EXIST), HFILE_ERROR);
}

TEST(Files, ExistenceQueryNeedsNoReadPermission)
{
    TempFolder dir;
    writeText(dir / "locked", "1");
    ::chmod((dir / "locked").c_str(), 0);
    HANDLE h = CreateFileW(wide(dir / "locked").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(Files, BackslashesAndCaseOfDataMadeElsewhere)
{
    TempFolder dir;
    ::mkdir((dir / "Data").c_str(), 0777);
    ::mkdir((dir / "Data/Images").c_str(), 0777);
    writeText(dir / "Data/Images/Bg.png", "png");

    // Backslash separators and any letter case resolve to the same file on a case-sensitive file
    // system.
    EXPECT_EQ(readFileW(dir.path() + "\\Data\\Images\\Bg.png"), "png");
    EXPECT_EQ(readFileW(dir / "data/images/BG.PNG"), "png");
    EXPECT_EQ(readFileW(dir.path() + "\\DATA\\images\\bg.png"), "png");

    // A new file goes into the folder that exists under another case.
    FILE* f = _wfopen(wide(dir / "data\\images\\new.txt").c_str(), L"wt");
    ASSERT_NE(f, nullptr);
    std::fputs("n", f);
    std::fclose(f);
    struct stat st;
    EXPECT_EQ(::stat((dir / "Data/Images/new.txt").c_str(), &st), 0);

    EXPECT_EQ(readFileW(dir / "Data/Images/missing.png"), "<missing>");
}

TEST(Files, FoldersAndListing)
{
    TempFolder dir;
    std::string sub = dir / "sub";
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    // A second create reports ERROR_ALREADY_EXISTS, and a missing parent reports
    // ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA((dir / "no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    writeText(dir / "file.TXT", "abc");
    std::string outside = dir / "sub/target";
    writeText(outside, "keep");
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "linkdir").c_str()), 0);

    WIN32_FIND_DATAW entry;
    // "\*" lists every entry, including "." and "..", which are reported as folders.
    HANDLE find = FindFirstFileW(wide(dir.path() + "\\*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::set<std::wstring> names;
    do {
        names.insert(entry.cFileName);
        std::wstring name = entry.cFileName;
        if (name == L"sub" || name == L"." || name == L"..") {
            EXPECT_TRUE(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        if (name == L"linkdir") {
            // A symlink to a folder is listed as a reparse point, not as a folder.
            EXPECT_FALSE(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_TRUE(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        }
        if (name == L"file.TXT") {
            EXPECT_EQ(entry.nFileSizeLow, 3u);
        }
    } while (FindNextFileW(find, &entry));
    // The listing loop ends with ERROR_NO_MORE_FILES as the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"sub", L"file.TXT", L"linkdir"}));

    // Patterns match without regard to case.
    find = FindFirstFileW(wide(dir / "*.txt").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(entry.cFileName), L"file.TXT");
    EXPECT_FALSE(FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_EQ(FindFirstFileW(wide(dir / "*.none").c_str(), &entry), INVALID_HANDLE_VALUE);

    // Deleting the link removes only the link; a folder is not a file.
    EXPECT_TRUE(DeleteFileW(wide(dir / "linkdir").c_str()));
    EXPECT_EQ(readFileW(outside), "keep");
    // DeleteFileW refuses a folder, and RemoveDirectoryA refuses one that still holds a file. It
    // succeeds once the file is gone.
    EXPECT_FALSE(DeleteFileW(wide(sub).c_str()));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str())); // not empty
    EXPECT_TRUE(DeleteFileW(wide(outside).c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
}

// Each second adds 10,000,000 steps to the 1970 base. For 1000000000.5 s that is 10^16 plus
// 5,000,000, giving 126444736005000000. For -86400 s it is 864,000,000,000 less than the base,
// giving 116443872000000000.
TEST(Files, ListingGivesTimesIn100NanosecondStepsSince1601)
{
    TempFolder dir;
    std::string file = dir / "dated";
    writeText(file, "x");
    struct Case {
        time_t seconds;
        long nanoseconds;
        uint64_t expected;
    } cases[] = {
        {0, 0, 116444736000000000ull},                           // 1970-01-01
        {1000000000, 500000000, 126444736005000000ull},          // 2001-09-09, half a second in
        {-86400, 0, 116443872000000000ull},                      // the day before 1970
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The access and modification times are both set, so both listing fields can be checked
        // against one value.
        struct timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(wide(file).c_str(), &entry);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        // The 64-bit count is rebuilt from its high and low halves.
        uint64_t written = (static_cast<uint64_t>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                           entry.ftLastWriteTime.dwLowDateTime;
        uint64_t accessed = (static_cast<uint64_t>(entry.ftLastAccessTime.dwHighDateTime) << 32) |
                            entry.ftLastAccessTime.dwLowDateTime;
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(accessed, c.expected);
    }
}

TEST(Files, CurrentFolderAndModulePath)
{
    TempFolder dir;
    wchar_t before[4096];
    ASSERT_GT(GetCurrentDirectoryW(4096, before), 0u);
    ::mkdir((dir / "Work").c_str(), 0777);
    // The lower-case "work" resolves to the existing "Work". The folder is then reported in its
    // canonical, actual-case form.
    EXPECT_TRUE(SetCurrentDirectoryA((dir / "work").c_str()));
    wchar_t now[4096];
    DWORD n = GetCurrentDirectoryW(4096, now);
    EXPECT_EQ(std::wstring(now, n), wide(std::filesystem::canonical(dir / "Work").string()));
    // Too small a buffer asks for the size with the terminator.
    wchar_t tiny[2];
    // Too small a buffer returns the length plus one for the terminator: n + 1.
    EXPECT_EQ(GetCurrentDirectoryW(2, tiny), n + 1);
    // The previous folder is restored so that later tests run where they began.
    EXPECT_TRUE(SetCurrentDirectoryW(before));
    EXPECT_FALSE(SetCurrentDirectoryA((dir / "missing").c_str()));

    wchar_t module[4096];
    DWORD m = GetModuleFileNameW(nullptr, module, 4096);
    ASSERT_GT(m, 0u);
    std::wstring path(module, m);
    EXPECT_EQ(path.substr(path.rfind(L'/') + 1), L"platform_tests");
    wchar_t cut[5];
    // A 5-character buffer returns 5 with ERROR_INSUFFICIENT_BUFFER set, and holds the path's
    // first 4 characters plus the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, cut, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(cut), path.substr(0, 4));
}
