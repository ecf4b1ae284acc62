// Registry, shell folders, key state, clipboard and message boxes.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell32/shell32.h"
#include "platform/user32/user32.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

namespace {

std::string queryString(HKEY key, const char* name, DWORD* typeOut = nullptr)
{
    char buffer[64];
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return "<none>";
    if (typeOut)
        *typeOut = type;
    return std::string(buffer, size);
}

} // namespace

TEST(Registry, ValuesKeepTheirTypesAcrossKeys)
{
    TempFolder config;
    // Points the per-user configuration folder at a fresh temporary folder, so every key created
    // below is new.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, const_cast<char*>(""), 0, KEY_WRITE,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

    DWORD volume = 80;
    // 80 is 0x50, which is why the file is expected to hold "dword:00000050".
    EXPECT_EQ(RegSetValueExA(key, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4), ERROR_SUCCESS);
    const char url[] = "http://example.invalid/?a=b%20c\nline";
    // sizeof includes the terminating nul, so the stored value is the text plus one zero byte.
    EXPECT_EQ(RegSetValueExA(key, "url", 0, REG_SZ, reinterpret_cast<const BYTE*>(url), sizeof(url)), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 0xFF, '='};
    // A name containing '=' and a newline, and data containing zero bytes and '=', must survive
    // the values file without being mistaken for its structure.
    EXPECT_EQ(RegSetValueExA(key, "odd=name\n", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
    // A DWORD value must be given exactly 4 bytes of data, so 3 is refused.
    EXPECT_EQ(RegSetValueExA(key, "bad", 0, REG_DWORD, blob, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    // Stored under the config folder by key path; no temporary file left.
    std::string file = config / "Software/Maker/Game/.registry";
    EXPECT_NE(TestSupport::readFileBytes(file).find("musicvolume=dword:00000050"), std::string::npos);
    // Every entry in the key's folder must be the values file itself, so no temporary file is left
    // behind after the write.
    for (auto& entry : std::filesystem::directory_iterator(config / "Software/Maker/Game"))
        EXPECT_EQ(entry.path().filename().string(), ".registry");

    // Another handle, other case, reads every value back exactly.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\MAKER\\game", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    EXPECT_EQ(RegQueryValueExA(key, "MusicVolume", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 80u);
    EXPECT_EQ(queryString(key, "url", &type), std::string(url, sizeof(url)));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // An empty string was stored as one nul byte and comes back as exactly that byte.
    EXPECT_EQ(queryString(key, "empty"), std::string(1, '\0'));
    EXPECT_EQ(queryString(key, "odd=name\n", &type), std::string("\0\1\xFF=", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(queryString(key, "missing"), "<none>");

    // Size queries and a buffer too small.
    size = 0;
    // A null data pointer asks only for the size, which includes the nul.
    EXPECT_EQ(RegQueryValueExA(key, "url", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(url));
    char small[4];
    size = sizeof(small);
    // A buffer that is too small gets ERROR_MORE_DATA, and the size is updated to the full length,
    // as the next line checks.
    EXPECT_EQ(RegQueryValueExA(key, "url", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(url));

    // Replacing keeps one value; deleting removes it.
    volume = 10;
    // Names match case-insensitively, so this replaces musicvolume instead of adding a second
    // value.
    EXPECT_EQ(RegSetValueExA(key, "MUSICVOLUME", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "url"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "url"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    std::string text = TestSupport::readFileBytes(file);
    EXPECT_EQ(text.find("url="), std::string::npos);
    // Leaving out the first letter lets the check match whichever case the stored name starts
    // with. Equal first and last positions mean the name appears at most once.
    EXPECT_EQ(text.find("usicvolume"), text.rfind("usicvolume"));
}

TEST(Registry, KeysStayInsideTheConfigFolder)
{
    TempFolder config;
    // The cfg folder does not exist yet, so opening a key must not create it.
    setenv("XDG_CONFIG_HOME", (config / "cfg").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\None", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Only the current user's keys are backed by the configuration folder. A machine-wide key
    // cannot be created.
    EXPECT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The key path mixes backslash and slash separators, ".." parts and a leading dot.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\..\\..\\x/y\\.hidden", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(std::filesystem::exists(config / "x"));
    // Shows how each part of the key path is escaped: a leading "." becomes %2E and "/" becomes
    // %2F, so every part stays one folder inside cfg.
    EXPECT_TRUE(std::filesystem::is_directory(config / "cfg/Software/%2E./%2E./x%2Fy/%2Ehidden"));
}

TEST(Registry, AWriteThatFailsNamesItsFileAndLeavesTheReasonInErrno)
{
    TempFolder config;
    setenv("XDG_CONFIG_HOME", (config / "cfg").c_str(), 1);
    EXPECT_EQ(Kb2RegistryValuesFile(HKEY_CURRENT_USER, "Software\\Maker\\Game"),
              config / "cfg/Software/Maker/Game/.registry");
    // A machine-wide key has no values file, so the name is empty.
    EXPECT_EQ(Kb2RegistryValuesFile(HKEY_LOCAL_MACHINE, "Software"), "");

    // A config folder whose parents are missing is made with them (before,
    // only its last part was tried, and the key failed as "not found").
    HKEY key = nullptr;
    setenv("XDG_CONFIG_HOME", (config / "deep/er/cfg").c_str(), 1);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::is_directory(config / "deep/er/cfg/Software/Maker"));
    setenv("XDG_CONFIG_HOME", (config / "cfg").c_str(), 1);

    // A file where one of the key's folders should be.
    std::filesystem::create_directories(config / "cfg/Software");
    // A plain file takes the place of the Maker folder, so the key's folders cannot be created
    // beneath it.
    std::ofstream(config / "cfg/Software/Maker") << "in the way";
    key = nullptr;
    errno = 0;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The reason for the failure is left in errno, here ENOTDIR from the file standing in for a
    // folder.
    EXPECT_EQ(errno, ENOTDIR);

    // A values file that cannot be replaced: the close reports it.
    std::filesystem::remove(config / "cfg/Software/Maker");
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // A folder named .registry takes the place of the values file.
    std::filesystem::create_directories(config / "cfg/Software/Maker/Game/.registry");
    DWORD volume = 80;
    // Setting the value still succeeds, because values are written out when the key is closed.
    EXPECT_EQ(RegSetValueExA(key, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&volume), 4), ERROR_SUCCESS);
    errno = 0;
    EXPECT_EQ(RegCloseKey(key), ERROR_CANTWRITE);
    // The close reports the failed write as ERROR_CANTWRITE and leaves the reason in errno.
    EXPECT_EQ(errno, EISDIR);
}

TEST(ShellFolders, PerUserDataFolderOnly)
{
    TempFolder data;
    char path[KB2_SHELL_FOLDER_PATH_SIZE];
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(std::string(path), data.path());
    // Only the per-user data folder is offered; the all-users folder is refused.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));

    // A relative XDG_DATA_HOME is ignored in favour of the home folder.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", data.path().c_str(), 1);
    // TRUE asks for the folder to be created, which the is_directory check then confirms.
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::string(path), data / ".local/share");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(ShellFolders, DataFolderFollowsTheBaseDirectoryRules)
{
    // A relative or empty variable is ignored; without a usable HOME the
    // home folder comes from the password database; the folder may be as
    // long as the system allows. Before, no HOME (or a relative one) gave
    // no folder at all, and a folder of 260 characters or more was refused.
    const std::string saved[2] = {std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "",
                                  std::getenv("HOME") ? std::getenv("HOME") : ""};
    const struct passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // Builds the expected fallback from the password database's home folder. No slash is added
    // when that folder is "/" itself, so the result is never "//.local/share".
    const std::string own = std::string(user->pw_dir) + (std::string(user->pw_dir) == "/" ? "" : "/") + ".local/share";
    // One character longer than the path buffer, so with its terminating nul it cannot fit.
    const std::string tooLong = "/" + std::string(KB2_SHELL_FOLDER_PATH_SIZE, 'x');
    // Longer than 260 characters but shorter than the buffer, so it must be accepted.
    const std::string longData = "/srv/" + std::string(300, 'd');
    struct Case {
        const char* label;
        const char* data; // null: unset
        const char* home; // null: unset
        std::string folder; // empty: none
    } cases[] = {
        {"absolute data folder", "/srv/data", "/home/x", "/srv/data"},
        {"long data folder", longData.c_str(), "/home/x", longData},
        {"relative data folder", "relative/data", "/home/x", "/home/x/.local/share"},
        {"empty data folder", "", "/home/x/", "/home/x/.local/share"},
        {"no HOME", nullptr, nullptr, own},
        {"relative HOME", nullptr, "home/x", own},
        {"empty HOME, relative data folder", "data", "", own},
        {"a data folder too long for any path", tooLong.c_str(), "/home/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.data)
            setenv("XDG_DATA_HOME", c.data, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        // The buffer starts as all nul characters, and c_str() below stops at the first nul
        // written by the call.
        std::string path(KB2_SHELL_FOLDER_PATH_SIZE, '\0');
        const BOOL found = SHGetSpecialFolderPathA(nullptr, &path[0], CSIDL_APPDATA, FALSE);
        EXPECT_EQ(found, c.folder.empty() ? FALSE : TRUE);
        if (found) {
            EXPECT_EQ(std::string(path.c_str()), c.folder);
        } else {
            // Told apart from a folder that is not known.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
        }
    }
    setenv("XDG_DATA_HOME", saved[0].c_str(), 1);
    setenv("HOME", saved[1].c_str(), 1);
}

TEST(KeyState, ComesFromTheProvider)
{
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0); // nothing held without a video system
    auto previous = Kb2SetKeyStateProvider([](int vk, void*) -> SHORT {
        // Only VK_LWIN is reported with the 0x80 bit set; every other key reads as 0. The provider
        // is replaced for this test only and put back at the end.
        return vk == VK_LWIN ? static_cast<SHORT>(0xFF80) : 0;
    }, nullptr);
    EXPECT_TRUE(GetKeyState(VK_LWIN) & 0x80);
    EXPECT_FALSE(GetKeyState(VK_RWIN) & 0x80);
    Kb2SetKeyStateProvider(previous, nullptr);
}

TEST(Clipboard, HeadlessClipboardOfTheProcess)
{
    UINT formats[2] = {CF_UNICODETEXT, CF_TEXT};
    // An empty clipboard gives 0, unlike -1, which means data is present but in none of the listed
    // formats.
    EXPECT_EQ(GetPriorityClipboardFormat(formats, 2), 0);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr); // not open

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // The 8-byte block holds the 5 UTF-8 bytes of "café" plus the nul written by strcpy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    std::strcpy(static_cast<char*>(GlobalLock(block)), "caf\xC3\xA9");
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());

    // Only CF_TEXT was stored, yet CF_UNICODETEXT is reported as available.
    EXPECT_EQ(GetPriorityClipboardFormat(formats, 2), static_cast<int>(CF_UNICODETEXT));
    UINT other = 2;
    EXPECT_EQ(GetPriorityClipboardFormat(&other, 1), -1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    // The CF_TEXT bytes are read as UTF-8, so the two bytes C3 A9 become the single wide character
    // é.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(wide))), L"caf\u00E9");
    GlobalUnlock(wide);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    // The clipboard is already closed, so a second close fails.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetPriorityClipboardFormat(formats, 2), 0);
}

TEST(MessageBox, HookAnswersAndHeadlessUsesTheDefault)
{
    struct Seen {
        std::string text, caption;
        UINT type = 0;
    } seen;
    // The hook receives text and caption as UTF-8, with the type passed through, and its answer
    // becomes MessageBoxW's result.
    auto previous = Kb2SetMessageBoxHook([](const char* text, const char* caption, UINT type, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->text = text;
        s->caption = caption;
        s->type = type;
        return IDNO;
    }, &seen);
    EXPECT_EQ(MessageBoxW(nullptr, L"Type not found: \u00E9", L"Error", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
    EXPECT_EQ(seen.text, "Type not found: \xC3\xA9");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.type, MB_YESNO | MB_ICONEXCLAMATION);
    Kb2SetMessageBoxHook(previous, nullptr);

    // With the hook removed and KB2_HEADLESS set, no box is shown and the default button is
    // returned.
    setenv("KB2_HEADLESS", "1", 1);
    EXPECT_EQ(MessageBoxW(nullptr, L"text", L"caption", MB_OK), IDOK);
    // MB_DEFBUTTON2 makes No the default of Yes/No, so IDNO is returned.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
}
