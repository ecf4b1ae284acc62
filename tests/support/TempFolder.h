// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when it goes. The path is empty when no folder could
// be made. entryNames lists what a folder holds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace TestSupport {

class TempFolder {
public:
    // The folder's name starts with the prefix and ends in six random
    // characters.
    explicit TempFolder(const std::string& prefix = "kb2-test-")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        const char* made = ::mkdtemp(pattern.data());
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The names of the entries in a folder (not of those below them).
inline std::set<std::string> entryNames(const std::string& folder)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

} // namespace TestSupport
