// The millisecond clock.
#include "platform/kernel32/LayerSupport.h"
#include "platform/user32/WindowLayer.h"
#include "platform/winmm/winmm.h"

DWORD WINAPI timeGetTime()
{
    DWORD frameTime = 0;
    // A frame clock from the window layer, when it reports one, is used first; otherwise the
    // monotonic milliseconds are cut to 32 bits, so the value wraps.
    if (kb2layer::frameClock(&frameTime))
        return frameTime;
    return static_cast<DWORD>(kb2layer::monotonicMilliseconds());
}

MMRESULT WINAPI timeBeginPeriod(UINT period)
{
    // Only a zero period is refused; any other period changes nothing.
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period)
{
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}
