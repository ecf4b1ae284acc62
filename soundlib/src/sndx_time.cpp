/*
 * Provides a 32-bit microsecond clock from the performance counter, falling back to the multimedia
 * timer, plus millisecond and sleep helpers built on it. CPU meters keep decaying sums of the busy
 * time from a start stamp and the time between meter calls.
 */
#include "soundlib/src/sndx_time.h"

#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"
#include "soundlib/src/sndx_system.h"

unsigned int SNDX_Time_GetUs()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&count)) {
        // 64-bit arithmetic, then cut to 32 bits (wraps about every 71 minutes).
        const unsigned long long seconds = (unsigned long long)count.QuadPart / (unsigned long long)frequency.QuadPart;
        const unsigned long long rest = (unsigned long long)count.QuadPart % (unsigned long long)frequency.QuadPart;
        // Splitting the count into whole seconds and a remainder keeps count * 1000000 from
        // overflowing. For example, frequency 10000000 and count 25000000 give 2 s plus 5000000
        // ticks, so 2000000 + 500000 = 2500000 us.
        return (unsigned int)(seconds * 1000000ull + rest * 1000000ull / (unsigned long long)frequency.QuadPart);
    }
    return (unsigned int)(timeGetTime() * 1000u);
}

unsigned int SNDX_Time_GetMs()
{
    return SNDX_Time_GetUs() / 1000u;
}

void SNDX_Time_Stamp(unsigned int* out)
{
    if (out)
        *out = SNDX_Time_GetUs();
}

void SNDX_Time_Sleep(int ms)
{
    if (SNDX_IsNonRealtime())
        return;
    Sleep(ms > 0 ? (DWORD)ms : 0);
}

void SNDX_CPU_MeterStart(SNDX_CPUMETER* meter)
{
    if (meter)
        meter->startstamp = SNDX_Time_GetUs();
}

float SNDX_CPU_Meter(SNDX_CPUMETER* meter, int weight)
{
    if (!meter)
        return 0.0f;
    const unsigned int now = SNDX_Time_GetUs();
    const float w = (float)weight / 100.0f;
    // Unsigned differences stay right across a wrap of the clock.
    const float busy = (float)(unsigned int)(now - meter->startstamp);
    const float elapsed = (float)(unsigned int)(now - meter->laststop);
    meter->busy = meter->busy * w + busy;
    const float share = elapsed > 0.0f ? busy * 100.0f / elapsed : 0.0f;
    meter->usage = meter->usage * w + share;
    meter->laststop = now;
    // For a steady share s, usage tends to s / (1 - w), so multiplying by 1 - w gives s back. For
    // example, with weight 90 and 20% each call, usage nears 200 and 20 is returned.
    return (1.0f - w) * meter->usage;
}
