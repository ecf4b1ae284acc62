// Monotonic clocks.
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

// The count is cut to 32 bits, so it wraps after 2^32 milliseconds.
DWORD WINAPI GetTickCount()
{
    return static_cast<DWORD>(kb2layer::monotonicMilliseconds());
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    count->QuadPart = static_cast<LONGLONG>(kb2layer::monotonicNanoseconds());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // The counter counts nanoseconds, so the frequency is 10^9 per second.
    frequency->QuadPart = 1000000000ll;
    return TRUE;
}
