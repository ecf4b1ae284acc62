/*
 * Reads SXB2 and SXB3 sample banks: a short bank header, a block of per-sample headers (full ones,
 * or one full header followed by short ones, with optional SYNC entries), then each sample's data
 * back to back in header order. SNDX_SXB_Open checks every count and size against the file, builds
 * the bank and reports the first sample's format. SNDX_SXB_LoadBankSample uploads one sample's
 * data in chunks, unpacking IT-compressed data first, or hands an embedded whole file to
 * SNDX_Sample_LoadInternal. SNDX_SXB_OpenStream streams the first sample through the WAV fill and
 * seek callbacks, and SNDX_SXB_SelectSample repoints that stream at another sample of the same
 * format. A thread-local counter bounds how deep banks inside banks may load.
 */
#include "soundlib/src/format_sxb.h"

#include "soundlib/src/format_wav.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

namespace {

// Fixed part of a full sample header; banks of version 0x30001 use the 80-byte form below.
constexpr int SXB_FULLHEADER = 64;
constexpr int SXB_FULLHEADER_30001 = 80;
// A short header holds only the length and the data size, 4 bytes each.
constexpr int SXB_SHORTHEADER = 8;
// One SYNC entry: a 4-byte offset, then a name field of which 255 bytes are copied.
constexpr int SXB_SYNCENTRY = 260;
constexpr int SXB_UPLOADCHUNK = 32768;
// Banks whose samples are whole files may hold banks; this many levels at most.
constexpr int SXB_MAXNESTING = 4;

// Counts the embedded loads or opens running on this thread; thread_local so that loads on other
// threads do not count toward SXB_MAXNESTING.
thread_local int g_nesting = 0;

// Sets the thread's error and returns false, so a caller can return its result directly.
bool Fail(int code)
{
    SNDX_SetError(code);
    return false;
}

// The channels of one sample's stored data.
int Channels(const SNDX_SXBSAMPLE& s)
{
    // Stereo wins over the multichannel bit; a multichannel header with 0 channels gives 0, which
    // Damaged rejects.
    return (s.mode & SNDX_STEREO) ? 2 : ((s.mode & SNDX_MULTICHANNEL) ? s.channels : 1);
}

// Bytes of one sample's decoded data.
long long DecodedBytes(const SNDX_SXBSAMPLE& s)
{
    // IMA ADPCM decodes to 16-bit, so it counts 2 bytes a sample like 16-bit PCM: 1000 stereo IMA
    // samples give 4000 bytes. A multichannel count of 0 is taken as 1 here.
    long long bytes = (long long)s.length * ((s.mode & (SNDX_IMAADPCM | SNDX_16BITS)) ? 2 : 1);
    if (s.mode & SNDX_STEREO)
        bytes *= 2;
    else if (s.mode & SNDX_MULTICHANNEL)
        bytes *= s.channels > 0 ? s.channels : 1;
    return bytes;
}

bool ItCompressed(const SNDX_SXBSAMPLE& s)
{
    // Only the IT compression bits count; the variant bit alone does not make a sample
    // IT-compressed.
    return (s.mode & (SNDX_ITCOMPRESSED & ~SNDX_ITCOMPRESSED_VARIANT)) != 0;
}

// Bytes of one sample's data as PCM of its own width.
long long PcmBytes(const SNDX_SXBSAMPLE& s)
{
    return (long long)s.length * ((s.mode & SNDX_16BITS) ? 2 : 1) * Channels(s);
}

// Bytes of one sample's data as stored (IT-compressed data: as the header
// says, since its blocks have no fixed size).
long long StoredBytes(const SNDX_SXBSAMPLE& s)
{
    // IMA data is stored in blocks of 64 samples of 36 bytes per channel: 100 mono samples need 2
    // blocks, 72 bytes.
    if (ItCompressed(s))
        return s.datasize;
    if (s.mode & SNDX_IMAADPCM)
        return ((long long)s.length + 63) / 64 * 36 * Channels(s);
    return PcmBytes(s);
}

// The bytes of stored data that one upload piece must hold whole: a coded
// block, one frame, or for multichannel samples 32 bytes of each channel.
int PieceUnit(const SNDX_SXBSAMPLE& s)
{
    // Examples: stereo 16-bit PCM gives 4 bytes, stereo IMA 72, a 6-channel multichannel sample
    // 192.
    const int channels = Channels(s);
    if (s.mode & SNDX_IMAADPCM)
        return 36 * channels;
    if (s.mode & SNDX_MULTICHANNEL)
        return channels * 32;
    return ((s.mode & SNDX_16BITS) ? 2 : 1) * channels;
}

// A sample whose data the bank holds (not a whole file) that its own
// header contradicts: no samples, no channels, more data than stored, more
// samples than its compressed data can code (a code takes at least one
// bit), or pieces too large to upload.
bool Damaged(const SNDX_SXBSAMPLE& s)
{
    // A unit over SXB_UPLOADCHUNK would make the upload chunk in SNDX_SXB_LoadBankSample 0 bytes,
    // so its loop would never advance.
    if (s.length < 1 || Channels(s) < 1 || PieceUnit(s) > SXB_UPLOADCHUNK)
        return true;
    // IT compression combined with IMA is refused outright.
    if (ItCompressed(s)
        && ((s.mode & SNDX_IMAADPCM) || (long long)s.length * Channels(s) > (long long)s.datasize * 8))
        return true;
    // The decoded size must fit an int, since SNDX_SXB_Open returns it as one; this bound also
    // keeps length times channels within int for Unpack.
    return StoredBytes(s) > s.datasize || DecodedBytes(s) > 0x7FFFFFFF;
}

// Reads an IT-compressed sample's blocks whole and unpacks them into PCM of
// the sample's own width; *pcm is the caller's to free.
int Unpack(SNDX_FILE* file, const SNDX_SXBSAMPLE& s, unsigned char** pcm)
{
    *pcm = nullptr;
    // Both buffers are taken before anything is read; the packed one is always freed, and the
    // output one only on failure.
    unsigned char* packed = (unsigned char*)SNDX_CALLOC(s.datasize);
    unsigned char* out = (unsigned char*)SNDX_CALLOC(PcmBytes(s));
    int result = SNDX_ERR_NONE;
    if (!packed || !out) {
        result = SNDX_ERR_MEMORY;
    } else if (!SNDX_File_ReadExact(file, packed, (int)s.datasize)) {
        result = SNDX_ERR_FILE_BAD;
    } else {
        const int samples = (int)(s.length * (unsigned)Channels(s));
        // The variant bit picks the decompressor's variant, passed as 0 or 1.
        const int variant = (s.mode & SNDX_ITCOMPRESSED_VARIANT) ? 1 : 0;
        const bool ok = (s.mode & SNDX_16BITS) ? SNDX_IT_Decompress16Ex(packed, (int)s.datasize, out, samples, variant)
                                               : SNDX_IT_Decompress8Ex(packed, (int)s.datasize, out, samples, variant);
        if (!ok)
            result = SNDX_ERR_FILE_BAD;
    }
    // On success *pcm owns the output, with PcmBytes(s) bytes of PCM.
    SNDX_MEMFREE(packed);
    if (result)
        SNDX_MEMFREE(out);
    else
        *pcm = out;
    return result;
}

// A full header starts with its own size (u16, read by the caller); the name sits at 2, and the
// little-endian fields run from 32 to 62. The name gets SNDX_SXB_NAMELEN bytes plus a terminator;
// pan is read as signed.
void ParseFull(const unsigned char* h, SNDX_SXBSAMPLE* s)
{
    memcpy(s->name, h + 2, SNDX_SXB_NAMELEN);
    s->name[SNDX_SXB_NAMELEN] = 0;
    s->length = SNDX_File_U32LE(h + 32);
    s->datasize = SNDX_File_U32LE(h + 36);
    s->loopstart = SNDX_File_U32LE(h + 40);
    s->loopend = SNDX_File_U32LE(h + 44);
    s->mode = SNDX_File_U32LE(h + 48);
    s->frequency = (int)SNDX_File_U32LE(h + 52);
    s->volume = (int)SNDX_File_U16LE(h + 56);
    s->pan = (short)SNDX_File_U16LE(h + 58);
    s->priority = (int)SNDX_File_U16LE(h + 60);
    s->channels = (int)SNDX_File_U16LE(h + 62);
}

}  // namespace

// Null arguments fail with SNDX_ERR_INVALID_PARAM; otherwise the node is linked by
// SNDX_Link_AddBefore relative to head.
bool SNDX_List_Append(SNDX_LINK* head, SNDX_LINK* node)
{
    if (!head || !node)
        return Fail(SNDX_ERR_INVALID_PARAM);
    SNDX_Link_AddBefore(node, head);
    return true;
}

// Works on a half-built bank as well: the arrays come from SNDX_CALLOC, so syncs not yet read are
// null.
void SNDX_SXB_Free(SNDX_SXBBANK* bank)
{
    if (!bank)
        return;
    if (bank->samples)
        for (int i = 0; i < bank->count; i++)
            SNDX_MEMFREE(bank->samples[i].syncs);
    SNDX_MEMFREE(bank->samples);
    SNDX_MEMFREE(bank);
}

bool SNDX_SXB_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* length, int* bytes, SNDX_SXBBANK** bank,
                   int* blocksize, int* dataoffset, SNDX_SYNCLIST* synclist)
{
    *bank = nullptr;
    if (!file)
        return Fail(SNDX_ERR_FILE_NOTFOUND);
    // The file size every declared size is measured against.
    const long long filelength = SNDX_File_BytesLeft(file);
    unsigned char head[24];
    const int got = SNDX_File_Read(head, 1, 24, file);
    const bool v2 = got >= 4 && memcmp(head, "SXB2", 4) == 0;
    const bool v3 = got >= 4 && memcmp(head, "SXB3", 4) == 0;
    if (!v2 && !v3)
        return Fail(SNDX_ERR_FILE_FORMAT);
    // Only a v3 header carries version and flags, so it needs 24 bytes where v2 needs 16.
    if (got < (v2 ? 16 : 24))
        return Fail(SNDX_ERR_FILE_BAD);
    SNDX_SXBBANK* b = (SNDX_SXBBANK*)SNDX_CALLOC(sizeof(SNDX_SXBBANK));
    if (!b)
        return Fail(SNDX_ERR_MEMORY);
    memcpy(b->magic, head, 4);
    b->count = (int)SNDX_File_U32LE(head + 4);
    b->headerbytes = (int)SNDX_File_U32LE(head + 8);
    b->version = v3 ? SNDX_File_U32LE(head + 16) : 0;
    b->flags = v3 ? SNDX_File_U32LE(head + 20) : 0;
    const int headsize = v3 ? 24 : 16;
    const int fixed = b->version == 0x30001 ? SXB_FULLHEADER_30001 : SXB_FULLHEADER;
    const bool shortheaders = (b->flags & SNDX_SXB_SHORTHEADERS) != 0;

    // Every count and size is checked against the file before it sizes anything.
    if (b->count < 1 || b->headerbytes < fixed || b->headerbytes > filelength - headsize
        || (long long)b->count - 1 > (b->headerbytes - fixed) / SXB_SHORTHEADER) {
        SNDX_SXB_Free(b);
        return Fail(SNDX_ERR_FILE_BAD);
    }
    b->dataoffset = headsize + b->headerbytes;
    unsigned char* headers = (unsigned char*)SNDX_CALLOC(b->headerbytes);
    b->samples = (SNDX_SXBSAMPLE*)SNDX_CALLOC(sizeof(SNDX_SXBSAMPLE) * (size_t)b->count);
    if (!headers || !b->samples) {
        SNDX_MEMFREE(headers);
        SNDX_SXB_Free(b);
        return Fail(SNDX_ERR_MEMORY);
    }
    // Headers start right after the bank header; sample data starts right after the headers.
    SNDX_File_Seek(file, headsize, 0);
    int error = SNDX_File_ReadExact(file, headers, b->headerbytes) ? SNDX_ERR_NONE : SNDX_ERR_FILE_BAD;
    long long at = 0;
    long long data = b->dataoffset;
    for (int i = 0; i < b->count && !error; i++) {
        SNDX_SXBSAMPLE* s = &b->samples[i];
        // A short header inherits every field of sample 0 except length and data size; its syncs
        // are cleared so that SNDX_SXB_Free frees sample 0's list only once.
        if (i > 0 && shortheaders) {
            if (at + SXB_SHORTHEADER > b->headerbytes) {
                error = SNDX_ERR_FILE_BAD;
                break;
            }
            *s = b->samples[0];
            s->syncs = nullptr;
            s->synccount = 0;
            s->length = SNDX_File_U32LE(headers + at);
            s->datasize = SNDX_File_U32LE(headers + at + 4);
            at += SXB_SHORTHEADER;
        } else {
            const unsigned char* h = headers + at;
            const long long left = b->headerbytes - at;
            const int size = left >= 2 ? (int)SNDX_File_U16LE(h) : 0;
            // A full header must lie inside the block and declare at least the fixed size.
            if (left < fixed || size < fixed || size > left) {
                error = SNDX_ERR_FILE_BAD;
                break;
            }
            ParseFull(h, s);
            // SYNC entries are read only from full headers of banks without short headers, and
            // only when at least 8 bytes follow the fixed part.
            if ((s->mode & SNDX_SXB_SYNCFLAG) && !shortheaders && size >= fixed + 8
                && memcmp(h + fixed, "SYNC", 4) == 0) {
                // The declared count is clamped to the entries that fit the header: a size of
                // fixed + 8 + 600 holds 2 entries.
                long long count = SNDX_File_U32LE(h + fixed + 4);
                if (count > (size - fixed - 8) / SXB_SYNCENTRY)
                    count = (size - fixed - 8) / SXB_SYNCENTRY;
                if (count > 0) {
                    s->syncs = (SNDX_SXBSYNC*)SNDX_CALLOC(sizeof(SNDX_SXBSYNC) * (size_t)count);
                    if (!s->syncs) {
                        error = SNDX_ERR_MEMORY;
                        break;
                    }
                    s->synccount = (int)count;
                    for (int k = 0; k < count; k++) {
                        const unsigned char* entry = h + fixed + 8 + (long long)k * SXB_SYNCENTRY;
                        s->syncs[k].offset = SNDX_File_U32LE(entry);
                        memcpy(s->syncs[k].name, entry + 4, 255);
                        s->syncs[k].name[255] = 0;
                    }
                }
            }
            // The SYNC flag only marks the header layout, so it is kept out of the mode the sample
            // plays with.
            s->mode &= ~SNDX_SXB_SYNCFLAG;
            // Advancing by the declared size passes over any extra bytes a header carries.
            at += size;
        }
        // Each sample's data must fit what is left of the file after the data before it.
        if (s->datasize > (unsigned long long)(filelength - data)) {
            error = SNDX_ERR_FILE_BAD;
            break;
        }
        s->dataoffset = (int)data;
        data += s->datasize;
    }
    SNDX_MEMFREE(headers);
    const SNDX_SXBSAMPLE* first = b->samples;
    // The 16_28 and 8_14 compressed formats are not this reader's to play.
    if (!error && (first->mode & (SNDX_COMPRESSED_16_28 | SNDX_COMPRESSED_8_14)))
        error = SNDX_ERR_FILE_FORMAT;
    // Only the first sample is checked here; others are checked when loaded or selected.
    if (!error && !(b->flags & SNDX_SXB_EMBEDDED) && Damaged(*first))
        error = SNDX_ERR_FILE_BAD;
    if (error) {
        SNDX_SXB_Free(b);
        return Fail(error);
    }

    unsigned caller = *mode;
    // An IMA bank ignores the caller's force-mono request.
    if (first->mode & SNDX_IMAADPCM)
        caller &= ~SNDX_FORCEMONO;
    if (synclist && first->synccount > 0) {
        for (int k = 0; k < first->synccount; k++)
            if (!SNDX_SyncList_Insert(synclist, first->syncs[k].offset, first->syncs[k].name, 0)) {
                SNDX_SXB_Free(b);
                return false;
            }
    }
    // The first sample's mode, with the caller's loop and hardware bits replacing its own only
    // where the caller gives any; the non-blocking, force-mono and load-memory bits always pass
    // through.
    unsigned out = first->mode;
    const unsigned loopbits = SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI;
    const unsigned hardwarebits = SNDX_HW3D | SNDX_2D | SNDX_HW2D;
    if (caller & loopbits)
        out = (out & ~loopbits) | (caller & loopbits);
    if (caller & hardwarebits)
        out = (out & ~hardwarebits) | (caller & hardwarebits);
    out |= caller & (SNDX_NONBLOCKING | SNDX_FORCEMONO | SNDX_LOADMEMORY);
    *mode = out;
    *frequency = first->frequency;
    *length = (int)first->length;
    *bytes = (int)DecodedBytes(*first);
    const int channels = Channels(*first);
    // Bytes of one coded block: 36 per channel for IMA, else 8 or 16 per channel.
    if (blocksize)
        *blocksize = ((first->mode & SNDX_IMAADPCM) ? 36 : ((first->mode & SNDX_COMPRESSED_8_14) ? 8 : 16)) * channels;
    *dataoffset = first->dataoffset;
    *bank = b;
    return true;
}

SNDX_SAMPLE* SNDX_SXB_LoadBankSample(int index, SNDX_FILE* file, unsigned mode, const SNDX_SXBBANK* bank, int which,
                                     int* error)
{
    const SNDX_SXBSAMPLE& s = bank->samples[which];
    // Multichannel samples drop the hardware and 2D bits before the caller's mode is merged in.
    unsigned samplemode = s.mode;
    if (samplemode & SNDX_MULTICHANNEL)
        samplemode &= ~(SNDX_HW3D | SNDX_2D | SNDX_HW2D);
    samplemode |= mode;
    // A stereo sample forced to mono loses HW3D.
    if ((mode & SNDX_FORCEMONO) && (s.mode & SNDX_STEREO))
        samplemode &= ~SNDX_HW3D;
    SNDX_SAMPLE* sample = nullptr;
    int result = SNDX_ERR_NONE;
    if (bank->flags & SNDX_SXB_EMBEDDED) {
        // The sample's data is a whole file of another format.
        if (g_nesting >= SXB_MAXNESTING || s.datasize < 1) {
            result = SNDX_ERR_FILE_BAD;
        } else {
            SNDX_File_Seek(file, s.dataoffset, 0);
            g_nesting++;
            sample = SNDX_Sample_LoadInternal(index, "sample bank", mode, 0, (int)s.datasize, file);
            g_nesting--;
            if (!sample)
                result = SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_FILE_BAD;
        }
    } else if (Damaged(s)) {
        result = SNDX_ERR_FILE_BAD;
    } else {
        sample = SNDX_Sample_AllocEx(index, (int)s.length, samplemode, s.frequency, s.volume, s.pan, s.priority,
                                     s.channels);
        if (!sample) {
            result = SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY;
        } else {
            // Chunks of at most 32768 bytes that end on whole coded blocks.
            // IT-compressed blocks run across any such chunk: they are
            // unpacked whole first and their PCM is uploaded in chunks.
            SNDX_File_Seek(file, s.dataoffset, 0);
            unsigned char* unpacked = nullptr;
            unsigned datamode = s.mode;
            if (ItCompressed(s)) {
                result = Unpack(file, s, &unpacked);
                // Unpacked data is PCM, so the upload is told the mode without the IT bits.
                datamode &= ~(unsigned)SNDX_ITCOMPRESSED;
            }
            const long long stored = unpacked ? PcmBytes(s) : StoredBytes(s);
            const int channels = Channels(s);
            const int unit = PieceUnit(s);
            // The largest whole number of units within 32768 bytes: with a 72-byte unit, 32760.
            const int chunk = SXB_UPLOADCHUNK - SXB_UPLOADCHUNK % unit;
            // One IMA unit of 36 bytes per channel decodes to 64 samples of 2 bytes per channel;
            // PCM decodes to its own size.
            const long long decodedperunit = (s.mode & SNDX_IMAADPCM) ? 64LL * 2 * channels : unit;
            const int destframe = SNDX_Sample_FrameBytes(sample->mode) * ((sample->mode & SNDX_MULTICHANNEL) ? channels : 1);
            const int sourceframe = ((s.mode & SNDX_16BITS) ? 2 : 1) * channels;
            // A read buffer is needed only when pieces come from the file rather than from
            // unpacked PCM.
            unsigned char* temp = result || unpacked ? nullptr : (unsigned char*)SNDX_CALLOC(chunk);
            if (!result && !unpacked && !temp)
                result = SNDX_ERR_MEMORY;
            long long destoffset = 0;
            for (long long done = 0; !result && done < stored; done += chunk) {
                const int n = (int)(stored - done < chunk ? stored - done : chunk);
                const unsigned char* piece = unpacked ? unpacked + done : temp;
                if (!unpacked && !SNDX_File_ReadExact(file, temp, n)) {
                    result = SNDX_ERR_FILE_BAD;
                    break;
                }
                // Only whole units are uploaded; a tail smaller than a unit ends the loop.
                const int coded = n - n % unit;
                if (coded <= 0)
                    break;
                if (!SNDX_Sample_UploadRange(sample, piece, (int)destoffset, coded, datamode)) {
                    result = SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_BAD;
                    break;
                }
                // The destination may use another width than the source: a stereo IMA chunk of
                // 32760 bytes is 455 blocks and moves the offset by 455 x 256 = 116480 bytes.
                destoffset += (s.mode & SNDX_IMAADPCM) ? coded / unit * decodedperunit
                                                       : (long long)coded / sourceframe * destframe;
            }
            SNDX_MEMFREE(temp);
            SNDX_MEMFREE(unpacked);
            // Loop points are set only when the end lies past the start.
            if (!result && s.loopend > s.loopstart)
                SNDX_Sample_SetLoopPoints(sample, (int)s.loopstart, (int)s.loopend);
        }
    }
    if (sample && !result) {
        SNDX_String_CopyFit(sample->name, s.name, SNDX_SAMPLE_NAMELEN);
    }
    // On any failure the partly filled sample is freed and no sample is returned.
    if (result) {
        if (sample)
            SNDX_Sample_Free(sample);
        *error = result;
        return nullptr;
    }
    *error = SNDX_ERR_NONE;
    return sample;
}

SNDX_SAMPLE* SNDX_SXB_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned bankmode = mode;
    int frequency = 0;
    int length = 0;
    int bytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    SNDX_SXBBANK* bank = nullptr;
    if (!SNDX_SXB_Open(file, &bankmode, &frequency, &length, &bytes, &bank, &blocksize, &dataoffset, nullptr)) {
        *error = SNDX_GetThreadError();
        return nullptr;
    }
    // Only a bank of one sample loads as a sample.
    if (bank->count > 1) {
        SNDX_SXB_Free(bank);
        *error = SNDX_ERR_FILE_FORMAT;
        return nullptr;
    }
    // A sample whose data the bank holds plays at its header's rate; a whole
    // file inside is read by its own reader, which draws the same line.
    if (!(bank->flags & SNDX_SXB_EMBEDDED) && !SNDX_Format_RatePlayable(frequency)) {
        SNDX_SXB_Free(bank);
        *error = SNDX_ERR_FILE_REFUSED;
        return nullptr;
    }
    SNDX_SAMPLE* sample = SNDX_SXB_LoadBankSample(index, file, mode, bank, 0, error);
    SNDX_SXB_Free(bank);
    // The bank is this reader's: what is inside it is tried by no other.
    if (!sample && *error == SNDX_ERR_FILE_FORMAT)
        *error = SNDX_ERR_FILE_REFUSED;
    return sample;
}

namespace {

// Frees the IMA codec, if any, and the bank the stream owns.
void CloseBankStream(SNDX_STREAM* stream)
{
    SNDX_WAV_FreeDecoder((SNDX_WAVDECODER*)stream->codec);
    stream->codec = nullptr;
    SNDX_SXB_Free((SNDX_SXBBANK*)stream->decoder);
    stream->decoder = nullptr;
}

bool PointAt(SNDX_STREAM* stream, const SNDX_SXBSAMPLE& s)
{
    stream->datastart = s.dataoffset;
    stream->databytes = (int)StoredBytes(s);
    stream->lengthpcm = s.length;
    // Length in milliseconds rounded up: 44100 samples at 44100 Hz give 1000, 44101 give 1001.
    stream->lengthms = (int)(((long long)s.length * 1000 + stream->frequency - 1) / stream->frequency);
    return true;
}

}  // namespace

bool SNDX_SXB_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    int frequency = 0;
    int length = 0;
    int bytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    SNDX_SXBBANK* bank = nullptr;
    if (!SNDX_SXB_Open(file, &mode, &frequency, &length, &bytes, &bank, &blocksize, &dataoffset, &stream->synclist)) {
        *error = SNDX_GetThreadError();
        return false;
    }
    const SNDX_SXBSAMPLE& s = bank->samples[0];
    if (bank->flags & SNDX_SXB_EMBEDDED) {
        // The first sample is a whole file: stream it with its own reader.
        bool ok = false;
        if (g_nesting < SXB_MAXNESTING && s.datasize > 0) {
            // The file's window is narrowed to the embedded data, its end inclusive, before the
            // nested open.
            const int base = file->start;
            SNDX_File_SetStart(file, base + s.dataoffset);
            SNDX_File_SetEnd(file, base + s.dataoffset + (int)s.datasize - 1);
            g_nesting++;
            ok = SNDX_Format_OpenStream(stream, file, mode & ~SNDX_FORMAT_BITS);
            g_nesting--;
        }
        SNDX_SXB_Free(bank);
        *error = ok ? SNDX_ERR_NONE : (SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_FILE_BAD);
        // The bank is this reader's: what is inside it is tried by no other.
        if (*error == SNDX_ERR_FILE_FORMAT)
            *error = SNDX_ERR_FILE_REFUSED;
        return ok;
    }
    const int channels = (s.mode & SNDX_STEREO) ? 2 : 1;
    // Multichannel, IT-compressed and delta samples are formats this stream cannot play; an
    // unplayable rate is refused.
    if ((s.mode & SNDX_MULTICHANNEL) || !SNDX_Format_RatePlayable(frequency)
        || (s.mode & (SNDX_ITCOMPRESSED | SNDX_DELTA))) {
        *error = (s.mode & (SNDX_MULTICHANNEL | SNDX_ITCOMPRESSED | SNDX_DELTA)) ? SNDX_ERR_FILE_FORMAT
                                                                                : SNDX_ERR_FILE_REFUSED;
        SNDX_Stream_FreeSyncPoints(&stream->synclist);
        SNDX_SXB_Free(bank);
        return false;
    }
    SNDX_WAVDECODER* codec = nullptr;
    if (s.mode & SNDX_IMAADPCM) {
        codec = (SNDX_WAVDECODER*)SNDX_CALLOC(sizeof(SNDX_WAVDECODER));
        if (!codec) {
            SNDX_Stream_FreeSyncPoints(&stream->synclist);
            SNDX_SXB_Free(bank);
            *error = SNDX_ERR_MEMORY;
            return false;
        }
        // The codec describes IMA blocks of 36 bytes per channel coding 64 samples each.
        codec->tag = 17;
        codec->channels = channels;
        codec->blockalign = 36 * channels;
        codec->samplesperblock = 64;
        // The codec decodes to 16-bit signed PCM, so the stream reports that format.
        mode = (mode & ~(SNDX_IMAADPCM | SNDX_8BITS | SNDX_UNSIGNED)) | SNDX_16BITS | SNDX_SIGNED;
    }
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = channels;
    stream->framebytes = ((mode & SNDX_16BITS) ? 2 : 1) * channels;
    stream->decoder = bank;
    stream->codec = codec;
    // One IMA block decodes to 64 samples x 2 bytes x channels: 256 bytes for stereo.
    stream->blockbytes = codec ? 64 * channels * 2 : stream->framebytes;
    stream->read = SNDX_WAV_StreamFill;
    stream->seek = SNDX_WAV_StreamSeek;
    stream->close = CloseBankStream;
    stream->substream = 0;
    PointAt(stream, s);
    *error = SNDX_ERR_NONE;
    return true;
}

bool SNDX_SXB_SelectSample(SNDX_STREAM* stream, int index)
{
    // The close callback marks a bank stream opened here; embedded opens hand over to another
    // reader and do not match.
    SNDX_SXBBANK* bank = stream->close == CloseBankStream ? (SNDX_SXBBANK*)stream->decoder : nullptr;
    if (!bank || index < 0 || index >= bank->count)
        return Fail(SNDX_ERR_INVALID_PARAM);
    const SNDX_SXBSAMPLE& s = bank->samples[index];
    const SNDX_SXBSAMPLE& current = bank->samples[stream->substream];
    const unsigned format = SNDX_FORMAT_BITS | SNDX_IMAADPCM | SNDX_MULTICHANNEL | SNDX_ITCOMPRESSED | SNDX_DELTA;
    // The new sample must share the current one's format bits and rate, so the stream's frame
    // size, codec and buffers stay valid.
    if ((s.mode & format) != (current.mode & format) || s.frequency != current.frequency || s.length < 1
        || StoredBytes(s) > s.datasize)
        return Fail(SNDX_ERR_INVALID_PARAM);
    // The chosen index becomes the stream's current sample for the next selection's comparison.
    stream->substream = index;
    return PointAt(stream, s);
}
