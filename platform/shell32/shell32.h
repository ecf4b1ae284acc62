// Shell folders of the system layer.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/user32/user32.h"

#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023

// The size of the path buffer SHGetSpecialFolderPathA fills: the system's
// limit on a path (PATH_MAX), not MAX_PATH, since a user's folders may lie
// deeper than 259 characters.
#define KB2_SHELL_FOLDER_PATH_SIZE 4096

// The per-user application-data folders (CSIDL_APPDATA and
// CSIDL_LOCAL_APPDATA) are $XDG_DATA_HOME, by default ~/.local/share (the
// home folder taken from the password database when $HOME is unset or
// relative; a relative $XDG_DATA_HOME is ignored). An ordinary user has no
// writable all-users folder, so CSIDL_COMMON_APPDATA (and every other
// folder) fails. Unlike the system's, the path buffer must hold
// KB2_SHELL_FOLDER_PATH_SIZE bytes; a folder that does not fit fails with
// the last error ERROR_FILENAME_EXCED_RANGE (one that is not known fails with
// ERROR_PATH_NOT_FOUND, another kind of folder with ERROR_FILE_NOT_FOUND).
// With `create` set the folder is made when missing. Returns TRUE on success.
BOOL WINAPI SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);

// ---------------------------------------------------------------------------
// Opening a web address or a document with the desktop's default handler.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

// Only the verb "open" (or none) without parameters is offered, and only two
// kinds of address are opened: an http:// or https:// address without
// blanks or control characters, and an existing local file (a relative name
// is taken from `directory`, else from the current folder, and made
// absolute). The address is handed as the one argument to "xdg-open",
// started directly (never through a shell), and not waited for. The owner
// and the show command are ignored. Returns a value above 32 when the opener
// started; else SE_ERR_FNF for a missing file, SE_ERR_ACCESSDENIED for an
// address of any other kind, SE_ERR_NOASSOC for another verb, parameters, or
// an opener that could not be started.
HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCommand);

// Tests: while a hook is set it is called with the opener's argument list
// (program, address, null) in place of starting it; it answers whether the
// opener started. Returns the hook that was set before.
typedef BOOL (*Kb2ShellLaunchHook)(const char* const* arguments, void* context);
Kb2ShellLaunchHook Kb2SetShellLaunchHook(Kb2ShellLaunchHook hook, void* context);

// "shell32.dll" in the layer's module table (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule shell32Module();

// Dropped files: a window that accepts them gets one WM_DROPFILES per drop,
// whose wParam is the drop read by these calls. Names are UTF-8.
typedef void* HDROP;
void WINAPI DragAcceptFiles(HWND window, BOOL accept);
// Index 0xFFFFFFFF gives the number of files; a null buffer gives the
// length of a name without its terminator.
UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point);
void WINAPI DragFinish(HDROP drop);
