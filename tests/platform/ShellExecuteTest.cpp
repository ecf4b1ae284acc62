/*
 * Tests how ShellExecuteA decides whether to start the opener, and what it hands over.
 * FakeLauncher swaps in a launch hook for its lifetime, so nothing is really started: each call's
 * argument vector is recorded, and the hook's return value stands for whether the opener could be
 * started. The open helper calls ShellExecuteA and turns the handle it returns into a number. That
 * number is checked against the ShellExecute convention: above 32 means success, and the SE_ERR_
 * codes mark refusals. The tests cover accepted web addresses, refused addresses, verbs and
 * parameters, and files resolved to absolute paths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/shell32/shell32.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

namespace {

// Records what would have been started instead of starting it.
struct FakeLauncher {
    // Installs record with this object as its context and keeps the hook it replaced. The
    // destructor puts that hook back with a null context, so nested fakes must be destroyed in
    // reverse order of creation.
    FakeLauncher() { previous = Kb2SetShellLaunchHook(&record, this); }
    ~FakeLauncher() { Kb2SetShellLaunchHook(previous, nullptr); }

    // Copies the null-terminated argument array into strings and appends it as one call, so a test
    // can compare the whole vector. Returning FALSE when starts is cleared makes the opener appear
    // impossible to start.
    static BOOL record(const char* const* arguments, void* context)
    {
        FakeLauncher* self = static_cast<FakeLauncher*>(context);
        std::vector<std::string> call;
        for (const char* const* a = arguments; *a; ++a)
            call.push_back(*a);
        self->calls.push_back(call);
        return self->starts ? TRUE : FALSE;
    }

    std::vector<std::vector<std::string>> calls;
    bool starts = true;
    Kb2ShellLaunchHook previous = nullptr;
};

// ShellExecuteA returns an HINSTANCE that only carries a status number, so it is cast to an
// integer for comparisons such as "greater than 32". The final argument 1 is the show command.
intptr_t open(const char* file, const char* verb = "open", const char* parameters = nullptr,
              const char* directory = nullptr)
{
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, parameters, directory, 1));
}

} // namespace

// The shell metacharacters, the query string and the upper-case scheme must all reach xdg-open
// untouched, as a single second argument.
TEST(ShellExecuteTest, OpensWebAddressesAsOneArgument)
{
    FakeLauncher launcher;
    const char* accepted[] = {
        "http://example.org/",
        "https://example.org/a?b=c&d=$(reboot);e",
        "HTTPS://Example.org",
    };
    for (const char* address : accepted) {
        launcher.calls.clear();
        EXPECT_GT(open(address), 32) << address;
        ASSERT_EQ(launcher.calls.size(), 1u) << address;
        EXPECT_EQ(launcher.calls[0], (std::vector<std::string>{"xdg-open", address}));
    }
    // No verb means "open" too.
    EXPECT_GT(open("http://example.org", nullptr), 32);
}

TEST(ShellExecuteTest, RefusesOtherAddressesWithoutStartingAnything)
{
    FakeLauncher launcher;
    struct Case {
        const char* address;
        intptr_t code;
    } cases[] = {
        {"", SE_ERR_FNF},
        {"http://", SE_ERR_ACCESSDENIED},
        {"http://example.org/a b", SE_ERR_ACCESSDENIED},
        {"http://example.org/\n--help", SE_ERR_ACCESSDENIED},
        {"ftp://example.org/", SE_ERR_ACCESSDENIED},
        {"file:///etc/passwd", SE_ERR_ACCESSDENIED},
        {"javascript:alert(1)", SE_ERR_FNF},
        {"--help", SE_ERR_FNF},
        {"/no/such/file.png", SE_ERR_FNF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(open(c.address), c.code) << c.address;
    EXPECT_EQ(open(nullptr), SE_ERR_FNF);
    // Other verbs, and parameters, are not offered.
    EXPECT_EQ(open("http://example.org", "edit"), SE_ERR_NOASSOC);
    // The extra option would otherwise reach the opener as an argument, so any non-empty
    // parameters are refused.
    EXPECT_EQ(open("http://example.org", "open", "--new-window"), SE_ERR_NOASSOC);
    // None of the refusals above may reach the launcher, not even the ones that fail for a
    // different reason.
    EXPECT_TRUE(launcher.calls.empty());
}

TEST(ShellExecuteTest, OpensExistingFilesByTheirAbsolutePath)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // A file named "-x" checks that a name that looks like an option still reaches the opener as
    // an absolute file path.
    for (const char* name : {"readme.txt", "-x"})
        std::ofstream(folder / name) << "text";

    FakeLauncher launcher;
    EXPECT_GT(open((folder / "readme.txt").c_str()), 32);
    // A relative name is taken from the folder given, and reaches the
    // opener absolute: a name like an option stays a file name.
    EXPECT_GT(open("-x", "open", nullptr, folder.path().c_str()), 32);
    // Empty parameters count as none, unlike the non-empty parameters refused in the previous
    // test.
    EXPECT_GT(open("./readme.txt", "open", "", folder.path().c_str()), 32);
    // A missing file is refused before the launcher is reached, which is why only three calls are
    // recorded.
    EXPECT_EQ(open("missing.txt", "open", nullptr, folder.path().c_str()), SE_ERR_FNF);
    ASSERT_EQ(launcher.calls.size(), 3u);
    // The expected paths are canonical because the launcher receives the resolved absolute path,
    // and the temporary folder's own path may go through links.
    const std::string readme = std::filesystem::canonical(folder / "readme.txt").string();
    EXPECT_EQ(launcher.calls[0][1], readme);
    EXPECT_EQ(launcher.calls[1][1], std::filesystem::canonical(folder / "-x").string());
    EXPECT_EQ(launcher.calls[2][1], readme);

    // An opener that cannot be started is reported.
    launcher.starts = false;
    // The hook still records this call, but its FALSE turns the result into SE_ERR_NOASSOC.
    EXPECT_EQ(open("https://example.org"), SE_ERR_NOASSOC);
}
