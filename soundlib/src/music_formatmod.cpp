// MOD modules: 31 samples, "M.K." and its relatives at byte 1080, 64-row
// patterns of 4-byte cells, 8-bit signed sample data after the patterns.
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

namespace {

// The channel count a mark stands for; 0 when it is no MOD mark.
int MarkChannels(const unsigned char* m)
{
    // Maps the 4-byte mark to a channel count. The caller rejects anything outside 1..32,
    // including the -1 returned for an unknown mark.
    if (!memcmp(m, "M.K.", 4) || !memcmp(m, "M!K!", 4) || !memcmp(m, "FLT4", 4))
        return 4;
    if (!memcmp(m, "6CHN", 4))
        return 6;
    if (!memcmp(m, "8CHN", 4))
        return 8;
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    // A two-digit form such as "16CH" gives 1*10+6 = 16, and a one-digit form such as "5CHN" gives
    // 5.
    if (digit(m[0]) && digit(m[1]) && m[2] == 'C' && m[3] == 'H')
        return (m[0] - '0') * 10 + (m[1] - '0');
    if (digit(m[0]) && m[1] == 'C' && m[2] == 'H' && m[3] == 'N')
        return m[0] - '0';
    return -1;
}

// Frees the whole-file buffer, records the error and returns false, so each error path in the
// loader is one line.
bool Fail(unsigned char* data, int error)
{
    SNDX_MEMFREE(data);
    SNDX_SetError(error);
    return false;
}

}  // namespace

bool SNDX_Music_LoadMOD(SNDX_SONG* song, SNDX_FILE* file)
{
    unsigned char mark[4];
    // The mark is read before the whole file, so non-MOD files are rejected without loading them.
    if (SNDX_File_Seek(file, 1080, 0) != 1080 || !SNDX_File_ReadExact(file, mark, 4)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const int channels = MarkChannels(mark);
    if (channels < 1 || channels > 32) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    int size = 0;
    unsigned char* data = SNDX_Music_ReadAll(file, &size);
    if (!data)
        return false;
    // 1084 is the mark's offset 1080 plus its 4 bytes, which is where the patterns begin.
    if (size < 1084)
        return Fail(data, SNDX_ERR_FILE_FORMAT);

    song->format = SNDX_SONG_MOD;
    song->samplecount = 31;
    song->defaultspeed = 6;
    song->defaulttempo = 125;
    song->channelcount = channels;
    song->masterscale = 256;
    song->restartorder = 0;
    song->defaultglobalvolume = 64;
    memcpy(song->name, data, 20);
    song->name[20] = 0;

    song->samples = (SNDX_MUSIC_SAMPLE*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_SAMPLE) * 31);
    if (!song->samples)
        return Fail(data, SNDX_ERR_MEMORY);
    long long total = 0;
    for (int i = 0; i < 31; i++) {
        // There are 31 headers of 30 bytes starting at byte 20, so they end at 20+930 = 950, where
        // the order count sits.
        const unsigned char* h = data + 20 + i * 30;
        SNDX_MUSIC_SAMPLE& s = song->samples[i];
        memcpy(s.name, h, 22);
        // Control characters become terminators, so a name stops at the first one.
        for (int k = 0; k < 22; k++)
            if ((unsigned char)s.name[k] < 32)
                s.name[k] = 0;
        // Lengths are stored in 16-bit words: a stored 0x1000 means 8192 bytes.
        s.length = SNDX_File_U16BE(h + 22) * 2;
        s.c4rate = SNDX_Music_FineTuneToHz(h[24] & 15);
        s.volume = h[25] > 64 ? 64 : h[25];
        s.pan = -1;
        s.globalvolume = 64;
        unsigned loopstart = SNDX_File_U16BE(h + 26) * 2;
        unsigned looplength = SNDX_File_U16BE(h + 28) * 2;
        // The loop is clamped into the sample. With length 1000, loop start 900 and loop length
        // 200, the loop length becomes 100 and the loop spans 900..1000.
        if (loopstart > s.length)
            loopstart = s.length;
        if (loopstart + looplength > s.length)
            looplength = s.length - loopstart;
        // Loops shorter than 3 bytes are turned off and cover the whole sample.
        if (looplength < 3) {
            s.loopmode = SNDX_LOOP_OFF;
            s.loopstart = 0;
            s.loopend = s.length;
        } else {
            s.loopmode = SNDX_LOOP_NORMAL;
            s.loopstart = loopstart;
            s.loopend = loopstart + looplength;
        }
        total += s.length;
    }

    song->ordercount = data[950];
    if (song->ordercount < 1 || song->ordercount > 128)
        return Fail(data, SNDX_ERR_FILE_BAD);
    int highest = 0;
    // All 128 order slots are scanned, not just ordercount of them, so patterncount covers the
    // highest pattern named anywhere in the table.
    for (int i = 0; i < 128; i++) {
        song->orders[i] = data[952 + i];
        if (data[952 + i] > highest)
            highest = data[952 + i];
    }
    song->patterncount = highest + 1;
    for (int c = 0; c < channels; c++)
        song->defaultpan[c] = ((c + 1) & 2) ? 255 : 0;

    // Each pattern takes 64 rows × channels × 4 bytes, so 4 channels use 1024 bytes per pattern.
    const long long patternbytes = (long long)song->patterncount * 64 * channels * 4;
    if (1084 + patternbytes > size)
        return Fail(data, SNDX_ERR_FILE_BAD);
    song->patterns = (SNDX_MUSIC_PATTERN*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_PATTERN) * song->patterncount);
    if (!song->patterns)
        return Fail(data, SNDX_ERR_MEMORY);
    const unsigned char* in = data + 1084;
    for (int p = 0; p < song->patterncount; p++) {
        if (!SNDX_Music_AllocPattern(song, p, 64))
            return Fail(data, SNDX_ERR_MEMORY);
        unsigned char* out = song->patterns[p].cells;
        for (int cell = 0; cell < 64 * channels; cell++, in += 4, out += SNDX_MUSIC_CELLBYTES) {
            // The period's 12 bits are the low nibble of byte 0 plus byte 1. The note is the first
            // k from 1 whose table entry at k+24 is at or below the period, and it stays 0 when
            // the period is 0 or nothing matches.
            const int period = ((in[0] & 0x0F) << 8) | in[1];
            int note = 0;
            if (period > 0)
                for (int k = 1; k <= 108; k++)
                    if (period >= SNDX_Music_PeriodTable[k + 24]) {
                        note = k;
                        break;
                    }
            out[0] = (unsigned char)note;
            // The sample number joins the high nibbles of bytes 0 and 2; the effect is byte 2's
            // low nibble and its parameter is byte 3.
            out[1] = (unsigned char)((in[0] & 0xF0) | (in[2] >> 4));
            // MOD cells have no volume column, so that byte stays empty.
            out[2] = 0;
            out[3] = in[2] & 0x0F;
            out[4] = in[3];
        }
    }

    // Sample data follows the patterns; a file cut short keeps its
    // samples at its end.
    long long at = 1084 + patternbytes;
    // If the samples overrun a short file, they are read from its end instead. For example, size
    // 5000 and total 3000 give a start of 2000, but only when that start is at least 1081.
    if (at + total > size) {
        if (size - total >= 1081)
            at = size - total;
        else
            return Fail(data, SNDX_ERR_FILE_BAD);
    }
    for (int i = 0; i < 31; i++) {
        SNDX_MUSIC_SAMPLE& s = song->samples[i];
        // The false flag makes each sample 8-bit, read straight from the file buffer.
        if (!SNDX_Music_MakeSample(&s, data + at, s.length, false))
            return Fail(data, SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY);
        at += s.length;
    }
    SNDX_MEMFREE(data);
    song->tickroutine = SNDX_Music_TickMOD;
    return true;
}
