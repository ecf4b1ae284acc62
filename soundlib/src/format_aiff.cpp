/*
 * Reads AIFF files. ReadChunks walks the chunks inside the FORM chunk and takes the channels,
 * frames, sample size and rate from COMM, the data span from the first SSND, sync points and
 * positions from MARK, and a loop from the marker numbers in INST. Open adds the signed flag and
 * the frame size. LoadSample reads the whole data span into a locked sample. OpenStream sets up a
 * stream that reuses the WAV seek and fill, with byte pairs swapped for 16-bit data.
 */
#include "soundlib/src/format_aiff.h"

#include "soundlib/src/format_wav.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"

#include <cmath>
#include <cstring>

namespace {

// Swaps each byte pair in place, and leaves an odd last byte as it is.
void Swap16(void* data, int bytes)
{
    unsigned char* d = (unsigned char*)data;
    for (int i = 0; i + 1 < bytes; i += 2) {
        const unsigned char t = d[i];
        d[i] = d[i + 1];
        d[i + 1] = t;
    }
}

bool Fail(int code)
{
    SNDX_SetError(code);
    return false;
}

// A file of this format whose "COMM" claims no channels or a rate no channel
// plays: error 10, and *refused (when given) tells the probe no other
// reader is to try it.
bool Refuse(bool* refused)
{
    if (refused)
        *refused = true;
    return Fail(SNDX_ERR_FILE_FORMAT);
}

}  // namespace

// Reads the 80-bit extended value: a sign bit, a 15-bit exponent, and a 64-bit mantissa split into
// hi and lo. 16414 is 16383 + 31 and 16446 is 16383 + 63. For 44100 Hz the exponent is 16398 and
// hi is 0xAC440000, and 0xAC440000 * 2^-16 = 44100.
float SNDX_AIFF_ExtendedToFloat(const unsigned char* bytes)
{
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const unsigned hi = SNDX_File_U32BE(bytes + 2);
    const unsigned lo = SNDX_File_U32BE(bytes + 6);
    // Zero, and the all-ones exponent (infinity or NaN), give 0, which the caller takes as no
    // rate.
    if ((exponent == 0 && hi == 0 && lo == 0) || exponent == 32767)
        return negative ? -0.0f : 0.0f;
    const double value = ldexp((double)hi, exponent - 16414) + ldexp((double)lo, exponent - 16446);
    return (float)(negative ? -value : value);
}

bool SNDX_AIFF_ReadChunks(SNDX_FILE* file, int* dataoffset, int* datalength, unsigned* mode, int* frequency,
                          SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop, bool* refused)
{
    if (refused)
        *refused = false;
    *mode &= ~SNDX_FORMAT_BITS;
    *dataoffset = -1;
    *datalength = 0;
    *frequency = 0;
    loop->set = false;
    const int start = SNDX_File_Tell(file);
    const long long filelength = (long long)start + SNDX_File_BytesLeft(file);
    unsigned char head[12];
    const int got = SNDX_File_Read(head, 1, 12, file);
    // Without "FORM" or with a form type other than "AIFF", the file is not this format. A
    // matching "FORM" cut off before 12 bytes counts as a bad file instead.
    if (got < 4 || memcmp(head, "FORM", 4) != 0 || (got >= 12 && memcmp(head + 8, "AIFF", 4) != 0))
        return Fail(SNDX_ERR_FILE_FORMAT);
    if (got < 12)
        return Fail(SNDX_ERR_FILE_BAD);
    // The FORM size bounds the walk, held to the file's length.
    long long end = (long long)start + 8 + SNDX_File_U32BE(head + 4);
    if (end > filelength)
        end = filelength;

    int channels = 0;
    int bits = 0;
    unsigned frames = 0;
    int instbegin = 0;
    int instend = 0;
    bool inst = false;
    int markercount = 0;
    unsigned* markers = nullptr;  // positions of the markers, numbered from 1 in file order
    bool ok = true;
    long long pos = (long long)start + 12;
    while (ok && pos + 8 <= end) {
        SNDX_File_Seek(file, (int)pos, 0);
        unsigned char chunk[20];
        if (!SNDX_File_ReadExact(file, chunk, 8)) {
            ok = Fail(SNDX_ERR_FILE_BAD);
            break;
        }
        const unsigned size = SNDX_File_U32BE(chunk + 4);
        // A size with its top bit set ends the walk without an error.
        if (size >= 0x80000000u)
            break;
        const long long body = pos + 8;
        const long long chunkend = body + size < filelength ? body + size : filelength;
        // A COMM shorter than 18 bytes is ignored, and a later COMM replaces an earlier one.
        if (memcmp(chunk, "COMM", 4) == 0 && size >= 18) {
            unsigned char comm[18];
            if (!SNDX_File_ReadExact(file, comm, 18)) {
                ok = Fail(SNDX_ERR_FILE_BAD);
                break;
            }
            channels = (int)SNDX_File_U16BE(comm);
            frames = SNDX_File_U32BE(comm + 2);
            bits = (int)SNDX_File_U16BE(comm + 6);
            const float rate = SNDX_AIFF_ExtendedToFloat(comm + 8);
            *frequency = rate >= 1.0f && rate < 2147483647.0f ? (int)rate : 0;
        } else if (memcmp(chunk, "SSND", 4) == 0 && *dataoffset < 0) {
            unsigned char fields[8];
            // The 8 bytes of offset and block size come before the samples. The data must end
            // within the file.
            if (size < 8 || !SNDX_File_ReadExact(file, fields, 8) || (long long)size - 8 > filelength - body - 8) {
                ok = Fail(SNDX_ERR_FILE_BAD);
                break;
            }
            *dataoffset = (int)body + 8;
            *datalength = (int)size - 8;
        } else if (memcmp(chunk, "INST", 4) == 0 && size >= 20) {
            if (!SNDX_File_ReadExact(file, chunk, 20)) {
                ok = Fail(SNDX_ERR_FILE_BAD);
                break;
            }
            // The sustain loop's begin and end marker numbers are read as signed 16-bit values.
            // They are used as 1-based positions in file order, and a begin of 0 shifts both by
            // one, so 0 and 2 become 1 and 3.
            instbegin = (short)SNDX_File_U16BE(chunk + 10);
            instend = (short)SNDX_File_U16BE(chunk + 12);
            if (instbegin == 0) {
                instbegin = 1;
                instend++;
            }
            inst = true;
        } else if (memcmp(chunk, "MARK", 4) == 0 && size >= 2) {
            unsigned char count[2];
            if (!SNDX_File_ReadExact(file, count, 2)) {
                ok = Fail(SNDX_ERR_FILE_BAD);
                break;
            }
            const int n = (int)SNDX_File_U16BE(count);
            // A MARK with markers replaces the markers and sync points from any earlier MARK.
            if (n > 0) {
                if (synclist)
                    SNDX_Stream_FreeSyncPoints(synclist);
                SNDX_MEMFREE(markers);
                markers = (unsigned*)SNDX_CALLOC(sizeof(unsigned) * (size_t)n);
                markercount = 0;
                if (!markers) {
                    ok = Fail(SNDX_ERR_MEMORY);
                    break;
                }
            }
            for (int i = 0; i < n; i++) {
                unsigned char marker[7];
                // Each marker has a 2-byte id, a 4-byte position and a name count byte, and all of
                // it must lie inside the chunk.
                if (SNDX_File_Tell(file) + 7 > chunkend || !SNDX_File_ReadExact(file, marker, 7)) {
                    ok = Fail(SNDX_ERR_FILE_BAD);
                    break;
                }
                const int length = marker[6];
                char name[SNDX_SYNCPOINT_NAMELEN];
                // The count byte and the name fill an even number of bytes.
                const int padded = length + ((length & 1) ? 0 : 1);
                if (SNDX_File_Tell(file) + padded > chunkend || !SNDX_File_ReadExact(file, name, length)) {
                    ok = Fail(SNDX_ERR_FILE_BAD);
                    break;
                }
                name[length] = 0;
                if (padded > length)
                    SNDX_File_Seek(file, 1, 1);
                markers[markercount++] = SNDX_File_U32BE(marker + 2);
                // A failed insert ends with false without setting an error code here.
                if (synclist && !SNDX_SyncList_Insert(synclist, SNDX_File_U32BE(marker + 2), name, 0)) {
                    ok = false;
                    break;
                }
            }
        }
        pos = body + size + (size & 1);
    }

    if (ok) {
        // Markers beyond the data point at its last frame.
        const unsigned last = frames > 0 ? frames - 1 : 0;
        for (int i = 0; i < markercount; i++)
            if (markers[i] > last)
                markers[i] = last;
        if (synclist)
            for (int n = 1;; n++) {
                SNDX_SYNCPOINT* point = SNDX_Stream_GetSyncPointAt(synclist, n);
                if (!point)
                    break;
                if (point->offset > last)
                    point->offset = last;
            }
        // The loop is set only when both marker numbers exist and the begin lies before the end.
        if (inst && instbegin >= 1 && instbegin <= markercount && instend >= 1 && instend <= markercount
            && markers[instbegin - 1] < markers[instend - 1]) {
            loop->set = true;
            loop->start = markers[instbegin - 1];
            loop->end = markers[instend - 1];
        }
        // A missing sample size or SSND means a bad file. No channels or an unplayable rate is
        // refused. Any size other than 8 or 16 bits, or more than two channels, is a format error.
        if (bits == 0 || *dataoffset < 0)
            ok = Fail(SNDX_ERR_FILE_BAD);
        else if (channels == 0 || !SNDX_Format_RatePlayable(*frequency))
            ok = Refuse(refused);
        else if ((bits != 8 && bits != 16) || channels > 2)
            ok = Fail(SNDX_ERR_FILE_FORMAT);
    }
    SNDX_MEMFREE(markers);
    if (!ok) {
        // On failure the sync points are freed, so the caller gets none.
        if (synclist)
            SNDX_Stream_FreeSyncPoints(synclist);
        return false;
    }
    *mode |= (bits == 8 ? SNDX_8BITS : SNDX_16BITS) | (channels == 1 ? SNDX_MONO : SNDX_STEREO);
    return true;
}

bool SNDX_AIFF_Open(SNDX_FILE* file, int* dataoffset, int* datalength, unsigned* mode, int* frequency,
                    int* framebytes, SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop, bool* refused)
{
    if (!SNDX_AIFF_ReadChunks(file, dataoffset, datalength, mode, frequency, synclist, loop, refused))
        return false;
    // AIFF samples are signed, 8-bit ones too.
    *mode |= SNDX_SIGNED;
    *framebytes = SNDX_Sample_FrameBytes(*mode);
    return true;
}

SNDX_SAMPLE* SNDX_AIFF_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned datamode = mode;
    int dataoffset = 0;
    int datalength = 0;
    int frequency = 0;
    int framebytes = 1;
    SNDX_LOOPINFO loop = {};
    bool refused = false;
    if (!SNDX_AIFF_Open(file, &dataoffset, &datalength, &datamode, &frequency, &framebytes, nullptr, &loop,
                        &refused)) {
        *error = refused ? SNDX_ERR_FILE_REFUSED : SNDX_GetThreadError();
        return nullptr;
    }
    // A trailing partial frame is dropped. For example, 1001 bytes of 16-bit stereo (4 bytes a
    // frame) make 250 frames.
    const int frames = datalength / framebytes;
    if (frames < 1) {
        *error = SNDX_ERR_FILE_BAD;
        return nullptr;
    }
    // The sample is given both the requested mode and the data's mode.
    SNDX_SAMPLE* sample = SNDX_Sample_AllocForData(index, frames, mode, datamode, frequency);
    if (!sample) {
        *error = SNDX_GetThreadError();
        return nullptr;
    }
    SNDX_File_Seek(file, dataoffset, 0);
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    const int bytes = SNDX_Sample_ByteLength(sample);
    int result = SNDX_ERR_NONE;
    // The whole sample must lock as one region of at least its byte length.
    if (!SNDX_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) || !p1 || (int)l1 < bytes)
        result = SNDX_ERR_MEMORY;
    else if (!SNDX_File_ReadExact(file, p1, bytes))
        result = SNDX_ERR_FILE_BAD;
    else if (datamode & SNDX_16BITS)
        Swap16(p1, bytes);
    // The region is unlocked whenever it was locked, including after a failed read.
    if (p1)
        SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    if (result) {
        SNDX_Sample_Free(sample);
        *error = result;
        return nullptr;
    }
    // The loop applies only if the sample accepts the loop points, and SNDX_LOOP_OFF in the
    // request keeps looping off.
    if (loop.set && SNDX_Sample_SetLoopPoints(sample, (int)loop.start, (int)loop.end) && !(mode & SNDX_LOOP_OFF))
        SNDX_Sample_SetMode(sample, SNDX_LOOP_NORMAL);
    *error = SNDX_ERR_NONE;
    return sample;
}

bool SNDX_AIFF_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    int dataoffset = 0;
    int datalength = 0;
    int frequency = 0;
    int framebytes = 1;
    SNDX_LOOPINFO loop = {};
    bool refused = false;
    // Open adds the data's format bits into mode, which is then stored in the stream.
    if (!SNDX_AIFF_Open(file, &dataoffset, &datalength, &mode, &frequency, &framebytes, &stream->synclist, &loop,
                        &refused)) {
        *error = refused ? SNDX_ERR_FILE_REFUSED : SNDX_GetThreadError();
        return false;
    }
    if (datalength / framebytes < 1) {
        // The sync points that Open gathered are freed when the data holds no whole frame.
        SNDX_Stream_FreeSyncPoints(&stream->synclist);
        *error = SNDX_ERR_FILE_BAD;
        return false;
    }
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = (mode & SNDX_STEREO) ? 2 : 1;
    stream->framebytes = framebytes;
    stream->lengthpcm = (unsigned)(datalength / framebytes);
    stream->datastart = dataoffset;
    // The data is rounded down to whole frames, so 1001 bytes with 4-byte frames give 1000.
    stream->databytes = datalength - datalength % framebytes;
    stream->codec = nullptr;
    stream->blockbytes = framebytes;
    stream->read = SNDX_AIFF_StreamFill;
    // The WAV seek is reused because the data is plain PCM at a fixed offset.
    stream->seek = SNDX_WAV_StreamSeek;
    stream->close = nullptr;
    *error = SNDX_ERR_NONE;
    return true;
}

bool SNDX_AIFF_StreamFill(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    const bool more = SNDX_WAV_StreamFill(stream, destination, bytes, produced);
    // Only the bytes actually produced are swapped.
    if (stream->mode & SNDX_16BITS)
        Swap16(destination, *produced);
    return more;
}
