/*
 * Looks at and changes paths through lstat, link, unlink and rename, never following a symbolic
 * link at the end of the path. exactPathKind sorts a path into a kind, removeLink checks that the
 * path is a link before unlinking it, and moveToFreeName tries a hard link first and falls back to
 * a checked rename.
 */
#include "platform/kernel32/ExactPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kb2layer {

PathKind exactPathKind(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return PathKind::NOTHING;
    // Because lstat reports a link as itself, a link to a folder is LINK, not FOLDER.
    if (S_ISDIR(info.st_mode))
        return PathKind::FOLDER;
    if (S_ISLNK(info.st_mode))
        return PathKind::LINK;
    return PathKind::FILE;
}

bool removeLink(const std::string& path)
{
    struct stat info;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISLNK(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool moveToFreeName(const std::string& from, const std::string& to)
{
    // link() never replaces what holds the new name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without hard links: a rename to a name found free.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    // Only ENOENT from lstat means the name is free; any other failure keeps lstat's errno.
    if (errno != ENOENT)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace kb2layer
