// Window-system services of the system layer: key state, the clipboard,
// message boxes, and windows over SDL2 (window classes, window procedures,
// the message queue fed from SDL2's events, capture, cursors, screen
// metrics and full screen). Text is wide (UTF-32) at the wide calls and
// UTF-8 at the 8-bit ones.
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
//
// The box's text is wrapped at spaces to lines that fit 5/8 of the screen's
// width, as the system wraps it (SDL2's box takes the width of its longest
// line); what goes to standard error and to the hook is not wrapped.
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
typedef int (*Kb2MessageBoxHook)(const char* text, const char* caption, UINT type, void* context);
Kb2MessageBoxHook Kb2SetMessageBoxHook(Kb2MessageBoxHook hook, void* context);
// A hook (tests) that stands in for the shown box, also when headless: it
// gets the text as the box would show it, laid out for the screen's width
// (GetSystemMetrics), and gives the answer. Returns the hook set before.
typedef int (*Kb2MessageBoxDisplayHook)(const char* shownText, const char* caption, UINT type, int screenWidth,
                                        void* context);
Kb2MessageBoxDisplayHook Kb2SetMessageBoxDisplayHook(Kb2MessageBoxDisplayHook hook, void* context);

// ---------------------------------------------------------------------------
// Windows over SDL2
//
// A window is an SDL2 window with a software-presented streaming texture:
// a Direct3D 9 device presenting to the window's handle shows its frames in
// it (the game area is scaled to the window and letter-boxed in full
// screen; mouse positions are reported in game-area pixels). Only the
// program's main thread makes and drives windows.
//
// The frame drawn by the window manager lies outside the client area, so
// AdjustWindowRectEx leaves a rectangle as it is. WS_POPUP means full screen
// (SDL2's desktop full screen); changing a window's style with
// SetWindowLongA(GWL_STYLE) switches it in place, the handle staying the
// same.
//
// Headless: with KB2_HEADLESS=1, or when neither DISPLAY nor WAYLAND_DISPLAY
// is set, SDL2's offscreen video driver and its dummy audio driver are used
// (unless SDL_VIDEODRIVER / SDL_AUDIODRIVER name others). Nothing else
// changes.

typedef void* HCURSOR;
typedef void* HICON;
typedef void* HBRUSH;
typedef void* HMENU;
typedef WORD ATOM;
typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// RECT and POINT are shared with d3d9.h, which guards them the same way.
#ifndef KB2_RECT_DEFINED
#define KB2_RECT_DEFINED
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
#endif
#ifndef KB2_POINT_DEFINED
#define KB2_POINT_DEFINED
struct POINT {
    LONG x;
    LONG y;
};
#endif
typedef RECT* LPRECT;
typedef POINT* LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA;

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(a, b) \
    (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))
#define GET_KEYSTATE_WPARAM(w) (LOWORD(w))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define WHEEL_DELTA 120

// Class styles
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// ShowWindow commands beyond the ones in WinTypes.h
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6

// Messages
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_DISPLAYCHANGE 0x007Eu
#define WM_NCACTIVATE 0x0086u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSDEADCHAR 0x0107u
#define WM_UNICHAR 0x0109u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_CAPTURECHANGED 0x0215u
#define WM_POWERBROADCAST 0x0218u
#define WM_DROPFILES 0x0233u
#define WM_USER 0x0400u

// WM_SIZE kinds, WM_ACTIVATE states, mouse key-state flags
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

// Power notifications (never sent here)
#define PBT_APMSUSPEND 0x0004u
#define PBT_APMSTANDBY 0x0005u
#define PBT_APMRESUMECRITICAL 0x0006u
#define PBT_APMRESUMESUSPEND 0x0007u
#define PBT_APMRESUMESTANDBY 0x0008u
#define PBT_APMRESUMEAUTOMATIC 0x0012u

// PeekMessage
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// Screen metrics: the desktop size of the first display.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// System cursors (IDC_HELP shows the arrow: SDL2 has no help cursor).
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

// SystemParametersInfoA: only the foreground-lock time-out is known, and it
// is accepted and ignored.
#define SPI_SETFOREGROUNDLOCKTIMEOUT 0x2001u
#define SPIF_UPDATEINIFILE 0x0001u
#define SPIF_SENDCHANGE 0x0002u

// Window classes belong to the process; the instance is not consulted.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);

// A top-level window (with a parent handle other than the desktop's the
// window is still a window of its own: SDL2 has no child windows). The
// window procedure receives WM_CREATE before the call returns. The window
// is hidden until shown unless WS_VISIBLE is given.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY, then closes the SDL2 window; the handle is invalid after.
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
LONG WINAPI GetWindowLongA(HWND window, int index);
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
int WINAPI GetSystemMetrics(int index);
// A pseudo handle standing for the desktop (a valid parent, not a window).
HWND WINAPI GetDesktopWindow();
// WM_CLOSE destroys the window; everything else returns 0.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The message queue of the process. When it is empty, PeekMessageA first
// turns waiting SDL2 events into messages:
// - mouse motion, buttons (a second click within the double-click time is a
//   WM_?BUTTONDBLCLK for classes with CS_DBLCLKS) and wheel, positions in
//   client pixels (outside the client area while captured: negative values
//   as 16-bit words), wParam with the MK_ flags;
// - keys as WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is
//   held) with virtual-key codes; lParam: bits 0-15 are 1 for a key-down
//   that the keyboard repeats, else 0; bits 16-23 the scan code; bit 24 for
//   the right-hand Shift, Control and Alt and the extended keys; bit 30 the
//   previous state; bit 31 set on release;
// - typed text as one WM_CHAR per code point (wParam holds the code point;
//   TranslateMessage adds the WM_CHAR of Backspace, Tab, Return and Escape);
// - dropped files as one WM_DROPFILES (DragQueryFileA / DragQueryPoint);
// - focus as WM_ACTIVATE (a press on a window that is not active first
//   activates it, WA_CLICKACTIVE, and the press goes on as usual; the focus
//   reported after it then activates nothing again), minimise/restore/
//   maximise as WM_SIZE, a window
//   closed or the program asked to quit as WM_CLOSE, a display change as
//   WM_DISPLAYCHANGE.
// An empty queue after that counts as one frame of the main loop: the
// layer's test settings act on these counts (KB2_QUIT_AFTER_FRAMES posts
// WM_CLOSE to the first window after that many frames; KB2_INPUT_FILE
// plays a file of input events at given frames). The filter arguments are
// not used: every message matches.
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL WINAPI TranslateMessage(const MSG* message);
LRESULT WINAPI DispatchMessageA(const MSG* message);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);

// Capture: mouse motion outside the window keeps being reported.
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();

// Cursors: the system cursors above (the instance must be null). A null
// cursor hides the mouse pointer; any other shows it.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
int WINAPI ShowCursor(BOOL show);
// The last mouse position the layer saw, in screen pixels.
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);

// Finds a window of this process by class name and/or title (another
// process's windows cannot be found).
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL WINAPI SetForegroundWindow(HWND window);
BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);

// Test settings of the window layer, read from the environment when the
// first window is made; these calls set them directly (tests).
// Frames after which WM_CLOSE goes to the first window; 0 or less: never.
void Kb2SetQuitAfterFrames(int frames);
// Loads a file of input events (see README.md); false when it cannot be
// read or a line is not understood (nothing is loaded then).
BOOL Kb2LoadInputFile(LPCSTR path);
// True when the file KB2_INPUT_FILE names could not be played: the line at
// fault went to standard error and the first window was closed at once;
// the program's entry then ends with status 2.
BOOL Kb2InputFileFailed();
// The file the last presented frame is written to (a Windows bitmap) when
// the first window is destroyed; null or empty: none.
void Kb2SetScreenshotFile(LPCSTR path);
// The program's entry calls it on the thread that runs the program, before
// anything else: under KB2_FRAME_MS that thread reads the frame clock from
// the start (the first frame's time until its message loop has run), so
// what the start-up works out from the clock, such as the random seeds, is
// the same on every run.
void Kb2ProgramStarts();
// Frames counted so far (empty-queue PeekMessageA calls).
DWORD Kb2FrameCount();
// Milliseconds the game's clock counts a frame (KB2_FRAME_MS); 0 or less:
// it reads the real clock.
void Kb2SetFrameMilliseconds(int milliseconds);
// Whether the game's clock counts a fixed step a frame instead of reading
// the real clock.
BOOL Kb2FrameClockFixed();
// Whether the layer runs headless (offscreen video).
BOOL Kb2IsHeadless();

// "user32.dll" in the layer's module table (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule user32Module();

// Device change notices (sent for CD drives: a disc arriving or removed; see
// DeviceChange.cpp) and the styles of a hidden tool window.
#define WM_DEVICECHANGE 0x0219u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_VOLUME 0x00000002u
#define DBTF_MEDIA 0x0001u
typedef struct _DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
} DEV_BROADCAST_VOLUME;
#ifndef WS_EX_TOPMOST
#define WS_EX_TOPMOST 0x00000008u
#endif
#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080u
#endif
#ifndef WS_DISABLED
#define WS_DISABLED 0x08000000u
#endif
