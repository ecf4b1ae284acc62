// Helpers for the tests of the settings, players and high scores: a private
// per-user world (registry and save folder in fresh temporary folders, a
// fixed application name) and the texts the services look up.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/Paths.h"
#include "tests/support/TempFolder.h"

namespace ServicesTest {

// Points the registry ($XDG_CONFIG_HOME) and the save folder
// ($XDG_DATA_HOME) at a fresh temporary folder and names the application;
// puts everything back when it goes.
class UserWorld {
public:
    explicit UserWorld(const std::string& applicationName = "ServicesGame")
        : m_oldConfig(read("XDG_CONFIG_HOME")), m_oldData(read("XDG_DATA_HOME")), m_root(m_folder.path())
    {
        std::filesystem::create_directories(m_root + "/config");
        std::filesystem::create_directories(m_root + "/data");
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        Kb2::setApplicationName(applicationName);
        Kb2::resetSaveFolderCache();
    }
    ~UserWorld()
    {
        restore("XDG_CONFIG_HOME", m_oldConfig);
        restore("XDG_DATA_HOME", m_oldData);
        Kb2::setApplicationName("<untitled>");
        Kb2::resetSaveFolderCache();
    }
    UserWorld(const UserWorld&) = delete;
    UserWorld& operator=(const UserWorld&) = delete;

    const std::string& root() const { return m_root; }
    // Puts a file where the data folder was (the folder moved aside), so
    // that no save folder can be had, as at a start in a home that may not
    // be written; clearWay puts the folder back.
    void blockSaveFolder() const
    {
        std::filesystem::rename(m_root + "/data", m_root + "/data.away");
        std::ofstream(m_root + "/data") << "in the way";
        Kb2::resetSaveFolderCache();
    }
    void clearWay() const
    {
        std::filesystem::remove(m_root + "/data");
        std::filesystem::rename(m_root + "/data.away", m_root + "/data");
    }
    // The game's save folder.
    std::string saveFolder() const { return Kb2::getSaveFolder(); }
    std::string playersFolder() const { return saveFolder() + "/players"; }

private:
    static std::pair<bool, std::string> read(const char* name)
    {
        const char* value = std::getenv(name);
        return {value != nullptr, value ? value : ""};
    }
    static void restore(const char* name, const std::pair<bool, std::string>& value)
    {
        if (value.first)
            ::setenv(name, value.second.c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::pair<bool, std::string> m_oldConfig;
    std::pair<bool, std::string> m_oldData;
    TestSupport::TempFolder m_folder;
    const std::string& m_root;
};

// The basic properties as the instance, for the text lookups; released with
// this object.
class Texts {
public:
    Texts() { m_texts = Kb2::BasicProperties::createInstance(); }
    ~Texts() { Kb2::BasicProperties::releaseInstance(); }
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

    void set(const std::string& key, const std::string& text) { m_texts->texts()[key] = text; }

private:
    Kb2::BasicProperties* m_texts;
};

// A link that leads to no file in a saved file's place, and what the
// program says it is.
struct BrokenLink {
    std::string linkTo;
    std::string said;
};

// The two kinds, for the file: a link to a file in a folder that is not
// there (`away`, a folder not mounted now), and a link to itself.
inline std::vector<BrokenLink> brokenLinks(const std::string& file, const std::string& away)
{
    return {{away, "it is a link that names nothing ('" + away + "')"},
            {file, "it is a link that leads round in a loop"}};
}

// Puts a link to `linkTo` in the file's place, whatever was there.
inline void linkInPlace(const std::string& file, const std::string& linkTo)
{
    std::filesystem::remove(file);
    std::filesystem::create_symlink(linkTo, file);
}

inline bool isFile(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

inline bool isFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace ServicesTest
