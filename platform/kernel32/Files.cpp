// Files, folders, folder listings, the current folder and the module path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel32/CdDevices.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/kernel32/kernel32.h"

using kb2layer::nativePath;
using kb2layer::setLastErrorFromErrno;
using kb2layer::toFileTime;

namespace {

// The handle's open descriptor, closed when the object is destroyed; -1 leaves nothing to close.
class FileObject : public kb2layer::KernelObject {
public:
    explicit FileObject(int fd) : fd(fd) {}
    ~FileObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// A listing taken whole by FindFirstFileW. The three vectors run in parallel with one entry per
// matching name, and next is the index FindNextFileW gives out.
class FindObject : public kb2layer::KernelObject {
public:
    std::vector<std::string> names;
    std::vector<struct stat> stats;
    std::vector<bool> statOk;
    size_t next = 0;
};

// Turns an access mask and a creation disposition into open flags for a UTF-8 path. The last error
// is set on success as well as on failure.
HANDLE createFile(const std::string& utf8Name, DWORD access, DWORD disposition)
{
    if (utf8Name.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = nativePath(utf8Name);
    struct stat st;
    // The file is looked at first, following links, so that a folder can be refused and an
    // existing file reported for CREATE_ALWAYS and OPEN_ALWAYS.
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        // Opening a folder as a file fails, as on the system this stands in for.
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    int flags = O_CLOEXEC;
    // GENERIC_ALL counts as both reading and writing.
    bool reading = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool writing = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    if (reading && writing)
        flags |= O_RDWR;
    else if (writing)
        flags |= O_WRONLY;
    else if (reading)
        flags |= O_RDONLY;
    else
        flags |= O_PATH; // no access rights: an existence query

    switch (disposition) {
    // CREATE_NEW fails on an existing file through O_EXCL. OPEN_EXISTING fails on a missing one,
    // because nothing asks to create it.
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncating needs write access; without it the call is refused before anything is opened.
        if (!writing) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if ((flags & O_PATH) && (flags & O_CREAT)) {
        // Creating without access rights: open for reading so the file is made.
        flags &= ~O_PATH;
        flags |= O_RDONLY;
    }
    if ((flags & O_PATH) && (flags & O_TRUNC))
        flags &= ~O_TRUNC;

    int fd = -1;
    if (flags & O_PATH) {
        // An existence query opens nothing and so never waits.
        fd = ::open(path.c_str(), flags, 0666);
    } else {
        // Only a regular file: a named pipe would keep the open waiting,
        // and a device or socket is no file to read or write.
        fd = kb2layer::openRegularFile(path, flags & ~O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        setLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // CREATE_ALWAYS and OPEN_ALWAYS report an existing file this way.
    if (exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS))
        SetLastError(ERROR_ALREADY_EXISTS);
    else
        SetLastError(ERROR_SUCCESS);
    return kb2layer::registerHandle(std::make_shared<FileObject>(fd));
}

// A link is checked first, since the stat comes from lstat, so a link to a folder is a reparse
// point.
DWORD attributesOf(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return FILE_ATTRIBUTE_NORMAL;
}

// Matches by backtracking: on a mismatch after a "*", the star takes one more character of the
// name and matching goes on after it. For "*.txt" against "a.b.txt", the star grows until it
// covers "a.b".
bool matchesPattern(const char* pattern, const char* name)
{
    // "*" and "?" wildcards, without regard to ASCII case.
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = pattern++;
            starN = name;
        } else if (*pattern == '?' ||
                   (*pattern && lower(static_cast<unsigned char>(*pattern)) ==
                                    lower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// An entry whose look failed gets only its name and the normal attribute, with zero times and
// size.
void fillFindData(const FindObject& find, size_t index, LPWIN32_FIND_DATAW data)
{
    std::memset(data, 0, sizeof(*data));
    const struct stat& st = find.stats[index];
    if (find.statOk[index]) {
        data->dwFileAttributes = attributesOf(st);
        // The creation time is given the modification time, as stat offers no creation time here.
        toFileTime(st.st_mtim, data->ftCreationTime);
        toFileTime(st.st_atim, data->ftLastAccessTime);
        toFileTime(st.st_mtim, data->ftLastWriteTime);
        // Only a regular file reports a size, and the 64-bit size is split into low and high
        // halves.
        uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        data->nFileSizeLow = static_cast<DWORD>(size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    } else {
        data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    std::wstring wide = kb2layer::utf8ToWide(find.names[index]);
    // Names are cut to MAX_PATH - 1 wide characters so that the terminator fits.
    size_t n = wide.size() < MAX_PATH - 1 ? wide.size() : MAX_PATH - 1;
    wide.copy(data->cFileName, n);
    data->cFileName[n] = 0;
}

// A buffer that is too small gets what fits and the size needed, terminator included. Otherwise
// the length without the terminator is returned. For "/tmp", size 4 returns 5 and size 5 returns
// 4.
DWORD copyOut(const std::string& utf8, DWORD size, LPWSTR buffer)
{
    std::wstring wide = kb2layer::utf8ToWide(utf8);
    if (wide.size() + 1 > size) {
        if (buffer && size > 0) {
            wide.copy(buffer, size - 1);
            buffer[size - 1] = 0;
        }
        return static_cast<DWORD>(wide.size() + 1);
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

// Returns the running program's path from /proc/self/exe, or empty when it cannot be read.
// readlink adds no terminator, so the length it returns makes the string.
std::string modulePath()
{
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

} // namespace

// Share mode, security, flags and template are ignored; only access and disposition count.
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE)
{
    return createFile(kb2layer::wideToUtf8(fileName), desiredAccess, creationDisposition);
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE)
{
    // A "\\.\X:" name opens a CD drive instead of a file, and only through the narrow form.
    if (Kb2IsCdDevicePath(fileName))
        return Kb2OpenCdDevice(fileName);
    // A null name becomes empty, which createFile refuses as path not found.
    return createFile(fileName ? fileName : "", desiredAccess, creationDisposition);
}

// Keeps reading until the count is met or the end of file is reached, so a short read does not end
// the call. At end of file it returns TRUE with fewer bytes.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED)
{
    if (bytesRead)
        *bytesRead = 0;
    auto object = kb2layer::lookup<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char* out = static_cast<char*>(buffer);
    DWORD total = 0;
    while (total < bytesToRead) {
        ssize_t n = ::read(object->fd, out + total, bytesToRead - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno(errno);
            // Bytes already read are still reported when an error stops the loop.
            if (bytesRead)
                *bytesRead = total;
            return FALSE;
        }
        if (n == 0)
            break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                      LPOVERLAPPED)
{
    if (bytesWritten)
        *bytesWritten = 0;
    auto object = kb2layer::lookup<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* in = static_cast<const char*>(buffer);
    DWORD total = 0;
    // Retries after an interrupted call until every byte is written. On an error, the count
    // written so far is reported.
    while (total < bytesToWrite) {
        ssize_t n = ::write(object->fd, in + total, bytesToWrite - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno(errno);
            if (bytesWritten)
                *bytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten)
        *bytesWritten = total;
    return TRUE;
}

// The low 32 bits are returned and the high ones go to fileSizeHigh.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    auto object = kb2layer::lookup<FileObject>(file);
    struct stat st;
    if (!object || ::fstat(object->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // Setting success here is what tells a real size equal to INVALID_FILE_SIZE apart from a
    // failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod)
{
    auto object = kb2layer::lookup<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With distanceHigh, the two halves form one signed 64-bit offset; without it, the 32-bit
    // distance is sign-extended. A low half of 0xFFFFFFFF with high 0 gives 4294967295, but alone
    // it gives -1.
    int64_t offset = distanceHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                static_cast<uint32_t>(distance))
                         : static_cast<int64_t>(distance);
    // Any move method other than FILE_CURRENT and FILE_END counts from the start.
    int whence = moveMethod == FILE_CURRENT ? SEEK_CUR : moveMethod == FILE_END ? SEEK_END : SEEK_SET;
    off_t result = ::lseek(object->fd, static_cast<off_t>(offset), whence);
    if (result < 0) {
        setLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    // The high half of the new position goes back through distanceHigh, and the low half is
    // returned.
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(result) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(result);
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName)
{
    struct stat st;
    std::string path = nativePath(fileName ? fileName : "");
    // lstat is used, so a link reports as a reparse point rather than as what it points to.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno(path.empty() ? ENOENT : errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(st);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName)
{
    return GetFileAttributesA(kb2layer::wideToUtf8(fileName).c_str());
}

HFILE WINAPI OpenFile(LPCSTR fileName, LPOFSTRUCT reOpenBuff, UINT style)
{
    if (reOpenBuff) {
        // The record is cleared and sized whatever the outcome, so its error code stays 0 unless
        // the open fails.
        std::memset(reOpenBuff, 0, sizeof(*reOpenBuff));
        reOpenBuff->cBytes = sizeof(*reOpenBuff);
    }
    if (!(style & OF_EXIST)) {
        // Only the existence test is offered.
        SetLastError(ERROR_NOT_SUPPORTED);
        return HFILE_ERROR;
    }
    // The existence test opens the file for reading and closes it at once. Success returns 1, not
    // an open handle.
    HANDLE h = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (reOpenBuff)
            reOpenBuff->nErrCode = static_cast<WORD>(GetLastError());
        return HFILE_ERROR;
    }
    CloseHandle(h);
    if (reOpenBuff && fileName) {
        // The name as given is copied, cut to fit the record with a terminator.
        std::strncpy(reOpenBuff->szPathName, fileName, OFS_MAXPATHNAME - 1);
        reOpenBuff->szPathName[OFS_MAXPATHNAME - 1] = 0;
    }
    return 1;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    std::string path = nativePath(pathName ? pathName : "");
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        int e = errno;
        // A missing parent folder is reported through ENOTDIR rather than ENOENT.
        setLastErrorFromErrno(e == ENOENT ? ENOTDIR : e);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES attributes)
{
    return CreateDirectoryA(kb2layer::wideToUtf8(pathName).c_str(), attributes);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName)
{
    std::string path = nativePath(pathName ? pathName : "");
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        // Any lstat failure is reported as not found.
        setLastErrorFromErrno(ENOENT);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Never removes what a link points to.
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::rmdir(path.c_str()) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName)
{
    return RemoveDirectoryA(kb2layer::wideToUtf8(pathName).c_str());
}

BOOL WINAPI DeleteFileA(LPCSTR fileName)
{
    std::string path = nativePath(fileName ? fileName : "");
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno(ENOENT);
        return FALSE;
    }
    // A folder is refused as access denied; folders go through RemoveDirectoryA.
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A link is removed itself; its target is left alone.
    if (::unlink(path.c_str()) != 0) {
        setLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName)
{
    return DeleteFileA(kb2layer::wideToUtf8(fileName).c_str());
}

// The whole folder is read and matched here and kept in the handle, so later changes to the folder
// do not show in FindNextFileW.
HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData)
{
    std::string pattern = kb2layer::wideToUtf8(fileName);
    for (char& c : pattern) {
        if (c == '\\')
            c = '/';
    }
    size_t slash = pattern.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    if (dir.empty())
        dir = "/";
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // A pattern that ends in a slash has no name left to match.
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string nativeDir = nativePath(dir);
    DIR* d = ::opendir(nativeDir.c_str());
    if (!d) {
        // A missing folder is reported through ENOTDIR, not ENOENT.
        setLastErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    while (struct dirent* entry = ::readdir(d)) {
        // "." and ".." come from readdir too and are listed whenever the pattern matches them, for
        // example with "*".
        if (!matchesPattern(namePattern.c_str(), entry->d_name))
            continue;
        struct stat st;
        // Looks relative to the open folder without following links. A failed look keeps the name,
        // with statOk false.
        bool ok = ::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!ok)
            std::memset(&st, 0, sizeof(st));
        find->names.push_back(entry->d_name);
        find->stats.push_back(st);
        find->statOk.push_back(ok);
    }
    ::closedir(d);
    // No match is an error, not an empty listing, so no handle is made.
    if (find->names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(*find, 0, findData);
    // The first entry is given out here, so FindNextFileW starts at the second.
    find->next = 1;
    return kb2layer::registerHandle(find);
}

BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData)
{
    auto find = kb2layer::lookup<FindObject>(findFile);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Past the last entry, every further call gives ERROR_NO_MORE_FILES until the handle is
    // closed.
    if (find->next >= find->names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fillFindData(*find, find->next, findData);
    ++find->next;
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE findFile)
{
    // Only a listing handle is closed here; a handle of any other kind is refused.
    if (!kb2layer::lookup<FindObject>(findFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(findFile);
}

DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    char path[PATH_MAX + 1];
    if (!::getcwd(path, sizeof(path))) {
        setLastErrorFromErrno(errno);
        return 0;
    }
    // The path from getcwd goes out as wide text under copyOut's size rules.
    return copyOut(path, bufferLength, buffer);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    char path[PATH_MAX + 1];
    if (!::getcwd(path, sizeof(path))) {
        setLastErrorFromErrno(errno);
        return 0;
    }
    size_t n = std::strlen(path);
    // Like the wide form, too small a buffer returns the size needed, but here nothing is written
    // into it.
    if (n + 1 > bufferLength)
        return static_cast<DWORD>(n + 1);
    std::memcpy(buffer, path, n + 1);
    return static_cast<DWORD>(n);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName)
{
    std::string path = nativePath(pathName ? pathName : "");
    if (path.empty() || ::chdir(path.c_str()) != 0) {
        setLastErrorFromErrno(path.empty() ? ENOENT : errno);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName)
{
    return SetCurrentDirectoryA(kb2layer::wideToUtf8(pathName).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    // Only the program itself, given as null or as its own module handle, has a path here; any
    // other module is not found.
    if (module != nullptr && module != GetModuleHandleA(nullptr)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string path = modulePath();
    // A size of 0 fails as an insufficient buffer; an unreadable path fails as not found.
    if (path.empty() || size == 0) {
        SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wstring wide = kb2layer::utf8ToWide(path);
    // Too small a buffer gets the path cut to size - 1 characters plus a terminator, and size
    // itself is returned. A 10-character path into size 8 returns 8.
    if (wide.size() + 1 > size) {
        wide.copy(fileName, size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wide.copy(fileName, wide.size());
    fileName[wide.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module != nullptr && module != GetModuleHandleA(nullptr)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string path = modulePath();
    if (path.empty() || size == 0) {
        SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Same rules as the wide form, counted in bytes.
    if (path.size() + 1 > size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}
