/*
 * Holds the library's single global state record and drives its life cycle. Output, mixer, window
 * and driver settings are accepted only while the library is not initialised. SNDX_Init opens the
 * chosen output table, builds the sample and channel tables and a system channel that plays the
 * primary mix buffer, then starts the helper subsystems. SNDX_Close stops songs, channels, loader,
 * streams and threads in a fixed order, frees the tables and zeroes the counts. Errors go to a
 * shared cell and a per-thread copy, with an optional hook after each.
 */
#include "soundlib/src/sndx_system.h"

#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/music.h"
#include "soundlib/src/sndx_cdda.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_nonblocking.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_systemmixer_win32.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sound_software.h"
#include "soundlib/x86common/src/mixer.h"

#include <atomic>

namespace {

// Prepares the record on its first call only: the memory pool and the five lists are set up once,
// and every later call returns the same record.
SNDX_SystemState& TheState()
{
    static SNDX_SystemState state;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        SNDX_Memory_InitCRTPool(&state.pool);
        SNDX_Link_Init(&state.streams);
        SNDX_Link_Init(&state.netstreams);
        SNDX_Link_Init(&state.songs);
        SNDX_Link_Init(&state.stoppedchannels);
        SNDX_Link_Init(&state.dsplist);
    }
    return state;
}

// The shared last-error cell is written by every thread; the thread-local copy below holds only
// what the calling thread set.
std::atomic<int> g_lastError{0};
thread_local int t_threadError = 0;
std::atomic<SNDX_ERRORHOOK> g_errorHook{nullptr};
std::atomic<void*> g_errorHookData{nullptr};

// Every output type without a table of its own selects no sound.
SNDX_OUTPUT_DRIVER* TableFor(int outputtype)
{
    switch (outputtype) {
    case SNDX_OUTPUT_WINMM:
        return &SNDX_Output_WinMM;
    case SNDX_OUTPUT_DSOUND:
        return &SNDX_Output_DSound;
    case SNDX_OUTPUT_ASIO:
        return &SNDX_Output_ASIO;
    default:
        return &SNDX_Output_NoSound;
    }
}

// The automatic choice: the wave-out output on an old Windows NT, else
// DirectSound; any other type stays.
int ResolvedOutput(int outputtype)
{
    if (outputtype != SNDX_OUTPUT_AUTODETECT)
        return outputtype;
    // SNDX_IsOldWindowsNT always answers false, so autodetect resolves to DirectSound here.
    return SNDX_IsOldWindowsNT() ? SNDX_OUTPUT_WINMM : SNDX_OUTPUT_DSOUND;
}

}  // namespace

// Initialising the pointer through TheState prepares the pools and lists during static start-up.
SNDX_SystemState* SNDX_State = &TheState();

void SNDX_SetError(int code)
{
    // Both cells are written before the hook runs, so a hook that reads either sees the new code.
    g_lastError = code;
    t_threadError = code;
    if (SNDX_ERRORHOOK hook = g_errorHook.load())
        hook(code, g_errorHookData.load());
}

void SNDX_ClearError()
{
    t_threadError = 0;
    // Other threads clear only their own copy, so they cannot wipe a code the owning thread has
    // not read yet.
    if (SNDX_Thread_CurrentId() == SNDX_State->owningthread)
        g_lastError = 0;
}

int SNDX_GetThreadError()
{
    return t_threadError;
}

void SNDX_SetErrorHook(SNDX_ERRORHOOK hook, void* data)
{
    g_errorHookData = data;
    g_errorHook = hook;
}

int SNDX_GetError()
{
    return g_lastError;
}

bool SNDX_IsOldWindowsNT()
{
    return false;
}

bool SNDX_IsNonRealtime()
{
    return SNDX_State->outputtype == SNDX_OUTPUT_NOSOUND_NONREALTIME;
}

bool SNDX_SetOutput(int outputtype)
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    // Refused with a busy error once the library is initialised.
    if (state->initialised) {
        SNDX_SetError(SNDX_ERR_BUSY);
        return false;
    }
    outputtype = ResolvedOutput(outputtype);
    // Asking again for the type already in use keeps the driver and its enumerated list; any
    // change picks a new table and marks the list for re-enumeration.
    if (outputtype == state->outputtype && state->driver)
        return true;
    state->outputtype = outputtype;
    state->driver = TableFor(outputtype);
    state->enumerated = 0;
    return true;
}

bool SNDX_SetMixer(int mixer)
{
    // Unlike SNDX_ClearError, this resets the shared cell from any thread and also calls the hook.
    SNDX_SetError(SNDX_ERR_NONE);
    if (SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_BUSY);
        return false;
    }
    // Only values from the autodetect quality up to the MMX P6 quality, inclusive, are accepted.
    if (mixer < SNDX_MIXER_QUALITY_AUTODETECT || mixer > SNDX_MIXER_QUALITY_MMXP6) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_State->mixertype = mixer;
    return true;
}

bool SNDX_SetHWND(void* window)
{
    SNDX_SetError(SNDX_ERR_NONE);
    if (SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_BUSY);
        return false;
    }
    SNDX_State->window = window;
    return true;
}

bool SNDX_SetDriver(int driver)
{
    SNDX_ClearError();
    if (SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_BUSY);
        return false;
    }
    // Stored as given, without a check against the number of enumerated drivers.
    SNDX_State->deviceindex = driver;
    return true;
}

void SNDX_SetPanSeparation(float separation)
{
    // Clamped to 0..1, so 1.5 becomes 1.0; this setting is taken even while initialised.
    SNDX_State->panseparation = separation < 0.0f ? 0.0f : (separation > 1.0f ? 1.0f : separation);
}

bool SNDX_EnumerateDrivers()
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->driver)
        return false;
    // Enumeration is cached and runs again only if it never ran or found no drivers; the count is
    // reset before the driver's enumerate runs.
    if (state->enumerated && state->numdrivers > 0)
        return true;
    state->numdrivers = 0;
    state->driver->enumerate();
    state->enumerated = 1;
    return true;
}

int SNDX_GetNumDrivers()
{
    SNDX_ClearError();
    // The result is ignored, so with no driver set the stored count is returned as it stands.
    SNDX_EnumerateDrivers();
    return SNDX_State->numdrivers;
}

float SNDX_GetVersion()
{
    return SNDX_VERSION;
}

int SNDX_GetMixer()
{
    return SNDX_State->mixertype;
}

int SNDX_GetOutputRate()
{
    return SNDX_State->mixrate;
}

int SNDX_GetMaxChannels()
{
    return SNDX_State->totalchannels;
}

int SNDX_GetChannelsPlaying()
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    // Before SNDX_Init this reports uninitialised and counts 0.
    if (!state->initialised || !state->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return 0;
    }
    int count = 0;
    // Only pool channels are counted; the extra channels and the system channel are not.
    for (int i = 0; i < state->totalchannels; i++)
        if (SNDX_IsPlaying(i))
            count++;
    return count;
}

namespace {

bool InitChannels()
{
    SNDX_SystemState* state = SNDX_State;
    // Extra channels are allocated after the pooled ones but are not part of the total.
    state->totalchannels = state->hw2dchannels + state->hw3dchannels + state->softwarechannels;
    state->samples = (SNDX_SAMPLE**)SNDX_CALLOC(sizeof(SNDX_SAMPLE*) * (size_t)state->samplecapacity);
    state->channels = (SNDX_CHANNEL*)SNDX_CALLOC(sizeof(SNDX_CHANNEL)
                                                 * (size_t)(state->totalchannels + state->extrachannels));
    // A partial allocation stays in the state, and SNDX_Close frees it.
    if (!state->samples || !state->channels) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    const int sw = state->softwarechannels;
    const int hw3d = state->hw3dchannels;
    // Software channels come first, then 3D, then 2D hardware, and each pool's next index starts
    // at its first. With 32 software and no hardware channels, software is 0..31 and the 3D pool
    // is {32, 31, 32}, empty because last is below first.
    state->pools[SNDX_POOL_SOFTWARE] = {0, sw - 1, 0};
    state->pools[SNDX_POOL_HW3D] = {sw, sw + hw3d - 1, sw};
    state->pools[SNDX_POOL_HW2D] = {sw + hw3d, state->totalchannels - 1, sw + hw3d};

    for (int i = 0; i < state->totalchannels; i++) {
        SNDX_CHANNEL* channel = &state->channels[i];
        SNDX_Channel_ResetRecord(channel);
        channel->index = i;
        // Indices below the software count get software routines; the rest get the output table's
        // routines.
        if (i < sw)
            SNDX_Software_InitChannel(channel);
        else
            state->driver->initChannel(channel);
        // Defaults are written to the record, then pushed through the channel's own routines after
        // a stop, so the backend starts in the same state.
        channel->frequency = 44100;
        channel->volume = 255;
        channel->pan = 128;
        channel->floatscale = 1.0f;
        channel->volumescale = 255;
        channel->maxdistance = 1e6f;
        if (channel->opReset)
            channel->opReset(channel);
        channel->opStop(channel);
        channel->opSetVolume(channel, 255);
        channel->opSetFrequency(channel, 44100);
        channel->opSetPan(channel, 128, 0);
    }
    // The channels behind the pools belong to the DirectShow bridge, which
    // this system does not have; they keep inert software routines so that
    // the calls reaching every channel stay harmless.
    for (int i = state->totalchannels; i < state->totalchannels + state->extrachannels; i++) {
        SNDX_CHANNEL* channel = &state->channels[i];
        SNDX_Channel_ResetRecord(channel);
        SNDX_Software_InitChannel(channel);
        // The driver bit is cleared so these channels are not treated as driver channels.
        channel->flags &= ~SNDX_CHANNEL_DRIVERBIT;
        channel->index = i;
    }
    return true;
}

bool InitSystemChannel()
{
    SNDX_SystemState* state = SNDX_State;
    // With no software channels, no system channel or primary buffer is made, and the library
    // counts as initialised at once.
    if (state->softwarechannels <= 0) {
        state->initialised = 1;
        return true;
    }
    SNDX_CHANNEL* system = (SNDX_CHANNEL*)SNDX_CALLOC(sizeof(SNDX_CHANNEL));
    if (!system) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    state->systemchannel = system;
    SNDX_Channel_ResetRecord(system);
    system->index = SNDX_SYSTEMCHANNEL;
    system->handle = SNDX_SYSTEMCHANNEL;
    // The system channel lives outside the channel array and uses the output table's routines,
    // with its frequency set to the mix rate.
    state->driver->initChannel(system);
    if (system->opReset)
        system->opReset(system);
    system->opStop(system);
    system->opSetVolume(system, 255);
    system->opSetFrequency(system, state->mixrate);
    system->opSetPan(system, -1, 0);
    system->maxdistance = 1e6f;

    // The primary buffer is a looping 16-bit 2D sample, with FX when output FX was asked for, mono
    // for either mono mixer type and stereo otherwise.
    unsigned mode = SNDX_HW2D | SNDX_STOPSAME | SNDX_16BITS | SNDX_LOOP_NORMAL;
    if (state->initflags & SNDX_INIT_ENABLEOUTPUTFX)
        mode += SNDX_ENABLEFX;
    mode += (state->mixertype == SNDX_MIXER_MONO || state->mixertype == SNDX_MIXER_QUALITY_MONO) ? SNDX_MONO
                                                                                                : SNDX_STEREO;
    SNDX_SAMPLE* primary = SNDX_Sample_Alloc(SNDX_SYSTEMSAMPLE, state->mixbufferlength, mode, state->mixrate, 255,
                                             -1, 255);
    if (!primary) {
        // On failure the system channel stays in the state for SNDX_Close to stop and free.
        state->initialised = 0;
        return false;
    }
    SNDX_String_Copy(primary->name, "SNDX Primary MixBuffer");
    state->primarybuffer = primary;
    // Marked initialised before the channel starts playing the primary buffer.
    state->initialised = 1;
    system->opSetSample(system, primary);
    system->sample = primary;
    system->opStart(nullptr, system, primary);
    system->flags |= SNDX_CHANNEL_RESERVED;
    return true;
}

}  // namespace

bool SNDX_Init(int mixrate, int maxsoftwarechannels, unsigned flags)
{
    SNDX_SetError(SNDX_ERR_NONE);
    // Accepts 0..1024 software channels and 4000..65535 Hz.
    if (maxsoftwarechannels < 0 || maxsoftwarechannels > 1024 || mixrate < 4000 || mixrate > 65535) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Closes any earlier session first, so a repeated Init starts from freed tables, zero counts
    // and a buffer length of -1.
    SNDX_Close();

    SNDX_SystemState* state = SNDX_State;
    state->initialised = 0;
    state->owningthread = SNDX_Thread_CurrentId();
    // Cleared again now that this thread owns the library, so the shared cell holds no code from
    // before.
    SNDX_SetError(SNDX_ERR_NONE);
    state->samplecapacity = 256;
    state->softwarechannels = maxsoftwarechannels;
    state->mixrate = mixrate;
    state->initflags = flags;
    state->extrachannels = SNDX_CHANNEL_EXTRA;
    state->mastervolume = 255;
    state->lastupdatevalid = false;

    SNDX_CD_Init();
    SNDX_DSP_Init();

    // Pick the table again for the current output type.
    state->outputtype = ResolvedOutput(state->outputtype);
    state->driver = TableFor(state->outputtype);
    // Both hardware flags are raised before open, and a flag still raised afterwards keeps that
    // channel count; a lowered flag zeroes it.
    state->driver->usehw3d = 1;
    state->driver->usehw2d = 1;
    state->hwemulation = 0;

    // A failing open returns false without setting an error here.
    if (!state->driver->open(mixrate))
        return false;

    if (!state->driver->usehw3d)
        state->hw3dchannels = 0;
    if (!state->driver->usehw2d)
        state->hw2dchannels = 0;

    // With no length chosen, WinMM or hardware emulation gets 100 ms and anything else 50; the
    // doubling below then gives 200 or 100.
    if (state->bufferms == -1)
        state->bufferms = (state->driver == &SNDX_Output_WinMM || state->hwemulation) ? 100 : 50;
    state->bufferms *= 2;

    // The software engine starts before the channels that use its routines, and the channels
    // before the system channel.
    if (!SNDX_Software_Init())
        return false;
    if (!InitChannels())
        return false;
    if (!InitSystemChannel())
        return false;

    SNDX_MPEG_InitTables();
    SNDX_SystemMixer_Init();
    SNDX_Software_StartThread();
    SNDX_NonBlocking_Init();
    SNDX_OGG_Init();

    // The non-real-time output has no timer of its own, so SNDX_Update is made to advance the
    // streams.
    if (state->outputtype == SNDX_OUTPUT_NOSOUND_NONREALTIME)
        state->initflags |= SNDX_INIT_USEUPDATE;

    // On failure the parts already started stay running until SNDX_Close.
    if (!SNDX_Stream_StartStreamer()) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    SNDX_Update();
    return true;
}

void SNDX_Close()
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (state->initialised)
        state->enumerated = 0;
    // Also after a start-up that failed once the length was doubled, so that
    // the next start-up does not double it again.
    state->bufferms = -1;
    if (state->driver && state->recording && state->driver->recordStop)
        state->driver->recordStop();
    state->recording = false;
    state->recordsample = nullptr;
    state->recorddevice = -1;

    // Songs before the channels they borrow.
    if (state->initialised)
        SNDX_Music_Close();
    if (state->channels)
        SNDX_StopSound(SNDX_ALL);
    // The loader first (it may still be opening a stream, which is told to
    // give up at once rather than waited for), then the streamer, then
    // every stream and queued request is closed.
    SNDX_NetStream_StopOpens();
    SNDX_NonBlocking_Shutdown();
    SNDX_Stream_ShutDown();
    SNDX_NetStream_Shutdown();
    SNDX_SystemMixer_Close();
    SNDX_CD_CloseAll();

    // The system channel is outside the channel array, so it is stopped and released on its own.
    if (state->systemchannel) {
        SNDX_StopSound(SNDX_SYSTEMCHANNEL);
        if (state->systemchannel->opRelease)
            state->systemchannel->opRelease(state->systemchannel);
    }
    // The software thread is stopped before the primary buffer, samples and channels are freed.
    SNDX_Software_StopThread();
    state->initialised = 0;

    if (state->primarybuffer) {
        SNDX_Sample_Free(state->primarybuffer);
        state->primarybuffer = nullptr;
    }
    if (state->samples) {
        // Every non-null slot of the table is freed.
        for (int i = 0; i < state->samplecapacity; i++)
            if (state->samples[i])
                SNDX_Sample_Free(state->samples[i]);
        SNDX_MEMFREE(state->samples);
        state->samples = nullptr;
    }
    if (state->channels) {
        for (int i = 0; i < state->totalchannels + state->extrachannels; i++)
            if (state->channels[i].opRelease)
                state->channels[i].opRelease(&state->channels[i]);
    }
    SNDX_Software_Close();
    SNDX_MPEG_JoinTables();
    // The output table is closed only after every channel has been released.
    if (state->driver && state->driver->close)
        state->driver->close();
    SNDX_MEMFREE(state->channels);
    state->channels = nullptr;
    SNDX_MEMFREE(state->systemchannel);
    state->systemchannel = nullptr;
    // Later calls (frees from destructors) find nothing to work on.
    state->totalchannels = 0;
    state->softwarechannels = 0;
    state->hw2dchannels = 0;
    state->hw3dchannels = 0;
    state->samplecapacity = 0;
    state->enumerated = 0;
    state->numdrivers = 0;
}

void SNDX_Update()
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised)
        return;
    SNDX_3D_UpdateAll();
    if (state->initflags & SNDX_INIT_USEUPDATE) {
        // Elapsed time is measured between calls, and the first call counts as 0; a last time of
        // 1000 and a now of 1016 gives 16 ms.
        const unsigned now = SNDX_Time_GetMs();
        if (!state->lastupdatevalid) {
            state->lastupdatems = now;
            state->lastupdatevalid = true;
        }
        // Time never runs backwards: a clock that wrapped counts as no time.
        unsigned elapsed = now >= state->lastupdatems ? now - state->lastupdatems : 0;
        state->lastupdatems = now;
        if (state->outputtype == SNDX_OUTPUT_NOSOUND_NONREALTIME) {
            // The wall clock is ignored here and each update advances the streams by the
            // streamer's own step length.
            elapsed = (unsigned)state->streamerms;
            // No loader thread runs here: queued opens are served now.
            SNDX_NonBlocking_ServePass();
        }
        SNDX_Stream_Update((int)elapsed);
    }
    if (state->driver && state->driver->update)
        state->driver->update();
    SNDX_CD_Update();
}
