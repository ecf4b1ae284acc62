// C runtime calls that the system's runtime offers beyond the standard.
#pragma once

#include <cstdio>

// Opens a file named by wide text. The path follows the layer's rules
// (backslashes are separators; a name whose exact case does not exist is
// matched without regard to case). The text-mode letter "t" is accepted and
// means nothing here. New files get the user's default permissions. Only a
// regular file is opened: a named pipe, a folder or a device fails at once,
// without waiting (kernel32/RegularFiles.h; errno EISDIR for a folder,
// EINVAL for the others).
FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode);
