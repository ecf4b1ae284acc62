/*
 * Opens MPEG audio of layers II and III, bare or inside a WAV file tagged as MPEG, and decodes it
 * either whole into a sample or frame by frame for a stream. Open finds the first frame that a
 * second header confirms, decodes it once to learn the PCM bytes per frame, then either counts
 * every frame (accurate mode, optionally listing their offsets) or estimates the length from the
 * first frame's size. Decoding a frame needs its header decoded first into the same state:
 * DecodeHeader records the body size that DecodeFrame then uses and clears. The decoder tables are
 * built on a start-up thread that JoinTables waits for.
 */
#include "soundlib/src/format_mpeg.h"

#include "soundlib/src/format_wav.h"
#include "soundlib/src/mpeg_decoder.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"

#include <cstdlib>
#include <cstring>

namespace {

// WAV format tags that mark MPEG data; a WAV file with any other tag fails the open.
constexpr int WAV_TAG_MPEG = 80;
constexpr int WAV_TAG_MPEGLAYER3 = 85;
// Byte positions tried for the first frame; a false sync starts the count again.
constexpr int MPEG_SEARCHPOSITIONS = 4096;
// The value the open reports for the stream opener.
constexpr int MPEG_FIXEDVALUE = 5000;
// Entries added to a frame-offset list each time it fills.
constexpr int MPEG_LISTGROWTH = 4096;

// Sample rates by rateindex: 0-2 for MPEG-1, 3-5 for MPEG-2 (low rate), 6-8 for MPEG-2.5.
const int kRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
// kbit/s by [low-rate][layer - 1][index]; index 15 is not a bitrate.
const short kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// The stream side of an open MPEG file.
struct MPEG_STREAMDECODER {
    SNDX_MPEG_STATE* state;
    // Offsets of every frame, filled only when the stream was opened in accurate mode; seeks then
    // land exactly.
    SNDX_MPEG_FRAMELIST frames;
    // Byte position where the MPEG data stops; frames are not looked for past it.
    int dataend;
    // PCM bytes of one frame as the first frame decoded; frames decoding to another size are
    // dropped.
    int framepcm;
    bool slide;   // the next frame is searched for and confirmed
    unsigned char frame[4 + MPEG_MAXBODY + 4];
    alignas(16) unsigned char pcm[MPEG_MAXFRAMEPCM];
};

// Absolute seek, then an exact read; a short read counts as failure.
bool ReadAt(SNDX_FILE* file, int position, unsigned char* buffer, int bytes)
{
    return SNDX_File_Seek(file, position, 0) >= 0 && SNDX_File_Read(buffer, 1, bytes, file) == bytes;
}

// Only the 11 sync bits are checked, not that the rest forms a valid header.
bool LooksLikeSync(const unsigned char* bytes)
{
    return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// Reads ahead in blocks for the first-frame search.
struct Window {
    SNDX_FILE* file;
    int start;
    int fill;
    unsigned char data[8192];

    // Four bytes at `position` (false past the data).
    bool Get(int position, unsigned char* out)
    {
        // Reloads from position whenever the four bytes are not wholly in the loaded block, so a
        // forward scan reloads about once per 8188 bytes; this moves the file position, so callers
        // reading the file directly must seek again.
        if (position < start || position + 4 > start + fill) {
            start = position;
            SNDX_File_Seek(file, position, 0);
            const int got = SNDX_File_Read(data, 1, (int)sizeof(data), file);
            fill = got > 0 ? got : 0;
            if (fill < 4)
                return false;
        }
        memcpy(out, data + (position - start), 4);
        return true;
    }
};

// Finds the next frame at or after the file's position, before `end`.
// With `trustfirst` a header at the position itself is taken as it is; a
// header found after sliding must be followed by a sync pattern one body
// later. Leaves the file after the header.
bool NextFrame(SNDX_FILE* file, SNDX_MPEG_STATE* state, int end, bool trustfirst, unsigned char* head, int* body)
{
    int position = SNDX_File_Tell(file);
    bool first = true;
    while (position + 4 <= end) {
        if (!ReadAt(file, position, head, 4))
            return false;
        int size = 0;
        // A decoded header also sets the state's frame size, which DecodeFrame then relies on.
        if (SNDX_MPEG_DecodeHeader(state, head, nullptr, nullptr, &size)) {
            const int next = position + 4 + size;
            // Only the starting position may be trusted; once the search has slid, every candidate
            // needs confirmation.
            bool good = first && trustfirst;
            if (!good) {
                unsigned char after[4];
                // A frame whose end leaves no room for four more bytes only has to end within the
                // data.
                if (next + 4 <= end)
                    good = ReadAt(file, next, after, 4) && LooksLikeSync(after);
                else
                    good = next <= end;  // the last frame of the data
            }
            if (good) {
                // Back to just after the header, since the confirming read moved the file.
                SNDX_File_Seek(file, position + 4, 0);
                *body = size;
                return true;
            }
        }
        first = false;
        position++;
    }
    return false;
}

bool GrowList(SNDX_MPEG_FRAMELIST* list)
{
    // Grows by a fixed step; on failure the old offsets and capacity stay as they were.
    const int capacity = list->capacity + MPEG_LISTGROWTH;
    int* grown = (int*)SNDX_REALLOC(list->offsets, (size_t)capacity * sizeof(int));
    if (!grown)
        return false;
    list->offsets = grown;
    list->capacity = capacity;
    return true;
}

// Decodes the next frame of a stream into its PCM buffer: the PCM bytes,
// 0 for a frame that gave nothing, -1 at the data's end.
int DecodeNext(MPEG_STREAMDECODER* decoder, SNDX_FILE* file)
{
    int body = 0;
    // Slides only for the first frame after an estimated seek; later frames follow one another
    // exactly.
    if (!NextFrame(file, decoder->state, decoder->dataend, !decoder->slide, decoder->frame, &body))
        return -1;
    if (SNDX_File_Read(decoder->frame + 4, 1, body, file) != body)
        return -1;
    decoder->slide = false;
    int bytes = 0;
    if (!SNDX_MPEG_DecodeFrame(decoder->state, decoder->frame, decoder->pcm, &bytes))
        return 0;
    return bytes;
}

bool StreamRead(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    MPEG_STREAMDECODER* decoder = (MPEG_STREAMDECODER*)stream->decoder;
    *produced = 0;
    // Whole frames only: with framepcm 4608 and bytes 10000, two frames fill 9216 bytes, and a
    // request under one frame produces nothing. At the data's end it returns false with what was
    // produced kept in produced.
    while (*produced + decoder->framepcm <= bytes) {
        const int got = DecodeNext(decoder, stream->file);
        if (got < 0)
            return false;
        // A frame of another shape (a change of channels) is left out.
        if (got == decoder->framepcm) {
            memcpy((unsigned char*)destination + *produced, decoder->pcm, (size_t)got);
            *produced += got;
        }
    }
    return true;
}

bool StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    MPEG_STREAMDECODER* decoder = (MPEG_STREAMDECODER*)stream->decoder;
    // Sample frames per MPEG frame, e.g. 4608 / 4 = 1152 for 16-bit stereo.
    const int perframe = decoder->framepcm / stream->framebytes;
    if (perframe < 1)
        return false;
    const unsigned index = pcm / (unsigned)perframe;
    // Frames before the target warm the decoder up: one for the filters'
    // overlap, and before it as many as the bit reservoir (up to 511 bytes
    // of main data) may reach back over; two at least.
    const long long frames = stream->lengthpcm / (unsigned)perframe;
    const long long average = frames > 0 ? stream->databytes / frames : 0;
    unsigned back = 2;
    // back is one frame plus enough frames, counting average - 32 bytes each, to cover
    // MPEG_RESERVOIR bytes, rounded up; a file averaging 32 bytes a frame or less keeps 2.
    if (average > 32)
        back = 1 + (unsigned)((MPEG_RESERVOIR + average - 33) / (average - 32));
    if (back < 2)
        back = 2;
    // Near the start there are fewer frames to warm up with: seeking into frame 1 starts at frame
    // 0.
    if (back > index)
        back = index;
    const unsigned target = index - back;
    long long position;
    if (decoder->frames.offsets) {
        // With the offset list the target is exact; a target past the listed frames goes to the
        // data's end, where reading stops.
        position = target < (unsigned)decoder->frames.count ? decoder->frames.offsets[target] : decoder->dataend;
        decoder->slide = false;
    } else {
        position = stream->datastart;
        // Without it the position is interpolated over the data (target 100 of 1000 frames in
        // 418000 bytes lands 41800 bytes in) and the next read slides to a confirmed frame; target
        // 0 is the first frame itself.
        if (frames > 0)
            position += (long long)target * stream->databytes / frames;
        decoder->slide = target > 0;
    }
    if (position > decoder->dataend)
        position = decoder->dataend;
    // Clears overlap and reservoir so history from before the seek does not leak into the warm-up
    // frames.
    SNDX_MPEG_ResetState(decoder->state);
    // PCM to drop after the seek: pcm 5000 at 1152 a frame is frame 4 plus 392; with back 2
    // decoding starts at frame 2 (sample 2304) and skips (2304 + 392) * 4 = 10784 bytes of stereo.
    stream->skipbytes = (int)((back * (unsigned)perframe + pcm % (unsigned)perframe) * (unsigned)stream->framebytes);
    return SNDX_File_Seek(stream->file, (int)position, 0) >= 0;
}

void StreamClose(SNDX_STREAM* stream)
{
    MPEG_STREAMDECODER* decoder = (MPEG_STREAMDECODER*)stream->decoder;
    if (!decoder)
        return;
    SNDX_MPEG_FreeState(decoder->state);
    SNDX_MPEG_FreeFrameList(&decoder->frames);
    SNDX_MEMFREE(decoder);
    // Cleared so a second close does nothing.
    stream->decoder = nullptr;
}

}  // namespace

namespace {

// The thread building the tables at start-up, while it has not been joined.
void* g_tableBuilder = nullptr;

unsigned int BuildTablesThread(void*)
{
    MPEG_BuildTables();
    return 0;
}

}  // namespace

bool SNDX_MPEG_InitTables()
{
    // Built beside the rest of start-up; whatever decodes first waits for
    // them (they are built once). Built here when no thread can be had, and
    // when the library runs without real time (its threads are not joined).
    if (SNDX_IsNonRealtime()) {
        MPEG_BuildTables();
        return true;
    }
    // Only a call finding no thread makes one; the exit-time join is registered once, on the first
    // call that gets this far with a thread.
    if (!g_tableBuilder)
        g_tableBuilder = SNDX_Thread_Create("SNDX MPEG tables", BuildTablesThread, nullptr, SNDX_THREAD_PRIORITY_NORMAL, 0);
    if (!g_tableBuilder) {
        MPEG_BuildTables();
        return true;
    }
    // A program that ends without closing the library must not end while
    // the thread still writes the tables. Registered after the thread was
    // made, so that this runs before whatever making it set up goes.
    static const bool joinedAtExit = std::atexit([] { SNDX_MPEG_JoinTables(); }) == 0;
    (void)joinedAtExit;
    return true;
}

void SNDX_MPEG_JoinTables()
{
    // Clearing the handle makes later calls, including the one at exit, do nothing.
    if (g_tableBuilder) {
        SNDX_Thread_Join(g_tableBuilder);
        g_tableBuilder = nullptr;
    }
}

SNDX_MPEG_STATE* SNDX_MPEG_AllocState()
{
    MPEG_BuildTables();
    SNDX_MPEG_STATE* state = (SNDX_MPEG_STATE*)SNDX_CALLOC(sizeof(SNDX_MPEG_STATE));
    if (!state)
        return nullptr;
    // -1 marks that no frame has been decoded yet; the zeroed lockedlayer lets the first header
    // decoded choose the layer.
    state->prevframesize = -1;
    MPEG_ResetSynthesis(state);
    return state;
}

bool SNDX_MPEG_FreeState(SNDX_MPEG_STATE* state)
{
    if (!state)
        return false;
    SNDX_MEMFREE(state);
    return true;
}

bool SNDX_MPEG_ResetState(SNDX_MPEG_STATE* state)
{
    if (!state)
        return false;
    // Clears decoding history only; the locked layer and last header stay, so a seek keeps to the
    // same layer.
    memset(state->overlap, 0, sizeof(state->overlap));
    memset(state->spectrum, 0, sizeof(state->spectrum));
    memset(state->hybrid, 0, sizeof(state->hybrid));
    memset(state->fraction, 0, sizeof(state->fraction));
    MPEG_ResetSynthesis(state);
    state->reservoirbytes = 0;
    state->prevframesize = -1;
    state->framesize = 0;
    return true;
}

void SNDX_MPEG_ClearLayerLock(SNDX_MPEG_STATE* state)
{
    // With the lock cleared the next header of either layer is accepted and locks again.
    if (state)
        state->lockedlayer = 0;
}

int SNDX_MPEG_DecodeHeader(SNDX_MPEG_STATE* state, const unsigned char* bytes, int* frequency, int* channels,
                           int* bodysize)
{
    if (!state || !bytes)
        return 0;
    // Header read big-endian; its top 11 bits must be the sync.
    const unsigned h = ((unsigned)bytes[0] << 24) | ((unsigned)bytes[1] << 16) | ((unsigned)bytes[2] << 8) | bytes[3];
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return 0;
    SNDX_MPEG_HEADER header;
    memset(&header, 0, sizeof(header));
    // Bit 20 set: MPEG-1 (bit 19 set, lsf 0) or MPEG-2 (lsf 1); bit 20 clear: MPEG-2.5 when bit 19
    // is also clear.
    if (h & (1u << 20)) {
        header.lsf = 1 - (int)((h >> 19) & 1);
        header.mpeg25 = 0;
    } else {
        // Version bits 01 are reserved.
        if (h & (1u << 19))
            return 0;
        header.lsf = 1;
        header.mpeg25 = 1;
    }
    // Layer bits 01 give layer 3, 10 layer 2; 11 (layer I) and 00 are refused.
    header.layer = 4 - (int)((h >> 17) & 3);
    if (header.layer != 2 && header.layer != 3)
        return 0;
    // Once a layer is locked, headers of the other layer are refused as false syncs.
    if (state->lockedlayer && header.layer != state->lockedlayer)
        return 0;
    if (((h >> 10) & 3) == 3)
        return 0;
    // E.g. MPEG-2 with rate bits 01: 1 + 3 = 4, 24000 Hz; MPEG-2.5 with bits 10: 2 + 6 = 8, 8000
    // Hz.
    header.rateindex = (int)((h >> 10) & 3) + (header.mpeg25 ? 6 : 3 * header.lsf);
    header.protection = 1 - (int)((h >> 16) & 1);
    header.bitrateindex = (int)((h >> 12) & 15);
    header.padding = (int)((h >> 9) & 1);
    header.privatebit = (int)((h >> 8) & 1);
    header.mode = (int)((h >> 6) & 3);
    header.modeext = (int)((h >> 4) & 3);
    header.copyright = (int)((h >> 3) & 1);
    header.original = (int)((h >> 2) & 1);
    header.emphasis = (int)(h & 3);
    header.channels = header.mode == 3 ? 1 : 2;
    const int bitrate = kBitrates[header.lsf][header.layer - 1][header.bitrateindex];
    // Bitrate indexes 0 and 15 map to 0 and are refused, so free-format streams are not read.
    if (bitrate == 0)
        return 0;
    const int rate = kRates[header.rateindex];
    int size;
    if (header.layer == 2) {
        MPEG_Layer2Select(&header, bitrate);
        // Body bytes, the 4 header bytes excluded; layer II keeps the full 144000 factor at low
        // rates.
        size = bitrate * 144000 / rate + header.padding - 4;
    } else {
        // E.g. MPEG-1 at 128 kbit/s, 44100 Hz: 18432000 / 44100 = 417, so 413 body bytes unpadded;
        // low-rate frames halve, 64 kbit/s at 22050 Hz giving 208 - 4 = 204.
        size = bitrate * 144000 / (rate << header.lsf) + header.padding - 4;
    }
    // The body must fit the frame buffer (MPEG 2.5 layer II frames reach
    // 2880 bytes).
    if (size < 16 || size > MPEG_MAXBODY)
        return 0;
    header.framesize = size;
    // The mask drops the protection, bitrate and padding bits, so bitrate changes alone do not set
    // changed; any other difference does, as does the first header in a fresh state, whose
    // lastheader is zero.
    header.changed = (state->lastheader & 0xFFFE0DFFu) != (h & 0xFFFE0DFFu);
    state->header = header;
    state->framesize = size;
    state->lastheader = h;
    if (!state->lockedlayer)
        state->lockedlayer = header.layer;
    if (frequency)
        *frequency = rate;
    if (channels)
        *channels = header.channels;
    if (bodysize)
        *bodysize = size;
    return 1;
}

int SNDX_MPEG_DecodeFrame(SNDX_MPEG_STATE* state, const unsigned char* frame, void* output, int* bytes)
{
    if (bytes)
        *bytes = 0;
    if (!state || !frame || !output)
        return 0;
    // With no header size pending, the frame itself must start with a valid header.
    if (state->framesize == 0 && !SNDX_MPEG_DecodeHeader(state, frame, nullptr, nullptr, nullptr))
        return 0;
    const int size = state->framesize;
    // Bodies alternate between two buffers, each with MPEG_RESERVOIR bytes of room in front, so
    // this body does not overwrite the previous one.
    state->half ^= 1;
    unsigned char* body = state->buffer[state->half] + MPEG_RESERVOIR;
    memcpy(body, frame + 4, (size_t)size);
    // The bit reader may look a few bytes past the body.
    memset(body + size, 0, MPEG_HALFPAD);
    // A protected frame's 2 CRC bytes follow the header and are skipped, not checked.
    const int crc = state->header.protection ? 2 : 0;
    short* pcm = (short*)output;
    int produced;
    if (state->header.layer == 3)
        produced = MPEG_DecodeLayer3(state, body + crc, size - crc, pcm);
    else
        produced = MPEG_DecodeLayer2(state, body + crc, size - crc, pcm);
    state->prevframesize = size;
    // Cleared so the next call needs a new header decoded first, or decodes it from its own frame.
    state->framesize = 0;
    if (bytes)
        *bytes = produced;
    // Succeeds even when the layer decoder produced no PCM; callers judge by bytes.
    return 1;
}

unsigned SNDX_MPEG_ScanFrames(SNDX_FILE* file, int bytelength, int pcmperframe, SNDX_MPEG_FRAMELIST* list)
{
    if (!file)
        return 0;
    // A separate zeroed state, so counting does not disturb the caller's decoder.
    SNDX_MPEG_STATE* scratch = (SNDX_MPEG_STATE*)SNDX_CALLOC(sizeof(SNDX_MPEG_STATE));
    if (!scratch)
        return 0;
    const int start = SNDX_File_Tell(file);
    int position = start;
    unsigned long long total = 0;
    bool failed = false;
    // Frames are counted the way the decoder walks them: a header right
    // after the previous frame is taken, one found by sliding over other
    // bytes must be followed by a sync pattern (or end the data).
    bool slid = false;
    // The window reads on its own; the file's position is restored at the end.
    Window window = {file, 0, 0, {}};
    while (position < bytelength) {
        unsigned char head[4];
        if (!window.Get(position, head))
            break;
        // The layer lock is cleared each time, so a header of either layer counts.
        scratch->lockedlayer = 0;
        int size = 0;
        bool take = SNDX_MPEG_DecodeHeader(scratch, head, nullptr, nullptr, &size) && position + 4 + size <= bytelength;
        // After sliding, a following sync is required when four more bytes exist; otherwise a
        // frame ending within the data is taken.
        if (take && slid && position + 4 + size + 4 <= bytelength) {
            unsigned char after[4];
            take = window.Get(position + 4 + size, after) && LooksLikeSync(after);
        }
        if (take) {
            slid = false;
            if (list) {
                if (list->count >= list->capacity && !GrowList(list)) {
                    SNDX_SetError(SNDX_ERR_MEMORY);
                    failed = true;
                    break;
                }
                list->offsets[list->count++] = position;
            }
            // total is PCM bytes, pcmperframe counted for every frame.
            total += (unsigned)pcmperframe;
            position += 4 + size;
        } else {
            position++;
            slid = true;
        }
    }
    SNDX_MEMFREE(scratch);
    SNDX_File_Seek(file, start, 0);
    // A total beyond an int, or a memory failure, returns 0 like an empty scan.
    if (failed || total > 0x7FFFFFFFull)
        return 0;
    return (unsigned)total;
}

bool SNDX_MPEG_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* datalength, int* decodedlength,
                    SNDX_MPEG_STATE** stateout, int* fixedvalue, int* dataoffset, int* lengthms,
                    SNDX_MPEG_FRAMELIST* list, SNDX_LOOPINFO* loop, SNDX_SYNCLIST* synclist)
{
    *stateout = nullptr;
    if (!file) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    if (!state) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    *datalength = 0;
    *dataoffset = 0;
    // Lets the WAV reader fill a loop that is thrown away when the caller asked for none.
    SNDX_LOOPINFO noloop = {};
    if (!loop)
        loop = &noloop;
    SNDX_File_Seek(file, 0, 0);
    unsigned char* fmt = nullptr;
    int fmtsize = 0;
    int offset = 0;
    int length = 0;
    int fact = 0;
    bool fromfile = true;
    // A WAV file limits the data to its data chunk; any other file is taken as bare MPEG from byte
    // 0 to its end.
    if (SNDX_WAV_ReadChunks(file, &fmt, &fmtsize, &offset, &length, &fact, synclist, loop)) {
        const int tag = (int)SNDX_File_U16LE(fmt);
        SNDX_MEMFREE(fmt);
        if (tag != WAV_TAG_MPEG && tag != WAV_TAG_MPEGLAYER3) {
            if (synclist)
                SNDX_Stream_FreeSyncPoints(synclist);
            SNDX_MPEG_FreeState(state);
            SNDX_SetError(SNDX_ERR_FILE_FORMAT);
            return false;
        }
        *dataoffset = offset;
        *datalength = length;
        fromfile = false;
    } else {
        loop->set = false;
        *datalength = SNDX_File_Seek(file, 0, 2);
        if (*datalength < 0)
            *datalength = 0;
    }
    const int end = *dataoffset + *datalength;

    // The first frame: a header followed one body later by another one.
    Window window = {file, 0, 0, {}};
    int position = *dataoffset;
    int tried = 0;
    int first = -1;
    unsigned char head[4];
    // Stops also at the data's end or when the window cannot read four bytes.
    while (tried < MPEG_SEARCHPOSITIONS && position + 4 <= end && window.Get(position, head)) {
        state->lockedlayer = 0;
        int size = 0;
        if (SNDX_MPEG_DecodeHeader(state, head, nullptr, nullptr, &size)) {
            unsigned char next[4];
            const int nextposition = position + 4 + size;
            // Decoding the second header overwrites the state and, with the layer now locked,
            // demands the same layer; the first header is put back.
            const SNDX_MPEG_HEADER found = state->header;
            const bool confirmed = nextposition + 4 <= end && window.Get(nextposition, next)
                                   && SNDX_MPEG_DecodeHeader(state, next, nullptr, nullptr, nullptr);
            state->header = found;
            state->framesize = found.framesize;
            if (confirmed) {
                first = position;
                break;
            }
            tried = 0;
        }
        tried++;
        position++;
    }
    // No confirmed pair, as in a file of a single frame, fails with a format error.
    if (first < 0) {
        if (synclist)
            SNDX_Stream_FreeSyncPoints(synclist);
        SNDX_MPEG_FreeState(state);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const SNDX_MPEG_HEADER header = state->header;
    const int channels = header.channels;
    const int rate = kRates[header.rateindex];
    *mode = (*mode & ~(SNDX_8BITS | SNDX_MONO | SNDX_STEREO | SNDX_UNSIGNED)) | SNDX_16BITS | SNDX_SIGNED
            | (channels == 1 ? SNDX_MONO : SNDX_STEREO);
    *frequency = rate;

    // One frame decoded tells the PCM bytes per frame.
    state->prevframesize = -1;
    unsigned char frame[4 + MPEG_MAXBODY];
    alignas(16) unsigned char pcm[MPEG_MAXFRAMEPCM];
    int framepcm = 0;
    // Trial decode of the first frame, only to learn its PCM size.
    if (ReadAt(file, first, frame, 4 + header.framesize)) {
        state->framesize = header.framesize;
        SNDX_MPEG_DecodeFrame(state, frame, pcm, &framepcm);
    }
    if (framepcm <= 0)
        framepcm = channels == 1 ? 2304 : 4608;
    state->framepcm = framepcm;
    // Frame bytes rounded up to even: a 413-byte body gives 417, then 418.
    const int framelength = (header.framesize + 4 + 1) & ~1;

    long long total;
    if (*mode & SNDX_MPEG_ACCURATE) {
        SNDX_File_Seek(file, first, 0);
        total = SNDX_MPEG_ScanFrames(file, end, framepcm, list);
        if (total == 0) {
            if (synclist)
                SNDX_Stream_FreeSyncPoints(synclist);
            SNDX_MPEG_FreeState(state);
            // A memory error from the scan is kept; any other empty scan is a format error.
            if (SNDX_GetThreadError() != SNDX_ERR_MEMORY)
                SNDX_SetError(SNDX_ERR_FILE_FORMAT);
            return false;
        }
        // Kept so LoadSample need not scan again.
        state->pcmbytes = (unsigned)total;
    } else {
        // Estimate from the first frame alone, exact only when every frame has its size: 4608 *
        // 4180000 / 418 = 46080000 bytes.
        total = (long long)framepcm * (end - first) / framelength;
        if (total > 0x7FFFFFFF)
            total = 0x7FFFFFFF;
    }
    *decodedlength = (int)total;
    if (lengthms)
        *lengthms = (int)(total / 2 / channels * 1000 / rate);
    if (fixedvalue)
        *fixedvalue = MPEG_FIXEDVALUE;
    // The trial decode's history is dropped; layer and header are set back to the first frame's.
    SNDX_MPEG_ResetState(state);
    state->lockedlayer = header.layer;
    state->header = header;
    // The data runs from the first frame.
    (void)fromfile;
    *dataoffset = first;
    *datalength = end - first;
    // Left at the first frame, where decoding starts.
    SNDX_File_Seek(file, first, 0);
    *stateout = state;
    return true;
}

// Leaves an empty list that can be filled again.
void SNDX_MPEG_FreeFrameList(SNDX_MPEG_FRAMELIST* list)
{
    if (!list)
        return;
    SNDX_MEMFREE(list->offsets);
    list->offsets = nullptr;
    list->count = 0;
    list->capacity = 0;
}

SNDX_SAMPLE* SNDX_MPEG_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned datamode = mode;
    int frequency = 0;
    int datalength = 0;
    int decodedlength = 0;
    int fixedvalue = 0;
    int dataoffset = 0;
    int lengthms = 0;
    SNDX_LOOPINFO loop = {};
    SNDX_MPEG_STATE* state = nullptr;
    if (!SNDX_MPEG_Open(file, &datamode, &frequency, &datalength, &decodedlength, &state, &fixedvalue, &dataoffset,
                        &lengthms, nullptr, &loop, nullptr)) {
        *error = SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_FORMAT;
        return nullptr;
    }
    const int channels = (datamode & SNDX_STEREO) ? 2 : 1;
    const int end = dataoffset + datalength;
    // Counted already in accurate mode; otherwise counted now, since the sample's size must be
    // exact.
    unsigned total = state->pcmbytes;
    if (!total) {
        SNDX_File_Seek(file, dataoffset, 0);
        total = SNDX_MPEG_ScanFrames(file, end, state->framepcm, nullptr);
    }
    // Sample frames: PCM bytes over 2 bytes per channel.
    const int frames = (int)(total / 2 / (unsigned)channels);
    if (frames < 1) {
        SNDX_MPEG_FreeState(state);
        *error = SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_FORMAT;
        return nullptr;
    }
    SNDX_SAMPLE* sample = SNDX_Sample_AllocForData(index, frames, mode, datamode, frequency);
    if (!sample) {
        SNDX_MPEG_FreeState(state);
        *error = SNDX_GetThreadError();
        return nullptr;
    }
    sample->decoder = state;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    const int bytes = SNDX_Sample_ByteLength(sample);
    int result = SNDX_ERR_NONE;
    // The whole sample must lock as one contiguous range.
    if (!SNDX_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) || !p1 || (int)l1 < bytes) {
        result = SNDX_ERR_MEMORY;
    } else {
        unsigned char* out = (unsigned char*)p1;
        int written = 0;
        unsigned char frame[4 + MPEG_MAXBODY];
        alignas(16) unsigned char pcm[MPEG_MAXFRAMEPCM];
        bool slide = false;
        SNDX_File_Seek(file, dataoffset, 0);
        while (written < bytes) {
            int body = 0;
            if (!NextFrame(file, state, end, !slide, frame, &body))
                break;
            if (SNDX_File_Read(frame + 4, 1, body, file) != body)
                break;
            slide = false;
            int got = 0;
            // Straight into the sample while a frame of any shape fits.
            const bool inplace = bytes - written >= MPEG_MAXFRAMEPCM;
            // Frames of another PCM size are skipped, as in the stream; decoded in place, they are
            // overwritten by the next frame.
            if (!SNDX_MPEG_DecodeFrame(state, frame, inplace ? out + written : pcm, &got) || got != state->framepcm)
                continue;
            // Only the part that fits is copied from the spare buffer.
            const int n = got < bytes - written ? got : bytes - written;
            if (!inplace)
                memcpy(out + written, pcm, (size_t)n);
            written += n;
        }
        if (written < bytes) {
            // Frames the scan counted but the decode could not use: the
            // sample is cut to what was decoded.
            void* decoded = written > 0 ? SNDX_CALLOC(written) : nullptr;
            if (decoded)
                memcpy(decoded, out, (size_t)written);
            SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
            sample->decoder = nullptr;
            SNDX_Sample_Free(sample);
            sample = nullptr;
            const int framebytes = 2 * channels;
            // Less than one sample frame decoded is a format error; a failed copy is a memory
            // error.
            if (written < framebytes)
                result = SNDX_ERR_FILE_FORMAT;
            else if (!decoded)
                result = SNDX_ERR_MEMORY;
            else if (!(sample = SNDX_Sample_AllocForData(index, written / framebytes, mode, datamode, frequency)))
                result = SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY;
            else if (!SNDX_Sample_UploadRange(sample, decoded, 0, written / framebytes * framebytes, datamode))
                result = SNDX_GetThreadError() ? SNDX_GetThreadError() : SNDX_ERR_MEMORY;
            SNDX_MEMFREE(decoded);
        } else {
            SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
        }
    }
    if (sample)
        sample->decoder = nullptr;
    SNDX_MPEG_FreeState(state);
    if (result) {
        SNDX_Sample_Free(sample);
        *error = result;
        return nullptr;
    }
    // Loop points from the WAV file are applied, and looping turned on unless the mode turns it
    // off.
    if (loop.set && SNDX_Sample_SetLoopPoints(sample, (int)loop.start, (int)loop.end) && !(mode & SNDX_LOOP_OFF))
        SNDX_Sample_SetMode(sample, SNDX_LOOP_NORMAL);
    *error = SNDX_ERR_NONE;
    return sample;
}

bool SNDX_MPEG_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    // Allocated before the open so accurate mode can list frame offsets straight into it.
    MPEG_STREAMDECODER* decoder = (MPEG_STREAMDECODER*)SNDX_CALLOC(sizeof(MPEG_STREAMDECODER));
    if (!decoder) {
        *error = SNDX_ERR_MEMORY;
        return false;
    }
    int frequency = 0;
    int datalength = 0;
    int decodedlength = 0;
    int fixedvalue = 0;
    int dataoffset = 0;
    int lengthms = 0;
    SNDX_LOOPINFO loop = {};
    SNDX_MPEG_STATE* state = nullptr;
    if (!SNDX_MPEG_Open(file, &mode, &frequency, &datalength, &decodedlength, &state, &fixedvalue, &dataoffset,
                        &lengthms, (mode & SNDX_MPEG_ACCURATE) ? &decoder->frames : nullptr, &loop,
                        &stream->synclist)) {
        // The open frees the sync points and its state on failure; only the list and decoder
        // remain here.
        SNDX_MPEG_FreeFrameList(&decoder->frames);
        SNDX_MEMFREE(decoder);
        *error = SNDX_GetThreadError();
        return false;
    }
    decoder->state = state;
    decoder->dataend = dataoffset + datalength;
    decoder->framepcm = state->framepcm;
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = (mode & SNDX_STEREO) ? 2 : 1;
    stream->framebytes = 2 * stream->channels;
    // Length in sample frames: PCM bytes over 2 bytes per channel.
    stream->lengthpcm = (unsigned)decodedlength / (unsigned)stream->framebytes;
    stream->lengthms = lengthms;
    // Starts at the first confirmed frame, as the open reported.
    stream->datastart = dataoffset;
    stream->databytes = datalength;
    stream->decoder = decoder;
    // One frame's PCM, the smallest request StreamRead can fill.
    stream->blockbytes = decoder->framepcm;
    stream->read = StreamRead;
    stream->seek = StreamSeek;
    stream->close = StreamClose;
    *error = SNDX_ERR_NONE;
    return true;
}
