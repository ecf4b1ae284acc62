// Wave output of the system layer: one output device over SDL2's audio. The
// device plays the blocks written to it, looping a block marked as a loop,
// and counts the bytes it has played, so a caller polls the same play
// position as on the original system. There is no wave input here.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/winmm/winmm.h"

struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;

#define WAVE_MAPPER (static_cast<UINT>(-1))
#define WAVE_FORMAT_PCM 1

#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_THREAD 0x00020000u
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u
#define WAVE_FORMAT_QUERY 0x0001u

#define WAVERR_BASE 32u
#define WAVERR_BADFORMAT (WAVERR_BASE + 0)
#define WAVERR_STILLPLAYING (WAVERR_BASE + 1)
#define WAVERR_UNPREPARED (WAVERR_BASE + 2)

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

#define TIME_MS 0x0001u
#define TIME_SAMPLES 0x0002u
#define TIME_BYTES 0x0004u

#define MAXPNAMELEN 32

typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

typedef struct mmtime_tag {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
    } u;
} MMTIME, *LPMMTIME;

typedef struct tagWAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
} WAVEOUTCAPSA, *LPWAVEOUTCAPSA;

// Output devices: device 0 is the system's default output (what SDL2 opens
// without a name), devices 1 and up are SDL2's listed playback devices.
// With no audio at all the count is 0.
UINT WINAPI waveOutGetNumDevs();
MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size);
// 16-bit PCM, 1 or 2 channels, CALLBACK_NULL only. WAVE_MAPPER (or any
// index below 0) opens the default device.
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT waveOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI waveOutClose(HWAVEOUT waveOut);
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT size);
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT size);
// Queues a prepared block. A block with WHDR_BEGINLOOP | WHDR_ENDLOOP plays
// dwLoops times (0xFFFFFFFF: until the device is reset).
MMRESULT WINAPI waveOutWrite(HWAVEOUT waveOut, LPWAVEHDR header, UINT size);
// Stops playing, marks every queued block done and sets the position to 0.
MMRESULT WINAPI waveOutReset(HWAVEOUT waveOut);
// Not of the original system: every open device stops playing at once (the
// blocks it holds are done, a block written later is done as it comes, the
// position stays where it is) and its close in SDL2 begins on a thread of
// the layer. SDL2 lets a device drain two buffers as it closes; a program
// that ends calls this first and goes on with the rest of its tear-down
// meanwhile. The handles stay valid until waveOutClose, which then returns
// without waiting; the closes are waited for before a device is opened
// again and when the process exits.
void Kb2WaveOutCloseAhead();
// TIME_BYTES: the bytes played since the device was opened or reset; other
// formats are answered in bytes too (wType says so).
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT waveOut, LPMMTIME time, UINT size);
