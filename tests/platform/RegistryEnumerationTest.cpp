// Key information and value enumeration of the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/advapi32/advapi32.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/kernel32.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

namespace {

// One registry value as the tests compare it. Its data is kept as raw bytes, so a string carries
// its terminating NUL and a DWORD its four bytes.
struct Entry {
    std::string name;
    DWORD type;
    std::string data; // raw bytes
    bool operator==(const Entry& other) const
    {
        // Comparing all three fields lets EXPECT_EQ compare whole vectors of entries, as the
        // round-trip checks do.
        return name == other.name && type == other.type && data == other.data;
    }
};

// Googletest uses this to print an Entry in a failure message. Only the byte count is shown, so
// binary data and NULs stay out of the message.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.name << ":" << entry.type << ":" << entry.data.size() << " bytes";
}

// A registry of its own under a fresh config folder, put back afterwards.
class RegistryEnumerationTest : public ::testing::Test {
protected:
    // Each test points XDG_CONFIG_HOME at its own temporary folder before any registry call. The
    // key created below then lands under that folder, so tests cannot see each other's values.
    void SetUp() override
    {
        // The old value is copied into a std::string at once, because the setenv call below may
        // invalidate the pointer that getenv returned.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadConfig = old != nullptr;
        m_oldConfig = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // If creating the key fails, SetUp ends and the test body is skipped.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
    }
    // The key is closed first, while the variable still points at this test's folder.
    void TearDown() override
    {
        if (key)
            RegCloseKey(key);
        // A variable that was missing before is unset rather than set to empty, so later tests see
        // it missing as before.
        if (m_hadConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    // A failed ASSERT_EQ here returns only from this helper, not from the calling test.
    void set(const Entry& entry)
    {
        ASSERT_EQ(RegSetValueExA(key, entry.name.c_str(), 0, entry.type,
                                 reinterpret_cast<const BYTE*>(entry.data.data()),
                                 static_cast<DWORD>(entry.data.size())),
                  ERROR_SUCCESS);
    }

    // Every value by index, with the buffers the settings manager uses.
    std::vector<Entry> enumerate(HKEY from)
    {
        // Indices count up from zero until ERROR_NO_MORE_ITEMS, the way a caller walks values
        // without knowing how many there are.
        std::vector<Entry> entries;
        for (DWORD index = 0;; ++index) {
            char name[260];
            BYTE data[260];
            // The name length is given in characters with room for the NUL, and the data size in
            // bytes.
            DWORD nameLength = sizeof(name);
            DWORD dataSize = sizeof(data);
            // The type starts at 0xFFFF, so a call that never sets it shows up as a mismatch.
            DWORD type = 0xFFFF;
            // On success, nameLength comes back as the name's length without its NUL, and dataSize
            // as the bytes written.
            LSTATUS status = RegEnumValueA(from, index, name, &nameLength, nullptr, &type, data, &dataSize);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(status, ERROR_SUCCESS) << "index " << index;
            // The walk stops at the first error or after index 100, so an implementation that
            // never reports the end cannot loop forever.
            if (status != ERROR_SUCCESS || index > 100)
                break;
            // Matching strlen to the returned length checks that the name came back terminated,
            // with no NUL inside it.
            EXPECT_EQ(std::strlen(name), nameLength);
            entries.push_back({std::string(name, nameLength), type,
                               std::string(reinterpret_cast<char*>(data), dataSize)});
        }
        return entries;
    }

    TempFolder config;
    HKEY key = nullptr;

private:
    bool m_hadConfig = false;
    std::string m_oldConfig;
};

// Builds REG_SZ data with its NUL counted, as the value is stored: "true" gives 5 bytes.
std::string sz(const char* text)
{
    return std::string(text, std::strlen(text) + 1);
}

std::string dword(DWORD value)
{
    // The four bytes in host order: 0xFFFFFFFD gives FD FF FF FF on a little-endian machine.
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

} // namespace

TEST_F(RegistryEnumerationTest, InfoAndEnumerationAgreeWithWhatWasStored)
{
    // An empty key: nothing to enumerate.
    DWORD values = 99, maxName = 99, maxData = 99, subKeys = 99, maxSubKey = 99;
    // Every output starts at 99, so one left unwritten shows up.
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(maxName, 0u);
    EXPECT_EQ(maxData, 0u);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_TRUE(enumerate(key).empty());

    // The order here is the order enumeration must give back. The set includes the empty (default)
    // name and a name holding '=' and a newline, characters that the line-based values file must
    // still carry.
    const std::vector<Entry> stored = {
        {"fullscreen", REG_SZ, sz("true")},
        {"difficulty", REG_DWORD, dword(0xFFFFFFFDu)},
        {"odd=name\n", REG_BINARY, std::string("\0\1\xFF", 3)},
        {"moregamesurl", REG_SZ, sz("https://games.example/more?a=b%20c")},
        {"", REG_SZ, sz("default value")},
    };
    for (const Entry& entry : stored)
        set(entry);
    // Replacing a value keeps its place and its name as first given.
    set({"FULLSCREEN", REG_SZ, sz("false")});
    HKEY child = nullptr;
    // Creating a two-level path also creates "Players"; only the direct child counts as a subkey
    // of this key.
    ASSERT_EQ(RegCreateKeyExA(key, "Players\\Anna", 0, nullptr, 0, KEY_WRITE, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    // A subkey name beginning with a dot is still counted, even though the values file in the
    // key's folder is itself a dot file.
    ASSERT_EQ(RegCreateKeyExA(key, ".Hidden", 0, nullptr, 0, KEY_WRITE, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);

    // A second handle, as another part of the program would open it.
    HKEY reader = nullptr;
    // The path differs in case from the one created and must still open the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\maker\\GAME", 0, KEY_QUERY_VALUE, &reader),
              ERROR_SUCCESS);
    // The class buffer starts non-empty, so the test sees it cleared to "".
    char className[8] = "x";
    DWORD classLength = sizeof(className);
    DWORD maxClass = 99, securitySize = 99;
    FILETIME written = {0, 0};
    // Every optional output is requested at once.
    ASSERT_EQ(RegQueryInfoKeyA(reader, className, &classLength, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                               &maxName, &maxData, &securitySize, &written),
              ERROR_SUCCESS);
    EXPECT_STREQ(className, "");
    EXPECT_EQ(classLength, 0u);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(securitySize, 0u);
    EXPECT_EQ(subKeys, 2u);                                  // "Players" and ".Hidden"
    EXPECT_EQ(maxSubKey, 7u);                                // both 7 characters, without the NUL
    EXPECT_EQ(values, 5u);
    EXPECT_EQ(maxName, 12u);                                 // "moregamesurl"
    EXPECT_EQ(maxData, stored[3].data.size());               // the URL with its NUL
    // Only the high half of the write time is checked; a present-day FILETIME has a non-zero high
    // DWORD.
    EXPECT_NE(written.dwHighDateTime, 0u);

    // The reader handle must see values that were written through the fixture's handle.
    std::vector<Entry> found = enumerate(reader);
    ASSERT_EQ(found.size(), stored.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].name, stored[i].name);
        EXPECT_EQ(found[i].type, stored[i].type);
        // Index 0 holds the replacement data "false" under the spelling "fullscreen", the name as
        // first given.
        EXPECT_EQ(found[i].data, i == 0 ? sz("false") : stored[i].data);
    }

    // Deleting a value moves the later ones up by one index.
    ASSERT_EQ(RegDeleteValueA(key, "difficulty"), ERROR_SUCCESS);
    // "odd=name\n" was at index 2 and is now at index 1.
    found = enumerate(reader);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[1].name, "odd=name\n");
    RegCloseKey(reader);
}

TEST_F(RegistryEnumerationTest, BuffersTooSmallAndBadArguments)
{
    set({"soundvolume", REG_SZ, sz("0.25")}); // 11 characters, 5 bytes

    // Each row gives the room in the name buffer, whether a data buffer is passed and its room,
    // and what the status, name buffer, nameLength and dataSize must be afterwards.
    struct Case {
        const char* what;
        DWORD nameRoom;
        bool withData;
        DWORD dataRoom;
        LSTATUS status;
        const char* name;     // the name buffer afterwards
        DWORD nameLength;     // nameLength afterwards
        DWORD dataSize;       // dataSize afterwards
    };
    // The name needs 12 characters with its NUL, and "0.25" needs 5 bytes. When the name does not
    // fit, the buffer and nameLength are left as they were (11 stays 11, 0 stays 0), yet dataSize
    // still reports 5. When only the data is short, the name is filled in and dataSize reports the
    // 5 bytes needed.
    const Case cases[] = {
        {"both buffers fit", 12, true, 5, ERROR_SUCCESS, "soundvolume", 11, 5},
        {"only the size of the data", 12, false, 0, ERROR_SUCCESS, "soundvolume", 11, 5},
        {"no room for the name's NUL", 11, true, 5, ERROR_MORE_DATA, "untouched", 11, 5},
        {"an empty name buffer", 0, true, 5, ERROR_MORE_DATA, "untouched", 0, 5},
        {"data one byte short", 12, true, 4, ERROR_MORE_DATA, "soundvolume", 11, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name buffer starts as "untouched", so a call that writes no name leaves exactly
        // that.
        char name[32] = "untouched";
        BYTE data[16] = {};
        DWORD nameLength = c.nameRoom;
        DWORD dataSize = c.dataRoom;
        DWORD type = 0xFFFF;
        EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, &type, c.withData ? data : nullptr, &dataSize),
                  c.status);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(nameLength, c.nameLength);
        EXPECT_EQ(dataSize, c.dataSize);
        // The data contents are checked only after a successful call that had a buffer.
        if (c.status == ERROR_SUCCESS && c.withData) {
            EXPECT_STREQ(reinterpret_cast<char*>(data), "0.25");
        }
        // The type is checked only in rows where the name was filled in.
        if (std::strcmp(c.name, "soundvolume") == 0) {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        }
    }

    // Name and type alone; the index past the end; bad arguments and keys.
    char name[32];
    DWORD nameLength = sizeof(name);
    // The type, data and size pointers may all be null when only the name is wanted.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "soundvolume");
    nameLength = sizeof(name);
    // There is a single value, so index 1 is already past the end.
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // The largest index must also report the end, not wrap around.
    EXPECT_EQ(RegEnumValueA(key, 0xFFFFFFFFu, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // A null name buffer, a null name length, or data without a size pointer are each rejected.
    EXPECT_EQ(RegEnumValueA(key, 0, nullptr, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumValueA(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    BYTE data[8];
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    DWORD values = 0;
    // HKEY_LOCAL_MACHINE is refused with access denied.
    EXPECT_EQ(RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    char className[4];
    // A class buffer without its length pointer is an invalid parameter.
    EXPECT_EQ(RegQueryInfoKeyA(key, className, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_PARAMETER);

    // A closed handle is no key; a key whose folder went away has no values.
    HKEY closed = nullptr;
    // The handle is opened only to be closed, so its stale value can be passed below.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_READ, &closed), ERROR_SUCCESS);
    RegCloseKey(closed);
    nameLength = sizeof(name);
    EXPECT_EQ(RegEnumValueA(closed, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKeyA(closed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    std::error_code ignored;
    // The key's whole folder tree is deleted while the fixture's handle stays open. The handle is
    // still valid, so both calls answer ERROR_FILE_NOT_FOUND rather than ERROR_INVALID_HANDLE.
    std::filesystem::remove_all(config / "Software", ignored);
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryEnumerationTest, AHugeValuesFileIsReadOnceAndAChangedOneAnew)
{
    // A values file as another program (or a hostile hand) may leave it: a
    // hundred thousand values. Reading them all one by one must take one
    // reading of the file, not one per index.
    const int count = 100000;
    // The values of Software\Maker\Game live in a .registry file in the matching folder under the
    // config folder; SetUp already created that folder.
    const std::string file = config / "Software/Maker/Game/.registry";
    {
        std::string text = "# registry values\n";
        // Each line has the form name=sz:data; for example, value 3 holds "21", which is 3 times
        // 7.
        for (int i = 0; i < count; ++i)
            text += "value" + std::to_string(i) + "=sz:" + std::to_string(i * 7) + "\n";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_QUERY_VALUE, &reader), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(values, static_cast<DWORD>(count));
    int wrong = 0;
    // Mismatches are counted instead of asserted one by one, so a failure gives one number rather
    // than up to a hundred thousand messages.
    for (DWORD index = 0; index < values; ++index) {
        char name[32];
        char data[32];
        DWORD nameLength = sizeof(name);
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueA(reader, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS ||
            type != REG_SZ || std::string(name) != "value" + std::to_string(index) ||
            std::string(data) != std::to_string(index * 7))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);

    // Written anew from outside: what was read
    // before is not answered again.
    {
        // The new content is written to a side file and renamed over the old one, so the file is
        // replaced whole while the reader handle stays open.
        std::FILE* out = std::fopen((file + ".new").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("# registry values\nvalue0=sz:9\n", out);
        std::fclose(out);
        ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
    }
    char name[32];
    char data[32];
    DWORD nameLength = sizeof(name);
    DWORD dataSize = sizeof(data);
    ASSERT_EQ(RegEnumValueA(reader, 0, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                            &dataSize),
              ERROR_SUCCESS);
    // The value now comes from the new file, "9", not the "0" that was read before.
    EXPECT_STREQ(data, "9");
    nameLength = sizeof(name);
    // The new file holds a single value, so index 1 is past the end.
    EXPECT_EQ(RegEnumValueA(reader, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // And a value set through a handle is seen by the other one.
    set({"value0", REG_SZ, sz("10")});
    dataSize = sizeof(data);
    // The reader handle reads the value set through the fixture's handle.
    ASSERT_EQ(RegQueryValueExA(reader, "value0", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dataSize),
              ERROR_SUCCESS);
    EXPECT_STREQ(data, "10");
    RegCloseKey(reader);
}

TEST_F(RegistryEnumerationTest, ValuesSetAgainAsTheyAreLeaveTheFileAlone)
{
    int saves = 0;
    // Each replacement step named "created" is counted as one save of the values file.
    kb2layer::setReplaceStepHook([&saves](const char* step) {
        if (std::strcmp(step, "created") == 0)
            ++saves;
    });
    // One round of the settings manager: a handle of its own, every value
    // set, the handle closed. The saves it made.
    auto round = [this, &saves](const std::vector<Entry>& entries) {
        // A round reports only the saves made during it.
        const int before = saves;
        HKEY writer = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_ALL_ACCESS, &writer),
                  ERROR_SUCCESS);
        for (const Entry& entry : entries)
            EXPECT_EQ(RegSetValueExA(writer, entry.name.c_str(), 0, entry.type,
                                     reinterpret_cast<const BYTE*>(entry.data.data()),
                                     static_cast<DWORD>(entry.data.size())),
                      ERROR_SUCCESS);
        RegCloseKey(writer);
        return saves - before;
    };
    const std::vector<Entry> settings = {{"fullscreen", REG_SZ, sz("true")},
                                         {"soundvolume", REG_SZ, sz("0.5")},
                                         {"version", REG_DWORD, dword(3)},
                                         {"odd", REG_BINARY, std::string("a\0b", 3)}};
    std::vector<Entry> changed = settings;
    changed[0].data = sz("false");
    // Four values set in one round give a single save, not four.
    EXPECT_EQ(round(settings), 1);
    EXPECT_EQ(round(settings), 0) << "nothing changed";
    EXPECT_EQ(round(changed), 1);
    // Enumeration gives back the values in the order they were set, with the same bytes.
    EXPECT_EQ(enumerate(key), changed) << "what was written is what is read";
    EXPECT_EQ(round(changed), 0);

    // Another program writes the file: values equal to what this one wrote
    // last are written again, over the other program's.
    const std::string file = config / "Software/Maker/Game/.registry";
    {
        std::FILE* out = std::fopen((file + ".new").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // The outside file keeps only one value, which differs from what was last written.
        std::fputs("# registry values\nfullscreen=sz:maybe\n", out);
        std::fclose(out);
        ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
    }
    // The file no longer matches what this program wrote, so the round saves once, and afterwards
    // all four values are there again.
    EXPECT_EQ(round(changed), 1);
    EXPECT_EQ(enumerate(key), changed);
    // The hook is cleared because its lambda refers to saves, a local that ends with this test.
    kb2layer::setReplaceStepHook(nullptr);
}
