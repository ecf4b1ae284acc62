#include "platform/kernel32/RegularFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kb2layer {

namespace {

thread_local std::string t_lastNotAFile;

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
        text = "it is a link that leads round in a loop";
    } else if (error == ENOENT || error == ENOTDIR) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        text = "it is a link that names nothing ('" + target + "')";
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
