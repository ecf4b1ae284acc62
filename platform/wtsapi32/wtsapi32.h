// Session notifications of the system layer. The module "wtsapi32.dll" is in
// the layer's module table, so it loads by name and its functions are found
// with GetProcAddress; registration is accepted, but no session-change
// message is ever sent here (the desktop session's lock and log-on events
// are not reported to programs).
#pragma once

#include "platform/kernel32/WinTypes.h"

#define NOTIFY_FOR_THIS_SESSION 0u
#define NOTIFY_FOR_ALL_SESSIONS 1u

#define WM_WTSSESSION_CHANGE 0x02B1u
#define WTS_CONSOLE_CONNECT 0x1u
#define WTS_CONSOLE_DISCONNECT 0x2u
#define WTS_REMOTE_CONNECT 0x3u
#define WTS_REMOTE_DISCONNECT 0x4u
#define WTS_SESSION_LOGON 0x5u
#define WTS_SESSION_LOGOFF 0x6u
#define WTS_SESSION_LOCK 0x7u
#define WTS_SESSION_UNLOCK 0x8u

typedef BOOL(WINAPI* WTSREGISTERSESSIONNOTIFICATION)(HWND window, DWORD flags);
typedef BOOL(WINAPI* WTSUNREGISTERSESSIONNOTIFICATION)(HWND window);

BOOL WINAPI WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WINAPI WTSUnRegisterSessionNotification(HWND window);

// "wtsapi32.dll" in the layer's module table (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule wtsapi32Module();
