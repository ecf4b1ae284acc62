/*
 * Keeps sample records: it creates them in a slot table that grows in steps of 256 or outside it,
 * loads them from a file, from memory or from raw bytes, converts incoming data into the stored
 * format, keeps a guard frame after the loop end, and frees them after their channels have let go.
 * A set of live records, read and changed under samplelock, makes any call with a stale or null
 * pointer fail or do nothing. A record is made by Create and AllocEx and sized by its opAlloc. Its
 * data then arrives through Upload, which calls UploadRange, which does Lock, ConvertData and
 * Unlock in that order. FixLoop writes the guard once loop points or the loop mode change.
 */
#include "soundlib/src/sndx_sample.h"

#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sound_software.h"

#include <cstring>
#include <unordered_set>

namespace {

// Every sample record that exists, so that calls with a stale pointer (for
// example frees from destructors that run after SNDX_Close) do nothing.
std::unordered_set<const SNDX_SAMPLE*>& LiveSamples()
{
    // Built on first use. IsLive, Create and Free only touch it while they hold samplelock, so a
    // check and an insert or erase never overlap.
    static std::unordered_set<const SNDX_SAMPLE*> live;
    return live;
}

// Makes a requested mode consistent with the hardware and with itself. Flags that conflict are
// dropped, and missing groups take a default. Example: HW3D|ENABLEFX with no 3D channels loses
// both flags in step 1. ENABLEFX alone gains HW2D, then 2D and STOPSAME. If there are no 2D
// channels, step 6 then removes HW2D again, but 2D, ENABLEFX and STOPSAME stay.
unsigned NormaliseMode(int index, unsigned mode)
{
    const SNDX_SystemState* state = SNDX_State;
    // 1.
    if (state->hw3dchannels <= 0) {
        // ENABLEFX is dropped only when it came with HW3D; on its own it is routed to HW2D by step
        // 3.
        if (mode & SNDX_HW3D)
            mode &= ~SNDX_ENABLEFX;
        mode &= ~SNDX_HW3D;
    }
    // 2.
    if (!(mode & (SNDX_MONO | SNDX_STEREO | SNDX_MULTICHANNEL)))
        mode |= SNDX_MONO;
    if (!(mode & (SNDX_8BITS | SNDX_16BITS)))
        mode |= SNDX_8BITS;
    if (!(mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI)))
        mode |= SNDX_LOOP_OFF;
    // 3.
    if ((mode & SNDX_ENABLEFX) && !(mode & (SNDX_HW3D | SNDX_HW2D)))
        mode |= SNDX_HW2D;
    // 4.
    if (mode & (SNDX_HW2D | SNDX_2D))
        mode &= ~SNDX_HW3D;
    if (mode & SNDX_16BITS)
        mode &= ~SNDX_8BITS;
    if (mode & SNDX_STEREO)
        mode &= ~(SNDX_MONO | SNDX_MULTICHANNEL);
    // 5.
    if (mode & SNDX_HW2D)
        mode |= SNDX_2D;
    if (mode & SNDX_ENABLEFX)
        mode |= SNDX_STOPSAME;
    // 6.
    if (index != SNDX_SYSTEMSAMPLE && state->hw2dchannels <= 0)
        mode &= ~SNDX_HW2D;
    // 7. Stored data is always signed; IMA ADPCM is kept as 16-bit.
    if (mode & SNDX_IMAADPCM) {
        // The record's mode loses IMAADPCM, but the caller's source mode keeps it. UploadRange and
        // ConvertData therefore see a compressed source and a plain destination, and decode.
        mode &= ~(SNDX_IMAADPCM | SNDX_UNSIGNED | SNDX_8BITS);
        mode |= SNDX_16BITS | SNDX_SIGNED;
    } else {
        mode &= ~SNDX_UNSIGNED;
        mode |= SNDX_SIGNED;
    }
    return mode;
}

// Rounds the capacity up in steps of 256 until index fits. Examples: capacity 256 and index 256
// gives 512; capacity 0 and index 0 gives 256. New slots are zeroed, so Create's search for a free
// slot treats them as empty. If the realloc fails, the old table and capacity stay as they were.
bool GrowTable(int index)
{
    SNDX_SystemState* state = SNDX_State;
    int capacity = state->samplecapacity;
    while (index >= capacity)
        capacity += 256;
    if (capacity == state->samplecapacity)
        return true;
    SNDX_SAMPLE** grown = (SNDX_SAMPLE**)SNDX_REALLOC(state->samples, sizeof(SNDX_SAMPLE*) * (size_t)capacity);
    if (!grown)
        return false;
    memset(grown + state->samplecapacity, 0, sizeof(SNDX_SAMPLE*) * (size_t)(capacity - state->samplecapacity));
    state->samples = grown;
    state->samplecapacity = capacity;
    return true;
}

// Copies the first `bytes` bytes of a frame (1, 2 or 4 from FrameBytes) into a zeroed unsigned.
// Its value only matters as a round trip through WriteUnit with the same byte count, which is how
// guardsaved is used.
unsigned ReadUnit(const unsigned char* at, int bytes)
{
    unsigned value = 0;
    memcpy(&value, at, (size_t)bytes);
    return value;
}

void WriteUnit(unsigned char* at, int bytes, unsigned value)
{
    memcpy(at, &value, (size_t)bytes);
}

// A multichannel record with more than one channel counts as that many planes, capped at
// SNDX_SAMPLE_MAXCHANNELS; every other record is one plane. The guard code steps from plane to
// plane at a stride of length × frame bytes + 8.
int Planes(const SNDX_SAMPLE* sample)
{
    if ((sample->mode & SNDX_MULTICHANNEL) && sample->channels > 1)
        return sample->channels < SNDX_SAMPLE_MAXCHANNELS ? sample->channels : SNDX_SAMPLE_MAXCHANNELS;
    return 1;
}

// Replaces a loaded sample with a converted copy in the same slot.
SNDX_SAMPLE* ReplaceWith(SNDX_SAMPLE* old, unsigned newmode, bool tobits8)
{
    // The copy is made unmanaged, so creating it cannot evict old from its slot; it takes the slot
    // only at the end. A mono downmix centres the pan at 128, while a conversion to 8 bits keeps
    // the old pan.
    SNDX_SystemState* state = SNDX_State;
    const unsigned length = old->length;
    SNDX_SAMPLE* fresh = SNDX_Sample_AllocEx(SNDX_UNMANAGED, (int)length, newmode, old->deffreq, old->defvol,
                                             tobits8 ? old->defpan : 128, old->defpri, old->channels);
    // Every failure path returns old untouched, so the caller always gets back a record it can
    // use.
    if (!fresh || !fresh->data || !old->data) {
        if (fresh)
            SNDX_Sample_Free(fresh);
        return old;  // a failed conversion keeps the unconverted sample
    }
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    if (!SNDX_Sample_Lock(fresh, 0, SNDX_Sample_ByteLength(fresh), &p1, &p2, &l1, &l2)) {
        SNDX_Sample_Free(fresh);
        return old;
    }
    const bool stereo = (old->mode & SNDX_STEREO) != 0;
    // Example: a 16-bit stereo record of 1000 frames gives 2000 values. Each keeps its high byte,
    // so 0x1234 becomes 0x12 and -1 stays -1 under the arithmetic shift.
    const unsigned count = length * (stereo ? 2u : 1u);
    if (tobits8) {
        const int16_t* src = (const int16_t*)old->data;
        int8_t* dst = (int8_t*)p1;
        for (unsigned i = 0; i < count; i++)
            dst[i] = (int8_t)(src[i] >> 8);
    } else {
        // Averaged in the old record's data, which is freed below.
        SNDX_Sample_DownmixStereo(old->data, (int)length, old->mode);
        // After the in-place downmix, only the first length × width bytes of old's data are
        // copied. For 1000 16-bit frames that is 2000 bytes.
        memcpy(p1, old->data, (size_t)length * ((old->mode & SNDX_16BITS) ? 2u : 1u));
    }
    SNDX_Sample_Unlock(fresh, p1, p2, l1, l2);
    SNDX_String_Copy(fresh->name, old->name);
    fresh->loopstart = old->loopstart;
    fresh->looplength = old->looplength;
    fresh->varfreq = old->varfreq;
    fresh->varvol = old->varvol;
    fresh->varpan = old->varpan;
    fresh->maxplaybacks = old->maxplaybacks;
    fresh->mindistance = old->mindistance;
    fresh->maxdistance = old->maxdistance;

    // The slot is swapped under samplelock. If old no longer owns its slot, fresh stays unmanaged.
    std::lock_guard<std::recursive_mutex> guard(state->samplelock);
    const int slot = old->index;
    if (slot >= 0 && slot < state->samplecapacity && state->samples[slot] == old) {
        // Detach the old record first, so that freeing it leaves the slot
        // to the new sample.
        state->samples[slot] = fresh;
        fresh->index = slot;
        old->index = SNDX_UNMANAGED;
    }
    // Stops and waits for every channel still playing old before its memory goes.
    SNDX_Sample_Free(old);
    // The loop points copied above get their guard frame written into the new data.
    SNDX_Sample_FixLoop(fresh);
    return fresh;
}

}  // namespace

// A null pointer is rejected without taking the lock. Otherwise the answer is taken under
// samplelock, so it agrees with Create and Free running at the same time.
bool SNDX_Sample_IsLive(const SNDX_SAMPLE* sample)
{
    if (!sample)
        return false;
    std::lock_guard<std::recursive_mutex> guard(SNDX_State->samplelock);
    return LiveSamples().count(sample) != 0;
}

// Ignores MULTICHANNEL. A 16-bit stereo frame is 4 bytes and an 8-bit mono frame is 1.
int SNDX_Sample_FrameBytes(unsigned mode)
{
    return ((mode & SNDX_16BITS) ? 2 : 1) * ((mode & SNDX_STEREO) ? 2 : 1);
}

// STEREO takes precedence over MULTICHANNEL. Example: 16-bit, 6 channels, 1000 frames gives 12000
// bytes. The product is worked out in 64 bits and clamped to 0x7FFFFFFF, so a huge unsigned length
// cannot wrap to a negative int.
int SNDX_Sample_ByteLength(const SNDX_SAMPLE* sample)
{
    long long bytes = (long long)sample->length * ((sample->mode & SNDX_16BITS) ? 2 : 1);
    if (sample->mode & SNDX_STEREO)
        bytes *= 2;
    else if (sample->mode & SNDX_MULTICHANNEL)
        bytes *= sample->channels > 0 ? sample->channels : 1;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int)bytes;
}

SNDX_SAMPLE* SNDX_Sample_Create(int index, unsigned mode)
{
    SNDX_SystemState* state = SNDX_State;
    // The lock is held for the whole creation, so the free-slot search, any eviction and the table
    // insert are seen as one step.
    std::lock_guard<std::recursive_mutex> guard(state->samplelock);
    if (!state->samples && index != SNDX_UNMANAGED) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return nullptr;
    }
    // Indices below SNDX_FREE are rejected unless they are SNDX_UNMANAGED or SNDX_SYSTEMSAMPLE.
    if (index < SNDX_FREE && index != SNDX_UNMANAGED && index != SNDX_SYSTEMSAMPLE) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    mode = NormaliseMode(index, mode);
    // Takes the first empty slot. With a full table, index becomes samplecapacity, and GrowTable
    // adds another 256 slots.
    if (index == SNDX_FREE) {
        index = state->samplecapacity;
        for (int i = 0; i < state->samplecapacity; i++) {
            if (!state->samples[i]) {
                index = i;
                break;
            }
        }
    }
    const bool intable = index >= 0;
    if (intable) {
        if (!GrowTable(index)) {
            SNDX_SetError(SNDX_ERR_MEMORY);
            return nullptr;
        }
        // A record already in the wanted slot is freed first (its channels are stopped), and the
        // new one takes its place.
        if (state->samples[index])
            SNDX_Sample_Free(state->samples[index]);
    }
    SNDX_SAMPLE* sample = (SNDX_SAMPLE*)SNDX_CALLOC(sizeof(SNDX_SAMPLE));
    if (!sample) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    sample->index = index;
    sample->mode = mode;
    // -1 means no guard frame has been written, so RestoreGuard leaves the data alone.
    sample->loopguard = -1;
    sample->maxplaybacks = -1;
    sample->channels = 1;
    sample->deffreq = 44100;
    sample->defvol = 255;
    sample->defpan = 128;
    sample->defpri = 255;
    sample->refrate = 8363;
    sample->mindistance = 1.0f;
    sample->maxdistance = 1e6f;
    // The record comes from a zeroed allocation, so its op callbacks start null. Whatever the
    // driver's or the software init sets up is what AllocEx, Lock, Unlock, UploadRange and Free
    // call later.
    if ((mode & (SNDX_HW3D | SNDX_HW2D)) && state->driver)
        state->driver->initSample(sample);
    else
        SNDX_Software_InitSample(sample);
    // The slot is filled only after every step has succeeded. If the calloc above fails after an
    // eviction, the slot is left empty.
    if (intable)
        state->samples[index] = sample;
    LiveSamples().insert(sample);
    return sample;
}

SNDX_SAMPLE* SNDX_Sample_AllocEx(int index, int length, unsigned mode, int deffreq, int defvol, int defpan,
                                 int defpri, int channels)
{
    // Unlike Alloc, a negative length is accepted as 0, and no opAlloc is made for an empty
    // record.
    if (length < 0)
        length = 0;
    SNDX_SAMPLE* sample = SNDX_Sample_Create(index, mode);
    if (!sample)
        return nullptr;
    sample->deffreq = deffreq;
    sample->defvol = defvol;
    sample->defpan = defpan;
    sample->defpri = defpri;
    sample->length = (unsigned)length;
    sample->loopstart = 0;
    // The loop starts out covering the whole sample.
    sample->looplength = (unsigned)length;
    sample->channels = channels > 0 ? channels : 1;
    if (length > 0 && sample->opAlloc && !sample->opAlloc(sample)) {
        // The allocation's error is saved before Free and set again afterwards, so it is the one
        // the caller sees, whatever the freeing calls leave behind.
        const int error = SNDX_GetThreadError();
        SNDX_Sample_Free(sample);
        SNDX_SetError(error);
        return nullptr;
    }
    return sample;
}

SNDX_SAMPLE* SNDX_Sample_Alloc(int index, int length, unsigned mode, int deffreq, int defvol, int defpan,
                               int defpri)
{
    SNDX_ClearError();
    // Rejects lengths below 1 that AllocEx would accept, and always makes a one-channel record.
    if (length < 1) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    return SNDX_Sample_AllocEx(index, length, mode, deffreq, defvol, defpan, defpri, 1);
}

SNDX_SAMPLE* SNDX_Sample_AllocForData(int index, int frames, unsigned callermode, unsigned datamode,
                                      int frequency)
{
    const bool stereo = (datamode & SNDX_STEREO) != 0;
    // When a stereo load will later be downmixed to mono, the record drops HW3D. A stereo record
    // gets a default pan of -1, which AllocEx stores unchanged.
    if ((callermode & SNDX_FORCEMONO) && stereo)
        datamode &= ~SNDX_HW3D;
    return SNDX_Sample_Alloc(index, frames, datamode, frequency, 255, stereo ? -1 : 128, 255);
}

SNDX_SAMPLE* SNDX_Sample_Load(int index, const char* nameordata, unsigned mode, int offset, int length)
{
    return SNDX_Sample_LoadInternal(index, nameordata, mode, offset, length, nullptr);
}

SNDX_SAMPLE* SNDX_Sample_LoadInternal(int index, const char* nameordata, unsigned mode, int offset, int length,
                                      SNDX_FILE* file)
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
    // A file handed in by the caller is neither opened nor closed here.
    const bool opened = !file;
    if (opened) {
        int kind = SNDX_FILE_DISK;
        if (mode & SNDX_LOADMEMORY)
            kind = SNDX_FILE_MEMORY;
        else if (SNDX_File_UserCallbacksSet())
            kind = SNDX_FILE_USER;
        file = SNDX_File_Open(nameordata, kind, length);
        if (!file) {
            SNDX_SetError(SNDX_ERR_FILE_NOTFOUND);
            return nullptr;
        }
    }
    // The ID3v2 tag is skipped first, so offset counts from the position after it.
    SNDX_Tag_SkipID3v2(file);
    const int start = file->logicalposition + offset;
    SNDX_File_SetStart(file, start);
    // The end is inclusive. Example: start 100 and length 50 give an end of 149. Seek 0 below then
    // lands on the new start.
    if (length > 0)
        SNDX_File_SetEnd(file, start + length - 1);
    SNDX_File_Seek(file, 0, 0);

    SNDX_SAMPLE* sample = nullptr;
    if (mode & SNDX_LOADRAW) {
        // Seeking to the end reports the byte size of the range. Example: 4000 bytes of 16-bit
        // stereo give 1000 frames.
        const int bytes = SNDX_File_Seek(file, 0, 2);
        SNDX_File_Seek(file, 0, 0);
        if (bytes <= 0) {
            SNDX_SetError(SNDX_ERR_FILE_BAD);
        } else {
            const bool sixteen = (mode & SNDX_16BITS) != 0;
            const bool stereo = (mode & SNDX_STEREO) != 0;
            int samples = bytes;
            if (stereo)
                samples /= 2;
            if (sixteen)
                samples /= 2;
            sample = SNDX_Sample_AllocForData(index, samples, mode, mode, 44100);
            if (sample) {
                if (sample->length)
                    SNDX_Sample_SetLoopPoints(sample, 0, (int)sample->length - 1);
                const int itemsize = sixteen ? 2 : 1;
                // The read size comes from the record's normalised mode, not from the file size,
                // so any trailing odd bytes are never read.
                const int wanted = SNDX_Sample_ByteLength(sample);
                void* temp = SNDX_CALLOC(wanted);
                const int got = temp ? SNDX_File_Read(temp, itemsize, wanted / itemsize, file) : -1;
                if (!temp) {
                    SNDX_SetError(SNDX_ERR_MEMORY);
                    SNDX_Sample_Free(sample);
                    sample = nullptr;
                } else if (got < wanted) {
                    SNDX_SetError(SNDX_ERR_FILE_BAD);
                    SNDX_Sample_Free(sample);
                    sample = nullptr;
                } else {
                    // The caller's mode serves as the source format, and Upload converts it into
                    // the stored signed format.
                    SNDX_Sample_Upload(sample, temp, mode);
                    if (mode & SNDX_LOADMEMORY)
                        SNDX_String_Copy(sample->name, "Memory file");
                    else
                        SNDX_String_CopyFit(sample->name, nameordata, SNDX_SAMPLE_NAMELEN);
                }
                SNDX_MEMFREE(temp);
            }
        }
    } else {
        // The format loader allocates the record at index itself. A name it found in the file is
        // kept.
        sample = SNDX_Format_LoadSample(index, file, mode);
        if (sample && !(mode & SNDX_LOADMEMORY) && !sample->name[0]) {
            SNDX_String_CopyFit(sample->name, nameordata, SNDX_SAMPLE_NAMELEN);
        }
    }
    if (opened)
        SNDX_File_Close(file);
    if (!sample)
        return nullptr;

    // Compressed loads skip the conversions. Otherwise both may apply in order: 16-bit stereo with
    // 8BITS|FORCEMONO first becomes 8-bit stereo (pan kept), then mono (pan 128).
    if (!(mode & (SNDX_IMAADPCM | SNDX_COMPRESSED_16_28))) {
        if ((mode & SNDX_8BITS) && (sample->mode & SNDX_16BITS))
            sample = ReplaceWith(sample, (sample->mode & ~SNDX_16BITS) | SNDX_8BITS, true);
        if ((mode & SNDX_FORCEMONO) && (sample->mode & SNDX_STEREO))
            sample = ReplaceWith(sample, (sample->mode & ~SNDX_STEREO) | SNDX_MONO, false);
    }
    return sample;
}

bool SNDX_Sample_Upload(SNDX_SAMPLE* sample, void* srcdata, unsigned mode)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample) || !srcdata) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Sizes the source from the compression flags in the caller's mode. Example: 6400 frames of
    // mono IMA ADPCM give 6400×36/64 = 3600 bytes, one 36-byte block per 64 frames. 1000 frames of
    // 16-bit stereo give 4000 bytes.
    long long bytes = sample->length;
    if (mode & SNDX_COMPRESSED_16_28)
        bytes = bytes * 16 / 28;
    else if (mode & SNDX_IMAADPCM)
        bytes = bytes * 36 / 64;
    else if (mode & SNDX_COMPRESSED_8_14)
        bytes = bytes * 8 / 14;
    else if (mode & SNDX_16BITS)
        bytes *= 2;
    if (mode & SNDX_STEREO)
        bytes *= 2;
    else if (mode & SNDX_MULTICHANNEL)
        bytes *= sample->channels;
    return SNDX_Sample_UploadRange(sample, srcdata, 0, (int)bytes, mode);
}

bool SNDX_Sample_UploadRange(SNDX_SAMPLE* sample, const void* source, int offset, int bytes, unsigned mode)
{
    if (!sample || !source || bytes <= 0)
        return false;
    if (mode & SNDX_16BITS)
        mode &= ~SNDX_8BITS;
    if (mode & SNDX_STEREO)
        mode &= ~(SNDX_MONO | SNDX_MULTICHANNEL);
    // A record with its own upload op takes the whole job, and the mode above is only normalised
    // for it.
    if (sample->opUpload)
        return sample->opUpload(sample, source, offset, bytes, mode);

    // Converts the source byte count into a stored byte count. Examples: 3600 bytes of IMA ADPCM
    // become 3600×64/36×2 = 12800; 1000 8-bit bytes stored as 16-bit become 2000; 16-bit into
    // 8-bit halves.
    long long destbytes = bytes;
    if ((mode & SNDX_IMAADPCM) && !(sample->mode & SNDX_IMAADPCM))
        destbytes = (long long)bytes * 64 / 36 * 2;
    else if (!(mode & SNDX_16BITS) && (sample->mode & SNDX_16BITS))
        destbytes = (long long)bytes * 2;
    else if ((mode & SNDX_16BITS) && !(sample->mode & SNDX_16BITS))
        destbytes = bytes / 2;
    if (destbytes <= 0 || destbytes > 0x7FFFFFFF)
        return false;

    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    if (!SNDX_Sample_Lock(sample, offset, (int)destbytes, &p1, &p2, &l1, &l2))
        return false;
    bool converted;
    if (!p2 || !l2) {
        // The source bytes are scaled to the part the lock gave. Example: 1000 8-bit bytes,
        // destbytes 2000 and l1 2000 convert all 1000. A shorter l1 converts only the matching
        // prefix.
        converted = SNDX_Sample_ConvertData(p1, source, (int)((long long)bytes * l1 / destbytes), sample->mode, mode,
                                            sample->channels);
    } else {
        // The range wraps: convert whole, then hand out both parts.
        unsigned char* temp = (unsigned char*)SNDX_CALLOC(destbytes);
        if (!temp) {
            SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
            SNDX_SetError(SNDX_ERR_MEMORY);
            return false;
        }
        converted = SNDX_Sample_ConvertData(temp, source, bytes, sample->mode, mode, sample->channels);
        memcpy(p1, temp, l1);
        // The second part is clamped to what the temporary buffer holds beyond l1.
        memcpy(p2, temp + l1, l2 <= destbytes - l1 ? l2 : (unsigned)(destbytes - l1));
        SNDX_MEMFREE(temp);
    }
    // The lock is always released before a failed conversion is reported.
    const bool unlocked = SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    if (!converted) {
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    return unlocked;
}

bool SNDX_Sample_ConvertData(void* destination, const void* source, int bytes, unsigned samplemode,
                             unsigned sourcemode, int channels)
{
    if (bytes <= 0)
        return true;
    if (!destination || !source)
        return false;
    const bool dest16 = (samplemode & SNDX_16BITS) != 0;
    const bool source16 = (sourcemode & SNDX_16BITS) != 0;
    int destbytes = bytes;
    // Here bytes counts source bytes, and destbytes tracks the bytes written, for the delta and
    // sign passes below.
    if (sourcemode & (SNDX_ITCOMPRESSED & ~SNDX_ITCOMPRESSED_VARIANT)) {
        // The compressed blocks lie within the source's bytes; they decode
        // to as many samples of the source's width as the bytes would hold
        // uncompressed, then take the sample's width.
        const int variant = (sourcemode & SNDX_ITCOMPRESSED_VARIANT) ? 1 : 0;
        const int samples = source16 ? bytes / 2 : bytes;
        void* decoded = destination;
        // A separate buffer is needed only when the widths differ. The decoded samples are then
        // widened (×256) or narrowed (high byte) into destination.
        if (source16 != dest16) {
            decoded = SNDX_CALLOC((size_t)samples * (source16 ? 2 : 1));
            if (!decoded)
                return false;
        }
        const bool ok = source16 ? SNDX_IT_Decompress16Ex(source, bytes, decoded, samples, variant)
                                 : SNDX_IT_Decompress8Ex(source, bytes, decoded, samples, variant);
        if (decoded != destination) {
            if (ok) {
                for (int i = 0; i < samples; i++) {
                    if (dest16)
                        ((int16_t*)destination)[i] = (int16_t)(((const int8_t*)decoded)[i] * 256);
                    else
                        ((int8_t*)destination)[i] = (int8_t)(((const int16_t*)decoded)[i] >> 8);
                }
            }
            SNDX_MEMFREE(decoded);
        }
        if (!ok)
            return false;
        destbytes = samples * (dest16 ? 2 : 1);
    } else if ((sourcemode & SNDX_IMAADPCM) && !(samplemode & SNDX_IMAADPCM)) {
        // Each 36-byte block decodes to 64 16-bit frames, so destbytes is blocks × 128. Stereo
        // reads 72-byte blocks.
        const int blocks = bytes / 36;
        destbytes = blocks * 64 * 2;
        if (channels <= 1)
            SNDX_IMAADPCM_DecodeMono(source, destination, blocks, 36, 64, 1);
        else if (channels == 2 && !(samplemode & SNDX_MULTICHANNEL))
            SNDX_IMAADPCM_DecodeStereo(source, destination, bytes / 72, 72, 64);
        else {
            // Each channel's blocks separately, at most 113 blocks at a time.
            const int perchannel = blocks / channels;
            for (int c = 0; c < channels; c++)
                for (int b = 0; b < perchannel; b += 113) {
                    const int n = perchannel - b < 113 ? perchannel - b : 113;
                    // Channel c's block b is block b×channels+c of the source, and its frames are
                    // written interleaved, starting at slot c, with a step of channels.
                    SNDX_IMAADPCM_DecodeMono((const unsigned char*)source + ((size_t)b * channels + c) * 36,
                                             (int16_t*)destination + ((size_t)b * 64) * channels + c, n, 36, 64,
                                             channels);
                }
        }
    } else if (source16 && !dest16) {
        const int16_t* s = (const int16_t*)source;
        int8_t* d = (int8_t*)destination;
        destbytes = bytes / 2;
        for (int i = 0; i < destbytes; i++)
            d[i] = (int8_t)(s[i] >> 8);
    } else if (!source16 && dest16) {
        const int8_t* s = (const int8_t*)source;
        int16_t* d = (int16_t*)destination;
        for (int i = 0; i < bytes; i++)
            d[i] = (int16_t)(s[i] * 256);
        destbytes = bytes * 2;
    } else {
        SNDX_Memory_Move(destination, source, bytes);
    }

    // Deltas are summed after the width conversion and wrap in the stored width. Example: 8-bit
    // 10, -3, 5 becomes 10, 7, 12.
    if (sourcemode & SNDX_DELTA) {
        if (dest16) {
            int16_t* d = (int16_t*)destination;
            int16_t sum = 0;
            for (int i = 0; i < destbytes / 2; i++) {
                sum = (int16_t)(sum + d[i]);
                d[i] = sum;
            }
        } else {
            int8_t* d = (int8_t*)destination;
            int8_t sum = 0;
            for (int i = 0; i < destbytes; i++) {
                sum = (int8_t)(sum + d[i]);
                d[i] = sum;
            }
        }
    }

    const bool destsigned = (samplemode & SNDX_SIGNED) != 0;
    const bool destunsigned = (samplemode & SNDX_UNSIGNED) != 0;
    const bool sourcesigned = (sourcemode & SNDX_SIGNED) != 0;
    const bool sourceunsigned = (sourcemode & SNDX_UNSIGNED) != 0;
    // Flipping the top bit moves between signed and unsigned; unsigned 0x80, the midpoint, becomes
    // 0. Stored modes are always SIGNED, so an UNSIGNED source is flipped, and a source with
    // neither flag is left as it is.
    if ((destsigned && sourceunsigned) || (destunsigned && sourcesigned)) {
        if (dest16) {
            uint16_t* d = (uint16_t*)destination;
            for (int i = 0; i < destbytes / 2; i++)
                d[i] ^= 0x8000;
        } else {
            uint8_t* d = (uint8_t*)destination;
            for (int i = 0; i < destbytes; i++)
                d[i] ^= 0x80;
        }
    }
    return true;
}

void SNDX_Sample_RestoreGuard(SNDX_SAMPLE* sample)
{
    // Puts back, in each plane, the frame that FixLoop overwrote at loopguard, then marks that no
    // guard is in place. It must run before the loop points or the data change, and FixLoop does
    // this first.
    if (!sample || !sample->data || sample->loopguard < 0)
        return;
    const int unit = SNDX_Sample_FrameBytes(sample->mode);
    const long long stride = (long long)sample->length * unit + 8;
    for (int p = 0; p < Planes(sample); p++)
        WriteUnit((unsigned char*)sample->data + p * stride + (long long)sample->loopguard * unit, unit,
                  sample->guardsaved[p]);
    sample->loopguard = -1;
}

void SNDX_Sample_FixLoop(SNDX_SAMPLE* sample)
{
    if (!sample || !sample->data)
        return;
    SNDX_Sample_RestoreGuard(sample);
    const int unit = SNDX_Sample_FrameBytes(sample->mode);
    const long long stride = (long long)sample->length * unit + 8;
    // The guard sits just after the loop end, clamped to length. Example: loopstart 100,
    // looplength 400 and length 1000 give guard 500. Frame 500 is saved, then receives frame 100
    // for a normal loop or frame 499 for a bidi one.
    long long guard = (long long)sample->loopstart + sample->looplength;
    if (guard > sample->length)
        guard = sample->length;
    for (int p = 0; p < Planes(sample); p++) {
        unsigned char* base = (unsigned char*)sample->data + p * stride;
        sample->guardsaved[p] = ReadUnit(base + guard * unit, unit);
        // LOOP_NORMAL is tested before LOOP_BIDI, so a mode carrying LOOP_OFF as well is still
        // treated as a loop.
        if (sample->mode & SNDX_LOOP_NORMAL)
            WriteUnit(base + guard * unit, unit, ReadUnit(base + (long long)sample->loopstart * unit, unit));
        else if ((sample->mode & SNDX_LOOP_BIDI) && guard > 0)
            WriteUnit(base + guard * unit, unit, ReadUnit(base + (guard - 1) * unit, unit));
        else
            WriteUnit(base + (long long)sample->length * unit, unit, 0);
    }
    sample->loopguard = (int)guard;
}

bool SNDX_Sample_Lock(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                      unsigned* len2)
{
    SNDX_ClearError();
    // An offset equal to the byte length passes the check. A record without a lock op is rejected.
    if (!SNDX_Sample_IsLive(sample) || offset < 0 || offset > SNDX_Sample_ByteLength(sample) || !sample->opLock) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    SNDX_Software_Lock();
    const bool ok = sample->opLock(sample, offset, length, &p1, &p2, &l1, &l2);
    SNDX_Software_Unlock();
    // The out-parameters are optional, and they are filled even when the op fails, then with null
    // and zero unless the op set them.
    if (ptr1)
        *ptr1 = p1;
    if (ptr2)
        *ptr2 = p2;
    if (len1)
        *len1 = l1;
    if (len2)
        *len2 = l2;
    return ok;
}

bool SNDX_Sample_Unlock(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample) || !sample->opUnlock) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_Software_Lock();
    const bool ok = sample->opUnlock(sample, ptr1, ptr2, len1, len2);
    SNDX_Software_Unlock();
    return ok;
}

// Only the loop bits and 2D change. 2D is touched only when the argument has no hardware flag.
bool SNDX_Sample_SetMode(SNDX_SAMPLE* sample, unsigned mode)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    SNDX_Software_Lock();
    if (mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI)) {
        sample->mode &= ~(SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI);
        // LOOP_NORMAL wins over LOOP_BIDI, while LOOP_OFF can be kept alongside either. The guard
        // is rebuilt for the new loop kind.
        if (mode & SNDX_LOOP_NORMAL)
            sample->mode |= SNDX_LOOP_NORMAL;
        else if (mode & SNDX_LOOP_BIDI)
            sample->mode |= SNDX_LOOP_BIDI;
        if (mode & SNDX_LOOP_OFF)
            sample->mode |= SNDX_LOOP_OFF;
        SNDX_Sample_FixLoop(sample);
    }
    if (!(mode & (SNDX_HW3D | SNDX_HW2D))) {
        if (mode & SNDX_2D)
            sample->mode |= SNDX_2D;
        else
            sample->mode &= ~SNDX_2D;
    }
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Sample_SetLoopPoints(SNDX_SAMPLE* sample, int loopstart, int loopend)
{
    SNDX_ClearError();
    // loopend is inclusive and must exceed loopstart, so an empty record (0 ≥ 0) and any one-frame
    // loop are rejected.
    if (!SNDX_Sample_IsLive(sample) || loopstart < 0 || loopend < 0 || (unsigned)loopstart >= sample->length
        || loopstart >= loopend) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // Example: length 1000 with (100, 5000) gives end 999 and looplength 900.
    if ((unsigned)loopend > sample->length - 1)
        loopend = (int)sample->length - 1;
    SNDX_Software_Lock();
    sample->loopstart = (unsigned)loopstart;
    sample->looplength = (unsigned)(loopend - loopstart + 1);
    SNDX_Sample_FixLoop(sample);
    SNDX_Software_Unlock();
    return true;
}

bool SNDX_Sample_SetDefaultsEx(SNDX_SAMPLE* sample, int deffreq, int defvol, int defpan, int defpri, int varfreq,
                               int varvol, int varpan)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // A negative value leaves that default unchanged. The frequency changes only above 100, and
    // volume, pan and priority are clamped to 255. Variations are stored without a cap.
    if (deffreq > 100)
        sample->deffreq = deffreq;
    if (defvol >= 0)
        sample->defvol = defvol > 255 ? 255 : defvol;
    if (defpan >= 0)
        sample->defpan = defpan > 255 ? 255 : defpan;
    if (defpri >= 0)
        sample->defpri = defpri > 255 ? 255 : defpri;
    if (varfreq >= 0)
        sample->varfreq = varfreq;
    if (varvol >= 0)
        sample->varvol = varvol;
    if (varpan >= 0)
        sample->varpan = varpan;
    return true;
}

bool SNDX_Sample_GetDefaultsEx(SNDX_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri,
                               int* varfreq, int* varvol, int* varpan)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    // A null pointer skips that value.
    if (deffreq)
        *deffreq = sample->deffreq;
    if (defvol)
        *defvol = sample->defvol;
    if (defpan)
        *defpan = sample->defpan;
    if (defpri)
        *defpri = sample->defpri;
    if (varfreq)
        *varfreq = sample->varfreq;
    if (varvol)
        *varvol = sample->varvol;
    if (varpan)
        *varpan = sample->varpan;
    return true;
}

bool SNDX_Sample_GetDefaults(SNDX_SAMPLE* sample, int* deffreq, int* defvol, int* defpan, int* defpri)
{
    return SNDX_Sample_GetDefaultsEx(sample, deffreq, defvol, defpan, defpri, nullptr, nullptr, nullptr);
}

unsigned SNDX_Sample_GetLength(SNDX_SAMPLE* sample)
{
    SNDX_ClearError();
    // A stale record returns 0, as an empty one does; only the error set tells them apart.
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return 0;
    }
    return sample->length;
}

bool SNDX_Sample_SetMinMaxDistance(SNDX_SAMPLE* sample, float min, float max)
{
    SNDX_ClearError();
    if (!SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    // Written as !(x >= 0), so NaN is rejected too.
    if (!SNDX_Sample_IsLive(sample) || !(min >= 0.0f) || !(max >= 0.0f) || min > max) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    sample->mindistance = min;
    sample->maxdistance = max;
    return true;
}

bool SNDX_Sample_GetMinMaxDistance(SNDX_SAMPLE* sample, float* min, float* max)
{
    SNDX_ClearError();
    if (!SNDX_Sample_IsLive(sample)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    if (min)
        *min = sample->mindistance;
    if (max)
        *max = sample->maxdistance;
    return true;
}

int SNDX_Sample_CountPlaying(SNDX_SAMPLE* sample)
{
    SNDX_SystemState* state = SNDX_State;
    int count = 0;
    SNDX_Software_Lock();
    // Only compares pointers, so a stale one simply counts 0. Only the first totalchannels are
    // counted, while Free also scans extrachannels.
    for (int i = 0; state->channels && i < state->totalchannels; i++)
        if (state->channels[i].sample == sample)
            count++;
    SNDX_Software_Unlock();
    return count;
}

void SNDX_Sample_Free(SNDX_SAMPLE* sample)
{
    SNDX_SystemState* state = SNDX_State;
    if (!SNDX_Sample_IsLive(sample))
        return;
    // Each channel is checked under the software lock, but StopSound is called outside it.
    const int total = state->channels ? state->totalchannels + state->extrachannels : 0;
    for (int i = 0; i < total; i++) {
        SNDX_Software_Lock();
        const bool bound = state->channels[i].sample == sample;
        SNDX_Software_Unlock();
        if (bound)
            SNDX_StopSound(i);
    }
    // Wait until the mixer has let go of every channel that played it.
    for (int i = 0; i < total; i++) {
        for (;;) {
            SNDX_Software_Lock();
            const bool bound = state->channels[i].sample == sample;
            SNDX_Software_Unlock();
            // Polls every 1 ms until the mixer has cleared the channel. In non-realtime mode it
            // does not wait.
            if (!bound || SNDX_IsNonRealtime())
                break;
            SNDX_Time_Sleep(1);
        }
    }
    if (sample->opFree)
        sample->opFree(sample);
    std::lock_guard<std::recursive_mutex> guard(state->samplelock);
    // The slot is cleared only while it still points to this record. ReplaceWith sets the index to
    // unmanaged before freeing, so the new record keeps the slot.
    if (sample->index >= 0 && state->samples && sample->index < state->samplecapacity
        && state->samples[sample->index] == sample)
        state->samples[sample->index] = nullptr;
    // Erased from the live set under samplelock, before the memory is freed, so later calls with
    // this pointer do nothing.
    LiveSamples().erase(sample);
    SNDX_MEMFREE(sample);
}
