// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kb2-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder.
        char* made = ::mkdtemp(pattern.data());
        // On failure the path stays empty, which tests check before using it.
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Joins with a plain "/" and does not check the name, so "a/b" names a nested path.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
