#include "engine/core/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/FileArchive.h"
#include "engine/core/SystemServices.h"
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

// Whether the player was told that this run has no save folder.
std::atomic<bool> g_noSaveFolderTold{false};

// Whether this run found no save folder (under the save lock). It keeps to
// that for the rest of the run: a folder that can be had later is not
// used, so nothing is written over saves that the run never read.
bool g_noSaveFolder = false;

bool applicationDataFolder(char* buffer)
{
    return SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE) == 1 ||
           SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE) == 1;
}

bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Why the folder is not there after it was made with its parents: the
// first part of the path that is not a folder and cannot be made.
std::string whyNoFolder(const std::string& path)
{
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!isFolder(part)) {
            if (GetFileAttributesW(utf8ToWide(part).c_str()) != INVALID_FILE_ATTRIBUTES)
                return "'" + part + "' is a file, not a folder";
            errno = 0;
            if (!CreateDirectoryA(part.c_str(), nullptr))
                return "'" + part + "' could not be made: " +
                       (errno != 0 ? std::strerror(errno) : std::string("the system refused it"));
        }
        if (end == std::string::npos)
            return "it could not be made";
    }
}

// Said once a run: saves would otherwise go nowhere without a word.
void tellNoSaveFolder(const std::string& why)
{
    if (g_noSaveFolderTold.exchange(true))
        return;
    showMessageBox("The players and scores of this run cannot be kept: " + why +
                       ". The game goes on, but no player or score is saved in this run, even if the folder can be "
                       "made later. Setting XDG_DATA_HOME to a folder you may write to keeps them next time.",
                   "Saved data");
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
    if (!file && notAFile) {
        // The open's errno stays the caller's to read.
        const int error = errno;
        *notAFile = kb2layer::lastNotAFile();
        errno = error;
    }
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

namespace {

// The save root, made when missing; empty, with the reason in `why`, when no
// application-data folder can be had or the root cannot be made there.
// Called with the save lock held.
std::string findSaveRoot(std::string& why)
{
    std::string& cache = saveRootCache();
    if (!cache.empty())
        return cache;
    // The folders the game keeps its saves in, below the application-data
    // folder; a path the system takes holds them all, or no save is kept.
    const std::string own = "Brackwater/Games/" + escapeFileName(getApplicationName());
    const std::string tooLong = "the path of the folder for saved games ('" + own +
                                "' in the folder XDG_DATA_HOME names) is longer than the system takes (" +
                                std::to_string(KB2_SHELL_FOLDER_PATH_SIZE - 1) + " characters)";
    char folder[KB2_SHELL_FOLDER_PATH_SIZE] = {0};
    if (!applicationDataFolder(folder)) {
        why = GetLastError() == ERROR_FILENAME_EXCED_RANGE
                  ? tooLong
                  : "no folder for saved games is known (neither XDG_DATA_HOME nor the home folder names one that "
                    "can be used)";
        return cache;
    }
    std::string root = folder;
    if (root.empty() || root.back() != '\\')
        root += '/';
    if (normalizePath(root + own).size() >= KB2_SHELL_FOLDER_PATH_SIZE) {
        why = tooLong;
        return cache;
    }
    root += "Brackwater/Games";
    createDirectories(root);
    // A root that could not be made is no root: saves never go anywhere
    // else, and the next call tries again.
    if (!isFolder(root)) {
        why = "the folder for saved games '" + normalizePath(root) + "' could not be made (" +
              whyNoFolder(normalizePath(root)) + ")";
        return cache;
    }
    cache = normalizePath(root);
    return cache;
}

} // namespace

std::string getSaveRoot()
{
    std::lock_guard<std::mutex> lock(g_saveMutex);
    std::string why;
    return findSaveRoot(why);
}

std::string getSaveFolder()
{
    std::string why;
    {
        std::lock_guard<std::mutex> lock(g_saveMutex);
        std::string& cache = saveFolderCache();
        if (!cache.empty() || g_noSaveFolder)
            return cache;
        const std::string root = findSaveRoot(why);
        if (!root.empty()) {
            const std::string game = root + "/" + escapeFileName(getApplicationName());
            CreateDirectoryA(game.c_str(), nullptr);
            if (isFolder(game)) {
                cache = game;
                return cache;
            }
            why = "the folder for saved games '" + game + "' could not be made (" + whyNoFolder(game) + ")";
        }
        g_noSaveFolder = true;
    }
    // No folder, for the whole run: the callers keep nothing (never in a
    // folder relative to the data).
    tellNoSaveFolder(why);
    return std::string();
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
    g_noSaveFolder = false;
    g_noSaveFolderTold = false;
}

} // namespace Kb2
