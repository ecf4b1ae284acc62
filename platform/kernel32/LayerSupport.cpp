/*
 * Shared Win32-style services for the layer. It keeps a per-thread last-error code and a
 * process-wide table mapping handle values to shared kernel objects. It also converts between
 * UTF-8 and wide or UTF-32 text, and resolves Windows-style paths onto a case-sensitive file
 * system. Smaller pieces convert timespec to FILETIME, find the home and user folders, read a
 * monotonic clock and map errno values to Win32 error codes. CloseHandle removes a table entry,
 * and the object is destroyed once the last lookup result holding it is gone.
 */
#include "platform/kernel32/LayerSupport.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel32/kernel32.h"

namespace kb2layer {

namespace {

// One per thread, so a failure on one thread never overwrites another thread's GetLastError.
thread_local DWORD t_lastError = 0;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values start at 0x1000 and step by 4. They are never zero, and a closed value is not
    // handed out again.
    uintptr_t next = 0x1000;
};

HandleTable& handleTable()
{
    // Never destroyed: handles may still be closed by threads that end
    // while the program exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

// The default for objects that cannot be waited on: it fails as if the handle were invalid.
DWORD KernelObject::wait(DWORD)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE registerHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle)
{
    HandleTable& table = handleTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end())
        return nullptr;
    // A copy of the shared pointer, so the object outlives a concurrent CloseHandle while the
    // caller still uses it.
    return it->second;
}

bool releaseHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& table = handleTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.objects.end())
            return false;
        // Moved out so the destructor runs after the lock is dropped; a destructor that touches
        // the table would otherwise lock the same non-recursive mutex twice.
        object = std::move(it->second);
        table.objects.erase(it);
    }
    // The object dies here, outside the table's lock.
    return true;
}

// Each bad sequence becomes one U+FFFD and clears *valid. Example: C3 28 gives U+FFFD, then '(',
// because 28 is no continuation byte. Lead bytes C0, C1 and F5 to FF are rejected outright.
std::u32string decodeUtf8(const char* bytes, size_t length, bool* valid)
{
    std::u32string out;
    // There are never more code points than bytes.
    out.reserve(length);
    bool ok = true;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t minimum;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
            minimum = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ok = false;
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        // Stops at the first byte that is not a continuation, so a truncated sequence does not
        // swallow the next character.
        while (got < extra && j < length && (s[j] & 0xC0) == 0x80) {
            cp = (cp << 6) | (s[j] & 0x3F);
            ++j;
            ++got;
        }
        if (got < extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ok = false;
            // A truncated sequence resumes at the byte that broke it. A complete but overlong,
            // surrogate or out-of-range one, such as E0 80 80, skips all its bytes.
            i = (got < extra) ? j : i + 1 + extra;
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    if (valid)
        *valid = ok;
    return out;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // Kb2EncodeUtf8 would encode up to 0x1FFFFF and surrogates, so clamping here keeps the output
    // valid UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    char bytes[4];
    out.append(bytes, static_cast<size_t>(Kb2EncodeUtf8(cp, bytes)));
}

std::string wideToUtf8(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text)
        appendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::u32string decoded = decodeUtf8(text.data(), text.size());
    // Malformed input is replaced silently; the caller gets no validity flag.
    return std::wstring(decoded.begin(), decoded.end());
}

namespace {

bool pathExists(const std::string& path)
{
    struct stat st;
    // lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in folder `dir` that equals `part` without regard to case, or
// empty text when there is none. The first match in name order wins, so the
// answer does not depend on the order the file system lists entries in.
std::string findCaseless(const std::string& dir, const std::string& part)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::string();
    std::string best;
    while (struct dirent* entry = ::readdir(d)) {
        if (equalsIgnoringAsciiCase(entry->d_name, part)) {
            // Example: with both "README" and "readme" present, "README" wins because 'R' sorts
            // before 'r'.
            if (best.empty() || best > entry->d_name)
                best = entry->d_name;
        }
    }
    ::closedir(d);
    return best;
}

} // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded; bytes 0x80 and above must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string nativePath(const std::string& path)
{
    std::string p = path;
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    // A path that already exists is returned without scanning any folder.
    if (p.empty() || pathExists(p))
        return p;

    std::vector<std::string> parts;
    size_t start = 0;
    // The <= yields an empty part for a leading or trailing slash, so "/a/b" splits into "", "a",
    // "b" and rejoins with its slashes intact.
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        parts.push_back(p.substr(start, slash - start));
        start = slash + 1;
    }

    std::string result;
    bool searching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string base = result;
        if (i > 0)
            result += '/';
        // Once a component cannot be found, nothing below it can exist, so the rest is copied as
        // written.
        if (!searching || part.empty() || part == "." || part == "..") {
            result += part;
            continue;
        }
        if (pathExists(result + part)) {
            result += part;
            continue;
        }
        // For "/Data" at i = 1, base is empty, so the root "/" is searched. A relative first part
        // has an empty dir, which findCaseless reads as ".".
        std::string dir = base.empty() && i > 0 ? std::string("/") : base;
        std::string match = findCaseless(dir, part);
        if (match.empty()) {
            searching = false;
            result += part;
        } else {
            result += match;
        }
    }
    return result;
}

void toFileTime(const struct timespec& time, FILETIME& out)
{
    const int64_t kSecondsFrom1601To1970 = 11644473600;
    uint64_t value = 0;
    // FILETIME counts 100 ns ticks since 1601; times before 1601 become 0.
    if (time.tv_sec >= -kSecondsFrom1601To1970)
        value = static_cast<uint64_t>(time.tv_sec + kSecondsFrom1601To1970) * 10000000ull +
                static_cast<uint64_t>(time.tv_nsec) / 100;
    out.dwLowDateTime = static_cast<DWORD>(value);
    out.dwHighDateTime = static_cast<DWORD>(value >> 32);
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // No usable $HOME: the user's entry in the password database.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no limit, hence the 16 KB fallback.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // The buffer doubles while the entry does not fit, stopping once it reaches 1 MB.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

std::string userFolder(const char* variable, const char* belowHome)
{
    // A relative (or empty) value is no value at all.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    std::string home = homeFolder();
    // Without a home folder the result is empty rather than a relative path.
    if (home.empty())
        return home;
    if (home.back() != '/')
        home += '/';
    return home + belowHome;
}

uint64_t monotonicNanoseconds()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t monotonicMilliseconds()
{
    // Truncates, so 1,999,999 ns reads as 1 ms.
    return monotonicNanoseconds() / 1000000ull;
}

void setLastErrorFromErrno(int error)
{
    DWORD code;
    switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case EMFILE:
    case ENFILE: code = ERROR_TOO_MANY_OPEN_FILES; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    case EBADF: code = ERROR_INVALID_HANDLE; break;
    case ENOSPC: code = ERROR_WRITE_FAULT; break;
    case EINVAL: code = ERROR_INVALID_PARAMETER; break;
    // Any errno not listed maps to ERROR_INVALID_FUNCTION.
    default: code = ERROR_INVALID_FUNCTION; break;
    }
    t_lastError = code;
}

} // namespace kb2layer

DWORD WINAPI GetLastError()
{
    return kb2layer::t_lastError;
}

void WINAPI SetLastError(DWORD error)
{
    kb2layer::t_lastError = error;
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    // Unknown values and handles already closed both fail, so closing a handle twice fails the
    // second time.
    if (!kb2layer::releaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Writes 1 to 4 bytes and returns the count, so out needs room for 4. Code points of 0x200000 or
// more write nothing and return 0. Surrogates are encoded as given.
int Kb2EncodeUtf8(DWORD cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp < 0x200000) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}
