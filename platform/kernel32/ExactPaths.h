// Paths taken exactly as written: what is there, removing a link, and
// moving a file to a name that nothing holds yet.
//
// Unlike the layer's file functions (kernel32.h), these never look a path up
// again without regard to case: "Bob" is not "bob", so one player's files
// are never reached through another's name. Nor do they follow a symbolic
// link at the end of the path: a link is reported, and removed, as the link
// itself. Paths are native (made so by the caller, "/" as the separator).
#pragma once

#include <string>

namespace kb2layer {

enum class PathKind {
    // Nothing of that name, or nothing that could be looked at (a folder on
    // the way that may not be searched).
    NOTHING,
    // Anything else that is neither a folder nor a link: an ordinary file,
    // or a device, pipe or socket.
    FILE,
    FOLDER,
    // A symbolic link, whether or not what it points to exists.
    LINK,
};

// What the path names, with its exact case; an empty path names nothing.
PathKind exactPathKind(const std::string& path);

// Removes a symbolic link, leaving what it points to as it is. True when the
// path was a link and is gone; false (errno tells why; EINVAL when the path
// is not a link) otherwise, with nothing removed.
bool removeLink(const std::string& path);

// Gives the file at `from` the name `to`, only when no file, folder or link
// holds that name: nothing is ever replaced. True when moved. False, with
// errno EEXIST, when the name is taken (the caller may try another); with
// another errno when the file could not be moved.
//
// Where the file system has hard links, the file is linked under the new
// name, which fails when the name is taken, then unlinked from the old one.
// On one without them the name is checked and the file renamed to it; a
// file made under that name between the two steps is then replaced.
bool moveToFreeName(const std::string& from, const std::string& to);

} // namespace kb2layer
