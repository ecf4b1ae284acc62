#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_cdda.h"

#include "soundlib/src/format_netstream.h"
#include "soundlib/src/format_sxb.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_nonblocking.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sound_software.h"

#include <strings.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Where streams differ from the library's first design, and why: a half is
// decoded into the stream's own staging buffer and copied into the buffer
// sample under the mixer lock, instead of decoded in place, so the mixer
// never reads a half while it is written (a fill that took long wrote into
// the half being played, a data race); and a fill that comes so late that
// the cursor plays its half again writes the other half and leaves that
// one alone (see SNDX_Stream_FillHalf).
//
// Locks, always taken in this order: the stream lock (fills, seeks, every
// change of a stream), the list lock (the open-stream list), the mixer lock
// (channels and sample memory). A close takes a stream out of the list
// under the stream lock and frees what it held once the lock is let go, so
// no stream call waits for a large free. Sync points are checked and their callbacks
// run by the stream update, never by the mixer, so a callback may call any
// stream function; closes it makes are finished after the update. The
// update holds the stream lock while its callbacks run, and a non-blocking
// open takes it before it ends: a close made there does not wait for an
// open under way, whose record is freed once it has been served (a closing
// stream is passed over by the update meanwhile).

namespace {

std::mutex g_registryLock;

// Every stream record that exists, and the addresses of the streams closed
// last (a second close of a stream is harmless and touches nothing). Older
// closed addresses are forgotten, so that a program that opens and closes
// streams all its life keeps no ever-growing list.
std::unordered_set<const SNDX_STREAM*>& Live()
{
    static std::unordered_set<const SNDX_STREAM*> live;
    return live;
}

class ClosedStreams {
public:
    void insert(const void* stream)
    {
        m_addresses[m_next] = stream;
        m_next = (m_next + 1) % m_addresses.size();
    }
    void erase(const void* stream)
    {
        for (const void*& address : m_addresses)
            if (address == stream)
                address = nullptr;
    }
    bool count(const void* stream) const
    {
        for (const void* address : m_addresses)
            if (stream && address == stream)
                return true;
        return false;
    }

private:
    std::array<const void*, 256> m_addresses{};
    size_t m_next = 0;
};

ClosedStreams& Closed()
{
    static ClosedStreams closed;
    return closed;
}

// The steps of the last update's work over the open streams: each link of
// the open-stream list it followed to gather them, and each step of the
// look-ups that found a stream still open at its turn (Listed).
std::atomic<unsigned> g_updateSteps{0};
std::atomic<SNDX_STREAM_RELEASEHOOK> g_releaseHook(nullptr);
std::atomic<void*> g_releaseHookData(nullptr);

thread_local int g_deferDepth = 0;
// How many times this thread has taken the stream lock (it nests).
thread_local int g_streamLockDepth = 0;

struct StreamLock {
    StreamLock()
    {
        SNDX_CriticalSection_Enter(SNDX_State->streamlock);
        g_streamLockDepth++;
    }
    ~StreamLock()
    {
        g_streamLockDepth--;
        SNDX_CriticalSection_Leave(SNDX_State->streamlock);
    }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;
};

struct ListLock {
    ListLock() { SNDX_CriticalSection_Enter(SNDX_State->streamlistlock); }
    ~ListLock() { SNDX_CriticalSection_Leave(SNDX_State->streamlistlock); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

bool Has(const SNDX_STREAM* stream, unsigned flag)
{
    return (stream->flags & flag) != 0;
}

bool Looping(const SNDX_STREAM* stream)
{
    return (stream->mode & (SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI)) && stream->loopcount != 0;
}

unsigned LoopEnd(const SNDX_STREAM* stream)
{
    return stream->loopend && stream->loopend <= stream->lengthpcm ? stream->loopend : stream->lengthpcm;
}

// Milliseconds of `samples` at the stream's rate, rounded up; a time past
// what an int holds (an internet stream's endless length below 1000 Hz) is
// the largest it holds.
int MsOf(const SNDX_STREAM* stream, long long samples)
{
    const int rate = stream->frequency > 0 ? stream->frequency : 1;
    const long long ms = (samples * 1000 + rate - 1) / rate;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)ms;
}

bool ChannelAlive(const SNDX_STREAM* stream)
{
    return stream->channel >= 0 && SNDX_IsPlaying(stream->channel);
}

// Which half of the buffer (0 or 1) a play position lies in.
int HalfAt(const SNDX_STREAM* stream, unsigned pos)
{
    const int half = stream->halfsamples > 0 ? (int)(pos / (unsigned)stream->halfsamples) : 0;
    return half > 1 ? 1 : half;
}

// The running number of the buffer sample that is being heard. While a
// stale half plays again, what is heard stays at the start of the sound
// that follows it.
unsigned long long PlayedWritten(const SNDX_STREAM* stream)
{
    const unsigned pos = SNDX_GetCurrentPosition(stream->channel);
    const int half = HalfAt(stream, pos);
    if (half == stream->stalehalf)
        return stream->halfstart[1 - half];
    return stream->halfstart[half] + (pos - (unsigned)(half * stream->halfsamples));
}

// The PCM position of a buffer sample's running number.
unsigned long long MapWritten(const SNDX_STREAM* stream, unsigned long long written)
{
    for (int k = 0; k < stream->historycount; k++) {
        const int i = (stream->historyhead - 1 - k + SNDX_STREAM_HISTORY) % SNDX_STREAM_HISTORY;
        if (stream->history[i].written <= written || k == stream->historycount - 1)
            return stream->history[i].pcm + (written >= stream->history[i].written ? written - stream->history[i].written : 0);
    }
    return written;
}

unsigned ClampPosition(const SNDX_STREAM* stream, unsigned long long pcm)
{
    if (stream->lengthpcm == 0)
        return 0;
    return pcm >= stream->lengthpcm ? stream->lengthpcm - 1 : (unsigned)pcm;
}

// The position being heard, or the one a play would start from.
unsigned CurrentPosition(const SNDX_STREAM* stream)
{
    if (Has(stream, SNDX_STREAMFLAG_PLAYING) && ChannelAlive(stream))
        return ClampPosition(stream, MapWritten(stream, PlayedWritten(stream)));
    return stream->position;
}

void FlipSign(const SNDX_STREAM* stream, unsigned char* data, int bytes)
{
    if (stream->mode & SNDX_16BITS) {
        for (int i = 1; i < bytes; i += 2)
            data[i] ^= 0x80;
    } else {
        for (int i = 0; i < bytes; i++)
            data[i] ^= 0x80;
    }
}

// Asks the decoder to move; one that cannot seek (an internet stream's, or
// none) refuses and leaves the stream as it was.
bool MoveDecoder(SNDX_STREAM* stream, unsigned pcm)
{
    const int skipbytes = stream->skipbytes;
    stream->skipbytes = 0;
    if (stream->seek && stream->seek(stream, pcm))
        return true;
    stream->skipbytes = skipbytes;
    return false;
}

// The stream reads on from `pcm`, where its decoder was moved; `resetsync`
// makes sync points from there on due again.
void ReadOnFrom(SNDX_STREAM* stream, unsigned pcm, bool resetsync)
{
    stream->decodefill = 0;
    stream->decodeoffset = 0;
    stream->pcmposition = pcm;
    stream->flags &= ~SNDX_STREAMFLAG_SOURCEENDED;
    SNDX_Stream_MarkPosition(stream, pcm);
    if (resetsync)
        stream->syncnext = pcm;
}

// Moves the decoder and reads on from there whether it could seek or not.
bool SeekDecoder(SNDX_STREAM* stream, unsigned pcm, bool resetsync)
{
    const bool ok = MoveDecoder(stream, pcm);
    ReadOnFrom(stream, pcm, resetsync);
    return ok;
}

// The default fill: decodes into the half, looping at the loop end or the
// data's end when the stream loops. False once the source has ended; the
// rest of the half is then silent and the end countdown runs.
bool DefaultFill(SNDX_STREAM* stream, unsigned char* destination, int bytes, int half, bool prefill)
{
    const int frame = stream->framebytes;
    int out = 0;
    int stalls = 0;
    int emptyloops = 0;
    int outatloop = -1;
    while (out < bytes) {
        const bool looping = Looping(stream);
        const unsigned loopend = LoopEnd(stream);
        int want = bytes - out;
        bool atloopend = false;
        if (looping) {
            if (stream->pcmposition >= loopend) {
                atloopend = true;
                want = 0;
            } else {
                const long long limit = (long long)(loopend - stream->pcmposition) * frame;
                if (want > limit)
                    want = (int)limit;
            }
        }
        int got = 0;
        bool more = true;
        if (want > 0) {
            if (stream->decodeoffset >= stream->decodefill) {
                if (want >= stream->blockbytes && stream->skipbytes == 0) {
                    const int n = want - want % stream->blockbytes;
                    more = stream->read(stream, destination + out, n, &got);
                } else {
                    int filled = 0;
                    more = stream->read(stream, stream->decodebuffer, stream->blockbytes, &filled);
                    stream->decodefill = filled;
                    stream->decodeoffset = 0;
                    const int drop = stream->skipbytes < filled ? stream->skipbytes : filled;
                    stream->decodeoffset += drop;
                    stream->skipbytes -= drop;
                }
            }
            if (got == 0 && stream->decodeoffset < stream->decodefill) {
                int n = stream->decodefill - stream->decodeoffset;
                if (n > want)
                    n = want;
                memcpy(destination + out, stream->decodebuffer + stream->decodeoffset, (size_t)n);
                stream->decodeoffset += n;
                got = n;
                if (stream->decodeoffset < stream->decodefill)
                    more = true;
            }
        }
        got -= got % frame;
        if (got > 0) {
            if (stream->mode & SNDX_UNSIGNED)
                FlipSign(stream, destination + out, got);
            stream->pcmposition += (unsigned)(got / frame);
            stream->written += (unsigned long long)(got / frame);
            out += got;
            stalls = 0;
        } else if (more && !atloopend && ++stalls > 4) {
            more = false;  // a decoder that gives nothing any more has ended
        }
        const bool loopreached = looping && stream->pcmposition >= loopend;
        if (more && !atloopend && !loopreached)
            continue;
        if (!looping)
            break;
        // Back to the loop start; a loop that yields nothing twice has ended.
        emptyloops = out == outatloop ? emptyloops + 1 : 0;
        outatloop = out;
        if (emptyloops >= 2)
            break;
        SeekDecoder(stream, stream->loopstart < loopend ? stream->loopstart : 0, false);
        if (stream->loopcount > 0)
            stream->loopcount--;
        stream->loopsmade++;
    }
    if (out >= bytes)
        return true;

    memset(destination + out, 0, (size_t)(bytes - out));
    stream->written += (unsigned long long)((bytes - out) / frame);
    stream->flags |= SNDX_STREAMFLAG_SOURCEENDED;
    // What is still to be heard: this half's data, the other half when the
    // cursor has it ahead, and the output's own buffer.
    long long ms = MsOf(stream, out / frame);
    if (!prefill || half == 1)
        ms += MsOf(stream, stream->halfsamples);
    if (SNDX_State->softwarechannels > 0)
        ms += (long long)(SNDX_State->bufferlengthms + 0.999f);
    stream->endcountdown = (int)(ms * 256 > 0x7FFFFFFF ? 0x7FFFFFFF : ms * 256);
    return false;
}

void Prefill(SNDX_STREAM* stream)
{
    if (ChannelAlive(stream))
        SNDX_SetCurrentPosition(stream->channel, 0);
    stream->endcountdown = -1;
    stream->stalehalf = -1;
    stream->flags &= ~(SNDX_STREAMFLAG_SOURCEENDED | SNDX_STREAMFLAG_ENDED);
    SNDX_Stream_FillHalf(stream, 0, true);
    SNDX_Stream_FillHalf(stream, 1, true);
    stream->currenthalf = 0;
    stream->flags &= ~SNDX_STREAMFLAG_NEEDSPREFILL;
}

void MakeDisplayName(SNDX_STREAM* stream, const char* nameordata, unsigned mode)
{
    const SNDX_TAG* artist = SNDX_Tag_FindNode(stream->tags, "ARTIST", SNDX_TAGTYPE_ANY);
    if (!artist)
        artist = SNDX_Tag_FindNode(stream->tags, "TPE1", SNDX_TAGTYPE_ID3V2);
    const SNDX_TAG* title = SNDX_Tag_FindNode(stream->tags, "TITLE", SNDX_TAGTYPE_ANY);
    if (!title)
        title = SNDX_Tag_FindNode(stream->tags, "TIT2", SNDX_TAGTYPE_ID3V2);
    stream->name[0] = 0;
    if (artist || title) {
        char a[SNDX_STREAM_NAMELEN];
        char t[SNDX_STREAM_NAMELEN];
        SNDX_Tag_Text(artist, a, sizeof(a));
        SNDX_Tag_Text(title, t, sizeof(t));
        std::string name = a;
        if (a[0] && t[0])
            name += " - ";
        name += t;
        SNDX_String_CopyFit(stream->name, name.c_str(), SNDX_STREAM_NAMELEN);
    }
    if (!stream->name[0]) {
        SNDX_String_CopyFit(stream->name, (mode & SNDX_LOADMEMORY) ? "Memory file" : nameordata,
                            SNDX_STREAM_NAMELEN);
    }
}

bool CreateBuffer(SNDX_STREAM* stream)
{
    const int frame = stream->framebytes > 0 ? stream->framebytes : 1;
    int block = stream->blockbytes > frame ? stream->blockbytes : frame;
    block -= block % frame;
    // Rates beyond what a channel can play do not size the buffer.
    const long long rate = stream->frequency < SNDX_STREAM_MAXRATE ? stream->frequency : SNDX_STREAM_MAXRATE;
    long long half = rate * SNDX_STREAM_BUFFERMS / 1000 * frame;
    half -= half % block;
    if (half < block)
        half = block;
    if (half > 0x3FFFFFFF)
        return false;
    stream->halfbytes = (int)half;
    stream->halfsamples = (int)(half / frame);
    const unsigned mode = (stream->mode & ~(SNDX_IMAADPCM | SNDX_COMPRESSED_16_28 | SNDX_COMPRESSED_8_14
                                            | SNDX_FORCEMONO | SNDX_NONBLOCKING | SNDX_LOADMEMORY
                                            | SNDX_MULTICHANNEL | SNDX_ITCOMPRESSED | SNDX_DELTA))
                          | SNDX_STOPSAME;
    const bool stereo = (stream->mode & SNDX_STEREO) != 0;
    SNDX_SAMPLE* sample = SNDX_Sample_AllocEx(SNDX_UNMANAGED, stream->halfsamples * 2, mode,
                                              stream->frequency > 0 ? stream->frequency : 1, 255,
                                              stereo ? -1 : 128, 255, 1);
    if (!sample)
        return false;
    SNDX_String_Copy(sample->name, "Streamer Sample");
    sample->mode = (sample->mode & ~(SNDX_LOOP_OFF | SNDX_LOOP_BIDI)) | SNDX_LOOP_NORMAL;
    SNDX_Sample_SetLoopPoints(sample, 0, (int)sample->length - 1);
    // Never taken by the free-channel search for another sound.
    sample->defpri = 256;
    stream->sample = sample;
    stream->decodebuffer = (unsigned char*)SNDX_CALLOC(block);
    stream->staging = (unsigned char*)SNDX_CALLOC(stream->halfbytes);
    stream->blockbytes = block;
    return stream->decodebuffer != nullptr && stream->staging != nullptr;
}

// Frees everything the stream holds; the record stays.
void ReleaseContents(SNDX_STREAM* stream)
{
    if (stream->close)
        stream->close(stream);
    stream->close = nullptr;
    stream->read = nullptr;
    stream->seek = nullptr;
    SNDX_File_Close(stream->file);
    stream->file = nullptr;
    SNDX_Stream_FreeSyncPoints(&stream->synclist);
    if (stream->sample)
        SNDX_Sample_Free(stream->sample);
    stream->sample = nullptr;
    SNDX_MEMFREE(stream->decodebuffer);
    stream->decodebuffer = nullptr;
    SNDX_MEMFREE(stream->staging);
    stream->staging = nullptr;
    if (stream->tags)
        SNDX_Tag_FreeList(&stream->tags);
}

void FreeStream(SNDX_STREAM* stream)
{
    SNDX_NonBlocking_Cancel(stream);
    // An internet stream's reader ends before the lock is held for the
    // free: the lock is not held while it finishes its step.
    void* reader;
    {
        StreamLock lock;
        reader = SNDX_NetStream_StopReader(stream);
    }
    SNDX_Thread_Wait(reader);
    {
        // Under the lock the stream leaves the list, its channel and the
        // set of live streams: no update, callback or call reaches it once
        // the lock is let go.
        StreamLock lock;
        {
            ListLock list;
            SNDX_Link_Remove(&stream->link);
        }
        if (stream->channel >= 0 && SNDX_State->channels)
            SNDX_StopSound(stream->channel);
        stream->channel = -1;
        std::lock_guard<std::mutex> guard(g_registryLock);
        Live().erase(stream);
        Closed().insert(stream);
    }
    // What it holds (a decoder's buffers and tags may be large) is freed
    // without the lock, which no stream call waits for meanwhile.
    if (const SNDX_STREAM_RELEASEHOOK hook = g_releaseHook.load())
        hook(stream, g_releaseHookData.load());
    ReleaseContents(stream);
    SNDX_MEMFREE(stream);
}

void SweepDeferred()
{
    std::vector<SNDX_STREAM*> pending;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        for (const SNDX_STREAM* stream : Live()) {
            // A record still being served by the loader is left to it; each
            // record is claimed by one sweep only.
            SNDX_STREAM* s = const_cast<SNDX_STREAM*>(stream);
            if ((s->flags & SNDX_STREAMFLAG_FREEPENDING) && !SNDX_NonBlocking_IsServing(s)) {
                s->flags &= ~SNDX_STREAMFLAG_FREEPENDING;
                pending.push_back(s);
            }
        }
    }
    for (SNDX_STREAM* stream : pending)
        FreeStream(stream);
}

SNDX_STREAM* NewRecord()
{
    SNDX_STREAM* stream = (SNDX_STREAM*)SNDX_CALLOC(sizeof(SNDX_STREAM));
    if (!stream)
        return nullptr;
    stream->link.owner = stream;
    SNDX_Link_Init(&stream->link);
    stream->request.owner = stream;
    SNDX_Link_Init(&stream->request);
    SNDX_SyncList_Init(&stream->synclist);
    stream->channel = -1;
    stream->stalehalf = -1;
    stream->endcountdown = -1;
    stream->loopcount = -1;
    stream->lengthms = -1;
    stream->requestedsubstream = -1;
    stream->flags = SNDX_STREAMFLAG_NEEDSPREFILL;
    std::lock_guard<std::mutex> guard(g_registryLock);
    Live().insert(stream);
    Closed().erase(stream);
    return stream;
}

// Checks the position heard against the sync points and runs the callback
// for each one reached, in list order.
// `played` is the position heard, in sample frames.
void CheckSync(SNDX_STREAM* stream, unsigned long long played)
{
    std::vector<std::pair<unsigned, std::string>> due;
    const SNDX_SYNCLIST* list = &stream->synclist;
    unsigned long long from = stream->syncnext;
    if (played + 1 < from) {
        // The stream looped: the points up to the loop end, then from the start.
        for (const SNDX_SYNCPOINT* p = list->head.next; p && p != &list->tail; p = p->next)
            if (p->offset >= from)
                due.emplace_back(p->offset, p->name);
        from = stream->loopstart < LoopEnd(stream) ? stream->loopstart : 0;
    }
    for (const SNDX_SYNCPOINT* p = list->head.next; p && p != &list->tail; p = p->next)
        if (p->offset >= from && p->offset <= played)
            due.emplace_back(p->offset, p->name);
    stream->syncnext = (unsigned)(played + 1 > 0xFFFFFFFFull ? 0xFFFFFFFFull : played + 1);
    for (const auto& point : due) {
        if (!stream->synccallback || Has(stream, SNDX_STREAMFLAG_CLOSING))
            break;
        stream->synccallback(stream, point.second.c_str(), point.first, stream->userdata);
    }
}

// A stream whose decoder plays on its own channel record: its sync points
// follow the decoder's position, and once the channel no longer plays (and
// is not paused) the stream has ended and its end callback runs.
void UpdateSelfPlaying(SNDX_STREAM* stream)
{
    if (stream->tell && stream->synclist.head.next && stream->synclist.head.next != &stream->synclist.tail) {
        // Such a stream never loops: a position behind the last one seen is
        // a position the decoder could not tell, not a loop.
        const unsigned long long played = stream->tell(stream);
        if (played + 1 >= stream->syncnext)
            CheckSync(stream, played);
    }
    if (Has(stream, SNDX_STREAMFLAG_CLOSING) || stream->channel < 0 || SNDX_GetPaused(stream->channel)
        || SNDX_IsPlaying(stream->channel))
        return;
    stream->flags |= SNDX_STREAMFLAG_ENDED;
    SNDX_Stream_StopInternal(stream, true);
}

// With the stream lock held: true while the stream is in the list of
// opened streams (and so not freed). A record is looked up in the set of
// live records, and is in the list while its own link is linked (links
// change only under the stream lock): no walk over the list, so that an
// update that checks every stream costs in proportion to their number.
// The look-up is one step of the update's work.
bool Listed(const SNDX_STREAM* stream)
{
    g_updateSteps++;
    std::lock_guard<std::mutex> guard(g_registryLock);
    return Live().count(stream) != 0 && stream->link.next != &stream->link;
}

bool Started()
{
    SNDX_ClearError();
    if (!SNDX_State->initialised) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    return true;
}

// A stream that exists and is not being closed; error 14 otherwise.
bool Usable(SNDX_STREAM* stream)
{
    if (!SNDX_Stream_IsLive(stream) || Has(stream, SNDX_STREAMFLAG_CLOSING)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

bool Ready(SNDX_STREAM* stream)
{
    if (!Usable(stream))
        return false;
    if (!Has(stream, SNDX_STREAMFLAG_READY)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

unsigned int StreamerThread(void*)
{
    SNDX_SystemState* state = SNDX_State;
    unsigned last = SNDX_Time_GetMs();
    while (state->streamerstop == 0) {
        const unsigned now = SNDX_Time_GetMs();
        // The time that really passed since the last pass (a pass takes its
        // 10 ms sleep and more), so that end countdowns keep time.
        unsigned elapsed = now - last;
        if (elapsed > 1000)
            elapsed = 1000;
        last = now;
        SNDX_Stream_Update((int)elapsed);
        SNDX_Event_WaitFor(state->streamerwake, 10);
        // Without a system channel, a pass of ordinary length is the time
        // one pass represents, counted at 48000 Hz.
        const unsigned pass = SNDX_Time_GetMs() - now;
        if (!state->systemchannel && pass >= 1 && pass <= 19) {
            state->streamerms = (float)pass;
            state->streamersamples = (int)(pass * 48000 / 1000);
        }
    }
    state->streamerstop = 2;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sync-point lists

void SNDX_SyncList_Init(SNDX_SYNCLIST* list)
{
    memset(list, 0, sizeof(*list));
    SNDX_String_Copy(list->head.name, "head");
    SNDX_String_Copy(list->tail.name, "tail");
    list->head.next = &list->tail;
    list->tail.prev = &list->head;
    list->tail.offset = 0xFFFFFFFFu;
    list->head.list = list;
    list->tail.list = list;
}

SNDX_SYNCPOINT* SNDX_SyncList_Insert(SNDX_SYNCLIST* list, unsigned offset, const char* name, int identifier)
{
    if (!list)
        return nullptr;
    if (!list->head.next)
        SNDX_SyncList_Init(list);
    SNDX_SYNCPOINT* point = (SNDX_SYNCPOINT*)SNDX_CALLOC(sizeof(SNDX_SYNCPOINT));
    if (!point) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    point->offset = offset;
    if (name) {
        SNDX_String_CopyFit(point->name, name, SNDX_SYNCPOINT_NAMELEN);
    }
    point->identifier = identifier;
    point->list = list;
    SNDX_SYNCPOINT* at = list->head.next;
    while (at != &list->tail && at->offset < offset)
        at = at->next;
    point->next = at;
    point->prev = at->prev;
    at->prev->next = point;
    at->prev = point;
    return point;
}

int SNDX_SyncList_Count(const SNDX_SYNCLIST* list)
{
    int n = 0;
    if (list && list->head.next)
        for (const SNDX_SYNCPOINT* p = list->head.next; p != &list->tail; p = p->next)
            n++;
    return n;
}

SNDX_SYNCPOINT* SNDX_Stream_GetSyncPointAt(SNDX_SYNCLIST* list, int n)
{
    if (!list || !list->head.next || n < 1)
        return nullptr;
    for (SNDX_SYNCPOINT* p = list->head.next; p != &list->tail; p = p->next)
        if (--n == 0)
            return p;
    return nullptr;
}

void SNDX_Stream_FreeSyncPoints(SNDX_SYNCLIST* list)
{
    if (!list)
        return;
    if (list->head.next) {
        SNDX_SYNCPOINT* p = list->head.next;
        while (p && p != &list->tail) {
            SNDX_SYNCPOINT* next = p->next;
            SNDX_MEMFREE(p);
            p = next;
        }
    }
    SNDX_SyncList_Init(list);
}

// ---------------------------------------------------------------------------
// Internal operations

bool SNDX_Stream_LockHeldHere()
{
    return g_streamLockDepth > 0;
}

void SNDX_Stream_SetReleaseHook(SNDX_STREAM_RELEASEHOOK hook, void* data)
{
    g_releaseHookData = data;
    g_releaseHook = hook;
}

bool SNDX_Stream_IsLive(const SNDX_STREAM* stream)
{
    if (!stream)
        return false;
    std::lock_guard<std::mutex> guard(g_registryLock);
    return Live().count(stream) != 0;
}

void SNDX_Stream_MarkPosition(SNDX_STREAM* stream, unsigned pcm)
{
    const int last = (stream->historyhead - 1 + SNDX_STREAM_HISTORY) % SNDX_STREAM_HISTORY;
    int slot = stream->historyhead;
    // A later mark for the same buffer sample replaces the earlier one.
    if (stream->historycount > 0 && stream->history[last].written == stream->written)
        slot = last;
    else {
        stream->historyhead = (stream->historyhead + 1) % SNDX_STREAM_HISTORY;
        if (stream->historycount < SNDX_STREAM_HISTORY)
            stream->historycount++;
    }
    stream->history[slot].written = stream->written;
    stream->history[slot].pcm = pcm;
}

int SNDX_Stream_FillHalf(SNDX_STREAM* stream, int half, bool prefill)
{
    SNDX_SAMPLE* sample = stream->sample;
    if (!sample || !stream->staging || half < 0 || half > 1)
        return half;
    stream->flags |= SNDX_STREAMFLAG_FILLING;
    const unsigned long long start = stream->written;
    const int bytes = stream->halfbytes;
    if (stream->endcountdown == -1 && !Has(stream, SNDX_STREAMFLAG_SOURCEENDED)) {
        DefaultFill(stream, stream->staging, bytes, half, prefill);
    } else {
        memset(stream->staging, 0, (size_t)bytes);
        stream->written += (unsigned long long)stream->halfsamples;
    }
    // The decoding took its time without the mixer lock; the copy into the
    // buffer takes the lock, so that the mixer never reads a half while it
    // is written. A fill that comes so late that the cursor has reached the
    // half again leaves it alone (it plays what it held once more) and
    // writes the other half, which the cursor has just left: the sound
    // comes a half later, and nothing the mixer plays is overwritten.
    SNDX_Software_Lock();
    int target = half;
    if (!prefill && ChannelAlive(stream) && HalfAt(stream, SNDX_GetCurrentPosition(stream->channel)) == half) {
        target = 1 - half;
        stream->stalehalf = half;
        // The end is heard a half later too.
        if (stream->endcountdown > 0) {
            const long long later = (long long)stream->endcountdown + 256LL * MsOf(stream, stream->halfsamples);
            stream->endcountdown = (int)(later > 0x7FFFFFFF ? 0x7FFFFFFF : later);
        }
    } else if (stream->stalehalf == half) {
        stream->stalehalf = -1;
    }
    stream->halfstart[target] = start;
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    // The buffer sample is the stream's own and lives as long as it: its
    // operations are called directly, without the sample table's lock.
    if (sample->opLock && sample->opLock(sample, target * bytes, bytes, &p1, &p2, &l1, &l2) && p1) {
        memcpy(p1, stream->staging, (size_t)((int)l1 < bytes ? (int)l1 : bytes));
        if (sample->opUnlock)
            sample->opUnlock(sample, p1, p2, l1, l2);
    }
    SNDX_Software_Unlock();
    stream->flags &= ~SNDX_STREAMFLAG_FILLING;
    return target;
}

namespace {

// Opens a file (or memory) and probes the readers.
bool OpenFile(SNDX_STREAM* stream, const char* nameordata, unsigned mode, int offset, int length)
{
    const bool memory = (mode & SNDX_LOADMEMORY) != 0;
    if (!memory && strncmp(nameordata, "file://", 7) == 0)
        nameordata += 7;
    int kind = SNDX_FILE_DISK;
    if (memory)
        kind = SNDX_FILE_MEMORY;
    else if (SNDX_File_UserCallbacksSet())
        kind = SNDX_FILE_USER;
    SNDX_FILE* file = SNDX_File_Open(nameordata, kind, length);
    if (!file) {
        SNDX_SetError(SNDX_ERR_FILE_NOTFOUND);
        return false;
    }
    const int start = file->logicalposition + (offset > 0 ? offset : 0);
    SNDX_File_SetStart(file, start);
    if (length > 0)
        SNDX_File_SetEnd(file, start + length - 1);
    SNDX_File_Seek(file, 0, 0);

    // Tags first; the readers then see the audio between them.
    int audioend = -1;
    SNDX_Tag_ReadAllEx(file, &stream->tags, &audioend);
    const int audiostart = SNDX_File_Tell(file);
    const int fullend = SNDX_File_Seek(file, 0, 2);
    if (audioend > audiostart && audioend < fullend)
        SNDX_File_SetEnd(file, start + audioend - 1);
    SNDX_File_SetStart(file, start + audiostart);
    SNDX_File_Seek(file, 0, 0);

    stream->file = file;
    stream->lengthms = -1;
    stream->sourcename = memory ? nullptr : nameordata;
    const bool opened = SNDX_Format_OpenStream(stream, file, mode & ~SNDX_NONBLOCKING);
    stream->sourcename = nullptr;
    if (!opened) {
        const int error = SNDX_GetThreadError();
        ReleaseContents(stream);
        SNDX_SetError(error ? error : SNDX_ERR_FILE_FORMAT);
        return false;
    }
    return true;
}

}  // namespace

bool SNDX_Stream_OpenInternal(SNDX_STREAM* stream, const char* nameordata, unsigned mode, int offset, int length)
{
    if (!stream->synclist.head.next)
        SNDX_SyncList_Init(&stream->synclist);
    if (!nameordata) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    const bool memory = (mode & SNDX_LOADMEMORY) != 0;
    if (!memory && (strncasecmp(nameordata, "http://", 7) == 0 || strncasecmp(nameordata, "http:\\\\", 7) == 0)) {
        stream->lengthms = -1;
        if (!SNDX_NetStream_Open(stream, nameordata, mode & ~SNDX_NONBLOCKING)) {
            const int error = SNDX_GetThreadError();
            ReleaseContents(stream);
            SNDX_SetError(error ? error : SNDX_ERR_FILE_NOTFOUND);
            return false;
        }
    } else if (!memory && SNDX_CDDA_IsCDName(nameordata)) {
        // A drive letter and a colon (with options): a CD track.
        stream->lengthms = -1;
        if (!SNDX_CDDA_OpenStream(stream, nameordata, mode & ~SNDX_NONBLOCKING)) {
            const int error = SNDX_GetThreadError();
            ReleaseContents(stream);
            SNDX_SetError(error ? error : SNDX_ERR_CDDEVICE);
            return false;
        }
    } else if (!OpenFile(stream, nameordata, mode, offset, length)) {
        return false;
    }
    stream->mode |= SNDX_STOPSAME;
    if (stream->lengthms < 0)
        stream->lengthms = MsOf(stream, stream->lengthpcm);
    MakeDisplayName(stream, nameordata, mode);
    if (!CreateBuffer(stream)) {
        ReleaseContents(stream);
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    stream->position = 0;
    stream->syncnext = 0;
    SNDX_Stream_MarkPosition(stream, 0);
    stream->flags |= SNDX_STREAMFLAG_NEEDSPREFILL;
    StreamLock lock;
    ListLock list;
    SNDX_Link_AddBefore(&stream->link, &SNDX_State->streams);
    return true;
}

bool SNDX_Stream_StopInternal(SNDX_STREAM* stream, bool callend)
{
    if (!SNDX_Stream_IsLive(stream) || !Has(stream, SNDX_STREAMFLAG_READY)) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    if (!SNDX_State->channels) {
        SNDX_SetError(SNDX_ERR_UNINITIALIZED);
        return false;
    }
    if (!Has(stream, SNDX_STREAMFLAG_PLAYING))
        return true;
    {
        StreamLock lock;
        ListLock list;
        if (Has(stream, SNDX_STREAMFLAG_ENDED)) {
            // Played to its end: a later play starts again from the beginning.
            stream->position = 0;
            stream->flags |= SNDX_STREAMFLAG_NEEDSRESET;
            stream->flags &= ~SNDX_STREAMFLAG_RESUME;
        } else {
            stream->position = CurrentPosition(stream);
            stream->flags |= SNDX_STREAMFLAG_RESUME;
        }
        if (stream->channel >= 0)
            SNDX_StopSound(stream->channel);
        stream->channel = -1;
        stream->cpu = 0.0f;
        stream->endcountdown = -1;
        stream->flags &= ~(SNDX_STREAMFLAG_PLAYING | SNDX_STREAMFLAG_ENDED | SNDX_STREAMFLAG_SOURCEENDED);
        stream->flags |= SNDX_STREAMFLAG_NEEDSPREFILL;
    }
    if (callend && stream->endcallback)
        stream->endcallback(stream, nullptr, 0, stream->userdata);
    return true;
}

void SNDX_Stream_BeginDeferredCloses()
{
    g_deferDepth++;
}

void SNDX_Stream_EndDeferredCloses()
{
    if (--g_deferDepth == 0)
        SweepDeferred();
}

// ---------------------------------------------------------------------------
// Public calls

SNDX_STREAM* SNDX_Stream_Open(const char* nameordata, unsigned mode, int offset, int length)
{
    if (!Started())
        return nullptr;
    if (!nameordata) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    SNDX_STREAM* stream = NewRecord();
    if (!stream) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return nullptr;
    }
    if (mode & SNDX_NONBLOCKING) {
        if (mode & SNDX_LOADMEMORY) {
            stream->requestmemory = nameordata;
        } else {
            SNDX_String_CopyFit(stream->requestname, nameordata, SNDX_STREAM_NAMELEN);
        }
        stream->requestoffset = offset;
        stream->requestlength = length;
        stream->requestmode = mode;
        stream->requestflags = SNDX_REQUEST_PENDING;
        if (!SNDX_NonBlocking_Start()) {
            FreeStream(stream);
            SNDX_SetError(SNDX_ERR_MEMORY);
            return nullptr;
        }
        SNDX_NonBlocking_Queue(stream);
        return stream;
    }
    if (!SNDX_Stream_OpenInternal(stream, nameordata, mode, offset, length)) {
        const int error = SNDX_GetThreadError();
        FreeStream(stream);
        SNDX_SetError(error);
        return nullptr;
    }
    stream->flags |= SNDX_STREAMFLAG_READY;
    stream->requestflags |= SNDX_REQUEST_DONE;
    return stream;
}

int SNDX_Stream_Play(int channel, SNDX_STREAM* stream)
{
    return SNDX_Stream_PlayEx(channel, stream, nullptr, false);
}

int SNDX_Stream_PlayEx(int channel, SNDX_STREAM* stream, SNDX_DSPUNIT* dsp, bool startpaused)
{
    if (!Started())
        return -1;
    if (!Ready(stream))
        return -1;
    if (Has(stream, SNDX_STREAMFLAG_FILLING) || (dsp && !SNDX_DSP_IsValid(dsp))) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return -1;
    }
    StreamLock lock;
    if (stream->play) {
        // The decoder plays on its own channel record; after its end a new
        // play starts from the beginning.
        if (Has(stream, SNDX_STREAMFLAG_NEEDSRESET)) {
            SeekDecoder(stream, 0, true);
            stream->position = 0;
        }
        const int handle = stream->play(stream, startpaused);
        if (handle < 0) {
            SNDX_SetError(SNDX_ERR_PLAY);
            return -1;
        }
        stream->channel = handle;
        stream->flags &= ~(SNDX_STREAMFLAG_ENDED | SNDX_STREAMFLAG_NEEDSRESET | SNDX_STREAMFLAG_RESUME);
        stream->flags |= SNDX_STREAMFLAG_PLAYING;
        return handle;
    }
    if (Has(stream, SNDX_STREAMFLAG_PLAYING)) {
        if (ChannelAlive(stream))
            return stream->channel;
        // Its channel was stopped from outside: play on from what was heard
        // last, on the same channel.
        if (channel == SNDX_FREE && stream->channel >= 0)
            channel = stream->channel & 0xFFF;
        stream->position = ClampPosition(stream, stream->syncnext > 0 ? stream->syncnext - 1 : 0);
        stream->flags |= SNDX_STREAMFLAG_RESUME;
        stream->flags &= ~SNDX_STREAMFLAG_PLAYING;
        stream->channel = -1;
    }
    stream->flags &= ~SNDX_STREAMFLAG_ENDED;
    if (Has(stream, SNDX_STREAMFLAG_NEEDSRESET)) {
        SeekDecoder(stream, 0, true);
        stream->position = 0;
        stream->loopcount = -1;
        stream->flags |= SNDX_STREAMFLAG_NEEDSPREFILL;
    } else if (Has(stream, SNDX_STREAMFLAG_RESUME)) {
        SeekDecoder(stream, stream->position, false);
        stream->flags |= SNDX_STREAMFLAG_NEEDSPREFILL;
    }
    stream->flags &= ~(SNDX_STREAMFLAG_NEEDSRESET | SNDX_STREAMFLAG_RESUME);
    if (Has(stream, SNDX_STREAMFLAG_NEEDSPREFILL))
        Prefill(stream);
    int handles[16];
    for (int& h : handles)
        h = -1;
    handles[0] = channel;
    const int handle = SNDX_PlaySoundMulti(handles, 1, stream->sample, dsp, true);
    if (handle < 0) {
        stream->flags |= SNDX_STREAMFLAG_RESUME | SNDX_STREAMFLAG_NEEDSPREFILL;
        SNDX_SetError(SNDX_ERR_PLAY);
        return -1;
    }
    stream->channel = handle;
    stream->flags |= SNDX_STREAMFLAG_PLAYING;
    SNDX_SetPaused(handle, startpaused);
    return handle;
}

bool SNDX_Stream_Stop(SNDX_STREAM* stream)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return false;
    return SNDX_Stream_StopInternal(stream, false);
}

bool SNDX_Stream_SetPosition(SNDX_STREAM* stream, unsigned position)
{
    SNDX_ClearError();
    if (!Ready(stream))
        return false;
    if (position >= stream->lengthpcm) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    StreamLock lock;
    const bool playing = Has(stream, SNDX_STREAMFLAG_PLAYING) && ChannelAlive(stream);
    bool paused = false;
    if (playing) {
        paused = SNDX_GetPaused(stream->channel);
        SNDX_SetPaused(stream->channel, true);
        stream->flags |= SNDX_STREAMFLAG_SEEKING;
    }
    // A decoder that cannot seek leaves everything as it was: the position,
    // the sound in the buffer, what is still to come and the end.
    if (!MoveDecoder(stream, position)) {
        if (playing) {
            stream->flags &= ~SNDX_STREAMFLAG_SEEKING;
            SNDX_SetPaused(stream->channel, paused);
        }
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    if (Has(stream, SNDX_STREAMFLAG_PLAYING) && !playing) {
        stream->flags &= ~SNDX_STREAMFLAG_PLAYING;
        stream->channel = -1;
    }
    stream->loopcount = Has(stream, SNDX_STREAMFLAG_NEEDSRESET) ? -1 : stream->loopcount;
    ReadOnFrom(stream, position, true);
    stream->position = position;
    stream->flags &= ~(SNDX_STREAMFLAG_RESUME | SNDX_STREAMFLAG_NEEDSRESET | SNDX_STREAMFLAG_ENDED);
    Prefill(stream);
    if (playing) {
        stream->flags &= ~SNDX_STREAMFLAG_SEEKING;
        SNDX_SetPaused(stream->channel, paused);
    }
    return true;
}

unsigned SNDX_Stream_GetPosition(SNDX_STREAM* stream)
{
    SNDX_ClearError();
    if (!Ready(stream))
        return 0;
    StreamLock lock;
    if (stream->tell)
        return stream->tell(stream);
    return CurrentPosition(stream);
}

int SNDX_Stream_GetLengthMs(SNDX_STREAM* stream)
{
    SNDX_ClearError();
    if (!Ready(stream))
        return -1;
    return stream->lengthms;
}

int SNDX_Stream_GetOpenState(SNDX_STREAM* stream)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return -1;
    if (Has(stream, SNDX_STREAMFLAG_READY))
        return 0;
    return Has(stream, SNDX_STREAMFLAG_OPENFAILED) ? 2 : 1;
}

SNDX_SYNCPOINT* SNDX_Stream_AddSyncPoint(SNDX_STREAM* stream, unsigned pcmoffset, const char* name)
{
    SNDX_ClearError();
    if (!Ready(stream))
        return nullptr;
    if (pcmoffset >= stream->lengthpcm) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return nullptr;
    }
    StreamLock lock;
    ListLock list;
    return SNDX_SyncList_Insert(&stream->synclist, pcmoffset, name ? name : "", 0);
}

bool SNDX_Stream_DeleteSyncPoint(SNDX_SYNCPOINT* point)
{
    SNDX_ClearError();
    if (!point) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    StreamLock lock;
    ListLock list;
    std::lock_guard<std::mutex> guard(g_registryLock);
    for (const SNDX_STREAM* stream : Live()) {
        SNDX_SYNCLIST* own = const_cast<SNDX_SYNCLIST*>(&stream->synclist);
        for (SNDX_SYNCPOINT* p = own->head.next; p && p != &own->tail; p = p->next)
            if (p == point) {
                p->prev->next = p->next;
                p->next->prev = p->prev;
                SNDX_MEMFREE(p);
                return true;
            }
    }
    SNDX_SetError(SNDX_ERR_INVALID_PARAM);
    return false;
}

bool SNDX_Stream_SetSyncCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return false;
    StreamLock lock;
    stream->synccallback = callback;
    stream->userdata = userdata;
    return true;
}

bool SNDX_Stream_SetEndCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return false;
    StreamLock lock;
    stream->endcallback = callback;
    stream->userdata = userdata;
    return true;
}

bool SNDX_Stream_SetOpenCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return false;
    if (SNDX_NonBlocking_SetCallback(stream, callback, userdata) && callback)
        callback(stream, nullptr, 0, userdata);
    return true;
}

bool SNDX_Stream_SetSubStream(SNDX_STREAM* stream, int index)
{
    SNDX_ClearError();
    if (!Usable(stream))
        return false;
    StreamLock lock;
    // Served by the loader after the open.
    if (SNDX_NonBlocking_RequestSubStream(stream, index))
        return true;
    if (!Has(stream, SNDX_STREAMFLAG_READY)
        || !(SNDX_SXB_SelectSample(stream, index) || SNDX_CDDA_SelectTrack(stream, index))) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    const bool playing = Has(stream, SNDX_STREAMFLAG_PLAYING) && ChannelAlive(stream);
    bool paused = false;
    if (playing) {
        paused = SNDX_GetPaused(stream->channel);
        SNDX_SetPaused(stream->channel, true);
    }
    SeekDecoder(stream, 0, true);
    stream->position = 0;
    stream->flags &= ~(SNDX_STREAMFLAG_RESUME | SNDX_STREAMFLAG_NEEDSRESET);
    Prefill(stream);
    if (playing)
        SNDX_SetPaused(stream->channel, paused);
    return true;
}

bool SNDX_Stream_Close(SNDX_STREAM* stream)
{
    SNDX_ClearError();
    if (!stream) {
        SNDX_SetError(SNDX_ERR_INVALID_PARAM);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        if (!Live().count(stream)) {
            if (Closed().count(stream))
                return true;
            SNDX_SetError(SNDX_ERR_INVALID_PARAM);
            return false;
        }
    }
    if (Has(stream, SNDX_STREAMFLAG_CLOSING))
        return true;
    stream->flags |= SNDX_STREAMFLAG_CLOSING;
    // An internet stream still being opened is told to give up first. With
    // the stream lock held here (a sync or end callback), which the open
    // takes before it ends, neither is waited for: the record is then freed
    // once its open has been served.
    SNDX_NetStream_WaitRelease(stream, !SNDX_Stream_LockHeldHere());
    const bool served = SNDX_NonBlocking_Cancel(stream);
    {
        StreamLock lock;
        if (Has(stream, SNDX_STREAMFLAG_READY) && Has(stream, SNDX_STREAMFLAG_PLAYING) && SNDX_State->channels)
            SNDX_Stream_StopInternal(stream, false);
        if (g_deferDepth > 0 || served) {
            stream->flags |= SNDX_STREAMFLAG_FREEPENDING;
            return true;
        }
    }
    // The streamer leaves a closing stream alone: the free takes the lock
    // again, after its reader (if any) has ended without it.
    FreeStream(stream);
    return true;
}

// ---------------------------------------------------------------------------
// Streamer

bool SNDX_Stream_StartStreamer()
{
    SNDX_SystemState* state = SNDX_State;
    state->streamerstop = 0;
    if (!state->streamlock)
        state->streamlock = SNDX_CriticalSection_Create();
    if (!state->streamlistlock)
        state->streamlistlock = SNDX_CriticalSection_Create();
    if (SNDX_IsNonRealtime()) {
        // Each update mixes one block: the streams move on by its length.
        state->streamerms = state->blockms > 0.0f ? state->blockms : 10.0f;
        state->streamersamples = state->blocklength;
    }
    if (state->initflags & SNDX_INIT_USEUPDATE)
        return true;
    if (!state->streamerwake)
        state->streamerwake = SNDX_Event_Create();
    state->streamerthread = SNDX_Thread_CreateEx("SNDX Streamer thread", StreamerThread, nullptr,
                                                 SNDX_THREAD_PRIORITY_HIGHEST, 0, &state->streamerthreadid);
    return state->streamerthread != nullptr;
}

namespace {

void ShutdownStreamer()
{
    SNDX_SystemState* state = SNDX_State;
    if (state->streamerthread) {
        state->streamerstop = 1;
        SNDX_Event_Set(state->streamerwake);
        // The thread finishes its pass and answers; only then is anything freed.
        SNDX_Thread_Join(state->streamerthread);
        state->streamerthread = nullptr;
        state->streamerthreadid = 0;
    }
    SNDX_Event_Close(state->streamerwake);
    state->streamerwake = nullptr;
    state->streamerstop = 2;
}

// Closes every stream, including records whose open is still queued, and
// frees the stream locks.
void StopAll()
{
    std::vector<SNDX_STREAM*> all;
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        for (const SNDX_STREAM* stream : Live())
            all.push_back(const_cast<SNDX_STREAM*>(stream));
    }
    for (SNDX_STREAM* stream : all)
        FreeStream(stream);
    SNDX_SystemState* state = SNDX_State;
    SNDX_CriticalSection_Free(state->streamlock);
    SNDX_CriticalSection_Free(state->streamlistlock);
    state->streamlock = nullptr;
    state->streamlistlock = nullptr;
    SNDX_Link_Init(&state->streams);
}

}  // namespace

void SNDX_Stream_ShutDown()
{
    ShutdownStreamer();
    StopAll();
}

void SNDX_Stream_Update(int elapsedms)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->initialised || !state->channels)
        return;
    SNDX_Stream_BeginDeferredCloses();
    // The streams are gathered under the lock, then each is looked at under
    // the lock of its own turn: a stream call waits for one stream's fill at
    // most, not for a pass over every stream. A stream closed in between
    // has left the list and is passed over.
    std::vector<SNDX_STREAM*> streams;
    {
        StreamLock lock;
        SNDX_LINK* head = &state->streams;
        g_updateSteps = 0;
        for (SNDX_LINK* at = head->next; at && at != head; at = at->next) {
            g_updateSteps++;
            streams.push_back((SNDX_STREAM*)at->owner);
        }
    }
    float cpu = 0.0f;
    for (SNDX_STREAM* stream : streams) {
        StreamLock lock;
        if (!Listed(stream))
            continue;
        if ((stream->flags & (SNDX_STREAMFLAG_CLOSING | SNDX_STREAMFLAG_SEEKING))
            || !Has(stream, SNDX_STREAMFLAG_PLAYING))
            continue;
        if (stream->play) {
            UpdateSelfPlaying(stream);
            continue;
        }
        if (!ChannelAlive(stream))
            continue;
        const int half = HalfAt(stream, SNDX_GetCurrentPosition(stream->channel));
        if (SNDX_GetFrequency(stream->channel) >= 1 && half != stream->currenthalf) {
            SNDX_CPU_MeterStart(&stream->meter);
            // A late fill wrote the half the cursor left last: the one
            // it plays again is filled when the cursor leaves it.
            if (SNDX_Stream_FillHalf(stream, stream->currenthalf, false) == stream->currenthalf)
                stream->currenthalf = half;
            stream->cpu = SNDX_CPU_Meter(&stream->meter, 80);
        }
        cpu += stream->cpu;
        CheckSync(stream, MapWritten(stream, PlayedWritten(stream)));
        if (Has(stream, SNDX_STREAMFLAG_CLOSING))
            continue;
        if (stream->endcountdown >= 0 && !SNDX_GetPaused(stream->channel)) {
            stream->endcountdown -= 256 * (elapsedms > 0 ? elapsedms : 0);
            if (stream->endcountdown <= 1) {
                stream->endcountdown = 0;
                stream->flags |= SNDX_STREAMFLAG_ENDED;
            }
        }
        if (Has(stream, SNDX_STREAMFLAG_ENDED))
            SNDX_Stream_StopInternal(stream, true);
    }
    {
        StreamLock lock;
        state->streamcpu = cpu;
    }
    SNDX_Stream_EndDeferredCloses();
}

unsigned SNDX_Stream_UpdateSteps()
{
    return g_updateSteps;
}
