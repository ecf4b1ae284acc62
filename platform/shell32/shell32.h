// Shell folders of the system layer.
#pragma once

#include "platform/kernel32/WinTypes.h"

#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023

// The per-user application-data folders (CSIDL_APPDATA and
// CSIDL_LOCAL_APPDATA) are $XDG_DATA_HOME, by default ~/.local/share. An
// ordinary user has no writable all-users folder, so CSIDL_COMMON_APPDATA
// (and every other folder) fails. The path buffer holds MAX_PATH bytes; with
// `create` set the folder is made when missing. Returns TRUE on success.
BOOL WINAPI SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);
