#include "platform/kernel32/FileReplacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/kernel32/ExactPaths.h"
#include "platform/kernel32/RegularFiles.h"

namespace kb2layer {

namespace {

std::mutex g_hookMutex;
std::shared_ptr<std::function<void(const char*)>> g_hook;

void step(const char* name)
{
    std::shared_ptr<std::function<void(const char*)>> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        (*hook)(name);
}

void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The process id in a temporary file's name "<name>.tmp<pid>_<number>", or
// 0 when the entry is not one of the file's temporary files.
long temporaryOwner(const std::string& entry, const std::string& name)
{
    const std::string prefix = name + ".tmp";
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::size_t i = prefix.size();
    long pid = 0;
    std::size_t digits = 0;
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (entry[i] - '0');
    if (digits == 0 || i >= entry.size() || entry[i] != '_')
        return 0;
    std::size_t numberDigits = 0;
    for (++i; i < entry.size(); ++i, ++numberDigits) {
        if (entry[i] < '0' || entry[i] > '9')
            return 0;
    }
    return numberDigits > 0 ? pid : 0;
}

bool sameContents(const std::string& path, const std::string& bytes)
{
    int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info;
    bool same = ::fstat(fd, &info) == 0 &&
                static_cast<unsigned long long>(info.st_size) == bytes.size();
    std::string read;
    if (same) {
        read.resize(bytes.size());
        std::size_t done = 0;
        while (done < read.size()) {
            ssize_t n = ::read(fd, &read[done], read.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        same = done == read.size() && read == bytes;
    }
    ::close(fd);
    return same;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Removes the folder's entry when it is a temporary file whose owner has
// ended; true when it was removed.
bool removeWhenStale(const std::string& folder, const char* entry, long owner)
{
    // Another thread of this process may be saving the same file; a
    // process that still runs may be too.
    if (owner <= 0 || owner == static_cast<long>(::getpid()))
        return false;
    if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
        return false;
    const std::string stale = folder + "/" + entry;
    struct stat info;
    return ::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(stale.c_str()) == 0;
}

// Writes the bytes to a new temporary file beside the path, flushed to the
// disk; its name in `temporary`. False (nothing left behind) with errno
// when it could not be written.
bool writeTemporary(const std::string& path, const std::string& bytes, std::string& temporary)
{
    static std::atomic<unsigned> counter{0};
    temporary = path + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "_" + std::to_string(++counter);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    step("created");
    bool ok = writeAll(fd, bytes);
    if (ok)
        step("written");
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (ok)
        step("flushed");
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok)
        step("closed");
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

// Makes a rename or link in the path's folder durable.
void flushFolderOf(const std::string& path)
{
    std::string folder, name;
    splitPath(path, folder, name);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The file a save of the path replaces: the path, or the file a link names.
// False (errno from realpath: ENOENT, ELOOP, ...) for a link that cannot be
// followed.
bool savedFile(const std::string& path, std::string& target)
{
    target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    target = resolved;
    std::free(resolved);
    return true;
}

} // namespace

int removeStaleTemporaries(const std::string& path)
{
    std::string folder, name;
    splitPath(path, folder, name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        if (removeWhenStale(folder, entry->d_name, temporaryOwner(entry->d_name, name)))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int removeStaleTemporariesIn(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        // "<name>.tmp<pid>_<number>": the name is what comes before the
        // last ".tmp".
        const std::string text = entry->d_name;
        const std::size_t at = text.rfind(".tmp");
        if (at == std::string::npos || at == 0)
            continue;
        if (removeWhenStale(folder, entry->d_name, temporaryOwner(text, text.substr(0, at))))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool replaceFile(const std::string& path, const std::string& bytes)
{
    // A link is followed: the file it names is replaced, in its own folder,
    // and the link stays, so the saves keep going where the player keeps
    // them. One that names nothing, or leads round in a loop, is never
    // replaced (realpath's ENOENT or ELOOP): what it stands for may only be
    // out of reach for now.
    std::string target;
    if (!savedFile(path, target))
        return false;
    struct stat info;
    removeStaleTemporaries(target);
    // Only a file is replaced: a named pipe, a folder or a device in its
    // place is someone's own and stays as it is.
    if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = notAFileError(info.st_mode);
        return false;
    }
    if (sameContents(target, bytes))
        return true;

    std::string temporary;
    if (!writeTemporary(target, bytes, temporary))
        return false;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    step("renamed");
    flushFolderOf(target);
    return true;
}

std::string folderSavedInto(const std::string& path)
{
    std::string target;
    if (!savedFile(path, target))
        target = path;
    std::string folder;
    std::string name;
    splitPath(target, folder, name);
    return folder;
}

int writeToFreeName(const std::vector<std::string>& names, const std::string& bytes)
{
    if (names.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::string temporary;
    if (!writeTemporary(names.front(), bytes, temporary))
        return -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        errno = 0;
        if (moveToFreeName(temporary, names[i])) {
            step("renamed");
            flushFolderOf(names[i]);
            return static_cast<int>(i);
        }
        if (errno != EEXIST) {
            const int error = errno != 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            errno = error;
            return -1;
        }
    }
    ::unlink(temporary.c_str());
    errno = EEXIST;
    return -1;
}

void setReplaceStepHook(std::function<void(const char* step)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (hook)
        g_hook = std::make_shared<std::function<void(const char*)>>(std::move(hook));
    else
        g_hook.reset();
}

} // namespace kb2layer
