#include "platform/kernel32/RegularFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kb2layer {

namespace {

thread_local std::string t_lastNotAFile;

// How many links leadsRoundInALoop follows at most: far more than the
// system follows (40 on Linux), so that a chain it gives up on is followed
// to its end.
const int kLinksFollowed = 1024;

// What a symbolic link names, or "" when it cannot be read.
std::string linkTarget(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

std::vector<std::string> partsOf(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Whether the links of the path lead round for ever, for a path the
// system gave up on (ELOOP): the system stops after a fixed number of links
// whether they loop or only form a long chain. The path is followed part by
// part as the system follows it, each link by what it names; a link met
// again while what it names is still being followed leads back to itself,
// for ever. False for a chain that ends (however long), and when the walk
// cannot be made or goes on beyond kLinksFollowed links.
bool leadsRoundInALoop(const std::string& path)
{
    // Each step: the link being followed ("" for the path itself) and the
    // parts of what it names, of which the first `next` are behind. A link
    // stays on the stack until what it names is reached, also while the
    // last of its parts (a link itself) is followed.
    struct Step {
        std::string link;
        std::vector<std::string> parts;
        std::size_t next;
    };
    // The folder reached, as a path without links.
    std::string at = "/";
    if (path.empty())
        return false;
    if (path[0] != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (!here)
            return false;
        at = here;
        std::free(here);
    }
    std::vector<Step> steps;
    steps.push_back(Step{std::string(), partsOf(path), 0});
    int followed = 0;
    while (!steps.empty()) {
        Step& step = steps.back();
        if (step.next == step.parts.size()) {
            steps.pop_back();
            continue;
        }
        const std::string part = step.parts[step.next++];
        if (part == ".")
            continue;
        if (part == "..") {
            const std::size_t slash = at.find_last_of('/');
            at = slash == 0 || slash == std::string::npos ? std::string("/") : at.substr(0, slash);
            continue;
        }
        const std::string here = at == "/" ? "/" + part : at + "/" + part;
        struct stat info;
        if (::lstat(here.c_str(), &info) != 0)
            return false;
        if (!S_ISLNK(info.st_mode)) {
            at = here;
            continue;
        }
        for (const Step& outer : steps) {
            if (outer.link == here)
                return true;
        }
        const std::string target = linkTarget(here);
        if (target.empty() || ++followed > kLinksFollowed)
            return false;
        if (target[0] == '/')
            at = "/";
        steps.push_back(Step{here, partsOf(target), 0});
    }
    return false;
}

} // namespace

std::string notAFileText(mode_t mode)
{
    if (S_ISREG(mode))
        return std::string();
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a file";
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    return "it is not a file";
}

std::string notAFileAt(const std::string& path)
{
    struct stat info;
    if (path.empty())
        return std::string();
    if (::stat(path.c_str(), &info) != 0)
        return brokenLinkText(path);
    return notAFileText(info.st_mode);
}

std::string brokenLinkText(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::string();
    if (::stat(path.c_str(), &info) == 0)
        return std::string();
    const int error = errno;
    std::string text;
    if (error == ELOOP) {
        // The system says the same of a loop and of a chain longer than it
        // follows: which one it is, is found by following the links here.
        text = leadsRoundInALoop(path) ? "it is a link that leads round in a loop"
                                       : "it is a chain of links too long to follow";
    } else if (error == ENOENT || error == ENOTDIR) {
        text = "it is a link that names nothing ('" + linkTarget(path) + "')";
    }
    errno = error;
    return text;
}

std::string lastNotAFile()
{
    return t_lastNotAFile;
}

int notAFileError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

int openRegularFile(const std::string& path, int flags, mode_t createMode, std::string* notAFile)
{
    if (notAFile)
        notAFile->clear();
    t_lastNotAFile.clear();
    // O_NONBLOCK: a named pipe opened for reading does not wait for a
    // writer, one opened for writing fails at once without a reader (ENXIO),
    // and a device's open does not wait for it either.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, createMode);
    if (fd < 0) {
        // The system refuses some of them itself: a folder opened to write
        // (EISDIR), a named pipe opened to write with no reader or a device
        // with nothing behind it (ENXIO, ENODEV). Say what is there.
        const int error = errno;
        struct stat info;
        if ((error == EISDIR || error == ENXIO || error == ENODEV) && ::stat(path.c_str(), &info) == 0 &&
            !S_ISREG(info.st_mode)) {
            t_lastNotAFile = notAFileText(info.st_mode);
            if (notAFile)
                *notAFile = t_lastNotAFile;
            errno = notAFileError(info.st_mode);
            return -1;
        }
        // A link that leads to nothing: the open's own error, and what the
        // link is.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
            t_lastNotAFile = brokenLinkText(path);
            if (notAFile)
                *notAFile = t_lastNotAFile;
        }
        errno = error;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        t_lastNotAFile = notAFileText(info.st_mode);
        if (notAFile)
            *notAFile = t_lastNotAFile;
        errno = notAFileError(info.st_mode);
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

std::FILE* openRegularStream(const std::string& path, const char* mode, std::string* notAFile)
{
    if (notAFile)
        notAFile->clear();
    t_lastNotAFile.clear();
    if (!mode || !*mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (mode[0] != 'r' && std::strchr(mode, 'x'))
        flags |= O_EXCL;
    const int fd = openRegularFile(path, flags, 0666, notAFile);
    if (fd < 0)
        return nullptr;
    // fdopen takes the same letters, without "x" (the open above did that).
    std::string streamMode;
    for (const char* c = mode; *c; ++c) {
        if (*c != 'x')
            streamMode += *c;
    }
    std::FILE* stream = ::fdopen(fd, streamMode.c_str());
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

} // namespace kb2layer
