// Internet Ogg streams whose comment header is huge, from a server on
// 127.0.0.1: hundreds of thousands of comments, one comment of megabytes,
// and such headers in the links of a chained body, also of one serial
// number. What a stream keeps of the header stays within a bound whatever
// its size, its tags and its sound are what a small header gives, and a
// close, from every path a close takes, frees what the stream held after
// it has let go of the stream lock. Any other packet past its bound (one
// sound packet, a padded setup header) ends the open or the stream before
// the decoder gathers it, and so does a setup header whose codebooks would
// have the decoder allocate far more than the header's size. A first link
// at a rate no channel plays is refused at the open, and a later link in
// another format ends the stream at the change, for an internet stream and
// a local file alike; a later link under the serial number of the link
// before is a link of its own, also for a local file.
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/OggPackets.h"
#include "tests/soundlib/StreamSound.h"
#include "tests/soundlib/VorbisCommentPacket.h"
#include "tests/soundlib/VorbisSetupHeader.h"
#include "tools/soundmaker/OggEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace SoundTest;

namespace {

// Comments of the many-comment header, and the size of the large comment.
constexpr uint32_t MANY = 300000;
constexpr size_t LARGE = 6 * 1024 * 1024;

ByteVector SongWithHeader(const ByteVector* header, int serial = 1234)
{
    return EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {"ARTIST=Plain Artist", "TITLE=Plain Song"}, serial,
                     false, header);
}

const ByteVector& Plain()
{
    static const ByteVector ogg = SongWithHeader(nullptr);
    return ogg;
}

const ByteVector& Many()
{
    static const ByteVector ogg = [] {
        const ByteVector header = ManyCommentsPacket(MANY, 4, "Many Artist", "Many Song");
        return SongWithHeader(&header);
    }();
    return ogg;
}

const ByteVector& Large()
{
    static const ByteVector ogg = [] {
        const ByteVector header = OneCommentPacket("TITLE", LARGE, 'x');
        return SongWithHeader(&header);
    }();
    return ogg;
}

// Three links: a plain header, then each huge one.
const ByteVector& Chained()
{
    static const ByteVector ogg = [] {
        ByteVector out = SongWithHeader(nullptr, 1);
        const ByteVector many = ManyCommentsPacket(MANY, 4, "Many Artist", "Many Song");
        const ByteVector large = OneCommentPacket("TITLE", LARGE, 'x');
        for (const ByteVector& link : {SongWithHeader(&many, 2), SongWithHeader(&large, 3)})
            out.insert(out.end(), link.begin(), link.end());
        return out;
    }();
    return ogg;
}

// Two links of one serial number: a plain header, then the large one (or
// the plain one again).
const ByteVector& SameSerial(bool large)
{
    static const ByteVector plain = Concat(Plain(), Plain());
    static const ByteVector big = [] {
        const ByteVector header = OneCommentPacket("TITLE", LARGE, 'x');
        return Concat(Plain(), SongWithHeader(&header));
    }();
    return large ? big : plain;
}

// The plain song with one sound packet of `bytes` put in midway, its
// setup header padded to `bytes`, or a codebook of 2^20 entries put in
// its setup header.
const ByteVector& Packet(const std::string& kind)
{
    static const ByteVector bound = WithPacketOf(Plain(), 3, SNDX_NET_OGGPACKET, 1234);
    static const ByteVector huge = WithPacketOf(Plain(), 3, SNDX_NET_OGGPACKET + 256 * 1024, 1234);
    static const ByteVector setup = WithPacketOf(Plain(), 2, SNDX_NET_OGGPACKET + 256 * 1024, 1234);
    static const ByteVector books = [] {
        std::vector<OggPacket> packets = OggPackets(Plain());
        packets[2].bytes = WithBooks(packets[2].bytes, {{1, 1u << 20, 0}});
        return OggFile(packets, 1234);
    }();
    return kind == "bound" ? bound : kind == "huge" ? huge : kind == "setup" ? setup : books;
}

// The plain song with a comment header the filter cuts (8,000 comments,
// over three pages), and that song with 40 page headers forged against the
// filter put in after its headers: each a page to a decoder reading bytes
// that are no page as the filter passed them on before, holding 64 KB more
// of one packet.
const ByteVector& Forged(bool forged)
{
    static const ByteVector cut = [] {
        const ByteVector header = ManyCommentsPacket(8000, 4, "Many Artist", "Many Song");
        return SongWithHeader(&header);
    }();
    static const ByteVector headers =
        WithForgedPageHeaders(cut, 40, SNDX_NET_BODYTAGS, SNDX_NET_FIELD - 1, SNDX_NET_OGGPACKET);
    return forged ? headers : cut;
}

// "/gate/many.ogg" answers once this is set (or the server stops).
std::atomic<bool> g_manyGateOpen{false};

// Bodies a test puts up by path: "/held/..." sent without a length, the
// connection then held open until the server stops (an open that waits for
// more than the server sent never ends); "/whole/..." sent whole with its
// length.
std::mutex g_putLock;
std::map<std::string, ByteVector> g_put;

void Put(const std::string& path, const ByteVector& body)
{
    std::lock_guard<std::mutex> guard(g_putLock);
    g_put[path] = body;
}

void RouteOggBodies(const HttpRequest& request, HttpTestServer& server, int socket)
{
    const bool held = request.path.compare(0, 6, "/held/") == 0;
    if (held || request.path.compare(0, 7, "/whole/") == 0) {
        ByteVector body;
        {
            std::lock_guard<std::mutex> guard(g_putLock);
            body = g_put[request.path];
        }
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\n"
                                         + (held ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n")
                                         + "\r\n");
        HttpTestServer::Send(socket, body.data(), body.size());
        while (held && !server.Stopping())
            server.Pause(10);
        return;
    }
    if (request.path == "/gate/many.ogg") {
        while (!g_manyGateOpen && !server.Stopping())
            server.Pause(10);
    }
    const ByteVector* body = request.path == "/plain.ogg"     ? &Plain()
                             : request.path == "/many.ogg" || request.path == "/gate/many.ogg" ? &Many()
                             : request.path == "/large.ogg"   ? &Large()
                             : request.path == "/chained.ogg" ? &Chained()
                             : request.path == "/same.ogg"    ? &SameSerial(false)
                             : request.path == "/samelarge.ogg" ? &SameSerial(true)
                             : request.path == "/packet/bound.ogg" ? &Packet("bound")
                             : request.path == "/packet/huge.ogg"  ? &Packet("huge")
                             : request.path == "/packet/setup.ogg" ? &Packet("setup")
                             : request.path == "/packet/books.ogg" ? &Packet("books")
                             : request.path == "/cut.ogg"          ? &Forged(false)
                             : request.path == "/forged.ogg"       ? &Forged(true)
                                                              : nullptr;
    if (!body) {
        HttpTestServer::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\nContent-Length: "
                                     + std::to_string(body->size()) + "\r\n\r\n");
    HttpTestServer::Send(socket, body->data(), body->size());
}

std::string VorbisTagText(SNDX_STREAM* stream, const char* name)
{
    void* value = nullptr;
    unsigned length = 0;
    if (!SNDX_Tag_Find(stream->tags, name, SNDX_TAGTYPE_VORBISCOMMENT, &value, &length))
        return "";
    return std::string((const char*)value, strnlen((const char*)value, length));
}

int CountTags(const SNDX_STREAM* stream)
{
    int count = 0;
    for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
        count++;
    return count;
}

// Sample values the stream's reader decodes until the body ends.
size_t SamplesReadToEnd(SNDX_STREAM* stream)
{
    size_t samples = 0;
    std::vector<unsigned char> block((size_t)stream->blockbytes * 4);
    for (int got; (got = SNDX_NetStream_ReadDecoded(stream, block.data(), (int)block.size())) >= 0;)
        samples += (size_t)got / 2;
    return samples;
}

class InternetOggHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        // The bodies are made before any request, so that the server answers at once.
        Plain();
        Many();
        Large();
        Chained();
        SameSerial(true);
        SameSerial(false);
        Packet("bound");
        Forged(true);
        SNDX_Net_SetStallTimeout(5000);
    }
    void TearDown() override
    {
        SNDX_Stream_SetReleaseHook(nullptr, nullptr);
        SNDX_Close();
        SNDX_Net_SetStallTimeout(10000);
    }

    HttpTestServer server{RouteOggBodies};
};

TEST_F(InternetOggHeader, WhatAStreamKeepsOfItsCommentHeaderIsBoundedAndItsTagsAndSoundAreRight)
{
    SNDX_STREAM* plain = SNDX_Stream_Open(server.Url("/plain.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(plain, nullptr) << SNDX_GetError();
    const size_t sound = SamplesReadToEnd(plain);
    const size_t plainheld = SNDX_NetStream_OggHeldBytes(plain);
    EXPECT_GT(plainheld, 0u);
    EXPECT_TRUE(SNDX_Stream_Close(plain));
    // The decoder takes a second link of the same serial number on as the
    // first, its headers for packets that are no sound.
    SNDX_STREAM* same = SNDX_Stream_Open(server.Url("/same.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(same, nullptr) << SNDX_GetError();
    const size_t samesound = SamplesReadToEnd(same);
    EXPECT_TRUE(SNDX_Stream_Close(same));

    const struct {
        const char* path;
        size_t sound;
        std::string artist;
        std::string title;
    } cases[] = {
        {"/many.ogg", sound, "Many Artist", "Many Song"},
        // The value as far as a tag of the body is read.
        {"/large.ogg", sound, "", std::string(SNDX_NET_FIELD - 1 - strlen("TITLE="), 'x')},
        {"/chained.ogg", sound * 3, "Plain Artist", "Plain Song"},
        {"/samelarge.ogg", samesound, "Plain Artist", "Plain Song"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_EQ(VorbisTagText(stream, "ARTIST"), c.artist);
        EXPECT_EQ(VorbisTagText(stream, "TITLE"), c.title);
        EXPECT_LE(CountTags(stream), SNDX_NET_BODYTAGS);
        EXPECT_EQ(SamplesReadToEnd(stream), c.sound);
        EXPECT_FALSE(SNDX_NetStream_Failed(stream));
        // The comments it reads, and the buffers that held them, whatever
        // the header's size (some megabytes here; the decoder held it whole,
        // several times over).
        const size_t held = SNDX_NetStream_OggHeldBytes(stream);
        EXPECT_LT(held, plainheld + 512 * 1024) << held << " bytes, " << plainheld << " without comments";
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

struct Release {
    SNDX_STREAM* stream = nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> locked{false};  // the stream lock was held at the free
};

void RecordRelease(SNDX_STREAM* stream, void* data)
{
    Release* release = (Release*)data;
    if (stream != release->stream)
        return;
    if (SNDX_Stream_LockHeldHere())
        release->locked = true;
    release->calls++;
}

void CloseIt(SNDX_STREAM* stream, const char*, unsigned, void*)
{
    SNDX_Stream_Close(stream);
}

TEST_F(InternetOggHeader, ACloseFreesWhatTheStreamHeldAfterLettingGoOfTheStreamLock)
{
    enum Path { CLOSE, SYNC, OPENED, SHUTDOWN };
    const struct {
        const char* name;
        Path path;
    } cases[] = {
        {"a close", CLOSE},
        {"a close in a sync callback", SYNC},
        {"a close in the open callback", OPENED},
        {"the library's shut-down", SHUTDOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release release;
        SNDX_Stream_SetReleaseHook(RecordRelease, &release);
        g_manyGateOpen = false;
        SNDX_STREAM* stream = c.path == OPENED
                                  ? SNDX_Stream_Open(server.Url("/gate/many.ogg").c_str(), SNDX_NONBLOCKING, 0, 0)
                                  : SNDX_Stream_Open(server.Url("/many.ogg").c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        release.stream = stream;
        switch (c.path) {
        case CLOSE:
            EXPECT_TRUE(SNDX_Stream_Close(stream));
            break;
        case SYNC:
            ASSERT_TRUE(SNDX_Stream_SetSyncCallback(stream, CloseIt, nullptr));
            ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 100, "close"), nullptr);
            ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
            break;
        case OPENED:
            ASSERT_TRUE(SNDX_Stream_SetOpenCallback(stream, CloseIt, nullptr));
            g_manyGateOpen = true;
            break;
        case SHUTDOWN:
            SNDX_Close();
            break;
        }
        // The free comes on the thread that closed the stream, or after the
        // callback that did.
        for (int i = 0; i < 3000 && release.calls == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(release.calls, 1);
        EXPECT_FALSE(release.locked);
        SNDX_Stream_SetReleaseHook(nullptr, nullptr);
        if (c.path == SHUTDOWN) {
            ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        }
    }
}

TEST_F(InternetOggHeader, APacketPastTheBoundEndsTheOpenOrTheStreamBeforeTheDecoderGathersIt)
{
    SNDX_STREAM* plain = SNDX_Stream_Open(server.Url("/plain.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(plain, nullptr) << SNDX_GetError();
    const size_t sound = SamplesReadToEnd(plain);
    const size_t plainheld = SNDX_NetStream_OggHeldBytes(plain);
    EXPECT_TRUE(SNDX_Stream_Close(plain));

    const struct {
        const char* path;
        bool opens;
        bool ends;  // before the sound after the packet
    } cases[] = {
        {"/packet/bound.ogg", true, false},
        {"/packet/huge.ogg", true, true},
        {"/packet/setup.ogg", false, true},
        // Starting on it, the decoder would overflow its stack.
        {"/packet/books.ogg", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0);
        if (!c.opens) {
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
            if (stream)
                SNDX_Stream_Close(stream);
            continue;
        }
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        const size_t samples = SamplesReadToEnd(stream);
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.ends);
        if (c.ends) {
            // The sound before the packet.
            EXPECT_GT(samples, sound / 4);
            EXPECT_LT(samples, sound);
        } else {
            EXPECT_GE(samples, sound);
        }
        // At most the bound of the packet it gathers, and the page after.
        const size_t held = SNDX_NetStream_OggHeldBytes(stream);
        EXPECT_LT(held, plainheld + SNDX_NET_OGGPACKET + 192 * 1024) << held << " bytes, " << plainheld << " plain";
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// The rates an identification header's 32 bits can claim: up to the
// highest a channel plays a stream opens at it; past it, also past what an
// int holds, the open is refused at once, before anything is sized by it,
// for an internet stream as for a local file. (Before, 1,000,000,000 Hz
// sized the reader's ring at gigabytes, 1,342,177,280 Hz at 0 bytes, which
// never filled, so that the open waited out its time; 536,870,912 Hz and
// 1,073,741,824 Hz failed for memory; 2,147,483,648 Hz and more opened at a
// negative frequency.)
TEST_F(InternetOggHeader, AFirstLinkAtARateNoChannelPlaysIsRefusedAtOnceLocalAndInternet)
{
    // More than the open waits for before it reads (16 KB).
    static const ByteVector song = EncodeOgg(Signal(44100 * 6, 2, 44100), 2, 44100, {}, 1234);
    ASSERT_GT(song.size(), 24u * 1024);
    const struct {
        uint32_t rate;
        int channels;
        bool opens;
    } cases[] = {
        {8000, 2, true},
        {705600, 2, true},
        {705601, 2, false},
        {1000000000u, 2, false},
        {1342177280u, 2, false},
        {536870912u, 2, false},
        {1073741824u, 2, false},
        {2147483648u, 2, false},
        {4294967295u, 2, false},
        // More channels than a stream plays, refused the same way.
        {44100, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const ByteVector body = c.channels == 2 ? WithRate(song, c.rate, 1234)
                                                : EncodeOgg(Signal(44100, c.channels), c.channels, 44100, {}, 1234);
        const std::string path = "/held/" + std::to_string(c.rate) + "x" + std::to_string(c.channels) + ".ogg";
        Put(path, body);
        // The server holds the connection open after the body: a refusal
        // comes from the headers, not from a wait for sound that never comes.
        SNDX_STREAM* internet = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        const int internetError = SNDX_GetError();
        SNDX_STREAM* local = OpenMemory(body);
        const int localError = SNDX_GetError();
        SNDX_SAMPLE* sample = LoadMemory(body);
        const int sampleError = SNDX_GetError();
        for (SNDX_STREAM* stream : {internet, local}) {
            if (c.opens) {
                ASSERT_NE(stream, nullptr) << (stream == internet ? internetError : localError);
                EXPECT_EQ(stream->frequency, (int)c.rate);
                EXPECT_EQ(stream->channels, c.channels);
            } else {
                EXPECT_EQ(stream, nullptr);
            }
        }
        if (c.opens) {
            ASSERT_NE(sample, nullptr) << sampleError;
            EXPECT_EQ(sample->deffreq, (int)c.rate);
            SNDX_Sample_Free(sample);
            EXPECT_TRUE(SNDX_Stream_Close(internet));
            EXPECT_TRUE(SNDX_Stream_Close(local));
            continue;
        }
        EXPECT_EQ(internetError, SNDX_ERR_FILE_FORMAT);
        EXPECT_EQ(localError, SNDX_ERR_FILE_FORMAT);
        EXPECT_EQ(sample, nullptr);
        EXPECT_EQ(sampleError, SNDX_ERR_FILE_FORMAT);
        for (SNDX_STREAM* stream : {internet, local})
            if (stream)
                SNDX_Stream_Close(stream);
        if (sample)
            SNDX_Sample_Free(sample);
    }
}

// Sample values a local stream's decoder gives until its source ends.
size_t LocalSamplesToEnd(SNDX_STREAM* stream)
{
    size_t samples = 0;
    std::vector<unsigned char> block(16384);
    for (bool more = true; more;) {
        int produced = 0;
        more = stream->read(stream, block.data(), (int)block.size(), &produced);
        samples += (size_t)produced / 2;
    }
    return samples;
}

// A chained body whose later link changes the channels or the rate ends at
// the change, none of that link's sound taken (it would play as noise in
// the stream's format): an internet stream failed, saying why, a local
// file as at its end, with the length of what it plays. A later link in
// the stream's own format plays on.
TEST_F(InternetOggHeader, ALaterLinkInAnotherFormatEndsTheStreamAtTheChangeLocalAndInternet)
{
    const ByteVector first = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {}, 1);
    SNDX_STREAM* plain = OpenMemory(first);
    ASSERT_NE(plain, nullptr) << SNDX_GetError();
    const size_t sound = LocalSamplesToEnd(plain);
    EXPECT_TRUE(SNDX_Stream_Close(plain));
    ASSERT_GT(sound, 0u);

    const struct {
        int channels;
        int rate;
        bool ends;
    } cases[] = {
        {8, 44100, true},
        {1, 8000, true},
        {2, 48000, true},
        {1, 44100, true},
        {2, 44100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        // Half a second.
        const int frames = c.rate / 2;
        const ByteVector body =
            Concat(first, EncodeOgg(Signal(frames, c.channels, c.rate), c.channels, c.rate, {}, 2));
        const std::string path = "/whole/" + std::to_string(c.channels) + "x" + std::to_string(c.rate) + ".ogg";
        Put(path, body);
        const size_t all = sound + (size_t)frames * (size_t)c.channels;

        SNDX_STREAM* internet = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(internet, nullptr) << SNDX_GetError();
        EXPECT_EQ(SamplesReadToEnd(internet), c.ends ? sound : all);
        EXPECT_EQ(SNDX_NetStream_Failed(internet), c.ends);
        EXPECT_EQ(SNDX_NetStream_Failure(internet), c.ends ? SNDX_NETFAIL_FORMAT : SNDX_NETFAIL_NONE);
        EXPECT_TRUE(SNDX_Stream_Close(internet));

        SNDX_STREAM* local = OpenMemory(body);
        ASSERT_NE(local, nullptr) << SNDX_GetError();
        EXPECT_EQ(SNDX_Stream_GetLengthMs(local), c.ends ? 1000 : 1500);
        EXPECT_EQ(LocalSamplesToEnd(local), c.ends ? sound : all);
        EXPECT_TRUE(SNDX_Stream_Close(local));
    }
}

// Half a second of a tone at the encoder setting `quality`.
ByteVector HalfSecondLink(int channels, int rate, float quality, int serial)
{
    const std::vector<int16_t> samples = Signal(rate / 2, channels, rate);
    std::vector<float> frames(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        frames[i] = samples[i] / 32768.0f;
    return SoundMaker::EncodeOgg(frames, channels, rate, quality, {}, serial);
}

// The link with its identification header's version, channels or rate
// changed (the header lies on the link's first page, 28 bytes in).
ByteVector WithIdentification(ByteVector link, int at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        link[28 + (size_t)at + (size_t)i] = (uint8_t)(value >> (8 * i));
    SetOggChecksum(link);
    return link;
}

// The link's first `count` packets alone, as a link under `serial`.
ByteVector FirstPacketsOf(const ByteVector& link, size_t count, int serial)
{
    std::vector<OggPacket> packets = OggPackets(link);
    packets.resize(count);
    return OggFile(packets, serial);
}

// The body with every page of serial `from` under `to` instead.
ByteVector Reserialed(const ByteVector& body, uint32_t from, uint32_t to)
{
    ByteVector out;
    for (std::vector<uint8_t> page : WholeOggPages(body)) {
        const uint32_t serial = (uint32_t)page[14] | (uint32_t)page[15] << 8 | (uint32_t)page[16] << 16
                                | (uint32_t)page[17] << 24;
        if (serial == from) {
            for (int b = 0; b < 4; b++)
                page[14 + (size_t)b] = (uint8_t)(to >> (8 * b));
            SetOggChecksum(page);
        }
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// A later link chained under the serial number of the link before is a
// link like any other, for an internet stream and a local file alike (a
// stream from memory or by name, a sample), as under a number of its own:
// in the stream's format it plays with its own headers (the sound it gives
// alone); in another format the stream ends at the change (an internet
// stream failed, saying why) and the length counts what plays; with a
// header the decoder refuses, an internet stream ends there, failed, and
// a local file, whose links the open finds, is refused (10). (Before, the
// decoder took its pages on as the first link's: its headers as sound and
// its sound with the first link's codebooks, noise or nothing at the first
// link's rate, never failed.)
TEST_F(InternetOggHeader, ALaterLinkUnderTheSameSerialNumberIsALinkOfItsOwnLocalAndInternet)
{
    const ByteVector first = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {}, 1);
    SNDX_STREAM* alone = OpenMemory(first);
    ASSERT_NE(alone, nullptr) << SNDX_GetError();
    const std::vector<int16_t> sound = StreamSoundToEnd(alone);
    EXPECT_TRUE(SNDX_Stream_Close(alone));
    const ByteVector plain = HalfSecondLink(2, 44100, 0.6f, 1);
    const struct {
        const char* name;
        ByteVector link;
        int failure;  // SNDX_NETFAIL_NONE: it plays
    } cases[] = {
        {"the same encoder setting", plain, SNDX_NETFAIL_NONE},
        {"another encoder setting", HalfSecondLink(2, 44100, -0.1f, 1), SNDX_NETFAIL_NONE},
        {"2 channels at 192000 Hz", HalfSecondLink(2, 192000, 0.6f, 1), SNDX_NETFAIL_FORMAT},
        {"1 channel at 8000 Hz", HalfSecondLink(1, 8000, 0.6f, 1), SNDX_NETFAIL_FORMAT},
        {"a rate of 10^9", WithIdentification(plain, 12, 1000000000u, 4), SNDX_NETFAIL_FORMAT},
        {"no rate", WithIdentification(plain, 12, 0, 4), SNDX_NETFAIL_BROKEN},
        {"no channels", WithIdentification(plain, 11, 0, 1), SNDX_NETFAIL_BROKEN},
        {"255 channels", WithIdentification(plain, 11, 255, 1), SNDX_NETFAIL_BROKEN},
        {"version 1", WithIdentification(plain, 7, 1, 4), SNDX_NETFAIL_BROKEN},
        // Its identification and comment headers alone, then the link again.
        {"no setup header",
         Concat(FirstPacketsOf(plain, 2, 1), plain),
         SNDX_NETFAIL_BROKEN},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool plays = c.failure == SNDX_NETFAIL_NONE;
        const ByteVector body = Concat(first, c.link);
        std::vector<int16_t> all = sound;
        if (plays) {
            // The link's sound as it gives it alone.
            SNDX_STREAM* own = OpenMemory(c.link);
            ASSERT_NE(own, nullptr) << SNDX_GetError();
            const std::vector<int16_t> more = StreamSoundToEnd(own);
            EXPECT_TRUE(SNDX_Stream_Close(own));
            all.insert(all.end(), more.begin(), more.end());
        }
        const std::string path = "/whole/same/" + std::to_string(&c - cases) + ".ogg";
        Put(path, body);
        SNDX_STREAM* internet = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(internet, nullptr) << SNDX_GetError();
        EXPECT_EQ(SamplesReadToEnd(internet), all.size());
        EXPECT_EQ(SNDX_NetStream_Failed(internet), !plays);
        EXPECT_EQ(SNDX_NetStream_Failure(internet), c.failure);
        EXPECT_TRUE(SNDX_Stream_Close(internet));

        // Locally the same as under a serial number of its own.
        const bool refused = c.failure == SNDX_NETFAIL_BROKEN;
        const struct {
            const char* name;
            const char* file;
            ByteVector bytes;
        } layouts[] = {
            {"the serial number before", "before", body},
            {"a serial number of its own", "own", Reserialed(body, 1, 2)},
        };
        for (const auto& l : layouts) {
            SCOPED_TRACE(l.name);
            const std::string file = folder.Write(std::to_string(&c - cases) + l.file + ".ogg", l.bytes);
            // Each open's error is read as it returns.
            const auto check = [&](SNDX_STREAM* local, const char* how) {
                SCOPED_TRACE(how);
                const int error = SNDX_GetError();
                if (refused) {
                    EXPECT_EQ(local, nullptr);
                    EXPECT_EQ(error, SNDX_ERR_FILE_FORMAT);
                    if (local)
                        SNDX_Stream_Close(local);
                    return;
                }
                ASSERT_NE(local, nullptr) << error;
                EXPECT_EQ(SNDX_Stream_GetLengthMs(local), plays ? 1500 : 1000);
                EXPECT_TRUE(StreamSoundToEnd(local) == all);
                EXPECT_TRUE(SNDX_Stream_Close(local));
            };
            check(OpenMemory(l.bytes), "from memory");
            check(SNDX_Stream_Open(file.c_str(), FILE_MODE, 0, 0), "by name");
            // A sample holds the first link.
            SNDX_SAMPLE* sample = LoadMemory(l.bytes);
            if (refused) {
                EXPECT_EQ(sample, nullptr);
                EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
            } else {
                ASSERT_NE(sample, nullptr) << SNDX_GetError();
                EXPECT_EQ(SNDX_Sample_GetLength(sample), 44100u);
            }
            if (sample)
                SNDX_Sample_Free(sample);
        }
    }
}

// What an internet stream plays of a body: its sound to the end, whether
// it ended failed and why, and the length it gives.
struct NetPlay {
    std::vector<int16_t> sound;
    bool failed = false;
    int failure = SNDX_NETFAIL_NONE;
    int lengthMs = 0;
};

NetPlay PlayOver(HttpTestServer& server, const std::string& path, const ByteVector& body)
{
    NetPlay play;
    Put(path, body);
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
    EXPECT_NE(stream, nullptr) << SNDX_GetError();
    if (!stream)
        return play;
    std::vector<int16_t> block((size_t)stream->blockbytes * 2);
    for (int got; (got = SNDX_NetStream_ReadDecoded(stream, block.data(), (int)block.size() * 2)) >= 0;)
        play.sound.insert(play.sound.end(), block.begin(), block.begin() + got / 2);
    play.failed = SNDX_NetStream_Failed(stream);
    play.failure = SNDX_NetStream_Failure(stream);
    play.lengthMs = SNDX_Stream_GetLengthMs(stream);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    return play;
}

// A later link that begins under the serial number of the link before, in
// any codec, or under that of an earlier link, is a link of its own over
// the internet, as under a number of its own: a link of another codec
// alone ends the stream there, failed (its bytes refused), after the sound
// before; one begun beside a Vorbis stream plays that stream. (Before, the
// decoder took a Speex, Opus or FLAC link under the serial number before
// on as the Vorbis link's, decoding its packets as that link's sound,
// never failed.)
TEST_F(InternetOggHeader, ALaterLinkOfAnyCodecUnderAnEarlierLinksSerialNumberIsALinkOfItsOwn)
{
    const ByteVector first = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {}, 1);
    const NetPlay alone = PlayOver(server, "/whole/codec/alone.ogg", first);
    ASSERT_EQ(alone.sound.size(), 44100u * 2);
    const ByteVector speex = OggSpeex(8000, 1);
    // Links of three encoder settings in turn, under these serial numbers.
    const auto links = [](std::initializer_list<int> serials) {
        const float qualities[] = {0.6f, -0.1f, 0.3f};
        ByteVector out;
        size_t i = 0;
        for (int serial : serials)
            out = Concat(out, HalfSecondLink(2, 44100, qualities[i++ % 3], serial));
        return out;
    };
    const struct {
        const char* name;
        ByteVector body;
        ByteVector own;  // the same links under serial numbers of their own
        int failure;
    } cases[] = {
        {"Ogg Speex", Concat(first, UnderSerial(speex, 1)), Concat(first, UnderSerial(speex, 2)),
         SNDX_NETFAIL_BROKEN},
        {"Ogg Opus", Concat(first, UnderSerial(OggOpus(48000, 2), 1)), Concat(first, UnderSerial(OggOpus(48000, 2), 2)),
         SNDX_NETFAIL_BROKEN},
        {"Ogg FLAC", Concat(first, UnderSerial(OggFlac(44100, 2), 1)), Concat(first, UnderSerial(OggFlac(44100, 2), 2)),
         SNDX_NETFAIL_BROKEN},
        {"Ogg Speex beside a Vorbis stream", Concat(first, BegunSideBySide({UnderSerial(speex, 1), HalfSecondLink(2, 44100, 0.6f, 3)})),
         Concat(first, BegunSideBySide({UnderSerial(speex, 2), HalfSecondLink(2, 44100, 0.6f, 3)})), SNDX_NETFAIL_NONE},
        {"S, T, S", links({1, 2, 1}), links({1, 2, 3}), SNDX_NETFAIL_NONE},
        {"S, T, S, T, S", links({1, 2, 1, 2, 1}), links({1, 2, 3, 4, 5}), SNDX_NETFAIL_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/whole/codec/" + std::to_string(&c - cases);
        const NetPlay own = PlayOver(server, path + "own.ogg", c.own);
        EXPECT_EQ(own.failure, c.failure);
        if (c.failure != SNDX_NETFAIL_NONE)
            EXPECT_TRUE(own.sound == alone.sound);
        else
            EXPECT_GT(own.sound.size(), alone.sound.size());
        const NetPlay same = PlayOver(server, path + ".ogg", c.body);
        EXPECT_EQ(same.sound.size(), own.sound.size());
        EXPECT_TRUE(same.sound == own.sound);
        EXPECT_EQ(same.failed, own.failed);
        EXPECT_EQ(same.failure, own.failure);
        EXPECT_EQ(same.lengthMs, own.lengthMs);
    }
}

TEST_F(InternetOggHeader, ForgedPageHeadersReachNoDecoderAndTheStreamPlaysAsWithoutThem)
{
    ASSERT_FALSE(Forged(true).empty());
    SNDX_STREAM* cut = SNDX_Stream_Open(server.Url("/cut.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(cut, nullptr) << SNDX_GetError();
    const size_t sound = SamplesReadToEnd(cut);
    const size_t cutheld = SNDX_NetStream_OggHeldBytes(cut);
    EXPECT_TRUE(SNDX_Stream_Close(cut));

    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/forged.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(VorbisTagText(stream, "ARTIST"), "Many Artist");
    // The pages behind the forged headers hold packets that are no sound.
    EXPECT_EQ(SamplesReadToEnd(stream), sound);
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    // The pages behind the forged headers are 64 KB, so the decoder holds
    // one of them in its sync buffer and its packets in its stream state;
    // a forged header read as a page would have it hold 64 KB more of one
    // packet, 2.5 MB for the 40.
    const size_t held = SNDX_NetStream_OggHeldBytes(stream);
    EXPECT_LT(held, cutheld + 256 * 1024) << held << " bytes, " << cutheld << " without the forged headers";
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

}  // namespace
