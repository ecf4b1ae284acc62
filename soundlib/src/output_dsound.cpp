/*
 * Plays samples as DirectSound buffers and records through a DirectSound capture buffer. Each
 * library sample owns one buffer. A channel plays a duplicate of it, or shares it with a reference
 * for `SNDX_STOPSAME` samples, so several channels can sound one sample. `Load` fetches the
 * dsound.dll entry points once and sets the output table's recording entries. `SNDX_DSound_Open`
 * creates the device, reads its caps, sets the primary format and takes the 3D listener, and
 * `SNDX_DSound_Update` pushes listener and 3D channel parameters. Shared state lives in file
 * globals under the recursive `g_lock`; wherever the mixer's lock is also needed, it is taken
 * first.
 */
#include "soundlib/src/output_dsound.h"

#include "platform/dsound/dsound.h"
#include "platform/kernel32/kernel32.h"
#include "soundlib/src/output_nosound.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_dsp.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sndx_time.h"
#include "soundlib/src/sndx_volumetable.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Signatures of the entry points fetched with `GetProcAddress` in `Load`.
typedef HRESULT (*CreateProc)(const GUID*, IDirectSound8**, IUnknown*);
typedef HRESULT (*EnumerateProc)(LPDSENUMCALLBACKA, void*);
typedef HRESULT (*CaptureCreateProc)(const GUID*, IDirectSoundCapture**, IUnknown*);

// Bits tested against `SNDX_State->initflags`. They select deferred 3D parameter application, the
// light or full HRTF algorithm (which also loads dsound3d.dll), and global-focus buffers.
constexpr unsigned kInitDeferred3D = 0x800;
constexpr unsigned kInitHrtfLight = 0x1000;
constexpr unsigned kInitHrtfFull = 0x2000;
constexpr unsigned kInitGlobalFocus = 0x2;
// Caps a channel's effect chain and sizes the fixed arrays in `SNDX_DSound_FXEnable`.
constexpr int kMaxEffects = 16;

// The output's state.
HMODULE g_module = nullptr;
// Loaded only when an HRTF flag is set. Its presence selects the HRTF algorithm for 3D buffers and
// software placement for the reverb's sample.
HMODULE g_module3d = nullptr;
CreateProc g_create = nullptr;
EnumerateProc g_enumerate = nullptr;
CaptureCreateProc g_captureCreate = nullptr;
EnumerateProc g_captureEnumerate = nullptr;
// Set by `Load` to 6, 7, 8 or 9. It gates descriptor sizes, deferred location, the version-8
// interfaces, effects and the frequency control.
int g_version = 0;
IDirectSound8* g_device = nullptr;
IDirectSound3DListener* g_listener = nullptr;
// Indexed like `state->drivernames`. A default entry (enumerated without a GUID) makes
// `DeviceGuid` pass null, so the default device is created.
GUID g_guids[SNDX_MAXDRIVERS];
bool g_guidDefault[SNDX_MAXDRIVERS];
GUID g_captureGuids[SNDX_MAXDRIVERS];
bool g_captureGuidDefault[SNDX_MAXDRIVERS];
// Frequency clamp for `ChannelSetFrequency`, taken from the device caps in Open.
DWORD g_minRate = 100;
DWORD g_maxRate = 200000;
// True when the device reports no hardware 3D buffers; Open then allows 32 3D channels and widens
// the rate range.
bool g_soft3d = false;
// 0 when no reverb is active, otherwise 2 or 3 as found by `EaxTry`. `g_eaxSet` is the property
// set of the hidden sample's 3D buffer.
int g_eaxLevel = 0;
IKsPropertySet* g_eaxSet = nullptr;
SNDX_SAMPLE* g_eaxSample = nullptr;
// True only while `EaxTry` allocates its sample, so that `SampleAlloc` fixes that buffer's
// location.
bool g_makingEaxSample = false;
// Recursive because locked calls call other locked calls, such as `SampleAlloc` calling
// `SNDX_DSound_SampleUnlock`, and `EaxTry` allocating a sample under the lock.
std::recursive_mutex g_lock;

// Capture.
IDirectSoundCapture* g_capture = nullptr;
// Bytes per captured frame and capture buffer size in bytes; both are zero when nothing is
// recording.
IDirectSoundCaptureBuffer* g_captureBuffer = nullptr;
int g_captureAlign = 0;
int g_captureBytes = 0;
// Set and cleared by `RecordThread` itself, so `SNDX_DSound_RecordStop` can wait until the loop
// has left.
void* g_recordThread = nullptr;
std::atomic<bool> g_recordThreadRunning{false};

// Stored in `sample->block`. `buffer` is set once allocated, `buffer3d` only for 3D samples, and
// `buffer8` from version 8 when the interface is available.
struct DSSAMPLE {
    IDirectSoundBuffer* buffer;
    IDirectSound3DBuffer* buffer3d;
    IDirectSoundBuffer8* buffer8;
};

// Stored lazily in `channel->driverdata`. `pendingstart` marks a start issued while paused, and
// `wasplaying` records that pausing stopped a playing buffer. `fxtype` and `fx` hold `fxcount`
// entries in chain order.
struct DSCHANNEL {
    IDirectSoundBuffer* buffer;
    IDirectSound3DBuffer* buffer3d;
    IDirectSoundBuffer8* buffer8;
    bool pendingstart;
    bool wasplaying;
    int fxcount;
    int fxtype[kMaxEffects];
    IUnknown* fx[kMaxEffects];
};

// The effect classes and interfaces of the library's effect types 0..8.
const GUID* const kEffectClasses[9] = {
    &GUID_DSFX_STANDARD_CHORUS,  &GUID_DSFX_STANDARD_COMPRESSOR,  &GUID_DSFX_STANDARD_DISTORTION,
    &GUID_DSFX_STANDARD_ECHO,    &GUID_DSFX_STANDARD_FLANGER,     &GUID_DSFX_STANDARD_GARGLE,
    &GUID_DSFX_STANDARD_I3DL2REVERB, &GUID_DSFX_STANDARD_PARAMEQ, &GUID_DSFX_WAVES_REVERB,
};
// Index i names the same effect here, in `kEffectClasses` and in `EffectParameters`' cases, so the
// three must stay in the same order.
const IID* const kEffectInterfaces[9] = {
    &IID_IDirectSoundFXChorus8,  &IID_IDirectSoundFXCompressor8,  &IID_IDirectSoundFXDistortion8,
    &IID_IDirectSoundFXEcho8,    &IID_IDirectSoundFXFlanger8,     &IID_IDirectSoundFXGargle8,
    &IID_IDirectSoundFXI3DL2Reverb8, &IID_IDirectSoundFXParamEq8, &IID_IDirectSoundFXWavesReverb8,
};

// Nulling the pointer makes a second release of the same slot do nothing.
template <class T>
void ReleaseInterface(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Returns null for a null sample or one with no buffer record yet.
DSSAMPLE* SampleOf(SNDX_SAMPLE* sample)
{
    return sample ? (DSSAMPLE*)sample->block : nullptr;
}

// Allocates a zeroed record on first use, which means no buffers and an empty chain. It returns
// null only when that allocation fails.
DSCHANNEL* ChannelOf(SNDX_CHANNEL* channel)
{
    if (!channel->driverdata)
        channel->driverdata = SNDX_CALLOC(sizeof(DSCHANNEL));
    return (DSCHANNEL*)channel->driverdata;
}

bool Is3DSample(const SNDX_SAMPLE* sample)
{
    return sample && (sample->mode & SNDX_HW3D);
}

// Bytes per frame; a sample without `SNDX_MONO` counts as stereo. 16-bit stereo gives 4 and 8-bit
// mono gives 1.
int FrameBytes(const SNDX_SAMPLE* sample)
{
    return ((sample->mode & SNDX_16BITS) ? 2 : 1) * ((sample->mode & SNDX_MONO) ? 1 : 2);
}

// Loads "dsound.dll" and its entry points once.
bool Load()
{
    // Once loaded, the entry points and `g_version` are kept as they are.
    if (g_module)
        return true;
    g_module = LoadLibraryA("dsound.dll");
    if (!g_module)
        return false;
    g_create = (CreateProc)(void*)GetProcAddress(g_module, "DirectSoundCreate8");
    // The presence of `DirectSoundCreate8` marks version 8 and selects the version-8 capture entry
    // point.
    const bool version8 = g_create != nullptr;
    if (!g_create)
        g_create = (CreateProc)(void*)GetProcAddress(g_module, "DirectSoundCreate");
    g_enumerate = (EnumerateProc)(void*)GetProcAddress(g_module, "DirectSoundEnumerateA");
    g_captureCreate = (CaptureCreateProc)(void*)GetProcAddress(
        g_module, version8 ? "DirectSoundCaptureCreate8" : "DirectSoundCaptureCreate");
    g_captureEnumerate = (EnumerateProc)(void*)GetProcAddress(g_module, "DirectSoundCaptureEnumerateA");
    // Version 8 becomes 9 when d3d9.dll loads. Otherwise version 6 becomes 7 when ddraw.dll
    // exports `DirectDrawCreateEx`. The libraries are freed right after the test.
    if (version8) {
        g_version = 8;
        HMODULE d3d9 = LoadLibraryA("d3d9.dll");
        if (d3d9) {
            g_version = 9;
            FreeLibrary(d3d9);
        }
    } else {
        g_version = 6;
        HMODULE ddraw = LoadLibraryA("ddraw.dll");
        if (ddraw) {
            if (GetProcAddress(ddraw, "DirectDrawCreateEx"))
                g_version = 7;
            FreeLibrary(ddraw);
        }
    }
    if (SNDX_State->initflags & (kInitHrtfLight | kInitHrtfFull))
        g_module3d = LoadLibraryA("dsound3d.dll");
    // Without capture entry points the output records nothing.
    const bool capture = g_captureCreate && g_captureEnumerate;
    // The recording entries are chosen per load, so the table matches the entry points found.
    SNDX_OUTPUT_DRIVER& table = SNDX_Output_DSound;
    table.recordEnumerate = capture ? SNDX_DSound_RecordEnumerate : SNDX_NoSound_RecordEnumerate;
    table.recordPrepare = capture ? SNDX_DSound_RecordPrepare : SNDX_NoSound_RecordPrepare;
    table.recordStart = capture ? SNDX_DSound_RecordStart : SNDX_NoSound_RecordStart;
    table.recordStop = capture ? SNDX_DSound_RecordStop : SNDX_NoSound_RecordStop;
    table.recordGetPosition = capture ? SNDX_DSound_RecordGetPosition : SNDX_NoSound_RecordGetPosition;
    table.recordLock = capture ? SNDX_DSound_RecordLock : SNDX_NoSound_RecordLock;
    table.recordUnlock = capture ? SNDX_DSound_RecordUnlock : SNDX_NoSound_RecordUnlock;
    return true;
}

// `g_version` is left as it was; the next `Load` sets it again.
void Unload()
{
    if (g_module3d)
        FreeLibrary(g_module3d);
    if (g_module)
        FreeLibrary(g_module);
    g_module3d = nullptr;
    g_module = nullptr;
    g_create = nullptr;
    g_enumerate = nullptr;
    g_captureCreate = nullptr;
    g_captureEnumerate = nullptr;
}

// Called once per output device. A null GUID marks the default device, and a null description is
// stored as an empty name. It returns FALSE to stop enumeration once the table is full; the call
// that fills the last slot already returns FALSE.
BOOL EnumerateOne(GUID* guid, LPCSTR description, LPCSTR, void*)
{
    SNDX_SystemState* state = SNDX_State;
    if (state->numdrivers >= SNDX_MAXDRIVERS)
        return FALSE;
    const int i = state->numdrivers++;
    SNDX_String_CopyFit(state->drivernames[i], description ? description : "", SNDX_DRIVERNAMELEN);
    g_guidDefault[i] = guid == nullptr;
    g_guids[i] = guid ? *guid : GUID{};
    return state->numdrivers < SNDX_MAXDRIVERS;
}

// Same as `EnumerateOne` for capture devices, into the record driver table.
BOOL EnumerateCaptureOne(GUID* guid, LPCSTR description, LPCSTR, void*)
{
    SNDX_SystemState* state = SNDX_State;
    if (state->numrecorddrivers >= SNDX_MAXDRIVERS)
        return FALSE;
    const int i = state->numrecorddrivers++;
    SNDX_String_CopyFit(state->recorddrivernames[i], description ? description : "", SNDX_DRIVERNAMELEN);
    g_captureGuidDefault[i] = guid == nullptr;
    g_captureGuids[i] = guid ? *guid : GUID{};
    return state->numrecorddrivers < SNDX_MAXDRIVERS;
}

// Null for a default or out-of-range index, which makes DirectSound create its default device.
const GUID* DeviceGuid(int index)
{
    SNDX_SystemState* state = SNDX_State;
    if (index < 0 || index >= state->numdrivers || g_guidDefault[index])
        return nullptr;
    return &g_guids[index];
}

// Returns null when the create entry point is missing or the call fails.
IDirectSound8* CreateDevice(int index)
{
    IDirectSound8* device = nullptr;
    if (!g_create || FAILED(g_create(DeviceGuid(index), &device, nullptr)))
        return nullptr;
    return device;
}

// Releases the channel's buffer and its effects.
void ReleaseChannelBuffers(DSCHANNEL* ds)
{
    // Effects go first, then the 3D and version-8 interfaces, then the base buffer. The start and
    // pause flags are cleared so a stale pending start cannot replay.
    for (int i = 0; i < ds->fxcount; i++)
        ReleaseInterface(ds->fx[i]);
    ds->fxcount = 0;
    ReleaseInterface(ds->buffer3d);
    ReleaseInterface(ds->buffer8);
    ReleaseInterface(ds->buffer);
    ds->pendingstart = false;
    ds->wasplaying = false;
}

// Where a buffer of the sample plays (from DirectX 7).
DWORD LocationFlags(const SNDX_SAMPLE* sample)
{
    // Below version 7 no location flags are passed.
    if (g_version < 7)
        return 0;
    // The reverb's sample, and any sample with mode bit 0x80000 but not `SNDX_HW3D`, plays in
    // software; everything else asks for hardware.
    if (sample == g_eaxSample || (sample && (sample->mode & 0x80000) && !(sample->mode & SNDX_HW3D)))
        return DSBPLAY_LOCSOFTWARE;
    return DSBPLAY_LOCHARDWARE;
}

// Normal and bidirectional loop modes both map to `DSBPLAY_LOOPING`; the location comes from
// `LocationFlags`.
DWORD PlayFlags(SNDX_CHANNEL* channel)
{
    // The system channel is never given a loop mode: its sample's counts.
    const unsigned loop = channel->loopmode ? channel->loopmode : (channel->sample ? channel->sample->mode : 0);
    return ((loop & (SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI)) ? DSBPLAY_LOOPING : 0) | LocationFlags(channel->sample);
}

// ---------------------------------------------------------------------------
// Buffer operations

bool SampleAlloc(SNDX_SAMPLE* sample)
{
    // Builds a PCM buffer matching the sample's channels, bits and default rate. It chooses 3D or
    // pan control and a location, zero-fills the buffer, and stores the record in `sample->block`.
    // Every failure frees what was made and reports an error.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SNDX_SystemState* state = SNDX_State;
    if (!g_device) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    // Multichannel samples get no buffer here.
    if (sample->mode & SNDX_MULTICHANNEL) {
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)((sample->mode & SNDX_MONO) ? 1 : 2);
    format.wBitsPerSample = (WORD)((sample->mode & SNDX_16BITS) ? 16 : 8);
    // A sample without a positive default rate is created at 44100 Hz.
    format.nSamplesPerSec = (DWORD)(sample->deffreq > 0 ? sample->deffreq : 44100);
    format.nBlockAlign = (WORD)(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // For example, 1000 frames of 16-bit stereo need 1000 × 4 = 4000 bytes. Zero, negative or
    // over-limit sizes are refused.
    const long long bytes = (long long)sample->length * format.nBlockAlign;
    if (bytes <= 0 || bytes > DSBSIZE_MAX) {
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }

    DSBUFFERDESC desc{};
    // Versions before 8 pass the older, shorter descriptor size.
    desc.dwSize = g_version >= 8 ? sizeof(DSBUFFERDESC) : DSBUFFERDESC_OLDSIZE;
    desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    // Global focus applies when requested, or when no window exists to take focus.
    if ((state->initflags & kInitGlobalFocus) || !state->window)
        desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
    // A 3D buffer is made only when 3D channels exist; otherwise the buffer gets pan control.
    const bool is3d = (sample->mode & SNDX_HW3D) && state->hw3dchannels > 0;
    bool fixed = false;
    if (is3d) {
        desc.dwFlags |= DSBCAPS_CTRL3D;
        // The reverb's sample goes to software when dsound3d.dll is loaded and to hardware
        // otherwise.
        if (g_makingEaxSample) {
            desc.dwFlags |= g_module3d ? DSBCAPS_LOCSOFTWARE : DSBCAPS_LOCHARDWARE;
            fixed = true;
        }
    } else {
        desc.dwFlags |= DSBCAPS_CTRLPAN;
        // `SNDX_STOPSAME` buffers live in software; channels share this very buffer (see
        // `ChannelSetSample`).
        if (sample->mode & SNDX_STOPSAME) {
            desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
            fixed = true;
        }
    }
    // Without a fixed location the buffer defers its placement to `Play`, where `LocationFlags`
    // decides.
    if (g_version >= 7 && !fixed)
        desc.dwFlags |= DSBCAPS_LOCDEFER;
    // Effects need version 8. On version 8 the frequency control is also dropped, and
    // `ChannelSetFrequencyFloat` then refuses such samples.
    if (g_version >= 8 && (sample->mode & SNDX_ENABLEFX)) {
        desc.dwFlags |= DSBCAPS_CTRLFX;
        if (g_version < 9)
            desc.dwFlags &= ~DSBCAPS_CTRLFREQUENCY;
    }
    // The HRTF algorithm is requested only for 3D buffers with dsound3d.dll loaded.
    if (is3d && g_module3d && g_version >= 8)
        desc.guid3DAlgorithm = (state->initflags & kInitHrtfFull) ? DS3DALG_HRTF_FULL : DS3DALG_HRTF_LIGHT;
    desc.dwBufferBytes = (DWORD)bytes;
    desc.lpwfxFormat = &format;

    DSSAMPLE* ds = (DSSAMPLE*)SNDX_CALLOC(sizeof(DSSAMPLE));
    if (!ds) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    if (FAILED(g_device->CreateSoundBuffer(&desc, &ds->buffer, nullptr))) {
        SNDX_MEMFREE(ds);
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    // A 3D sample without a 3D interface is undone entirely.
    if (is3d && FAILED(ds->buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&ds->buffer3d))) {
        ReleaseInterface(ds->buffer);
        SNDX_MEMFREE(ds);
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    // Optional: without `buffer8`, enabling effects later fails with `SNDX_ERR_CREATEBUFFER`.
    if (g_version >= 8)
        ds->buffer->QueryInterface(IID_IDirectSoundBuffer8, (void**)&ds->buffer8);
    // Set before the zero-fill, because `SNDX_DSound_SampleUnlock` finds the buffer through
    // `sample->block`.
    sample->block = ds;
    sample->hardware = 1;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD l1 = 0;
    DWORD l2 = 0;
    // For 8-bit samples the unlock flips each zero to 0x80, the unsigned form of silence.
    if (SUCCEEDED(ds->buffer->Lock(0, (DWORD)bytes, &p1, &l1, &p2, &l2, DSBLOCK_ENTIREBUFFER))) {
        memset(p1, 0, l1);
        if (p2)
            memset(p2, 0, l2);
        SNDX_DSound_SampleUnlock(sample, p1, p2, l1, l2);
    }
    // The library writes signed data from here on; the unlock converts 8-bit bytes.
    sample->mode = (sample->mode & ~SNDX_UNSIGNED) | SNDX_SIGNED;
    return true;
}

// Releases the interfaces and the record; a sample without a record is left alone.
void SampleFree(SNDX_SAMPLE* sample)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSSAMPLE* ds = SampleOf(sample);
    if (!ds)
        return;
    ReleaseInterface(ds->buffer3d);
    ReleaseInterface(ds->buffer8);
    ReleaseInterface(ds->buffer);
    SNDX_MEMFREE(ds);
    sample->block = nullptr;
}

bool SampleLock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                unsigned* len2)
{
    // Checks run in bytes. For 1000 frames of 16-bit stereo, offsets 0..3999 are accepted and
    // length is capped at 4000. A zero length succeeds with null pointers.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    DSSAMPLE* ds = SampleOf(sample);
    if (!ds || !ds->buffer) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    const int bytes = (int)sample->length * FrameBytes(sample);
    if (offset < 0 || length < 0 || offset >= bytes)
        return false;
    if (length > bytes)
        length = bytes;
    if (length == 0)
        return true;
    DWORD l1 = 0;
    DWORD l2 = 0;
    HRESULT result = ds->buffer->Lock((DWORD)offset, (DWORD)length, ptr1, &l1, ptr2, &l2, 0);
    // A lost buffer is restored and restarted looping, and the call reports success with null
    // pointers and zero lengths.
    if (result == DSERR_BUFFERLOST) {
        ds->buffer->Restore();
        ds->buffer->Play(0, 0, DSBPLAY_LOOPING | LocationFlags(sample));
        return true;
    }
    if (FAILED(result))
        return false;
    *len1 = l1;
    *len2 = l2;
    return true;
}

// ---------------------------------------------------------------------------
// Channel operations

bool ChannelSetSample(SNDX_CHANNEL* channel, SNDX_SAMPLE* sample)
{
    // Drops the channel's previous buffers first; a null sample just leaves the channel empty.
    // `SNDX_STOPSAME` samples share the sample's own buffer with an added reference. Others get a
    // duplicate, which shares the data but has its own cursor, volume and frequency.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = ChannelOf(channel);
    if (!ds) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    ReleaseChannelBuffers(ds);
    if (!sample)
        return true;
    DSSAMPLE* source = SampleOf(sample);
    if (!source || !source->buffer || !g_device) {
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    if (sample->mode & SNDX_STOPSAME) {
        ds->buffer = source->buffer;
        ds->buffer->AddRef();
    } else if (FAILED(g_device->DuplicateSoundBuffer(source->buffer, &ds->buffer))) {
        ds->buffer = nullptr;
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    if (Is3DSample(sample) && FAILED(ds->buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&ds->buffer3d))) {
        ReleaseChannelBuffers(ds);
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    if (g_version >= 8)
        ds->buffer->QueryInterface(IID_IDirectSoundBuffer8, (void**)&ds->buffer8);
    return true;
}

// A start while paused only marks `pendingstart`, and `ChannelSetPaused(false)` plays it later.
// Otherwise the buffer plays from its current position.
bool ChannelStart(SNDX_DSPUNIT*, SNDX_CHANNEL* channel, SNDX_SAMPLE*)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = ChannelOf(channel);
    if (!ds || !ds->buffer) {
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    if (channel->flags & SNDX_CHANNEL_PAUSED) {
        ds->pendingstart = true;
        return true;
    }
    if (FAILED(ds->buffer->Play(0, 0, PlayFlags(channel)))) {
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    return true;
}

// Stops, rewinds and releases the channel's buffers, so the channel needs `ChannelSetSample` again
// before playing. For a `SNDX_STOPSAME` sample this stops the shared sample buffer.
bool ChannelStop(SNDX_CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds)
        return true;
    if (ds->buffer) {
        ds->buffer->Stop();
        ds->buffer->SetCurrentPosition(0);
    }
    ReleaseChannelBuffers(ds);
    return true;
}

// Also frees the channel record, which `ChannelOf` recreates on next use.
void ChannelRelease(SNDX_CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds)
        return;
    ReleaseChannelBuffers(ds);
    SNDX_MEMFREE(ds);
    channel->driverdata = nullptr;
}

// The absolute value is clamped to the device range: -22050 becomes 22050, and 50 becomes
// `g_minRate`.
bool ChannelSetFrequency(SNDX_CHANNEL* channel, int frequency)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    long long hz = frequency < 0 ? -(long long)frequency : frequency;
    if (hz < (long long)g_minRate)
        hz = g_minRate;
    if (hz > (long long)g_maxRate)
        hz = g_maxRate;
    return SUCCEEDED(ds->buffer->SetFrequency((DWORD)hz));
}

bool ChannelSetFrequencyFloat(SNDX_CHANNEL* channel, float frequency)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    // Version-8 effect buffers lack the frequency control (see `SampleAlloc`), so the call fails
    // without touching them.
    if (g_version < 9 && channel->sample && (channel->sample->mode & SNDX_ENABLEFX))
        return false;
    double hz = std::fabs((double)frequency);
    // Clamped to 100..705600 and rounded; after rounding only `g_maxRate` is applied.
    hz = hz < 100.0 ? 100.0 : (hz > 705600.0 ? 705600.0 : hz);
    DWORD whole = (DWORD)std::lrint(hz);
    if (whole > g_maxRate)
        whole = g_maxRate;
    return SUCCEEDED(ds->buffer->SetFrequency(whole));
}

// Clamps to 0..255 and forces 0 when muted, then maps the level through the attenuation table.
bool ChannelSetVolume(SNDX_CHANNEL* channel, int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > 255)
        volume = 255;
    if (channel->flags & SNDX_CHANNEL_MUTED)
        volume = 0;
    // The software targets follow, for the level the channel search weighs.
    // Before this output's lock: the mixer's lock is always taken first.
    SNDX_Software_ChannelSetVolume(channel, volume);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    return SUCCEEDED(ds->buffer->SetVolume(SNDX_DSound_Volume(volume)));
}

bool ChannelSetPan(SNDX_CHANNEL* channel, int pan, int)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    if (ds->buffer3d) {
        // Playing applies the sample's default pan to every channel; a 3D
        // channel ignores it there rather than failing a play that worked.
        if (channel->flags & SNDX_CHANNEL_STARTING)
            return true;
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // 2D buffers convert the library's 0..255 pan with `SNDX_DSound_Pan`.
    return SUCCEEDED(ds->buffer->SetPan(SNDX_DSound_Pan(pan)));
}

bool ChannelSetPaused(SNDX_CHANNEL* channel, bool paused)
{
    // Pausing ORs the playing state into `wasplaying`, so pausing twice keeps the first answer.
    // Resuming plays only after a pending start or a stopped play and clears both. `Stop` keeps
    // the cursor, so play resumes where it paused.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    HRESULT result = DS_OK;
    if (paused) {
        DWORD status = 0;
        ds->buffer->GetStatus(&status);
        ds->wasplaying = ds->wasplaying || (status & DSBSTATUS_PLAYING) != 0;
        result = ds->buffer->Stop();
    } else if (ds->pendingstart || ds->wasplaying) {
        ds->pendingstart = false;
        ds->wasplaying = false;
        result = ds->buffer->Play(0, 0, PlayFlags(channel));
    }
    if (FAILED(result)) {
        SNDX_SetError(result == DSERR_OUTOFMEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

bool ChannelSetPosition(SNDX_CHANNEL* channel, unsigned position)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer || !channel->sample || position >= channel->sample->length) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Frames become bytes: frame 100 of 16-bit stereo is byte 400.
    return SUCCEEDED(ds->buffer->SetCurrentPosition(position * (unsigned)FrameBytes(channel->sample)));
}

// The play cursor is converted from bytes to frames; 0 is returned when there is no buffer or the
// query fails.
unsigned ChannelGetPosition(SNDX_CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer || !channel->sample)
        return 0;
    DWORD play = 0;
    if (FAILED(ds->buffer->GetCurrentPosition(&play, nullptr)))
        return 0;
    return play / (unsigned)FrameBytes(channel->sample);
}

// Levels are not measured here; both read zero.
bool ChannelGetLevels(SNDX_CHANNEL*, float* left, float* right)
{
    if (left)
        *left = 0.0f;
    if (right)
        *right = 0.0f;
    return true;
}

bool ChannelIsPlaying(SNDX_CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return false;
    // A start deferred by pausing counts as playing.
    if (ds->pendingstart)
        return true;
    DWORD status = 0;
    return SUCCEEDED(ds->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// The new mode is not read from the argument: `PlayFlags` reads `channel->loopmode`, so it must
// already be stored. A playing buffer is played again so the looping flag takes effect.
bool ChannelSetLoopMode(SNDX_CHANNEL* channel, unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer)
        return true;
    DWORD status = 0;
    ds->buffer->GetStatus(&status);
    if (status & DSBSTATUS_PLAYING)
        ds->buffer->Play(0, 0, PlayFlags(channel));
    return true;
}

bool Channel3DUpdate(SNDX_CHANNEL* channel, int, int, int)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = (DSCHANNEL*)channel->driverdata;
    if (!ds || !ds->buffer3d)
        return true;
    // The current parameters are read first so fields not set here keep their values.
    DS3DBUFFER p{};
    p.dwSize = sizeof(p);
    ds->buffer3d->GetAllParameters(&p);
    p.vPosition = D3DVECTOR{channel->position3d[0], channel->position3d[1], channel->position3d[2]};
    p.vVelocity = D3DVECTOR{channel->velocity3d[0], channel->velocity3d[1], channel->velocity3d[2]};
    // Non-positive distances fall back to 1 for the minimum and 1e9 for the maximum.
    p.flMinDistance = channel->mindistance > 0.0f ? channel->mindistance : 1.0f;
    p.flMaxDistance = channel->maxdistance > 0.0f ? channel->maxdistance : 1e9f;
    p.dwMode = DS3DMODE_NORMAL;
    // Deferred settings take effect at the listener's commit in `SNDX_DSound_Update`.
    const DWORD apply = (SNDX_State->initflags & kInitDeferred3D) ? DS3D_DEFERRED : DS3D_IMMEDIATE;
    return SUCCEEDED(ds->buffer3d->SetAllParameters(&p, apply));
}

// Sets (`in`) or reads (`out`) the whole parameter record of an effect.
HRESULT EffectParameters(int type, IUnknown* fx, const void* in, void* out)
{
    // Types follow `kEffectClasses`; unknown types return `E_INVALIDARG`. When `in` is non-null it
    // is written, otherwise the record is read into `out`.
    switch (type) {
    case 0: return in ? ((IDirectSoundFXChorus8*)fx)->SetAllParameters((const DSFXChorus*)in) : ((IDirectSoundFXChorus8*)fx)->GetAllParameters((DSFXChorus*)out);
    case 1: return in ? ((IDirectSoundFXCompressor8*)fx)->SetAllParameters((const DSFXCompressor*)in) : ((IDirectSoundFXCompressor8*)fx)->GetAllParameters((DSFXCompressor*)out);
    case 2: return in ? ((IDirectSoundFXDistortion8*)fx)->SetAllParameters((const DSFXDistortion*)in) : ((IDirectSoundFXDistortion8*)fx)->GetAllParameters((DSFXDistortion*)out);
    case 3: return in ? ((IDirectSoundFXEcho8*)fx)->SetAllParameters((const DSFXEcho*)in) : ((IDirectSoundFXEcho8*)fx)->GetAllParameters((DSFXEcho*)out);
    case 4: return in ? ((IDirectSoundFXFlanger8*)fx)->SetAllParameters((const DSFXFlanger*)in) : ((IDirectSoundFXFlanger8*)fx)->GetAllParameters((DSFXFlanger*)out);
    case 5: return in ? ((IDirectSoundFXGargle8*)fx)->SetAllParameters((const DSFXGargle*)in) : ((IDirectSoundFXGargle8*)fx)->GetAllParameters((DSFXGargle*)out);
    case 6: return in ? ((IDirectSoundFXI3DL2Reverb8*)fx)->SetAllParameters((const DSFXI3DL2Reverb*)in) : ((IDirectSoundFXI3DL2Reverb8*)fx)->GetAllParameters((DSFXI3DL2Reverb*)out);
    case 7: return in ? ((IDirectSoundFXParamEq8*)fx)->SetAllParameters((const DSFXParamEq*)in) : ((IDirectSoundFXParamEq8*)fx)->GetAllParameters((DSFXParamEq*)out);
    case 8: return in ? ((IDirectSoundFXWavesReverb8*)fx)->SetAllParameters((const DSFXWavesReverb*)in) : ((IDirectSoundFXWavesReverb8*)fx)->GetAllParameters((DSFXWavesReverb*)out);
    }
    return E_INVALIDARG;
}

// Room for any effect's parameter record.
union EffectRecord {
    // The largest member sets the size, so any effect's record fits in one slot of `kept` in
    // `SNDX_DSound_FXEnable`.
    DSFXChorus chorus;
    DSFXCompressor compressor;
    DSFXDistortion distortion;
    DSFXEcho echo;
    DSFXFlanger flanger;
    DSFXGargle gargle;
    DSFXI3DL2Reverb reverb;
    DSFXParamEq eq;
    DSFXWavesReverb waves;
};

// ---------------------------------------------------------------------------
// Environmental reverb

void EaxRelease()
{
    // Drops the property set and frees the hidden sample through the library, which reaches
    // `SampleFree`; the level returns to 0.
    ReleaseInterface(g_eaxSet);
    if (g_eaxSample) {
        SNDX_Sample_Free(g_eaxSample);
        g_eaxSample = nullptr;
    }
    g_eaxLevel = 0;
}

// Makes a hidden 1024-frame looping 16-bit mono 3D sample and takes the property set from its 3D
// buffer. Every listener property of that level must support both get and set, or everything is
// released and false returned. `SampleAlloc` only makes it 3D when `state->hw3dchannels` is above
// zero.
bool EaxTry(int level)
{
    const GUID& listener = level == 3 ? DSPROPSETID_EAX30_ListenerProperties : DSPROPSETID_EAX20_ListenerProperties;
    g_makingEaxSample = true;
    g_eaxSample = SNDX_Sample_Alloc(SNDX_UNMANAGED, 1024, SNDX_HW3D | SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL,
                                    44100, 255, 128, 255);
    g_makingEaxSample = false;
    if (!g_eaxSample)
        return false;
    SNDX_String_Copy(g_eaxSample->name, "SNDX EAX Sample");
    SNDX_Sample_SetLoopPoints(g_eaxSample, 0, 1023);
    DSSAMPLE* ds = SampleOf(g_eaxSample);
    if (!ds || !ds->buffer3d || FAILED(ds->buffer3d->QueryInterface(IID_IKsPropertySet, (void**)&g_eaxSet))) {
        EaxRelease();
        return false;
    }
    static const ULONG version2[] = {0, 1, 11, 12, 13, 2, 3, 5, 6, 7, 8, 9, 10, 14, 4, 15};
    const int count = level == 3 ? 26 : (int)(sizeof(version2) / sizeof(version2[0]));
    // Level 3 checks property ids 0..25; level 2 checks the ids in `version2`.
    for (int i = 0; i < count; i++) {
        ULONG support = 0;
        const ULONG id = level == 3 ? (ULONG)i : version2[i];
        if (FAILED(g_eaxSet->QuerySupport(listener, id, &support))
            || (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET))
                   != (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) {
            EaxRelease();
            return false;
        }
    }
    // Reverb off until a caller sets it.
    LONG room = -10000;
    g_eaxSet->Set(listener, level == 3 ? 5 : DSPROPERTY_EAXLISTENER_ROOM, nullptr, 0, &room, sizeof(room));
    g_eaxLevel = level;
    return true;
}

// ---------------------------------------------------------------------------
// Capture

unsigned int RecordThread(void*)
{
    // Polls the capture cursor every 2 ms and hands new frames to the sample writer. With 1000
    // frames, previous 900 and position 100, it counts 200 frames wrapped from 900. These are
    // written in pieces no longer than the record sample's length.
    SNDX_SystemState* state = SNDX_State;
    g_recordThreadRunning = true;
    int previous = 0;
    while (state->recording) {
        const int position = SNDX_DSound_RecordGetPosition();
        const int total = g_captureAlign > 0 ? g_captureBytes / g_captureAlign : 0;
        if (position >= 0 && total > 0 && state->recordsample) {
            int captured = position - previous;
            if (captured < 0)
                captured += total;
            int from = previous;
            const int piece = (int)state->recordsample->length;
            while (captured > 0 && piece > 0) {
                const int now = captured < piece ? captured : piece;
                SNDX_Record_WriteToSample(from, now);
                from = (from + now) % total;
                captured -= now;
            }
            previous = position;
        }
        SNDX_Time_Sleep(2);
    }
    g_recordThreadRunning = false;
    return 0;
}

}  // namespace

// The flip is applied after the library wrote, so the buffer holds unsigned bytes. For example,
// signed 0 (0x00) becomes 0x80 and signed -128 (0x80) becomes 0x00.
bool SNDX_DSound_SampleUnlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSSAMPLE* ds = SampleOf(sample);
    if (!ds || !ds->buffer)
        return false;
    // The library keeps 8-bit data signed; the buffer holds it unsigned.
    if (sample->mode & SNDX_8BITS) {
        for (unsigned i = 0; ptr1 && i < len1; i++)
            ((unsigned char*)ptr1)[i] ^= 0x80;
        for (unsigned i = 0; ptr2 && i < len2; i++)
            ((unsigned char*)ptr2)[i] ^= 0x80;
    }
    return SUCCEEDED(ds->buffer->Unlock(ptr1, len1, ptr2, len2));
}

// Maps a 0..255 level through the shared attenuation table.
int SNDX_DSound_Volume(int volume)
{
    return SNDX_VolumeTable_Attenuation(volume);
}

// Centre (128) and negative input give 0. Below 128, the doubled distance from the left end is
// looked up, so 64 uses entry 128. Above 128, the doubled distance from the right end is negated,
// so 192 uses entry 126.
int SNDX_DSound_Pan(int pan)
{
    if (pan < 0 || pan == 128)
        return 0;
    if (pan > 255)
        pan = 255;
    if (pan < 128)
        return SNDX_VolumeTable_Attenuation(2 * pan);
    return -SNDX_VolumeTable_Attenuation(2 * (255 - pan));
}

int SNDX_DSound_ReverbLevel()
{
    return g_eaxLevel;
}

// Rebuilds the whole chain with the new effect last. The returned id packs the index in the top
// byte and the type in the next. The third effect (index 2) of type 3 gives (2 << 24) | (3 << 16)
// = 0x02030000.
int SNDX_DSound_FXEnable(SNDX_CHANNEL* channel, int type)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = channel ? (DSCHANNEL*)channel->driverdata : nullptr;
    if (!ds || !ds->buffer || type < 0 || type > 8) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    if (!ds->buffer8) {
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return -1;
    }
    if (ds->fxcount >= kMaxEffects) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return -1;
    }
    // The buffer takes its whole chain at once, stopped.
    DWORD status = 0;
    ds->buffer->GetStatus(&status);
    const bool playing = (status & DSBSTATUS_PLAYING) != 0;
    if (playing)
        ds->buffer->Stop();
    DSEFFECTDESC effects[kMaxEffects] = {};
    for (int i = 0; i < ds->fxcount; i++) {
        effects[i].dwSize = sizeof(DSEFFECTDESC);
        effects[i].guidDSFXClass = *kEffectClasses[ds->fxtype[i]];
    }
    effects[ds->fxcount].dwSize = sizeof(DSEFFECTDESC);
    effects[ds->fxcount].guidDSFXClass = *kEffectClasses[type];
    const int count = ds->fxcount + 1;
    // Earlier effects' parameters are saved before `SetFX` replaces the chain.
    EffectRecord kept[kMaxEffects];
    for (int i = 0; i < ds->fxcount; i++)
        if (ds->fx[i])
            EffectParameters(ds->fxtype[i], ds->fx[i], nullptr, &kept[i]);
    DWORD results[kMaxEffects] = {};
    // On failure the old chain and its interfaces stay, and playback resumes.
    if (FAILED(ds->buffer8->SetFX((DWORD)count, effects, results))) {
        if (playing)
            ds->buffer->Play(0, 0, PlayFlags(channel));
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return -1;
    }
    // The chain is new: every effect's interface is fetched again and the
    // effects set before keep their parameters.
    for (int i = 0; i < ds->fxcount; i++)
        ReleaseInterface(ds->fx[i]);
    ds->fxtype[ds->fxcount] = type;
    ds->fxcount = count;
    for (int i = 0; i < count; i++) {
        ds->buffer8->GetObjectInPath(GUID_All_Objects, (DWORD)i, *kEffectInterfaces[ds->fxtype[i]], (void**)&ds->fx[i]);
        if (i < count - 1 && ds->fx[i])
            EffectParameters(ds->fxtype[i], ds->fx[i], &kept[i], nullptr);
    }
    if (playing)
        ds->buffer->Play(0, 0, PlayFlags(channel));
    return ((count - 1) << 24) | (type << 16);
}

// Releases the interfaces and clears the count. The buffer's chain is cleared only where a
// version-8 interface exists, stopping and resuming around it.
bool SNDX_DSound_FXDisable(SNDX_CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = channel ? (DSCHANNEL*)channel->driverdata : nullptr;
    if (!ds || !ds->buffer) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    for (int i = 0; i < ds->fxcount; i++)
        ReleaseInterface(ds->fx[i]);
    ds->fxcount = 0;
    if (ds->buffer8) {
        DWORD status = 0;
        ds->buffer->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING)
            ds->buffer->Stop();
        ds->buffer8->SetFX(0, nullptr, nullptr);
        if (status & DSBSTATUS_PLAYING)
            ds->buffer->Play(0, 0, PlayFlags(channel));
    }
    return true;
}

bool SNDX_DSound_FXSetParameters(SNDX_CHANNEL* channel, int id, const void* parameters)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = channel ? (DSCHANNEL*)channel->driverdata : nullptr;
    // Unpacks the id made by `SNDX_DSound_FXEnable`; it must still name an effect of that type at
    // that index.
    const int index = (id >> 24) & 0xFF;
    const int type = (id >> 16) & 0xFF;
    if (!ds || id < 0 || !parameters || index >= ds->fxcount || ds->fxtype[index] != type || !ds->fx[index]) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    const HRESULT result = EffectParameters(type, ds->fx[index], parameters, nullptr);
    if (FAILED(result)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

// Applies per-buffer reverb through the channel's own 3D buffer's property set. It needs an active
// reverb level.
bool SNDX_DSound_SetChannelReverb(SNDX_CHANNEL* channel, const void* properties)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DSCHANNEL* ds = channel ? (DSCHANNEL*)channel->driverdata : nullptr;
    if (!ds || !ds->buffer3d || !properties || !g_eaxLevel) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    IKsPropertySet* set = nullptr;
    if (FAILED(ds->buffer3d->QueryInterface(IID_IKsPropertySet, (void**)&set)))
        return false;
    const GUID& id = g_eaxLevel == 3 ? DSPROPSETID_EAX30_BufferProperties : DSPROPSETID_EAX20_BufferProperties;
    const HRESULT result = set->Set(id, DSPROPERTY_EAXBUFFER_ALLPARAMETERS, nullptr, 0, (void*)properties,
                                    g_eaxLevel == 3 ? 16 : sizeof(EAXBUFFERPROPERTIES));
    set->Release();
    return SUCCEEDED(result);
}

bool SNDX_DSound_Enumerate()
{
    SNDX_SystemState* state = SNDX_State;
    // Each enumeration rebuilds the device list from zero.
    if (!Load() || !g_enumerate)
        return false;
    state->numdrivers = 0;
    g_enumerate(&EnumerateOne, nullptr);
    return true;
}

bool SNDX_DSound_Open(int mixrate)
{
    // Enumerates if needed, creates the chosen device at priority level and reads its caps. It
    // sets the primary buffer to 16-bit stereo at `mixrate` and takes the 3D listener when 3D
    // channels exist.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SNDX_SystemState* state = SNDX_State;
    if (!Load()) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    if (!state->enumerated)
        SNDX_EnumerateDrivers();
    if (state->numdrivers <= 0 || !g_create) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    // COM is initialised once per process; a failure is retried on the next Open.
    static bool comInitialised = false;
    if (!comInitialised)
        comInitialised = SUCCEEDED(CoInitialize(nullptr));
    g_device = CreateDevice(state->deviceindex);
    if (!g_device) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    if (FAILED(g_device->SetCooperativeLevel((HWND)state->window, DSSCL_PRIORITY))) {
        SNDX_SetError(SNDX_ERR_COOPERATIVELEVEL);
        return false;
    }
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    g_device->GetCaps(&caps);
    // Hardware 3D is turned off for no 3D buffers, more than 200, or an emulated driver.
    if (caps.dwMaxHw3DAllBuffers == 0 || caps.dwMaxHw3DAllBuffers > 200 || (caps.dwFlags & DSCAPS_EMULDRIVER))
        SNDX_Output_DSound.usehw3d = 0;
    if (caps.dwFlags & DSCAPS_EMULDRIVER)
        state->hwemulation = 1;
    g_minRate = caps.dwMinSecondarySampleRate ? caps.dwMinSecondarySampleRate : 100;
    g_maxRate = caps.dwMaxSecondarySampleRate ? caps.dwMaxSecondarySampleRate : 200000;
    state->hw2dchannels = SNDX_Output_DSound.usehw2d ? 32 : 0;
    state->hw3dchannels = SNDX_Output_DSound.usehw3d ? (int)caps.dwFreeHw3DStreamingBuffers : 0;
    state->extrachannels = SNDX_CHANNEL_EXTRA;
    g_soft3d = caps.dwMaxHw3DAllBuffers == 0;
    if (g_soft3d) {
        state->hw3dchannels = 32;
        g_minRate = 100;
        g_maxRate = 705600;
    }
    // One 3D buffer stays free for the reverb's hidden sample.
    if (state->hw3dchannels > 0)
        state->hw3dchannels--;

    DSBUFFERDESC desc{};
    desc.dwSize = g_version >= 8 ? sizeof(DSBUFFERDESC) : DSBUFFERDESC_OLDSIZE;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (state->hw3dchannels > 0 ? DSBCAPS_CTRL3D : 0);
    IDirectSoundBuffer* primary = nullptr;
    if (FAILED(g_device->CreateSoundBuffer(&desc, &primary, nullptr))) {
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)mixrate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    // At 44100 Hz this is 176400 bytes per second.
    format.nAvgBytesPerSec = 4 * (DWORD)mixrate;
    if (FAILED(primary->SetFormat(&format))) {
        primary->Release();
        SNDX_SetError(SNDX_ERR_OUTPUT_FORMAT);
        return false;
    }
    if (state->hw3dchannels > 0)
        primary->QueryInterface(IID_IDirectSound3DListener, (void**)&g_listener);
    primary->Release();
    return true;
}

void SNDX_DSound_Close()
{
    // The capture thread takes this output's lock: it ends before the lock
    // is held here.
    if (SNDX_State->recording)
        SNDX_DSound_RecordStop();
    // The reverb's sample is freed through the sample calls, which take the
    // mixer's lock: it comes first, before this output's.
    SNDX_Software_Lock();
    std::unique_lock<std::recursive_mutex> guard(g_lock);
    ReleaseInterface(g_captureBuffer);
    ReleaseInterface(g_capture);
    EaxRelease();
    ReleaseInterface(g_listener);
    ReleaseInterface(g_device);
    Unload();
    guard.unlock();
    SNDX_Software_Unlock();
    // Hardware use is cleared so the next Open starts from the table's defaults.
    SNDX_Output_DSound.usehw3d = 0;
    SNDX_Output_DSound.usehw2d = 0;
}

void SNDX_DSound_InitSample(SNDX_SAMPLE* sample)
{
    sample->opAlloc = SampleAlloc;
    sample->opFree = SampleFree;
    sample->opUpload = nullptr;
    sample->opLock = SampleLock;
    sample->opUnlock = SNDX_DSound_SampleUnlock;
}

// Every channel operation is this output's; volume factor 255 and frequency factor 1 pass levels
// through unscaled.
void SNDX_DSound_InitChannel(SNDX_CHANNEL* channel)
{
    channel->opReset = nullptr;
    channel->opRelease = ChannelRelease;
    channel->opSetSample = ChannelSetSample;
    channel->opStart = ChannelStart;
    channel->opStop = ChannelStop;
    channel->opSetFrequency = ChannelSetFrequency;
    channel->opSetFrequencyFloat = ChannelSetFrequencyFloat;
    channel->opSetVolume = ChannelSetVolume;
    channel->opSetPan = ChannelSetPan;
    channel->opSetPaused = ChannelSetPaused;
    channel->opSetPosition = ChannelSetPosition;
    channel->opGetPosition = ChannelGetPosition;
    channel->opGetLevels = ChannelGetLevels;
    channel->opIsPlaying = ChannelIsPlaying;
    channel->opSetLoopMode = ChannelSetLoopMode;
    channel->op3DUpdate = Channel3DUpdate;
    channel->volumefactor = 255;
    channel->frequencyfactor = 1.0f;
}

// Only before initialisation. It tests a temporary device: bit 1 marks hardware 3D (up to 128
// buffers, not emulated), bit 16 reverb level 3, and bit 2 level 2.
bool SNDX_DSound_GetCaps(int driver, unsigned* caps)
{
    SNDX_SystemState* state = SNDX_State;
    if (!caps) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    *caps = 0;
    if (state->initialised) {
        SNDX_SetError(SNDX_ERR_BUSY);
        return false;
    }
    if (!state->enumerated)
        SNDX_EnumerateDrivers();
    if (driver < 0 || driver >= state->numdrivers) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    IDirectSound8* device = CreateDevice(driver);
    if (!device) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    device->SetCooperativeLevel((HWND)state->window, DSSCL_PRIORITY);
    DSCAPS dscaps{};
    dscaps.dwSize = sizeof(dscaps);
    device->GetCaps(&dscaps);
    const bool hardware3d = dscaps.dwMaxHw3DAllBuffers > 0 && dscaps.dwMaxHw3DAllBuffers <= 128
        && !(dscaps.dwFlags & DSCAPS_EMULDRIVER);
    if (hardware3d)
        *caps |= 1;
    // The reverb needs a device and a 3D buffer of its own for the test.
    IDirectSound8* saved = g_device;
    const int savedHw3d = state->hw3dchannels;
    g_device = device;
    state->hw3dchannels = hardware3d ? 1 : 0;
    if (hardware3d && EaxTry(3))
        *caps |= 16;
    else if (hardware3d && EaxTry(2))
        *caps |= 2;
    EaxRelease();
    g_device = saved;
    state->hw3dchannels = savedHw3d;
    device->Release();
    return true;
}

void* SNDX_DSound_GetHandle()
{
    return g_device;
}

bool SNDX_DSound_SetSpeakerMode(int mode)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_device || mode < 0 || mode > 6) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Modes 0 and 6 both send configuration 6; modes 1..5 are passed as they are.
    const DWORD config = (mode == 0 || mode == 6) ? 6u : (DWORD)mode;
    return SUCCEEDED(g_device->SetSpeakerConfig(config));
}

// Sends the first listener's position with a fixed front (+z) and top (+y), then updates every
// HW3D-pool channel holding a sample. In deferred mode a single commit applies it all together.
void SNDX_DSound_Update()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SNDX_SystemState* state = SNDX_State;
    if (!g_listener)
        return;
    const DWORD apply = (state->initflags & kInitDeferred3D) ? DS3D_DEFERRED : DS3D_IMMEDIATE;
    DS3DLISTENER p{};
    p.dwSize = sizeof(p);
    p.vPosition = D3DVECTOR{state->listenerposition[0][0], state->listenerposition[0][1], state->listenerposition[0][2]};
    p.vOrientFront = D3DVECTOR{0, 0, 1};
    p.vOrientTop = D3DVECTOR{0, 1, 0};
    p.flDistanceFactor = state->distancefactor > 0.0f ? state->distancefactor : 1.0f;
    p.flRolloffFactor = state->rolloff;
    p.flDopplerFactor = state->dopplerfactor;
    g_listener->SetAllParameters(&p, apply);
    const SNDX_CHANNELPOOL& pool = state->pools[SNDX_POOL_HW3D];
    for (int i = pool.first; state->channels && i <= pool.last; i++)
        if (state->channels[i].sample)
            Channel3DUpdate(&state->channels[i], 0, 0, 0);
    if (apply == DS3D_DEFERRED)
        g_listener->CommitDeferredSettings();
}

bool SNDX_DSound_ReverbInit()
{
    // The reverb's sample is made and set up through the sample calls, which
    // take the mixer's lock: it comes first, before this output's.
    SNDX_Software_Lock();
    const bool ok = [] {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        // A reverb already found is kept; otherwise level 3 is tried before level 2.
        if (g_eaxLevel)
            return true;
        if (!g_device) {
            SNDX_SetError(SNDX_ERR_NO_HWFX);
            return false;
        }
        if (EaxTry(3) || EaxTry(2))
            return true;
        SNDX_SetError(SNDX_ERR_NO_HWFX);
        return false;
    }();
    SNDX_Software_Unlock();
    return ok;
}

bool SNDX_DSound_SetReverb(const int* properties)
{
    SNDX_ClearError();
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!properties) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Without hardware reverb, the shared software reverb takes the properties.
    if (!g_eaxLevel || !g_eaxSet)
        return SNDX_Output_SetReverbShared(properties);
    const bool three = g_eaxLevel == 3;
    return SUCCEEDED(g_eaxSet->Set(three ? DSPROPSETID_EAX30_ListenerProperties : DSPROPSETID_EAX20_ListenerProperties,
                                   DSPROPERTY_EAXLISTENER_ALLPARAMETERS, nullptr, 0, (void*)properties,
                                   three ? sizeof(EAX30LISTENERPROPERTIES) : sizeof(EAXLISTENERPROPERTIES)));
}

bool SNDX_DSound_GetReverb(int* properties)
{
    SNDX_ClearError();
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!properties) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Without hardware reverb, the properties come from the shared software reverb.
    if (!g_eaxLevel || !g_eaxSet)
        return SNDX_Output_GetReverbShared(properties);
    const bool three = g_eaxLevel == 3;
    ULONG got = 0;
    return SUCCEEDED(g_eaxSet->Get(three ? DSPROPSETID_EAX30_ListenerProperties : DSPROPSETID_EAX20_ListenerProperties,
                                   DSPROPERTY_EAXLISTENER_ALLPARAMETERS, nullptr, 0, properties,
                                   three ? sizeof(EAX30LISTENERPROPERTIES) : sizeof(EAXLISTENERPROPERTIES), &got));
}

bool SNDX_DSound_RecordEnumerate()
{
    SNDX_SystemState* state = SNDX_State;
    if (!Load() || !g_captureEnumerate)
        return false;
    state->numrecorddrivers = 0;
    g_captureEnumerate(&EnumerateCaptureOne, nullptr);
    return true;
}

bool SNDX_DSound_RecordPrepare()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SNDX_SystemState* state = SNDX_State;
    // The capture device is created once and kept until Close.
    if (g_capture)
        return true;
    if (!Load() || !g_captureCreate) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    if (state->numrecorddrivers == 0)
        SNDX_DSound_RecordEnumerate();
    const int index = state->recorddevice;
    // A default or out-of-range record index opens the default capture device.
    const GUID* guid = (index < 0 || index >= state->numrecorddrivers || g_captureGuidDefault[index])
        ? nullptr
        : &g_captureGuids[index];
    if (FAILED(g_captureCreate(guid, &g_capture, nullptr))) {
        g_capture = nullptr;
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    return true;
}

// Recreates the capture buffer for `length` frames. 16-bit stereo with length 44100 gives 176400
// bytes. It starts the buffer looping, then the polling thread.
bool SNDX_DSound_RecordStart(int length, unsigned mode, int rate)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    SNDX_SystemState* state = SNDX_State;
    if (!g_capture || length < 1) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)((mode & SNDX_STEREO) ? 2 : 1);
    format.wBitsPerSample = (WORD)((mode & SNDX_16BITS) ? 16 : 8);
    format.nSamplesPerSec = (DWORD)rate;
    format.nBlockAlign = (WORD)(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    DSCBUFFERDESC desc{};
    desc.dwSize = g_version >= 8 ? sizeof(DSCBUFFERDESC) : DSCBUFFERDESC_OLDSIZE;
    desc.dwBufferBytes = (DWORD)format.nBlockAlign * (DWORD)length;
    desc.lpwfxFormat = &format;
    ReleaseInterface(g_captureBuffer);
    if (FAILED(g_capture->CreateCaptureBuffer(&desc, &g_captureBuffer, nullptr))) {
        g_captureBuffer = nullptr;
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    g_captureAlign = format.nBlockAlign;
    g_captureBytes = (int)desc.dwBufferBytes;
    if (FAILED(g_captureBuffer->Start(DSCBSTART_LOOPING))) {
        ReleaseInterface(g_captureBuffer);
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    // Set before the thread starts, since its loop runs only while recording is true.
    state->recording = true;
    g_recordThread = SNDX_Thread_Create("SNDX DSound record thread", RecordThread, nullptr,
                                        SNDX_THREAD_PRIORITY_HIGHEST, 0);
    if (!g_recordThread) {
        state->recording = false;
        g_captureBuffer->Stop();
        ReleaseInterface(g_captureBuffer);
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    return true;
}

// Runs outside `g_lock`, because the thread takes it through `SNDX_DSound_RecordGetPosition`. The
// flag ends the loop; the running flag and join wait for it.
bool SNDX_DSound_RecordStop()
{
    SNDX_SystemState* state = SNDX_State;
    state->recording = false;
    if (g_recordThread) {
        while (g_recordThreadRunning)
            SNDX_Time_Sleep(1);
        SNDX_Thread_Join(g_recordThread);
        g_recordThread = nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (g_captureBuffer) {
        g_captureBuffer->Stop();
        ReleaseInterface(g_captureBuffer);
    }
    g_captureAlign = 0;
    g_captureBytes = 0;
    return true;
}

int SNDX_DSound_RecordGetPosition()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_captureBuffer || g_captureAlign <= 0) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return -1;
    }
    DWORD position = 0;
    if (FAILED(g_captureBuffer->GetCurrentPosition(&position, nullptr))) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return -1;
    }
    // A cursor at or past the buffer end reads as frame 0.
    if ((int)position >= g_captureBytes)
        return 0;
    return (int)position / g_captureAlign;
}

bool SNDX_DSound_RecordLock(int offset, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    DWORD l1 = 0;
    DWORD l2 = 0;
    if (!g_captureBuffer || offset < 0 || length <= 0
        || FAILED(g_captureBuffer->Lock((DWORD)offset, (DWORD)length, ptr1, &l1, ptr2, &l2, 0))) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    *len1 = l1;
    *len2 = l2;
    return true;
}

bool SNDX_DSound_RecordUnlock(void* ptr1, void* ptr2, unsigned len1, unsigned len2)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    if (!g_captureBuffer || FAILED(g_captureBuffer->Unlock(ptr1, len1, ptr2, len2))) {
        SNDX_SetError(SNDX_ERR_RECORD);
        return false;
    }
    return true;
}

// Load swaps the recording entries for no-sound ones when the capture entry points are missing.
SNDX_OUTPUT_DRIVER SNDX_Output_DSound = {
    1,
    1,
    1,
    SNDX_DSound_Enumerate,
    SNDX_DSound_Open,
    SNDX_DSound_Close,
    SNDX_DSound_InitSample,
    SNDX_DSound_InitChannel,
    SNDX_DSound_GetCaps,
    SNDX_DSound_GetHandle,
    SNDX_DSound_SetSpeakerMode,
    SNDX_DSound_Update,
    SNDX_DSound_ReverbInit,
    SNDX_DSound_SetReverb,
    SNDX_DSound_GetReverb,
    SNDX_DSound_RecordEnumerate,
    SNDX_DSound_RecordPrepare,
    SNDX_DSound_RecordStart,
    SNDX_DSound_RecordStop,
    SNDX_DSound_RecordGetPosition,
    SNDX_DSound_RecordLock,
    SNDX_DSound_RecordUnlock,
};
