/*
 * Plays the software mix through the Windows wave-out device. Open opens the device as 16-bit PCM
 * at the mix rate. SampleAlloc gives the primary buffer a wave block and a staging block of equal
 * size, and prepares the wave block as an endless loop; the system channel's Start then writes it
 * to the device once. The mixer locks a region of the staging block, fills it and unlocks, and the
 * unlock copies those bytes into the wave block at the same offsets. The play position is the
 * device's byte count turned into frames. File-scope state holds one device and one block pair,
 * and SampleFree unprepares the header through the open handle, so it belongs before Close.
 */
#include "soundlib/src/output_winmm.h"

#include "platform/winmm/WaveOut.h"
#include "soundlib/src/output_nosound.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <atomic>
#include <cstring>

namespace {

HWAVEOUT g_waveOut = nullptr;
bool g_comInitialised = false;
WAVEHDR g_header;
char* g_bufferData = nullptr;
// The mixer writes its blocks here (at the same offsets as in the wave
// block) and they pass into the wave block when it unlocks. The device reads
// the wave block while it plays, and the mixer writes ahead of the place it
// plays: the two meet only when the mixer falls behind. So that they never
// race there, both move the bytes one atomic access at a time (a sample
// written late is heard late, nothing worse).
char* g_staging = nullptr;
int g_bufferBytes = 0;
std::atomic<bool> g_playing{false};

// Uses relaxed atomic loads byte by byte, matching the atomic stores of CopyToWaveBlock on the
// same wave-block bytes.
void CopyFromWaveBlock(char* to, const char* from, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; i++)
        to[i] = __atomic_load_n(from + i, __ATOMIC_RELAXED);
}

void CopyToWaveBlock(char* to, const char* from, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; i++)
        __atomic_store_n(to + i, from[i], __ATOMIC_RELAXED);
}

// The wave block's place of a pointer into the staging block, or null.
char* WaveBlockOf(void* staged)
{
    // Only pointers inside the staging block map across; anything else, such as a null second
    // part, makes unlock skip that part. Example: with a 1000-byte staging block at S, pointer
    // S+900 maps to the wave block plus 900.
    if (!staged || !g_staging || (char*)staged < g_staging || (char*)staged >= g_staging + g_bufferBytes)
        return nullptr;
    return g_bufferData + ((char*)staged - g_staging);
}

}  // namespace

bool SNDX_WinMM_Enumerate()
{
    SNDX_SystemState* state = SNDX_State;
    UINT count = waveOutGetNumDevs();
    // Devices beyond SNDX_MAXDRIVERS are dropped, so numdrivers never exceeds the name table.
    if (count > (UINT)SNDX_MAXDRIVERS)
        count = SNDX_MAXDRIVERS;
    for (UINT i = 0; i < count; i++) {
        WAVEOUTCAPSA caps;
        memset(&caps, 0, sizeof(caps));
        waveOutGetDevCapsA(i, &caps, sizeof(caps));
        SNDX_String_CopyFit(state->drivernames[i], caps.szPname, SNDX_DRIVERNAMELEN);
    }
    state->numdrivers = (int)count;
    return true;
}

bool SNDX_WinMM_Open(int mixrate)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->enumerated)
        SNDX_EnumerateDrivers();
    if (state->numdrivers <= 0) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    // There is no COM here; the flag only remembers the first open.
    g_comInitialised = true;
    // Mono mixer types get one channel and all others two. At 16 bits a frame is 2 or 4 bytes, so
    // 44100 Hz stereo averages 176400 bytes a second.
    const int channels = (state->mixertype == SNDX_MIXER_MONO || state->mixertype == SNDX_MIXER_QUALITY_MONO) ? 1 : 2;
    WAVEFORMATEX format;
    memset(&format, 0, sizeof(format));
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)channels;
    format.nSamplesPerSec = (DWORD)mixrate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = (WORD)(channels * 2);
    format.nAvgBytesPerSec = format.nBlockAlign * (DWORD)mixrate;
    format.cbSize = 0;
    // A negative device index picks the system's wave mapper instead of a listed device.
    const UINT device = state->deviceindex < 0 ? WAVE_MAPPER : (UINT)state->deviceindex;
    const MMRESULT result = waveOutOpen(&g_waveOut, device, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        g_waveOut = nullptr;
        // A device already in use reports its own error; any other failure is an initialisation
        // error.
        SNDX_SetError(result == MMSYSERR_ALLOCATED ? SNDX_ERR_ALLOCATED : SNDX_ERR_INIT);
        return false;
    }
    SNDX_Output_WinMM.usehw3d = 0;
    SNDX_Output_WinMM.usehw2d = 0;
    state->hw3dchannels = 0;
    state->hw2dchannels = 0;
    state->extrachannels = SNDX_CHANNEL_EXTRA;
    return true;
}

void SNDX_WinMM_Close()
{
    if (g_waveOut) {
        waveOutReset(g_waveOut);
        waveOutClose(g_waveOut);
    }
    g_waveOut = nullptr;
    g_comInitialised = false;
}

void* SNDX_WinMM_GetHandle()
{
    return g_waveOut;
}

void SNDX_WinMM_InitSample(SNDX_SAMPLE* sample)
{
    sample->opAlloc = SNDX_WinMM_SampleAlloc;
    sample->opFree = SNDX_WinMM_SampleFree;
    sample->opUpload = nullptr;
    sample->opLock = SNDX_WinMM_SampleLock;
    sample->opUnlock = SNDX_WinMM_SampleUnlock;
}

bool SNDX_WinMM_SampleAlloc(SNDX_SAMPLE* sample)
{
    // Takes the frame count to bytes: 16-bit doubles it and stereo doubles it again, so 1000
    // frames of 16-bit stereo take 4000 bytes. Sizes outside 1..0x7FFFFFFF fail before anything is
    // allocated.
    long long bytes = sample->length;
    if (sample->mode & SNDX_16BITS)
        bytes *= 2;
    if (sample->mode & SNDX_STEREO)
        bytes *= 2;
    if (bytes <= 0 || bytes > 0x7FFFFFFF) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    g_bufferData = (char*)SNDX_CALLOC(bytes);
    g_staging = (char*)SNDX_CALLOC(bytes);
    if (!g_bufferData || !g_staging) {
        SNDX_MEMFREE(g_bufferData);
        SNDX_MEMFREE(g_staging);
        g_bufferData = nullptr;
        g_staging = nullptr;
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    g_bufferBytes = (int)bytes;
    memset(&g_header, 0, sizeof(g_header));
    g_header.lpData = g_bufferData;
    g_header.dwBufferLength = (DWORD)bytes;
    // Both loop flags on the one header, with the largest loop count, make the device replay the
    // block over and over, so a single waveOutWrite keeps it sounding.
    g_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    g_header.dwLoops = 0xFFFFFFFFu;
    if (waveOutPrepareHeader(g_waveOut, &g_header, sizeof(g_header)) != MMSYSERR_NOERROR) {
        SNDX_SetError(SNDX_ERR_PLAY);
        g_playing = false;
        SNDX_MEMFREE(g_bufferData);
        SNDX_MEMFREE(g_staging);
        g_bufferData = nullptr;
        g_staging = nullptr;
        return false;
    }
    return true;
}

void SNDX_WinMM_SampleFree(SNDX_SAMPLE*)
{
    g_playing = false;
    if (g_bufferData) {
        waveOutUnprepareHeader(g_waveOut, &g_header, sizeof(g_header));
        g_header.dwFlags &= ~WHDR_PREPARED;
        g_header.lpData = nullptr;
        SNDX_MEMFREE(g_bufferData);
    }
    if (g_staging)
        SNDX_MEMFREE(g_staging);
    g_bufferData = nullptr;
    g_staging = nullptr;
    g_bufferBytes = 0;
}

bool SNDX_WinMM_SampleLock(SNDX_SAMPLE*, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                           unsigned* len2)
{
    *ptr1 = nullptr;
    *ptr2 = nullptr;
    *len1 = 0;
    *len2 = 0;
    if (!g_bufferData || !g_staging || g_bufferBytes <= 0 || offset < 0 || length < 0)
        return false;
    if (length > g_bufferBytes)
        length = g_bufferBytes;
    // Offsets past the end wrap, and a region longer than the block is cut to one block. Example:
    // a 1000-byte block, offset 900 and length 300 give 100 bytes at staging+900 and 200 at
    // staging+0.
    offset %= g_bufferBytes;
    *ptr1 = g_staging + offset;
    if (offset + length <= g_bufferBytes) {
        *len1 = (unsigned)length;
    } else {
        *len1 = (unsigned)(g_bufferBytes - offset);
        *ptr2 = g_staging;
        *len2 = (unsigned)(length - (g_bufferBytes - offset));
    }
    // What the wave block holds there, for a caller that reads it.
    CopyFromWaveBlock((char*)*ptr1, g_bufferData + offset, *len1);
    if (*ptr2)
        CopyFromWaveBlock((char*)*ptr2, g_bufferData, *len2);
    return true;
}

bool SNDX_WinMM_SampleUnlock(SNDX_SAMPLE*, void* ptr1, void* ptr2, unsigned len1, unsigned len2)
{
    // Only staged bytes that WaveBlockOf places inside the block reach the device; the staging
    // copy keeps what was written.
    if (char* to = WaveBlockOf(ptr1))
        CopyToWaveBlock(to, (const char*)ptr1, len1);
    if (char* to = WaveBlockOf(ptr2))
        CopyToWaveBlock(to, (const char*)ptr2, len2);
    return true;
}

void SNDX_WinMM_InitChannel(SNDX_CHANNEL* channel)
{
    // The system channel plays the looping wave block; everything else it
    // is asked to do is the no-sound output's nothing.
    SNDX_NoSound_InitChannel(channel);
    channel->opStart = SNDX_WinMM_Start;
    channel->opStop = SNDX_WinMM_Stop;
    channel->opGetPosition = SNDX_WinMM_GetPosition;
}

bool SNDX_WinMM_Start(SNDX_DSPUNIT*, SNDX_CHANNEL*, SNDX_SAMPLE*)
{
    g_playing = true;
    // Sets g_playing first and clears it again if there is no device or the write is refused.
    if (!g_waveOut || waveOutWrite(g_waveOut, &g_header, sizeof(g_header)) != MMSYSERR_NOERROR) {
        SNDX_SetError(SNDX_ERR_PLAY);
        g_playing = false;
        return false;
    }
    return true;
}

bool SNDX_WinMM_Stop(SNDX_CHANNEL*)
{
    g_playing = false;
    // waveOutReset stops playback and returns the header, so a later Start must write it again.
    if (g_waveOut)
        waveOutReset(g_waveOut);
    return true;
}

unsigned SNDX_WinMM_GetPosition(SNDX_CHANNEL*)
{
    if (!g_waveOut)
        return 0;
    MMTIME time;
    memset(&time, 0, sizeof(time));
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(g_waveOut, &time, sizeof(time)) != MMSYSERR_NOERROR)
        return 0;
    SNDX_SAMPLE* primary = SNDX_State->primarybuffer;
    // Turns device bytes into frames: halved for 16-bit and again for stereo, and both halvings
    // apply when there is no primary buffer. Example: 4000 bytes of 16-bit stereo give 1000
    // frames.
    unsigned samples = time.u.cb;
    if (!primary || (primary->mode & SNDX_16BITS))
        samples /= 2;
    if (!primary || (primary->mode & SNDX_STEREO))
        samples /= 2;
    return samples;
}

SNDX_OUTPUT_DRIVER SNDX_Output_WinMM = {
    0,
    0,
    1,
    SNDX_WinMM_Enumerate,
    SNDX_WinMM_Open,
    SNDX_WinMM_Close,
    SNDX_WinMM_InitSample,
    SNDX_WinMM_InitChannel,
    nullptr,
    SNDX_WinMM_GetHandle,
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
