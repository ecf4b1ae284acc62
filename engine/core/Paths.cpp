#include "engine/core/Paths.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/FileArchive.h"
#include "engine/core/WideText.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/kernel32/kernel32.h"
#include "platform/msvcrt/msvcrt.h"
#include "platform/shell32/shell32.h"

namespace Kb2 {

namespace {

std::mutex g_saveMutex;

std::string& saveRootCache()
{
    static std::string* cache = new std::string;
    return *cache;
}

std::string& saveFolderCache()
{
    static std::string* cache = new std::string;
    return *cache;
}

bool applicationDataFolder(char* buffer)
{
    return SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE) == 1 ||
           SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE) == 1;
}

const std::vector<std::string>& reservedNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {"CON", "PRN", "AUX", "CLOCK$", "NUL"};
        for (char d = '0'; d <= '9'; ++d)
            list.push_back(std::string("COM") + d);
        for (char d = '0'; d <= '9'; ++d)
            list.push_back(std::string("LPT") + d);
        return list;
    }();
    return names;
}

bool isReservedName(const std::string& text)
{
    for (const std::string& name : reservedNames()) {
        if (text.compare(0, name.size(), name) == 0 && (text.size() == name.size() || text[name.size()] == '.'))
            return true;
    }
    return false;
}

bool isNeverKept(unsigned char c)
{
    static const char kNeverKept[] = "*+#:?[]|<>/\\\"";
    return c != 0 && std::strchr(kNeverKept, c) != nullptr;
}

std::string cutAtLastSeparator(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool fileExists(const std::string& path)
{
    HANDLE h = CreateFileW(utf8ToWide(path).c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

FILE* openFile(const std::string& path, const char* mode)
{
    return _wfopen(utf8ToWide(path).c_str(), utf8ToWide(mode ? mode : "").c_str());
}

FILE* openFile(const std::string& path, const char* mode, std::string* notAFile)
{
    if (notAFile)
        notAFile->clear();
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    FILE* file = openFile(path, mode);
    if (!file && notAFile)
        *notAFile = kb2layer::lastNotAFile();
    return file;
}

std::string notAFile(const std::string& path)
{
    return path.empty() ? std::string() : kb2layer::notAFileAt(toNativePath(path));
}

void createDirectories(const std::string& path)
{
    if (path.empty())
        return;
    OFSTRUCT info;
    if (OpenFile(path.c_str(), &info, OF_EXIST) == HFILE_ERROR) {
        size_t last = path.find_last_of("/\\");
        if (last != std::string::npos && last >= 1)
            createDirectories(path.substr(0, last));
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

bool deleteDirectory(const std::string& path)
{
    if (path.size() < 2)
        return false;
    std::string folder = path;
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(utf8ToWide(folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        std::string name = wideToUtf8(entry.cFileName).bytes();
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name != "." && name != "..")
                ok = deleteDirectory(folder + name) && ok;
        } else {
            ok = DeleteFileW(utf8ToWide(folder + name).c_str()) != FALSE && ok;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return RemoveDirectoryA(path.c_str()) != FALSE && ok;
}

std::string getCurrentDirectory()
{
    // MAX_PATH + 1 units first; a longer folder (possible here) gets the
    // size the call asks for.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n >= buffer.size())
        return std::string();
    return wideToUtf8(std::wstring(buffer.data(), n)).bytes();
}

std::string getModuleFileName()
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    while (n == buffer.size() && buffer.size() < 65536) {
        buffer.resize(buffer.size() * 4);
        n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    if (n == 0 || n >= buffer.size())
        return std::string();
    return wideToUtf8(std::wstring(buffer.data(), n)).bytes();
}

std::string getModuleDirectory()
{
    return cutAtLastSeparator(getModuleFileName());
}

std::string toNativePath(const std::string& path)
{
    std::string out = path;
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::string normalizePath(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::string out = toNativePath(path);
    size_t pos;
    while ((pos = out.find("//")) != std::string::npos)
        out.erase(pos, 1);
    // Remove "./" only where it is a whole segment.
    pos = 0;
    while ((pos = out.find("./", pos)) != std::string::npos) {
        if (pos == 0 || out[pos - 1] == '/')
            out.erase(pos, 2);
        else
            ++pos;
    }
    return out;
}

std::string collapsePath(const std::string& path)
{
    std::string out = normalizePath(path);
    if (!out.empty() && out[0] == '/')
        out.erase(0, 1);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string directoryOf(const std::string& path)
{
    if (path.empty())
        return path;
    std::string normal = normalizePath(path);
    size_t slash = normal.rfind('/');
    return slash == std::string::npos ? std::string() : normal.substr(0, slash);
}

std::string fileExtension(const std::string& path)
{
    if (path.empty())
        return std::string();
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    std::string out = path.substr(dot + 1);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string resolveFileName(uint32_t& flags, const std::string& name)
{
    if (flags & LOAD_USE_DEFAULTS)
        flags = static_cast<uint32_t>(FileArchive::getDefaultFlags());
    if (flags & LOAD_SCRAMBLED)
        return name + ".!";
    return name;
}

std::string escapeFileName(const std::string& text)
{
    bool reserved = isReservedName(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool escape = c < 0x20 || (c >= 0x7F && c <= 0xBF) || isNeverKept(c) ||
                      (i == 0 && (reserved || c == '.' || c == ' '));
        if (escape) {
            char buffer[4];
            std::snprintf(buffer, sizeof(buffer), "#%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string getSaveRoot()
{
    std::lock_guard<std::mutex> lock(g_saveMutex);
    std::string& cache = saveRootCache();
    if (!cache.empty())
        return cache;
    char folder[MAX_PATH + 1] = {0};
    if (!applicationDataFolder(folder))
        return cache;
    std::string root = folder;
    if (root.empty() || root.back() != '\\')
        root += '/';
    root += "Brackwater/Games";
    createDirectories(root);
    cache = normalizePath(root);
    return cache;
}

std::string getSaveFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_saveMutex);
        if (!saveFolderCache().empty())
            return saveFolderCache();
    }
    std::string root = getSaveRoot();
    std::lock_guard<std::mutex> lock(g_saveMutex);
    std::string& cache = saveFolderCache();
    if (!cache.empty())
        return cache;
    // No root, no folder: left empty, so it is tried again next time.
    if (root.empty())
        return cache;
    cache = root + "/" + escapeFileName(getApplicationName());
    CreateDirectoryA(cache.c_str(), nullptr);
    return cache;
}

bool grantEveryoneAccess(const std::string&)
{
    // Save files live in the user's own folder with the user's default
    // permissions; access is never widened, so nothing is asked of the
    // library beyond its presence.
    return GetModuleHandleA("advapi32.dll") != nullptr;
}

void resetSaveFolderCache()
{
    std::lock_guard<std::mutex> lock(g_saveMutex);
    saveRootCache().clear();
    saveFolderCache().clear();
}

} // namespace Kb2
