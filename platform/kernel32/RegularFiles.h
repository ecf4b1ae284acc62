// Opening only regular files. A named pipe, a folder, a socket or a device
// where a file is expected is never read or written as one: a named pipe
// without a writer would keep a reader waiting in the open for ever, and a
// folder or a device holds nothing a file reader can use. The open itself
// cannot block (it is made non-blocking, and the flag is cleared again once
// the file is known to be a regular one), and what was opened is checked,
// not the name before the open, so nothing swapped in between gets through.
// _wfopen and CreateFileW/CreateFileA open files this way; the layer's own
// readers (the registry's values files, the particle and music loaders) do
// too. Paths are native (made so by the caller).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace kb2layer {

// What a file of this mode (st_mode) is, said as the reason it is not
// opened: "it is a named pipe, not a file", "it is a folder, not a file",
// "it is a socket, not a file", "it is a device, not a file"; empty for a
// regular file.
std::string notAFileText(mode_t mode);

// The same for what the path names now (a link followed); empty for a
// regular file or when nothing is there. A symbolic link that leads to
// nothing is said as brokenLinkText says it. For messages after a refused
// open.
std::string notAFileAt(const std::string& path);

// What a symbolic link at the path is when following it reaches nothing:
// "it is a link that names nothing ('<what it names>')" when what it names
// is not there, "it is a link that leads round in a loop" when it leads
// back to itself, "it is a chain of links too long to follow" when it
// leads through more links than the system follows (40) without a loop.
// Empty when the path is no link, or one that reaches something. A saved file's place that holds such a link is told of with
// this reason and left as it is: the link may stand for a folder the
// player keeps elsewhere (not mounted now), so it is never replaced.
std::string brokenLinkText(const std::string& path);

// The errno of an open refused because the path names something other than
// a regular file: EISDIR for a folder, EINVAL for anything else.
int notAFileError(mode_t mode);

// open(2) with the flags (and the mode for a file it creates), only for a
// regular file. The descriptor, or -1 with errno; for something that is not
// a regular file, errno is notAFileError's and *notAFile (when given) says
// what it is (else it is left empty). For a link that leads to nothing,
// errno stays the open's (ENOENT, ELOOP) and *notAFile says what the link
// is (brokenLinkText).
int openRegularFile(const std::string& path, int flags, mode_t createMode = 0666, std::string* notAFile = nullptr);

// What the calling thread's last open through openRegularFile (and so
// through _wfopen or CreateFileW) found in place of a file, as
// notAFileText says it; empty when that open did not fail for that reason.
// For callers that reach the open through a system call.
std::string lastNotAFile();

// fopen(3) with the same rule; the mode is fopen's ("r", "rb", "w+", "a",
// with "x" for a file that must not exist yet).
std::FILE* openRegularStream(const std::string& path, const char* mode, std::string* notAFile = nullptr);

} // namespace kb2layer
