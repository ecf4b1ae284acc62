/*
 * Plays samples on, and controls, the channel records of the shared system state, which are
 * addressed by handles: the low 12 bits give the record index and the bits above give a serial.
 * SNDX_Channel_NewHandle renews the serial so that older handles stop matching, and
 * SNDX_Channel_Get resolves a handle back to its record. Playback runs from SNDX_PlaySound through
 * SNDX_PlaySoundEx and SNDX_PlaySoundMulti to SNDX_PlaySoundInternal, which picks a record in a
 * pool, resets it and applies the sample's defaults. Multichannel samples link further records
 * through chainnext. Setters walk those chains through ForChannels, getters read only the named
 * record through ReadChannel, and every driver hook is an optional function pointer.
 */
#include "soundlib/src/sndx_channel.h"

#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sound_software.h"

#include <cstdlib>
#include <cstring>

// Channel records are shared with the mixer thread: every call below works
// on them under the mixer lock (none exists under the non-real-time output).

namespace {

// Holds the mixer lock for a scope; copying is deleted so a copy cannot unlock a second time.
struct MixerLockGuard {
    MixerLockGuard() { SNDX_Software_Lock(); }
    ~MixerLockGuard() { SNDX_Software_Unlock(); }
    MixerLockGuard(const MixerLockGuard&) = delete;
    MixerLockGuard& operator=(const MixerLockGuard&) = delete;
};

// Clears the last error first, so callers that fail afterwards report only their own error.
bool Started()
{
    SNDX_ClearError();
    if (!SNDX_State->initialised || !SNDX_State->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    return true;
}

// Which channels a handle reaches.
enum Scope { POOLED, POOLED_AND_EXTRA };
// CHAIN_WITH_SERIAL follows the chain only for a handle with serial bits, such as 0x3005, and not
// for a bare index such as 5.
enum Chain { CHAIN_ALWAYS, CHAIN_WITH_SERIAL };

// Applies fn, under the mixer lock, to every channel the handle reaches;
// false before start-up, for a handle that names none, or when fn failed
// on one of them.
template <class Fn>
bool ForChannels(int handle, Scope scope, Chain chain, Fn fn)
{
    if (!Started())
        return false;
    MixerLockGuard guard;
    SNDX_SystemState* state = SNDX_State;
    if (handle == SNDX_ALL) {
        // Pooled records come first in the array and extra ones follow them. fn's results are
        // ignored here, so SNDX_ALL always reports success.
        const int count = state->totalchannels + (scope == POOLED_AND_EXTRA ? state->extrachannels : 0);
        for (int i = 0; i < count; i++)
            fn(&state->channels[i]);
        return true;
    }
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    if (!channel)
        return false;
    const bool follow = chain == CHAIN_ALWAYS || handle > 0xFFF;
    bool ok = true;
    // fn runs before the && so every chain member is still applied after one of them fails.
    for (; channel; channel = follow ? channel->chainnext : nullptr)
        ok = fn(channel) && ok;
    return ok;
}

// Reads one value of the channel record a handle names; the fallback
// before start-up or for a handle that names none.
template <class T, class Fn>
T ReadChannel(int handle, T fallback, Fn read)
{
    if (!Started())
        return fallback;
    MixerLockGuard guard;
    // Only the named record is read; chain members are never consulted.
    SNDX_CHANNEL* record = SNDX_Channel_Get(handle);
    return record ? read(record) : fallback;
}

// Sets or clears one flag of a channel record.
void SetFlag(SNDX_CHANNEL* channel, unsigned flag, bool on)
{
    if (on)
        channel->flags |= flag;
    else
        channel->flags &= ~flag;
}

// Pauses or resumes one channel: its driver first, then its flag.
bool ApplyPaused(SNDX_CHANNEL* channel, bool paused)
{
    // The driver's result is ignored, so pausing always reports success.
    if (channel->opSetPaused)
        channel->opSetPaused(channel, paused);
    SetFlag(channel, SNDX_CHANNEL_PAUSED, paused);
    return true;
}

// Sets or clears a flag on the pooled channels the handle reaches.
bool SetFlagOnChannels(int handle, unsigned flag, bool on)
{
    return ForChannels(handle, POOLED, CHAIN_ALWAYS, [flag, on](SNDX_CHANNEL* c) {
        SetFlag(c, flag, on);
        return true;
    });
}

// A volume or pan within 0..255.
int ClampByte(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// A pan within 0..255; -1 (a stereo sample's own placement) stays.
int ClampPan(int pan)
{
    return pan == -1 ? -1 : ClampByte(pan);
}

// Gives a value in -variation..variation-1; for example, 10 gives rand()%20-10, which is -10..9.
// Zero or less gives 0, which also avoids a modulo by zero.
int RandomOffset(int variation)
{
    if (variation <= 0)
        return 0;
    return rand() % (2 * variation) - variation;
}

// Skips the driver when the value is unchanged. SNDX_PlaySoundInternal sets frequency to -1 first
// so that a new sound always reaches the driver.
bool ApplyFrequency(SNDX_CHANNEL* channel, int frequency)
{
    if (channel->frequency == frequency)
        return true;
    channel->frequency = frequency;
    return channel->opSetFrequency ? channel->opSetFrequency(channel, frequency) : true;
}

// Stores the unscaled volume and clears the absolute flag. The driver gets the volume scaled by
// the master volume: 200 with master 128 gives 200*128/255 = 100. A muted record keeps the value
// without telling the driver.
bool ApplyVolume(SNDX_CHANNEL* channel, int volume)
{
    channel->flags &= ~SNDX_CHANNEL_ABSOLUTEVOLUME;
    channel->volume = volume;
    if (channel->flags & SNDX_CHANNEL_MUTED)
        return true;
    return channel->opSetVolume ? channel->opSetVolume(channel, volume * SNDX_State->mastervolume / 255) : true;
}

// Pulls pan toward the centre 128 by panseparation; for example, separation 0.5 with pan 255 gives
// 0.5*127+128 = 191.5, truncated to 191.
int ScalePan(int pan)
{
    pan = ClampPan(pan);
    return (int)(SNDX_State->panseparation * (float)(pan - 128) + 128.0f);
}

bool ApplyPan(SNDX_CHANNEL* channel, int pan)
{
    channel->pan = pan;
    return channel->opSetPan ? channel->opSetPan(channel, pan, 0) : true;
}

// Without a driver query, a record with a sample attached counts as playing.
bool IsPlayingRecord(SNDX_CHANNEL* channel)
{
    return channel->opIsPlaying ? channel->opIsPlaying(channel) : channel->sample != nullptr;
}

// Stops the record and everything chained after it, reading next before the link is cleared. A
// fresh handle is issued first so old handles stop resolving. STOPPING is set while the driver
// stops, so the allocator skips the record meanwhile.
void StopRecord(SNDX_CHANNEL* channel)
{
    while (channel) {
        SNDX_CHANNEL* next = channel->chainnext;
        channel->flags |= SNDX_CHANNEL_STOPPING;
        if (channel->index != SNDX_SYSTEMCHANNEL)
            SNDX_Channel_NewHandle(channel->index);
        if (channel->opStop)
            channel->opStop(channel);
        channel->flags &= ~SNDX_CHANNEL_STOPPING;
        if (channel->opSetSample)
            channel->opSetSample(channel, nullptr);
        channel->sample = nullptr;
        channel->priority = 0;
        channel->chainmember = 0;
        channel->chainnext = nullptr;
        channel->subchannel = nullptr;
        channel = next;
    }
}

// Caches the measured levels on the record; the allocator uses the average to choose between busy
// channels of equal priority.
int AverageLevel(SNDX_CHANNEL* channel)
{
    int left = 0;
    int right = 0;
    SNDX_Software_ChannelMeasureLevels(channel, &left, &right);
    channel->levelleft = left;
    channel->levelright = right;
    channel->levelaverage = (left + right) / 2;
    return channel->levelaverage;
}

}  // namespace

// Zeroes the record, makes its link a one-element circular list owned by itself, starts the serial
// at 1 and sets neutral scale factors.
void SNDX_Channel_ResetRecord(SNDX_CHANNEL* channel)
{
    memset(channel, 0, sizeof(*channel));
    channel->link.owner = channel;
    channel->link.next = &channel->link;
    channel->link.prev = &channel->link;
    channel->serial = 1;
    channel->volumescale = 255;
    channel->floatscale = 1.0f;
    channel->volumefactor = 255;
    channel->frequencyfactor = 1.0f;
    channel->direction = 1;
    channel->distancefactor = 1.0f;
}

// Does not clear the error itself; callers do.
SNDX_CHANNEL* SNDX_Channel_Get(int handle)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return nullptr;
    }
    // The system channel matches on its low 16 bits whatever the serial is.
    if ((handle & 0xFFFF) == (SNDX_SYSTEMCHANNEL & 0xFFFF)) {
        if (!state->systemchannel)
            SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return state->systemchannel;
    }
    // A bare index (0..0xFFF) is accepted without a serial check. A handle with serial bits must
    // equal the stored handle, so it fails once StopRecord has renewed it.
    const int index = handle & 0xFFF;
    if (handle < 0 || index >= state->totalchannels + state->extrachannels
        || (handle > 0xFFF && state->channels[index].handle != handle)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    return &state->channels[index];
}

// Builds serial<<12 | index, so serial 3 and index 5 give 0x3005, then advances the serial,
// wrapping from SERIALMAX to 1. An out-of-range index gives -1.
int SNDX_Channel_NewHandle(int index)
{
    SNDX_SystemState* state = SNDX_State;
    if (index == SNDX_SYSTEMCHANNEL)
        return SNDX_SYSTEMCHANNEL;
    if (!state->channels || index < 0 || index >= state->totalchannels + state->extrachannels)
        return -1;
    SNDX_CHANNEL* channel = &state->channels[index];
    if (channel->serial < 1 || channel->serial > SNDX_CHANNEL_SERIALMAX)
        channel->serial = 1;
    channel->handle = (channel->serial << 12) | index;
    channel->serial = channel->serial >= SNDX_CHANNEL_SERIALMAX ? 1 : channel->serial + 1;
    return channel->handle;
}

SNDX_CHANNEL* SNDX_PlaySoundInternal(int index, int pool, SNDX_SAMPLE* sample, int priority, int excluded,
                                     bool stopsame)
{
    SNDX_SystemState* state = SNDX_State;
    // Accepts the system channel, SNDX_FREE, or a handle whose index lies among the pooled
    // records.
    if (!(index == SNDX_SYSTEMCHANNEL || index == SNDX_FREE || (index >= 0 && (index & 0xFFF) < state->totalchannels))) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    if (!state->initialised || !state->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return nullptr;
    }
    const bool hardwaresample = (sample->mode & (SNDX_HW3D | SNDX_HW2D)) != 0;
    // A hardware sample may use only a hardware pool, and a software sample only the software
    // pool.
    if (hardwaresample != (pool != SNDX_POOL_SOFTWARE)) {
        SNDX_SetError(SNDX_ERR_CHANNEL_ALLOC);
        return nullptr;
    }
    SNDX_CHANNELPOOL& range = state->pools[pool];
    SNDX_CHANNEL* taken = nullptr;
    if (index == SNDX_SYSTEMCHANNEL) {
        taken = state->systemchannel;
    } else if (index != SNDX_FREE) {
        const int i = index & 0xFFF;
        // An explicit index must lie inside the pool's range.
        if (i < range.first || i > range.last) {
            SNDX_SetError(SNDX_ERR_CHANNEL_ALLOC);
            return nullptr;
        }
        taken = &state->channels[i];
    } else {
        const int count = range.last - range.first + 1;
        if (count <= 0) {
            SNDX_SetError(SNDX_ERR_CHANNEL_ALLOC);
            return nullptr;
        }
        // Hardware pools always scan from their first record; the software pool resumes
        // round-robin at range.next.
        int start = hardwaresample ? range.first : range.next;
        if (start < range.first || start > range.last)
            start = range.first;
        // Stops the first record in the pool already playing this sample. Chain members pass
        // stopsame false so they never stop their own head.
        if ((sample->mode & SNDX_STOPSAME) && stopsame) {
            for (int i = range.first; i <= range.last; i++) {
                if (state->channels[i].sample == sample) {
                    StopRecord(&state->channels[i]);
                    break;
                }
            }
        }
        SNDX_CHANNEL* candidate = nullptr;
        int candidatelevel = 0;
        for (int k = 0; k < count; k++) {
            // Wraps around the range; for example, first 4, count 8 and start 9 visit 9, 10, 11,
            // 4, 5, 6, 7, 8.
            const int i = range.first + (start - range.first + k) % count;
            SNDX_CHANNEL* channel = &state->channels[i];
            // Reserved records include a chain still being built in SNDX_PlaySoundMulti, and
            // excluded keeps a member off its predecessor's record.
            if ((channel->flags & (SNDX_CHANNEL_RESERVED | SNDX_CHANNEL_STOPPING)) || i == excluded)
                continue;
            // An idle record is taken at once, except for a negative priority, which can only take
            // a busy record whose priority is no higher.
            if (!IsPlayingRecord(channel)) {
                if (priority >= 0) {
                    taken = channel;
                    break;
                }
                continue;
            }
            // Priority 256 or above is never taken over.
            if (channel->priority >= 256)
                continue;
            // Keeps the lowest-priority busy record; a tie goes to the quieter one by average
            // level.
            if (!candidate || channel->priority < candidate->priority) {
                candidate = channel;
                candidatelevel = AverageLevel(channel);
            } else if (channel->priority == candidate->priority) {
                const int level = AverageLevel(channel);
                if (level < candidatelevel) {
                    candidate = channel;
                    candidatelevel = level;
                }
            }
        }
        // A busy record is taken only when its priority does not exceed the caller's.
        if (!taken && candidate && candidate->priority <= priority)
            taken = candidate;
        if (!taken) {
            SNDX_SetError(SNDX_ERR_CHANNEL_ALLOC);
            return nullptr;
        }
        // The next software scan starts just after the taken record, wrapping to the first.
        range.next = taken->index + 1 > range.last ? range.first : taken->index + 1;
    }
    if (!taken) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }

    // A chained or still-playing record is stopped first, which also renews its handle.
    if (taken->chainnext || IsPlayingRecord(taken))
        StopRecord(taken);
    if (taken->opSetSample && !taken->opSetSample(taken, sample)) {
        SNDX_SetError(SNDX_ERR_CHANNEL_ALLOC);
        return nullptr;
    }
    taken->sample = sample;

    // STARTING stays set while the defaults are applied below.
    taken->flags |= SNDX_CHANNEL_STARTING;
    taken->volumescale = 255;
    taken->floatscale = 1.0f;
    taken->priority = priority;
    taken->loopmode = sample->mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI);
    taken->mindistance = sample->mindistance;
    taken->maxdistance = sample->maxdistance;
    taken->chainnext = nullptr;
    taken->chainmember = 0;
    taken->subchannel = nullptr;
    // Forces the ApplyFrequency call below to reach the driver.
    taken->frequency = -1;

    // For example, deffreq 44100 with varfreq 100 gives 44000..44099; anything below 101 is raised
    // to 101.
    int frequency = sample->deffreq + RandomOffset(sample->varfreq);
    int volume = sample->defvol + RandomOffset(sample->varvol);
    int pan = sample->defpan;
    // Pan -1 stays unvaried so a stereo sample keeps its own placement.
    if (pan != -1)
        pan += RandomOffset(sample->varpan);
    if (frequency < 101)
        frequency = 101;
    ApplyFrequency(taken, frequency);
    ApplyVolume(taken, ClampByte(volume));
    ApplyPan(taken, ScalePan(pan));
    memset(taken->position3d, 0, sizeof(taken->position3d));
    memset(taken->velocity3d, 0, sizeof(taken->velocity3d));
    SNDX_3D_UpdateChannel(taken);

    taken->flags &= ~SNDX_CHANNEL_STARTING;
    return taken;
}

// Plays on handles[0], or on each pooled record in turn for SNDX_ALL, where failures are skipped
// and the last success is returned. Entries 1..count-1 place the members of a multichannel chain.
// The result is -1 on failure.
int SNDX_PlaySoundMulti(int* handles, int count, SNDX_SAMPLE* sample, SNDX_DSPUNIT* unit, bool paused)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised || !state->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return -1;
    }
    if (!SNDX_Sample_IsLive(sample) || !handles || count < 0 || count > 15) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    if (unit && !SNDX_DSP_IsValid(unit)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    if (!unit)
        unit = state->defaultdsp;

    MixerLockGuard guard;
    const int first = handles[0];
    // A handle with serial bits gets the record's stored handle back; a bare index or SNDX_FREE
    // gets a freshly issued one.
    const bool serialbits = first > 0xFFF;
    int rangefirst = first;
    int rangelast = first;
    if (first == SNDX_ALL) {
        rangefirst = 0;
        rangelast = state->totalchannels - 1;
    }
    const bool hardwaresample = (sample->mode & (SNDX_HW3D | SNDX_HW2D)) != 0;
    const int pool = !hardwaresample ? SNDX_POOL_SOFTWARE
                                     : ((sample->mode & SNDX_HW3D) ? SNDX_POOL_HW3D : SNDX_POOL_HW2D);
    const bool multichannel = (sample->mode & SNDX_MULTICHANNEL) && count >= 2;
    int result = -1;
    for (int c = rangefirst; c <= rangelast; c++) {
        // Checked before each record; a negative maxplaybacks sets no limit.
        if (sample->maxplaybacks >= 0 && SNDX_Sample_CountPlaying(sample) >= sample->maxplaybacks)
            return -1;
        const int index = first == SNDX_ALL ? c : first;
        // A stale or unknown explicit handle fails before any record is taken.
        if (index >= 0 && index != SNDX_FREE && !SNDX_Channel_Get(index))
            return -1;
        SNDX_CHANNEL* head = SNDX_PlaySoundInternal(index, pool, sample, sample->defpri, -1, true);
        if (!head) {
            if (first == SNDX_ALL)
                continue;
            return -1;
        }
        if (multichannel) {
            bool complete = true;
            SNDX_CHANNEL* previous = head;
            // The head and each member stay reserved while the chain is built so later allocations
            // skip them. An incomplete chain is stopped whole, and that record is skipped.
            head->flags |= SNDX_CHANNEL_RESERVED;
            for (int k = 1; k < count; k++) {
                SNDX_CHANNEL* member = SNDX_PlaySoundInternal(handles[k], pool, sample, sample->defpri,
                                                              previous->index, false);
                if (!member) {
                    complete = false;
                    break;
                }
                member->flags |= SNDX_CHANNEL_RESERVED;
                member->chainmember = 1;
                previous->chainnext = member;
                previous->subchannel = member;
                previous = member;
            }
            for (SNDX_CHANNEL* m = head; m; m = m->chainnext)
                m->flags &= ~SNDX_CHANNEL_RESERVED;
            if (!complete) {
                StopRecord(head);
                continue;
            }
        }
        // The head is paused before the driver starts it so it starts silent; each member then
        // gets the requested pause state.
        if (head->opSetPaused)
            head->opSetPaused(head, true);
        head->flags |= SNDX_CHANNEL_PAUSED;
        // A record without opStart counts as a failed start.
        if (!head->opStart || !head->opStart(unit, head, sample)) {
            SNDX_SetError(SNDX_ERR_PLAY);
            StopRecord(head);
            return -1;
        }
        for (SNDX_CHANNEL* m = head; m; m = m->chainnext)
            ApplyPaused(m, paused);
        result = serialbits ? head->handle : SNDX_Channel_NewHandle(head->index);
    }
    return result;
}

int SNDX_PlaySound(int channel, SNDX_SAMPLE* sample)
{
    return SNDX_PlaySoundEx(channel, sample, SNDX_State->defaultdsp, false);
}

int SNDX_PlaySoundEx(int channel, SNDX_SAMPLE* sample, SNDX_DSPUNIT* dsp, bool startpaused)
{
    if (!Started())
        return -1;
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    // Entries beyond the first stay -1. Only a software multichannel sample uses more than one
    // record, and SNDX_PlaySoundMulti rejects more than 15.
    int handles[16];
    for (int& h : handles)
        h = -1;
    handles[0] = channel;
    int count = 1;
    if ((sample->mode & SNDX_MULTICHANNEL) && !(sample->mode & (SNDX_HW3D | SNDX_HW2D)))
        count = sample->channels;
    return SNDX_PlaySoundMulti(handles, count, sample, dsp, startpaused);
}

bool SNDX_StopSound(int channel)
{
    // Checks only that the channel array exists, not the initialised flag.
    if (!SNDX_State->channels) {
        SNDX_ClearError();
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    SNDX_ClearError();
    MixerLockGuard guard;
    SNDX_SystemState* state = SNDX_State;
    // SNDX_ALL here also stops the extra records.
    if (channel == SNDX_ALL) {
        for (int i = 0; i < state->totalchannels + state->extrachannels; i++)
            StopRecord(&state->channels[i]);
        return true;
    }
    SNDX_CHANNEL* record = SNDX_Channel_Get(channel);
    if (!record)
        return false;
    StopRecord(record);
    return true;
}

bool SNDX_SetFrequency(int channel, int freq)
{
    return ForChannels(channel, POOLED, CHAIN_ALWAYS, [freq](SNDX_CHANNEL* c) { return ApplyFrequency(c, freq); });
}

int SNDX_GetFrequency(int channel)
{
    return ReadChannel(channel, 0, [](SNDX_CHANNEL* c) { return c->frequency; });
}

bool SNDX_SetVolume(int channel, int vol)
{
    vol = ClampByte(vol);
    // Also reaches extra records under SNDX_ALL; a chain is followed only for a handle with serial
    // bits.
    return ForChannels(channel, POOLED_AND_EXTRA, CHAIN_WITH_SERIAL,
                       [vol](SNDX_CHANNEL* c) { return ApplyVolume(c, vol); });
}

bool SNDX_SetVolumeAbsolute(int channel, int vol)
{
    vol = ClampByte(vol);
    // Bypasses master scaling and marks the record so that SNDX_SetSFXMasterVolume leaves it
    // alone.
    return ForChannels(channel, POOLED, CHAIN_WITH_SERIAL, [vol](SNDX_CHANNEL* c) {
        c->flags |= SNDX_CHANNEL_ABSOLUTEVOLUME;
        c->volume = vol;
        if (c->flags & SNDX_CHANNEL_MUTED)
            return true;
        return c->opSetVolume ? c->opSetVolume(c, vol) : true;
    });
}

int SNDX_GetVolume(int channel)
{
    return ReadChannel(channel, 0, [](SNDX_CHANNEL* c) { return c->volume; });
}

bool SNDX_SetPan(int channel, int pan)
{
    // Scaled once; every reached record gets the same value.
    const int scaled = ScalePan(pan);
    return ForChannels(channel, POOLED_AND_EXTRA, CHAIN_WITH_SERIAL,
                       [scaled](SNDX_CHANNEL* c) { return ApplyPan(c, scaled); });
}

bool SNDX_SetPanUnscaled(int channel, int pan)
{
    // Stores the pan without panseparation scaling.
    pan = ClampPan(pan);
    return ForChannels(channel, POOLED, CHAIN_WITH_SERIAL, [pan](SNDX_CHANNEL* c) { return ApplyPan(c, pan); });
}

bool SNDX_SetSurround(int channel, bool surround)
{
    return SetFlagOnChannels(channel, SNDX_CHANNEL_SURROUND, surround);
}

bool SNDX_SetReserved(int channel, bool reserved)
{
    return SetFlagOnChannels(channel, SNDX_CHANNEL_RESERVED, reserved);
}

bool SNDX_SetPaused(int channel, bool paused)
{
    return ForChannels(channel, POOLED_AND_EXTRA, CHAIN_ALWAYS,
                       [paused](SNDX_CHANNEL* c) { return ApplyPaused(c, paused); });
}

bool SNDX_GetPaused(int channel)
{
    return ReadChannel(channel, false, [](SNDX_CHANNEL* c) { return (c->flags & SNDX_CHANNEL_PAUSED) != 0; });
}

bool SNDX_GetMute(int channel)
{
    return ReadChannel(channel, false, [](SNDX_CHANNEL* c) { return (c->flags & SNDX_CHANNEL_MUTED) != 0; });
}

bool SNDX_SetLoopMode(int channel, unsigned loopmode)
{
    return ForChannels(channel, POOLED, CHAIN_ALWAYS, [loopmode](SNDX_CHANNEL* c) {
        // Replaces only the low three loop bits and keeps the rest of loopmode.
        c->loopmode = (c->loopmode & ~7u) | (loopmode & 7u);
        return c->opSetLoopMode ? c->opSetLoopMode(c, c->loopmode) : true;
    });
}

bool SNDX_SetCurrentPosition(int channel, unsigned offset)
{
    if (!Started())
        return false;
    MixerLockGuard guard;
    SNDX_CHANNEL* record = SNDX_Channel_Get(channel);
    if (!record)
        return false;
    // Checks every member first, so no record moves unless the offset is below each member's
    // sample length.
    for (SNDX_CHANNEL* c = record; c; c = c->chainnext) {
        if (!c->sample || offset >= c->sample->length) {
            SNDX_SetError(SNDX_ERR_INVALID_PARAM);
            return false;
        }
    }
    bool ok = true;
    for (SNDX_CHANNEL* c = record; c; c = c->chainnext)
        ok = (c->opSetPosition ? c->opSetPosition(c, offset) : false) && ok;
    return ok;
}

unsigned SNDX_GetCurrentPosition(int channel)
{
    return ReadChannel(channel, 0u, [](SNDX_CHANNEL* c) { return c->opGetPosition ? c->opGetPosition(c) : 0u; });
}

bool SNDX_IsPlaying(int channel)
{
    return ReadChannel(channel, false, IsPlayingRecord);
}

SNDX_SAMPLE* SNDX_GetCurrentSample(int channel)
{
    return ReadChannel(channel, (SNDX_SAMPLE*)nullptr, [](SNDX_CHANNEL* c) { return c->sample; });
}

bool SNDX_SetSFXMasterVolume(int volume)
{
    if (!Started())
        return false;
    SNDX_SystemState* state = SNDX_State;
    // Stored before the lock is taken. Only pooled records are reapplied, and ApplyVolume scales
    // each stored volume by the new master value.
    state->mastervolume = ClampByte(volume);
    MixerLockGuard guard;
    for (int i = 0; i < state->totalchannels; i++) {
        SNDX_CHANNEL* c = &state->channels[i];
        // Song samples and absolute-volume records keep their current output.
        if (c->sample && !c->sample->songsample && !(c->flags & SNDX_CHANNEL_ABSOLUTEVOLUME))
            ApplyVolume(c, c->volume);
    }
    return true;
}
