/*
 * Reads RIFF WAV files, either loading their audio whole into a sample or setting up a stream that
 * reads it on demand. SNDX_WAV_ReadChunks walks the chunk list for the format, data position, cue
 * points, label names and sampler loop. OpenWav turns the format chunk into a mode, a rate and,
 * for IMA ADPCM, a decoder. It is shared by SNDX_WAV_Open, SNDX_WAV_LoadSample and
 * SNDX_WAV_OpenStream. PCM is copied as stored, while 4-bit IMA ADPCM is decoded block by block to
 * 16-bit. A stream holds the decoder in its codec field until SNDX_WAV_StreamClose frees it, and
 * SNDX_WAV_StreamSeek sets the file position that SNDX_WAV_StreamFill reads from.
 */
#include "soundlib/src/format_wav.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <cstdint>
#include <cstring>

namespace {

// IMA ADPCM step sizes, indexed by a step index that SNDX_IMAADPCM_NextIndex keeps in 0..88.
const int IMA_STEPS[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                           25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                           88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                           307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                           1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                           3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                           12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Step index change per 4-bit code; the upper half repeats the lower, so the sign bit (8) has no
// effect on the index.
const int IMA_INDEX[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// WAVE format tags as read from the first 16-bit field of the "fmt " chunk.
constexpr int WAV_TAG_PCM = 1;
constexpr int WAV_TAG_IMAADPCM = 17;
constexpr int WAV_TAG_MPEG = 80;
constexpr int WAV_TAG_MPEGLAYER3 = 85;

// Records the error code for the caller through SNDX_SetError; it does not return or abort.
void Fail(int code)
{
    SNDX_SetError(code);
}

// One channel's codes: the predictor and step index carried across calls.
struct ImaState {
    // Last decoded sample, kept within the signed 16-bit range by SNDX_IMAADPCM_Step.
    int predictor;
    // Position in IMA_STEPS, kept in 0..88 by SNDX_IMAADPCM_NextIndex.
    int index;
    // The step is looked up before the index moves, so each code is scaled by the step that the
    // previous code chose.
    int16_t Next(int code)
    {
        predictor = SNDX_IMAADPCM_Step(code, predictor, IMA_STEPS[index]);
        index = SNDX_IMAADPCM_NextIndex(code, index);
        return (int16_t)predictor;
    }
};

// XOR with 0x80 maps the byte 0x80 to 0 and 0 to 0x80, moving 8-bit data between the unsigned and
// signed conventions.
void FlipSign8(void* data, int bytes)
{
    unsigned char* d = (unsigned char*)data;
    for (int i = 0; i < bytes; i++)
        d[i] ^= 0x80;
}

}  // namespace

// ---------------------------------------------------------------------------
// IMA ADPCM

int SNDX_IMAADPCM_Step(int code, int predictor, int step)
{
    // The three magnitude bits add step, step/2 and step/4 on top of step/8; e.g. step 16 with
    // code 5 gives 2+16+4 = 22, and code 13 subtracts the same 22.
    int difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    predictor += (code & 8) ? -difference : difference;
    // Clamps to the signed 16-bit range so that a run of large codes cannot wrap.
    return predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
}

int SNDX_IMAADPCM_NextIndex(int code, int index)
{
    index += IMA_INDEX[code & 15];
    // Keeps the index inside IMA_STEPS; e.g. index 87 with code 7 gives 95, clamped to 88.
    return index < 0 ? 0 : (index > 88 ? 88 : index);
}

// Decodes whole blocks in order. Each block is a 2-byte little-endian predictor, a step index byte
// and an unread byte, followed by codes packed low nibble first. Output samples are outputstride
// int16 values apart.
bool SNDX_IMAADPCM_DecodeMono(const void* source, void* destination, int blocks, int blockbytes,
                              int samplesperblock, int outputstride)
{
    if (!source || !destination || blockbytes < 4 || samplesperblock < 1 || outputstride < 1)
        return false;
    const unsigned char* in = (const unsigned char*)source;
    int16_t* out = (int16_t*)destination;
    for (int b = 0; b < blocks; b++) {
        const unsigned char* block = in + (size_t)b * blockbytes;
        int16_t* dest = out + (size_t)b * samplesperblock * outputstride;
        // A step index above 88 in a block header fails the whole call, but blocks already decoded
        // stay in the destination.
        ImaState state = {(int16_t)SNDX_File_U16LE(block), block[2]};
        if (state.index > 88)
            return false;
        // The header's predictor is the block's first sample, so a block yields one more sample
        // than it has codes: 32 code bytes give 65 samples.
        dest[0] = (int16_t)state.predictor;
        int n = 1;
        // Stops at samplesperblock even in the middle of a byte, so the high nibble of the last
        // byte can be dropped.
        for (int i = 4; i < blockbytes && n < samplesperblock; i++) {
            dest[(size_t)n++ * outputstride] = state.Next(block[i] & 15);
            if (n < samplesperblock)
                dest[(size_t)n++ * outputstride] = state.Next(block[i] >> 4);
        }
        // When the block runs out of codes, the remaining frames repeat the last predictor so that
        // every block fills exactly samplesperblock frames.
        for (; n < samplesperblock; n++)
            dest[(size_t)n * outputstride] = (int16_t)state.predictor;
    }
    return true;
}

// Stereo blocks hold two 4-byte channel headers (left, then right), followed by 8-byte groups of 4
// left bytes and 4 right bytes, each group giving 8 samples per channel. Output is interleaved
// left and right.
bool SNDX_IMAADPCM_DecodeStereo(const void* source, void* destination, int blocks, int blockbytes,
                                int samplesperblock)
{
    if (!source || !destination || blockbytes < 8 || samplesperblock < 1)
        return false;
    const unsigned char* in = (const unsigned char*)source;
    int16_t* out = (int16_t*)destination;
    for (int b = 0; b < blocks; b++) {
        const unsigned char* block = in + (size_t)b * blockbytes;
        int16_t* dest = out + (size_t)b * samplesperblock * 2;
        ImaState side[2] = {{(int16_t)SNDX_File_U16LE(block), block[2]},
                            {(int16_t)SNDX_File_U16LE(block + 4), block[6]}};
        if (side[0].index > 88 || side[1].index > 88)
            return false;
        dest[0] = (int16_t)side[0].predictor;
        dest[1] = (int16_t)side[1].predictor;
        int n = 1;
        // Only whole 8-byte groups are read; e.g. a 72-byte block has 8 groups after its headers,
        // giving 1 + 64 = 65 frames.
        for (int group = 8; group + 8 <= blockbytes && n < samplesperblock; group += 8) {
            // The last group may need fewer than 8 samples when samplesperblock - 1 is not a
            // multiple of 8.
            const int count = samplesperblock - n < 8 ? samplesperblock - n : 8;
            for (int s = 0; s < 2; s++)
                for (int k = 0; k < count; k++) {
                    // Channel s takes its bytes at group + s*4, two codes per byte, with even k
                    // using the low nibble.
                    const unsigned char byte = block[group + s * 4 + k / 2];
                    dest[(n + k) * 2 + s] = side[s].Next((k & 1) ? byte >> 4 : byte & 15);
                }
            n += count;
        }
        // Short blocks are padded with each channel's last predictor, as in the mono decoder.
        for (; n < samplesperblock; n++) {
            dest[n * 2] = (int16_t)side[0].predictor;
            dest[n * 2 + 1] = (int16_t)side[1].predictor;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Chunks

bool SNDX_WAV_ReadChunks(SNDX_FILE* file, unsigned char** fmt, int* fmtsize, int* dataoffset, int* datalength,
                         int* fact, SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop)
{
    *fmt = nullptr;
    *fmtsize = 0;
    *dataoffset = -1;
    *datalength = 0;
    *fact = 0;
    loop->set = false;
    // Chunk positions are absolute file offsets, and the file length is taken as the current
    // position plus the bytes left.
    const int start = SNDX_File_Tell(file);
    const int filelength = start + SNDX_File_BytesLeft(file);
    unsigned char head[12];
    // A missing "RIFF" tag means the file is not WAV (format error), while a truncated header
    // after the tag means a bad file.
    if (SNDX_File_Read(head, 1, 4, file) != 4 || memcmp(head, "RIFF", 4) != 0) {
        Fail(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    if (!SNDX_File_ReadExact(file, head + 4, 8)) {
        Fail(SNDX_ERR_FILE_BAD);
        return false;
    }
    // The RIFF size counts from byte 8. An overstated size is clamped to the file's end instead of
    // being rejected.
    long long end = (long long)start + 8 + SNDX_File_U32LE(head + 4);
    if (end > filelength)
        end = filelength;
    long long pos = (long long)start + 12;
    bool ok = true;
    // Each chunk needs an 8-byte header inside the RIFF range; a short read or an implausible size
    // ends the walk without an error.
    while (ok && pos + 8 <= end) {
        // Seeks before every header because the branches below read only part of a chunk body, or
        // none of it.
        SNDX_File_Seek(file, (int)pos, 0);
        unsigned char chunk[8];
        if (!SNDX_File_ReadExact(file, chunk, 8))
            break;
        const unsigned size = SNDX_File_U32LE(chunk + 4);
        if (size >= 0x80000000u)
            break;
        const long long body = pos + 8;
        const long long available = filelength - body;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            // A "fmt " chunk under 16 bytes, or one larger than what remains of the file, fails
            // the read.
            if (size < 16 || size > available) {
                Fail(SNDX_ERR_FILE_BAD);
                ok = false;
                break;
            }
            // A later "fmt " chunk replaces an earlier one. The buffer is at least 40 bytes and
            // zeroed, so fields read at fixed offsets past a short chunk come out as 0.
            SNDX_MEMFREE(*fmt);
            *fmt = (unsigned char*)SNDX_CALLOC(size > 40 ? size : 40);
            if (!*fmt) {
                Fail(SNDX_ERR_MEMORY);
                ok = false;
                break;
            }
            *fmtsize = (int)size;
            if (!SNDX_File_ReadExact(file, *fmt, (int)size)) {
                Fail(SNDX_ERR_FILE_BAD);
                ok = false;
            }
        } else if (memcmp(chunk, "cue ", 4) == 0 && size >= 4) {
            unsigned char word[4];
            if (SNDX_File_ReadExact(file, word, 4)) {
                long long count = SNDX_File_U32LE(word);
                // Each cue point is 24 bytes, so count is capped by what the chunk and the file
                // can hold; e.g. size 52 gives room 48, so at most 2 points.
                long long room = (size < available ? size : available) - 4;
                if (count > room / 24)
                    count = room / 24;
                if (synclist && count > 0) {
                    // A cue chunk replaces any sync points already in the list.
                    SNDX_Stream_FreeSyncPoints(synclist);
                    for (long long i = 0; i < count; i++) {
                        unsigned char cue[24];
                        if (!SNDX_File_ReadExact(file, cue, 24))
                            break;
                        // Inserts at the sample offset stored at byte 20 with an empty name; byte
                        // 0 is the identifier that "labl" entries use to name the point later. A
                        // failed insert fails the whole read.
                        if (!SNDX_SyncList_Insert(synclist, SNDX_File_U32LE(cue + 20), "",
                                                  (int)SNDX_File_U32LE(cue))) {
                            ok = false;
                            break;
                        }
                    }
                }
            }
        } else if (memcmp(chunk, "fact", 4) == 0 && size >= 4) {
            unsigned char word[4];
            // The fact value is passed out as read, without checks.
            if (SNDX_File_ReadExact(file, word, 4))
                *fact = (int)SNDX_File_U32LE(word);
        } else if (memcmp(chunk, "LIST", 4) == 0 && size >= 4) {
            unsigned char type[4];
            // Labels are matched against points already inserted, so they only take effect when
            // the "cue " chunk comes before this list.
            if (SNDX_File_ReadExact(file, type, 4) && memcmp(type, "adtl", 4) == 0 && synclist) {
                long long listend = body + size;
                if (listend > filelength)
                    listend = filelength;
                long long sub = body + 4;
                while (sub + 8 <= listend) {
                    SNDX_File_Seek(file, (int)sub, 0);
                    unsigned char subhead[12];
                    if (!SNDX_File_ReadExact(file, subhead, 8))
                        break;
                    const unsigned subsize = SNDX_File_U32LE(subhead + 4);
                    // A sub-chunk extending past the list's end stops the label scan.
                    if (subsize > listend - sub - 8)
                        break;
                    if (memcmp(subhead, "labl", 4) == 0 && subsize >= 4
                        && SNDX_File_ReadExact(file, subhead + 8, 4)) {
                        const int identifier = (int)SNDX_File_U32LE(subhead + 8);
                        char name[SNDX_SYNCPOINT_NAMELEN];
                        // The label text is the sub-chunk body minus its 4-byte identifier, cut to
                        // fit the sync point name with room for the terminator.
                        int length = (int)subsize - 4;
                        if (length > SNDX_SYNCPOINT_NAMELEN - 1)
                            length = SNDX_SYNCPOINT_NAMELEN - 1;
                        if (SNDX_File_ReadExact(file, name, length)) {
                            name[length] = 0;
                            // Walks the points from position 1 until the list returns null, and
                            // names only the first point with a matching identifier.
                            for (int n = 1;; n++) {
                                SNDX_SYNCPOINT* point = SNDX_Stream_GetSyncPointAt(synclist, n);
                                if (!point)
                                    break;
                                if (point->identifier == identifier) {
                                    SNDX_String_Copy(point->name, name);
                                    break;
                                }
                            }
                        }
                    }
                    // Odd-sized RIFF chunks are followed by a pad byte, which is skipped.
                    sub += 8 + (long long)subsize + (subsize & 1);
                }
            }
        } else if (memcmp(chunk, "smpl", 4) == 0 && size >= 60) {
            unsigned char sampler[60];
            // Byte 28 holds the sampler loop count; only the first loop's start (44) and end (48)
            // are kept, and only when at least one loop exists.
            if (SNDX_File_ReadExact(file, sampler, 60) && SNDX_File_U32LE(sampler + 28) >= 1) {
                loop->set = true;
                loop->start = SNDX_File_U32LE(sampler + 44);
                loop->end = SNDX_File_U32LE(sampler + 48);
            }
        } else if (memcmp(chunk, "data", 4) == 0 && *dataoffset < 0) {
            // Only the first "data" chunk counts. Its body must lie within the file, and its
            // offset and size are recorded without reading it.
            if (size > available) {
                Fail(SNDX_ERR_FILE_BAD);
                ok = false;
                break;
            }
            *datalength = (int)size;
            *dataoffset = (int)body;
        }
        // Moves past the body and its pad byte; e.g. a 5-byte chunk at 100 puts the next header at
        // 114.
        pos = body + size + (size & 1);
    }
    // A file without "fmt " is not WAV, while a file with "fmt " but no "data" is a bad WAV.
    if (ok && !*fmt) {
        Fail(SNDX_ERR_FILE_FORMAT);
        ok = false;
    } else if (ok && *dataoffset < 0) {
        Fail(SNDX_ERR_FILE_BAD);
        ok = false;
    }
    // On failure the format buffer is freed, so callers get back either a buffer they must free or
    // null.
    if (!ok) {
        SNDX_MEMFREE(*fmt);
        *fmt = nullptr;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Open, decode, load

namespace {

// SNDX_WAV_Open with its answer as a code: 0, or the error, where
// SNDX_ERR_FILE_REFUSED is a file whose "fmt " claims no channels or a rate
// no channel plays, whatever its coding (MPEG data aside, which the MPEG
// reader reads by its own headers). A coding this reader does not decode
// (more than two channels of PCM, other bit depths, the codings of the
// compression manager) is not its format.
int OpenWav(SNDX_FILE* file, unsigned* mode, int* frequency, int* datalength, int* decodedlength,
            SNDX_WAVDECODER** decoder, int* blocksize, int* dataoffset, SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop)
{
    *decoder = nullptr;
    unsigned char* fmt = nullptr;
    int fmtsize = 0;
    int fact = 0;
    // ReadChunks has already set the thread error. If none is set, the failure is reported as a
    // format error.
    if (!SNDX_WAV_ReadChunks(file, &fmt, &fmtsize, dataoffset, datalength, &fact, synclist, loop))
        return SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_FILE_FORMAT;
    // Standard WAVEFORMAT offsets. samplesperblock at 18 follows the extra-size field and reads 0
    // when the chunk is shorter, thanks to the zeroed 40-byte buffer.
    const int tag = (int)SNDX_File_U16LE(fmt);
    const int channels = (int)SNDX_File_U16LE(fmt + 2);
    const unsigned rate = SNDX_File_U32LE(fmt + 4);
    const int blockalign = (int)SNDX_File_U16LE(fmt + 12);
    const int bits = (int)SNDX_File_U16LE(fmt + 14);
    const int samplesperblock = (int)SNDX_File_U16LE(fmt + 18);
    SNDX_MEMFREE(fmt);

    int error = SNDX_ERR_NONE;
    // Returns a plain format error so that the file is left for the MPEG reader.
    if (tag == WAV_TAG_MPEG || tag == WAV_TAG_MPEGLAYER3) {
        // The MPEG reader handles MPEG data in a WAV file.
        error = SNDX_ERR_FILE_FORMAT;
    } else if (channels < 1 || !SNDX_Format_RatePlayable(rate)) {
        // Checked before the coding, so that a zero channel count or an unplayable rate gives this
        // refusal for any non-MPEG coding.
        error = SNDX_ERR_FILE_REFUSED;
    } else if (tag == WAV_TAG_PCM && (bits == 8 || bits == 16)) {
        if (channels > 2)
            error = SNDX_ERR_FILE_FORMAT;
        // Trims the length to whole frames; e.g. 16-bit stereo has 4-byte frames, so 1003 data
        // bytes give 1000.
        const int frame = channels * bits / 8;
        *decodedlength = frame > 0 ? *datalength - *datalength % frame : 0;
        *blocksize = frame;
    } else if (tag == WAV_TAG_IMAADPCM && bits == 4) {
        // Each block: a 4-byte head per channel, then two codes a byte.
        const int perchannel = channels > 0 ? blockalign / channels : 0;
        // Requires the samples-per-block field to be present and each channel's share of a block
        // to hold a 4-byte header and whole 4-byte units. It also caps samplesperblock at two
        // codes per byte plus the header sample; e.g. mono blockalign 36 allows at most 65.
        if (channels > 2)
            error = SNDX_ERR_FILE_FORMAT;
        else if (fmtsize < 20 || perchannel < 4 || blockalign % (4 * channels) != 0
                 || samplesperblock < 1 || samplesperblock > (perchannel - 4) * 2 + 1)
            error = SNDX_ERR_FILE_BAD;
        if (!error) {
            *decoder = (SNDX_WAVDECODER*)SNDX_CALLOC(sizeof(SNDX_WAVDECODER));
            if (!*decoder) {
                error = SNDX_ERR_MEMORY;
            } else {
                (*decoder)->tag = tag;
                (*decoder)->channels = channels;
                (*decoder)->blockalign = blockalign;
                (*decoder)->samplesperblock = samplesperblock;
                // Only whole blocks are decoded, at 2 bytes per sample per channel; e.g. 3600
                // bytes of mono data in 36-byte blocks of 65 samples give 100 × 65 × 2 = 13000
                // bytes.
                const long long decoded = (long long)(*datalength / blockalign) * samplesperblock * channels * 2;
                if (decoded > 0x7FFFFFFF)
                    error = SNDX_ERR_FILE_BAD;
                *decodedlength = (int)decoded;
                *blocksize = blockalign;
            }
        }
    } else {
        // Other codings need the system's audio compression manager, which
        // this system does not have.
        error = SNDX_ERR_FILE_FORMAT;
    }
    // Any error frees the decoder and the sync points that the chunk walk collected, so a failed
    // open leaves nothing for the caller to release.
    if (error) {
        SNDX_WAV_FreeDecoder(*decoder);
        *decoder = nullptr;
        if (synclist)
            SNDX_Stream_FreeSyncPoints(synclist);
        return error;
    }
    // Replaces only the format bits of the caller's mode: 8-bit PCM is marked 8-bit unsigned,
    // while 16-bit PCM and decoded IMA are marked 16-bit signed.
    const bool eight = tag == WAV_TAG_PCM && bits == 8;
    *mode = (*mode & ~SNDX_FORMAT_BITS) | (eight ? (SNDX_8BITS | SNDX_UNSIGNED) : (SNDX_16BITS | SNDX_SIGNED))
            | (channels == 1 ? SNDX_MONO : SNDX_STEREO);
    *frequency = (int)rate;
    return SNDX_ERR_NONE;
}

}  // namespace

// Public entry point. A refusal is reported as a format error, and true is returned only when
// OpenWav succeeds.
bool SNDX_WAV_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* datalength, int* decodedlength,
                   SNDX_WAVDECODER** decoder, int* blocksize, int* dataoffset, SNDX_SYNCLIST* synclist,
                   SNDX_LOOPINFO* loop)
{
    const int error =
        OpenWav(file, mode, frequency, datalength, decodedlength, decoder, blocksize, dataoffset, synclist, loop);
    if (error)
        Fail(error == SNDX_ERR_FILE_REFUSED ? SNDX_ERR_FILE_FORMAT : error);
    return error == SNDX_ERR_NONE;
}

// Decodes only the whole blocks in source, so trailing bytes of a partial block are ignored. The
// destination must hold blocks × samplesperblock × channels × 2 bytes.
bool SNDX_WAV_Decode(SNDX_WAVDECODER* decoder, const void* source, int sourcebytes, void* destination,
                     int* decodedbytes)
{
    *decodedbytes = 0;
    // PCM decoders are never created, so only an IMA decoder reaches the decoding below.
    if (!decoder || decoder->tag != WAV_TAG_IMAADPCM)
        return false;
    const int blocks = sourcebytes / decoder->blockalign;
    const bool ok = decoder->channels == 1
                        ? SNDX_IMAADPCM_DecodeMono(source, destination, blocks, decoder->blockalign,
                                                   decoder->samplesperblock, 1)
                        : SNDX_IMAADPCM_DecodeStereo(source, destination, blocks, decoder->blockalign,
                                                     decoder->samplesperblock);
    if (ok)
        *decodedbytes = blocks * decoder->samplesperblock * decoder->channels * 2;
    return ok;
}

// Also frees the stream's reusable source buffer, so a decoder is released in one call.
void SNDX_WAV_FreeDecoder(SNDX_WAVDECODER* decoder)
{
    if (!decoder)
        return;
    SNDX_MEMFREE(decoder->source);
    SNDX_MEMFREE(decoder);
}

// Loads the whole data chunk into a new sample, decoding IMA ADPCM first. Returns null with *error
// set on any failure.
SNDX_SAMPLE* SNDX_WAV_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned datamode = mode;
    int frequency = 0;
    int datalength = 0;
    int decodedlength = 0;
    int blocksize = 0;
    int dataoffset = 0;
    SNDX_WAVDECODER* decoder = nullptr;
    SNDX_LOOPINFO loop = {};
    // A null sync list skips cue points and labels, while the sampler loop is still gathered.
    const int opened = OpenWav(file, &datamode, &frequency, &datalength, &decodedlength, &decoder, &blocksize,
                               &dataoffset, nullptr, &loop);
    if (opened) {
        *error = opened;
        return nullptr;
    }
    // The frame size comes from the mode OpenWav set, so decoded IMA data is counted in 16-bit
    // frames.
    const int frame = SNDX_Sample_FrameBytes(datamode);
    const int frames = decodedlength / frame;
    if (frames < 1) {
        SNDX_WAV_FreeDecoder(decoder);
        *error = SNDX_ERR_FILE_BAD;
        return nullptr;
    }
    // Receives both the caller's requested mode and the mode describing the data read from the
    // file.
    SNDX_SAMPLE* sample = SNDX_Sample_AllocForData(index, frames, mode, datamode, frequency);
    if (!sample) {
        SNDX_WAV_FreeDecoder(decoder);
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
    // The whole sample must lock as one region at least as long as its byte length.
    if (!SNDX_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) || !p1 || (int)l1 < bytes) {
        result = SNDX_ERR_MEMORY;
    } else if (decoder) {
        // Reads only the whole blocks that decodedlength was computed from.
        const int sourcebytes = datalength - datalength % decoder->blockalign;
        void* temp = SNDX_CALLOC(sourcebytes);
        int decoded = 0;
        if (!temp)
            result = SNDX_ERR_MEMORY;
        else if (!SNDX_File_ReadExact(file, temp, sourcebytes) || !SNDX_WAV_Decode(decoder, temp, sourcebytes, p1, &decoded))
            result = SNDX_ERR_FILE_BAD;
        SNDX_MEMFREE(temp);
    } else {
        // PCM is read straight into the locked sample, and 8-bit data then has its top bits
        // flipped.
        const int itemsize = (datamode & SNDX_16BITS) ? 2 : 1;
        if (SNDX_File_Read(p1, itemsize, bytes / itemsize, file) != bytes)
            result = SNDX_ERR_FILE_BAD;
        else if (!(datamode & SNDX_16BITS))
            FlipSign8(p1, bytes);
    }
    // Unlocks only when the lock produced a region, and frees the decoder on every path after the
    // sample was allocated.
    if (p1)
        SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    SNDX_WAV_FreeDecoder(decoder);
    if (result) {
        SNDX_Sample_Free(sample);
        *error = result;
        return nullptr;
    }
    // Loop points from a "smpl" chunk turn on normal looping when the sample accepts them, unless
    // the caller asked for SNDX_LOOP_OFF.
    if (loop.set && SNDX_Sample_SetLoopPoints(sample, (int)loop.start, (int)loop.end) && !(mode & SNDX_LOOP_OFF))
        SNDX_Sample_SetMode(sample, SNDX_LOOP_NORMAL);
    *error = SNDX_ERR_NONE;
    return sample;
}

// ---------------------------------------------------------------------------
// Streams

bool SNDX_WAV_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    int datalength = 0;
    int decodedlength = 0;
    int blocksize = 0;
    int dataoffset = 0;
    int frequency = 0;
    SNDX_WAVDECODER* decoder = nullptr;
    SNDX_LOOPINFO loop = {};
    // The stream's own sync list gathers the file's cue points and labels.
    const int opened = OpenWav(file, &mode, &frequency, &datalength, &decodedlength, &decoder, &blocksize,
                               &dataoffset, &stream->synclist, &loop);
    if (opened) {
        *error = opened;
        return false;
    }
    const int frame = SNDX_Sample_FrameBytes(mode);
    // Releases what OpenWav handed over, because the stream fields are not yet set.
    if (decodedlength / frame < 1) {
        SNDX_WAV_FreeDecoder(decoder);
        SNDX_Stream_FreeSyncPoints(&stream->synclist);
        *error = SNDX_ERR_FILE_BAD;
        return false;
    }
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = (mode & SNDX_STEREO) ? 2 : 1;
    stream->framebytes = frame;
    // The length is counted in frames of decoded output.
    stream->lengthpcm = (unsigned)(decodedlength / frame);
    stream->datastart = dataoffset;
    // For IMA, counts the compressed bytes of whole blocks that the fill and seek functions read
    // from the file; for PCM, the frame-trimmed data length.
    stream->databytes = decoder ? datalength - datalength % decoder->blockalign : decodedlength;
    stream->codec = decoder;
    // Decoded bytes produced by one block, or one frame for PCM.
    stream->blockbytes = decoder ? decoder->samplesperblock * decoder->channels * 2 : frame;
    // The stream layer calls these hooks; StreamClose owns the decoder from here on.
    stream->read = SNDX_WAV_StreamFill;
    stream->seek = SNDX_WAV_StreamSeek;
    stream->close = SNDX_WAV_StreamClose;
    *error = SNDX_ERR_NONE;
    return true;
}

bool SNDX_WAV_StreamFill(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    *produced = 0;
    SNDX_FILE* file = stream->file;
    // What remains is measured from the current file position, so a seek decides where the next
    // fill starts.
    const int remaining = stream->datastart + stream->databytes - SNDX_File_Tell(file);
    if (remaining <= 0 || bytes <= 0)
        return false;
    SNDX_WAVDECODER* decoder = (SNDX_WAVDECODER*)stream->codec;
    if (!decoder) {
        // PCM is read in whole frames only.
        int n = bytes < remaining ? bytes : remaining;
        n -= n % stream->framebytes;
        const int itemsize = (stream->mode & SNDX_16BITS) ? 2 : 1;
        int got = n > 0 ? SNDX_File_Read(destination, itemsize, n / itemsize, file) : 0;
        if (got < 0)
            got = 0;
        got -= got % stream->framebytes;
        *produced = got;
        // True only when the whole request was filled; a short final read still reports its bytes
        // through *produced.
        return got == bytes;
    }
    const int decodedblock = decoder->samplesperblock * decoder->channels * 2;
    // Only whole decoded blocks fit in the request; e.g. 4096 bytes with 130-byte mono blocks
    // gives 31 blocks, or 1116 source bytes at blockalign 36. A request smaller than one block
    // produces nothing.
    int blocks = bytes / decodedblock;
    if (blocks > remaining / decoder->blockalign)
        blocks = remaining / decoder->blockalign;
    const int sourcebytes = blocks * decoder->blockalign;
    if (sourcebytes <= 0)
        return false;
    // The source buffer only grows, and is reused across fills.
    if (decoder->sourcesize < sourcebytes) {
        SNDX_MEMFREE(decoder->source);
        decoder->source = (unsigned char*)SNDX_CALLOC(sourcebytes);
        decoder->sourcesize = decoder->source ? sourcebytes : 0;
        if (!decoder->source)
            return false;
    }
    int got = SNDX_File_Read(decoder->source, 1, sourcebytes, file);
    if (got < 0)
        got = 0;
    int decoded = 0;
    // After a short read, only the whole blocks received are decoded.
    if (!SNDX_WAV_Decode(decoder, decoder->source, got, destination, &decoded))
        return false;
    *produced = decoded;
    return decoded == bytes;
}

bool SNDX_WAV_StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    SNDX_WAVDECODER* decoder = (SNDX_WAVDECODER*)stream->codec;
    long long offset;
    if (decoder) {
        // Seeks to the start of the block holding pcm and records how many decoded bytes into it
        // that frame lies; e.g. 65-sample mono blocks of 36 bytes and pcm 200 give offset 108 and
        // skipbytes 10.
        offset = (long long)(pcm / (unsigned)decoder->samplesperblock) * decoder->blockalign;
        stream->skipbytes = (int)(pcm % (unsigned)decoder->samplesperblock) * stream->framebytes;
    } else {
        offset = (long long)pcm * stream->framebytes;
    }
    // A position past the end clamps to the end of the data.
    if (offset > stream->databytes)
        offset = stream->databytes;
    return SNDX_File_Seek(stream->file, stream->datastart + (int)offset, 0) >= 0;
}

// Clears codec after freeing it, so the decoder cannot be freed a second time through the stream.
void SNDX_WAV_StreamClose(SNDX_STREAM* stream)
{
    SNDX_WAV_FreeDecoder((SNDX_WAVDECODER*)stream->codec);
    stream->codec = nullptr;
}
