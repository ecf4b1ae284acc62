// The software mixer engine and the output driver interface: every output
// fills one SNDX_OUTPUT_DRIVER table; the engine mixes all software channels
// into a ring of blocks and hands each block to the output's primary buffer.
#pragma once

#include "soundlib/include/sndx.h"

struct SNDX_CHANNEL;

struct SNDX_OUTPUT_DRIVER {
    int usehw3d;          // hardware 3D channels may be used
    int usehw2d;          // hardware 2D channels may be used
    int needsmixerthread;

    bool (*enumerate)();
    bool (*open)(int mixrate);
    void (*close)();
    void (*initSample)(SNDX_SAMPLE* sample);     // primary-buffer operations
    void (*initChannel)(SNDX_CHANNEL* channel);  // system-channel operations
    bool (*getCaps)(int driver, unsigned* caps);
    void* (*getHandle)();
    bool (*setSpeakerMode)(int mode);
    void (*update)();
    bool (*reverbInit)();
    bool (*setReverb)(const int* properties);
    bool (*getReverb)(int* properties);
    bool (*recordEnumerate)();
    bool (*recordPrepare)();
    bool (*recordStart)(int length, unsigned mode, int rate);
    bool (*recordStop)();
    int (*recordGetPosition)();
    bool (*recordLock)(int offset, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2);
    bool (*recordUnlock)(void* ptr1, void* ptr2, unsigned len1, unsigned len2);
};

bool SNDX_Software_Init();
bool SNDX_Software_StartThread();
void SNDX_Software_Close();
// Asks the mixer thread to finish and waits for it.
void SNDX_Software_StopThread();
void SNDX_Software_MixBlock(int offset, int length);
void SNDX_Software_Update();
// Counts the time since `startus` (microseconds) as one block's mixing.
void SNDX_Software_UpdateCpu(unsigned startus);
unsigned int SNDX_Software_MixerThread(void* parameter);
// One pass of the mixer thread: mixes the blocks from the next one to mix up
// to the block the output plays now.
void SNDX_Software_MixToPlayingBlock();
// The number of blocks in the mix ring.
int SNDX_Software_BlockCount();
// The ring block the listener hears now, with the part of it already played
// (0..1); -1 where what is mixed is heard at once or no play position can
// be read (the update-driven output, ASIO).
int SNDX_Software_HeardBlock(float* played);

void SNDX_Software_InitSample(SNDX_SAMPLE* sample);
void SNDX_Software_InitChannel(SNDX_CHANNEL* channel);

bool SNDX_Software_SampleAlloc(SNDX_SAMPLE* sample);
void SNDX_Software_SampleFree(SNDX_SAMPLE* sample);
bool SNDX_Software_SampleLock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2,
                              unsigned* len1, unsigned* len2);
bool SNDX_Software_SampleUnlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);

void SNDX_Software_ChannelAlloc(SNDX_CHANNEL* channel);
void SNDX_Software_ChannelFree(SNDX_CHANNEL* channel);
bool SNDX_Software_ChannelSetSample(SNDX_CHANNEL* channel, SNDX_SAMPLE* sample);
bool SNDX_Software_ChannelStart(SNDX_DSPUNIT* unit, SNDX_CHANNEL* channel, SNDX_SAMPLE* sample);
bool SNDX_Software_ChannelStop(SNDX_CHANNEL* channel);
bool SNDX_Software_ChannelSetFrequency(SNDX_CHANNEL* channel, int frequency);
bool SNDX_Software_ChannelSetFrequencyFloat(SNDX_CHANNEL* channel, float frequency);
bool SNDX_Software_ChannelSetVolume(SNDX_CHANNEL* channel, int volume);
bool SNDX_Software_ChannelSetPan(SNDX_CHANNEL* channel, int pan, int unused);
bool SNDX_Software_ChannelSetPaused(SNDX_CHANNEL* channel, bool paused);
bool SNDX_Software_ChannelSetPosition(SNDX_CHANNEL* channel, unsigned position);
unsigned SNDX_Software_ChannelGetPosition(SNDX_CHANNEL* channel);
bool SNDX_Software_ChannelGetLevels(SNDX_CHANNEL* channel, float* left, float* right);
bool SNDX_Software_ChannelIsPlaying(SNDX_CHANNEL* channel);
bool SNDX_Software_ChannelSetLoopMode(SNDX_CHANNEL* channel, unsigned loopmode);
void SNDX_Software_ChannelMeasureLevels(SNDX_CHANNEL* channel, int* left, int* right);

void SNDX_Sample_DownmixStereo(void* data, int samples, unsigned mode);

// The mixer lock: held while a unit mixes a play list and while a channel
// changes; no lock exists under the non-real-time output.
void SNDX_Software_Lock();
void SNDX_Software_Unlock();

// Shared by the outputs that keep no reverb hardware: copy the 30 words.
bool SNDX_Output_SetReverbShared(const int* properties);
bool SNDX_Output_GetReverbShared(int* properties);

// The tables of the outputs built on this system.
extern SNDX_OUTPUT_DRIVER SNDX_Output_NoSound;
extern SNDX_OUTPUT_DRIVER SNDX_Output_WinMM;
extern SNDX_OUTPUT_DRIVER SNDX_Output_DSound;
extern SNDX_OUTPUT_DRIVER SNDX_Output_ASIO;
