/*
 * Stands up an output that makes no sound at all. Enumeration names one device. Samples get alloc,
 * lock and unlock routines that keep no memory, and channels get routines that accept every
 * setting and change nothing. Only the sample set through opSetSample is kept, and it alone
 * decides whether a channel counts as playing. The play position follows the clock: Open and
 * ChannelStart stamp the time in g_startUs, and opGetPosition turns the time since then into
 * frames at the mix rate. Recording calls either succeed with nothing or fail with the record
 * error.
 */
#include "soundlib/src/output_nosound.h"

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <atomic>

namespace {

// Microsecond stamp shared by Open, ChannelStart and ChannelPosition; the position is always
// measured from the most recent of the two calls.
std::atomic<unsigned> g_startUs{0};

bool BufferAlloc(SNDX_SAMPLE*)
{
    return true;
}

void BufferFree(SNDX_SAMPLE*)
{
}

// Reports success with two null, zero-length parts, so a caller that locks a region gets nothing
// to write into.
bool BufferLock(SNDX_SAMPLE*, int, int, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    *ptr1 = nullptr;
    *ptr2 = nullptr;
    *len1 = 0;
    *len2 = 0;
    return true;
}

void ChannelNothing(SNDX_CHANNEL*)
{
}

bool ChannelSetSample(SNDX_CHANNEL* channel, SNDX_SAMPLE* sample)
{
    channel->sample = sample;
    return true;
}

bool ChannelStart(SNDX_DSPUNIT*, SNDX_CHANNEL*, SNDX_SAMPLE*)
{
    g_startUs = SNDX_Time_GetUs();
    return true;
}

bool ChannelStop(SNDX_CHANNEL*)
{
    return true;
}

bool ChannelInt(SNDX_CHANNEL*, int)
{
    return true;
}

bool ChannelFloat(SNDX_CHANNEL*, float)
{
    return true;
}

bool ChannelPan(SNDX_CHANNEL*, int, int)
{
    return true;
}

bool ChannelBool(SNDX_CHANNEL*, bool)
{
    return true;
}

bool ChannelUnsigned(SNDX_CHANNEL*, unsigned)
{
    return true;
}

unsigned ChannelPosition(SNDX_CHANNEL*)
{
    // Converts to whole milliseconds since the stamp, then to frames at the mix rate: 2.5 s at
    // 44100 Hz gives 2500 * 44100 / 1000 = 110250. The 64-bit product keeps milliseconds times
    // rate from wrapping 32 bits.
    const unsigned elapsedms = (SNDX_Time_GetUs() - g_startUs) / 1000u;
    return (unsigned)((unsigned long long)elapsedms * (unsigned)SNDX_State->mixrate / 1000u);
}

bool ChannelLevels(SNDX_CHANNEL*, float* left, float* right)
{
    if (left)
        *left = 0.0f;
    if (right)
        *right = 0.0f;
    return true;
}

// With no real playback, a channel counts as playing as soon as it has a sample.
bool ChannelPlaying(SNDX_CHANNEL* channel)
{
    return channel->sample != nullptr;
}

bool Channel3D(SNDX_CHANNEL*, int, int, int)
{
    return true;
}

void* NoHandle()
{
    return nullptr;
}

}  // namespace

bool SNDX_NoSound_Enumerate()
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_String_Copy(state->drivernames[0], "No Sound Driver");
    state->numdrivers = 1;
    return true;
}

bool SNDX_NoSound_Open(int)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->enumerated)
        SNDX_EnumerateDrivers();
    SNDX_Output_NoSound.usehw3d = 0;
    SNDX_Output_NoSound.usehw2d = 0;
    state->hw3dchannels = 0;
    state->hw2dchannels = 0;
    // Only the non-real-time output type turns the mixer thread off; every other type using this
    // open keeps it.
    SNDX_Output_NoSound.needsmixerthread = state->outputtype == SNDX_OUTPUT_NOSOUND_NONREALTIME ? 0 : 1;
    g_startUs = SNDX_Time_GetUs();
    return true;
}

void SNDX_NoSound_Close()
{
}

void SNDX_NoSound_InitSample(SNDX_SAMPLE* sample)
{
    sample->opAlloc = BufferAlloc;
    sample->opFree = BufferFree;
    sample->opUpload = nullptr;
    sample->opLock = BufferLock;
    sample->opUnlock = SNDX_NoSound_SampleUnlock;
}

void SNDX_NoSound_InitChannel(SNDX_CHANNEL* channel)
{
    channel->opReset = ChannelNothing;
    channel->opRelease = ChannelNothing;
    channel->opSetSample = ChannelSetSample;
    channel->opStart = ChannelStart;
    channel->opStop = ChannelStop;
    channel->opSetFrequency = ChannelInt;
    channel->opSetFrequencyFloat = ChannelFloat;
    channel->opSetVolume = ChannelInt;
    channel->opSetPan = ChannelPan;
    channel->opSetPaused = ChannelBool;
    channel->opSetPosition = ChannelUnsigned;
    channel->opGetPosition = ChannelPosition;
    channel->opGetLevels = ChannelLevels;
    channel->opIsPlaying = ChannelPlaying;
    channel->opSetLoopMode = ChannelUnsigned;
    channel->op3DUpdate = Channel3D;
}

bool SNDX_NoSound_SampleUnlock(SNDX_SAMPLE*, void*, void*, unsigned, unsigned)
{
    return true;
}

bool SNDX_NoSound_ReverbInit()
{
    return true;
}

bool SNDX_NoSound_RecordEnumerate()
{
    return true;
}

bool SNDX_NoSound_RecordPrepare()
{
    SNDX_SetError(SNDX_ERR_RECORD);
    return false;
}

bool SNDX_NoSound_RecordStart(int, unsigned, int)
{
    SNDX_SetError(SNDX_ERR_RECORD);
    return false;
}

bool SNDX_NoSound_RecordStop()
{
    return true;
}

int SNDX_NoSound_RecordGetPosition()
{
    return -1;
}

// Hands back no memory but reports the requested length as the first part, with a negative length
// counting as zero.
bool SNDX_NoSound_RecordLock(int, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    *ptr1 = nullptr;
    *ptr2 = nullptr;
    *len1 = length > 0 ? (unsigned)length : 0;
    *len2 = 0;
    return true;
}

bool SNDX_NoSound_RecordUnlock(void*, void*, unsigned, unsigned)
{
    return true;
}

SNDX_OUTPUT_DRIVER SNDX_Output_NoSound = {
    0,
    0,
    1,
    SNDX_NoSound_Enumerate,
    SNDX_NoSound_Open,
    SNDX_NoSound_Close,
    SNDX_NoSound_InitSample,
    SNDX_NoSound_InitChannel,
    nullptr,
    NoHandle,
    nullptr,
    SNDX_Software_Update,
    SNDX_NoSound_ReverbInit,
    SNDX_Output_SetReverbShared,
    SNDX_Output_GetReverbShared,
    SNDX_NoSound_RecordEnumerate,
    SNDX_NoSound_RecordPrepare,
    SNDX_NoSound_RecordStart,
    SNDX_NoSound_RecordStop,
    SNDX_NoSound_RecordGetPosition,
    SNDX_NoSound_RecordLock,
    SNDX_NoSound_RecordUnlock,
};
