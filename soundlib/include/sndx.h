// The sound library's public calls: start-up and shut-down, samples,
// channels, streams and sync points, DSP units, 3D attributes and
// recording. This is the one header of the library that callers include;
// everything under soundlib/src/ is the library's own.
#pragma once

#include <cstdint>

struct SNDX_SAMPLE;
struct SNDX_STREAM;
struct SNDX_SYNCPOINT;
struct SNDX_SYNCLIST;
struct SNDX_DSPUNIT;

// A DSP unit's routine: the block's own address in the mix buffer, the
// buffer the previous unit returned, the length in samples and the unit's
// user value. It returns the buffer the next unit gets.
typedef void* (*SNDX_DSPCALLBACK)(void* originalbuffer, void* newbuffer, int length, void* userdata);

// A stream's callbacks: a sync point reached (its name and PCM offset), the
// end of the stream (name null, offset 0), a non-blocking open finished
// (name null, offset 0). The user value is the one given with the callback.
typedef void (*SNDX_STREAMCALLBACK)(SNDX_STREAM* stream, const char* name, unsigned offset, void* userdata);

// Library version.
constexpr float SNDX_VERSION = 3.75f;

// Output types.
enum {
    SNDX_OUTPUT_AUTODETECT = -1,
    SNDX_OUTPUT_NOSOUND = 0,
    SNDX_OUTPUT_WINMM = 1,
    SNDX_OUTPUT_DSOUND = 2,
    SNDX_OUTPUT_ASIO = 7,
    SNDX_OUTPUT_NOSOUND_NONREALTIME = 13
};

// Mixer types (index into the mixer table).
enum {
    SNDX_MIXER_AUTODETECT = 0,
    SNDX_MIXER_BLENDMODE = 1,
    SNDX_MIXER_MMXP5 = 2,
    SNDX_MIXER_MMXP6 = 3,
    SNDX_MIXER_QUALITY_AUTODETECT = 4,
    SNDX_MIXER_QUALITY_FPU = 5,
    SNDX_MIXER_QUALITY_MMXP5 = 6,
    SNDX_MIXER_QUALITY_MMXP6 = 7,
    SNDX_MIXER_MONO = 8,
    SNDX_MIXER_QUALITY_MONO = 9,
    SNDX_MIXER_C = 10,
    SNDX_MIXER_QUALITY_C = 11,
    SNDX_MIXER_QUALITY_C_CUBIC = 12,
    SNDX_MIXER_QUALITY_C_SPLINE = 13,
    SNDX_MIXER_COUNT = 14
};

// Last-error codes.
enum {
    SNDX_ERR_NONE = 0,
    SNDX_ERR_BUSY = 1,             // allowed only before SNDX_Init
    SNDX_ERR_UNINITIALIZED = 2,
    SNDX_ERR_INIT = 3,
    SNDX_ERR_ALLOCATED = 4,        // output device already in use
    SNDX_ERR_PLAY = 5,
    SNDX_ERR_OUTPUT_FORMAT = 6,
    SNDX_ERR_COOPERATIVELEVEL = 7,
    SNDX_ERR_CREATEBUFFER = 8,
    SNDX_ERR_FILE_NOTFOUND = 9,
    SNDX_ERR_FILE_FORMAT = 10,
    SNDX_ERR_FILE_BAD = 11,
    SNDX_ERR_MEMORY = 12,
    SNDX_ERR_INVALID_PARAM = 14,
    SNDX_ERR_NO_HWFX = 15,
    SNDX_ERR_CHANNEL_ALLOC = 16,
    SNDX_ERR_RECORD = 17,
    SNDX_ERR_MEDIAPLAYER = 18,
    SNDX_ERR_CDDEVICE = 19
};

// Sample mode bits.
enum : unsigned {
    SNDX_LOOP_OFF = 0x1,
    SNDX_LOOP_NORMAL = 0x2,
    SNDX_LOOP_BIDI = 0x4,
    SNDX_8BITS = 0x8,
    SNDX_16BITS = 0x10,
    SNDX_MONO = 0x20,
    SNDX_STEREO = 0x40,
    SNDX_UNSIGNED = 0x80,
    SNDX_SIGNED = 0x100,
    SNDX_DELTA = 0x200,
    SNDX_ITCOMPRESSED = 0xC00,
    SNDX_ITCOMPRESSED_VARIANT = 0x800,
    SNDX_HW3D = 0x1000,
    SNDX_2D = 0x2000,
    SNDX_STOPSAME = 0x4000,
    SNDX_LOADMEMORY = 0x8000,
    SNDX_LOADRAW = 0x10000,
    SNDX_FORCEMONO = 0x40000,
    SNDX_HW2D = 0x80000,
    SNDX_ENABLEFX = 0x100000,
    SNDX_IMAADPCM = 0x400000,
    SNDX_COMPRESSED_16_28 = 0x800000,
    SNDX_NONBLOCKING = 0x1000000,
    SNDX_COMPRESSED_8_14 = 0x2000000,
    SNDX_MULTICHANNEL = 0x4000000
};

// Init flags.
enum : unsigned {
    SNDX_INIT_ENABLEOUTPUTFX = 0x4,  // primary buffer gets the hardware-effects bit
    SNDX_INIT_LEVELMETERING = 0x8,   // per-channel level tables and the level meter unit
    SNDX_INIT_USEUPDATE = 0x200      // the caller drives the library by SNDX_Update
};

// Special channel handles.
enum {
    SNDX_FREE = -1,
    SNDX_ALL = -3,
    SNDX_SYSTEMCHANNEL = -1000,
    SNDX_SYSTEMSAMPLE = -1000,
    SNDX_UNMANAGED = -2
};

// Start-up and shut-down.
bool SNDX_SetOutput(int outputtype);
bool SNDX_SetMixer(int mixer);
bool SNDX_SetHWND(void* window);
bool SNDX_SetDriver(int driver);
void SNDX_SetPanSeparation(float separation);
int SNDX_GetNumDrivers();
float SNDX_GetVersion();
int SNDX_GetMixer();
int SNDX_GetOutputRate();
int SNDX_GetMaxChannels();
int SNDX_GetChannelsPlaying();
// The last-error code (SNDX_ERR_*) of the most recent failing call.
int SNDX_GetError();
bool SNDX_Init(int mixrate, int maxsoftwarechannels, unsigned flags);
void SNDX_Close();
void SNDX_Update();

// Samples.
SNDX_SAMPLE* SNDX_Sample_Alloc(int index, int length, unsigned mode, int deffreq, int defvol, int defpan,
                               int defpri);
SNDX_SAMPLE* SNDX_Sample_Load(int index, const char* nameordata, unsigned mode, int offset, int length);
void SNDX_Sample_Free(SNDX_SAMPLE* sample);
bool SNDX_Sample_Upload(SNDX_SAMPLE* sample, void* srcdata, unsigned mode);
// Converts `bytes` bytes of source data in the given mode into the sample,
// starting `offset` bytes into it.
bool SNDX_Sample_UploadRange(SNDX_SAMPLE* sample, const void* source, int offset, int bytes, unsigned mode);
bool SNDX_Sample_Lock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                      unsigned* len2);
bool SNDX_Sample_Unlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);
bool SNDX_Sample_SetMode(SNDX_SAMPLE* sample, unsigned mode);
bool SNDX_Sample_SetLoopPoints(SNDX_SAMPLE* sample, int loopstart, int loopend);
bool SNDX_Sample_SetDefaultsEx(SNDX_SAMPLE* sample, int deffreq, int defvol, int defpan, int defpri,
                               int varfreq, int varvol, int varpan);
bool SNDX_Sample_GetDefaults(SNDX_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri);
bool SNDX_Sample_GetDefaultsEx(SNDX_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri,
                               int* varfreq, int* varvol, int* varpan);
unsigned SNDX_Sample_GetLength(SNDX_SAMPLE* sample);
bool SNDX_Sample_SetMinMaxDistance(SNDX_SAMPLE* sample, float min, float max);
bool SNDX_Sample_GetMinMaxDistance(SNDX_SAMPLE* sample, float* min, float* max);

// Channels.
int SNDX_PlaySound(int channel, SNDX_SAMPLE* sample);
int SNDX_PlaySoundEx(int channel, SNDX_SAMPLE* sample, SNDX_DSPUNIT* dsp, bool startpaused);
// Plays the sample on `count` channels at once (one per channel of a
// multichannel sample); handles[0] is the requested channel, the others -1.
int SNDX_PlaySoundMulti(int* handles, int count, SNDX_SAMPLE* sample, SNDX_DSPUNIT* dsp, bool paused);
bool SNDX_StopSound(int channel);
bool SNDX_SetFrequency(int channel, int freq);
bool SNDX_SetVolume(int channel, int vol);
bool SNDX_SetVolumeAbsolute(int channel, int vol);
bool SNDX_SetPan(int channel, int pan);
bool SNDX_SetPanUnscaled(int channel, int pan);
bool SNDX_SetSurround(int channel, bool surround);
bool SNDX_SetReserved(int channel, bool reserved);
bool SNDX_SetPaused(int channel, bool paused);
bool SNDX_SetLoopMode(int channel, unsigned loopmode);
bool SNDX_SetCurrentPosition(int channel, unsigned offset);
bool SNDX_SetSFXMasterVolume(int volume);
int SNDX_GetFrequency(int channel);
int SNDX_GetVolume(int channel);
bool SNDX_GetPaused(int channel);
bool SNDX_GetMute(int channel);
unsigned SNDX_GetCurrentPosition(int channel);
bool SNDX_IsPlaying(int channel);
SNDX_SAMPLE* SNDX_GetCurrentSample(int channel);

// Streams. Positions and sync offsets are PCM samples; GetPosition reports
// the sample being heard, in the unit SetPosition takes.
SNDX_STREAM* SNDX_Stream_Open(const char* nameordata, unsigned mode, int offset, int length);
int SNDX_Stream_Play(int channel, SNDX_STREAM* stream);
int SNDX_Stream_PlayEx(int channel, SNDX_STREAM* stream, SNDX_DSPUNIT* dsp, bool startpaused);
bool SNDX_Stream_Stop(SNDX_STREAM* stream);
bool SNDX_Stream_Close(SNDX_STREAM* stream);
bool SNDX_Stream_SetPosition(SNDX_STREAM* stream, unsigned position);
unsigned SNDX_Stream_GetPosition(SNDX_STREAM* stream);
int SNDX_Stream_GetLengthMs(SNDX_STREAM* stream);
// 0 opened, 1 open still queued, 2 the open failed; -1 for a bad stream.
int SNDX_Stream_GetOpenState(SNDX_STREAM* stream);
SNDX_SYNCPOINT* SNDX_Stream_AddSyncPoint(SNDX_STREAM* stream, unsigned pcmoffset, const char* name);
bool SNDX_Stream_DeleteSyncPoint(SNDX_SYNCPOINT* point);
// The n-th point of a sync-point list (1-based), or null.
SNDX_SYNCPOINT* SNDX_Stream_GetSyncPointAt(SNDX_SYNCLIST* list, int n);
// Frees every point of the list.
void SNDX_Stream_FreeSyncPoints(SNDX_SYNCLIST* list);
bool SNDX_Stream_SetSyncCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata);
bool SNDX_Stream_SetEndCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata);
// The callback runs when a non-blocking open has ended, on the thread that
// served it (or at once on the caller's, when it already has): opens of
// local files are served in the order of their calls, internet opens each
// on a thread of its own, so callbacks of internet opens may run at the
// same time as each other.
bool SNDX_Stream_SetOpenCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata);
// Selects one sample of a sample-bank stream and restarts the stream there.
bool SNDX_Stream_SetSubStream(SNDX_STREAM* stream, int index);

// Internet streams (an "http://" address). A stream's end callback runs
// alike whether its body ended whole or failed; these tell the two apart.
// True when the body ended by an error (a stall, a socket error, a close
// before the announced length) or past one of the library's bounds rather
// than by its end, or when the stream played no sound for the stall time;
// false for any other stream.
bool SNDX_NetStream_Failed(const SNDX_STREAM* stream);
// Why an internet stream's body ended failed.
enum {
    SNDX_NETFAIL_NONE = 0,      // it has not failed (or is no internet stream)
    SNDX_NETFAIL_BROKEN = 1,    // the body broke off or could not be decoded: a stall or a socket
                                // error, a close short of its length, a malformed chunk, bytes the
                                // decoder refused, or no sound for the stall time
    SNDX_NETFAIL_TOOLARGE = 2,  // an Ogg packet past 1 MB, or a Vorbis setup header whose tables
                                // pass the decoder's bounds
    SNDX_NETFAIL_MEMORY = 3,    // memory ran out while the body was read
    SNDX_NETFAIL_FORMAT = 4     // a later link of an Ogg body in other channels or at another rate
                                // than the first (the stream ends after the sound before it)
};
// SNDX_NETFAIL_NONE while SNDX_NetStream_Failed is false.
int SNDX_NetStream_Failure(const SNDX_STREAM* stream);

// DSP units.
SNDX_DSPUNIT* SNDX_DSP_Create(SNDX_DSPCALLBACK callback, int priority, void* userdata);
void SNDX_DSP_Free(SNDX_DSPUNIT* unit);
void SNDX_DSP_SetPriority(SNDX_DSPUNIT* unit, int priority);
void SNDX_DSP_SetActive(SNDX_DSPUNIT* unit, bool active);
bool SNDX_DSP_IsValid(SNDX_DSPUNIT* unit);

// 3D.
bool SNDX_3D_SetAttributes(int channel, const float* pos, const float* vel);

// Recording into a sample (no recording device exists on this system).
bool SNDX_Record_Stop();
