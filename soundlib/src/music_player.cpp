// The tracker players: the tick and row model shared by MOD, S3M, XM and
// IT, each format's effects and volume column, envelopes, and the voice
// update through the library's channel calls.
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sound_software.h"

#include <cmath>
#include <cstdlib>

namespace {

// Returns v limited to lo..hi, with both ends included.
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// 2^(i / 768) in 16.16 fixed point for i = 0..767.
const int* ExpTable()
{
    // The table is filled on the first call and reused after that. Entry 0 is 65536 and each entry
    // is a 768th of an octave above the one before, so entry 767 is just under 131072.
    static int table[768];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 768; i++)
            table[i] = (int)lrint(65536.0 * exp2((double)i / 768.0));
        made = true;
    }
    return table;
}

// `value` x 2^(units / 768), in integers.
long long ScaleByUnits(long long value, int units)
{
    // 768 units make an octave and 64 a semitone. The units are split into whole octaves, rounded
    // down, and a fraction 0..767 that indexes the table. For units -100 the octave is -1 and the
    // fraction 668, so the value is scaled by table[668] and then halved.
    const int* table = ExpTable();
    int octave = units >= 0 ? units / 768 : -((-units + 767) / 768);
    const int fraction = units - octave * 768;
    long long result = value * table[fraction] >> 16;
    // More than 20 octaves up saturates at 2^40, and more than 40 down gives 0, which keeps the
    // shift count bounded.
    if (octave >= 0)
        result = octave > 20 ? (1LL << 40) : result << octave;
    else
        result = octave < -40 ? 0 : result >> -octave;
    return result;
}

// XM linear frequency of a period in linear units (4608 = 8363 Hz).
int LinearFrequency(int period)
{
    // Period 4608 is 0 units and gives 8363 Hz. Each 768 below that doubles the rate, so period
    // 3840 gives 16726 Hz.
    return (int)ScaleByUnits(8363, 4608 - period);
}

// One decoded pattern cell, copied out of the stored bytes.
struct Cell {
    int note, instrument, volume, effect, parameter;
};

// A pattern or row outside the song gives an all-zero cell, which plays as no note and no effect.
// `channel` itself is not checked; ProcessRow passes only values below channelcount.
Cell ReadCell(SNDX_SONG* song, int pattern, int row, int channel)
{
    Cell cell = {0, 0, 0, 0, 0};
    if (pattern < 0 || pattern >= song->patterncount)
        return cell;
    const SNDX_MUSIC_PATTERN& p = song->patterns[pattern];
    if (!p.cells || row < 0 || row >= p.rows)
        return cell;
    // Cells are stored row-major at (row * channelcount + channel) * SNDX_MUSIC_CELLBYTES.
    const unsigned char* c = p.cells + ((size_t)row * song->channelcount + channel) * SNDX_MUSIC_CELLBYTES;
    cell.note = c[0];
    cell.instrument = c[1];
    cell.volume = c[2];
    cell.effect = c[3];
    cell.parameter = c[4];
    return cell;
}

// Returns the row count of the pattern at an order, or 64 when the order or its pattern does not
// exist, so row stepping always has a length to wrap at.
int PatternRows(SNDX_SONG* song, int order)
{
    if (order < 0 || order >= song->ordercount)
        return 64;
    const int pattern = song->orders[order];
    if (pattern >= song->patterncount || !song->patterns[pattern].cells)
        return 64;
    return song->patterns[pattern].rows;
}

// Channel sample numbers count from 1; 0 and out-of-range numbers give null.
SNDX_MUSIC_SAMPLE* ChannelSample(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch)
{
    if (ch->sample < 1 || ch->sample > song->samplecount)
        return nullptr;
    return &song->samples[ch->sample - 1];
}

// Uses the same 1-based rule as ChannelSample, and also returns null when the song has no
// instrument table.
SNDX_MUSIC_INSTRUMENT* ChannelInstrument(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch)
{
    if (ch->instrument < 1 || ch->instrument > song->instrumentcount || !song->instruments)
        return nullptr;
    return &song->instruments[ch->instrument - 1];
}

// The period of a note (table index) for the channel's sample.
int NotePeriod(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int note)
{
    // For linear XM the period drops 64 units per note below 7680, and finetune/2 shifts it by up
    // to a semitone either way. Note 49 with finetune 0 gives 4608, which LinearFrequency turns
    // into 8363 Hz.
    if (song->format == SNDX_SONG_XM) {
        if (song->linear)
            return 7680 - (note - 1) * 64 - ch->finetune / 2;
        // Amiga-table XM interpolates between the note's table period and the next or previous one
        // by finetune/128, so finetune 64 lands halfway to the neighbour on that side. The note is
        // clamped so both neighbours exist.
        const int n = Clamp(note, 1, SNDX_MUSIC_PERIODS - 2);
        const int base = SNDX_Music_PeriodTable[n];
        if (ch->finetune >= 0)
            return base + (SNDX_Music_PeriodTable[n + 1] - base) * ch->finetune / 128;
        return base + (base - SNDX_Music_PeriodTable[n - 1]) * ch->finetune / 128;
    }
    // The other formats scale the table period by 8363 / c4rate, so a sample at 16726 Hz halves
    // the period and plays an octave higher. A rate of 0 counts as 8363. The result stays within
    // 1..0x3FFFFFFF.
    const int rate = ch->c4rate > 0 ? ch->c4rate : 8363;
    const long long period = (long long)SNDX_Music_NotePeriod(note) * 8363 / rate;
    return (int)Clamp((int)(period > 0x3FFFFFFF ? 0x3FFFFFFF : period), 1, 0x3FFFFFFF);
}

// IT notes are 1..120 with C-5 (61) at the sample's rate; the table has
// its middle C at 49.
int TableNote(SNDX_SONG* song, int note)
{
    return song->format == SNDX_SONG_IT ? note - 12 : note;
}

// Period slides: `amount` in period units (positive lowers the pitch).
void SlidePeriod(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int amount)
{
    // In linear IT the slide multiplies the period by 2^(amount/768) through ScaleByUnits, so
    // equal amounts are equal pitch steps; period 1000 with amount 64 becomes about 1059. Other
    // formats add the amount directly.
    if (song->format == SNDX_SONG_IT && song->linear) {
        // 64 units per semitone, 4 per slide step.
        ch->period = (int)ScaleByUnits(ch->period, amount);
    } else {
        ch->period += amount;
    }
    // The period never drops below 1, which keeps the later division by the period defined.
    if (ch->period < 1)
        ch->period = 1;
}

int WaveValue(int waveform, int position)
{
    // Waveform bits 0..1 choose sine, ramp, square or random (from rand()). `position` runs
    // -32..31, and the caller applies the sign of its half. The ramp gives 32 at position 4 and
    // 255 - 32 = 223 at -28.
    switch (waveform & 3) {
    case 0: return SNDX_Music_SineTable[position & 31];
    case 1: {
        const int v = (position & 31) * 8;
        return position < 0 ? 255 - v : v;
    }
    case 2: return 255;
    default: return rand() & 255;
    }
}

int Advance(int position, int speed)
{
    // Positions cycle through -32..31; 30 + 4 gives 34, which wraps to -30.
    position += speed;
    while (position > 31)
        position -= 64;
    return position;
}

void Vibrato(SNDX_MUSIC_CHANNEL* ch, int shift)
{
    // Sets perioddelta from the current position rather than adding to it, then advances the
    // position. `shift` sets the depth scale: 5 for MOD, XM and S3M vibrato, 4 for IT, 6 or 7 for
    // fine vibrato. Depth 8 with a wave value of 128 and shift 5 gives 32.
    const int value = WaveValue(ch->wavecontrol & 3, ch->vibpos);
    int delta = (ch->vibdepth * value) >> shift;
    // The low two bits are cleared, so the delta moves in steps of 4 period units.
    delta &= ~3;
    ch->perioddelta = ch->vibpos < 0 ? -delta : delta;
    ch->vibpos = Advance(ch->vibpos, ch->vibspeed);
}

void Tremolo(SNDX_MUSIC_CHANNEL* ch)
{
    const int value = WaveValue((ch->wavecontrol >> 4) & 3, ch->trempos);
    const int delta = (ch->tremdepth * value) >> 6;
    // The delta (depth times wave value, over 64) is capped so volume plus delta stays within
    // 0..64. With volume 60 and an upward delta of 10, the delta becomes 4.
    if (ch->trempos >= 0)
        ch->volumedelta = ch->volume + delta > 64 ? 64 - ch->volume : delta;
    else
        ch->volumedelta = ch->volume - delta < 0 ? -ch->volume : -delta;
    ch->trempos = Advance(ch->trempos, ch->tremspeed);
}

void VolumeSlide(SNDX_MUSIC_CHANNEL* ch, int parameter)
{
    // The upper nibble slides up and the lower nibble down; when both are set, only the upward
    // slide happens.
    const int x = parameter >> 4;
    const int y = parameter & 15;
    if (x > 0)
        ch->volume += x;
    else
        ch->volume -= y;
    ch->volume = Clamp(ch->volume, 0, 64);
}

void TonePorta(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch)
{
    // Moves the period toward targetperiod by portaspeed * 4 without passing it; a target of 0 or
    // below does nothing. In linear IT the step goes through SlidePeriod and so acts as a pitch
    // ratio; elsewhere it is a plain difference.
    if (ch->targetperiod <= 0)
        return;
    const int step = ch->portaspeed * 4;
    if (song->format == SNDX_SONG_IT && song->linear) {
        if (ch->period < ch->targetperiod) {
            SlidePeriod(song, ch, step);
            if (ch->period > ch->targetperiod)
                ch->period = ch->targetperiod;
        } else if (ch->period > ch->targetperiod) {
            SlidePeriod(song, ch, -step);
            if (ch->period < ch->targetperiod)
                ch->period = ch->targetperiod;
        }
        return;
    }
    if (ch->period < ch->targetperiod) {
        ch->period += step;
        if (ch->period > ch->targetperiod)
            ch->period = ch->targetperiod;
    } else if (ch->period > ch->targetperiod) {
        ch->period -= step;
        if (ch->period < ch->targetperiod)
            ch->period = ch->targetperiod;
    }
}

void ChangeRetrigVolume(SNDX_MUSIC_CHANNEL* ch, int x, bool xm)
{
    // `x` is the high nibble of the retrigger parameter; 0 and 8 leave the volume as it is. For 6
    // and 14, XM scales by 2/3 and 3/2, while other formats set 0 for 6 and keep the volume for
    // 14. Volume 48 with x 6 in XM becomes 32.
    int v = ch->volume;
    switch (x) {
    case 1: v -= 1; break;
    case 2: v -= 2; break;
    case 3: v -= 4; break;
    case 4: v -= 8; break;
    case 5: v -= 16; break;
    case 6: v = xm ? v * 2 / 3 : 0; break;
    case 7: v /= 2; break;
    case 9: v += 1; break;
    case 10: v += 2; break;
    case 11: v += 4; break;
    case 12: v += 8; break;
    case 13: v += 16; break;
    case 14:
        if (xm)
            v = v * 3 / 2;
        break;
    case 15: v *= 2; break;
    default: break;
    }
    ch->volume = Clamp(v, 0, 64);
}

// Voices.

// A note-off: the envelopes leave their sustain loops (and a sample its
// sustain loop, at the next voice update). XM: without a volume envelope the
// channel falls silent. IT: an instrument without a volume envelope fades
// out; a plain sample plays on; with an envelope the fade starts where the
// envelopes say (RunEnvelopes).
void KeyOff(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, SNDX_MUSIC_VOICE* voice)
{
    // keyoff is set first so that AdvanceEnvelope leaves sustain loops and UpdateVoice switches to
    // the release sample. With an enabled volume envelope, nothing else happens here. `ch` is null
    // for background voices, so the XM silencing only reaches a channel that is passed in.
    voice->keyoff = true;
    const SNDX_MUSIC_INSTRUMENT* inst = voice->instrument;
    if (inst && (inst->volenv.flags & 1))
        return;
    if (song->format == SNDX_SONG_XM) {
        if (ch)
            ch->volume = 0;
    } else if (inst) {
        voice->fading = true;
    }
}

void BackgroundVoice(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int action)
{
    // Detaches the channel's voice so the new note gets a fresh one while this voice goes on.
    // `action` 2 gives it a note-off, 3 starts a fade, and other values let it play as it is. The
    // channel volume is copied because UpdateVoice uses the voice's own copy for background
    // voices.
    SNDX_MUSIC_VOICE* voice = ch->voice;
    if (voice == SNDX_Music_EmptyVoice())
        return;
    voice->background = true;
    voice->channelvolume = ch->channelvolume;
    if (action == 2) {
        KeyOff(song, nullptr, voice);
    } else if (action == 3) {
        voice->fading = true;
    }
    ch->voice = SNDX_Music_EmptyVoice();
}

// Asks the channel's voice to start the channel's sample anew.
void Trigger(SNDX_SONG* song, int index, unsigned offset)
{
    // The sound actually starts in UpdateVoice; this only flags the voice for trigger, volume, pan
    // and frequency and resets its envelopes and fade. For IT, a voice that is already playing a
    // sample is first sent to the background with the channel's new note action, when that action
    // is nonzero.
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    SNDX_MUSIC_SAMPLE* sample = ChannelSample(song, ch);
    if (song->format == SNDX_SONG_IT && ch->voice != SNDX_Music_EmptyVoice() && ch->voice->channel
        && ch->voice->channel->sample && ch->nna != 0) {
        BackgroundVoice(song, ch, ch->nna);
    }
    if (!sample || !sample->sample) {
        // A missing sample (or "Invalid Sample"): the empty voice plays it.
        SNDX_MUSIC_VOICE* voice = ch->voice;
        // The old voice is stopped and freed, and the channel keeps the empty voice, which
        // UpdateVoice skips.
        if (voice != SNDX_Music_EmptyVoice()) {
            SNDX_StopSound(voice->index);
            voice->sample = nullptr;
            voice->flags = 0;
            SNDX_Music_FreeVoice(voice);
        }
        ch->voice = SNDX_Music_EmptyVoice();
        return;
    }
    // A channel without a voice asks for one; if none is available, the note stays silent.
    if (ch->voice == SNDX_Music_EmptyVoice()) {
        SNDX_MUSIC_VOICE* voice = SNDX_Music_AllocVoice(song, index, sample);
        ch->voice = voice ? voice : SNDX_Music_EmptyVoice();
    }
    SNDX_MUSIC_VOICE* voice = ch->voice;
    if (voice == SNDX_Music_EmptyVoice())
        return;
    voice->sample = sample;
    voice->instrument = ChannelInstrument(song, ch);
    voice->startoffset = offset;
    voice->flags |= SNDX_VOICE_TRIGGER | SNDX_VOICE_VOLUME | SNDX_VOICE_PAN | SNDX_VOICE_FREQUENCY;
    voice->flags &= ~SNDX_VOICE_STOP;
    // Envelope positions restart at 0, the envelope volume at full 64 in 16.16 and the fade-out at
    // 65536, so a retrigger starts from full scale.
    voice->envvolpos = voice->envpanpos = voice->envpitchpos = 0;
    voice->envvolume = 64 << 16;
    voice->envpan = 0;
    voice->envpitch = 0;
    voice->keyoff = false;
    voice->released = false;
    voice->fading = false;
    voice->fadeout = 65536;
    voice->autovibpos = 0;
    voice->autovibsweep = 0;
    voice->background = false;
}

void StopVoice(SNDX_MUSIC_CHANNEL* ch)
{
    // Only flags the voice; UpdateVoice stops the library channel on its next pass.
    if (ch->voice != SNDX_Music_EmptyVoice())
        ch->voice->flags |= SNDX_VOICE_STOP;
}

// The envelope's value at a tick, 16.16 fixed point (pan and pitch
// envelopes go below 0, so values are scaled by multiplying, not shifting).
int EnvelopeValue(const SNDX_MUSIC_ENVELOPE& env, int position)
{
    constexpr int One = 1 << 16;
    // Positions before the first point take the first value, and positions past the last take the
    // last value; between points the value is interpolated linearly. With points (0, 64) and (20,
    // 0), position 5 gives 48 << 16.
    if (env.count <= 0)
        return 0;
    if (position <= env.ticks[0])
        return env.values[0] * One;
    for (int i = 0; i + 1 < env.count; i++) {
        if (position < env.ticks[i + 1]) {
            const int span = env.ticks[i + 1] - env.ticks[i];
            // A zero-length span, which ReadEnvelope's tick correction can produce, jumps to the
            // later value.
            if (span <= 0)
                return env.values[i + 1] * One;
            const long long from = (long long)env.values[i] * One;
            const long long to = (long long)env.values[i + 1] * One;
            return (int)(from + (to - from) * (position - env.ticks[i]) / span);
        }
    }
    return env.values[env.count - 1] * One;
}

int AdvanceEnvelope(const SNDX_MUSIC_ENVELOPE& env, int position, bool keyoff)
{
    // Steps one tick, then applies the sustain loop (only before key-off), then the plain loop;
    // otherwise the position holds at the last point. With an XM sustain point at tick 10,
    // position 10 steps to 11 and is sent back to 10, so the envelope holds until key-off.
    if (env.count <= 0)
        return position;
    position++;
    const int last = env.count - 1;
    if ((env.flags & 4) && !keyoff && env.sustainend <= last && position > env.ticks[env.sustainend])
        return env.ticks[Clamp(env.sustainstart, 0, last)];
    if ((env.flags & 2) && env.loopend <= last && position > env.ticks[env.loopend])
        return env.ticks[Clamp(env.loopstart, 0, last)];
    if (position > env.ticks[last])
        position = env.ticks[last];
    return position;
}

// Envelopes, fade-out and auto-vibrato of XM and IT voices, once per tick.
void RunEnvelopes(SNDX_SONG* song, SNDX_MUSIC_VOICE* voice)
{
    const SNDX_MUSIC_INSTRUMENT* inst = voice->instrument;
    if (inst) {
        if (inst->volenv.flags & 1) {
            // Each envelope value is read at the current position before the position advances, so
            // a fresh voice uses its tick-0 value first.
            voice->envvolume = EnvelopeValue(inst->volenv, voice->envvolpos);
            voice->envvolpos = AdvanceEnvelope(inst->volenv, voice->envvolpos, voice->keyoff);
            const int last = inst->volenv.count - 1;
            // IT: the end of an envelope that does not loop starts the fade
            // (at once to silence when it ends at 0).
            if (song->format == SNDX_SONG_IT && last >= 0 && !(inst->volenv.flags & 2)
                && (voice->keyoff || !(inst->volenv.flags & 4)) && voice->envvolpos >= inst->volenv.ticks[last]) {
                voice->fading = true;
                if (voice->envvolume == 0)
                    voice->fadeout = 0;
            }
        }
        if (inst->panenv.flags & 1) {
            // XM pan envelopes store 0..64 with 32 as the centre, so 32 << 16 is taken off to give
            // -32..32. IT values are used as they are.
            voice->envpan = EnvelopeValue(inst->panenv, voice->envpanpos) - (song->format == SNDX_SONG_XM ? 32 << 16 : 0);
            voice->envpanpos = AdvanceEnvelope(inst->panenv, voice->envpanpos, voice->keyoff);
        }
        // A filter envelope (flag 8) would drive a resonant filter on the
        // voice, which the mixer does not have; it never bends the pitch.
        if ((inst->pitchenv.flags & 1) && !(inst->pitchenv.flags & 8)) {
            voice->envpitch = EnvelopeValue(inst->pitchenv, voice->envpitchpos);
            voice->envpitchpos = AdvanceEnvelope(inst->pitchenv, voice->envpitchpos, voice->keyoff);
        }
        // XM fades from the note-off; IT only when the volume envelope
        // loops (else from its end, above).
        if (voice->keyoff && (inst->volenv.flags & 1)
            && (song->format == SNDX_SONG_XM || (inst->volenv.flags & 2)))
            voice->fading = true;
        // Each fading tick takes the instrument's fade-out step off the 65536 start, stopping at
        // 0.
        if (voice->fading) {
            voice->fadeout -= inst->fadeout;
            if (voice->fadeout < 0)
                voice->fadeout = 0;
        }
    } else if (voice->fading) {
        // A fading voice without an instrument has no fade step and goes silent at once.
        voice->fadeout = 0;
    }
    // All three updates are flagged every tick, so UpdateVoice recomputes them even when nothing
    // changed.
    voice->flags |= SNDX_VOICE_VOLUME | SNDX_VOICE_PAN | SNDX_VOICE_FREQUENCY;
}

int AutoVibratoDelta(SNDX_SONG* song, SNDX_MUSIC_VOICE* voice)
{
    // XM takes the auto-vibrato settings from the instrument and IT from the sample; other formats
    // return 0.
    int type = 0, sweep = 0, depth = 0, rate = 0;
    if (song->format == SNDX_SONG_XM && voice->instrument) {
        type = voice->instrument->vibtype;
        sweep = voice->instrument->vibsweep;
        depth = voice->instrument->vibdepth;
        rate = voice->instrument->vibrate;
    } else if (song->format == SNDX_SONG_IT && voice->sample) {
        type = voice->sample->vibtype;
        sweep = voice->sample->vibsweep;
        depth = voice->sample->vibdepth;
        rate = voice->sample->vibrate;
    }
    if (depth == 0 || rate == 0)
        return 0;
    int amount = depth * 256;
    // During the first `sweep` calls, the depth ramps up linearly from 0.
    if (sweep > 0 && voice->autovibsweep < sweep) {
        amount = amount * voice->autovibsweep / sweep;
        voice->autovibsweep++;
    }
    // Positions run 0..255 and advance by `rate` each call. Type 0 reads the 32-entry sine table
    // twice per cycle and negates the second half; 1 is a square, 2 a ramp down and 3 a ramp up.
    const int position = voice->autovibpos & 255;
    int value = 0;
    switch (type & 3) {
    case 0: {
        const int half = (position >> 2) & 31;
        value = (position & 128) ? -SNDX_Music_SineTable[half] : SNDX_Music_SineTable[half];
        break;
    }
    case 1: value = (position & 128) ? 255 : -255; break;
    case 2: value = 255 - position * 2; break;
    default: value = position * 2 - 255; break;
    }
    voice->autovibpos += rate;
    // The result is the wave value times the depth, over 64, in period units; depth 4 with value
    // 255 gives 15.
    return (value * amount) >> 14;
}

// The note-off of a sample with a sustain loop: the voice goes on from where
// it is in the sample's release form (the same data, the plain loop).
void ReleaseSustain(SNDX_SONG* song, SNDX_MUSIC_VOICE* voice)
{
    // released is set before the checks, so a voice whose channel no longer plays this sample is
    // not tried again on every update.
    voice->released = true;
    SNDX_CHANNEL* channel = voice->channel;
    SNDX_SAMPLE* to = voice->sample->release;
    if (!channel || !channel->sample || channel->sample != voice->sample->sample)
        return;
    const unsigned loop = to->mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI);
    if (channel->data && !channel->subchannel) {
        // A software channel changes its sample in place: no restart, no ramp.
        SNDX_Software_Lock();
        // Sample, data pointer and loop bits are changed together inside the lock. A loop that is
        // not ping-pong has its direction reset to forward.
        channel->sample = to;
        channel->data = to->data;
        channel->loopmode = (channel->loopmode & ~7u) | loop;
        if (!(loop & SNDX_LOOP_BIDI))
            channel->direction = 1;
        SNDX_Software_Unlock();
        return;
    }
    // Other channels restart on the release sample at the current position, or at 0 when that
    // position lies past the release sample's end.
    const unsigned position = SNDX_GetCurrentPosition(voice->index);
    if (SNDX_PlaySoundEx(voice->index, to, song->unit, false) >= 0)
        SNDX_SetCurrentPosition(voice->index, position < to->length ? position : 0);
    voice->flags |= SNDX_VOICE_VOLUME | SNDX_VOICE_PAN | SNDX_VOICE_FREQUENCY;
}

// Sends a voice's changes to its library channel.
void UpdateVoice(SNDX_SONG* song, SNDX_MUSIC_VOICE* voice, const SNDX_MUSIC_CHANNEL* ch)
{
    // Works through the voice's flags in order: stop, trigger, sustain release, volume, pan and
    // frequency, then clears them. The empty voice and voices without a song are skipped.
    if (voice == SNDX_Music_EmptyVoice() || !voice->song)
        return;
    if (voice->flags & SNDX_VOICE_STOP) {
        SNDX_StopSound(voice->index);
        voice->sample = nullptr;
        voice->flags = 0;
        return;
    }
    if (voice->flags & SNDX_VOICE_TRIGGER) {
        SNDX_SAMPLE* sample = voice->sample ? voice->sample->sample : nullptr;
        if (sample) {
            // The start offset is applied only when it lies inside the sample; offset 0 plays from
            // the start.
            if (SNDX_PlaySoundEx(voice->index, sample, song->unit, false) >= 0 && voice->startoffset > 0
                && voice->startoffset < sample->length)
                SNDX_SetCurrentPosition(voice->index, voice->startoffset);
        } else {
            SNDX_StopSound(voice->index);
        }
    }
    if (voice->keyoff && !voice->released && voice->sample && voice->sample->release)
        ReleaseSustain(song, voice);
    const bool tracked = song->format == SNDX_SONG_XM || song->format == SNDX_SONG_IT;
    const int channelvolume = voice->background ? voice->channelvolume : (ch ? ch->channelvolume : 64);
    if (voice->flags & SNDX_VOICE_VOLUME) {
        // Volumes in 1/65536 steps of full scale (64).
        long long v = Clamp(voice->volume + voice->volumedelta, 0, 64);
        v <<= 16;
        // For XM and IT, the envelope (0..64 in 16.16, hence the shift by 22) and the fade-out
        // scale the volume. A full voice with envvolume 64 << 16 and fadeout 65536 keeps 64 << 16.
        if (tracked) {
            v = v * voice->envvolume >> 22;   // envelope 0..64
            v = v * voice->fadeout >> 16;
        }
        // IT multiplies in the song global volume (0..128), the channel volume (0..64), the sample
        // global volume (0..64) and the instrument global volume (0..128). S3M and XM use a 0..64
        // global volume, and MOD uses none.
        if (song->format == SNDX_SONG_IT) {
            v = v * song->globalvolume >> 7;
            v = v * channelvolume >> 6;
            if (voice->sample)
                v = v * voice->sample->globalvolume >> 6;
            if (voice->instrument)
                v = v * voice->instrument->globalvolume >> 7;
        } else if (song->format != SNDX_SONG_MOD) {
            v = v * song->globalvolume >> 6;
        }
        const int level = (int)(v >> 16);
        // A voice below song->cutoff is stopped outright, but only while more library channels are
        // playing than song->limit.
        if (level < song->cutoff && SNDX_GetChannelsPlaying() > song->limit) {
            SNDX_StopSound(voice->index);
            voice->sample = nullptr;
        } else {
            // masterscale 256 doubles the 0..64 level into 0..128, so the full XM voice above
            // sends 128, within the 0..255 range.
            SNDX_SetVolumeAbsolute(voice->index, Clamp((int)((v * song->masterscale >> 7) >> 16), 0, 255));
        }
    }
    if (voice->flags & SNDX_VOICE_PAN) {
        int pan = voice->pan;
        // The pan envelope moves the pan within the room to the nearer edge. A centre pan of 128
        // with an XM envelope of +32 << 16 moves by 128 and is clamped to 255.
        if (tracked && voice->envpan != 0) {
            const int room = 128 - abs(pan - 128);
            pan += (int)((long long)voice->envpan * room >> 21);
        }
        pan = Clamp(pan, 0, 255);
        // panseparation scales the distance from the centre.
        SNDX_SetPanUnscaled(voice->index, 128 + (int)((float)(pan - 128) * song->panseparation));
    }
    if ((voice->flags & SNDX_VOICE_FREQUENCY) && voice->period > 0) {
        int period = voice->period + voice->perioddelta;
        int hz;
        if (tracked) {
            // For XM and IT the auto-vibrato is added to the period before the conversion to Hz.
            const int vib = AutoVibratoDelta(song, voice);
            period += vib;
        }
        // Linear XM periods go through LinearFrequency; other periods divide 14317056.
        if (song->format == SNDX_SONG_XM && song->linear) {
            hz = LinearFrequency(period);
        } else {
            if (song->format == SNDX_SONG_IT && voice->envpitch != 0) {
                // Half-semitone steps: 32 units each.
                const int units = -(int)((long long)voice->envpitch * 32 >> 16);
                // The sign is flipped because a larger period is a lower pitch: an envelope value
                // of 2 << 16 gives -64 units, one semitone up.
                period = (int)ScaleByUnits(period, units);
            }
            hz = 14317056 / (period >= 1 ? period : 1);
        }
        SNDX_SetFrequency(voice->index, hz);
    }
    // Flags are cleared once sent; UpdateChannels sets them again each tick.
    voice->flags = 0;
}

void UpdateChannels(SNDX_SONG* song)
{
    // For each channel, copies the channel's pitch, volume and pan into its foreground voice. It
    // then runs envelopes and sends updates for every voice on the channel's voice list.
    const bool tracked = song->format == SNDX_SONG_XM || song->format == SNDX_SONG_IT;
    for (int c = 0; c < song->channelcount; c++) {
        SNDX_MUSIC_CHANNEL* ch = &song->channels[c];
        SNDX_MUSIC_VOICE* current = ch->voice;
        if (current != SNDX_Music_EmptyVoice()) {
            current->period = ch->period;
            current->perioddelta = ch->perioddelta;
            // A muted channel sends volume 0 but keeps its own volume, so unmuting restores it.
            current->volume = ch->muted ? 0 : ch->volume;
            current->volumedelta = ch->volumedelta;
            current->pan = ch->pan;
            current->flags |= SNDX_VOICE_VOLUME | SNDX_VOICE_PAN | SNDX_VOICE_FREQUENCY;
        }
        SNDX_LINK* link = ch->voices.next;
        while (link && link != &ch->voices) {
            SNDX_MUSIC_VOICE* voice = (SNDX_MUSIC_VOICE*)link->owner;
            // The next link is taken before the voice is handled, because SNDX_Music_FreeVoice
            // below may unlink it.
            link = link->next;
            if (tracked && !(voice->flags & SNDX_VOICE_STOP))
                RunEnvelopes(song, voice);
            UpdateVoice(song, voice, ch);
            // A background voice is stopped and freed once its fade-out reaches 0 or its library
            // channel no longer has a sample.
            if (voice->background && (voice->fadeout <= 0 || !voice->channel->sample)) {
                SNDX_StopSound(voice->index);
                SNDX_Music_FreeVoice(voice);
            }
        }
    }
}

// Row processing.

void SetInstrument(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int instrument, int note)
{
    // With an instrument table, the key picks the sample through the sample map: the cell's note,
    // else the channel's last note, else 49, counted from 0. A number with no instrument leaves
    // the channel without a sample. Without instruments, the number is the sample itself.
    if (song->instrumentcount > 0 && song->instruments) {
        ch->instrument = instrument;
        SNDX_MUSIC_INSTRUMENT* inst = ChannelInstrument(song, ch);
        if (!inst) {
            ch->sample = 0;  // a missing instrument plays nothing
            return;
        }
        const int key = Clamp((note >= 1 && note <= 120 ? note : (ch->note > 0 ? ch->note : 49)) - 1, 0, 119);
        ch->sample = inst->samplemap[key];
        ch->nna = inst->nna;
        if (song->format == SNDX_SONG_IT && inst->pan >= 0)
            ch->pan = inst->pan;
    } else {
        ch->sample = instrument;
    }
    // The sample's default volume, rate and finetune replace the channel's. Its pan applies only
    // to XM and IT, and only when it is 0 or more.
    SNDX_MUSIC_SAMPLE* sample = ChannelSample(song, ch);
    if (sample) {
        ch->volume = sample->volume;
        ch->c4rate = sample->c4rate;
        ch->finetune = sample->finetune;
        if (sample->pan >= 0 && song->format != SNDX_SONG_MOD && song->format != SNDX_SONG_S3M)
            ch->pan = sample->pan;
    }
}

// The note's table index after the instrument's note map and the sample's relative note.
int MapNote(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int note)
{
    // IT applies the instrument's note map and XM adds the sample's relative note; TableNote then
    // shifts IT notes. XM note 49 with relative note -12 becomes 37.
    SNDX_MUSIC_INSTRUMENT* inst = ChannelInstrument(song, ch);
    if (inst && note >= 1 && note <= 120 && song->format == SNDX_SONG_IT)
        note = inst->notemap[note - 1] + 1;
    SNDX_MUSIC_SAMPLE* sample = ChannelSample(song, ch);
    if (sample && song->format == SNDX_SONG_XM)
        note += sample->relativenote;
    return TableNote(song, note);
}

bool IsTonePorta(SNDX_SONG* song, const Cell& cell)
{
    // Volume column portamento counts too: XM column values 0xF0..0xFF and IT stored values
    // 194..203 (file values 193..202).
    switch (song->format) {
    case SNDX_SONG_MOD: return cell.effect == 3 || cell.effect == 5;
    case SNDX_SONG_XM: return cell.effect == 3 || cell.effect == 5 || (cell.volume >> 4) == 0xF;
    case SNDX_SONG_S3M: return cell.effect == 7 || cell.effect == 12;
    case SNDX_SONG_IT: return cell.effect == 7 || cell.effect == 12 || (cell.volume >= 194 && cell.volume <= 203);
    default: return false;
    }
}

bool IsNoteDelay(SNDX_SONG* song, const Cell& cell)
{
    // A delay of 0 ticks is not a delay; the note starts on tick 0 like any other.
    if (song->format == SNDX_SONG_MOD || song->format == SNDX_SONG_XM)
        return cell.effect == 14 && (cell.parameter >> 4) == 0xD && (cell.parameter & 15) > 0;
    return cell.effect == 19 && (cell.parameter >> 4) == 0xD && (cell.parameter & 15) > 0;
}

void StartNote(SNDX_SONG* song, int index, const Cell& cell)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    // Note-off, cut and fade act on the current voice and start nothing; a cut also zeroes the
    // channel volume.
    if (cell.note == SNDX_MUSIC_KEYOFF || cell.note == SNDX_MUSIC_NOTECUT || cell.note == SNDX_MUSIC_NOTEFADE) {
        SNDX_MUSIC_VOICE* voice = ch->voice;
        if (cell.note == SNDX_MUSIC_NOTECUT) {
            StopVoice(ch);
            ch->volume = 0;
        } else if (voice != SNDX_Music_EmptyVoice()) {
            if (cell.note == SNDX_MUSIC_NOTEFADE) {
                voice->fading = true;
            } else {
                KeyOff(song, ch, voice);
            }
        }
        return;
    }
    // The instrument is applied before the note so that the note's sample, volume and finetune
    // come from it.
    if (cell.instrument)
        SetInstrument(song, ch, cell.instrument, cell.note);
    // A cell with only an instrument changes the defaults and triggers nothing.
    if (!cell.note)
        return;
    if (cell.instrument == 0 && song->instrumentcount > 0 && song->instruments && cell.note <= 120) {
        // A new key of the same instrument may select another sample; the volume stays.
        SNDX_MUSIC_INSTRUMENT* inst = ChannelInstrument(song, ch);
        if (inst) {
            // Only the sample, its rate and its finetune change here. Notes 1..120 keep the map
            // index within 0..119.
            ch->sample = inst->samplemap[cell.note - 1];
            SNDX_MUSIC_SAMPLE* sample = ChannelSample(song, ch);
            if (sample) {
                ch->c4rate = sample->c4rate;
                ch->finetune = sample->finetune;
            }
        }
    }
    const int note = MapNote(song, ch, cell.note);
    // With tone portamento and a voice already playing, the note only sets the slide target, and
    // nothing is retriggered.
    if (IsTonePorta(song, cell) && ch->voice != SNDX_Music_EmptyVoice()) {
        ch->targetperiod = NotePeriod(song, ch, note);
        return;
    }
    ch->note = note;
    ch->period = NotePeriod(song, ch, note);
    ch->targetperiod = ch->period;
    if (song->format == SNDX_SONG_MOD)
        ch->pan = ch->defaultpan;
    // Vibrato and tremolo restart from position 0 unless wave control bit 2 or bit 6 is set.
    if (!(ch->wavecontrol & 4))
        ch->vibpos = 0;
    if (!(ch->wavecontrol & 0x40))
        ch->trempos = 0;
    ch->tremorcount = 0;
    ch->tremoroff = false;
    Trigger(song, index, 0);
    // XM and IT report the channel's instrument on every triggered note; other formats report only
    // when the cell names one.
    if (song->format == SNDX_SONG_XM || song->format == SNDX_SONG_IT) {
        if (ch->instrument)
            SNDX_Music_DoCallback(song, SNDX_MUSIC_INSTRUMENTCALL, ch->instrument);
    } else if (cell.instrument) {
        SNDX_Music_DoCallback(song, SNDX_MUSIC_INSTRUMENTCALL, cell.instrument);
    }
}

void PositionJump(SNDX_SONG* song, int order)
{
    // A break earlier in the same row keeps its row; otherwise the jump lands on row 0. `jumped`
    // then stops a later break in this row from replacing the target order.
    song->nextorder = order;
    if (song->nextrow < 0)
        song->nextrow = 0;
    song->jumped = true;
}

void PatternBreak(SNDX_SONG* song, int row)
{
    // After a jump in the same row, only the row changes; otherwise the next order follows the
    // current one.
    song->nextrow = row;
    if (!song->jumped)
        song->nextorder = song->order + 1;
}

void PatternLoop(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int y)
{
    // Parameter 0 marks the loop start row. Otherwise the first pass sets the count and each later
    // pass counts down, jumping back until the count reaches 0. A count of 2 plays the loop body
    // three times in all.
    if (y == 0) {
        ch->looprow = song->row;
        return;
    }
    if (ch->loopcount == 0)
        ch->loopcount = y;
    else if (--ch->loopcount == 0)
        return;
    song->nextrow = ch->looprow;
    // As with a break, after a jump in the same row only the row is set.
    if (!song->jumped)
        song->nextorder = song->order;
}

void SetSpeedTempo(SNDX_SONG* song, int parameter)
{
    // Speed 0 is stored and makes TrackerTick end the song; values below 32 set ticks per row, and
    // others set the tempo.
    if (parameter == 0) {
        song->speed = 0;
        return;
    }
    if (parameter < 32)
        song->speed = parameter;
    else
        SNDX_Music_SetBPM(song, parameter);
}

void OffsetNote(SNDX_SONG* song, int index, unsigned offset, bool stopatend)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    SNDX_MUSIC_SAMPLE* sample = ChannelSample(song, ch);
    // Nothing happens without a sample, and the offset only reaches a voice whose trigger is still
    // pending from this row.
    if (!sample)
        return;
    // The end is the loop end for looping samples, else the length. An offset at or past it stops
    // the voice when `stopatend` is set, and otherwise moves to the last frame.
    const unsigned end = sample->loopmode != SNDX_LOOP_OFF ? sample->loopend : sample->length;
    if (offset >= end) {
        if (stopatend) {
            StopVoice(ch);
            return;
        }
        offset = end > 0 ? end - 1 : 0;
    }
    if (ch->voice != SNDX_Music_EmptyVoice() && (ch->voice->flags & SNDX_VOICE_TRIGGER))
        ch->voice->startoffset = offset;
}

// MOD and XM share effects 0..15.
void ProtrackerRowEffect(SNDX_SONG* song, int index, const Cell& cell)
{
    // Handles the tick-0 part of effects 0..15: parameters are stored and one-shot effects are
    // applied here, while ProtrackerTickEffect does the per-tick work. XM keeps its own memories
    // for slides; MOD uses each parameter as given.
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    const bool xm = song->format == SNDX_SONG_XM;
    const int p = cell.parameter;
    const int x = p >> 4;
    const int y = p & 15;
    switch (cell.effect) {
    case 0:
        if (p)
            ch->lastarpeggio = p;
        break;
    case 1:
        if (xm && p)
            ch->lastportaup = p;
        break;
    case 2:
        if (xm && p)
            ch->lastportadown = p;
        break;
    case 3:
    case 5:
        if (cell.effect == 3 && p)
            ch->portaspeed = p;
        if (xm && cell.effect == 5 && p)
            ch->lastvolslide = p;
        break;
    case 4:
        if (x)
            ch->vibspeed = x;
        if (y)
            ch->vibdepth = y;
        break;
    case 6:
        if (xm && p)
            ch->lastvolslide = p;
        break;
    case 7:
        if (x)
            ch->tremspeed = x;
        if (y)
            ch->tremdepth = y;
        break;
    // XM pan covers 0..255 directly, while MOD's value is doubled.
    case 8: ch->pan = xm ? p : Clamp(p * 2, 0, 255); break;
    case 9: {
        if (p)
            ch->lastoffset = p;
        // The offset is in units of 256 frames, so parameter 0x10 starts at frame 4096. XM stops
        // at the end, and MOD clamps.
        OffsetNote(song, index, (unsigned)ch->lastoffset * 256, xm);
        break;
    }
    case 10:
        if (xm && p)
            ch->lastvolslide = p;
        break;
    case 11:
        PositionJump(song, p);
        break;
    case 12: ch->volume = Clamp(p, 0, 64); break;
    case 13: {
        // The row is written as two decimal digits, so 0x32 means row 32; rows above 63 become 0.
        int row = x * 10 + y;
        if (row > 63)
            row = 0;
        PatternBreak(song, row);
        break;
    }
    case 14:
        switch (x) {
        case 1:
            if (xm && y)
                ch->lastfineporta = y;
            // Fine slides move by the nibble times 4, once, on tick 0; the MOD fine slide up keeps
            // the period at 56 or more.
            SlidePeriod(song, ch, -(xm ? ch->lastfineporta : y) * 4);
            if (!xm && ch->period < 56)
                ch->period = 56;
            break;
        case 2:
            if (xm && y)
                ch->lastfineporta = y;
            SlidePeriod(song, ch, (xm ? ch->lastfineporta : y) * 4);
            break;
        case 4: ch->wavecontrol = (unsigned char)((ch->wavecontrol & 0xF0) | y); break;
        case 5:
            // XM finetune (y - 8) * 16 spans -128..112.
            if (xm)
                ch->finetune = (y - 8) * 16;
            else
                ch->c4rate = SNDX_Music_FineTuneToHz(y);
            break;
        case 6: PatternLoop(song, ch, y); break;
        case 7: ch->wavecontrol = (unsigned char)((ch->wavecontrol & 0x0F) | (y << 4)); break;
        case 8: ch->pan = y * 16; break;
        case 10: ch->volume = Clamp(ch->volume + y, 0, 64); break;
        case 11: ch->volume = Clamp(ch->volume - y, 0, 64); break;
        // Sets the tick at which OtherTick zeroes the volume.
        case 12: ch->cuttick = y; break;
        // patterndelayrows is turned into ticks at the end of ProcessRow.
        case 14: song->patterndelayrows = y; break;
        default: break;
        }
        break;
    case 15: SetSpeedTempo(song, p); break;
    default: break;
    }
}

void ProtrackerTickEffect(SNDX_SONG* song, int index)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    const bool xm = song->format == SNDX_SONG_XM;
    const int p = ch->parameter;
    const int x = p >> 4;
    const int y = p & 15;
    switch (ch->effect) {
    case 0:
        if (p) {
            // Arpeggio cycles by tick: a tick % 3 of 1 adds x table notes, 2 adds y, and 0 adds
            // none. The result is a delta against the base note's period.
            const int step = song->tick % 3;
            const int add = step == 1 ? x : (step == 2 ? y : 0);
            ch->perioddelta = NotePeriod(song, ch, ch->note + add) - NotePeriod(song, ch, ch->note);
        }
        break;
    case 1:
        // Slides move the parameter times 4 period units per tick, and upward slides stop at
        // period 56.
        SlidePeriod(song, ch, -(xm ? ch->lastportaup : p) * 4);
        if (ch->period < 56)
            ch->period = 56;
        break;
    case 2: SlidePeriod(song, ch, (xm ? ch->lastportadown : p) * 4); break;
    case 3: TonePorta(song, ch); break;
    case 4: Vibrato(ch, 5); break;
    case 5:
        TonePorta(song, ch);
        VolumeSlide(ch, xm ? ch->lastvolslide : p);
        break;
    case 6:
        Vibrato(ch, 5);
        VolumeSlide(ch, xm ? ch->lastvolslide : p);
        break;
    case 7: Tremolo(ch); break;
    case 10: VolumeSlide(ch, xm ? ch->lastvolslide : p); break;
    case 14:
        // Retriggers every y ticks of the row; tick effects never run on tick 0.
        if (x == 9 && y > 0 && song->tick % y == 0)
            Trigger(song, index, 0);
        break;
    default: break;
    }
}

void XMRowEffect(SNDX_SONG* song, int index, const Cell& cell)
{
    // Handles XM effects from 16 up; anything else goes to the shared MOD/XM handler.
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    const int p = cell.parameter;
    switch (cell.effect) {
    case 16: song->globalvolume = Clamp(p, 0, 64); break;
    case 17:
        if (p)
            ch->lastglobalslide = p;
        break;
    case 21: {
        SNDX_MUSIC_VOICE* voice = ch->voice;
        // Setting the envelope position needs an enabled volume envelope. The position is clamped
        // to its last tick and read at once.
        if (voice != SNDX_Music_EmptyVoice() && voice->instrument && (voice->instrument->volenv.flags & 1)) {
            const SNDX_MUSIC_ENVELOPE& env = voice->instrument->volenv;
            int position = p;
            if (env.count > 0 && position > env.ticks[env.count - 1])
                position = env.ticks[env.count - 1];
            voice->envvolpos = position;
            voice->envvolume = EnvelopeValue(env, position);
        }
        break;
    }
    case 25:
        if (p)
            ch->lastpanslide = p;
        break;
    case 27:
        if (p)
            ch->lastretrig = p;
        break;
    case 29:
        if (p)
            ch->lasttremor = p;
        break;
    case 33: {
        // Extra fine slides move by the nibble itself, a quarter of a fine slide.
        const int x = p >> 4;
        int y = p & 15;
        if (y)
            ch->lastextrafine = y;
        y = ch->lastextrafine;
        if (x == 1)
            SlidePeriod(song, ch, -y);
        else if (x == 2)
            SlidePeriod(song, ch, y);
        break;
    }
    case 35: SNDX_Music_DoCallback(song, SNDX_MUSIC_SETVALUE, p); break;
    default: ProtrackerRowEffect(song, index, cell); break;
    }
}

void Tremor(SNDX_MUSIC_CHANNEL* ch)
{
    // The effect is on for x + 1 ticks and off for y + 1; 0x21 gives 3 ticks on and 2 off. When
    // off, the volume is silenced through volumedelta and the volume itself is kept.
    const int on = (ch->lasttremor >> 4) + 1;
    const int off = (ch->lasttremor & 15) + 1;
    ch->tremoroff = ch->tremorcount >= on;
    ch->volumedelta = ch->tremoroff ? -ch->volume : 0;
    ch->tremorcount = (ch->tremorcount + 1) % (on + off);
}

void XMTickEffect(SNDX_SONG* song, int index)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    switch (ch->effect) {
    case 17: {
        const int x = ch->lastglobalslide >> 4;
        const int y = ch->lastglobalslide & 15;
        // When both nibbles are set, the upward slide wins.
        song->globalvolume = Clamp(x ? song->globalvolume + x : song->globalvolume - y, 0, 64);
        break;
    }
    case 25: {
        const int x = ch->lastpanslide >> 4;
        const int y = ch->lastpanslide & 15;
        ch->pan = Clamp(x ? ch->pan + x : ch->pan - y, 0, 255);
        break;
    }
    case 27: {
        const int y = ch->lastretrig & 15;
        // Every y ticks the volume is changed first and the note is then retriggered.
        if (y > 0 && song->tick % y == 0) {
            ChangeRetrigVolume(ch, ch->lastretrig >> 4, true);
            Trigger(song, index, 0);
        }
        break;
    }
    case 29: Tremor(ch); break;
    default: ProtrackerTickEffect(song, index); break;
    }
}

// XM volume column, tick 0 and other ticks.
void XMVolumeColumn(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int v, bool tickzero)
{
    const int x = v >> 4;
    const int y = v & 15;
    // On tick 0, values 0x10..0x50 set volume 0..64, and 0x8y and 0x9y slide the volume down and
    // up once. 0xAy and 0xBy store vibrato speed and depth, 0xCy sets pan y * 16, and 0xFy sets
    // portamento speed y * 16; y 0 keeps the last speed.
    if (tickzero) {
        if (v >= 16 && v <= 80)
            ch->volume = v - 16;
        else if (x == 8)
            ch->volume = Clamp(ch->volume - y, 0, 64);
        else if (x == 9)
            ch->volume = Clamp(ch->volume + y, 0, 64);
        else if (x == 0xA && y)
            ch->vibspeed = y;
        else if (x == 0xB && y)
            ch->vibdepth = y;
        else if (x == 0xC)
            ch->pan = y * 16;
        else if (x == 0xF && y)
            ch->portaspeed = y * 16;
        return;
    }
    // Later ticks carry out the normal volume slides, vibrato, pan slides and portamento.
    if (x == 6)
        ch->volume = Clamp(ch->volume - y, 0, 64);
    else if (x == 7)
        ch->volume = Clamp(ch->volume + y, 0, 64);
    else if (x == 0xB)
        Vibrato(ch, 5);
    else if (x == 0xD)
        ch->pan = Clamp(ch->pan - y, 0, 255);
    else if (x == 0xE)
        ch->pan = Clamp(ch->pan + y, 0, 255);
    else if (x == 0xF)
        TonePorta(song, ch);
}

// S3M and IT (effect numbers 1..26 for A..Z).

void S3MVolumeSlideTickZero(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int p, int* target)
{
    // Keeps the slide memory and applies fine slides once: 0xxF raises `target` by x and 0xFy
    // lowers it by y, so 0x3F raises by 3. With fast volume slides in S3M, the normal slide also
    // runs on tick 0. `target` is either the volume or the channel volume.
    if (p)
        ch->lastvolslide = p;
    p = ch->lastvolslide;
    const int x = p >> 4;
    const int y = p & 15;
    if (y == 15 && x > 0)
        *target = Clamp(*target + x, 0, 64);
    else if (x == 15 && y > 0)
        *target = Clamp(*target - y, 0, 64);
    else if (song->fastvolumeslides && song->format == SNDX_SONG_S3M) {
        if (y == 0)
            *target = Clamp(*target + x, 0, 64);
        else if (x == 0)
            *target = Clamp(*target - y, 0, 64);
    }
}

void S3MVolumeSlideTick(SNDX_MUSIC_CHANNEL* ch, int* target)
{
    // Only normal slides with one nibble zero act here; a parameter with both nibbles set, such as
    // the fine slide 0xF3, does nothing per tick.
    const int p = ch->lastvolslide;
    const int x = p >> 4;
    const int y = p & 15;
    if (y == 0)
        *target = Clamp(*target + x, 0, 64);
    else if (x == 0)
        *target = Clamp(*target - y, 0, 64);
}

int& PortaMemory(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, bool up)
{
    // Both slide directions share lastporta in IT and S3M alike, and the reference lets callers
    // store into it.
    if (song->format == SNDX_SONG_IT)
        return ch->lastporta;
    (void)up;
    return ch->lastporta;
}

void S3MRowEffect(SNDX_SONG* song, int index, const Cell& cell)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    // Handles the tick-0 part of effects 1..26 for S3M and IT; IT-only behaviour checks `it`.
    const bool it = song->format == SNDX_SONG_IT;
    const int p = cell.parameter;
    const int x = p >> 4;
    const int y = p & 15;
    switch (cell.effect) {
    case 1:
        if (p)
            song->speed = p;
        break;
    case 2: PositionJump(song, p); break;
    case 3: {
        // S3M break rows are two decimal digits and IT rows are plain values. An IT row past the
        // end of the target order's pattern becomes 0.
        int row = it ? p : x * 10 + y;
        if (row > 63 && !it)
            row = 0;
        if (it && song->ordercount > 0) {
            const int next = song->jumped ? song->nextorder : song->order + 1;
            if (row >= PatternRows(song, next))
                row = 0;
        }
        PatternBreak(song, row);
        break;
    }
    case 4: S3MVolumeSlideTickZero(song, ch, p, &ch->volume); break;
    case 5:
    case 6: {
        int& memory = PortaMemory(song, ch, cell.effect == 6);
        if (p)
            memory = p;
        const int q = memory;
        const int sign = cell.effect == 5 ? 1 : -1;
        // 0xFy and 0xEy are fine and extra fine slides, done once now: 0xF2 moves the period 8
        // units and 0xE2 moves it 2. Other values are left to S3MTickEffect.
        if ((q >> 4) == 0xF)
            SlidePeriod(song, ch, sign * (q & 15) * 4);
        else if ((q >> 4) == 0xE)
            SlidePeriod(song, ch, sign * (q & 15));
        break;
    }
    case 7:
        if (p) {
            // Without song flag 0x20, IT portamento shares its memory with the pitch slides.
            if (it && !(song->flags & 0x20))
                ch->lastporta = p;
            ch->portaspeed = p;
        } else if (it && !(song->flags & 0x20)) {
            ch->portaspeed = ch->lastporta;
        }
        break;
    case 8:
    case 21:
        if (x)
            ch->vibspeed = x;
        if (y)
            ch->vibdepth = y;
        break;
    case 9:
        if (p)
            ch->lasttremor = p;
        Tremor(ch);
        break;
    case 10:
        if (p)
            ch->lastarpeggio = p;
        break;
    case 11:
    case 12:
        if (p)
            ch->lastvolslide = p;
        // For vibrato or portamento combined with a volume slide, the tick-0 part of the slide
        // uses the stored memory.
        S3MVolumeSlideTickZero(song, ch, 0, &ch->volume);
        break;
    case 13:
        if (it)
            ch->channelvolume = Clamp(p, 0, 64);
        break;
    case 14:
        if (it)
            S3MVolumeSlideTickZero(song, ch, p, &ch->channelvolume);
        break;
    case 15: {
        if (p)
            ch->lastoffset = p;
        // The offset is (high * 256 + low) * 256 frames, so high 1 and low 0x20 give 73728. S3M
        // stops at the end, and IT clamps.
        const unsigned offset = ((unsigned)ch->highoffset * 256 + (unsigned)ch->lastoffset) * 256;
        OffsetNote(song, index, offset, !it);
        break;
    }
    case 16:
        if (it && p)
            ch->lastpanslide = p;
        break;
    case 17:
        if (p)
            ch->lastretrig = p;
        break;
    case 18:
        if (x)
            ch->tremspeed = x;
        if (y)
            ch->tremdepth = y;
        break;
    case 19: {
        int q = p;
        // IT reuses the last special parameter when given 0; S3M does not.
        if (q)
            ch->lastspecial = q;
        else if (it)
            q = ch->lastspecial;
        const int sx = q >> 4;
        const int sy = q & 15;
        switch (sx) {
        case 2: ch->c4rate = SNDX_Music_FineTuneToHz(sy); break;
        case 3: ch->wavecontrol = (unsigned char)((ch->wavecontrol & 0xF0) | sy); break;
        case 4: ch->wavecontrol = (unsigned char)((ch->wavecontrol & 0x0F) | (sy << 4)); break;
        case 5: ch->panbrellowave = sy; break;
        case 6:
            // The IT fine pattern delay adds ticks directly.
            if (it)
                song->patterndelay += sy;
            break;
        case 7:
            // With song flag 4, values 0, 1 and 2 cut, key off or fade every background voice of
            // the channel. Values 3..6 set the new note action to 0..3.
            if (it && (song->flags & 4)) {
                if (sy <= 2) {
                    SNDX_LINK* link = ch->voices.next;
                    while (link && link != &ch->voices) {
                        SNDX_MUSIC_VOICE* voice = (SNDX_MUSIC_VOICE*)link->owner;
                        link = link->next;
                        if (!voice->background)
                            continue;
                        if (sy == 0)
                            voice->flags |= SNDX_VOICE_STOP, voice->fadeout = 0;
                        else if (sy == 1)
                            KeyOff(song, nullptr, voice);
                        else
                            voice->fading = true;
                    }
                } else if (sy <= 6) {
                    ch->nna = sy - 3;
                }
            }
            break;
        case 8: ch->pan = sy * 16; break;
        case 10:
            if (it)
                ch->highoffset = sy;
            else
                ch->pan = sy < 8 ? (sy + 8) * 16 : (sy - 8) * 16;
            break;
        case 11: PatternLoop(song, ch, sy); break;
        // A cut tick of 0 becomes tick 1 in IT and means no cut in S3M.
        case 12: ch->cuttick = sy > 0 ? sy : (it ? 1 : -1); break;
        case 14: song->patterndelayrows = sy; break;
        default: break;
        }
        break;
    }
    case 20:
        // Values of 32 and up set the tempo. Lower IT values are slides done per tick, with 0
        // reusing the last one.
        if (p >= 32)
            SNDX_Music_SetBPM(song, p);
        else if (it && p)
            ch->lasttempo = p;
        break;
    // The global volume range is 0..128 in IT and 0..64 in S3M.
    case 22: song->globalvolume = Clamp(p, 0, it ? 128 : 64); break;
    case 23:
        if (it && p)
            ch->lastglobalslide = p;
        break;
    // IT pan covers 0..255, and the S3M value is doubled.
    case 24: ch->pan = Clamp(it ? p : p * 2, 0, 255); break;
    case 25:
        if (x)
            ch->panbrellospeed = x;
        if (y)
            ch->panbrellodepth = y;
        break;
    case 26: SNDX_Music_DoCallback(song, SNDX_MUSIC_SETVALUE, p); break;
    default: break;
    }
}

void S3MTickEffect(SNDX_SONG* song, int index)
{
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    const bool it = song->format == SNDX_SONG_IT;
    const int p = ch->parameter;
    switch (ch->effect) {
    case 4: S3MVolumeSlideTick(ch, &ch->volume); break;
    case 5:
    case 6: {
        const int q = PortaMemory(song, ch, ch->effect == 6);
        // Values 0xE0 and up were fine slides done on tick 0; other values move 4 period units per
        // step each tick. An S3M upward slide that drives the period down to 1 stops the voice.
        if (q < 0xE0) {
            SlidePeriod(song, ch, (ch->effect == 5 ? 1 : -1) * q * 4);
            if (ch->effect == 6 && ch->period <= 1 && !it)
                StopVoice(ch);
        }
        break;
    }
    case 7: TonePorta(song, ch); break;
    // IT vibrato is twice as deep as S3M's, and fine vibrato is four times shallower than normal
    // vibrato in each format.
    case 8: Vibrato(ch, it ? 4 : 5); break;
    case 21: Vibrato(ch, it ? 6 : 7); break;
    case 9: Tremor(ch); break;
    case 10: {
        const int q = ch->lastarpeggio;
        const int step = song->tick % 3;
        const int add = step == 1 ? q >> 4 : (step == 2 ? q & 15 : 0);
        // Works as the MOD arpeggio but always reads the stored parameter.
        ch->perioddelta = NotePeriod(song, ch, ch->note + add) - NotePeriod(song, ch, ch->note);
        break;
    }
    case 11:
        Vibrato(ch, it ? 4 : 5);
        S3MVolumeSlideTick(ch, &ch->volume);
        break;
    case 12:
        TonePorta(song, ch);
        S3MVolumeSlideTick(ch, &ch->volume);
        break;
    case 14:
        if (it)
            S3MVolumeSlideTick(ch, &ch->channelvolume);
        break;
    case 16:
        if (it) {
            const int x = ch->lastpanslide >> 4;
            const int y = ch->lastpanslide & 15;
            // The IT pan slide 0x40 moves left by 16 per tick, and 0x04 moves right by 16.
            if (y == 0)
                ch->pan = Clamp(ch->pan - x * 4, 0, 255);
            else if (x == 0)
                ch->pan = Clamp(ch->pan + y * 4, 0, 255);
        }
        break;
    case 17: {
        const int y = ch->lastretrig & 15;
        if (y > 0 && song->tick % y == 0) {
            ChangeRetrigVolume(ch, ch->lastretrig >> 4, false);
            // An S3M retrigger also resets the pan to the channel default.
            if (!it)
                ch->pan = ch->defaultpan;
            Trigger(song, index, 0);
        }
        break;
    }
    case 18: Tremolo(ch); break;
    case 19:
        // The note cut zeroes the volume on the tick named by the low nibble.
        if ((p >> 4) == 0xC && song->tick == (p & 15))
            ch->volume = 0;
        break;
    case 20:
        if (it && p < 32) {
            const int q = p ? p : ch->lasttempo;
            // 0x1y raises the tempo by y per tick and 0x0y lowers it, within 32..255.
            if ((q >> 4) == 1)
                SNDX_Music_SetBPM(song, Clamp(song->tempo + (q & 15), 32, 255));
            else if ((q >> 4) == 0)
                SNDX_Music_SetBPM(song, Clamp(song->tempo - (q & 15), 32, 255));
        }
        break;
    case 23:
        if (it) {
            const int x = ch->lastglobalslide >> 4;
            const int y = ch->lastglobalslide & 15;
            if (y == 0)
                song->globalvolume = Clamp(song->globalvolume + x, 0, 128);
            else if (x == 0)
                song->globalvolume = Clamp(song->globalvolume - y, 0, 128);
        }
        break;
    case 25: {
        const int value = WaveValue(ch->panbrellowave, ch->panbrellopos);
        const int delta = ch->panbrellodepth * value >> 4;
        // Panbrello sets the pan around the channel's default pan rather than the current pan,
        // offset by depth times wave value over 16.
        ch->pan = Clamp(ch->defaultpan + (ch->panbrellopos < 0 ? -delta : delta), 0, 255);
        ch->panbrellopos = Advance(ch->panbrellopos, ch->panbrellospeed);
        break;
    }
    default: break;
    }
}

// IT volume column (stored as the file's value + 1): 0..64 volume,
// 65..74 fine up, 75..84 fine down, 85..94 up, 95..104 down, 105..114
// porta down, 115..124 porta up, 128..192 pan, 193..202 tone porta, 203..212 vibrato.
void ITVolumeColumn(SNDX_SONG* song, SNDX_MUSIC_CHANNEL* ch, int stored, bool tickzero)
{
    // A stored 0 is an empty column.
    if (stored == 0)
        return;
    const int v = stored - 1;
    static const int portaspeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
    if (tickzero) {
        if (v <= 64)
            ch->volume = v;
        else if (v <= 74)
            ch->volume = Clamp(ch->volume + (v - 65), 0, 64);
        else if (v <= 84)
            ch->volume = Clamp(ch->volume - (v - 75), 0, 64);
        else if (v >= 128 && v <= 192)
            ch->pan = Clamp((v - 128) * 4, 0, 255);
        else if (v >= 193 && v <= 202) {
            // Portamento value 193 keeps the previous speed, and 194..202 pick speeds from the
            // table; vibrato value 203 likewise keeps the previous depth.
            if (v > 193)
                ch->portaspeed = portaspeeds[v - 193];
        } else if (v >= 203 && v <= 212) {
            if (v > 203)
                ch->vibdepth = v - 203;
        }
        return;
    }
    // Later ticks do the normal volume slides, pitch slides of 16 period units per step, tone
    // portamento, and vibrato at IT depth. Fine slides happen only on tick 0.
    if (v >= 85 && v <= 94)
        ch->volume = Clamp(ch->volume + (v - 85), 0, 64);
    else if (v >= 95 && v <= 104)
        ch->volume = Clamp(ch->volume - (v - 95), 0, 64);
    else if (v >= 105 && v <= 114)
        SlidePeriod(song, ch, (v - 105) * 16);
    else if (v >= 115 && v <= 124)
        SlidePeriod(song, ch, -(v - 115) * 16);
    else if (v >= 193 && v <= 202)
        TonePorta(song, ch);
    else if (v >= 203 && v <= 212)
        Vibrato(ch, 4);
}

void RowEffect(SNDX_SONG* song, int index, const Cell& cell)
{
    // S3M and IT share the S3M handler.
    switch (song->format) {
    case SNDX_SONG_MOD: ProtrackerRowEffect(song, index, cell); break;
    case SNDX_SONG_XM: XMRowEffect(song, index, cell); break;
    default: S3MRowEffect(song, index, cell); break;
    }
}

void TickEffect(SNDX_SONG* song, int index)
{
    // For XM and IT the volume column runs after the effect on each later tick.
    SNDX_MUSIC_CHANNEL* ch = &song->channels[index];
    switch (song->format) {
    case SNDX_SONG_MOD: ProtrackerTickEffect(song, index); break;
    case SNDX_SONG_XM:
        XMTickEffect(song, index);
        XMVolumeColumn(song, ch, ch->volumecolumn, false);
        break;
    case SNDX_SONG_IT:
        S3MTickEffect(song, index);
        ITVolumeColumn(song, ch, ch->volumecolumn, false);
        break;
    default: S3MTickEffect(song, index); break;
    }
}

bool IsVibratoEffect(SNDX_SONG* song, int effect)
{
    // A row that continues vibrato keeps perioddelta, so the pitch does not snap back to the base
    // at the row start.
    if (song->format == SNDX_SONG_MOD || song->format == SNDX_SONG_XM)
        return effect == 4 || effect == 6;
    return effect == 8 || effect == 11 || effect == 21;
}

void ProcessRow(SNDX_SONG* song)
{
    // An order past the end plays pattern 0.
    const int pattern = song->order < song->ordercount ? song->orders[song->order] : 0;
    song->jumped = false;
    for (int c = 0; c < song->channelcount; c++) {
        SNDX_MUSIC_CHANNEL* ch = &song->channels[c];
        Cell cell = ReadCell(song, pattern, song->row, c);
        if (!IsVibratoEffect(song, cell.effect))
            ch->perioddelta = 0;
        ch->volumedelta = 0;
        ch->effect = cell.effect;
        ch->parameter = cell.parameter;
        ch->volumecolumn = cell.volume;
        // Cut and delay are cleared on each row and set again only by this row's effects.
        ch->cuttick = -1;
        ch->notedelay = -1;
        // A delayed note is kept for OtherTick, and its volume column is not applied on tick 0.
        if (IsNoteDelay(song, cell)) {
            ch->notedelay = cell.parameter & 15;
            ch->pendingnote = cell.note;
            ch->pendinginstrument = cell.instrument;
            ch->haspendingnote = true;
        } else {
            // The note comes first, then the volume column, then the effect, so each can override
            // the one before; a volume column value wins over the sample's default volume.
            StartNote(song, c, cell);
            if (song->format == SNDX_SONG_XM)
                XMVolumeColumn(song, ch, cell.volume, true);
            else if (song->format == SNDX_SONG_IT)
                ITVolumeColumn(song, ch, cell.volume, true);
            else if (song->format == SNDX_SONG_S3M && cell.volume)
                ch->volume = Clamp(cell.volume - 16, 0, 64);
        }
        RowEffect(song, c, cell);
    }
    // A delay counts rows at the speed the whole row sets, whichever of
    // its channels sets it.
    song->patterndelay += song->patterndelayrows * song->speed;
    // Two delay rows at speed 6 add 12 ticks, and the count is reset so the next row has no delay
    // of its own.
    song->patterndelayrows = 0;
}

void OtherTick(SNDX_SONG* song)
{
    for (int c = 0; c < song->channelcount; c++) {
        SNDX_MUSIC_CHANNEL* ch = &song->channels[c];
        // The delayed note starts on its tick with no volume column or effect, and the pan returns
        // to the channel default; MOD sets the trigger flag again.
        if (ch->notedelay >= 0 && song->tick == ch->notedelay && ch->haspendingnote) {
            ch->haspendingnote = false;
            Cell cell = {ch->pendingnote, ch->pendinginstrument, 0, 0, 0};
            StartNote(song, c, cell);
            ch->pan = ch->defaultpan;
            if (song->format == SNDX_SONG_MOD && ch->voice != SNDX_Music_EmptyVoice())
                ch->voice->flags |= SNDX_VOICE_TRIGGER;
        }
        // A cut tick of 0 never matches here, because OtherTick does not run on tick 0.
        if (ch->cuttick >= 0 && song->tick == ch->cuttick)
            ch->volume = 0;
        TickEffect(song, c);
    }
}

void StopFinished(SNDX_SONG* song)
{
    song->playing = false;
    SNDX_Music_StopSong(song);
}

// The shape every tracker format shares.
void TrackerTick(SNDX_SONG* song)
{
    // Tick 0 reads and processes the next row, and other ticks run the effects. Every tick then
    // sends voice updates and moves the tick counter.
    if (song->tick != 0) {
        OtherTick(song);
    } else if (!song->finished || song->looping) {
        // A pending order is applied. Running past the end goes to the restart order and marks the
        // song finished.
        if (song->nextorder >= 0) {
            song->order = song->nextorder;
            song->nextorder = -1;
            if (song->order >= song->ordercount) {
                song->order = song->restartorder < song->ordercount ? song->restartorder : 0;
                song->finished = true;
                if (!song->looping) {
                    StopFinished(song);
                    return;
                }
            }
            SNDX_Music_DoCallback(song, SNDX_MUSIC_ORDER, song->order);
        }
        if (song->format == SNDX_SONG_IT) {
            // Order markers: 254 is skipped, 255 ends the song.
            for (int guard = 0; guard < 256; guard++) {
                // At most 256 steps are taken, so an order list made only of markers still ends
                // the search.
                if (song->order >= song->ordercount || song->orders[song->order] == 255) {
                    song->order = song->restartorder < song->ordercount ? song->restartorder : 0;
                    song->finished = true;
                    if (!song->looping) {
                        StopFinished(song);
                        return;
                    }
                    song->nextrow = 0;
                    continue;
                }
                if (song->orders[song->order] != 254)
                    break;
                song->order++;
                song->nextrow = 0;
            }
        }
        // A pending row is applied and reported, and the very first row of the song is reported
        // too.
        if (song->nextrow >= 0) {
            song->row = song->nextrow;
            song->nextrow = -1;
            SNDX_Music_DoCallback(song, SNDX_MUSIC_ROW, song->row);
        } else if (song->row == 0 && song->order == 0) {
            SNDX_Music_DoCallback(song, SNDX_MUSIC_ROW, 0);
        }
        // A row past the end of a shorter pattern starts that pattern from row 0.
        if (song->row >= PatternRows(song, song->order))
            song->row = 0;
        ProcessRow(song);
        // Without a jump, break or loop, the next row follows; past the pattern end, the next
        // order starts at row 0.
        if (song->nextrow < 0) {
            song->nextrow = song->row + 1;
            if (song->nextrow >= PatternRows(song, song->order)) {
                if (song->nextorder < 0)
                    song->nextorder = song->order + 1;
                song->nextrow = 0;
            }
        }
    }
    UpdateChannels(song);
    if (song->finished && !song->looping) {
        StopFinished(song);
        return;
    }
    if (song->speed != 0) {
        song->tick++;
        // Ticks run from 0 to speed + patterndelay - 1, so speed 6 without delay gives a new row
        // every 6 ticks.
        if (song->tick >= song->speed + song->patterndelay) {
            song->tick = 0;
            song->patterndelay = 0;
        }
    } else {
        // Speed 0 marks the song finished, and it stops unless it is looping.
        song->finished = true;
        song->tick = -1;
        if (!song->looping)
            StopFinished(song);
    }
}

}  // namespace

void SNDX_Music_TickMOD(SNDX_SONG* song)
{
    // All four formats share TrackerTick, which branches on song->format.
    TrackerTick(song);
}

void SNDX_Music_TickS3M(SNDX_SONG* song)
{
    TrackerTick(song);
}

void SNDX_Music_TickXM(SNDX_SONG* song)
{
    TrackerTick(song);
}

void SNDX_Music_TickIT(SNDX_SONG* song)
{
    TrackerTick(song);
}

// Sample banks: the samples one after another, each on a free channel.
void SNDX_Music_TickSampleBank(SNDX_SONG* song)
{
    // The first tick stops the channel left from a previous play, and order -1 makes the first
    // step select sample 0.
    if (song->tick == 0) {
        // The first tick: the previous play's channel goes.
        if (song->bankchannel >= 0)
            SNDX_StopSound(song->bankchannel);
        song->bankchannel = -1;
        song->order = -1;
        song->tick = 1;
    }
    // Nothing happens while the current sample is still playing.
    if (song->bankchannel >= 0 && SNDX_IsPlaying(song->bankchannel))
        return;
    song->order++;
    // Past the last sample, playing goes back to the restart order and marks the song finished,
    // stopping unless it is looping.
    if (song->order >= song->ordercount) {
        song->order = song->restartorder;
        song->finished = true;
        if (!song->looping) {
            song->playing = false;
            SNDX_Music_StopSong(song);
            return;
        }
    }
    // A missing sample is skipped: bankchannel -1 lets the next call move straight on.
    if (song->order < 0 || song->order >= song->samplecount || !song->samples[song->order].sample) {
        song->bankchannel = -1;
        return;
    }
    SNDX_Music_DoCallback(song, SNDX_MUSIC_ORDER, song->order);
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, song->samples[song->order].sample, nullptr, true);
    song->bankchannel = handle;
    if (handle >= 0) {
        // The loop is turned off before unpausing, so each sample plays once.
        SNDX_SetLoopMode(handle, SNDX_LOOP_OFF);
        SNDX_SetPaused(handle, false);
    }
}
