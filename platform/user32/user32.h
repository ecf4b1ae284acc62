// Window-system services of the system layer used so far: key state, the
// clipboard and message boxes. Text is wide (UTF-32) at these calls.
#pragma once

#include "platform/kernel32/WinTypes.h"

// ---------------------------------------------------------------------------
// Virtual keys
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE

// The state of a virtual key: negative (0xFF80: the top bit and 0x80 of
// the low byte) while it is held, bit 0 while a lock key is toggled on. Answered
// by the key-state provider; the default one reads SDL's keyboard state
// (nothing is held while SDL's video part is not running). Tests install a
// provider of their own; setting null restores the default. Returns the
// provider set before.
SHORT WINAPI GetKeyState(int virtualKey);
typedef SHORT (*Kb2KeyStateProvider)(int virtualKey, void* context);
Kb2KeyStateProvider Kb2SetKeyStateProvider(Kb2KeyStateProvider provider, void* context);

// ---------------------------------------------------------------------------
// Clipboard: text formats only. While SDL's video part runs it is the
// system clipboard (through SDL); otherwise (headless) it is a clipboard of
// this process that starts empty. As on the system, text placed in one of
// the two text formats can be read in the other.
#define CF_TEXT 1u
#define CF_UNICODETEXT 13u

BOOL WINAPI OpenClipboard(HWND owner);
BOOL WINAPI CloseClipboard();
BOOL WINAPI EmptyClipboard();
// The block belongs to the clipboard afterwards (it must be a GlobalAlloc
// block holding zero-terminated text of the format).
HANDLE WINAPI SetClipboardData(UINT format, HANDLE memory);
// The block stays the clipboard's; lock it to read it.
HANDLE WINAPI GetClipboardData(UINT format);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
// The first available format of the list; 0 when the clipboard is empty,
// -1 when it holds none of them.
int WINAPI GetPriorityClipboardFormat(UINT* formats, int count);

// ---------------------------------------------------------------------------
// Message boxes
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Shows a modal message box through SDL when a display exists. With
// KB2_HEADLESS=1, without a display, or when SDL cannot show it, the caption
// and the text go to standard error and the default button is the answer.
// A hook (tests) sees every box first, with UTF-8 text, and gives the
// answer. Returns the hook set before.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
typedef int (*Kb2MessageBoxHook)(const char* text, const char* caption, UINT type, void* context);
Kb2MessageBoxHook Kb2SetMessageBoxHook(Kb2MessageBoxHook hook, void* context);
