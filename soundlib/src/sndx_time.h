// The library's clock, sleeps and CPU meters.
#pragma once

struct SNDX_CPUMETER {
    unsigned int startstamp;
    unsigned int laststop;
    float busy;
    float usage;
};

unsigned int SNDX_Time_GetUs();
unsigned int SNDX_Time_GetMs();
void SNDX_Time_Stamp(unsigned int* out);
// Sleeps, except under the non-real-time output, which never sleeps.
void SNDX_Time_Sleep(int ms);

void SNDX_CPU_MeterStart(SNDX_CPUMETER* meter);
// Folds the time since the meter's start into it; weight in percent.
float SNDX_CPU_Meter(SNDX_CPUMETER* meter, int weight);
