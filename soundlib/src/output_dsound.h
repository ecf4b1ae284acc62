// The DirectSound output (output type 2): the software mix plays through a
// looping DirectSound buffer whose play cursor the mixer thread polls;
// samples created with the hardware bits become DirectSound buffers of
// their own, each channel playing a duplicate, with 3D, buffer effects and
// the environmental reverb; recording goes through DirectSound capture.
#pragma once

#include "soundlib/src/sound_software.h"

struct SNDX_CHANNEL;

// Attenuation in hundredths of a decibel for volume 0..255.
int SNDX_DSound_Volume(int volume);
// DirectSound pan for the library's pan 0..255 (-1 counts as 128; 128 is
// the centre).
int SNDX_DSound_Pan(int pan);

// The buffer effects of a hardware channel, by type: 0 chorus, 1
// compressor, 2 distortion, 3 echo, 4 flanger, 5 gargle, 6 I3DL2 reverb, 7
// parametric equaliser, 8 Waves reverb. Enable returns an id (the effect's
// index in the top 8 bits, its type in the next 8) or -1; the parameters
// are the effect's own record.
int SNDX_DSound_FXEnable(SNDX_CHANNEL* channel, int type);
bool SNDX_DSound_FXDisable(SNDX_CHANNEL* channel);
bool SNDX_DSound_FXSetParameters(SNDX_CHANNEL* channel, int id, const void* parameters);
// The channel's environmental reverb record (the buffer record of the
// reverb level in use).
bool SNDX_DSound_SetChannelReverb(SNDX_CHANNEL* channel, const void* properties);
// The reverb level in use: 0 none, 2 or 3.
int SNDX_DSound_ReverbLevel();

bool SNDX_DSound_Enumerate();
bool SNDX_DSound_Open(int mixrate);
void SNDX_DSound_Close();
void SNDX_DSound_InitSample(SNDX_SAMPLE* sample);
void SNDX_DSound_InitChannel(SNDX_CHANNEL* channel);
bool SNDX_DSound_SampleUnlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);
bool SNDX_DSound_GetCaps(int driver, unsigned* caps);
void* SNDX_DSound_GetHandle();
bool SNDX_DSound_SetSpeakerMode(int mode);
void SNDX_DSound_Update();
bool SNDX_DSound_ReverbInit();
bool SNDX_DSound_SetReverb(const int* properties);
bool SNDX_DSound_GetReverb(int* properties);
bool SNDX_DSound_RecordEnumerate();
bool SNDX_DSound_RecordPrepare();
bool SNDX_DSound_RecordStart(int length, unsigned mode, int rate);
bool SNDX_DSound_RecordStop();
int SNDX_DSound_RecordGetPosition();
bool SNDX_DSound_RecordLock(int offset, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2);
bool SNDX_DSound_RecordUnlock(void* ptr1, void* ptr2, unsigned len1, unsigned len2);
