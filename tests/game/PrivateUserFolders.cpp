// The game's test program never works on the files of the person running
// it: before any test starts, its registry ($XDG_CONFIG_HOME), save folder
// ($XDG_DATA_HOME), caches and lock folder ($XDG_RUNTIME_DIR) point into a
// fresh temporary folder of this process, removed when the process ends.
// Copies of the game that a test starts inherit these. A test that wants a
// user of its own still sets its own folders (GameProgram does, per run).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateUserFolders {
public:
    PrivateUserFolders() : m_owner(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kb2-game-tests-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        m_folder = pattern;
        const char* const names[][2] = {{"XDG_CONFIG_HOME", "/config"},
                                        {"XDG_DATA_HOME", "/data"},
                                        {"XDG_CACHE_HOME", "/cache"},
                                        {"XDG_RUNTIME_DIR", "/run"}};
        for (const auto& name : names) {
            std::string path = m_folder + name[1];
            std::error_code ignored;
            std::filesystem::create_directories(path, ignored);
            ::setenv(name[0], path.c_str(), 1);
        }
    }
    ~PrivateUserFolders()
    {
        // A forked child that ends through exit() leaves the folder to its
        // parent.
        if (m_folder.empty() || ::getpid() != m_owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

private:
    pid_t m_owner;
    std::string m_folder;
};

const PrivateUserFolders privateUserFolders;

} // namespace
