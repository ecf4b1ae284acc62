// Replacing a whole file so that a crash at any moment leaves either the old
// file or the new one whole. Used by the registry's values files and by the
// engine's saved property files.
//
// The bytes go to a temporary file beside the target, named
// "<file name>.tmp<process id>_<number>", are flushed to the disk and
// renamed over the target; then the folder is flushed so that the rename
// lasts. A save that is interrupted (the process killed) leaves its
// temporary file behind: the next save of the same file removes the
// temporary files of that name pattern whose process no longer runs, and
// nothing else (removeStaleTemporariesIn does so for a whole folder).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kb2layer {

// Writes the bytes as the whole new contents of the file (a native path).
// A file that already holds exactly these bytes is left untouched. False
// (the old file unchanged, no temporary file left) when the file could not
// be written; errno tells why. A named pipe, a folder, a socket or a device
// of that name is never replaced (errno EISDIR for a folder, EINVAL for the
// others). A symbolic link is followed: the file it names is replaced (its
// temporary file beside that file) and the link stays; a link that names
// nothing, leads round in a loop or through more links than the system
// follows is left as it is (errno ENOENT, ELOOP).
bool replaceFile(const std::string& path, const std::string& bytes);

// The folder a save of the file (a native path) writes into, where its
// temporary file goes: that of the file a link names, as replaceFile follows
// it, else the path's own ("." for a bare name). A link that names nothing
// or leads round in a loop gives its own folder.
std::string folderSavedInto(const std::string& path);

// Writes the bytes as a new file under the first of the names (native
// paths in one folder) that nothing holds, whole or not at all: to a
// temporary file named after the first name as replaceFile names its own,
// flushed, then moved to a free name without replacing anything
// (ExactPaths.h: moveToFreeName). A copy killed midway leaves only that
// temporary file, which removeStaleTemporariesIn removes. The index of the
// name used, or -1 with errno: EEXIST when every name is taken, another
// value when the file could not be written.
int writeToFreeName(const std::vector<std::string>& names, const std::string& bytes);

// Removes the temporary files of earlier saves of the file whose process
// has ended; returns how many were removed.
int removeStaleTemporaries(const std::string& path);
// The same for every file of the folder (a native path), whatever its name:
// for a program that starts, whose saves may not write those files again.
int removeStaleTemporariesIn(const std::string& folder);

// Tests only: called at each step of a save with the step's name
// ("created", "written", "flushed", "closed", "renamed"), in that order,
// so a test can stop a save after any of them (writeToFreeName reports the
// same steps, "renamed" when the copy has its name). Null removes the hook.
void setReplaceStepHook(std::function<void(const char* step)> hook);

} // namespace kb2layer
