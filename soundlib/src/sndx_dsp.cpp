/*
 * Keeps the mixer's DSP units in SNDX_State->dsplist, sorted by ascending priority, and each unit
 * heads its own ring of channel links in items. It also works out software 3D volume and pan,
 * copies recorded driver data into a sample, and probes the processor. Freeing a unit moves its
 * channels to the default unit, or to the stopped-channel list when there is no usable default.
 * SNDX_3D_UpdateAll walks the software channels and calls SNDX_3D_UpdateChannel on each one that
 * has a sample. Recording runs Start, then WriteToSample once per driver delivery, then Stop, with
 * the target and write position kept in SNDX_State.
 */
#include "soundlib/src/sndx_dsp.h"

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sound_software.h"

#include <cmath>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// The DSP list is walked by the mixer while it makes a block; every change
// to it is made under the mixer lock.

void SNDX_Link_Init(SNDX_LINK* head)
{
    // An empty ring points at itself, so walks stop at the head with no null checks.
    head->next = head;
    head->prev = head;
}

void SNDX_Link_Remove(SNDX_LINK* item)
{
    // A link whose next or prev is null, such as one in zero-filled memory, is left untouched.
    // After removal the link points at itself, so calling Remove on it again changes nothing.
    if (!item->next || !item->prev)
        return;
    item->prev->next = item->next;
    item->next->prev = item->prev;
    item->next = item;
    item->prev = item;
}

void SNDX_Link_AddBefore(SNDX_LINK* item, SNDX_LINK* before)
{
    // Links item in just before 'before'. Passing a list head appends at the tail. The item must
    // already be out of any ring, which is why callers Remove it first.
    item->next = before;
    item->prev = before->prev;
    before->prev->next = item;
    before->prev = item;
}

bool SNDX_Link_IsEmpty(const SNDX_LINK* head)
{
    // A null next also counts as empty, so a head that was never initialised reads as empty.
    return !head->next || head->next == head;
}

namespace {

// Puts the unit ahead of the first unit with a strictly higher priority, so equal priorities keep
// their insertion order. With 0,5,5,9 a new 5 lands after both 5s and before 9. Negative
// priorities become 0.
void InsertByPriority(SNDX_DSPUNIT* unit, int priority)
{
    SNDX_LINK* head = &SNDX_State->dsplist;
    SNDX_Link_Remove(&unit->link);
    unit->priority = priority < 0 ? 0 : priority;
    SNDX_LINK* at = head->next;
    while (at != head && ((SNDX_DSPUNIT*)at->owner)->priority <= unit->priority)
        at = at->next;
    SNDX_Link_AddBefore(&unit->link, at);
}

// Compares owners only and never dereferences the unit, so the callers below ignore pointers that
// are no longer linked.
bool InList(const SNDX_DSPUNIT* unit)
{
    const SNDX_LINK* head = &SNDX_State->dsplist;
    for (const SNDX_LINK* at = head->next; at && at != head; at = at->next)
        if (at->owner == unit)
            return true;
    return false;
}

}  // namespace

void SNDX_DSP_Init()
{
    SNDX_Link_Init(&SNDX_State->dsplist);
    // Lets SNDX_DSP_Create initialise the list on its first use.
    SNDX_State->dspinitialised = true;
}

SNDX_DSPUNIT* SNDX_DSP_Create(SNDX_DSPCALLBACK callback, int priority, void* userdata)
{
    SNDX_ClearError();
    if (!SNDX_State->dspinitialised)
        SNDX_DSP_Init();
    SNDX_DSPUNIT* unit = (SNDX_DSPUNIT*)SNDX_CALLOC(sizeof(SNDX_DSPUNIT));
    if (!unit) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    // Owner lets list walkers get back from the link to the unit.
    unit->link.owner = unit;
    SNDX_Link_Init(&unit->link);
    SNDX_Link_Init(&unit->items);
    unit->callback = callback;
    unit->userdata = userdata;
    // New units start inactive until SNDX_DSP_SetActive turns them on.
    unit->active = 0;
    SNDX_Software_Lock();
    InsertByPriority(unit, priority);
    SNDX_Software_Unlock();
    return unit;
}

void SNDX_DSP_SetPriority(SNDX_DSPUNIT* unit, int priority)
{
    if (!unit)
        return;
    SNDX_Software_Lock();
    if (InList(unit))
        InsertByPriority(unit, priority);
    SNDX_Software_Unlock();
}

void SNDX_DSP_SetActive(SNDX_DSPUNIT* unit, bool active)
{
    if (!unit)
        return;
    SNDX_Software_Lock();
    if (InList(unit))
        unit->active = active ? 1 : 0;
    SNDX_Software_Unlock();
}

bool SNDX_DSP_IsValid(SNDX_DSPUNIT* unit)
{
    // A null unit is reported valid, and no error is set.
    if (!unit)
        return true;
    if (!SNDX_State->dspinitialised) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_Software_Lock();
    const bool valid = InList(unit);
    SNDX_Software_Unlock();
    return valid;
}

void SNDX_DSP_Free(SNDX_DSPUNIT* unit)
{
    if (!unit)
        return;
    SNDX_Software_Lock();
    // Does nothing for a unit that is not linked, or when the list was never initialised.
    if (!SNDX_State->dspinitialised || !InList(unit)) {
        SNDX_Software_Unlock();
        return;
    }
    // Channels on the freed unit move to the default unit and are pointed at it. When there is no
    // default, or the freed unit is the default, they go to the stopped-channel list and keep
    // their old dspunit value.
    SNDX_DSPUNIT* fallback = SNDX_State->defaultdsp;
    while (!SNDX_Link_IsEmpty(&unit->items)) {
        SNDX_LINK* item = unit->items.next;
        SNDX_Link_Remove(item);
        if (fallback && fallback != unit) {
            SNDX_Link_AddBefore(item, &fallback->items);
            if (item->owner)
                ((SNDX_CHANNEL*)item->owner)->dspunit = fallback;
        } else {
            SNDX_Link_AddBefore(item, &SNDX_State->stoppedchannels);
        }
    }
    SNDX_Link_Remove(&unit->link);
    // Cleared so that later frees do not fall back to released memory.
    if (SNDX_State->defaultdsp == unit)
        SNDX_State->defaultdsp = nullptr;
    SNDX_Software_Unlock();
    // Released only after the unlock, once the unit is out of the list the mixer walks.
    SNDX_MEMFREE(unit);
}

void SNDX_DSP_FreeAll()
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_LINK* head = &state->dsplist;
    // Channel links are only unhooked here, each left pointing at itself, and not moved to the
    // stopped list. The named unit pointers are reset because they referred to units freed here.
    while (head->next && head->next != head) {
        SNDX_DSPUNIT* unit = (SNDX_DSPUNIT*)head->next->owner;
        while (!SNDX_Link_IsEmpty(&unit->items)) {
            SNDX_LINK* item = unit->items.next;
            SNDX_Link_Remove(item);
        }
        SNDX_Link_Remove(&unit->link);
        SNDX_MEMFREE(unit);
    }
    state->defaultdsp = nullptr;
    state->unitclear = state->unitsfx = state->unitmusic = state->unitoutput = state->unitlevel = nullptr;
}

// ---------------------------------------------------------------------------
// 3D

bool SNDX_3D_SetAttributes(int channel, const float* pos, const float* vel)
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised || !state->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    SNDX_Software_Lock();
    // Copies only the vectors that are given and differ from the stored ones. op3DUpdate runs only
    // if something changed, using the channel's current frequency, volume and pan.
    auto apply = [pos, vel](SNDX_CHANNEL* c) {
        bool changed = false;
        if (pos && memcmp(c->position3d, pos, sizeof(c->position3d)) != 0) {
            memcpy(c->position3d, pos, sizeof(c->position3d));
            changed = true;
        }
        if (vel && memcmp(c->velocity3d, vel, sizeof(c->velocity3d)) != 0) {
            memcpy(c->velocity3d, vel, sizeof(c->velocity3d));
            changed = true;
        }
        if (changed && c->op3DUpdate)
            c->op3DUpdate(c, c->frequency, c->volume, c->pan);
    };
    bool ok = true;
    if (channel == SNDX_ALL) {
        for (int i = 0; i < state->totalchannels; i++)
            apply(&state->channels[i]);
    } else {
        SNDX_CHANNEL* record = SNDX_Channel_Get(channel);
        if (!record)
            ok = false;
        // A value above 0xFFF is a handle (serial << 12 | index, e.g. serial 3, index 5 gives
        // 0x3005), and the loop follows chainnext through every record of the chain. A plain index
        // touches only that one record.
        for (; record; record = channel > 0xFFF ? record->chainnext : nullptr)
            apply(record);
    }
    SNDX_Software_Unlock();
    return ok;
}

float SNDX_3D_NearestListenerDistance(SNDX_CHANNEL* channel)
{
    const SNDX_SystemState* state = SNDX_State;
    // With no listeners the result stays 10000. At most SNDX_MAXLISTENERS listeners are checked.
    float nearest = 10000.0f;
    for (int i = 0; i < state->numlisteners && i < SNDX_MAXLISTENERS; i++) {
        const float dx = channel->position3d[0] - state->listenerposition[i][0];
        const float dy = channel->position3d[1] - state->listenerposition[i][1];
        const float dz = channel->position3d[2] - state->listenerposition[i][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < nearest)
            nearest = d;
    }
    return nearest;
}

bool SNDX_3D_UpdateChannel(SNDX_CHANNEL* channel)
{
    SNDX_SAMPLE* sample = channel->sample;
    if (!sample)
        return false;
    // The output positions its own 3D channels.
    if ((sample->mode & SNDX_HW3D) && channel->index >= SNDX_State->softwarechannels) {
        return channel->op3DUpdate ? channel->op3DUpdate(channel, channel->frequency, channel->volume, channel->pan)
                                   : true;
    }
    // 2D samples and non-mono samples get full scale and no distance processing.
    if ((sample->mode & (SNDX_HW2D | SNDX_2D)) || !(sample->mode & SNDX_MONO)) {
        channel->volumescale = 255;
        channel->floatscale = 1.0f;
        return true;
    }
    const SNDX_SystemState* state = SNDX_State;
    // The level falls with the distance beyond the sample's minimum distance
    // and stays at its value at the maximum distance beyond that.
    const float distance = SNDX_3D_NearestListenerDistance(channel) * state->distancefactor;
    const float mindistance = sample->mindistance > 0.0f ? sample->mindistance : 1.0f;
    float clamped = distance < sample->maxdistance ? distance : sample->maxdistance;
    float factor = 1.0f;
    // Example: mindistance 1, rolloff 1, distance 5 (below maxdistance) gives 1/(1+4) = 0.2, so
    // volume3d is 51.
    if (clamped > mindistance)
        factor = mindistance / (mindistance + state->rolloff * (clamped - mindistance));
    // The negated test also turns NaN into 0.
    if (!(factor >= 0.0f))
        factor = 0.0f;
    if (factor > 1.0f)
        factor = 1.0f;
    channel->floatscale = factor;
    channel->volume3d = (int)(factor * 255.0f);
    channel->volumescale = channel->volume3d;

    // At zero distance the channel keeps its own pan; otherwise the side
    // comes from the direction to the nearest listener.
    int pan = channel->pan;
    if (distance > 0.0f) {
        const float dx = channel->position3d[0] - state->listenerposition[0][0];
        // Dividing by distancefactor recovers the raw distance, so this is the x part of the
        // direction, measured against listener 0. Example: listener at the origin, channel at
        // x=10, distance 10 with factor 1 gives p=255 (full right). At x=-10 it gives 1.
        float p = 128.0f + 127.0f * (dx / (distance / state->distancefactor));
        p = p < 0.0f ? 0.0f : (p > 255.0f ? 255.0f : p);
        pan = (int)p;
    }
    int volume = channel->volume;
    if (!(channel->flags & SNDX_CHANNEL_ABSOLUTEVOLUME))
        volume = volume * state->mastervolume / 255;
    volume = (int)((float)volume * factor);
    // A muted channel keeps its updated scale fields, but no driver calls are made.
    if (channel->flags & SNDX_CHANNEL_MUTED)
        return true;
    if (channel->frequency > 0 && channel->opSetFrequency)
        channel->opSetFrequency(channel, channel->frequency);
    if (channel->opSetVolume)
        channel->opSetVolume(channel, volume);
    if (channel->opSetPan)
        channel->opSetPan(channel, pan, 0);
    return true;
}

void SNDX_3D_UpdateAll()
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->channels)
        return;
    SNDX_Software_Lock();
    // Only software channels are visited here; hardware 3D channels are updated through their own
    // op.
    for (int i = 0; i < state->softwarechannels; i++) {
        SNDX_CHANNEL* channel = &state->channels[i];
        if (channel->sample)
            SNDX_3D_UpdateChannel(channel);
    }
    SNDX_Software_Unlock();
}

// ---------------------------------------------------------------------------
// Recording into a sample

bool SNDX_Record_StartSample(SNDX_SAMPLE* sample, bool loop)
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised || !state->driver) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // A recording in progress is stopped before the new one starts.
    if (state->recording)
        SNDX_Record_Stop();
    if (!state->driver->recordPrepare || !state->driver->recordPrepare())
        return false;
    // The state is set before recordStart so that data arriving at once lands in this sample. It
    // is rolled back if the start fails.
    state->recordsample = sample;
    state->recordposition = 0;
    state->recordloop = loop;
    state->recording = true;
    if (!state->driver->recordStart((int)sample->length, sample->mode, sample->deffreq)) {
        state->recording = false;
        state->recordsample = nullptr;
        return false;
    }
    return true;
}

void SNDX_Record_WriteToSample(int offset, int length)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_SAMPLE* target = state->recordsample;
    if (!target || !state->driver || length <= 0 || !state->recording)
        return;
    // Offset and length are in frames, while the driver lock works in bytes.
    const int unit = SNDX_Sample_FrameBytes(target->mode);
    void* src1 = nullptr;
    void* src2 = nullptr;
    unsigned slen1 = 0;
    unsigned slen2 = 0;
    if (!state->driver->recordLock(offset * unit, length * unit, &src1, &src2, &slen1, &slen2))
        return;
    int remaining = length;
    // The driver region may wrap into two parts, which are copied in order.
    const unsigned char* parts[2] = {(const unsigned char*)src1, (const unsigned char*)src2};
    const unsigned lengths[2] = {slen1, slen2};
    for (int part = 0; part < 2 && remaining > 0; part++) {
        const unsigned char* from = parts[part];
        int bytes = (int)lengths[part];
        while (from && bytes > 0 && remaining > 0) {
            int frames = bytes / unit;
            // Example: sample length 1000, position 990, 64 frames available gives 10 copied.
            // Position reaches 1000; when looping it wraps to 0 and the rest is written from the
            // start, otherwise recording ends and the rest is dropped.
            const int room = (int)target->length - state->recordposition;
            if (frames > room)
                frames = room;
            if (frames > remaining)
                frames = remaining;
            if (frames <= 0)
                break;
            void* d1;
            void* d2;
            unsigned dl1;
            unsigned dl2;
            // Under the mixer's lock, as every other lock of a sample: the
            // mixer may be playing the sample while it is recorded into.
            SNDX_Software_Lock();
            if (target->opLock(target, state->recordposition * unit, frames * unit, &d1, &d2, &dl1, &dl2)) {
                memcpy(d1, from, dl1);
                if (d2 && dl2)
                    memcpy(d2, from + dl1, dl2);
                SNDX_Sample_FixLoop(target);
                target->opUnlock(target, d1, d2, dl1, dl2);
            }
            SNDX_Software_Unlock();
            from += frames * unit;
            bytes -= frames * unit;
            remaining -= frames;
            state->recordposition += frames;
            if (state->recordposition >= (int)target->length) {
                if (state->recordloop) {
                    state->recordposition -= (int)target->length;
                } else {
                    state->recording = false;
                    remaining = 0;
                }
            }
        }
    }
    // Reached whenever recordLock succeeded, even if recording ended part way through.
    state->driver->recordUnlock(src1, src2, slen1, slen2);
}

bool SNDX_Record_Stop()
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised || !state->driver) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    // The driver is told to stop even when no recording is active.
    state->driver->recordStop();
    state->recording = false;
    return true;
}

// ---------------------------------------------------------------------------
// Processor tests. Off x86 the answers are constants that select the 16-bit
// saturating mixer, as on any x86 machine.

bool SNDX_CPU_HasCPUID()
{
#if defined(__i386__) || defined(__x86_64__)
    // On x86, a highest standard CPUID leaf above 0 means leaf 1 can be queried.
    return __get_cpuid_max(0, nullptr) > 0;
#else
    return true;
#endif
}

bool SNDX_CPU_HasMMX()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // CPUID leaf 1, EDX bit 23 is the MMX feature flag.
    return (d & (1u << 23)) != 0;
#else
    return true;
#endif
}

bool SNDX_CPU_IsP6()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // The family field is EAX bits 8–11. Any family from 6 up counts, so family 15 also passes.
    return ((a >> 8) & 0xF) >= 6;
#else
    return true;
#endif
}
