// Multimedia timer services of the system layer: a millisecond clock for
// frame timing. The wave-out calls live beside it in WaveOut.h.
#pragma once

#include "platform/kernel32/WinTypes.h"

typedef UINT MMRESULT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_NOTENABLED 3u
#define MMSYSERR_ALLOCATED 4u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u

// Milliseconds of a monotonic clock, wrapping at 2^32; differences of two
// readings taken as unsigned are exact across the wrap.
DWORD WINAPI timeGetTime();
// The clock here is always as fine as a millisecond; periods from 1 ms up
// are accepted and have no further effect.
MMRESULT WINAPI timeBeginPeriod(UINT period);
MMRESULT WINAPI timeEndPeriod(UINT period);

// "winmm.dll" in the layer's module table (kernel32/Modules.cpp lists it).
struct Kb2BuiltInModule;
Kb2BuiltInModule winmmModule();
