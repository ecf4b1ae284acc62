// XM modules: packed patterns, instruments with envelopes, delta-coded
// samples and Ogg Vorbis compressed samples.
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

namespace {

// Releases the buffer that holds the whole module, records `error` and returns false. Each failure
// after the file has been read can then end with a single `return Fail(...)` without leaving the
// buffer allocated.
bool Fail(unsigned char* data, int error)
{
    SNDX_MEMFREE(data);
    SNDX_SetError(error);
    return false;
}

// Decodes one packed pattern into song->patterns[index]. Cells are filled row by row and channel
// by channel, five bytes each: note, instrument, volume column, effect and parameter. `at` is
// where the packed bytes begin and `packed` is their count. Allocation failure and malformed data
// both return false, and the caller tells them apart through the thread error.
bool UnpackPattern(SNDX_SONG* song, int index, const SNDX_MUSIC_BYTES& f, long long at, int rows, long long packed)
{
    // A pattern with no packed data is stored as 64 blank rows, whatever its header says. For
    // example, rows 32 with packed 0 gives a 64-row pattern.
    if (packed == 0)
        rows = 64;
    if (!SNDX_Music_AllocPattern(song, index, rows))
        return false;
    if (packed == 0)
        return true;
    // All packed bytes must lie inside the file before any is read; after this, the loop only
    // checks against `end`.
    if (!f.Has(at, packed))
        return false;
    const long long end = at + packed;
    long long p = at;
    unsigned char* out = song->patterns[index].cells;
    // The loop stops at whichever comes first, the last cell or the end of the packed bytes. Cells
    // past that point keep what SNDX_Music_AllocPattern left in them.
    for (int cell = 0; cell < rows * song->channelcount && p < end; cell++, out += SNDX_MUSIC_CELLBYTES) {
        // A byte without bit 7 is itself the note, and all five fields follow in order. A byte
        // with bit 7 set is consumed as a mask whose bits 0..4 say which fields follow. For
        // example, 0x83 reads a note and an instrument and leaves volume, effect and parameter at
        // 0.
        unsigned mask = 0x1F;
        if (f.data[p] & 0x80)
            mask = f.data[p++];
        unsigned char v[5] = {0, 0, 0, 0, 0};
        for (int k = 0; k < 5; k++) {
            if (!(mask & (1u << k)))
                continue;
            // A cell cut short by the end of the packed data fails the whole pattern.
            if (p >= end)
                return false;
            v[k] = f.data[p++];
        }
        // Note 97 becomes the key-off marker, 98 and above become 0 (no note), and 1..96 are kept.
        out[0] = v[0] == 97 ? SNDX_MUSIC_KEYOFF : (v[0] > 96 ? 0 : v[0]);
        // Instrument numbers above 128 and effects above 35 are cleared, so the players never see
        // them. The volume column and the parameter are stored unchanged.
        out[1] = v[1] > 128 ? 0 : v[1];
        out[2] = v[2];
        out[3] = v[3] > 35 ? 0 : v[3];
        out[4] = v[4];
    }
    return true;
}

// Fills `env` from an instrument header. `points` is the offset of up to 12 (tick, value) pairs of
// four bytes each. The count, sustain, loop and type bytes come from the caller. Envelope flag 1
// means enabled, 2 means loop and 4 means sustain, so file type bits 2 and 4 map the other way
// round.
void ReadEnvelope(SNDX_MUSIC_ENVELOPE* env, const SNDX_MUSIC_BYTES& f, long long points, int count, int sustain,
                  int loopstart, int loopend, unsigned type)
{
    // At most 12 points are read, the size of the point table in the header.
    env->count = count > 12 ? 12 : count;
    for (int i = 0; i < env->count; i++) {
        env->ticks[i] = (int)f.U16(points + 4 * i);
        env->values[i] = (int)(f.U16(points + 4 * i + 2) > 64 ? 64 : f.U16(points + 4 * i + 2));
        // Ticks are forced not to decrease, which EnvelopeValue's forward search relies on. Ticks
        // 0, 10, 5 become 0, 10, 10, and the zero-length span then jumps straight to the later
        // value.
        if (i > 0 && env->ticks[i] < env->ticks[i - 1])
            env->ticks[i] = env->ticks[i - 1];
    }
    env->flags = 0;
    // An envelope with no points is never marked enabled, so RunEnvelopes and KeyOff treat it as
    // absent.
    if ((type & 1) && env->count > 0)
        env->flags |= 1;
    // A sustain or loop point beyond the last point leaves that flag off, though the indexes are
    // still stored.
    if ((type & 2) && sustain < env->count)
        env->flags |= 4;
    if ((type & 4) && loopstart <= loopend && loopend < env->count)
        env->flags |= 2;
    // XM has a single sustain point, so the sustain loop starts and ends on it, and
    // AdvanceEnvelope holds the position there until key-off.
    env->sustainstart = env->sustainend = sustain;
    env->loopstart = loopstart;
    env->loopend = loopend;
}

// Grows the song's sample table by `count` empty slots.
bool AddSlots(SNDX_SONG* song, int count)
{
    // The new table is allocated and the old entries copied before the old table is freed. On
    // allocation failure the song keeps its samples and count unchanged.
    const int first = song->samplecount;
    SNDX_MUSIC_SAMPLE* grown = (SNDX_MUSIC_SAMPLE*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_SAMPLE) * (first + count));
    if (!grown)
        return false;
    if (song->samples)
        memcpy(grown, song->samples, sizeof(SNDX_MUSIC_SAMPLE) * first);
    SNDX_MEMFREE(song->samples);
    song->samples = grown;
    // Callers address the new slots from the old samplecount, which they read before this call.
    song->samplecount = first + count;
    return true;
}

// An Ogg Vorbis compressed sample through the sample loader.
bool LoadOggSample(SNDX_MUSIC_SAMPLE* s, const unsigned char* bytes, long long length)
{
    // The returned sample's length in frames replaces the one worked out from the raw byte count.
    SNDX_SAMPLE* sample =
        SNDX_Sample_Load(SNDX_UNMANAGED, (const char*)bytes, 0xA130 | SNDX_LOOP_OFF, 0, (int)length);
    if (!sample)
        return false;
    s->length = sample->length;
    // The file's loop is kept only if it ends within the decoded length and spans more than two
    // frames. The loader takes an inclusive end, hence loopend - 1. For example, loopstart 100 and
    // loopend 200 on a 1000-frame sample set loop points 100..199.
    if (s->loopmode != SNDX_LOOP_OFF && s->loopend <= sample->length && s->loopstart + 2 < s->loopend) {
        SNDX_Sample_SetMode(sample, (sample->mode & ~7u) | s->loopmode);
        SNDX_Sample_SetLoopPoints(sample, (int)s->loopstart, (int)s->loopend - 1);
    } else {
        // Otherwise the loop is turned off and its range covers the whole decoded sample.
        s->loopmode = SNDX_LOOP_OFF;
        s->loopstart = 0;
        s->loopend = sample->length;
    }
    // On failure earlier in this function, `s->sample` is left unchanged.
    sample->songsample = 1;
    s->sample = sample;
    return true;
}

}  // namespace

// Loads an XM module from `file` into `song`. It checks the 17-byte signature and reads the rest
// into one buffer. It then walks the header, patterns and instruments in file order, each section
// starting where the previous one ended. Every failure after the buffer exists goes through Fail.
// On success the buffer is freed and the XM tick routine is installed.
bool SNDX_Music_LoadXM(SNDX_SONG* song, SNDX_FILE* file)
{
    unsigned char head[17];
    if (!SNDX_File_ReadExact(file, head, 17)) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // A file that reads but does not match the signature reports a format error rather than a bad
    // file.
    if (memcmp(head, "Extended Module: ", 17)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    int size = 0;
    unsigned char* data = SNDX_Music_ReadAll(file, &size);
    if (!data)
        return false;
    // The offsets below count from the first byte of `data`: the song name is read at 17, and the
    // byte at 37 must be 26.
    const SNDX_MUSIC_BYTES f = {data, size};
    if (f.U8(37) != 26)
        return Fail(data, SNDX_ERR_FILE_FORMAT);
    // The fixed header is checked up to the end of the 256-byte order table (offset 80 + 256), so
    // every order can be read before headersize is looked at.
    if (!f.Has(60, 20 + 256))
        return Fail(data, SNDX_ERR_FILE_BAD);
    // headersize counts from offset 60 itself, so pattern data starts at 60 + headersize.
    const long long headersize = f.U32(60);
    const int ordercount = (int)f.U16(64);
    const int restart = (int)f.U16(66);
    const int channels = (int)f.U16(68);
    int patterncount = (int)f.U16(70);
    const int instrumentcount = (int)f.U16(72);
    const unsigned flags = f.U16(74);
    // Limits: 1..256 orders, 1..SNDX_MUSIC_MAXCHANNELS channels, at most 256 patterns and 128
    // instruments. The header must cover its own 20 fixed bytes and fit in the file.
    if (ordercount < 1 || ordercount > 256 || channels < 1 || channels > SNDX_MUSIC_MAXCHANNELS || patterncount > 256
        || instrumentcount > 128 || headersize < 20 || !f.Has(60, headersize))
        return Fail(data, SNDX_ERR_FILE_BAD);

    song->format = SNDX_SONG_XM;
    SNDX_Music_CopyName(song->name, sizeof(song->name), data + 17, 20);
    song->ordercount = ordercount;
    // A restart position outside the order list falls back to order 0.
    song->restartorder = restart < ordercount ? restart : 0;
    song->channelcount = channels;
    // Flag bit 0 selects the linear frequency model, which NotePeriod and UpdateVoice use for XM.
    song->linear = (flags & 1) != 0;
    song->flags = flags;
    // A stored speed or tempo of 0 is replaced by 6 or 125.
    song->defaultspeed = f.U16(76) ? (int)f.U16(76) : 6;
    song->defaulttempo = f.U16(78) ? (int)f.U16(78) : 125;
    song->masterscale = 256;
    song->defaultglobalvolume = 64;
    // `stored` keeps the number of patterns present in the file, while patterncount grows to cover
    // every pattern an order names. For example, 10 stored patterns and an order entry of 12 give
    // 13 patterns, with 10..12 blank.
    int stored = patterncount;
    for (int i = 0; i < ordercount; i++) {
        song->orders[i] = (unsigned char)f.U8(80 + i);
        if (song->orders[i] + 1 > patterncount)
            patterncount = song->orders[i] + 1;
    }
    for (int c = 0; c < channels; c++)
        song->defaultpan[c] = 128;

    song->patterncount = patterncount;
    song->patterns = (SNDX_MUSIC_PATTERN*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_PATTERN) * patterncount);
    if (!song->patterns)
        return Fail(data, SNDX_ERR_MEMORY);
    long long at = 60 + headersize;
    for (int i = 0; i < patterncount; i++) {
        // Patterns that are only named by orders get 64 empty rows and take no bytes from the
        // file.
        if (i >= stored) {
            if (!SNDX_Music_AllocPattern(song, i, 64))
                return Fail(data, SNDX_ERR_MEMORY);
            continue;
        }
        if (!f.Has(at, 9))
            return Fail(data, SNDX_ERR_FILE_BAD);
        // Each stored pattern has a header of `length` bytes (at least 9), with the row count at
        // +5 and the packed size at +7. The packed cells follow right after the header.
        const long long length = f.U32(at);
        const int rows = (int)f.U16(at + 5);
        const long long packed = f.U16(at + 7);
        if (length < 9 || rows < 1 || rows > 256 || !f.Has(at, length))
            return Fail(data, SNDX_ERR_FILE_BAD);
        // The thread error left by UnpackPattern decides between a memory error and a bad file.
        if (!UnpackPattern(song, i, f, at + length, rows, packed))
            return Fail(data, SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_BAD);
        at += length + packed;
    }

    song->instrumentcount = instrumentcount;
    song->instruments = (SNDX_MUSIC_INSTRUMENT*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_INSTRUMENT) * (instrumentcount + 1));
    if (!song->instruments)
        return Fail(data, SNDX_ERR_MEMORY);
    for (int i = 0; i < instrumentcount; i++) {
        SNDX_MUSIC_INSTRUMENT& inst = song->instruments[i];
        // Pan -1 means the instrument sets no pan; SetInstrument only reads it for IT.
        inst.globalvolume = 128;
        inst.pan = -1;
        if (!f.Has(at, 29))
            return Fail(data, SNDX_ERR_FILE_BAD);
        const long long instsize = f.U32(at);
        SNDX_Music_CopyName(inst.name, sizeof(inst.name), data + at + 4, 22);
        // The first 29 bytes hold the header size, the name at +4 and the sample count at +27. An
        // instrument may have at most 16 samples.
        const int samples = (int)f.U16(at + 27);
        if (instsize < 29 || samples > 16 || !f.Has(at, instsize))
            return Fail(data, SNDX_ERR_FILE_BAD);
        // `first` is the song-wide index of this instrument's first sample. Sample maps store
        // song-wide numbers counted from 1, with 0 meaning no sample.
        const int first = song->samplecount;
        if (samples == 0) {
            // No samples: every key plays the empty slot "Invalid Sample",
            // which sounds nothing.
            if (!AddSlots(song, 1))
                return Fail(data, SNDX_ERR_MEMORY);
            SNDX_MUSIC_SAMPLE& s = song->samples[first];
            strcpy(s.name, "Invalid Sample");
            s.c4rate = 8363;
            s.pan = -1;
            for (int k = 0; k < 120; k++) {
                // Here that number is first + 1, the slot just added.
                inst.samplemap[k] = (unsigned short)(first + 1);
                inst.notemap[k] = (unsigned char)k;
            }
            at += instsize;
            continue;
        }
        // An instrument with samples needs its full header, up to the fadeout at +239..240.
        if (instsize < 241)
            return Fail(data, SNDX_ERR_FILE_BAD);
        // The size of each sample header, read from +29, is the stride of the sample header loop
        // below.
        const long long headerbytes = f.U32(at + 29);
        if (headerbytes < 40 || headerbytes > 1024)
            return Fail(data, SNDX_ERR_FILE_BAD);
        // The 96 key map bytes at +33 give a sample of this instrument for each key; a number the
        // instrument does not have maps to 0. With first 5 and 3 samples, a map byte of 2 gives 8,
        // which is song->samples[7].
        for (int k = 0; k < 96; k++)
            inst.samplemap[k] = (unsigned short)(f.U8(at + 33 + k) < (unsigned)samples ? first + f.U8(at + 33 + k) + 1 : 0);
        for (int k = 0; k < 120; k++)
            inst.notemap[k] = (unsigned char)k;
        // The volume points start at +129 and the pan points 48 bytes later at +177. The counts
        // are at +225/+226, the volume sustain and loop at +227..229, the pan ones at +230..232,
        // and the type bytes at +233/+234.
        ReadEnvelope(&inst.volenv, f, at + 129, (int)f.U8(at + 225), (int)f.U8(at + 227), (int)f.U8(at + 228),
                     (int)f.U8(at + 229), f.U8(at + 233));
        ReadEnvelope(&inst.panenv, f, at + 177, (int)f.U8(at + 226), (int)f.U8(at + 230), (int)f.U8(at + 231),
                     (int)f.U8(at + 232), f.U8(at + 234));
        inst.vibtype = (int)f.U8(at + 235);
        inst.vibsweep = (int)f.U8(at + 236);
        inst.vibdepth = (int)f.U8(at + 237);
        inst.vibrate = (int)f.U8(at + 238);
        // The stored fade-out is doubled. Once the voice fades, RunEnvelopes subtracts it from
        // 65536 each tick, so 256 becomes 512 and silences the voice after 128 ticks.
        inst.fadeout = (int)f.U16(at + 239) * 2;
        at += instsize;

        // The sample headers, then their data.
        if (!AddSlots(song, samples))
            return Fail(data, SNDX_ERR_MEMORY);
        // All sample headers of an instrument come before any of its sample data. `dataat`
        // therefore starts after the last header and moves on by each sample's byte count.
        if (!f.Has(at, headerbytes * samples))
            return Fail(data, SNDX_ERR_FILE_BAD);
        long long dataat = at + headerbytes * samples;
        for (int k = 0; k < samples; k++, at += headerbytes) {
            SNDX_MUSIC_SAMPLE& s = song->samples[first + k];
            // Type bit 4 marks 16-bit data, and bits 0..1 give the loop kind (1 forward, 2
            // ping-pong).
            const unsigned type = f.U8(at + 14);
            const bool sixteen = (type & 16) != 0;
            const long long bytes = f.U32(at);
            s.volume = f.U8(at + 12) > 64 ? 64 : (int)f.U8(at + 12);
            s.finetune = (signed char)f.U8(at + 13);
            // The sample pan is always 0..255 here, so SetInstrument applies it to the channel for
            // XM.
            s.pan = (int)f.U8(at + 15);
            s.relativenote = (signed char)f.U8(at + 16);
            s.c4rate = 8363;
            s.globalvolume = 64;
            SNDX_Music_CopyName(s.name, sizeof(s.name), data + at + 18, 22);
            if (!f.Has(dataat, bytes))
                return Fail(data, SNDX_ERR_FILE_BAD);
            // Loop start and length are stored in bytes, turned into frames, and clipped to the
            // sample. For example, a 16-bit sample of 2000 bytes has 1000 frames. A loop of 1200
            // and 1000 bytes becomes start 600 and length 400, ending at 1000.
            const unsigned width = sixteen ? 2 : 1;
            unsigned loopstart = f.U32(at + 4) / width;
            unsigned looplength = f.U32(at + 8) / width;
            const unsigned length = (unsigned)(bytes / width);
            if (loopstart > length)
                loopstart = length;
            if (looplength > length - loopstart)
                looplength = length - loopstart;
            s.loopmode = (type & 3) == 1 ? SNDX_LOOP_NORMAL : ((type & 3) == 2 ? SNDX_LOOP_BIDI : SNDX_LOOP_OFF);
            // Loops shorter than three frames are switched off.
            if (looplength < 3)
                s.loopmode = SNDX_LOOP_OFF;
            s.loopstart = loopstart;
            s.loopend = loopstart + looplength;
            const unsigned char* src = data + dataat;
            // Data whose bytes 4..7 read "OggS" is decoded as Ogg Vorbis from byte 4 on, and the
            // loop computed above is rechecked against the decoded length.
            if (bytes >= 8 && !memcmp(src + 4, "OggS", 4)) {
                if (!LoadOggSample(&s, src + 4, bytes - 4))
                    return Fail(data, SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_BAD);
            } else if (length > 0) {
                // Delta-coded data.
                void* pcm = SNDX_Music_Alloc((int)bytes);
                if (!pcm)
                    return Fail(data, SNDX_ERR_MEMORY);
                // Each stored value is the difference from the previous one, summed and wrapped to
                // the sample width. The 8-bit bytes 10, 5, -20 decode to 10, 15, -5. 16-bit values
                // are read low byte first.
                if (sixteen) {
                    short* out = (short*)pcm;
                    int v = 0;
                    for (unsigned n = 0; n < length; n++) {
                        v = (short)(v + (short)(src[2 * n] | (src[2 * n + 1] << 8)));
                        out[n] = (short)v;
                    }
                } else {
                    signed char* out = (signed char*)pcm;
                    int v = 0;
                    for (unsigned n = 0; n < length; n++) {
                        v = (signed char)(v + (signed char)src[n]);
                        out[n] = (signed char)v;
                    }
                }
                // The decoded buffer is freed right after the call, whatever its result.
                const bool made = SNDX_Music_MakeSample(&s, pcm, length, sixteen);
                SNDX_MEMFREE(pcm);
                // A failure reports the thread error if one is set, else a memory error.
                if (!made)
                    return Fail(data, SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY);
            }
            // A sample with no frames gets no library sample, but its bytes are still skipped.
            dataat += bytes;
        }
        // The next instrument header follows the last sample's data.
        at = dataat;
    }
    SNDX_MEMFREE(data);
    // The tick routine is installed only once the whole module has loaded.
    song->tickroutine = SNDX_Music_TickXM;
    return true;
}
