// Session notifications: accepted for real windows, never sent.
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/wtsapi32/wtsapi32.h"

BOOL WINAPI WTSRegisterSessionNotification(HWND window, DWORD flags)
{
    // Only a live window with a flag of 0 or 1 passes. Nothing is stored, so no session-change
    // message ever follows.
    if (!IsWindow(window) || flags > NOTIFY_FOR_ALL_SESSIONS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI WTSUnRegisterSessionNotification(HWND window)
{
    // This succeeds for any live window, whether or not it was registered.
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
