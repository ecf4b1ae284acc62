/*
 * Implements the software mixer. Init picks an entry of SNDX_Mixers from the CPU's features, sizes
 * the blocks and the mix ring, allocates an aligned mix buffer and a lock, and creates the system
 * DSP units. SNDX_Software_MixBlock mixes a block by passing the buffer through each active unit
 * on the DSP list. The output unit then converts it into the primary buffer at that block's place.
 * A mixer thread keeps the mixed blocks up to the play cursor; under the non-real-time output,
 * SNDX_Software_Update mixes one block per call. Software samples and channels supply the op
 * tables, fixed-point positions and volume targets the mixer reads, all changed under
 * SNDX_Software_Lock.
 */
#include "soundlib/src/sound_software.h"

#include "soundlib/src/music.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/x86common/src/mixer.h"

#include <cstring>

namespace {

// Falls back step by step, P6 first and then MMX. So autodetect on a CPU without MMX ends at
// SNDX_MIXER_BLENDMODE, and quality autodetect ends at SNDX_MIXER_QUALITY_FPU; other types pass
// through unchanged.
int ResolveMixer(int type, bool mmx, bool p6)
{
    if (type == SNDX_MIXER_AUTODETECT)
        type = SNDX_MIXER_MMXP6;
    if (type == SNDX_MIXER_QUALITY_AUTODETECT)
        type = SNDX_MIXER_QUALITY_MMXP6;
    if (type == SNDX_MIXER_MMXP6 && !p6)
        type = SNDX_MIXER_MMXP5;
    if ((type == SNDX_MIXER_MMXP5 || type == SNDX_MIXER_MMXP6) && !mmx)
        type = SNDX_MIXER_BLENDMODE;
    if (type == SNDX_MIXER_QUALITY_MMXP6 && !p6)
        type = SNDX_MIXER_QUALITY_MMXP5;
    if ((type == SNDX_MIXER_QUALITY_MMXP5 || type == SNDX_MIXER_QUALITY_MMXP6) && !mmx)
        type = SNDX_MIXER_QUALITY_FPU;
    return type;
}

int NumBlocks()
{
    const SNDX_SystemState* state = SNDX_State;
    // The number of blocks in the mix ring; 0 while no block length is set, before Init computes
    // one or after Close resets it.
    return state->blocklength > 0 ? state->buffersamples / state->blocklength : 0;
}

// The system DSP units.

void* ClearUnit(void* original, void*, int length, void*)
{
    // Clears the original block, not the incoming buffer, and returns it so the following units
    // mix into that block.
    SNDX_State->mixer->clear(original, length);
    return original;
}

void* EffectsUnit(void*, void* buffer, int length, void* userdata)
{
    // Init sets this unit's userdata to the unit itself, so items is the list of channels started
    // on the effects unit.
    SNDX_DSPUNIT* unit = (SNDX_DSPUNIT*)userdata;
    if (!SNDX_Link_IsEmpty(&unit->items)) {
        // MixBlock already holds this lock; a Win32 critical section can be re-entered by the
        // thread that owns it, so this does not block.
        SNDX_Software_Lock();
        SNDX_State->mixer->mix(buffer, &unit->items, length, 0);
        SNDX_Software_Unlock();
    }
    return buffer;
}

void* MusicUnit(void*, void* buffer, int length, void*)
{
    SNDX_Music_MixSongs(buffer, length);
    return buffer;
}

void* OutputUnit(void*, void* buffer, int length, void*)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_SAMPLE* primary = state->primarybuffer;
    SNDX_MIXERDESC* mixer = state->mixer;
    if (!primary || !primary->opLock)
        return buffer;
    const int channels = (primary->mode & SNDX_STEREO) ? 2 : 1;
    // Byte offset of the block in the primary buffer at two bytes per value. For example, stereo
    // with 1024-frame blocks at block 3 gives 2 * 1024 * 3 * 2 = 12288.
    const int offset = channels * state->blocklength * mixer->blockindex * 2;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    // The lock may return two pieces when the region wraps. Each is converted separately, the
    // second starting in the mix buffer just after the first piece's frames.
    if (!primary->opLock(primary, offset, channels * length * 2, &p1, &p2, &l1, &l2))
        return buffer;
    const int frames1 = (int)l1 / channels / 2;
    if (p1 && frames1 > 0)
        mixer->convert(p1, buffer, frames1);
    const int frames2 = (int)l2 / channels / 2;
    if (p2 && frames2 > 0)
        mixer->convert(p2, (const char*)buffer + (size_t)frames1 * mixer->channels * mixer->bits / 8, frames2);
    if (primary->opUnlock)
        primary->opUnlock(primary, p1, p2, l1, l2);
    return buffer;
}

void* LevelUnit(void*, void* buffer, int, void*)
{
    SNDX_SystemState* state = SNDX_State;
    // Peaks go to slots 2 * index and 2 * index + 1, matching the 2 * blocks values allocated per
    // channel in SNDX_Software_ChannelAlloc.
    const int index = state->mixer->blockindex;
    for (int i = 0; i < state->softwarechannels; i++) {
        SNDX_CHANNEL* channel = &state->channels[i];
        if (!channel->leveltable)
            continue;
        int left = 0;
        int right = 0;
        SNDX_Software_ChannelMeasureLevels(channel, &left, &right);
        channel->leveltable[index * 2] = (unsigned)left;
        channel->leveltable[index * 2 + 1] = (unsigned)right;
    }
    return buffer;
}

SNDX_DSPUNIT* SystemUnit(SNDX_DSPCALLBACK callback, int priority)
{
    // Created active with null userdata; Init gives the effects unit its own pointer afterwards.
    SNDX_DSPUNIT* unit = SNDX_DSP_Create(callback, priority, nullptr);
    if (unit)
        SNDX_DSP_SetActive(unit, true);
    return unit;
}

}  // namespace

void SNDX_Software_UpdateCpu(unsigned startus)
{
    SNDX_SystemState* state = SNDX_State;
    // Both sums decay by 0.9 per block, so usage is the busy share of recent blocks. For example,
    // 5 ms of mixing for each 25 ms block tends to 20.
    const float busy = (float)(unsigned)(SNDX_Time_GetUs() - startus);
    state->cpubusy = state->cpubusy * 0.9f + busy;
    state->cputotal = state->cputotal * 0.9f + state->blockms * 1000.0f;
    if (state->cputotal > 0.0f)
        state->cpuusage = state->cpubusy * 100.0f / state->cputotal;
}

namespace {

// Mixes the block at the mixer's block index, moves the index on to the
// next of `blocks` (wrapping) and counts the time taken towards the CPU use.
void MixNextBlock(int blocks)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_MIXERDESC* mixer = state->mixer;
    const unsigned start = SNDX_Time_GetUs();
    SNDX_Software_Lock();
    SNDX_Software_MixBlock(mixer->blockindex * state->blocklength, state->blocklength);
    // Advanced under the lock after mixing, so units called during the mix see the index of the
    // block being mixed. For example, with 8 blocks, index 7 goes back to 0.
    mixer->blockindex = mixer->blockindex + 1 >= blocks ? 0 : mixer->blockindex + 1;
    SNDX_Software_Unlock();
    SNDX_Software_UpdateCpu(start);
}

void RecomputeTargets(SNDX_CHANNEL* channel)
{
    // A pan of -1 sets all three targets to the raw volume, skipping the pan table and the volume
    // factor.
    if (channel->swpan == -1) {
        channel->targetleft = channel->swvolume;
        channel->targetright = channel->swvolume;
        channel->targetmono = channel->swvolume;
        return;
    }
    const int pan = channel->swpan < 0 ? 0 : (channel->swpan > 255 ? 255 : channel->swpan);
    // A volume factor of 255 leaves the volume as it is. Left reads the pan table at 255 - pan and
    // right at pan, so the sides mirror around the middle; mono is their mean.
    const int g = channel->swvolume * channel->volumefactor / 255;
    channel->targetleft = SNDX_Mixer_PanTable[255 - pan] * g / 255;
    channel->targetright = SNDX_Mixer_PanTable[pan] * g / 255;
    channel->targetmono = (channel->targetleft + channel->targetright) >> 1;
}

void SetSpeed(SNDX_CHANNEL* channel, long long frequency, bool backward)
{
    const long long rate = SNDX_State->mixrate > 0 ? SNDX_State->mixrate : 44100;
    // Speed is a 32.32 fixed-point step of sample position per output frame. For example, 22050 Hz
    // at a mix rate of 44100 gives whole 0 and fraction 2^31, half a frame per output frame. A mix
    // rate of 0 counts as 44100, and direction 2 marks backward play.
    channel->speedwhole = (unsigned)(frequency / rate);
    channel->speedfraction = (unsigned)((((unsigned long long)(frequency % rate)) << 32) / (unsigned long long)rate);
    channel->direction = backward ? 2 : 1;
}

bool Software3DUpdate(SNDX_CHANNEL* channel, int, int, int)
{
    return SNDX_3D_UpdateChannel(channel);
}

}  // namespace

void SNDX_Software_Lock()
{
    // Does nothing while no mixer is installed, that is before Init finishes or after Close; the
    // lock itself is null under the non-real-time output.
    SNDX_MIXERDESC* mixer = SNDX_State->mixer;
    if (mixer)
        SNDX_CriticalSection_Enter(mixer->lock);
}

void SNDX_Software_Unlock()
{
    SNDX_MIXERDESC* mixer = SNDX_State->mixer;
    if (mixer)
        SNDX_CriticalSection_Leave(mixer->lock);
}

bool SNDX_Software_Init()
{
    SNDX_SystemState* state = SNDX_State;
    // With no software channels nothing is set up, and Init still succeeds.
    if (state->softwarechannels <= 0)
        return true;
    state->hascpuid = SNDX_CPU_HasCPUID();
    state->hasmmx = state->hascpuid && SNDX_CPU_HasMMX();
    state->isp6 = state->hascpuid && SNDX_CPU_IsP6();
    state->mixertype = ResolveMixer(state->mixertype, state->hasmmx, state->isp6);
    SNDX_MIXERDESC* mixer = &SNDX_Mixers[state->mixertype];
    if (!mixer->mix || !mixer->clear || !mixer->convert) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    if (mixer->init && !mixer->init())
        return false;

    // Volume ramps last 128 output frames at 44100 Hz and scale with the mix rate, with a minimum
    // of 1. For example, 22050 Hz gives 64.
    SNDX_Mixer_RampLength = state->mixrate * 128 / 44100;
    if (SNDX_Mixer_RampLength < 1)
        SNDX_Mixer_RampLength = 1;
    SNDX_Mixer_RampReciprocal = 1.0f / (float)SNDX_Mixer_RampLength;

    if (state->blocklength == 0) {
        // About 25 ms, rounded down to a multiple of 256 frames with a minimum of 256. 44100 Hz
        // gives 1102, then 1024; 22050 gives 512; 8000 gives 200, raised to 256. A block length
        // set beforehand is kept.
        int block = (state->mixrate * 25 / 1000) & ~0xFF;
        if (block < 256)
            block = 256;
        state->blocklength = block;
    }
    state->blockms = (float)state->blocklength * 1000.0f / (float)state->mixrate;

    if (state->outputtype != SNDX_OUTPUT_ASIO) {
        // The ring holds whole blocks, at least two. For example, 200 ms at 44100 Hz is 8820
        // frames, cut to 8192, which is eight 1024-frame blocks. Under ASIO the counts already set
        // are kept.
        int samples = (int)((long long)state->bufferms * state->mixrate / 1000);
        samples -= samples % state->blocklength;
        if (samples < state->blocklength * 2)
            samples = state->blocklength * 2;
        state->buffersamples = samples;
        state->bufferlengthms = (float)samples * 1000.0f / (float)state->mixrate;
        state->mixbufferlength = samples;
    }

    // The 256 spare bytes leave room to round the buffer start up to a 16-byte boundary.
    const long long bytes = (long long)state->buffersamples * mixer->channels * mixer->bits / 8 + 256;
    mixer->rawbuffer = SNDX_CALLOC(bytes);
    if (!mixer->rawbuffer) {
        if (mixer->close)
            mixer->close();
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    mixer->buffer = (void*)(((uintptr_t)mixer->rawbuffer + 15) & ~(uintptr_t)15);
    mixer->lock = SNDX_CriticalSection_Create();
    mixer->blockindex = 0;
    // The mixer is published only after its buffer and lock exist, so the lock helpers and
    // MixBlock ignore it until then.
    state->mixer = mixer;

    // The effects unit also serves as the default for channels started without a unit.
    state->unitclear = SystemUnit(ClearUnit, 0);
    state->unitsfx = SystemUnit(EffectsUnit, 100);
    if (state->unitsfx)
        state->unitsfx->userdata = state->unitsfx;
    state->unitmusic = SystemUnit(MusicUnit, 200);
    state->unitoutput = SystemUnit(OutputUnit, 1000);
    if (state->initflags & SNDX_INIT_LEVELMETERING)
        state->unitlevel = SystemUnit(LevelUnit, 0);
    state->defaultdsp = state->unitsfx;

    SNDX_Link_Init(&state->stoppedchannels);
    state->mixerquit = false;
    state->mixerfinished = false;
    state->cpubusy = 0.0f;
    state->cputotal = 0.0f;
    state->cpuusage = 0.0f;
    return true;
}

void SNDX_Software_MixBlock(int offset, int length)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_MIXERDESC* mixer = state->mixer;
    if (!mixer || !mixer->buffer)
        return;
    SNDX_Software_Lock();
    state->mixing = true;
    // Byte offset of the block, from the mixer's channel count and bit depth.
    void* block = (char*)mixer->buffer + (size_t)offset * mixer->channels * mixer->bits / 8;
    void* buffer = block;
    SNDX_LINK* head = &state->dsplist;
    // Each active unit receives the original block and the buffer returned by the unit before it.
    for (SNDX_LINK* at = head->next; at != head; at = at->next) {
        SNDX_DSPUNIT* unit = (SNDX_DSPUNIT*)at->owner;
        if (unit->active && unit->callback)
            buffer = unit->callback(block, buffer, length, unit->userdata);
    }
    state->mixing = false;
    SNDX_Software_Unlock();
}

unsigned int SNDX_Software_MixerThread(void*)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_CHANNEL* system = state->systemchannel;
    SNDX_SAMPLE* primary = state->primarybuffer;
    SNDX_MIXERDESC* mixer = state->mixer;
    // Without a play position to follow, the thread only idles until told to quit. It still sets
    // mixerfinished, so the wait in SNDX_Software_StopThread ends.
    if (!system || !primary || !mixer || !system->opGetPosition || primary->length == 0) {
        while (!state->mixerquit)
            SNDX_Event_WaitFor(state->mixerwake, 1);
        state->mixerfinished = true;
        return 0;
    }
    SNDX_Software_Lock();
    mixer->blockindex = 0;
    SNDX_Software_Unlock();
    while (!state->mixerquit) {
        SNDX_Software_MixToPlayingBlock();
        // Pauses up to 10 ms between passes; SNDX_Software_StopThread sets the event to end the
        // pause early.
        SNDX_Event_WaitFor(state->mixerwake, 10);
    }
    state->mixerfinished = true;
    return 0;
}

void SNDX_Software_MixToPlayingBlock()
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_CHANNEL* system = state->systemchannel;
    SNDX_SAMPLE* primary = state->primarybuffer;
    SNDX_MIXERDESC* mixer = state->mixer;
    if (!system || !primary || !mixer || !system->opGetPosition || primary->length == 0 || state->blocklength <= 0)
        return;
    // Mixes from the mixer's index up to, but not including, the block under the play cursor. For
    // example, index 2 with playing block 5 mixes blocks 2, 3 and 4. The lock is dropped between
    // blocks, and mixerquit is checked on each pass.
    const int blocks = (int)primary->length / state->blocklength;
    const unsigned position = system->opGetPosition(system) % primary->length;
    const int playing = (int)position / state->blocklength;
    for (;;) {
        SNDX_Software_Lock();
        const bool behind = mixer->blockindex != playing;
        SNDX_Software_Unlock();
        if (!behind || state->mixerquit)
            break;
        MixNextBlock(blocks);
    }
}

int SNDX_Software_BlockCount()
{
    return NumBlocks();
}

int SNDX_Software_HeardBlock(float* played)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_CHANNEL* system = state->systemchannel;
    SNDX_SAMPLE* primary = state->primarybuffer;
    if (played)
        *played = 1.0f;
    if (SNDX_IsNonRealtime() || state->outputtype == SNDX_OUTPUT_ASIO || !state->mixer || !system
        || !system->opGetPosition || !primary || primary->length == 0 || state->blocklength <= 0)
        return -1;
    // For example, with 1024-frame blocks, position 2560 returns block 2 with 0.5 played. A result
    // of -1 with 1.0 played means no cursor is read, as under ASIO or the non-real-time output.
    const unsigned position = system->opGetPosition(system) % primary->length;
    if (played)
        *played = (float)(position % (unsigned)state->blocklength) / (float)state->blocklength;
    return (int)position / state->blocklength;
}

bool SNDX_Software_StartThread()
{
    SNDX_SystemState* state = SNDX_State;
    // Without a driver asking for a mixer thread and a system channel, or under the non-real-time
    // output, nothing is created; the result is still true.
    if (!state->driver || !state->driver->needsmixerthread || !state->systemchannel || SNDX_IsNonRealtime())
        return true;
    state->mixerquit = false;
    state->mixerfinished = false;
    // An existing wake event is reused; SNDX_Software_StopThread closes it.
    if (!state->mixerwake)
        state->mixerwake = SNDX_Event_Create();
    state->mixerthread = SNDX_Thread_Create("SNDX Software mixer thread", SNDX_Software_MixerThread, nullptr,
                                            SNDX_THREAD_PRIORITY_TIMECRITICAL, 0);
    return true;
}

void SNDX_Software_StopThread()
{
    SNDX_SystemState* state = SNDX_State;
    // mixerquit is set before the event, so the woken thread sees it on its next check.
    state->mixerquit = true;
    SNDX_Event_Set(state->mixerwake);
    if (state->mixerthread) {
        // Woken from its pause, the thread finishes its block and ends; the
        // mix buffer and the lock it uses are freed only after that.
        while (!state->mixerfinished)
            SNDX_Time_Sleep(1);
        SNDX_Thread_Join(state->mixerthread);
        state->mixerthread = nullptr;
    }
    SNDX_Event_Close(state->mixerwake);
    state->mixerwake = nullptr;
}

void SNDX_Software_Close()
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_Software_StopThread();
    // Detaches every channel from the stopped list; the next Init sets the list head up again.
    SNDX_LINK* stopped = &state->stoppedchannels;
    while (stopped->next && stopped->next != stopped)
        SNDX_Link_Remove(stopped->next);
    SNDX_DSP_FreeAll();
    SNDX_MIXERDESC* mixer = state->mixer;
    if (mixer) {
        // state->mixer is cleared before the lock is freed, so SNDX_Software_Lock and Unlock stop
        // using it.
        state->mixer = nullptr;
        SNDX_CriticalSection_Free(mixer->lock);
        mixer->lock = nullptr;
        if (mixer->close)
            mixer->close();
        SNDX_MEMFREE(mixer->rawbuffer);
        mixer->rawbuffer = nullptr;
        mixer->buffer = nullptr;
        mixer->blockindex = 0;
    }
    // Zero makes the next Init compute a block length again.
    state->blocklength = 0;
}

void SNDX_Software_Update()
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_MIXERDESC* mixer = state->mixer;
    // Runs only under the non-real-time output, where no mixer thread exists; each call mixes the
    // next block in the ring.
    if (!SNDX_IsNonRealtime() || !mixer || !mixer->buffer || state->softwarechannels <= 0)
        return;
    const int blocks = NumBlocks();
    if (blocks > 0)
        MixNextBlock(blocks);
}

// ---------------------------------------------------------------------------
// Software samples

void SNDX_Software_InitSample(SNDX_SAMPLE* sample)
{
    sample->opAlloc = SNDX_Software_SampleAlloc;
    sample->opFree = SNDX_Software_SampleFree;
    sample->opUpload = nullptr;
    sample->opLock = SNDX_Software_SampleLock;
    sample->opUnlock = SNDX_Software_SampleUnlock;
}

bool SNDX_Software_SampleAlloc(SNDX_SAMPLE* sample)
{
    if (sample->mode & (SNDX_IMAADPCM | SNDX_COMPRESSED_16_28)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const long long bytelength = SNDX_Sample_ByteLength(sample);
    const bool multichannel = (sample->mode & SNDX_MULTICHANNEL) != 0;
    // Data starts 16 bytes into the block. Multichannel samples get 8 spare bytes per channel
    // plane, matching the planar stride of length * width + 8 used when starting and unlocking.
    const long long blockbytes = multichannel ? bytelength + 64 + (long long)sample->channels * 8 : bytelength + 72;
    if (blockbytes > 0x7FFFFFFF) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    sample->block = SNDX_CALLOC(blockbytes);
    if (!sample->block) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    sample->data = (char*)sample->block + 16;
    // Multichannel samples with SNDX_STOPSAME keep their interleaved staging buffer for their
    // whole life; others get one only while locked.
    if (multichannel && (sample->mode & SNDX_STOPSAME)) {
        sample->staging = SNDX_CALLOC(bytelength > 0 ? bytelength : 1);
        if (!sample->staging) {
            SNDX_MEMFREE(sample->block);
            sample->block = nullptr;
            sample->data = nullptr;
            SNDX_SetError(SNDX_ERR_MEMORY);
            return false;
        }
    }
    sample->mode &= ~SNDX_UNSIGNED;
    sample->mode |= SNDX_SIGNED;
    sample->loopguard = -1;
    // -1 means no lock is held, which SNDX_Software_SampleLock checks.
    sample->lockoffset = -1;
    SNDX_Sample_FixLoop(sample);
    return true;
}

void SNDX_Software_SampleFree(SNDX_SAMPLE* sample)
{
    SNDX_MEMFREE(sample->block);
    SNDX_MEMFREE(sample->staging);
    sample->block = nullptr;
    sample->staging = nullptr;
    sample->data = nullptr;
}

bool SNDX_Software_SampleLock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2,
                              unsigned* len1, unsigned* len2)
{
    *ptr1 = nullptr;
    *ptr2 = nullptr;
    *len1 = 0;
    *len2 = 0;
    const int bytelength = SNDX_Sample_ByteLength(sample);
    // The outputs are cleared first, so a refused lock leaves null pointers and zero lengths. The
    // offset must lie inside the data; a length beyond the data is cut to its size.
    if (!sample->data || offset < 0 || offset >= bytelength || length < 0)
        return false;
    if (length > bytelength)
        length = bytelength;
    SNDX_Sample_RestoreGuard(sample);
    char* base = (char*)sample->data;
    // Multichannel samples are locked through the interleaved staging buffer, not the planar data.
    // Without SNDX_STOPSAME, a second lock before the unlock is refused.
    if (sample->mode & SNDX_MULTICHANNEL) {
        if (!sample->staging) {
            sample->staging = SNDX_CALLOC(bytelength);
            if (!sample->staging)
                return false;
        } else if (!(sample->mode & SNDX_STOPSAME) && sample->lockoffset >= 0) {
            return false;  // already locked
        }
        base = (char*)sample->staging;
    }
    sample->lockoffset = offset;
    *ptr1 = base + offset;
    // A region past the end wraps to the start. For example, 1000 bytes with offset 900 and length
    // 300 gives 100 bytes at 900 and 200 at 0.
    if (offset + length <= bytelength) {
        *len1 = (unsigned)length;
    } else {
        *len1 = (unsigned)(bytelength - offset);
        *ptr2 = base;
        *len2 = (unsigned)(length - (bytelength - offset));
    }
    return true;
}

bool SNDX_Software_SampleUnlock(SNDX_SAMPLE* sample, void*, void*, unsigned len1, unsigned len2)
{
    if ((sample->mode & SNDX_MULTICHANNEL) && sample->staging && sample->data) {
        const int width = (sample->mode & SNDX_16BITS) ? 2 : 1;
        const int channels = sample->channels > 0 ? sample->channels : 1;
        const long long stride = (long long)sample->length * width + 8;
        const int framebytes = width * channels;
        const unsigned char* staging = (const unsigned char*)sample->staging;
        auto scatter = [&](long long from, long long bytes) {
            // Copies whole frames only, starting at the frame that holds from. Channel c of frame
            // f goes to data + c * stride + f * width; for example, 16-bit stereo staging bytes
            // 40..43 become frame 10 of planes 0 and 1.
            for (long long at = from - from % framebytes; at + framebytes <= from + bytes; at += framebytes) {
                const long long frame = at / framebytes;
                for (int c = 0; c < channels; c++)
                    memcpy((unsigned char*)sample->data + c * stride + frame * width, staging + at + c * width,
                           (size_t)width);
            }
        };
        scatter(sample->lockoffset, len1);
        // The wrapped second piece begins at staging offset 0.
        if (len2)
            scatter(0, len2);
        if (!(sample->mode & SNDX_STOPSAME)) {
            SNDX_MEMFREE(sample->staging);
            sample->staging = nullptr;
        }
    }
    sample->lockoffset = -1;
    SNDX_Sample_FixLoop(sample);
    return true;
}

void SNDX_Sample_DownmixStereo(void* data, int samples, unsigned mode)
{
    if (!data || samples <= 0)
        return;
    // Works in place: frame i's two values are averaged into slot i, which never lies past the
    // values still to be read. The sum is taken in int, so it cannot overflow; for example, 1000
    // and -2000 give -500.
    if (mode & SNDX_16BITS) {
        int16_t* d = (int16_t*)data;
        for (int i = 0; i < samples; i++)
            d[i] = (int16_t)((d[2 * i] + d[2 * i + 1]) >> 1);
    } else if (mode & SNDX_UNSIGNED) {
        uint8_t* d = (uint8_t*)data;
        for (int i = 0; i < samples; i++)
            d[i] = (uint8_t)((d[2 * i] + d[2 * i + 1]) >> 1);
    } else {
        int8_t* d = (int8_t*)data;
        for (int i = 0; i < samples; i++)
            d[i] = (int8_t)((d[2 * i] + d[2 * i + 1]) >> 1);
    }
}

// ---------------------------------------------------------------------------
// Software channels

void SNDX_Software_InitChannel(SNDX_CHANNEL* channel)
{
    channel->opReset = SNDX_Software_ChannelAlloc;
    channel->opRelease = SNDX_Software_ChannelFree;
    channel->opSetSample = SNDX_Software_ChannelSetSample;
    channel->opStart = SNDX_Software_ChannelStart;
    channel->opStop = SNDX_Software_ChannelStop;
    channel->opSetFrequency = SNDX_Software_ChannelSetFrequency;
    channel->opSetFrequencyFloat = SNDX_Software_ChannelSetFrequencyFloat;
    channel->opSetVolume = SNDX_Software_ChannelSetVolume;
    channel->opSetPan = SNDX_Software_ChannelSetPan;
    channel->opSetPaused = SNDX_Software_ChannelSetPaused;
    channel->opSetPosition = SNDX_Software_ChannelSetPosition;
    channel->opGetPosition = SNDX_Software_ChannelGetPosition;
    channel->opGetLevels = SNDX_Software_ChannelGetLevels;
    channel->opIsPlaying = SNDX_Software_ChannelIsPlaying;
    channel->opSetLoopMode = SNDX_Software_ChannelSetLoopMode;
    channel->op3DUpdate = Software3DUpdate;
    // 255 is unity for the volume factor in RecomputeTargets; every new channel starts on the
    // stopped list.
    channel->volumefactor = 255;
    channel->frequencyfactor = 1.0f;
    channel->link.owner = channel;
    SNDX_Link_Remove(&channel->link);
    SNDX_Link_AddBefore(&channel->link, &SNDX_State->stoppedchannels);
}

void SNDX_Software_ChannelAlloc(SNDX_CHANNEL* channel)
{
    SNDX_SystemState* state = SNDX_State;
    if ((state->initflags & SNDX_INIT_LEVELMETERING) && !channel->leveltable) {
        // Two values, left and right, per ring block, for at least one block; an existing table is
        // kept.
        const int blocks = NumBlocks() > 0 ? NumBlocks() : 1;
        channel->leveltable = (unsigned*)SNDX_CALLOC(sizeof(unsigned) * 2 * (size_t)blocks);
    }
}

void SNDX_Software_ChannelFree(SNDX_CHANNEL* channel)
{
    SNDX_MEMFREE(channel->leveltable);
    channel->leveltable = nullptr;
}

bool SNDX_Software_ChannelSetSample(SNDX_CHANNEL* channel, SNDX_SAMPLE* sample)
{
    SNDX_Software_Lock();
    channel->sample = sample;
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelStart(SNDX_DSPUNIT* unit, SNDX_CHANNEL* channel, SNDX_SAMPLE* sample)
{
    if (!unit)
        unit = SNDX_State->defaultdsp;
    if (!unit || !sample || !sample->data)
        return false;
    SNDX_Software_Lock();
    const long long plane = (long long)sample->length * ((sample->mode & SNDX_16BITS) ? 2 : 1) + 8;
    int k = 0;
    for (SNDX_CHANNEL* c = channel; c; c = c->subchannel, k++) {
        // Channel k of a subchannel chain reads plane k of a multichannel sample; otherwise each
        // channel reads from the start of the data.
        c->data = (char*)sample->data + (sample->mode & SNDX_MULTICHANNEL ? k * plane : 0);
        // A start offset at or past the loop end falls back to 0; the offset is used once and then
        // cleared.
        if (c->startoffset >= sample->loopstart + sample->looplength)
            c->startoffset = 0;
        c->positionwhole = c->startoffset;
        c->positionfraction = 0;
        c->direction = 1;
        c->startoffset = 0;
        c->rampcount = 0;
        c->rampstepleft = 0;
        c->rampstepright = 0;
        c->ramptargetleft = 0;
        c->ramptargetright = 0;
        c->rampleft = 0;
        c->rampright = 0;
        // Re-linked only when it is in no unit's list or in another unit's, so a restart on the
        // same unit keeps its place.
        if (!(c->flags & SNDX_CHANNEL_INLIST) || c->dspunit != unit) {
            SNDX_Link_Remove(&c->link);
            SNDX_Link_AddBefore(&c->link, &unit->items);
            c->flags |= SNDX_CHANNEL_INLIST;
        }
        c->dspunit = unit;
    }
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelStop(SNDX_CHANNEL* channel)
{
    // Only this channel moves to the stopped list, not its subchannels.
    if (!SNDX_State->mixer)
        return false;
    SNDX_Software_Lock();
    SNDX_Link_Remove(&channel->link);
    SNDX_Link_AddBefore(&channel->link, &SNDX_State->stoppedchannels);
    channel->flags &= ~SNDX_CHANNEL_INLIST;
    channel->positionwhole = 0;
    channel->positionfraction = 0;
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelSetFrequency(SNDX_CHANNEL* channel, int frequency)
{
    long long f = (long long)(channel->frequencyfactor * (float)frequency);
    bool backward = false;
    // After the factor, frequencies below 200 Hz are raised to 200, and negatives play backward.
    // For example, -100 becomes 200 backward, -500 becomes 500 backward, and 50 becomes 200.
    if (f < 0) {
        backward = true;
        f = f >= -199 ? 200 : -f;
    } else if (f < 200) {
        f = 200;
    }
    SNDX_Software_Lock();
    SetSpeed(channel, f, backward);
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelSetFrequencyFloat(SNDX_CHANNEL* channel, float frequency)
{
    float f = channel->frequencyfactor * frequency;
    // Clamped to ±705600 Hz, then made positive with the sign kept as the direction, with a
    // minimum of 100 Hz.
    f = f < -705600.0f ? -705600.0f : (f > 705600.0f ? 705600.0f : f);
    const bool backward = f < 0.0f;
    if (backward)
        f = -f;
    if (f < 100.0f)
        f = 100.0f;
    SNDX_Software_Lock();
    SetSpeed(channel, (long long)f, backward);
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelSetVolume(SNDX_CHANNEL* channel, int volume)
{
    SNDX_Software_Lock();
    // A muted channel stores 0; the volume passed in is not kept.
    channel->swvolume = (channel->flags & SNDX_CHANNEL_MUTED) ? 0 : volume;
    RecomputeTargets(channel);
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Software_ChannelSetPan(SNDX_CHANNEL* channel, int pan, int)
{
    SNDX_Software_Lock();
    channel->swpan = pan;
    RecomputeTargets(channel);
    SNDX_Software_Unlock();
    return true;
}

// Pausing and loop mode are accepted without changing the software channel.
bool SNDX_Software_ChannelSetPaused(SNDX_CHANNEL*, bool)
{
    return true;
}

bool SNDX_Software_ChannelSetLoopMode(SNDX_CHANNEL*, unsigned)
{
    return true;
}

bool SNDX_Software_ChannelSetPosition(SNDX_CHANNEL* channel, unsigned position)
{
    SNDX_Software_Lock();
    // The position must be inside the current sample; otherwise nothing changes and
    // SNDX_ERR_INVALID_PARAM is set.
    const bool ok = channel->sample && position < channel->sample->length;
    if (ok) {
        channel->positionwhole = position;
        channel->positionfraction = 0;
    }
    SNDX_Software_Unlock();
    if (!ok)
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
    return ok;
}

unsigned SNDX_Software_ChannelGetPosition(SNDX_CHANNEL* channel)
{
    return channel->positionwhole;
}

bool SNDX_Software_ChannelIsPlaying(SNDX_CHANNEL* channel)
{
    // Any assigned sample counts as playing.
    return channel->sample != nullptr;
}

void SNDX_Software_ChannelMeasureLevels(SNDX_CHANNEL* channel, int* left, int* right)
{
    *left = 0;
    *right = 0;
    SNDX_SAMPLE* sample = channel->sample;
    const void* data = channel->data ? channel->data : (sample ? sample->data : nullptr);
    if (!sample || !data || (channel->flags & (SNDX_CHANNEL_PAUSED | SNDX_CHANNEL_MUTED)))
        return;
    const bool sixteen = (sample->mode & SNDX_16BITS) != 0;
    const bool stereo = (sample->mode & SNDX_STEREO) != 0;
    // Scans ahead from the current position at the channel's speed for one block length of frames,
    // halved for mono, and stops at the sample end. 16-bit values are cut to 8-bit range, and each
    // peak is the largest absolute value times that side's target.
    int frames = SNDX_State->blocklength > 0 ? SNDX_State->blocklength : 1024;
    if (!stereo)
        frames /= 2;
    long long pos = ((long long)channel->positionwhole << 32) | channel->positionfraction;
    long long speed = ((long long)channel->speedwhole << 32) | channel->speedfraction;
    // A zero speed becomes the smallest step, so the scan still moves.
    if (speed <= 0)
        speed = 1;
    const bool backward = channel->direction == 2;
    const long long end = (long long)sample->length << 32;
    long long peakleft = 0;
    long long peakright = 0;
    for (int i = 0; i < frames && pos >= 0 && pos < end; i++) {
        const long long w = pos >> 32;
        int l;
        int r;
        if (sixteen) {
            l = stereo ? ((const int16_t*)data)[w * 2] / 256 : ((const int16_t*)data)[w] / 256;
            r = stereo ? ((const int16_t*)data)[w * 2 + 1] / 256 : l;
        } else {
            l = stereo ? ((const int8_t*)data)[w * 2] : ((const int8_t*)data)[w];
            r = stereo ? ((const int8_t*)data)[w * 2 + 1] : l;
        }
        const long long vl = (long long)(l < 0 ? -l : l) * channel->targetleft;
        const long long vr = (long long)(r < 0 ? -r : r) * channel->targetright;
        if (vl > peakleft)
            peakleft = vl;
        if (vr > peakright)
            peakright = vr;
        pos += backward ? -speed : speed;
    }
    *left = (int)peakleft;
    *right = (int)peakright;
}

bool SNDX_Software_ChannelGetLevels(SNDX_CHANNEL* channel, float* left, float* right)
{
    if (!channel) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_SystemState* state = SNDX_State;
    int l = 0;
    int r = 0;
    SNDX_Software_Lock();
    if (channel->leveltable && state->mixer && NumBlocks() > 0) {
        // With metering on, reads the stored peaks of the block one past the mixer's index;
        // otherwise measures the channel now.
        const int next = (state->mixer->blockindex + 1) % NumBlocks();
        l = (int)channel->leveltable[next * 2];
        r = (int)channel->leveltable[next * 2 + 1];
    } else {
        SNDX_Software_ChannelMeasureLevels(channel, &l, &r);
    }
    SNDX_Software_Unlock();
    auto scale = [](int v) {
        // Peaks are scaled by 1/65536 and clamped to 0..1; for example, 127 * 255 = 32385 gives
        // about 0.494.
        const float f = (float)v / 65536.0f;
        return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    };
    if (left)
        *left = scale(l);
    if (right)
        *right = scale(r);
    return true;
}

// ---------------------------------------------------------------------------
// Reverb properties of the outputs without reverb hardware

bool SNDX_Output_SetReverbShared(const int* properties)
{
    SNDX_ClearError();
    if (!properties) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Only the stored copy of the reverb properties changes; the whole array is copied.
    memcpy(SNDX_State->reverb, properties, sizeof(SNDX_State->reverb));
    return true;
}

bool SNDX_Output_GetReverbShared(int* properties)
{
    SNDX_ClearError();
    if (!properties) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    memcpy(properties, SNDX_State->reverb, sizeof(SNDX_State->reverb));
    return true;
}
