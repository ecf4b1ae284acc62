// The no-sound output: one device "No Sound Driver", a primary buffer that
// keeps nothing, and a play position that follows the clock. Under the
// non-real-time output (type 13) mixing happens only through SNDX_Update.
#pragma once

#include "soundlib/src/sound_software.h"

bool SNDX_NoSound_Enumerate();
bool SNDX_NoSound_Open(int mixrate);
void SNDX_NoSound_Close();
void SNDX_NoSound_InitSample(SNDX_SAMPLE* sample);
// Channel operations that keep nothing: the routines of every output
// whose system channel only needs its own start, stop and position.
void SNDX_NoSound_InitChannel(SNDX_CHANNEL* channel);
bool SNDX_NoSound_SampleUnlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);
bool SNDX_NoSound_ReverbInit();

// Recording operations of every output without recording.
bool SNDX_NoSound_RecordEnumerate();
bool SNDX_NoSound_RecordPrepare();
bool SNDX_NoSound_RecordStart(int length, unsigned mode, int rate);
bool SNDX_NoSound_RecordStop();
int SNDX_NoSound_RecordGetPosition();
bool SNDX_NoSound_RecordLock(int offset, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2);
bool SNDX_NoSound_RecordUnlock(void* ptr1, void* ptr2, unsigned len1, unsigned len2);
