// S3M modules: "SCRM" at 44, paragraph pointers to instruments and
// patterns, packed 64-row patterns.
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

namespace {

// Frees the whole-file buffer, records the error and returns false, so each error path is one
// line.
bool Fail(unsigned char* data, int error)
{
    SNDX_MEMFREE(data);
    SNDX_SetError(error);
    return false;
}

// Unpacks one pattern from its 64 rows' own structure, read up to `limit`
// (the file's end or the next pattern's start); rows past it stay empty.
// The stored packed length is not trusted: trackers wrote files whose
// lengths fall short of the rows. False when the pattern starts past the file.
bool UnpackPattern(SNDX_SONG* song, int index, const SNDX_MUSIC_BYTES& f, long long at, long long limit,
                   const int* channelmap)
{
    if (!SNDX_Music_AllocPattern(song, index, 64))
        return false;
    // A zero paragraph pointer means the pattern has no data and keeps its 64 empty rows.
    if (at == 0)
        return true;  // no data: 64 empty rows
    if (!f.Has(at, 2))
        return false;
    const long long end = limit < f.size ? limit : f.size;
    // The stored packed length in the first two bytes is skipped, and the rows start right after
    // it.
    long long p = at + 2;
    unsigned char* cells = song->patterns[index].cells;
    // Each row ends at a zero byte, and running out of bytes leaves the remaining rows empty.
    for (int row = 0; row < 64 && p < end; row++) {
        while (p < end) {
            const unsigned b = f.data[p++];
            if (b == 0)
                break;
            // The low 5 bits pick the file channel, and channelmap turns it into the packed index.
            // Disabled channels map to -1, so their fields are still read past but never stored.
            const int channel = channelmap[b & 31];
            unsigned char cell[5] = {0, 0, 0, 0, 0};
            if (b & 32) {
                // A field cut off at the limit ends the pattern early while keeping the rows
                // already unpacked.
                if (p + 2 > end)
                    return true;
                const unsigned note = f.data[p];
                if (note == 254)
                    cell[0] = SNDX_MUSIC_NOTECUT;
                else if (note < 254)
                    cell[0] = (unsigned char)((note >> 4) * 12 + (note & 15) + 1);
                cell[1] = f.data[p + 1];
                p += 2;
            }
            if (b & 64) {
                if (p + 1 > end)
                    return true;
                const unsigned v = f.data[p++];
                // Volume is clamped to 64 and offset by 16, so a stored 0 becomes 16, distinct
                // from the 0 left when no volume byte is present.
                cell[2] = (unsigned char)((v > 64 ? 64 : v) + 16);
            }
            if (b & 128) {
                if (p + 2 > end)
                    return true;
                cell[3] = f.data[p];
                cell[4] = f.data[p + 1];
                p += 2;
            }
            if (channel >= 0)
                memcpy(cells + ((size_t)row * song->channelcount + channel) * SNDX_MUSIC_CELLBYTES, cell, 5);
        }
    }
    return true;
}

}  // namespace

bool SNDX_Music_LoadS3M(SNDX_SONG* song, SNDX_FILE* file)
{
    unsigned char mark[4];
    if (SNDX_File_Seek(file, 44, 0) != 44 || !SNDX_File_ReadExact(file, mark, 4) || memcmp(mark, "SCRM", 4)) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    int size = 0;
    unsigned char* data = SNDX_Music_ReadAll(file, &size);
    if (!data)
        return false;
    // Every U8, U16 and U32 read below goes through f.
    const SNDX_MUSIC_BYTES f = {data, size};
    if (!f.Has(0, 96))
        return Fail(data, SNDX_ERR_FILE_BAD);

    const int ordercount = (int)f.U16(32);
    const int instrumentcount = (int)f.U16(34);
    const int patterncount = (int)f.U16(36);
    const unsigned flags = f.U16(38);
    const unsigned version = f.U16(40);
    const unsigned format = f.U16(42);  // 1 signed, 2 unsigned samples
    const bool pantable = f.U8(53) == 252;
    // The instrument pointers follow the order list at 96, then the pattern pointers, then the
    // optional 32-byte pan table. With 20 orders, 10 instruments and 5 patterns, these start at
    // 116, 136 and 146.
    const long long pointers = 96 + ordercount;
    if (ordercount > 256 || instrumentcount > 99 || patterncount > 256
        || !f.Has(pointers, 2LL * instrumentcount + 2LL * patterncount + (pantable ? 32 : 0)))
        return Fail(data, SNDX_ERR_FILE_BAD);

    song->format = SNDX_SONG_S3M;
    SNDX_Music_CopyName(song->name, sizeof(song->name), data, 28);
    song->fastvolumeslides = (flags & 64) || (version & 0xFFF) == 0x300;
    song->defaultglobalvolume = f.U8(48) > 64 ? 64 : f.U8(48);
    song->defaultspeed = f.U8(49) ? f.U8(49) : 6;
    // Tempos below 32 are replaced by 125.
    song->defaulttempo = f.U8(50) >= 32 ? f.U8(50) : 125;
    song->masterscale = 256;
    const bool stereo = (f.U8(51) & 128) != 0;

    // Enabled channels, packed together in their order.
    int channelmap[32];
    int channels = 0;
    // Settings below 16 are enabled channels and get consecutive packed indices. For example,
    // settings 0, 8, 255, 1 give a map of 0, 1, -1, 2. In stereo, settings 0-7 pan to 48 and 8-15
    // to 208.
    for (int c = 0; c < 32; c++) {
        const unsigned setting = f.U8(64 + c);
        channelmap[c] = -1;
        if (setting < 16) {
            channelmap[c] = channels;
            song->defaultpan[channels] = !stereo ? 128 : (setting < 8 ? 48 : 208);
            channels++;
        }
    }
    if (channels == 0)
        return Fail(data, SNDX_ERR_FILE_BAD);
    song->channelcount = channels;
    if (pantable) {
        const long long at = pointers + 2LL * instrumentcount + 2LL * patterncount;
        for (int c = 0; c < 32; c++) {
            const unsigned b = f.U8(at + c);
            // Only entries with bit 0x20 override the pan; the low nibble scales 0..15 onto
            // 0..255, so 7 gives 119.
            if (channelmap[c] >= 0 && (b & 0x20))
                song->defaultpan[channelmap[c]] = (unsigned char)((b & 15) * 255 / 15);
        }
    }

    // Orders without the markers: 254 is skipped, 255 ends the list.
    for (int i = 0; i < ordercount; i++) {
        const unsigned o = f.U8(96 + i);
        if (o == 255)
            break;
        // Orders naming a pattern beyond patterncount are dropped along with the 254 markers.
        if (o == 254 || o >= (unsigned)patterncount)
            continue;
        song->orders[song->ordercount++] = (unsigned char)o;
    }
    if (song->ordercount == 0)
        return Fail(data, SNDX_ERR_FILE_BAD);

    song->samplecount = instrumentcount;
    song->samples = (SNDX_MUSIC_SAMPLE*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_SAMPLE) * (instrumentcount + 1));
    song->patterncount = patterncount;
    song->patterns = (SNDX_MUSIC_PATTERN*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_PATTERN) * (patterncount + 1));
    if (!song->samples || !song->patterns)
        return Fail(data, SNDX_ERR_MEMORY);

    for (int i = 0; i < instrumentcount; i++) {
        SNDX_MUSIC_SAMPLE& s = song->samples[i];
        s.pan = -1;
        s.globalvolume = 64;
        s.c4rate = 8363;
        // Pointers count 16-byte paragraphs, so 0x0020 means byte 512.
        const long long at = (long long)f.U16(pointers + 2 * i) * 16;
        if (at == 0)
            continue;
        if (!f.Has(at, 80))
            return Fail(data, SNDX_ERR_FILE_BAD);
        SNDX_Music_CopyName(s.name, sizeof(s.name), data + at + 48, 28);
        s.volume = f.U8(at + 28) > 64 ? 64 : f.U8(at + 28);
        // Only the low 16 bits of the 32-bit rate field are kept, and 0 falls back to 8363.
        s.c4rate = (int)(f.U32(at + 32) & 0xFFFF);
        if (s.c4rate <= 0)
            s.c4rate = 8363;
        if (f.U8(at) != 1)
            continue;  // not a sample (AdLib or empty)
        const unsigned sflags = f.U8(at + 31);
        const bool sixteen = (sflags & 4) != 0;
        const bool stereosample = (sflags & 2) != 0;
        // The data position is a 24-bit paragraph number, high byte at 13 and low word at 14,
        // times 16.
        const long long segment = ((long long)f.U8(at + 13) << 16 | f.U16(at + 14)) * 16;
        const unsigned length = f.U32(at + 16);
        // The loop start is kept only when it lies below the loop end; otherwise it is 0.
        const unsigned loopstart = f.U32(at + 24) > f.U32(at + 20) ? f.U32(at + 20) : 0;
        const unsigned loopend = f.U32(at + 24);
        if (length == 0)
            continue;
        const long long bytes = (long long)length * (sixteen ? 2 : 1);
        // Capping the length keeps bytes within the int passed to the allocator. Stereo samples
        // must have both channels present in the file even though only one is copied.
        if (length > 0x7FFFFFF || !f.Has(segment, bytes * (stereosample ? 2 : 1)))
            return Fail(data, SNDX_ERR_FILE_BAD);
        s.loopmode = (sflags & 1) && loopend > loopstart && loopend - loopstart >= 3 ? SNDX_LOOP_NORMAL : SNDX_LOOP_OFF;
        s.loopstart = loopstart;
        s.loopend = loopend;
        // Signed copy of the first channel.
        void* pcm = SNDX_Music_Alloc((int)bytes);
        if (!pcm)
            return Fail(data, SNDX_ERR_MEMORY);
        const unsigned char* src = data + segment;
        if (sixteen) {
            short* out = (short*)pcm;
            for (unsigned k = 0; k < length; k++) {
                const unsigned v = src[2 * k] | (src[2 * k + 1] << 8);
                // Unsigned data (format 2) is recentred: byte 0x80 becomes 0 and 0xFF becomes 127,
                // while 16-bit 0x8000 becomes 0.
                out[k] = (short)(format == 2 ? (int)v - 32768 : (int)(short)v);
            }
        } else {
            signed char* out = (signed char*)pcm;
            for (unsigned k = 0; k < length; k++)
                out[k] = (signed char)(format == 2 ? (int)src[k] - 128 : (int)(signed char)src[k]);
        }
        const bool made = SNDX_Music_MakeSample(&s, pcm, length, sixteen);
        // The temporary buffer is freed whether or not MakeSample succeeded.
        SNDX_MEMFREE(pcm);
        if (!made)
            return Fail(data, SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY);
    }

    const long long patternpointers = pointers + 2LL * instrumentcount;
    for (int i = 0; i < patterncount; i++) {
        const long long at = (long long)f.U16(patternpointers + 2 * i) * 16;
        // The limit is the nearest pattern pointer above this one, or the file's end. With
        // patterns at 2000, 3000 and 2500, the one at 2000 stops at 2500.
        long long limit = f.size;
        for (int j = 0; j < patterncount; j++) {
            const long long other = (long long)f.U16(patternpointers + 2 * j) * 16;
            if (other > at && other < limit)
                limit = other;
        }
        if (!UnpackPattern(song, i, f, at, limit, channelmap))
            return Fail(data, SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_BAD);
    }
    SNDX_MEMFREE(data);
    song->tickroutine = SNDX_Music_TickS3M;
    return true;
}
