// IT modules: "IMPM" header, instruments ("IMPI") with volume, pan and
// pitch envelopes, samples ("IMPS", plain or IT-compressed), patterns
// packed with the channel-mask scheme.
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

namespace {

// Frees the file block and records the error before answering false, so every loader exit after
// SNDX_Music_ReadAll releases the data in one step.
bool Fail(unsigned char* data, int error)
{
    SNDX_MEMFREE(data);
    SNDX_SetError(error);
    return false;
}

// Walks a packed pattern; with `cells` null it only finds the highest channel used.
bool WalkPattern(const SNDX_MUSIC_BYTES& f, long long at, long long length, int rows, int channels,
                 unsigned char* cells, int* highest)
{
    // Per-channel memory of the last mask and last cell values, indexed by the decoded channel
    // (0..63), so the repeat bits reuse values across rows; both start zeroed on every call, so
    // nothing carries over between patterns.
    unsigned char lastmask[64] = {};
    unsigned char last[64][5] = {};
    const long long end = at + length;
    long long p = at;
    // Decoding stops at `rows` or when the packed data runs out, so rows past the end of the data
    // stay as AllocPattern left them.
    for (int row = 0; row < rows && p < end; row++) {
        while (p < end) {
            // A zero byte ends the row; any other byte names a channel in its low 6 bits after
            // subtracting 1. Byte 0x83: bit 7 is set, so a new mask byte follows, and the channel
            // is (0x83 - 1) & 63 = 2.
            const unsigned b = f.data[p++];
            if (b == 0)
                break;
            const int channel = (int)((b - 1) & 63);
            unsigned mask = lastmask[channel];
            // Without bit 7, the channel's previous mask is used again.
            if (b & 128) {
                // Each read is checked against `end` first, so a truncated entry fails the whole
                // pattern.
                if (p >= end)
                    return false;
                mask = lastmask[channel] = f.data[p++];
            }
            unsigned char cell[5] = {0, 0, 0, 0, 0};
            if (mask & 1) {
                if (p >= end)
                    return false;
                const unsigned note = f.data[p++];
                unsigned char stored = 0;
                // Notes 0..119 are stored 1-based so that 0 can mean "no note". 255 becomes
                // key-off, 254 note-cut, and any other value from 120 to 253 becomes note-fade.
                if (note < 120)
                    stored = (unsigned char)(note + 1);
                else if (note == 255)
                    stored = SNDX_MUSIC_KEYOFF;
                else if (note == 254)
                    stored = SNDX_MUSIC_NOTECUT;
                else
                    stored = SNDX_MUSIC_NOTEFADE;
                cell[0] = last[channel][0] = stored;
            }
            if (mask & 2) {
                if (p >= end)
                    return false;
                cell[1] = last[channel][1] = f.data[p++];
            }
            if (mask & 4) {
                if (p >= end)
                    return false;
                const unsigned v = f.data[p++];
                // Volume-column bytes 0..212 are stored plus one, keeping 0 as "empty"; larger
                // bytes become empty. 64 is stored as 65.
                cell[2] = last[channel][2] = (unsigned char)(v <= 212 ? v + 1 : 0);
            }
            if (mask & 8) {
                if (p + 2 > end)
                    return false;
                // Effect numbers above 26 become 0, but their parameter byte is still kept.
                cell[3] = last[channel][3] = f.data[p] <= 26 ? f.data[p] : 0;
                cell[4] = last[channel][4] = f.data[p + 1];
                p += 2;
            }
            // The repeat bits copy the channel's last stored values after the explicit reads. When
            // a mask sets both 1 and 16, the repeated note is the one just read.
            if (mask & 16)
                cell[0] = last[channel][0];
            if (mask & 32)
                cell[1] = last[channel][1];
            if (mask & 64)
                cell[2] = last[channel][2];
            if (mask & 128) {
                cell[3] = last[channel][3];
                cell[4] = last[channel][4];
            }
            // The highest channel is tracked on both passes; the filling pass ignores it.
            if (channel > *highest)
                *highest = channel;
            // Channels at or past the song's count are still decoded, which keeps the stream in
            // step, but they are not stored. Cell offset: row 3, channel 2 of 4 channels gives
            // (3*4+2)*5 = 70.
            if (cells && channel < channels)
                memcpy(cells + ((size_t)row * channels + channel) * SNDX_MUSIC_CELLBYTES, cell, 5);
        }
    }
    return true;
}

// Drops loops whose points lie outside the envelope and switches an
// envelope without nodes off.
void CheckEnvelope(SNDX_MUSIC_ENVELOPE* env)
{
    // An index past the last node drops the loop. With 4 nodes, a loop end of 4 clears flag 2;
    // with no nodes, `last` is 0.
    const int last = env->count > 0 ? env->count - 1 : 0;
    if (env->loopstart > env->loopend || env->loopend > last)
        env->flags &= ~2u;
    if (env->sustainstart > env->sustainend || env->sustainend > last)
        env->flags &= ~4u;
    // Ticks are made non-decreasing by raising each one to its predecessor, so envelope time never
    // runs backwards.
    for (int i = 1; i < env->count; i++)
        if (env->ticks[i] < env->ticks[i - 1])
            env->ticks[i] = env->ticks[i - 1];
    // An envelope without nodes is switched off after the loop checks.
    if (env->count == 0)
        env->flags &= ~1u;
}

// An envelope of the new instrument format. The file's flag bit 7 makes
// the pitch envelope a filter envelope (flag 8 here); bit 3 of the file
// (carry) is not used.
void ReadEnvelope(SNDX_MUSIC_ENVELOPE* env, const SNDX_MUSIC_BYTES& f, long long at, bool isvolume)
{
    const unsigned flags = f.U8(at);
    // Only the file's on, loop and sustain bits are kept, plus flag 8 taken from bit 7.
    env->flags = (flags & 7) | ((flags & 0x80) ? 8u : 0u);
    env->count = (int)f.U8(at + 1);
    // Nodes past 25 are ignored to fit the arrays; CheckEnvelope then drops any loop that points
    // at them.
    if (env->count > 25)
        env->count = 25;
    env->loopstart = (int)f.U8(at + 2);
    env->loopend = (int)f.U8(at + 3);
    env->sustainstart = (int)f.U8(at + 4);
    env->sustainend = (int)f.U8(at + 5);
    for (int i = 0; i < env->count; i++) {
        const int raw = (int)f.U8(at + 6 + 3 * i);
        // Each node is 3 bytes: a value, then a 16-bit tick. Volume values are capped at 64; pan
        // and pitch values are signed bytes, so 0xF0 reads as -16.
        env->values[i] = isvolume ? (raw > 64 ? 64 : raw) : (signed char)raw;
        env->ticks[i] = (int)f.U16(at + 7 + 3 * i);
    }
    CheckEnvelope(env);
}

// The volume envelope of the old instrument format: flags and loop points
// in the header, then up to 25 nodes of (tick, value) bytes at 0x1F8, the
// first tick 0xFF ending them.
void ReadOldEnvelope(SNDX_MUSIC_ENVELOPE* env, const SNDX_MUSIC_BYTES& f, long long at)
{
    env->flags = f.U8(at + 0x11) & 7;
    env->loopstart = (int)f.U8(at + 0x12);
    env->loopend = (int)f.U8(at + 0x13);
    env->sustainstart = (int)f.U8(at + 0x14);
    env->sustainend = (int)f.U8(at + 0x15);
    env->count = 0;
    for (int i = 0; i < 25; i++) {
        // Ticks are single bytes here, and 0xFF ends the list before its value byte is read.
        const unsigned tick = f.U8(at + 0x1F8 + 2 * i);
        if (tick == 0xFF)
            break;
        const unsigned value = f.U8(at + 0x1F9 + 2 * i);
        env->ticks[i] = (int)tick;
        env->values[i] = value > 64 ? 64 : (int)value;
        env->count = i + 1;
    }
    CheckEnvelope(env);
}

bool LoadSample(SNDX_MUSIC_SAMPLE* s, const SNDX_MUSIC_BYTES& f, long long at)
{
    // Defaults are set before the header check, so a sample that fails or has no data still has no
    // pan, 8363 Hz and full global volume.
    s->pan = -1;
    s->c4rate = 8363;
    s->globalvolume = 64;
    // The 80-byte header must fit and start with "IMPS". Later U8 and U32 reads outside the file
    // answer 0.
    if (!f.Has(at, 80) || memcmp(f.data + at, "IMPS", 4)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    const unsigned flags = f.U8(at + 0x12);
    s->globalvolume = f.U8(at + 0x11) > 64 ? 64 : (int)f.U8(at + 0x11);
    s->volume = f.U8(at + 0x13) > 64 ? 64 : (int)f.U8(at + 0x13);
    SNDX_Music_CopyName(s->name, sizeof(s->name), f.data + at + 0x14, 26);
    const unsigned convert = f.U8(at + 0x2E);
    const unsigned pan = f.U8(at + 0x2F);
    // With bit 7 set, the 0..127 value is scaled by 4 and capped: 32 gives 128, and 64 gives 256,
    // which is capped to 255.
    if (pan & 0x80)
        s->pan = (pan & 127) * 4 > 255 ? 255 : (int)(pan & 127) * 4;
    const unsigned length = f.U32(at + 0x30);
    unsigned loopstart = f.U32(at + 0x34);
    unsigned loopend = f.U32(at + 0x38);
    // A rate of 0, or of 9999999 and above, falls back to 8363 Hz.
    s->c4rate = (int)(f.U32(at + 0x3C) > 0 && f.U32(at + 0x3C) < 9999999 ? f.U32(at + 0x3C) : 8363);
    const long long pointer = f.U32(at + 0x48);
    s->vibrate = (int)f.U8(at + 0x4C);
    s->vibdepth = (int)f.U8(at + 0x4D);
    s->vibsweep = (int)f.U8(at + 0x4E);
    s->vibtype = (int)f.U8(at + 0x4F);
    // Without flag bit 1 or with zero length, no PCM is made and the load still succeeds.
    if (!(flags & 1) || length == 0)
        return true;
    // The length cap keeps the byte count, doubled for 16-bit data, within the int passed to
    // SNDX_Music_Alloc.
    if (length > 0x4000000) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // Loop points are clamped into the sample. Length 1000, loop 1100..1200 becomes 1000..1000,
    // and a loop under 3 samples plays as no loop.
    if (loopend > length)
        loopend = length;
    if (loopstart > loopend)
        loopstart = loopend;
    s->loopmode = SNDX_LOOP_OFF;
    if ((flags & 16) && loopend - loopstart >= 3)
        s->loopmode = (flags & 64) ? SNDX_LOOP_BIDI : SNDX_LOOP_NORMAL;
    s->loopstart = loopstart;
    s->loopend = loopend;
    // The sustain loop plays while the key is held.
    unsigned sustainstart = f.U32(at + 0x40);
    unsigned sustainend = f.U32(at + 0x44);
    if (sustainend > length)
        sustainend = length;
    // A sustain loop needs flag 32, a start below the clamped end, and at least 3 samples.
    const bool sustain = (flags & 32) && sustainstart < sustainend && sustainend - sustainstart >= 3;
    const bool sixteen = (flags & 2) != 0;
    const long long bytes = (long long)length * (sixteen ? 2 : 1);
    void* pcm = SNDX_Music_Alloc((int)bytes);
    if (!pcm)
        return false;
    bool ok = true;
    // Flag 8 marks compressed data. The decoder gets everything from the pointer to the file's
    // end, and convert bit 4 chooses its variant.
    if (flags & 8) {
        if (!f.Has(pointer, 0)) {
            ok = false;
        } else {
            // `f.size` came from an int, so this remainder fits one.
            const int available = (int)(f.size - pointer);
            const int variant = (convert & 4) ? 1 : 0;
            ok = sixteen ? SNDX_IT_Decompress16Ex(f.data + pointer, available, pcm, (int)length, variant)
                         : SNDX_IT_Decompress8Ex(f.data + pointer, available, pcm, (int)length, variant);
        }
    } else if (!f.Has(pointer, bytes)) {
        ok = false;
    } else {
        const unsigned char* src = f.data + pointer;
        // When convert bit 1 is clear, the data is unsigned and is shifted to signed: byte 0x80
        // becomes 0, and 16-bit values lose 32768.
        const bool isunsigned = !(convert & 1);
        if (sixteen) {
            short* out = (short*)pcm;
            for (unsigned k = 0; k < length; k++) {
                const int v = src[2 * k] | (src[2 * k + 1] << 8);
                out[k] = (short)(isunsigned ? v - 32768 : (int)(short)v);
            }
        } else {
            signed char* out = (signed char*)pcm;
            for (unsigned k = 0; k < length; k++)
                out[k] = (signed char)(isunsigned ? (int)src[k] - 128 : (int)(signed char)src[k]);
        }
    }
    // A failed decode or read frees the PCM and reports a bad file.
    if (!ok) {
        SNDX_MEMFREE(pcm);
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    bool made = true;
    // The release form is made first, while `s` still holds the plain loop. Only afterwards are
    // the loop fields switched to the sustain loop, with flag 128 choosing ping-pong.
    if (sustain) {
        // Two forms of the data: the sustain loop while the key is held,
        // the plain loop (or none) from the note-off on.
        SNDX_MUSIC_SAMPLE released = *s;
        made = SNDX_Music_MakeSample(&released, pcm, length, sixteen);
        s->release = released.sample;
        s->loopmode = (flags & 128) ? SNDX_LOOP_BIDI : SNDX_LOOP_NORMAL;
        s->loopstart = sustainstart;
        s->loopend = sustainend;
    }
    // When the release form fails, the main form is not attempted; the temporary PCM block is
    // freed in every case.
    made = made && SNDX_Music_MakeSample(s, pcm, length, sixteen);
    SNDX_MEMFREE(pcm);
    return made;
}

bool LoadInstrument(SNDX_MUSIC_INSTRUMENT* inst, const SNDX_MUSIC_BYTES& f, long long at, bool oldformat)
{
    // These defaults (full volume 128, no pan) are all the old format gets, since it stores
    // neither value.
    inst->globalvolume = 128;
    inst->pan = -1;
    // The whole 554-byte header must fit and begin with "IMPI".
    if (!f.Has(at, 554) || memcmp(f.data + at, "IMPI", 4)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    SNDX_Music_CopyName(inst->name, sizeof(inst->name), f.data + at + 0x20, 26);
    for (int k = 0; k < 120; k++) {
        const unsigned note = f.U8(at + 0x40 + 2 * k);
        // A mapped note of 120 or more plays the key itself; sample numbers stay 1-based, with 0
        // for none.
        inst->notemap[k] = (unsigned char)(note < 120 ? note : k);
        inst->samplemap[k] = (unsigned char)f.U8(at + 0x41 + 2 * k);
    }
    if (oldformat) {
        // Fade-out 0..64 at 0x18, new-note action at 0x1A; no pan or pitch
        // envelope, no instrument volume or pan.
        inst->fadeout = (int)(f.U16(at + 0x18) > 64 ? 64 : f.U16(at + 0x18)) * 128;  // of 512 a tick
        inst->nna = (int)f.U8(at + 0x1A) & 3;
        ReadOldEnvelope(&inst->volenv, f, at);
        return true;
    }
    inst->nna = (int)f.U8(at + 0x11) & 3;
    // The fade-out takes the value in 1024ths of the full volume each tick
    // (the voice counts in 65536ths).
    inst->fadeout = (int)(f.U16(at + 0x14) > 1024 ? 1024 : f.U16(at + 0x14)) * 64;
    inst->globalvolume = f.U8(at + 0x18) > 128 ? 128 : (int)f.U8(at + 0x18);
    const unsigned pan = f.U8(at + 0x19);
    // In this byte, bit 7 set turns the default pan off, the opposite sense to the sample's pan
    // byte.
    if (!(pan & 0x80))
        inst->pan = (pan & 127) * 4 > 255 ? 255 : (int)(pan & 127) * 4;
    // The three envelopes lie 0x52 bytes apart.
    ReadEnvelope(&inst->volenv, f, at + 0x130, true);
    ReadEnvelope(&inst->panenv, f, at + 0x182, false);
    ReadEnvelope(&inst->pitchenv, f, at + 0x1D4, false);
    return true;
}

}  // namespace

// Only the 4-byte mark is checked before the whole file is read, so other formats fail early.
// SNDX_Music_ReadAll reads from the start again, so all offsets below count from the mark.
bool SNDX_Music_LoadIT(SNDX_SONG* song, SNDX_FILE* file)
{
    unsigned char mark[4];
    if (!SNDX_File_ReadExact(file, mark, 4) || memcmp(mark, "IMPM", 4)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    int size = 0;
    unsigned char* data = SNDX_Music_ReadAll(file, &size);
    if (!data)
        return false;
    const SNDX_MUSIC_BYTES f = {data, size};
    if (!f.Has(0, 192))
        return Fail(data, SNDX_ERR_FILE_BAD);
    const int ordercount = (int)f.U16(32);
    const int instrumentcount = (int)f.U16(34);
    const int samplecount = (int)f.U16(36);
    const int patterncount = (int)f.U16(38);
    const unsigned compatible = f.U16(42);
    const unsigned flags = f.U16(44);
    // The pointer tables follow the order list: instruments, then samples, then patterns, 4 bytes
    // each. The check makes sure every table entry exists.
    const long long offsets = 192 + ordercount;
    if (ordercount < 1 || ordercount > 256 || instrumentcount > 255 || samplecount > 255 || patterncount > 256
        || !f.Has(offsets, 4LL * (instrumentcount + samplecount + patterncount)))
        return Fail(data, SNDX_ERR_FILE_BAD);

    song->format = SNDX_SONG_IT;
    SNDX_Music_CopyName(song->name, sizeof(song->name), data + 4, 26);
    song->flags = flags;
    song->linear = (flags & 8) != 0;
    song->defaultglobalvolume = f.U8(48) > 128 ? 128 : (int)f.U8(48);
    // The 0..128 mix volume is doubled onto masterscale's 256 scale.
    song->masterscale = (f.U8(49) > 128 ? 128 : (int)f.U8(49)) * 2;
    // Speed 0 becomes 6, and tempos below 32 become 125.
    song->defaultspeed = f.U8(50) ? (int)f.U8(50) : 6;
    song->defaulttempo = f.U8(51) >= 32 ? (int)f.U8(51) : 125;
    song->ordercount = ordercount;
    for (int i = 0; i < ordercount; i++) {
        const unsigned o = f.U8(192 + i);
        // Orders naming a missing pattern become 254; 254 and 255 are kept as stored.
        song->orders[i] = (unsigned char)(o < 254 && (int)o >= patterncount ? 254 : o);
    }

    // Channels: as many as the patterns use.
    int highest = 0;
    // The first pass decodes every pattern without storing it, before anything is allocated, to
    // find the highest channel and check the data. Pointer 0 means an empty pattern.
    for (int i = 0; i < patterncount; i++) {
        const long long at = f.U32(offsets + 4LL * (instrumentcount + samplecount + i));
        if (at == 0)
            continue;
        const long long length = f.U16(at);
        const int rows = (int)f.U16(at + 2);
        // Pattern header: 16-bit packed length, 16-bit row count, then data from +8. Rows must be
        // 1..256.
        if (!f.Has(at, 8) || !f.Has(at + 8, length) || rows < 1 || rows > 256
            || !WalkPattern(f, at + 8, length, rows, 0, nullptr, &highest))
            return Fail(data, SNDX_ERR_FILE_BAD);
    }
    // `highest` starts at 0, so a song without pattern data still gets one channel.
    song->channelcount = highest + 1;
    for (int c = 0; c < song->channelcount; c++) {
        const unsigned pan = f.U8(64 + c);
        const unsigned volume = f.U8(128 + c);
        // A pan of 100 gives the centre, 128; other values are scaled by 4 and capped at 255. Bit
        // 7 gives the channel volume 0.
        song->defaultpan[c] = (unsigned char)((pan & 127) == 100 ? 128 : ((pan & 127) * 4 > 255 ? 255 : (pan & 127) * 4));
        song->defaultvolume[c] = (unsigned char)((pan & 128) ? 0 : (volume > 64 ? 64 : volume));
    }

    song->patterncount = patterncount;
    // Patterns and samples get one spare entry beyond their counts.
    song->patterns = (SNDX_MUSIC_PATTERN*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_PATTERN) * (patterncount + 1));
    song->samplecount = samplecount;
    song->samples = (SNDX_MUSIC_SAMPLE*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_SAMPLE) * (samplecount + 1));
    // Instruments load only when header bit 4 is set and the file has some.
    const bool useinstruments = (flags & 4) && instrumentcount > 0;
    if (useinstruments) {
        song->instrumentcount = instrumentcount;
        song->instruments = (SNDX_MUSIC_INSTRUMENT*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_INSTRUMENT) * instrumentcount);
    }
    if (!song->patterns || !song->samples || (useinstruments && !song->instruments))
        return Fail(data, SNDX_ERR_MEMORY);

    for (int i = 0; useinstruments && i < instrumentcount; i++) {
        const long long at = f.U32(offsets + 4LL * i);
        // A compatible version below 0x200 selects the old instrument layout; LoadInstrument's
        // error is passed on.
        if (!LoadInstrument(&song->instruments[i], f, at, compatible < 0x200))
            return Fail(data, SNDX_GetThreadError());
    }
    for (int i = 0; i < samplecount; i++) {
        const long long at = f.U32(offsets + 4LL * (instrumentcount + i));
        if (!LoadSample(&song->samples[i], f, at))
            return Fail(data, SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_BAD);
    }
    for (int i = 0; i < patterncount; i++) {
        const long long at = f.U32(offsets + 4LL * (instrumentcount + samplecount + i));
        // A pattern whose pointer is 0 gets 64 empty rows.
        const int rows = at ? (int)f.U16(at + 2) : 64;
        if (!SNDX_Music_AllocPattern(song, i, rows))
            return Fail(data, SNDX_ERR_MEMORY);
        int unused = 0;
        // The second pass fills the cells with the final channel count; `unused` takes the
        // highest-channel output.
        if (at && !WalkPattern(f, at + 8, f.U16(at), rows, song->channelcount, song->patterns[i].cells, &unused))
            return Fail(data, SNDX_ERR_FILE_BAD);
    }
    // The block is freed only after every part is decoded, since all reads above use it.
    SNDX_MEMFREE(data);
    // The tick routine is set last, so only a fully loaded song gets one.
    song->tickroutine = SNDX_Music_TickIT;
    return true;
}
