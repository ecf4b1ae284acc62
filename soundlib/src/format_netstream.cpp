#include "soundlib/src/format_netstream.h"

#include "soundlib/src/OggCommentFilter.h"
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/mpeg_decoder.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "soundlib/src/sndx_thread.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <strings.h>

#include <cctype>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr float NET_VERSION = 3.75f;
constexpr int NET_RINGBYTES = 128 * 1024;
constexpr int NET_PREBUFFERBYTES = 16 * 1024;
// A line of the answer's head has at most NET_LINEBYTES - 1 characters,
// and its header lines, the empty one that ends them included, are at most
// NET_MAXHEADERLINES; a longer line or more lines refuse the answer.
constexpr int NET_LINEBYTES = 8192;
constexpr int NET_MAXHEADERLINES = 256;
constexpr int NET_URLBYTES = 4096;
constexpr int NET_INPUTBYTES = 8192;
// Body bytes searched for an MPEG frame: the first (more refuse the open)
// and each later one (more end the stream, failed: the body is no longer
// MPEG audio).
constexpr int NET_MPEGSEARCH = 65536;
constexpr int NET_OGGBLOCK = 4096;
// Where internet opens differ from the library's first design, and why:
//
// - The whole open, from its call to its return, ends within the pre-buffer
//   wait (10000 steps of 10 ms) and 30 s more: the pre-buffer wait is what
//   a live but slow server may take to send the first 16 KB; the rest
//   covers one lookup (5 s), one connect (10 s) and one head (the stall
//   time-out, 10 s), with the search for the first frames in what is
//   buffered. Without it a server that answers every redirect just inside
//   the stall time-out, or that sends a body without frames slowly enough
//   never to stall, holds the open for minutes or hours. A non-blocking
//   open counts from its call, not from when the loader takes it, so one
//   that waited for its turn does not get the whole time again.
// - Non-blocking internet opens run beside the loader's queue, each on a
//   thread of its own (sndx_nonblocking.cpp), instead of in turn with the
//   other opens: a local file's open never waits for a server.
// - A body that ends before its first frame because the open was told to
//   give up, ran out of time or met a socket error fails the open with
//   error 9 (the stream could not be had), not 10 (not a format we read):
//   nothing of the body was judged.
// - A close waits for the opener to let go of the stream without a limit
//   of its own (the first design gave up after 500 x 10 ms and went on to
//   free the stream, which the opener may still be using). The wait is
//   short all the same: the close tells the open to give up, and every
//   wait of an open (the lookup, the connect, each read and the pre-buffer
//   wait) ends within one of its steps (10 ms; 100 ms for a connect) once
//   told; what is left is work on bytes already received. It never outlasts
//   the open's own time above.
constexpr int NET_OPENTIMEOUTMS = 10000 * 10 + 30000;
// Where playing internet streams differ from the library's first design,
// and why:
//
// - The body of an opened stream is decoded by a reader thread of its own
//   (NetReader below), ahead into a ring, instead of by the stream's fill.
//   The fill ran under the stream lock, which every stream call takes, and
//   waited there for the server: a server that trickled a byte every few
//   seconds once the stream played held every call of every stream,
//   Stop, Close and SNDX_Close too, for hours (each byte put the stall
//   off again, and the search for a frame reads up to 64 KB).
// - So what the server has not sent yet plays as silence, and the stream
//   goes on when it comes; a stream that gives no sound for the stall time
//   ends with an error (SNDX_NetStream_Failed), as one whose server went
//   silent does, however slowly bytes still trickle in.
// - A close gives the connection up and waits for the reader, which ends
//   within one of its read's steps (10 ms). A stop leaves both alone, so
//   that a play resumes the stream, and returns at once all the same.
// - Tags the body carries change when the fill takes the sound decoded
//   before them (the reader decodes up to four buffer halves ahead).
// - The open ends once the reader holds what a first play fills, or has
//   used up what the server sent so far, so a play at once starts with
//   sound as before.
// How much sooner than the stall time a playing stream's silence ends it.
constexpr int NET_ENDMARGINMS = 20;
// Vorbis comments are read again after this many body bytes.
constexpr int NET_COMMENTBYTES = 24576;
// What a stream keeps of the tags its body carries is bounded whatever the
// server sends: the first SNDX_NET_BODYTAGS comments of a Vorbis comment
// header are read (the rest are left out), a body names at most
// SNDX_NET_BODYTAGS tags (later names are left out), and of a tag that
// changes again before its last change came into force only the newest
// value waits, in the place of that change; a fill brings at most
// NET_TAGSPERFILL changes into force, the rest at the next fills. So a
// title after every byte of the body costs the stream lock a few tags'
// work per fill. A comment header is cut to what is read (those comments,
// each to its first SNDX_NET_FIELD - 1 bytes) before the decoder sees it,
// by a filter that reads the body a page at a time (OggCommentFilter): the
// decoder, which kept a header whole (and its comments again, a block
// each), never holds more than the cut header. So a comment header of
// millions of comments or of one comment of a hundred megabytes costs the
// stream some 550 KB at most for its life, its tags included, and while
// it arrives the filter's buffers besides (409,019 bytes at most); a
// chained link's, also one of the same serial number, as much (the filter
// gives such a link another serial number, so that the decoder reads it
// with its own headers). Every
// other packet of the body's Vorbis stream (its identification and setup
// headers, its sound) is bounded to SNDX_NET_OGGPACKET: the filter passes
// on whole pages only (bytes that are no page, which the decoder would
// skip, never reach it; 64 KB of them where the decoder looks for a link's
// headers end the body, where the decoder would give up), so the decoder
// meets only pages the filter has measured, and the filter ends the body
// before the page that would take a packet past the bound, so the decoder
// never gathers more of one. A header past the bound ends the open (error
// 10), a sound packet the stream (failed, SNDX_NETFAIL_TOOLARGE); so, the
// open or the stream, does a setup header whose codebooks would have the
// decoder build tables of more than some 5 MB (VorbisSetupCheck: a header
// of a few KB can ask for gigabytes, or overflow the reader thread's
// stack), and the open does for a first link begun by more than
// OggCommentFilter::MAXSTREAMS (64) logical streams, whose serial numbers
// the decoder lists while it opens, searching the list again for each (a
// million kept an open busy past its time); a later link's it lists
// nowhere, so any number may begin one. A first sound packet past the bound does not
// fail the open, which ends once the headers are read and the reader has
// taken what the server sent so far: the stream opens without sound and
// ends failed once it plays, after the silence of its first fill (two
// buffer halves: some 0.9 s after the play), or at once when its reader
// had already met the bound.
constexpr int NET_TAGSPERFILL = 8;
// A chunked body: the longest size line, and the largest chunk taken.
constexpr int NET_CHUNKLINEBYTES = 256;
constexpr long long NET_MAXCHUNK = 16 * 1024 * 1024;

struct HeaderTag {
    const char* prefix;
    const char* name;
    int type;
    unsigned server;
};

const HeaderTag kHeaderTags[] = {
    {"icy-br:", "icy-br", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-pub:", "icy-pub", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-notice1:", "icy-notice1", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-notice2:", "icy-notice2", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-name:", "icy-name", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-genre:", "icy-genre", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-url:", "icy-url", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-irc:", "icy-irc", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-icq:", "icy-icq", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"icy-aim:", "icy-aim", SNDX_TAGTYPE_SHOUTCAST, SNDX_SERVER_ICY},
    {"ice-bitrate: ", "ice-bitrate", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-description: ", "ice-description", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-public: ", "ice-public", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-name: ", "ice-name", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-genre: ", "ice-genre", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-url: ", "ice-url", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-irc: ", "ice-irc", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-icq: ", "ice-icq", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-aim: ", "ice-aim", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
    {"ice-audio-info: ", "ice-audio-info", SNDX_TAGTYPE_ICECAST, SNDX_SERVER_ICECAST},
};

// Streams whose open is running, and their records.
std::mutex g_openLock;
std::condition_variable g_openDone;
std::map<const SNDX_STREAM*, SNDX_NETSTREAM*> g_opening;
// Closes waiting for an open to let go of their stream.
std::map<const SNDX_STREAM*, int> g_releasing;
// Set by the library's shut-down: every open running or starting gives up.
bool g_stopOpens = false;
std::atomic<int> g_openTimeoutMs(NET_OPENTIMEOUTMS);
std::atomic<SNDX_NETSTREAM_FINISHHOOK> g_finishHook(nullptr);
std::atomic<void*> g_finishHookData(nullptr);
// Guards the tag lists that metadata changes while a stream plays.
std::mutex g_tagLock;
std::mutex g_responseLock;
char g_lastResponse[NET_LINEBYTES];

bool StartsWith(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

struct NetReader;

}  // namespace

struct SNDX_NETSTREAM {
    SNDX_NETCONNECTION* connection;
    char host[SNDX_NET_FIELD];
    char path[SNDX_NET_FIELD];
    char meta[SNDX_NET_MAXMETA + 1];
    int metainterval;
    int metacountdown;
    long long received;
    long long contentlength;  // -1 when not announced
    bool chunked;             // "Transfer-Encoding: chunked"
    bool lastchunk;           // the chunked body's closing 0-size chunk was read
    long long chunkleft;      // bytes left of the current chunk
    unsigned serverflags;
    int state;                // 1 connecting, 2 buffering, 3 playing
    unsigned deadline;        // the open ends by this time (SNDX_Net_Clock)
    SNDX_STREAM* stream;
    std::atomic<bool> abort;
    std::atomic<bool> failed;  // also set by the fill of a stream that went silent
    bool ended;
    NetReader* reader;        // decodes the body of a playing stream ahead
    long long silentframes;   // the fill's silence since the last sound

    // MPEG body.
    SNDX_MPEG_STATE* mpeg;
    unsigned char input[NET_INPUTBYTES];
    int inputfill;
    alignas(16) unsigned char pcm[MPEG_MAXFRAMEPCM];
    int framepcm;
    // The first frame's rate (index) and channels: the stream's format.
    int mpegrateindex;
    int mpegchannels;

    // Ogg body, read through a filter that cuts its comment headers.
    OggVorbis_File* vorbis;
    OggCommentFilter* oggfilter;
    long long sincecomments;
    int channels;             // the first link's, which every later link must keep
    long rate;

    // Why the body ended failed (SNDX_NETFAIL_*; 0 until a reason is known).
    std::atomic<int> failure;
};

namespace {

// The reader of a playing internet stream. It takes the body from the
// connection and decodes it ahead into a ring of its own, from which the
// stream's fill only copies: a fill never waits for the server, and so no
// stream call waits for one either. Tags the body carries (ICY titles,
// Vorbis comments) wait beside the ring and change the stream's tags when
// the fill takes the sound decoded before them.
using TagKey = std::pair<int, std::string>;  // type and name

// A tag the body names: its newest value, and whether that value still
// waits to come into force (once the ring bytes pushed before it are taken).
struct BodyTag {
    std::string value;
    bool pending = false;
    long long at = 0;
};

struct PendingTag {
    int type;
    std::string name;
    std::string value;
};

struct NetReader {
    void* thread = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    unsigned char* ring = nullptr;
    int size = 0;
    int head = 0;               // where the next byte is taken
    int fill = 0;
    int block = 0;              // most bytes one decoding step gives
    unsigned char* scratch = nullptr;
    long long pushed = 0;
    long long taken = 0;
    bool stop = false;          // asked to end
    bool done = false;          // the body has ended: nothing more comes
    bool starving = false;      // waits for bytes from the server
    // The tags the body named (at most SNDX_NET_BODYTAGS), and those of them
    // whose change waits, in the order they changed.
    std::map<TagKey, BodyTag> named;
    std::deque<TagKey> waiting;
};

void ApplyTag(SNDX_STREAM* stream, int type, const char* name, const char* value);

// The body has ended failed, for `failure` (the first reason found stays).
void FailFor(SNDX_NETSTREAM* r, int failure)
{
    int none = SNDX_NETFAIL_NONE;
    r->failure.compare_exchange_strong(none, failure);
    r->failed = true;
}

// Sets (or replaces) a tag of the stream; once the reader runs, when the
// fill takes the sound decoded before it.
void SetTag(SNDX_NETSTREAM* r, int type, const char* name, const char* value)
{
    NetReader* reader = r->reader;
    if (!reader) {
        ApplyTag(r->stream, type, name, value);
        return;
    }
    std::lock_guard<std::mutex> guard(reader->lock);
    // Without the memory for it, the change is left out.
    try {
        auto found = reader->named.find(TagKey(type, name));
        if (found == reader->named.end()) {
            if ((int)reader->named.size() >= SNDX_NET_BODYTAGS)
                return;
            found = reader->named.emplace(TagKey(type, name), BodyTag()).first;
        } else if (found->second.value == value) {
            return;
        }
        BodyTag& tag = found->second;
        // A change that still waits takes the newest value in its place.
        if (!tag.pending) {
            reader->waiting.push_back(found->first);
            tag.pending = true;
            tag.at = reader->pushed;
        }
        tag.value = value;
    } catch (const std::bad_alloc&) {
    }
}

void ApplyTag(SNDX_STREAM* stream, int type, const char* name, const char* value)
{
    std::lock_guard<std::mutex> guard(g_tagLock);
    SNDX_Tag_Remove(&stream->tags, type, name);
    SNDX_Tag_Add(type, name, value, (unsigned)strlen(value), &stream->tags);
}

// A metadata block is read as its pairs, key='value'; one after another:
// the key runs from the pair's start to its "=", and a quoted value ends at
// a quote followed by a semicolon or at the block's end, so a value keeps
// the semicolons and quotes inside it ("AC;DC", "Rock 'n' Roll"), and only
// a key at a pair's start counts, not a key's name inside another value or
// at the end of another key. (The library's first design took a value to
// its first ";" and a key wherever its name stood in the block.) Blanks
// before a key are passed over; a pair without "=" or without a quoted
// value is passed over to its ";". Of several values of one name, the last
// counts.
struct MetaPair {
    const char* key;
    int keylength;
    const char* value;
    int valuelength;
};

// The pair at `at` (false at the block's end); `at` moves past it.
bool NextMetaPair(const char*& at, MetaPair& pair)
{
    for (;;) {
        at = SkipBlanks(at);
        if (*at == 0)
            return false;
        const char* key = at;
        const char* stop = key + strcspn(key, "=;");
        if (*stop != '=' || stop[1] != '\'') {
            // No key or no quoted value: on to the next pair.
            stop += strcspn(stop, ";");
            at = *stop ? stop + 1 : stop;
            continue;
        }
        const char* value = stop + 2;
        const char* end = value;
        while (*end && !(end[0] == '\'' && end[1] == ';'))
            end++;
        pair.key = key;
        pair.keylength = (int)(stop - key);
        pair.value = value;
        pair.valuelength = (int)(end - value);
        if (*end) {
            at = end + 2;
        } else {
            // At the block's end the closing quote, when there is one, is dropped.
            if (end > value && end[-1] == '\'')
                pair.valuelength--;
            at = end;
        }
        return true;
    }
}

bool IsMetaKey(const MetaPair& pair, const char* key)
{
    return pair.keylength == (int)strlen(key) && memcmp(pair.key, key, (size_t)pair.keylength) == 0;
}

void ParseMeta(SNDX_NETSTREAM* r)
{
    const MetaPair none = {nullptr, 0, nullptr, 0};
    MetaPair title = none;
    MetaPair url = none;
    MetaPair pair;
    for (const char* at = r->meta; NextMetaPair(at, pair);) {
        if (IsMetaKey(pair, "StreamTitle"))
            title = pair;
        else if (IsMetaKey(pair, "StreamUrl"))
            url = pair;
    }
    char value[SNDX_NET_MAXMETA + 1];
    if (title.value) {
        memcpy(value, title.value, (size_t)title.valuelength);
        value[title.valuelength] = 0;
        char* dash = strstr(value, " - ");
        if (dash) {
            *dash = 0;
            SetTag(r, SNDX_TAGTYPE_SHOUTCAST, "ARTIST", value);
            SetTag(r, SNDX_TAGTYPE_SHOUTCAST, "TITLE", dash + 3);
        } else {
            SetTag(r, SNDX_TAGTYPE_SHOUTCAST, "TITLE", value);
        }
    }
    if (url.value) {
        memcpy(value, url.value, (size_t)url.valuelength);
        value[url.valuelength] = 0;
        SetTag(r, SNDX_TAGTYPE_SHOUTCAST, "StreamUrl", value);
    }
}

// A header's value that is a decimal number: digits and nothing else but
// the blanks around them, from 0 to `largest`; -1 for any other value (no
// digits, a sign, anything after them, or larger, however many digits it
// has).
long long ParseDecimal(const char* text, long long largest)
{
    const char* p = SkipBlanks(text);
    const char* digits = p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        const int digit = *p - '0';
        if (value > (largest - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    if (p == digits || *SkipBlanks(p) != 0)
        return -1;
    return value;
}

// A chunk-size line: hexadecimal digits, then optionally blanks and a
// ";extension". -1 when malformed or larger than NET_MAXCHUNK.
long long ParseChunkSize(const char* line)
{
    long long size = 0;
    const char* p = line;
    for (; isxdigit((unsigned char)*p); p++) {
        size = size * 16 + (isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10));
        if (size > NET_MAXCHUNK)
            return -1;
    }
    if (p == line)
        return -1;
    p = SkipBlanks(p);
    if (*p != 0 && *p != ';')
        return -1;
    return size;
}

// Moves a chunked body on to its next chunk: the line ending the previous
// chunk, the size line, and after the last chunk its trailer lines. False
// at the body's end or on a malformed line (which fails the stream).
bool NextChunk(SNDX_NETSTREAM* r)
{
    char line[NET_CHUNKLINEBYTES];
    if (r->received > 0 || r->lastchunk) {
        if (r->lastchunk)
            return false;
        // The data of a chunk ends with CRLF.
        if (SNDX_Net_ReadLine(r->connection, line, (int)sizeof(line)) != 0) {
            r->failed = true;
            return false;
        }
    }
    const int length = SNDX_Net_ReadLine(r->connection, line, (int)sizeof(line));
    const long long size = length > 0 && length < (int)sizeof(line) - 1 ? ParseChunkSize(line) : -1;
    if (size < 0) {
        r->failed = true;
        return false;
    }
    if (size == 0) {
        r->lastchunk = true;
        for (int i = 0; i < NET_MAXHEADERLINES; i++) {
            // The end of the trailers, or a server that closes without it.
            if (SNDX_Net_ReadLine(r->connection, line, (int)sizeof(line)) <= 0)
                return false;
        }
        r->failed = true;
        return false;
    }
    r->chunkleft = size;
    return true;
}

// A reader that is about to read while the connection holds nothing waits
// for the server.
void NoteStarving(SNDX_NETSTREAM* r)
{
    NetReader* reader = r->reader;
    if (!reader || !r->connection)
        return;
    bool empty;
    {
        std::lock_guard<std::mutex> guard(r->connection->lock);
        empty = r->connection->fill == 0;
    }
    if (empty) {
        std::lock_guard<std::mutex> guard(reader->lock);
        if (!reader->starving) {
            reader->starving = true;
            reader->changed.notify_all();
        }
    }
}

// Counts body bytes; a body that ends short of its announced length (or of
// its last chunk), or by a stall or a socket error, has failed. A body ends
// at its announced length, whether or not the server then closes the
// connection (the first design read on to the close: a server that held
// the connection open had a whole body wait for the stall time and end
// failed).
int ReadBody(SNDX_NETSTREAM* r, void* destination, int bytes)
{
    NoteStarving(r);
    int got = -1;
    if (!r->chunked) {
        const long long left = r->contentlength >= 0 ? r->contentlength - r->received : LLONG_MAX;
        if (!r->ended && left > 0)
            got = SNDX_Net_Read(r->connection, destination, left < bytes ? (int)left : bytes);
    } else if (!r->ended && (r->chunkleft > 0 || NextChunk(r))) {
        got = SNDX_Net_Read(r->connection, destination, bytes < r->chunkleft ? bytes : (int)r->chunkleft);
        if (got > 0)
            r->chunkleft -= got;
    }
    if (got > 0) {
        r->received += got;
        return got;
    }
    if (got < 0 && !r->ended) {
        r->ended = true;
        const unsigned flags = r->connection ? r->connection->flags : SNDX_NETFLAG_ERROR;
        const bool whole = r->chunked ? r->lastchunk : r->contentlength >= 0 && r->received >= r->contentlength;
        if (!whole && ((flags & SNDX_NETFLAG_ERROR) || r->contentlength >= 0 || r->chunked))
            r->failed = true;
    }
    return got;
}

bool ReadBodyExact(SNDX_NETSTREAM* r, void* destination, int bytes)
{
    int done = 0;
    while (done < bytes) {
        const int got = ReadBody(r, (unsigned char*)destination + done, bytes - done);
        if (got < 0)
            return false;
        done += got;
    }
    return true;
}

// Keeps at least `need` bytes in the MPEG input; false at the body's end.
bool FillInput(SNDX_NETSTREAM* r, int need)
{
    while (r->inputfill < need) {
        const int got = SNDX_NetStream_ReadMeta(r, r->input + r->inputfill, NET_INPUTBYTES - r->inputfill);
        if (got < 0)
            return false;
        r->inputfill += got;
    }
    return true;
}

void DropInput(SNDX_NETSTREAM* r, int bytes)
{
    memmove(r->input, r->input + bytes, (size_t)(r->inputfill - bytes));
    r->inputfill -= bytes;
}

// Finds the next MPEG frame at the front of the input: its body size, -1
// at the body's end, or -2 when none begins within `limit` bytes. A header
// right at the front is taken as it is unless `confirm`; one found after
// sliding must be followed by a sync pattern one body later.
int NextMpegFrame(SNDX_NETSTREAM* r, bool confirm, bool clearlock, int limit)
{
    for (int searched = 0; searched < limit; searched++) {
        if (!FillInput(r, 4))
            return -1;
        if (clearlock)
            SNDX_MPEG_ClearLayerLock(r->mpeg);
        int size = 0;
        if (SNDX_MPEG_DecodeHeader(r->mpeg, r->input, nullptr, nullptr, &size)) {
            if (!confirm && searched == 0)
                return size;
            if (!FillInput(r, 4 + size + 4))
                return -1;
            const unsigned char* next = r->input + 4 + size;
            if (next[0] == 0xFF && (next[1] & 0xE0) == 0xE0)
                return size;
        }
        DropInput(r, 1);
    }
    return -2;
}

// Decodes whole MPEG frames into `destination` while they fit; false at the
// body's end. A frame in other channels or at another rate than the first
// is left out (its sound, read in the stream's format, would be noise or
// play at the wrong speed; the first design left out only frames of
// another size), so a body that goes on in another format plays as
// silence; a live one ends failed after the stall time, as one that sends
// nothing does.
bool DecodeMpeg(SNDX_NETSTREAM* r, void* destination, int bytes, int* produced)
{
    *produced = 0;
    while (*produced + r->framepcm <= bytes) {
        const int size = NextMpegFrame(r, false, false, NET_MPEGSEARCH);
        if (size == -2)
            r->failed = true;
        if (size < 0 || !FillInput(r, 4 + size))
            return false;
        int got = 0;
        SNDX_MPEG_DecodeFrame(r->mpeg, r->input, r->pcm, &got);
        DropInput(r, 4 + size);
        const SNDX_MPEG_HEADER& h = r->mpeg->header;
        if (got == r->framepcm && h.rateindex == r->mpegrateindex && h.channels == r->mpegchannels) {
            memcpy((unsigned char*)destination + *produced, r->pcm, (size_t)got);
            *produced += got;
        }
    }
    return true;
}

int FilterSource(void* data, void* destination, int bytes)
{
    return SNDX_NetStream_ReadMeta((SNDX_NETSTREAM*)data, destination, bytes);
}

// The body as the decoder reads it: through the filter, so that neither
// the decoder nor anything here holds more of a comment header than the
// comments read.
size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    SNDX_NETSTREAM* r = (SNDX_NETSTREAM*)source;
    if (size == 0 || count == 0)
        return 0;
    long long wanted = (long long)(size * count);
    if (wanted > NET_INPUTBYTES)
        wanted = NET_INPUTBYTES;
    const int got = r->oggfilter->Read(buffer, (int)wanted);
    if (got < 0) {
        if (r->oggfilter->OutOfMemory() || r->oggfilter->TooLarge())
            FailFor(r, r->oggfilter->TooLarge() ? SNDX_NETFAIL_TOOLARGE : SNDX_NETFAIL_MEMORY);
        return 0;
    }
    r->sincecomments += got;
    return (size_t)got / size;
}

bool StartOggFilter(SNDX_NETSTREAM* r)
{
    void* memory = SNDX_CALLOC(sizeof(OggCommentFilter));
    if (!memory)
        return false;
    r->oggfilter =
        new (memory) OggCommentFilter(SNDX_NET_BODYTAGS, SNDX_NET_FIELD - 1, SNDX_NET_OGGPACKET, FilterSource, r);
    return true;
}

void OggComments(SNDX_NETSTREAM* r)
{
    vorbis_comment* comment = ov_comment(r->vorbis, -1);
    if (!comment)
        return;
    for (int i = 0; i < comment->comments && i < SNDX_NET_BODYTAGS; i++) {
        char text[SNDX_NET_FIELD];
        int n = comment->comment_lengths[i];
        if (n > (int)sizeof(text) - 1)
            n = (int)sizeof(text) - 1;
        memcpy(text, comment->user_comments[i], (size_t)n);
        text[n] = 0;
        char* equals = strchr(text, '=');
        if (!equals)
            continue;
        *equals = 0;
        SetTag(r, SNDX_TAGTYPE_VORBISCOMMENT, text, equals + 1);
    }
}

// Decodes the body; false at its end. A later link of a chained body (also
// one under the serial number of the link before, which the filter gives
// another) in other channels or at another rate than the first ends the
// body there, failed (SNDX_NETFAIL_FORMAT), before any of its sound is
// taken: the stream's buffers and channel play the first link's format,
// in which it would be noise. (A server that changes the format
// mid-stream is met by a new open, which plays the new format.) One whose
// headers the decoder refuses ends it failed too, as bytes the decoder
// refused (SNDX_NETFAIL_BROKEN).
bool DecodeOgg(SNDX_NETSTREAM* r, void* destination, int bytes, int* produced)
{
    *produced = 0;
    while (*produced < bytes) {
        int bitstream = 0;
        const long got = ov_read(r->vorbis, (char*)destination + *produced, bytes - *produced, 0, 2, 1, &bitstream);
        if (got == OV_HOLE)
            continue;
        const vorbis_info* info = ov_info(r->vorbis, -1);
        if (info && info->channels > 0 && (info->channels != r->channels || info->rate != r->rate)) {
            FailFor(r, SNDX_NETFAIL_FORMAT);
            return false;
        }
        if (got < 0) {
            r->failed = true;
            return false;
        }
        if (got == 0)
            return false;
        *produced += (int)got;
        if (r->sincecomments >= NET_COMMENTBYTES) {
            r->sincecomments = 0;
            OggComments(r);
        }
    }
    return true;
}

// The reader's thread: decodes a step at a time while the ring has room
// for one, until the body ends or it is told to stop.
unsigned int ReaderThread(void* parameter)
{
    SNDX_NETSTREAM* r = (SNDX_NETSTREAM*)parameter;
    NetReader* reader = r->reader;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(reader->lock);
            reader->changed.wait(guard, [reader] { return reader->stop || reader->size - reader->fill >= reader->block; });
            if (reader->stop)
                break;
        }
        int produced = 0;
        const bool more = r->vorbis ? DecodeOgg(r, reader->scratch, reader->block, &produced)
                                    : DecodeMpeg(r, reader->scratch, reader->block, &produced);
        std::lock_guard<std::mutex> guard(reader->lock);
        for (int done = 0; done < produced;) {
            const int at = (reader->head + reader->fill) % reader->size;
            const int run = produced - done < reader->size - at ? produced - done : reader->size - at;
            memcpy(reader->ring + at, reader->scratch + done, (size_t)run);
            reader->fill += run;
            done += run;
        }
        reader->pushed += produced;
        if (produced > 0)
            reader->starving = false;
        if (!more)
            reader->done = true;
        reader->changed.notify_all();
        if (!more)
            break;
    }
    return 0;
}

// Tells the reader to stop and the connection to give up any wait.
void AbortReader(SNDX_NETSTREAM* r)
{
    if (r->reader) {
        std::lock_guard<std::mutex> guard(r->reader->lock);
        r->reader->stop = true;
        r->reader->changed.notify_all();
    }
    std::lock_guard<std::mutex> open(g_openLock);
    if (r->connection) {
        std::lock_guard<std::mutex> guard(r->connection->lock);
        r->connection->flags |= SNDX_NETFLAG_ABORT;
    }
}

// Waits for the reader's thread to end (once told to stop). A close does
// so before it takes the stream lock, and the record's free finds it done.
void JoinReader(NetReader* reader)
{
    void* thread;
    {
        std::lock_guard<std::mutex> guard(reader->lock);
        thread = reader->thread;
        reader->thread = nullptr;
    }
    SNDX_Thread_Wait(thread);
}

void FreeReader(SNDX_NETSTREAM* r)
{
    NetReader* reader = r->reader;
    if (!reader)
        return;
    AbortReader(r);
    JoinReader(reader);
    r->reader = nullptr;
    SNDX_MEMFREE(reader->ring);
    SNDX_MEMFREE(reader->scratch);
    reader->~NetReader();
    SNDX_MEMFREE(reader);
}

// Starts the reader with a ring of four buffer halves of sound, and waits
// until it holds what a first play fills (two halves) or the reader has
// used up what the server sent so far. The open has refused a rate beyond
// what a channel plays, and more than two channels: the ring holds at most
// some 4.5 MB, and always more than two halves.
bool StartReader(SNDX_NETSTREAM* r, int frequency, int channels, int block)
{
    if (frequency < 1 || frequency > SNDX_STREAM_MAXRATE || channels < 1 || channels > 2 || block < 1)
        return false;
    void* memory = SNDX_CALLOC(sizeof(NetReader));
    if (!memory)
        return false;
    NetReader* reader;
    try {
        reader = new (memory) NetReader;
    } catch (const std::bad_alloc&) {
        SNDX_MEMFREE(memory);
        return false;
    }
    const long long second = (long long)frequency * 2 * channels;
    const long long half = second * SNDX_STREAM_BUFFERMS / 1000;
    long long size = (half * 4 + block - 1) / block * block;
    if (size < block * 4LL)
        size = block * 4LL;
    reader->size = (int)size;
    reader->block = block;
    reader->ring = (unsigned char*)SNDX_CALLOC(reader->size);
    reader->scratch = (unsigned char*)SNDX_CALLOC(block);
    r->reader = reader;
    if (!reader->ring || !reader->scratch) {
        FreeReader(r);
        return false;
    }
    // The stream's tags from the open: a body that names them again with
    // the same values changes nothing.
    try {
        std::lock_guard<std::mutex> guard(g_tagLock);
        for (const SNDX_TAG* tag = r->stream->tags; tag; tag = tag->next) {
            if ((tag->type != SNDX_TAGTYPE_VORBISCOMMENT && tag->type != SNDX_TAGTYPE_SHOUTCAST)
                || (int)reader->named.size() >= SNDX_NET_BODYTAGS)
                continue;
            BodyTag& named = reader->named[TagKey(tag->type, tag->name)];
            named.value.assign((const char*)tag->value, strnlen((const char*)tag->value, tag->valuelength));
        }
    } catch (const std::bad_alloc&) {
        FreeReader(r);
        return false;
    }
    void* thread = SNDX_Thread_CreateEx("SNDX internet stream reader thread", ReaderThread, r,
                                        SNDX_THREAD_PRIORITY_NORMAL, 0, nullptr);
    if (!thread) {
        FreeReader(r);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(reader->lock);
        reader->thread = thread;
    }
    const int left = (int)(r->deadline - SNDX_Net_Clock());
    std::unique_lock<std::mutex> guard(reader->lock);
    reader->changed.wait_for(guard, std::chrono::milliseconds(left > 0 ? left : 0), [reader, half] {
        return reader->fill >= half * 2 || reader->starving || reader->done;
    });
    return true;
}

// Takes up to `bytes` of decoded sound (with `wait`, waiting until some is
// there or the body has ended). The tags read before the sound taken come
// into force. -1 once the body has ended and all of it was taken.
int Take(SNDX_NETSTREAM* r, void* destination, int bytes, bool wait)
{
    NetReader* reader = r->reader;
    if (!reader)
        return -1;
    std::vector<PendingTag> due;
    int n;
    bool ended;
    {
        std::unique_lock<std::mutex> guard(reader->lock);
        if (wait)
            reader->changed.wait(guard, [reader] { return reader->fill > 0 || reader->done || reader->stop; });
        // Changes read after the last sound still come into force.
        ended = reader->fill == 0 && (reader->done || reader->stop);
        n = bytes < reader->fill ? bytes : reader->fill;
        for (int done = 0; done < n;) {
            const int run = n - done < reader->size - reader->head ? n - done : reader->size - reader->head;
            memcpy((unsigned char*)destination + done, reader->ring + reader->head, (size_t)run);
            reader->head = (reader->head + run) % reader->size;
            done += run;
        }
        reader->fill -= n;
        reader->taken += n;
        // A few changes a fill: the rest wait for the next ones.
        try {
            due.reserve(NET_TAGSPERFILL);
            while (!reader->waiting.empty() && (int)due.size() < NET_TAGSPERFILL) {
                BodyTag& tag = reader->named[reader->waiting.front()];
                if (tag.at > reader->taken)
                    break;
                due.push_back({reader->waiting.front().first, reader->waiting.front().second, tag.value});
                tag.pending = false;
                reader->waiting.pop_front();
            }
        } catch (const std::bad_alloc&) {
        }
        if (n > 0)
            reader->changed.notify_all();
    }
    for (const PendingTag& tag : due)
        ApplyTag(r->stream, tag.type, tag.name.c_str(), tag.value.c_str());
    return ended ? -1 : n;
}

// The fill's read: what the reader has decoded, and silence for what has
// not arrived yet, so that the stream goes on when it comes. A stream that
// has given no sound for the stall time has failed, as one whose server
// went silent: its connection is given up and the source ends.
bool PlayRead(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    SNDX_NETSTREAM* r = (SNDX_NETSTREAM*)stream->decoder;
    const int got = Take(r, destination, bytes, false);
    *produced = got > 0 ? got : 0;
    if (got < 0)
        return false;
    if (got > 0)
        r->silentframes = 0;
    if (got == bytes)
        return true;
    const int frame = stream->framebytes > 0 ? stream->framebytes : 1;
    // The end is reported up to a pass of the streamer after the last
    // silence has been heard: the silence stops a little short of the stall
    // time, so that the stream ends within it.
    const long long stallms = SNDX_Net_GetStallTimeout() - NET_ENDMARGINMS;
    const long long stall = (stallms > 0 ? stallms : 1) * stream->frequency / 1000;
    long long silence = (bytes - got) / frame;
    if (silence > stall - r->silentframes)
        silence = stall - r->silentframes > 0 ? stall - r->silentframes : 0;
    memset((unsigned char*)destination + got, 0, (size_t)(silence * frame));
    r->silentframes += silence;
    *produced += (int)(silence * frame);
    if (r->silentframes < stall)
        return true;
    r->failed = true;
    AbortReader(r);
    return false;
}

bool NoSeek(SNDX_STREAM*, unsigned)
{
    return false;
}

void CloseRecord(SNDX_STREAM* stream)
{
    SNDX_NetStream_Free((SNDX_NETSTREAM*)stream->decoder);
    stream->decoder = nullptr;
}

void SetConnection(SNDX_NETSTREAM* r, SNDX_NETCONNECTION* connection)
{
    SNDX_NETCONNECTION* old;
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        old = r->connection;
        r->connection = connection;
        if (connection && r->abort) {
            std::lock_guard<std::mutex> c(connection->lock);
            connection->flags |= SNDX_NETFLAG_ABORT;
        }
    }
    if (old)
        SNDX_Net_FreeConnection(old);
}

// Lets go of the stream: a close waiting for the open goes on, and may
// free the stream and the record it holds. True when the open was told to
// give up.
bool FinishOpen(SNDX_STREAM* stream)
{
    if (const SNDX_NETSTREAM_FINISHHOOK hook = g_finishHook.load())
        hook(stream, g_finishHookData.load());
    std::lock_guard<std::mutex> guard(g_openLock);
    const auto found = g_opening.find(stream);
    const bool aborted = found != g_opening.end() && found->second->abort;
    g_opening.erase(stream);
    g_openDone.notify_all();
    return aborted;
}

// A failed open: the record leaves the list of opens before it is freed, so
// that a close never reaches it after that.
bool Fail(SNDX_NETSTREAM* r, SNDX_STREAM* stream, int error)
{
    FinishOpen(stream);
    SNDX_NetStream_Free(r);
    SNDX_SetError(error);
    return false;
}

// Milliseconds left of the open (0 once its time is up).
int TimeLeft(const SNDX_NETSTREAM* r)
{
    const int left = (int)(r->deadline - SNDX_Net_Clock());
    return left > 0 ? left : 0;
}

// A body that ends before its first frame: by an abort, a time-out or a
// socket error the open failed for the network (9), else for the format.
int BodyError(SNDX_NETSTREAM* r)
{
    if (r->abort)
        return SNDX_ERR_FILE_NOTFOUND;
    std::lock_guard<std::mutex> guard(r->connection->lock);
    return (r->connection->flags & SNDX_NETFLAG_ERROR) ? SNDX_ERR_FILE_NOTFOUND : SNDX_ERR_FILE_FORMAT;
}

// A connection over the socket, which is still to be connected. When every
// connection is taken but some are being handed back (by opens that have
// just ended), waits for the network thread to free one, while the open
// may go on.
SNDX_NETCONNECTION* AddConnection(SNDX_NETSTREAM* r, SNDX_SOCKET socket)
{
    for (;;) {
        SNDX_NETCONNECTION* connection = SNDX_Net_AddConnection(socket, NET_RINGBYTES, 0, true);
        if (connection || r->abort || TimeLeft(r) == 0 || !SNDX_Net_Releasing())
            return connection;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An absolute URL for a redirect's target. Servers also answer with a
// reference relative to the request: "/path" stays on the same host and
// port, "name" (without a scheme) replaces the last part of the path.
bool Resolve(const char* location, const char* host, int port, const char* path, char* url, int size)
{
    if (location[0] == '/')
        return snprintf(url, (size_t)size, "http://%s:%d%s", host, port, location) < size;
    if (!strstr(location, "://") && !StartsWith(location, "http:\\\\")) {
        const char* slash = strrchr(path, '/');
        const int directory = slash ? (int)(slash - path) + 1 : 0;
        return snprintf(url, (size_t)size, "http://%s:%d%.*s%s", host, port, directory, path, location) < size;
    }
    if (strlen(location) >= (size_t)size)
        return false;
    strcpy(url, location);
    return true;
}

// A line of the answer's head into `line` (NET_LINEBYTES + 1 bytes): its
// length, or -1 when the connection ended before it or when it is longer
// than NET_LINEBYTES - 1 characters. The rest of a longer line is never
// read as a line of its own (it would be taken for another header), so
// such a head is refused whole.
int ReadHeadLine(SNDX_NETSTREAM* r, char* line)
{
    const int length = SNDX_Net_ReadLine(r->connection, line, NET_LINEBYTES + 1);
    return length < NET_LINEBYTES ? length : -1;
}

}  // namespace

bool SNDX_NetStream_IsURL(const char* name)
{
    return name && (StartsWith(name, "http://") || StartsWith(name, "http:\\\\"));
}

bool SNDX_NetStream_ParseStatusLine(const char* line, int length, int* protocol, int* code)
{
    *protocol = -1;
    *code = 0;
    if (!line || length <= 0)
        return false;
    if (strncmp(line, "HTTP/1.0 ", 9) == 0)
        *protocol = 0;
    else if (strncmp(line, "HTTP/1.1 ", 9) == 0)
        *protocol = 1;
    else if (strncmp(line, "ICY ", 4) == 0)
        *protocol = 2;
    else
        return false;
    const char* p = line + (*protocol == 2 ? 4 : 9);
    if (*p < '0' || *p > '9')
        return false;
    int value = 0;
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; i++, p++)
        value = value * 10 + (*p - '0');
    *code = value;
    return true;
}

int SNDX_NetStream_ReadResponse(SNDX_NETSTREAM* r, SNDX_TAG** tags, char* location, int size)
{
    char line[NET_LINEBYTES + 1];
    const int length = ReadHeadLine(r, line);
    if (length < 0)
        return 0;
    {
        std::lock_guard<std::mutex> guard(g_responseLock);
        strcpy(g_lastResponse, line);
    }
    int protocol = 0;
    int code = 0;
    if (!SNDX_NetStream_ParseStatusLine(line, length, &protocol, &code))
        return 0;
    if (code == 301 || code == 302 || code == 303 || code == 305 || code == 307) {
        for (int i = 0; i < NET_MAXHEADERLINES; i++) {
            if (ReadHeadLine(r, line) <= 0)
                return 0;
            if (StartsWith(line, "Location:")) {
                const char* value = SkipBlanks(line + 9);
                if (strlen(value) >= (size_t)size)
                    return 0;
                strcpy(location, value);
                return 2;
            }
        }
        return 0;
    }
    if (code != 200)
        return 0;
    r->contentlength = -1;
    for (int i = 0;; i++) {
        if (i >= NET_MAXHEADERLINES)
            return 0;
        const int n = ReadHeadLine(r, line);
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        if (StartsWith(line, "Transfer-Encoding:")) {
            // The body comes in chunks, each after a line with its size.
            if (strcasestr(line + 18, "chunked"))
                r->chunked = true;
        } else if (StartsWith(line, "Content-Length:")) {
            // An invalid length, whatever its digits, is no length.
            r->contentlength = ParseDecimal(line + 15, LLONG_MAX);
            if (!r->serverflags)
                r->serverflags |= SNDX_SERVER_HTTP;
        } else if (StartsWith(line, "Content-Type:")) {
            const char* type = SkipBlanks(line + 13);
            if (StartsWith(type, "application/ogg") || StartsWith(type, "application/x-ogg"))
                r->serverflags |= SNDX_BODY_OGG;
        } else if (StartsWith(line, "icy-metaint:")) {
            // An interval that is not a count of bytes from 1 to the
            // largest the stream keeps is invalid: no metadata.
            const long long interval = ParseDecimal(line + 12, INT_MAX);
            r->metainterval = interval > 0 ? (int)interval : 0;
            r->serverflags |= SNDX_SERVER_ICY;
        } else {
            for (const HeaderTag& h : kHeaderTags) {
                if (StartsWith(line, h.prefix)) {
                    // Kept to its first SNDX_NET_FIELD - 1 bytes, as the
                    // body's comments are: the head's fields cost a stream
                    // some 280 KB at most for its life, not 2 MB.
                    const char* value = SkipBlanks(line + strlen(h.prefix));
                    const size_t length = strnlen(value, SNDX_NET_FIELD - 1);
                    if (tags) {
                        std::lock_guard<std::mutex> guard(g_tagLock);
                        SNDX_Tag_Add(h.type, h.name, value, (unsigned)length, tags);
                    }
                    r->serverflags |= h.server;
                    break;
                }
            }
        }
    }
    const size_t pathlength = strlen(r->path);
    if (pathlength >= 4 && strcasecmp(r->path + pathlength - 4, ".ogg") == 0)
        r->serverflags |= SNDX_BODY_OGG;
    if (!(r->serverflags & SNDX_BODY_OGG))
        r->serverflags |= SNDX_BODY_MPEG;
    // A chunked body's length is that of its chunks.
    if (r->chunked)
        r->contentlength = -1;
    r->metacountdown = r->metainterval;
    return 1;
}

int SNDX_NetStream_ReadMeta(SNDX_NETSTREAM* r, void* destination, int bytes)
{
    if (!r || !r->connection)
        return -1;
    if (r->metainterval <= 0)
        return ReadBody(r, destination, bytes);
    int out = 0;
    while (out < bytes) {
        if (r->metacountdown > 0) {
            const int want = bytes - out < r->metacountdown ? bytes - out : r->metacountdown;
            const int got = ReadBody(r, (unsigned char*)destination + out, want);
            if (got < 0)
                return out > 0 ? out : -1;
            if (got == 0)
                break;
            r->metacountdown -= got;
            out += got;
            continue;
        }
        // One length byte, then length x 16 bytes of metadata (at most 4080).
        unsigned char blocks = 0;
        if (!ReadBodyExact(r, &blocks, 1))
            return out > 0 ? out : -1;
        const int length = blocks * 16;
        if (length > 0) {
            memset(r->meta, 0, sizeof(r->meta));
            if (!ReadBodyExact(r, r->meta, length))
                return out > 0 ? out : -1;
            r->meta[length] = 0;
            ParseMeta(r);
        }
        r->metacountdown = r->metainterval;
    }
    return out;
}

void SNDX_NetStream_Free(SNDX_NETSTREAM* r)
{
    if (!r)
        return;
    FreeReader(r);
    if (r->vorbis) {
        ov_clear(r->vorbis);
        SNDX_MEMFREE(r->vorbis);
    }
    if (r->oggfilter) {
        r->oggfilter->~OggCommentFilter();
        SNDX_MEMFREE(r->oggfilter);
    }
    SNDX_MPEG_FreeState(r->mpeg);
    SetConnection(r, nullptr);
    SNDX_MEMFREE(r);
}

SNDX_NETSTREAM* SNDX_NetStream_Create(SNDX_STREAM* stream, SNDX_NETCONNECTION* connection)
{
    SNDX_NETSTREAM* r = (SNDX_NETSTREAM*)SNDX_CALLOC(sizeof(SNDX_NETSTREAM));
    if (!r)
        return nullptr;
    r->stream = stream;
    r->connection = connection;
    r->contentlength = -1;
    r->state = 1;
    return r;
}

bool SNDX_NetStream_Open(SNDX_STREAM* stream, const char* url, unsigned mode)
{
    SNDX_NETSTREAM* r = SNDX_NetStream_Create(stream, nullptr);
    if (!r) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    // A queued open has spent part of its time waiting for its turn.
    const unsigned timeout = (unsigned)g_openTimeoutMs.load();
    unsigned waited = 0;
    if (stream->requestmode & SNDX_NONBLOCKING) {
        waited = SNDX_Net_Clock() - stream->requestcalled;
        if (waited > timeout)
            waited = timeout;
    }
    r->deadline = SNDX_Net_Clock() + (timeout - waited);
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        g_opening[stream] = r;
        // A close may come after the loader took the request and before this
        // registration, so it found nothing to stop: its closing flag, set
        // before it looks, stops the open here. So does the library's
        // shut-down.
        if ((stream->flags & SNDX_STREAMFLAG_CLOSING) || g_stopOpens)
            r->abort = true;
    }
    if (r->abort)
        return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);
    if (!SNDX_Net_Init() || !SNDX_Net_StartThread())
        return Fail(r, stream, SNDX_ERR_INIT);

    char current[NET_URLBYTES];
    if (strlen(url) >= sizeof(current))
        return Fail(r, stream, SNDX_ERR_INVALID_PARAM);
    strcpy(current, url);
    // Credentials go to the host of the URL that carried them, nowhere else.
    char credhost[SNDX_NET_FIELD] = "";
    int credport = 0;
    char credentials[SNDX_NET_FIELD] = "";
    bool opened = false;
    for (int attempt = 0; attempt < SNDX_NET_MAXATTEMPTS; attempt++) {
        char auth[SNDX_NET_FIELD];
        int port = 80;
        if (!SNDX_Net_SplitURL(current, r->host, &port, 80, r->path, auth))
            return Fail(r, stream, SNDX_ERR_INVALID_PARAM);
        if (auth[0]) {
            strcpy(credhost, r->host);
            credport = port;
            strcpy(credentials, auth);
        }
        const SNDX_SOCKET socket = SNDX_Net_Socket(0);
        if (socket == SNDX_NET_NOSOCKET)
            return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);
        // The connection is taken before the socket connects: an open
        // refused for want of one never reaches the server.
        SNDX_NETCONNECTION* connection = AddConnection(r, socket);
        if (!connection) {
            SNDX_Net_CloseSocket(socket);
            return Fail(r, stream, SNDX_ERR_MEMORY);
        }
        SetConnection(r, connection);
        // A failure hands the connection back, which closes the socket.
        if (SNDX_Net_Connect(socket, r->host, port, &r->abort, TimeLeft(r)) != 0)
            return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);
        SNDX_Net_Connected(connection);
        {
            std::lock_guard<std::mutex> guard(connection->lock);
            connection->flags |= SNDX_NETFLAG_WAIT;
        }
        // The status line and the headers come within the stall time-out of
        // the request: a server that answers sends them at once, and one that
        // trickles them holds the open no longer than a silent one. Nor
        // beyond the open's own end.
        const int headms = SNDX_Net_GetStallTimeout();
        SNDX_Net_SetDeadline(connection, true,
                             TimeLeft(r) < headms ? r->deadline : SNDX_Net_Clock() + (unsigned)headms);
        SNDX_Net_Printf(connection, "GET %s HTTP/1.1\r\n", r->path);
        SNDX_Net_Printf(connection, "Host: %s\r\n", r->host);
        SNDX_Net_Printf(connection, "User-Agent: SNDX/%.2f\r\n", NET_VERSION);
        SNDX_Net_Printf(connection, "Icy-MetaData:1\r\n");
        if (credentials[0] && port == credport && strcasecmp(r->host, credhost) == 0)
            SNDX_Net_Printf(connection, "Authorization: Basic %s\r\n", credentials);
        SNDX_Net_Printf(connection, "Connection: close\r\n");
        SNDX_Net_Printf(connection, "\r\n");

        char location[NET_URLBYTES];
        const int result = SNDX_NetStream_ReadResponse(r, &stream->tags, location, (int)sizeof(location));
        if (result == 2) {
            SetConnection(r, nullptr);
            if (!Resolve(location, r->host, port, r->path, current, (int)sizeof(current)))
                return Fail(r, stream, SNDX_ERR_INVALID_PARAM);
            continue;
        }
        if (result != 1)
            return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);
        // The pre-buffering and the search for the first frames end with
        // the open's time.
        SNDX_Net_SetDeadline(r->connection, true, r->deadline);
        opened = true;
        break;
    }
    if (!opened)
        return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);

    r->state = 2;
    {
        // A body announced shorter than the pre-buffer is waited for whole,
        // not until the server closes the connection or stalls.
        std::lock_guard<std::mutex> guard(r->connection->lock);
        const int prebuffer = r->contentlength >= 0 && r->contentlength < NET_PREBUFFERBYTES ? (int)r->contentlength
                                                                                                : NET_PREBUFFERBYTES;
        r->connection->prebuffer = prebuffer;
        if (r->connection->fill < prebuffer
            && !(r->connection->flags & (SNDX_NETFLAG_REMOTECLOSED | SNDX_NETFLAG_ERROR)))
            r->connection->flags |= SNDX_NETFLAG_PREBUFFERING;
    }
    if (!SNDX_Net_WaitPrebuffer(r->connection, &r->abort))
        return Fail(r, stream, SNDX_ERR_FILE_NOTFOUND);

    int frequency = 0;
    int channels = 0;
    if (r->serverflags & SNDX_BODY_OGG) {
        if (!StartOggFilter(r))
            return Fail(r, stream, SNDX_ERR_MEMORY);
        r->vorbis = (OggVorbis_File*)SNDX_CALLOC(sizeof(OggVorbis_File));
        if (!r->vorbis)
            return Fail(r, stream, SNDX_ERR_MEMORY);
        ov_callbacks callbacks = {OggRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(r, r->vorbis, nullptr, 0, callbacks) < 0) {
            SNDX_MEMFREE(r->vorbis);
            r->vorbis = nullptr;
            return Fail(r, stream, r->oggfilter->OutOfMemory() ? SNDX_ERR_MEMORY
                                   : r->oggfilter->TooLarge() ? SNDX_ERR_FILE_FORMAT
                                                              : BodyError(r));
        }
        // A rate no channel plays, which would size the reader's ring and
        // the stream's buffer, is refused here, once the headers are read.
        const vorbis_info* info = ov_info(r->vorbis, -1);
        if (!info || !SNDX_OGG_Playable(info->channels, info->rate))
            return Fail(r, stream, SNDX_ERR_FILE_FORMAT);
        frequency = (int)info->rate;
        channels = info->channels;
        r->channels = info->channels;
        r->rate = info->rate;
        OggComments(r);
        stream->blockbytes = NET_OGGBLOCK;
    } else {
        r->mpeg = SNDX_MPEG_AllocState();
        if (!r->mpeg)
            return Fail(r, stream, SNDX_ERR_MEMORY);
        const int first = NextMpegFrame(r, true, true, NET_MPEGSEARCH);
        if (first < 0)
            return Fail(r, stream, first == -2 ? SNDX_ERR_FILE_FORMAT : BodyError(r));
        const SNDX_MPEG_HEADER& h = r->mpeg->header;
        static const int rates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
        frequency = rates[h.rateindex];
        channels = h.channels;
        r->mpegrateindex = h.rateindex;
        r->mpegchannels = h.channels;
        r->framepcm = (h.layer == 3 && h.lsf ? 576 : 1152) * 2 * channels;
        stream->blockbytes = r->framepcm;
    }
    if (!StartReader(r, frequency, channels, stream->blockbytes))
        return Fail(r, stream, SNDX_ERR_MEMORY);
    stream->read = PlayRead;
    stream->mode = (mode & ~SNDX_FORMAT_BITS) | SNDX_16BITS | SNDX_SIGNED | (channels == 1 ? SNDX_MONO : SNDX_STEREO)
                   | SNDX_STREAMMODE_INTERNET;
    stream->frequency = frequency;
    stream->channels = channels;
    stream->framebytes = 2 * channels;
    stream->lengthpcm = 0x7FFFFFFF;
    stream->lengthms = -1;
    stream->datastart = 0;
    stream->databytes = 0;
    stream->decoder = r;
    stream->seek = NoSeek;
    stream->close = CloseRecord;
    r->state = 3;
    SNDX_Net_SetDeadline(r->connection, false, 0);
    // Once it is let go the record belongs to the stream, which a close
    // waiting for the open may free at once.
    if (FinishOpen(stream)) {
        // Closed while the open finished: the close frees it.
        SNDX_SetError(SNDX_ERR_FILE_NOTFOUND);
    }
    return true;
}

bool SNDX_NetStream_WaitRelease(SNDX_STREAM* stream, bool wait)
{
    std::unique_lock<std::mutex> guard(g_openLock);
    auto found = g_opening.find(stream);
    if (found == g_opening.end())
        return true;
    SNDX_NETSTREAM* r = found->second;
    r->abort = true;
    if (r->connection) {
        std::lock_guard<std::mutex> c(r->connection->lock);
        r->connection->flags |= SNDX_NETFLAG_ABORT;
    }
    if (!wait)
        return true;
    // The opener checks the flag at every wait; the stream is not freed
    // while it still uses it.
    g_releasing[stream]++;
    g_openDone.wait(guard, [stream] { return g_opening.count(stream) == 0; });
    if (--g_releasing[stream] == 0)
        g_releasing.erase(stream);
    return true;
}

void SNDX_NetStream_StopOpens()
{
    std::lock_guard<std::mutex> guard(g_openLock);
    g_stopOpens = true;
    for (const auto& opening : g_opening) {
        SNDX_NETSTREAM* r = opening.second;
        r->abort = true;
        if (r->connection) {
            std::lock_guard<std::mutex> c(r->connection->lock);
            r->connection->flags |= SNDX_NETFLAG_ABORT;
        }
    }
}

bool SNDX_NetStream_CloseWaiting(const SNDX_STREAM* stream)
{
    std::lock_guard<std::mutex> guard(g_openLock);
    return g_releasing.count(stream) != 0;
}

void SNDX_NetStream_SetFinishHook(SNDX_NETSTREAM_FINISHHOOK hook, void* data)
{
    g_finishHookData = data;
    g_finishHook = hook;
}

void SNDX_NetStream_SetOpenTimeout(int ms)
{
    g_openTimeoutMs = ms > 0 ? ms : NET_OPENTIMEOUTMS;
}

bool SNDX_NetStream_Shutdown()
{
    {
        std::lock_guard<std::mutex> guard(g_responseLock);
        g_lastResponse[0] = 0;
    }
    {
        // The loader has stopped: opens of the next start-up run again.
        std::lock_guard<std::mutex> guard(g_openLock);
        g_stopOpens = false;
    }
    SNDX_Net_StopThread();
    return SNDX_Net_Close();
}

int SNDX_NetStream_ReadDecoded(SNDX_STREAM* stream, void* destination, int bytes)
{
    if (!stream || !(stream->mode & SNDX_STREAMMODE_INTERNET) || !stream->decoder)
        return -1;
    return Take((SNDX_NETSTREAM*)stream->decoder, destination, bytes, true);
}

void* SNDX_NetStream_StopReader(SNDX_STREAM* stream)
{
    if (!stream || !(stream->mode & SNDX_STREAMMODE_INTERNET) || !stream->decoder)
        return nullptr;
    SNDX_NETSTREAM* r = (SNDX_NETSTREAM*)stream->decoder;
    NetReader* reader = r->reader;
    if (!reader)
        return nullptr;
    AbortReader(r);
    std::lock_guard<std::mutex> guard(reader->lock);
    void* thread = reader->thread;
    reader->thread = nullptr;
    return thread;
}

int SNDX_NetStream_WaitingTags(SNDX_STREAM* stream)
{
    if (!stream || !(stream->mode & SNDX_STREAMMODE_INTERNET) || !stream->decoder)
        return 0;
    NetReader* reader = ((SNDX_NETSTREAM*)stream->decoder)->reader;
    if (!reader)
        return 0;
    std::lock_guard<std::mutex> guard(reader->lock);
    return (int)reader->waiting.size();
}

size_t SNDX_NetStream_OggHeldBytes(SNDX_STREAM* stream)
{
    if (!stream || !(stream->mode & SNDX_STREAMMODE_INTERNET) || !stream->decoder)
        return 0;
    const SNDX_NETSTREAM* r = (const SNDX_NETSTREAM*)stream->decoder;
    if (!r->vorbis)
        return 0;
    const OggVorbis_File* vf = r->vorbis;
    size_t held = (size_t)vf->oy.storage + (size_t)vf->os.body_storage
                  + (size_t)vf->os.lacing_storage * (sizeof(int) + sizeof(ogg_int64_t));
    for (int link = 0; vf->vc && link < vf->links; link++) {
        const vorbis_comment& comment = vf->vc[link];
        if (comment.vendor)
            held += strlen(comment.vendor) + 1;
        if (comment.user_comments)
            held += (size_t)(comment.comments + 1) * (sizeof(char*) + sizeof(int));
        for (int i = 0; i < comment.comments; i++)
            held += (size_t)comment.comment_lengths[i] + 1;
    }
    if (r->oggfilter)
        held += r->oggfilter->HeldBytes();
    return held;
}

bool SNDX_NetStream_Failed(const SNDX_STREAM* stream)
{
    if (!stream || !(stream->mode & SNDX_STREAMMODE_INTERNET) || !stream->decoder)
        return false;
    return ((const SNDX_NETSTREAM*)stream->decoder)->failed;
}

int SNDX_NetStream_Failure(const SNDX_STREAM* stream)
{
    if (!SNDX_NetStream_Failed(stream))
        return SNDX_NETFAIL_NONE;
    const int failure = ((const SNDX_NETSTREAM*)stream->decoder)->failure;
    return failure != SNDX_NETFAIL_NONE ? failure : SNDX_NETFAIL_BROKEN;
}
