// The wave-out output (output type 1): the primary output buffer plays as
// one endlessly looping wave block, and its play cursor is the device's byte
// position. There is no wave input on this system: recording answers as the
// no-sound output does.
#pragma once

#include "soundlib/src/sound_software.h"

bool SNDX_WinMM_Enumerate();
bool SNDX_WinMM_Open(int mixrate);
void SNDX_WinMM_Close();
void* SNDX_WinMM_GetHandle();
void SNDX_WinMM_InitSample(SNDX_SAMPLE* sample);
bool SNDX_WinMM_SampleAlloc(SNDX_SAMPLE* sample);
void SNDX_WinMM_SampleFree(SNDX_SAMPLE* sample);
bool SNDX_WinMM_SampleLock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2,
                           unsigned* len1, unsigned* len2);
bool SNDX_WinMM_SampleUnlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);
void SNDX_WinMM_InitChannel(SNDX_CHANNEL* channel);
bool SNDX_WinMM_Start(SNDX_DSPUNIT* unit, SNDX_CHANNEL* channel, SNDX_SAMPLE* sample);
bool SNDX_WinMM_Stop(SNDX_CHANNEL* channel);
unsigned SNDX_WinMM_GetPosition(SNDX_CHANNEL* channel);
