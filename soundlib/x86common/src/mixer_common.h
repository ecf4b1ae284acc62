// The part of a mix that both mixer families share: walking a play list,
// cutting each channel's block into spans that end at the sample end or the
// ramp end, volume ramps, and the loop handling at the end of a span. The
// inner loops come from the mixer family (the Family template argument):
//   Family::Out                      mix-buffer sample type
//   Family::template Span<bits, stereo, ramp>(out, data, pos, speed, frames,
//                                             volleft, volright, stepleft,
//                                             stepright, channel)
// where pos and speed are signed 32.32 fixed point (speed negative moving
// backward) and the volumes are 8.8 fixed point.
#pragma once

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/x86common/src/mixer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SNDX_MixerSpans {

inline int64_t ToFixed(unsigned whole, unsigned fraction)
{
    return (int64_t)(((uint64_t)whole << 32) | fraction);
}

#if defined(__SSE2__)
// The low 32 bits of the positions of four frames from pos on, one per lane
// (their fractions), and what moves them on by four frames.
inline __m128i FourFractions(int64_t pos, int64_t speed, __m128i& step)
{
    const uint32_t each = (uint32_t)speed;
    const uint32_t low = (uint32_t)pos;
    step = _mm_set1_epi32((int)(4 * each));
    return _mm_set_epi32((int)(low + 3 * each), (int)(low + 2 * each), (int)(low + each), (int)low);
}

// The sample of each of four frames of a mono source and the one after it,
// one pair of 16-bit values per lane (the frame's in the low half; an 8-bit
// source's values widened by 256, as the scalar loops read them); pos moves
// on. The loads go into a register lane by lane, never through memory.
template <int Bits>
inline __m128i FourPairs(const void* data, int64_t& pos, int64_t speed)
{
    if (Bits == 16) {
        int32_t pairs[4];
        for (int k = 0; k < 4; k++) {
            memcpy(&pairs[k], (const int16_t*)data + (pos >> 32), 4);
            pos += speed;
        }
        return _mm_set_epi32(pairs[3], pairs[2], pairs[1], pairs[0]);
    }
    // Four byte pairs b0 b1 side by side, then each byte into the high half
    // of a 16-bit value: b0 * 256, b1 * 256.
    uint64_t bytes = 0;
    for (int k = 0; k < 4; k++) {
        uint16_t two;
        memcpy(&two, (const int8_t*)data + (pos >> 32), 2);
        bytes |= (uint64_t)two << (16 * k);
        pos += speed;
    }
    return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi64_si128((long long)bytes));
}
#endif

// Moves the position back into the loop at the end of a span; false when
// the sample has ended (no loop). Positions are signed 32.32 fixed point.
inline bool WrapLoop(SNDX_CHANNEL* channel, const SNDX_SAMPLE* sample, int64_t& pos, bool& backward)
{
    const int64_t one = (int64_t)1 << 32;
    const int64_t loopstart = (int64_t)sample->loopstart * one;
    const int64_t looplength = (int64_t)sample->looplength * one;
    const int64_t loopend = loopstart + looplength;
    const unsigned mode = channel->loopmode;
    if (sample->looplength == 0 || !(mode & (SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI)))
        return false;
    if (mode & SNDX_LOOP_NORMAL) {
        // Whole loop lengths at once, as many as were passed.
        if (pos >= loopend)
            pos = loopstart + (pos - loopstart) % looplength;
        else if (pos < loopstart)
            pos += ((loopstart - pos + looplength - 1) / looplength) * looplength;
        return true;
    }
    // Bidirectional: two mirrors move the position by twice the loop length,
    // so whole round trips are taken off first; then mirror at the end that
    // was passed until the position is inside the loop.
    const int64_t period = 2 * looplength;
    if (pos >= loopend)
        pos -= ((pos - loopend) / period) * period;
    else if (pos < loopstart)
        pos += ((loopstart - pos - 1) / period) * period;
    for (int turn = 0; turn < 4 && (pos >= loopend || pos < loopstart); turn++) {
        const int64_t whole = pos >> 32;  // floor, also below zero
        const int64_t fraction = pos - whole * one;
        const int64_t mirroredfraction = (int64_t)0xFFFF0000 - fraction;
        if (pos >= loopend) {
            pos = (2 * (int64_t)(sample->loopstart + sample->looplength) - 1 - whole) * one + mirroredfraction;
            backward = true;
        } else {
            pos = (2 * (int64_t)sample->loopstart - 1 - whole) * one + mirroredfraction;
            backward = false;
        }
    }
    if (pos < loopstart)
        pos = loopstart;
    if (pos >= loopend)
        pos = loopend - 1;
    return true;
}

// Starts or continues the volume ramp; returns true while one runs.
inline bool PrepareRamp(SNDX_CHANNEL* channel)
{
    if (channel->rampcount > 0 && channel->targetleft == channel->ramptargetleft
        && channel->targetright == channel->ramptargetright)
        return true;
    const int left = channel->targetleft;
    const int right = channel->targetright;
    const int curleft = channel->rampleft / 256;
    const int curright = channel->rampright / 256;
    channel->ramptargetleft = left;
    channel->ramptargetright = right;
    if (left == curleft && right == curright) {
        channel->rampcount = 0;
        channel->rampstepleft = 0;
        channel->rampstepright = 0;
        channel->rampleft = left * 256;
        channel->rampright = right * 256;
        return false;
    }
    const int length = SNDX_Mixer_RampLength > 0 ? SNDX_Mixer_RampLength : 1;
    channel->rampstepleft = ((left - curleft) * 256) / length;
    channel->rampstepright = ((right - curright) * 256) / length;
    channel->rampcount = length;
    return true;
}

template <class Family, int Bits, bool Stereo>
void MixForm(typename Family::Out* out, const void* data, int64_t pos, int64_t speed, int frames, bool ramp,
             SNDX_CHANNEL* channel)
{
    if (ramp)
        Family::template Span<Bits, Stereo, true>(out, data, pos, speed, frames, channel->rampleft,
                                                  channel->rampright, channel->rampstepleft,
                                                  channel->rampstepright, channel);
    else
        Family::template Span<Bits, Stereo, false>(out, data, pos, speed, frames, channel->targetleft * 256,
                                                   channel->targetright * 256, 0, 0, channel);
}

template <class Family>
void MixChannel(typename Family::Out* buffer, SNDX_CHANNEL* channel, int frames)
{
    SNDX_SAMPLE* sample = channel->sample;
    if (!sample || (channel->flags & SNDX_CHANNEL_PAUSED) || !channel->data)
        return;
    const bool sixteen = (sample->mode & SNDX_16BITS) != 0;
    const bool stereo = (sample->mode & SNDX_STEREO) != 0;
    int64_t pos = ToFixed(channel->positionwhole, channel->positionfraction & 0xFFFF0000u);
    int64_t speed = ToFixed(channel->speedwhole, channel->speedfraction & 0xFFFF0000u);
    if (speed <= 0)
        speed = 1;
    bool backward = channel->direction == 2;
    const unsigned loopend = sample->loopstart + sample->looplength;

    int done = 0;
    while (done < frames) {
        const int left = frames - done;
        int span = left;
        bool reachesend = false;
        if (!backward) {
            const unsigned endwhole = ((uint64_t)pos >> 32) >= loopend ? sample->length : loopend;
            const int64_t end = (int64_t)endwhole << 32;
            const int64_t distance = end > pos ? end - pos : 0;
            const int64_t needed = (distance + speed - 1) / speed;
            if (needed <= left) {
                span = (int)needed;
                reachesend = true;
            }
        } else {
            const int64_t start = (int64_t)sample->loopstart << 32;
            const int64_t needed = pos >= start ? (pos - start) / speed + 1 : 0;
            if (needed <= left) {
                span = (int)needed;
                reachesend = true;
            }
        }
        const bool ramp = PrepareRamp(channel);
        if (ramp && channel->rampcount < span) {
            span = channel->rampcount;
            reachesend = false;
        }
        if (span > 0) {
            const int64_t step = backward ? -speed : speed;
            if (!ramp && channel->targetleft == 0 && channel->targetright == 0) {
                // Silent: only the position moves, so the end comes on time.
                pos += step * span;
            } else {
                typename Family::Out* out = buffer + (size_t)done * 2;
                if (sixteen) {
                    if (stereo)
                        MixForm<Family, 16, true>(out, channel->data, pos, step, span, ramp, channel);
                    else
                        MixForm<Family, 16, false>(out, channel->data, pos, step, span, ramp, channel);
                } else {
                    if (stereo)
                        MixForm<Family, 8, true>(out, channel->data, pos, step, span, ramp, channel);
                    else
                        MixForm<Family, 8, false>(out, channel->data, pos, step, span, ramp, channel);
                }
                pos += step * span;
            }
            if (ramp) {
                channel->rampcount -= span;
                channel->rampleft += channel->rampstepleft * span;
                channel->rampright += channel->rampstepright * span;
                if (channel->rampcount <= 0) {
                    channel->rampcount = 0;
                    channel->rampstepleft = 0;
                    channel->rampstepright = 0;
                    channel->rampleft = channel->ramptargetleft * 256;
                    channel->rampright = channel->ramptargetright * 256;
                }
            }
            done += span;
        }
        if (reachesend) {
            if (!WrapLoop(channel, sample, pos, backward)) {
                // One-shot: the channel stops playing; the rest of the
                // block stays untouched for it.
                pos = 0;
                channel->sample = nullptr;
                channel->priority = 0;
                break;
            }
        }
    }
    if (pos < 0)
        pos = 0;
    channel->positionwhole = (unsigned)((uint64_t)pos >> 32);
    channel->positionfraction = (unsigned)((uint64_t)pos & 0xFFFFFFFFu);
    channel->direction = backward ? 2 : 1;
}

template <class Family>
void MixList(typename Family::Out* buffer, SNDX_LINK* head, int frames)
{
    if (!head)
        return;
    for (SNDX_LINK* link = head->next; link && link != head; link = link->next) {
        // Every plane of a multichannel sample sits in the list itself.
        MixChannel<Family>(buffer, (SNDX_CHANNEL*)link->owner, frames);
    }
}

}  // namespace SNDX_MixerSpans
