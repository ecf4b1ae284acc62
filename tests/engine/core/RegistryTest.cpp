/*
 * Tests for settings stored as values under registry-style keys through the advapi32 layer, with a
 * temporary folder as XDG_CONFIG_HOME. The fixture sets the application name before each test and
 * resets it afterwards. read and readInt call the key API directly to see what was actually
 * stored. The cases cover how a full name splits into a key and a value name, when assignment
 * writes, how text is stored, and what happens when nothing can be written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/RegistryInt.h"
#include "engine/core/RegistryString.h"
#include "platform/advapi32/advapi32.h"
#include "tests/support/TempFolder.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary folder as its config home, and the application name
        // fixes the root key path that the tests expect.
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        Kb2::setApplicationName("Game");
    }
    void TearDown() override
    {
        // Restores the default name so tests that follow do not inherit "Game".
        Kb2::setApplicationName("<untitled>");
    }

    // Reads a value the way the settings are read back.
    static bool read(const std::string& key, const std::string& name, DWORD& type, std::string& bytes)
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        char buffer[256];
        DWORD size = sizeof(buffer);
        bool ok = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                  ERROR_SUCCESS;
        RegCloseKey(handle);
        // On failure bytes is left empty; on success it holds exactly size bytes, which for text
        // includes the terminator.
        bytes.assign(buffer, ok ? size : 0);
        return ok;
    }

    static int32_t readInt(const std::string& key, const std::string& name)
    {
        DWORD type = 0;
        std::string bytes;
        // -12345 marks a missing value or one that is not a 4-byte DWORD, and no test writes that
        // number.
        if (!read(key, name, type, bytes) || type != REG_DWORD || bytes.size() != 4)
            return -12345;
        int32_t v;
        std::memcpy(&v, bytes.data(), 4);
        return v;
    }

    TestSupport::TempFolder m_folder;
    // Refers into m_folder, which is declared first, so the folder exists before the reference is
    // taken.
    const std::string& m_config = m_folder.path();
};

} // namespace

TEST_F(RegistryTest, FullNamesSplitIntoKeyAndValue)
{
    struct Case {
        std::string full, key, value;
    };
    // Either slash kind separates the parts, a trailing separator is dropped, and the last part
    // becomes the value name, so "a/b/c/" gives key "a\\b" and value "c"; a single part leaves the
    // key empty.
    const Case cases[] = {
        {"a/b/c/", "a\\b", "c"},
        {"x", "", "x"},
        {"Software\\Brackwater\\Game\\fullscreen", "Software\\Brackwater\\Game", "fullscreen"},
        {"Software/Brackwater/Game/fullscreen", "Software\\Brackwater\\Game", "fullscreen"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Kb2::RegistryInt value(c.full);
        EXPECT_EQ(value.getKeyPath(), c.key) << c.full;
        EXPECT_EQ(value.getValueName(), c.value) << c.full;
    }
    // The root path ends with the application name set in SetUp.
    EXPECT_EQ(Kb2::RegistryBase::rootKeyPath(), "Software\\Brackwater\\Game");
}

TEST_F(RegistryTest, AssigningWritesOnlyChanges)
{
    const std::string key = Kb2::RegistryBase::rootKeyPath();
    Kb2::RegistryInt volume(key + "/musicvolume");
    EXPECT_FALSE(volume.isWritten());
    volume = 0; // unchanged from construction: nothing written
    EXPECT_FALSE(volume.isWritten());
    // -12345 shows that nothing was stored.
    EXPECT_EQ(readInt(key, "musicvolume"), -12345);

    volume = 80;
    EXPECT_TRUE(volume.isWritten());
    EXPECT_EQ(readInt(key, "musicvolume"), 80);

    // Someone else changes the stored value; assigning the same value again
    // does not write, unless forced.
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &handle), ERROR_SUCCESS);
    DWORD other = 7;
    RegSetValueExA(handle, "musicvolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&other), 4);
    RegCloseKey(handle);
    volume = 80;
    EXPECT_EQ(readInt(key, "musicvolume"), 7);
    // With force set, assigning writes even when the value has not changed.
    volume.setForce(true);
    volume = 80;
    EXPECT_EQ(readInt(key, "musicvolume"), 80);

    volume = -3;
    // A negative value round-trips through the 4-byte DWORD.
    EXPECT_EQ(readInt(key, "musicvolume"), -3);
}

TEST_F(RegistryTest, TextValuesKeepTheirTerminator)
{
    const std::string key = Kb2::RegistryBase::rootKeyPath();
    Kb2::RegistryString url(key + "\\moregamesurl", "http://default.invalid/");
    // The default is kept separately; getValue starts empty, not at the default.
    EXPECT_EQ(url.getDefault(), "http://default.invalid/");
    EXPECT_EQ(url.getValue(), "");
    url = "http://x.invalid/?a=1";
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(read(key, "moregamesurl", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Text is stored as REG_SZ with its trailing NUL byte included.
    EXPECT_EQ(bytes, std::string("http://x.invalid/?a=1") + '\0');

    // The empty text is one terminating byte.
    Kb2::RegistryString empty(key + "/empty", "");
    // Force is needed because "" equals the starting value, and without it nothing would be
    // written.
    empty.setForce(true);
    empty = "";
    EXPECT_TRUE(empty.isWritten());
    ASSERT_TRUE(read(key, "empty", type, bytes));
    EXPECT_EQ(bytes, std::string(1, '\0'));
}

TEST_F(RegistryTest, UnwritableStoreLeavesWrittenClear)
{
    // The config folder is a file: no key can be made.
    std::filesystem::remove_all(m_config);
    std::FILE* f = std::fopen(m_config.c_str(), "w");
    std::fclose(f);
    Kb2::RegistryInt value(Kb2::RegistryBase::rootKeyPath() + "/x");
    value = 5;
    // The failed write leaves isWritten false, but the in-memory value still becomes 5.
    EXPECT_FALSE(value.isWritten());
    EXPECT_EQ(value.getValue(), 5);
    // Puts a directory back at the config path for the fixture's folder to clean up.
    std::filesystem::remove(m_config);
    std::filesystem::create_directory(m_config);
}
