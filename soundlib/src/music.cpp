/*
 * Manages song playback for the sound library: loading songs by trying each format loader in turn,
 * handing out library channels as song voices, driving each playing song's tick routine from the
 * mixer, and timing song callbacks to when the output is heard. SNDX_Music_MixSongs is the centre:
 * per mix block it fires callbacks whose stamps the listener has reached, runs ticks and mixes in
 * tick-sized pieces, then records the song clock and position in the block's entry of
 * song->blocks. QueueCall stamps callbacks with song time, and FireRing later fires them once
 * HeardClock reaches that time. Song-list and voice changes happen under SNDX_Software_Lock,
 * because the mixer walks the same lists.
 */
#include "soundlib/src/music.h"

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sndx_time.h"
#include "soundlib/src/sound_software.h"
#include "soundlib/x86common/src/mixer.h"

#include <atomic>
#include <cstring>

// Entry 0 is 0 and counts as out of range in SNDX_Music_NotePeriod; from entry 1 on, each row of
// twelve is half the row before (27392 against 13696), which NotePeriod relies on to step whole
// octaves.
const int SNDX_Music_PeriodTable[SNDX_MUSIC_PERIODS] = {
    0,
    27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14496,
    13696, 12928, 12192, 11520, 10848, 10240, 9664, 9120, 8608, 8128, 7680, 7248,
    6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3624,
    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 169, 160, 151, 142, 134, 127, 120, 113,
    107, 101, 95, 90, 84, 80, 75, 71, 67, 63, 60, 56,
    53, 50, 47, 45, 42, 40, 37, 35, 33, 31, 30, 28,
    26, 25, 23, 22, 21, 20, 18, 17, 16, 15, 15, 14,
};

const unsigned char SNDX_Music_SineTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace {

// Indexed by the low four bits of a finetune; entry 0, 8363, is also the rate that
// SNDX_Music_MakeSample and SNDX_Music_PlaySong fall back to.
const int FineTunes[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                           7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// One voice record per library channel, made on first use.
SNDX_MUSIC_VOICE* Voices = nullptr;
// Number of records in Voices; EnsureVoices compares it to the current channel total to decide
// whether to reallocate.
int VoiceCount = 0;
// Channels with no voice point here, so channel->voice is never null; SNDX_Music_FreeVoice refuses
// to free it.
SNDX_MUSIC_VOICE EmptyVoice;

// Set while the music unit ticks and mixes songs, and the thread doing it.
std::atomic<bool> Updating{false};
// Compared by SNDX_Music_StopSong so that a stop from inside the tick routine does not wait for
// its own thread.
std::atomic<unsigned> UpdatingThread{0};

// Keeps one voice record per library channel, with the voice at index i tied to channel i. It
// reallocates only when the channel total has changed and no voice belongs to a song; reallocating
// would move voices that songs still link to.
bool EnsureVoices()
{
    SNDX_SystemState* state = SNDX_State;
    const int total = state->totalchannels + state->extrachannels;
    if (Voices && VoiceCount == total)
        return true;
    if (Voices) {
        for (int i = 0; i < VoiceCount; i++)
            if (Voices[i].song)
                return false;  // the channel table changed under a playing song
        SNDX_MEMFREE(Voices);
        Voices = nullptr;
    }
    // The allocation is zero-filled, so every voice starts with a null song and counts as free; a
    // total of 0 still gets one record, giving a non-null pointer.
    Voices = (SNDX_MUSIC_VOICE*)SNDX_CALLOC(sizeof(SNDX_MUSIC_VOICE) * (total > 0 ? total : 1));
    if (!Voices) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    VoiceCount = total;
    return true;
}

// Nulling both pointers makes MakeRing see the ring as unmade and build it again.
void FreeRing(SNDX_MUSIC_CALLBACKRING* ring)
{
    SNDX_MEMFREE(ring->times);
    SNDX_MEMFREE(ring->parameters);
    ring->times = nullptr;
    ring->parameters = nullptr;
}

// An existing ring is kept as it is, so setting a callback again keeps its pending calls.
bool MakeRing(SNDX_MUSIC_CALLBACKRING* ring)
{
    if (ring->times)
        return true;
    ring->times = (float*)SNDX_CALLOC(sizeof(float) * SNDX_MUSIC_RINGSIZE);
    ring->parameters = (int*)SNDX_CALLOC(sizeof(int) * SNDX_MUSIC_RINGSIZE);
    if (!ring->times || !ring->parameters) {
        FreeRing(ring);
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    // -1 marks an empty slot; FireRing stops at the first one it meets.
    for (int i = 0; i < SNDX_MUSIC_RINGSIZE; i++)
        ring->times[i] = -1.0f;
    ring->read = ring->write = 0;
    return true;
}

// Callbacks run at once, from the tick routine, when what is mixed is what
// the caller gets: the update-driven output has no device that plays the
// mix later.
bool ImmediateMode()
{
    // In this mode QueueCall calls the callback directly and never needs the ring.
    return SNDX_IsNonRealtime();
}

// The song time (ms) the listener hears now, -1 before the song's first
// block is heard.
float HeardClock(SNDX_SONG* song, int slot, float played)
{
    // Without a block table there is no mix-ahead to account for, so the mixed clock is the heard
    // clock.
    if (!song->blocks)
        return song->clock;  // no ring: heard as mixed
    if (slot < 0)
        slot = song->lastblock;
    if (slot < 0 || slot >= song->blockcount || song->blocks[slot].clock < 0.0f)
        return -1.0f;
    // Start-of-block clock plus the played fraction of one block, for example 500 + 0.5 x 20 ms =
    // 510 ms.
    return song->blocks[slot].clock + played * SNDX_State->blockms;
}

void QueueCall(SNDX_SONG* song, SNDX_MUSIC_CALLBACKRING* ring, int parameter)
{
    if (!ring->callback)
        return;
    if (ImmediateMode()) {
        ring->callback(song, parameter);
        return;
    }
    if (!ring->times)
        return;
    // Stamped with the song time at which it is mixed; fired once the
    // output plays that time.
    SNDX_SystemState* state = SNDX_State;
    // Song time at the start of the current block plus the frames already mixed in it: 441 frames
    // at 44100 Hz add 10 ms.
    float stamp = song->clock + song->timeoffset;
    if (state->mixrate > 0)
        stamp += (float)song->mixedinblock * 1000.0f / (float)state->mixrate;
    ring->times[ring->write] = stamp;
    ring->parameters[ring->write] = parameter;
    // The write index wraps at SNDX_MUSIC_RINGSIZE, so stamps stay in the order they were queued,
    // which FireRing depends on.
    ring->write = (ring->write + 1) % SNDX_MUSIC_RINGSIZE;
}

void FireRing(SNDX_SONG* song, SNDX_MUSIC_CALLBACKRING* ring, float heard)
{
    if (!ring->times)
        return;
    // Fires in queue order until it meets an empty slot or a stamp still ahead of the heard time,
    // and fires at most one full ring per call.
    for (int n = 0; n < SNDX_MUSIC_RINGSIZE; n++) {
        const float t = ring->times[ring->read];
        if (t < 0.0f || t > heard)
            break;
        // The slot is emptied and read advanced before the callback runs, so the ring is
        // consistent if the callback itself queues a call.
        ring->times[ring->read] = -1.0f;
        const int parameter = ring->parameters[ring->read];
        ring->read = (ring->read + 1) % SNDX_MUSIC_RINGSIZE;
        if (ring->callback)
            ring->callback(song, parameter);
    }
}

void FireRings(SNDX_SONG* song, float heard)
{
    // A negative heard time means no block of this play has been heard yet, so nothing is due.
    if (heard < 0.0f)
        return;
    FireRing(song, &song->rowcallback, heard);
    FireRing(song, &song->ordercallback, heard);
    FireRing(song, &song->setvaluecallback, heard);
    if (song->instrumentcallbacks)
        for (int i = 0; i < 256; i++)
            FireRing(song, &song->instrumentcallbacks[i], heard);
}

void ClearRing(SNDX_MUSIC_CALLBACKRING* ring)
{
    if (!ring->times)
        return;
    for (int i = 0; i < SNDX_MUSIC_RINGSIZE; i++)
        ring->times[i] = -1.0f;
    ring->read = ring->write = 0;
}

// Pending calls of an earlier play never fire in a new one.
void ClearRings(SNDX_SONG* song)
{
    ClearRing(&song->rowcallback);
    ClearRing(&song->ordercallback);
    ClearRing(&song->setvaluecallback);
    if (song->instrumentcallbacks)
        for (int i = 0; i < 256; i++)
            ClearRing(&song->instrumentcallbacks[i]);
}

// Stops every voice of the song and gives the channels back.
void StopVoices(SNDX_SONG* song)
{
    // The song->channels check guards songs whose channel array was never made (MIDI, or a failed
    // load).
    for (int c = 0; c < song->channelcount && song->channels; c++) {
        SNDX_MUSIC_CHANNEL* channel = &song->channels[c];
        SNDX_LINK* link = channel->voices.next;
        while (link && link != &channel->voices) {
            SNDX_MUSIC_VOICE* voice = (SNDX_MUSIC_VOICE*)link->owner;
            // The next link is taken before SNDX_Music_FreeVoice, which unlinks the voice it
            // frees.
            link = link->next;
            SNDX_StopSound(voice->index);
            SNDX_Music_FreeVoice(voice);
        }
        channel->voice = &EmptyVoice;
    }
    // Sample-bank songs play on a single library channel of their own, outside the voice lists.
    if (song->format == SNDX_SONG_SAMPLEBANK && song->bankchannel >= 0) {
        SNDX_StopSound(song->bankchannel);
        song->bankchannel = -1;
    }
}

// What a loader makes: the samples and their sound data, the patterns, the
// instruments and a MIDI file's state.
void FreeLoadedParts(SNDX_SONG* song)
{
    if (song->format == SNDX_SONG_MIDI)
        SNDX_MIDI_Free(song);
    for (int i = 0; song->samples && i < song->samplecount; i++) {
        if (song->samples[i].sample)
            SNDX_Sample_Free(song->samples[i].sample);
        if (song->samples[i].release)
            SNDX_Sample_Free(song->samples[i].release);
    }
    SNDX_MEMFREE(song->samples);
    for (int i = 0; song->patterns && i < song->patterncount; i++)
        SNDX_MEMFREE(song->patterns[i].cells);
    SNDX_MEMFREE(song->patterns);
    SNDX_MEMFREE(song->instruments);
    // Pointers are nulled but counts are not; TryLoaders puts back the whole song record after
    // calling this, and FreeParts frees only through the nulled pointers.
    song->samples = nullptr;
    song->patterns = nullptr;
    song->instruments = nullptr;
}

bool TryLoaders(SNDX_SONG* song, SNDX_FILE* file, const char* name, unsigned mode)
{
    // Each loader only after the one before said "not my format". A loader
    // that fails may have filled in counts and arrays: what it made is freed
    // and the song is put back as it was, so the next loader (or the
    // caller's clean-up) never sees one loader's arrays with another's counts.
    const SNDX_SONG before = *song;
    // Seeded as FILE_FORMAT so the first pass of the loop check goes ahead; the order tried is
    // sample bank, S3M, XM, IT, MIDI, then MOD.
    SNDX_SetError(SNDX_ERR_FILE_FORMAT);
    for (int step = 0; step < 6; step++) {
        // Any error other than "not my format" means a loader recognised the file and failed, so
        // later loaders are not tried.
        if (SNDX_GetThreadError() != SNDX_ERR_FILE_FORMAT)
            return false;
        SNDX_File_Seek(file, 0, 0);
        bool ok = false;
        switch (step) {
        case 0: ok = SNDX_Music_LoadSampleBank(song, file, mode); break;
        case 1: ok = SNDX_Music_LoadS3M(song, file); break;
        case 2: ok = SNDX_Music_LoadXM(song, file); break;
        case 3: ok = SNDX_Music_LoadIT(song, file); break;
        // The MIDI loader gets the name only when the song does not come from memory, where
        // nameordata holds the data itself.
        case 4: ok = SNDX_MIDI_Load(song, (mode & SNDX_LOADMEMORY) ? nullptr : name, file); break;
        case 5: ok = SNDX_Music_LoadMOD(song, file); break;
        }
        if (ok) {
            SNDX_SetError(SNDX_ERR_NONE);
            return true;
        }
        // The loader's error is read first, then restored after the clean-up, so the check at the
        // top of the next pass sees that loader's own verdict.
        const int error = SNDX_GetThreadError();
        FreeLoadedParts(song);
        *song = before;
        SNDX_SetError(error);
    }
    // Reached when all six loaders declined, with the error still FILE_FORMAT.
    return false;
}

// Frees everything a song owns except the song record itself, leaving the pointers null and
// blockcount zero.
void FreeParts(SNDX_SONG* song)
{
    FreeLoadedParts(song);
    SNDX_MEMFREE(song->channels);
    FreeRing(&song->rowcallback);
    FreeRing(&song->ordercallback);
    FreeRing(&song->setvaluecallback);
    if (song->instrumentcallbacks) {
        for (int i = 0; i < 256; i++)
            FreeRing(&song->instrumentcallbacks[i]);
        SNDX_MEMFREE(song->instrumentcallbacks);
    }
    if (song->unit)
        SNDX_DSP_Free(song->unit);
    SNDX_MEMFREE(song->blocks);
    song->blocks = nullptr;
    song->blockcount = 0;
    song->channels = nullptr;
    song->instrumentcallbacks = nullptr;
    song->unit = nullptr;
}

// Returns the buffer unchanged; the song's DSP unit serves as the group whose items
// SNDX_Music_MixSongs mixes.
void* PassThrough(void*, void* buffer, int, void*)
{
    return buffer;
}

}  // namespace

int SNDX_Music_FineTuneToHz(int finetune)
{
    // The mask keeps any int in range: -1 selects entry 15, 8280.
    return FineTunes[finetune & 15];
}

// Out-of-table indices are moved by whole octaves and the period scaled to match: index -11 goes
// to 1 with scale 2, giving 27392 x 2 = 54784, while each octave above the table halves the period
// through shift.
int SNDX_Music_NotePeriod(int index)
{
    long long scale = 1;
    int shift = 0;
    while (index < 1) {
        index += 12;
        scale *= 2;
    }
    while (index >= SNDX_MUSIC_PERIODS) {
        index -= 12;
        shift++;
    }
    return (int)((SNDX_Music_PeriodTable[index] * scale) >> shift);
}

void* SNDX_Music_Alloc(int bytes)
{
    // Zero or negative sizes still get one byte, so callers can tell success from failure by the
    // pointer alone.
    void* block = SNDX_CALLOC(bytes > 0 ? bytes : 1);
    if (!block)
        SNDX_SetError(SNDX_ERR_MEMORY);
    return block;
}

bool SNDX_Music_MakeSample(SNDX_MUSIC_SAMPLE* out, const void* data, unsigned length, bool sixteen)
{
    // No sample is made and out->sample stays as it was.
    if (length == 0)
        return true;  // an empty slot plays nothing
    unsigned mode = (sixteen ? SNDX_16BITS : SNDX_8BITS) | SNDX_SIGNED | SNDX_MONO;
    unsigned loopstart = out->loopstart;
    unsigned loopend = out->loopend;
    if (loopend > length)
        loopend = length;
    // A loop is kept only when it spans at least three frames after clipping: start 10 and end 12
    // give 12 < 12, so the loop is turned off.
    if (out->loopmode != SNDX_LOOP_OFF && loopstart + 2 < loopend)
        mode |= out->loopmode;
    else {
        mode |= SNDX_LOOP_OFF;
        out->loopmode = SNDX_LOOP_OFF;
        // With the loop off, the loop points cover the whole sample.
        loopstart = 0;
        loopend = length;
    }
    out->loopstart = loopstart;
    out->loopend = loopend;
    out->length = length;
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_UNMANAGED, (int)length, mode, out->c4rate > 0 ? out->c4rate : 8363,
                                            255, 128, 255);
    if (!sample)
        return false;
    if (!SNDX_Sample_Upload(sample, (void*)data, mode)) {
        SNDX_Sample_Free(sample);
        return false;
    }
    // SNDX_Sample_SetLoopPoints takes an inclusive end, hence loopend - 1.
    SNDX_Sample_SetLoopPoints(sample, (int)loopstart, (int)loopend - 1);
    sample->songsample = 1;
    out->sample = sample;
    return true;
}

// Reads the whole file from its start into a zeroed buffer the caller must free; *size stays 0 on
// any failure.
unsigned char* SNDX_Music_ReadAll(SNDX_FILE* file, int* size)
{
    *size = 0;
    SNDX_File_Seek(file, 0, 0);
    const int bytes = SNDX_File_BytesLeft(file);
    if (bytes <= 0) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return nullptr;
    }
    unsigned char* data = (unsigned char*)SNDX_Music_Alloc(bytes);
    if (!data)
        return nullptr;
    if (!SNDX_File_ReadExact(file, data, bytes)) {
        SNDX_MEMFREE(data);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return nullptr;
    }
    *size = bytes;
    return data;
}

void SNDX_Music_CopyName(char* out, int capacity, const unsigned char* in, int bytes)
{
    int n = 0;
    // Stops at a NUL, at bytes, or at capacity - 1, and turns control bytes into spaces; capacity
    // must be at least 1, since the terminator is always written.
    for (; n < bytes && n < capacity - 1 && in[n]; n++)
        out[n] = (char)(in[n] < 32 ? ' ' : in[n]);
    out[n] = 0;
}

bool SNDX_Music_AllocPattern(SNDX_SONG* song, int pattern, int rows)
{
    SNDX_MUSIC_PATTERN* p = &song->patterns[pattern];
    SNDX_MEMFREE(p->cells);
    p->rows = rows;
    // The size depends on song->channelcount, so a loader must set that before allocating
    // patterns; rows is recorded even when allocation fails.
    p->cells = (unsigned char*)SNDX_Music_Alloc(rows * song->channelcount * SNDX_MUSIC_CELLBYTES);
    return p->cells != nullptr;
}

SNDX_SONG* SNDX_Music_LoadSongInternal(SNDX_SONG* song, const char* nameordata, unsigned mode, int offset,
                                       int length, SNDX_SAMPLE**, int)
{
    SNDX_ClearError();
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return nullptr;
    }
    if (!nameordata) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    int kind = SNDX_FILE_DISK;
    if (mode & SNDX_LOADMEMORY)
        kind = SNDX_FILE_MEMORY;
    else if (SNDX_File_UserCallbacksSet())
        kind = SNDX_FILE_USER;
    SNDX_FILE* file = SNDX_File_Open(nameordata, kind, length);
    if (!file) {
        SNDX_SetError(SNDX_ERR_FILE_NOTFOUND);
        return nullptr;
    }
    if (offset > 0)
        SNDX_File_SetStart(file, offset);
    // The end is inclusive: offset 100 and length 50 give an end of 149.
    if (length > 0)
        SNDX_File_SetEnd(file, (offset > 0 ? offset : 0) + length - 1);
    SNDX_File_Seek(file, 0, 0);

    const bool made = !song;
    if (made) {
        song = (SNDX_SONG*)SNDX_Music_Alloc(sizeof(SNDX_SONG));
        if (!song) {
            SNDX_File_Close(file);
            return nullptr;
        }
    }
    // Defaults are set before the loaders run, so TryLoaders' snapshot carries them and a loader
    // that declines leaves them in place.
    song->link.owner = song;
    SNDX_Link_Init(&song->link);
    song->masterscale = 256;
    song->speedfactor = 1.0f;
    song->panseparation = 1.0f;
    song->nextorder = song->nextrow = -1;
    song->bankchannel = -1;
    song->limit = 0x7FFFFFFF;

    const bool ok = TryLoaders(song, file, nameordata, mode);
    const int error = SNDX_GetThreadError();
    SNDX_File_Close(file);
    // Loaders may leave the channel array to this function; MIDI songs do without one.
    if (ok && song->format != SNDX_SONG_MIDI && !song->channels && song->channelcount > 0) {
        song->channels = (SNDX_MUSIC_CHANNEL*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_CHANNEL) * song->channelcount);
    }
    bool good = ok && (song->format == SNDX_SONG_MIDI || song->channelcount == 0 || song->channels);
    if (good && song->format != SNDX_SONG_MIDI) {
        song->unit = SNDX_DSP_Create(PassThrough, 200, song);
        good = song->unit != nullptr;
    }
    // On failure a song made here is freed, while a caller's record is zeroed; the error is MEMORY
    // when a loader succeeded and the later allocations failed.
    if (!good) {
        FreeParts(song);
        if (made)
            SNDX_MEMFREE(song);
        else
            memset(song, 0, sizeof(*song));
        SNDX_SetError(ok ? SNDX_ERR_MEMORY : error);
        return nullptr;
    }
    // The list head has a null owner, which SNDX_Music_FreeVoice relies on to return null after
    // the last voice.
    for (int c = 0; c < song->channelcount; c++) {
        song->channels[c].voices.owner = nullptr;
        SNDX_Link_Init(&song->channels[c].voices);
        song->channels[c].voice = &EmptyVoice;
    }
    if (song->format != SNDX_SONG_SAMPLEBANK)
        for (int i = 0; i < song->samplecount; i++)
            if (song->samples[i].sample)
                song->samples[i].sample->songsample = 1;
    // Looping is changed only when the mode names a loop flag; otherwise the loader's value
    // stands.
    if (mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL))
        song->looping = (mode & SNDX_LOOP_NORMAL) != 0;
    // Linked into the song list under the lock, because SNDX_Music_MixSongs walks that list.
    SNDX_Software_Lock();
    SNDX_Link_AddBefore(&song->link, &state->songs);
    SNDX_Software_Unlock();
    SNDX_SetError(SNDX_ERR_NONE);
    return song;
}

void SNDX_Music_SetBPM(SNDX_SONG* song, int tempo)
{
    if (!song)
        return;
    if (tempo < 1)
        tempo = 1;
    song->tempo = tempo;
    // Ticks per second: tempo 125 at speed factor 1 gives 50, and at 44100 Hz that is 882 samples
    // per tick; below 0.01 the old tick length is kept.
    const float ticks = (float)tempo * 2.0f / 5.0f * song->speedfactor;
    if (ticks >= 0.01f)
        song->samplespertick = (int)((float)SNDX_State->mixrate / ticks);
}

SNDX_MUSIC_VOICE* SNDX_Music_EmptyVoice()
{
    return &EmptyVoice;
}

SNDX_MUSIC_VOICE* SNDX_Music_AllocVoice(SNDX_SONG* song, int trackerchannel, SNDX_MUSIC_SAMPLE* sample)
{
    SNDX_SystemState* state = SNDX_State;
    // Returns null when no channel in the pool is free, so callers must cope with a missing voice.
    if (!song || !state->channels || trackerchannel < 0 || trackerchannel >= song->channelcount || !EnsureVoices())
        return nullptr;
    int pool = SNDX_POOL_SOFTWARE;
    // The pool follows the sample: software unless the sample is hardware, then 3D or 2D by its
    // mode.
    if (sample && sample->sample && sample->sample->hardware)
        pool = (sample->sample->mode & SNDX_HW3D) ? SNDX_POOL_HW3D : SNDX_POOL_HW2D;
    const SNDX_CHANNELPOOL& range = state->pools[pool];
    for (int i = range.first; i <= range.last && i < VoiceCount; i++) {
        SNDX_CHANNEL* channel = &state->channels[i];
        if (channel->flags & (SNDX_CHANNEL_RESERVED | SNDX_CHANNEL_STOPPING))
            continue;
        // Skips channels still playing a sample and records any song still holds, so two songs
        // never share a channel.
        if (channel->sample || Voices[i].song)
            continue;
        // Reserving the channel keeps other users of the channel table from taking it while the
        // voice exists.
        channel->flags |= SNDX_CHANNEL_RESERVED;
        SNDX_MUSIC_VOICE* voice = &Voices[i];
        memset(voice, 0, sizeof(*voice));
        voice->song = song;
        voice->channel = channel;
        voice->index = i;
        voice->handle = i;
        voice->trackerchannel = trackerchannel;
        voice->pan = 128;
        voice->lfo[0][0] = 64;
        voice->lfo[0][1] = 0x400000;
        voice->lfo[1][0] = 128;
        voice->lfo[1][1] = 0x800000;
        voice->envvolume = 64 << 16;
        voice->fadeout = 1024;
        voice->link.owner = voice;
        // Linking the voice to its tracker channel lets SNDX_Music_StopSong find every voice of
        // the song.
        SNDX_Link_AddBefore(&voice->link, &song->channels[trackerchannel].voices);
        return voice;
    }
    return nullptr;
}

// Returns the voice after this one in its channel list, so callers can walk and free as they go; a
// voice whose channel still has a sample stays linked and reserved.
SNDX_MUSIC_VOICE* SNDX_Music_FreeVoice(SNDX_MUSIC_VOICE* voice)
{
    if (!voice || voice == &EmptyVoice || !voice->song)
        return nullptr;
    SNDX_MUSIC_VOICE* next = nullptr;
    if (voice->link.next && voice->link.next->owner)
        next = (SNDX_MUSIC_VOICE*)voice->link.next->owner;
    SNDX_CHANNEL* channel = voice->channel;
    if (channel && channel->sample)
        return next;  // still sounding: it stays
    if (channel)
        channel->flags &= ~SNDX_CHANNEL_RESERVED;
    SNDX_Link_Remove(&voice->link);
    SNDX_MUSIC_CHANNEL* owner = &voice->song->channels[voice->trackerchannel];
    if (owner->voice == voice)
        owner->voice = &EmptyVoice;
    voice->song = nullptr;
    voice->sample = nullptr;
    return next;
}

namespace {

bool StopSongNow(SNDX_SONG* song)
{
    if (song->format == SNDX_SONG_MIDI)
        SNDX_MIDI_Stop(song);
    song->playing = false;
    song->finished = true;
    StopVoices(song);
    return true;
}

bool IsLoaded(SNDX_SONG* song)
{
    if (!song)
        return false;
    // Linear walk of the loaded songs, so public calls reject pointers that were never loaded or
    // were already freed.
    SNDX_LINK* head = &SNDX_State->songs;
    for (SNDX_LINK* l = head->next; l && l != head; l = l->next)
        if (l->owner == song)
            return true;
    return false;
}

}  // namespace

bool SNDX_Music_StopSong(SNDX_SONG* song)
{
    SNDX_ClearError();
    if (!IsLoaded(song)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // From the tick routine itself the stop happens at once; another
    // thread waits until the mixer is out of the song update.
    if (Updating && UpdatingThread != SNDX_Thread_CurrentId()) {
        // In non-realtime mode the wait is skipped.
        while (Updating && !SNDX_IsNonRealtime())
            SNDX_Time_Sleep(1);
    }
    SNDX_Software_Lock();
    const bool ok = StopSongNow(song);
    SNDX_Software_Unlock();
    return ok;
}

void SNDX_Music_StopAll()
{
    SNDX_LINK* head = &SNDX_State->songs;
    // SNDX_Music_StopSong keeps songs in the list, so the walk is not disturbed.
    for (SNDX_LINK* l = head->next; l && l != head; l = l->next)
        SNDX_Music_StopSong((SNDX_SONG*)l->owner);
}

int SNDX_Music_SetLooping(SNDX_SONG* song, bool looping)
{
    SNDX_ClearError();
    if (!IsLoaded(song)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    song->looping = looping;
    return 1;
}

bool SNDX_Music_SetCallback(SNDX_SONG* song, int kind, int index, SNDX_MUSIC_CALLBACK callback)
{
    if (!song)
        return false;
    SNDX_MUSIC_CALLBACKRING* ring = nullptr;
    switch (kind) {
    case SNDX_MUSIC_ROW: ring = &song->rowcallback; break;
    case SNDX_MUSIC_ORDER: ring = &song->ordercallback; break;
    case SNDX_MUSIC_SETVALUE: ring = &song->setvaluecallback; break;
    case SNDX_MUSIC_INSTRUMENTCALL:
        if (index < 0 || index > 255)
            return false;
        if (!song->instrumentcallbacks) {
            // Zero-filled by SNDX_Music_Alloc, so each of the 256 rings has null times until
            // MakeRing builds it.
            song->instrumentcallbacks =
                (SNDX_MUSIC_CALLBACKRING*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_CALLBACKRING) * 256);
            if (!song->instrumentcallbacks)
                return false;
        }
        ring = &song->instrumentcallbacks[index];
        break;
    default: return false;
    }
    if (!MakeRing(ring))
        return false;
    ring->callback = callback;
    // For row and order callbacks the index is the interval, at least 1; other kinds fire on every
    // call and keep 0.
    ring->every = kind == SNDX_MUSIC_ROW || kind == SNDX_MUSIC_ORDER ? (index > 0 ? index : 1) : 0;
    return true;
}

void SNDX_Music_DoCallback(SNDX_SONG* song, int kind, int parameter)
{
    if (!song)
        return;
    switch (kind) {
    case SNDX_MUSIC_ROW:
    case SNDX_MUSIC_ORDER: {
        SNDX_MUSIC_CALLBACKRING* ring = kind == SNDX_MUSIC_ROW ? &song->rowcallback : &song->ordercallback;
        // With an interval of 4, rows 0, 4, 8 and so on are queued and the rest are dropped.
        if (ring->every > 0 && parameter % ring->every == 0)
            QueueCall(song, ring, parameter);
        break;
    }
    case SNDX_MUSIC_SETVALUE: QueueCall(song, &song->setvaluecallback, parameter); break;
    case SNDX_MUSIC_INSTRUMENTCALL:
        if (song->instrumentcallbacks && parameter >= 0 && parameter < 256)
            QueueCall(song, &song->instrumentcallbacks[parameter], parameter);
        break;
    default: break;
    }
}

bool SNDX_Music_PlaySong(SNDX_SONG* song)
{
    SNDX_ClearError();
    if (!IsLoaded(song)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    if (song->format == SNDX_SONG_MIDI)
        return song->play ? song->play(song) : false;
    SNDX_Music_StopSong(song);
    // One position entry per block of the mix ring.
    const int blocks = SNDX_Software_BlockCount();
    SNDX_MUSIC_BLOCKPOS* table = song->blocks;
    if (blocks > 0 && blocks != song->blockcount) {
        table = (SNDX_MUSIC_BLOCKPOS*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_BLOCKPOS) * blocks);
        if (!table)
            return false;
    }
    SNDX_Software_Lock();
    if (table != song->blocks) {
        SNDX_MEMFREE(song->blocks);
        song->blocks = table;
        song->blockcount = blocks;
    }
    for (int i = 0; i < song->blockcount; i++)
        song->blocks[i] = SNDX_MUSIC_BLOCKPOS{-1.0f, 0, 0};
    song->lastblock = -1;
    ClearRings(song);
    song->order = 0;
    song->row = 0;
    song->nextorder = -1;
    song->nextrow = -1;
    song->tick = 0;
    song->speed = song->defaultspeed;
    song->patterndelay = 0;
    song->patterndelayrows = 0;
    song->globalvolume = song->defaultglobalvolume;
    song->jumped = false;
    for (int c = 0; c < song->channelcount; c++) {
        SNDX_MUSIC_CHANNEL* channel = &song->channels[c];
        // The memset would erase the voice list head, so it is saved and put back.
        SNDX_LINK voices = channel->voices;
        memset(channel, 0, sizeof(*channel));
        channel->voices = voices;
        channel->voice = &EmptyVoice;
        channel->pan = channel->defaultpan = song->defaultpan[c];
        // IT songs use per-channel default volumes; the other formats start every channel at 64.
        channel->channelvolume = song->format == SNDX_SONG_IT ? song->defaultvolume[c] : 64;
        channel->notedelay = -1;
        channel->cuttick = -1;
        channel->c4rate = 8363;
    }
    song->bankchannel = -1;
    SNDX_Music_SetBPM(song, song->defaulttempo);
    song->samplesleft = 0;
    song->clock = 0.0f;
    song->finished = false;
    song->playing = true;
    SNDX_Software_Unlock();
    return true;
}

void SNDX_Music_FreeSong(SNDX_SONG* song)
{
    if (!IsLoaded(song))
        return;
    SNDX_Music_StopSong(song);
    SNDX_Software_Lock();
    // Once unlinked under the lock the mixer can no longer reach the song, so its parts are freed
    // without holding the lock.
    SNDX_Link_Remove(&song->link);
    SNDX_Software_Unlock();
    FreeParts(song);
    SNDX_MEMFREE(song);
}

void SNDX_Music_Close()
{
    SNDX_LINK* head = &SNDX_State->songs;
    // Each SNDX_Music_FreeSong unlinks the head song, so the loop moves on until the list is
    // empty.
    while (head->next && head->next != head)
        SNDX_Music_FreeSong((SNDX_SONG*)head->next->owner);
    SNDX_MIDI_Shutdown();
    SNDX_MEMFREE(Voices);
    Voices = nullptr;
    VoiceCount = 0;
}

void SNDX_Music_MixSongs(void* buffer, int length)
{
    SNDX_SystemState* state = SNDX_State;
    SNDX_MIXERDESC* mixer = state->mixer;
    if (!mixer)
        return;
    // Bytes per output frame: stereo 16-bit gives 4.
    const int framebytes = mixer->channels * mixer->bits / 8;
    const int slot = mixer->blockindex;  // the ring block being mixed
    float played = 1.0f;
    // Read once for the whole call, so every song judges its callbacks against the same heard
    // block.
    const int heard = SNDX_Software_HeardBlock(&played);
    UpdatingThread = SNDX_Thread_CurrentId();
    Updating = true;
    SNDX_LINK* head = &state->songs;
    for (SNDX_LINK* l = head->next; l && l != head; l = l->next) {
        SNDX_SONG* song = (SNDX_SONG*)l->owner;
        if (!song->playing || !song->tickroutine)
            continue;
        // Due callbacks fire before this block's ticks run, so they match what is now audible
        // rather than what is being mixed.
        FireRings(song, HeardClock(song, heard, played));
        int done = 0;
        // Fills the buffer in pieces ending at tick boundaries: with 882 samples per tick and 1024
        // frames, a tick runs at 0, another at 882, and the remaining 740 samples carry into the
        // next call.
        while (done < length && song->playing) {
            if (song->samplesleft <= 0) {
                // MOD: a tempo set during the tick counts from the next
                // one; the other formats: from this one.
                int length = song->samplespertick;
                // Lets QueueCall stamp callbacks at their frame within the block.
                song->mixedinblock = done;
                song->tickroutine(song);
                if (!song->playing)
                    StopVoices(song);  // stopped by a callback halfway through the tick
                if (song->format != SNDX_SONG_MOD)
                    length = song->samplespertick;
                song->samplesleft = length > 0 ? length : 1;
            }
            // Here length is the buffer length; the tick length above ends with its braces.
            int piece = length - done;
            if (piece > song->samplesleft)
                piece = song->samplesleft;
            if (song->unit && !SNDX_Link_IsEmpty(&song->unit->items)) {
                SNDX_Software_Lock();
                // Only songs whose unit has items are mixed, each piece written at its frame
                // offset in the buffer.
                mixer->mix((char*)buffer + (size_t)done * framebytes, &song->unit->items, piece, 0);
                SNDX_Software_Unlock();
            }
            done += piece;
            song->samplesleft -= piece;
        }
        if (song->blocks && slot >= 0 && slot < song->blockcount) {
            // Recorded before the clock advances, so the entry holds the song time at the start of
            // this block.
            song->blocks[slot] = SNDX_MUSIC_BLOCKPOS{song->clock, song->order, song->row};
            song->lastblock = slot;
        }
        // A 1024-frame block at 44100 Hz adds about 23.2 ms.
        song->clock += state->mixrate > 0 ? (float)length * 1000.0f / (float)state->mixrate : 0.0f;
    }
    Updating = false;
}

bool SNDX_Music_GetHeardPosition(SNDX_SONG* song, SNDX_MUSIC_BLOCKPOS* out)
{
    SNDX_ClearError();
    if (!IsLoaded(song) || !out) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    float played = 1.0f;
    // The heard block is read before taking the lock.
    const int heard = SNDX_Software_HeardBlock(&played);
    SNDX_Software_Lock();
    *out = SNDX_MUSIC_BLOCKPOS{song->clock, song->order, song->row};
    // Non-playing and MIDI songs report the current position as it stands.
    if (song->playing && song->format != SNDX_SONG_MIDI && song->blocks) {
        // Falls back to the last mixed block when the heard block is unknown; if that block has
        // not been mixed in this play, the position is reported as zero.
        const int slot = heard >= 0 ? heard : song->lastblock;
        if (slot >= 0 && slot < song->blockcount && song->blocks[slot].clock >= 0.0f) {
            *out = song->blocks[slot];
            out->clock += played * SNDX_State->blockms;
        } else {
            *out = SNDX_MUSIC_BLOCKPOS{0.0f, 0, 0};
        }
    }
    SNDX_Software_Unlock();
    return true;
}
