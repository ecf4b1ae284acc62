// The values an internet stream takes from its server's bytes that size a
// buffer, a wait, a loop or a count, each at its bound and one past it,
// from a server on 127.0.0.1: the head's lines (their length and count, in
// an answer and in a redirect), a redirect's target, a chunked body's
// trailers, the largest ICY metadata block, the search for MPEG frames
// (before the first and between two), the identification header's block
// sizes, the number of links of a chained Ogg body and of logical streams
// beginning the first link; and MPEG frames in another format than the first,
// which are left out.
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MpegCodecs.h"
#include "tests/soundlib/OggPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

// The longest line of a head, the most lines after its status line (the
// empty one included), the longest redirect target, and the longest path
// and host of a URL, as the library takes them.
constexpr int HEAD_LINE = 8191;
constexpr int HEAD_LINES = 256;
constexpr int TARGET = 4095;
constexpr int PATH = 1023;
// Body bytes searched for an MPEG frame.
constexpr int SEARCH = 65536;

const ByteVector& BoundsSong()
{
    static const ByteVector song = [] {
        const std::vector<int16_t> signal = MpegTest::TestSignal(44100 * 2, 2, 44100);
        return MpegTest::Encode(signal, 2, {3, 44100, MpegTest::Stereo::Joint, 128, 4});
    }();
    return song;
}

// `text` made `length` characters long with `fill`, then `tail`.
std::string Padded(std::string text, size_t length, char fill, const std::string& tail = "")
{
    text.resize(length, fill);
    return text + tail;
}

std::string Lines(int count, const std::string& line)
{
    std::string out;
    for (int i = 0; i < count; i++)
        out += line + "\r\n";
    return out;
}

// Opens `url`. Where `error` is not 0 the open must fail with it, and
// nullptr comes back (a stream opened after all is closed); otherwise the
// open must succeed.
SNDX_STREAM* OpenExpecting(const std::string& url, int error)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(url.c_str(), 0, 0, 0);
    if (error == 0) {
        EXPECT_NE(stream, nullptr) << SNDX_GetError();
        return stream;
    }
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(SNDX_GetError(), error);
    if (stream)
        SNDX_Stream_Close(stream);
    return nullptr;
}

// A redirect to "/plain.mp3" whose path is made `length` characters long
// with a query ("/plain.mp3?xxx...").
std::string RedirectPath(size_t length)
{
    return Padded("/plain.mp3?", length, 'x');
}

// Heads the server answers "/head/<index>" with, the song after them: the
// error the open ends with (0: it opens) and the "icy-name" it then has.
struct HeadCase {
    const char* name;
    std::string head;
    int error;
    std::string icyname;
};

const std::vector<HeadCase>& Heads()
{
    static const std::vector<HeadCase> heads = [] {
        const std::string ok = "HTTP/1.1 200 OK";
        const std::string end = "Content-Type: audio/mpeg\r\n\r\n";
        const std::string found = "HTTP/1.1 302 Found\r\n";
        const std::string name(HEAD_LINE - 10, 'n');
        std::vector<HeadCase> out = {
            {"a status line as long as a line may be", Padded(ok, HEAD_LINE, ' ', "\r\n" + end), 0, ""},
            // Its rest would be read as a header.
            {"a status line longer", Padded(ok, HEAD_LINE, ' ', "icy-name: Injected\r\n" + end), SNDX_ERR_FILE_NOTFOUND,
             ""},
            // Its value is kept to its first 1023 bytes.
            {"a header as long as a line may be", ok + "\r\nicy-name: " + name + "\r\n" + end, 0,
             name.substr(0, SNDX_NET_FIELD - 1)},
            {"a header longer", ok + "\r\n" + Padded("X-Pad: ", HEAD_LINE, 'p', "icy-name: Injected\r\n") + end,
             SNDX_ERR_FILE_NOTFOUND, ""},
            {"as many header lines as may be", ok + "\r\n" + Lines(HEAD_LINES - 2, "X-Filler: f") + end, 0, ""},
            {"a header line more", ok + "\r\n" + Lines(HEAD_LINES - 1, "X-Filler: f") + end, SNDX_ERR_FILE_NOTFOUND, ""},
            {"a redirect's target on its last line",
             found + Lines(HEAD_LINES - 1, "X-Filler: f") + "Location: /plain.mp3\r\n\r\n", 0, ""},
            {"a redirect's target a line later",
             found + Lines(HEAD_LINES, "X-Filler: f") + "Location: /plain.mp3\r\n\r\n", SNDX_ERR_FILE_NOTFOUND, ""},
            {"a redirect's target line longer than a line may be",
             found + Padded("Location: /plain.mp3?", HEAD_LINE + 1, 'x', "\r\n\r\n"), SNDX_ERR_FILE_NOTFOUND, ""},
            {"a redirect's target as long as a target may be",
             found + "Location: " + Padded("http://127.0.0.1/", TARGET, 'x', "\r\n\r\n"), SNDX_ERR_INVALID_PARAM, ""},
            {"a redirect's target longer", found + "Location: " + Padded("http://127.0.0.1/", TARGET + 1, 'x', "\r\n\r\n"),
             SNDX_ERR_FILE_NOTFOUND, ""},
            // The request for it is sent whole.
            {"a redirect to a path as long as a path may be", found + "Location: " + RedirectPath(PATH) + "\r\n\r\n", 0,
             ""},
            {"a redirect to a path longer", found + "Location: " + RedirectPath(PATH + 1) + "\r\n\r\n",
             SNDX_ERR_INVALID_PARAM, ""},
            {"a redirect to a host longer than a host may be",
             found + "Location: http://" + std::string(PATH + 1, 'h') + "/\r\n\r\n", SNDX_ERR_INVALID_PARAM, ""},
        };
        return out;
    }();
    return heads;
}

// Where the first frame of the song that ends at or after `bytes` ends.
size_t FrameEnd(size_t bytes)
{
    const ByteVector& song = BoundsSong();
    size_t at = 0;
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    while (at < bytes) {
        int body = 0;
        if (!SNDX_MPEG_DecodeHeader(state, song.data() + at, nullptr, nullptr, &body))
            break;
        at += 4 + (size_t)body;
    }
    SNDX_MPEG_FreeState(state);
    return at;
}

// The song with `bytes` zeros before its first frame, or between the frame
// that ends nearest its middle and the next.
ByteVector WithJunk(bool first, size_t bytes)
{
    const ByteVector& song = BoundsSong();
    const size_t at = first ? 0 : FrameEnd(song.size() / 2);
    ByteVector out(song.begin(), song.begin() + (long)at);
    out.insert(out.end(), bytes, 0);
    out.insert(out.end(), song.begin() + (long)at, song.end());
    return out;
}

// The song in chunks, then the last chunk and `trailers` trailer lines.
// The song as a chunked body of 4 KB chunks and `trailers` trailer lines;
// the size line of chunk `wide` (-1: none) is padded with zeros to `width`
// characters.
std::string ChunkedWithTrailers(int trailers, int wide = -1, int width = 0)
{
    const ByteVector& song = BoundsSong();
    std::string out;
    char line[32];
    for (size_t at = 0; at < song.size(); at += 4096) {
        const size_t n = std::min((size_t)4096, song.size() - at);
        snprintf(line, sizeof(line), "%zx", n);
        std::string size = line;
        if ((int)(at / 4096) == wide)
            size.insert(0, (size_t)std::max(0, width - (int)size.size()), '0');
        out += size + "\r\n";
        out.append((const char*)song.data() + at, n);
        out += "\r\n";
    }
    return out + "0\r\n" + Lines(trailers, "X-Trailer: t") + "\r\n";
}

// The song with an ICY metadata block after its first 4096 bytes, the
// largest a length byte gives (255 x 16 bytes), its title filling it.
std::string WithLargestBlock()
{
    const ByteVector& song = BoundsSong();
    const std::string block = "StreamTitle='" + std::string(255 * 16 - 15, 't') + "';";
    std::string body((const char*)song.data(), 4096);
    body += (char)255;
    body += block;
    for (size_t at = 4096; at < song.size(); at += 4096) {
        const size_t n = std::min((size_t)4096, song.size() - at);
        body.append((const char*)song.data() + at, n);
        if (n == 4096)
            body += '\0';
    }
    return body;
}

// A short Ogg link whose identification header claims block sizes of
// 2^small and 2^large samples (0: as the encoder wrote them).
ByteVector WithBlockSizes(int small, int large)
{
    const ByteVector ogg = EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {});
    if (small == 0)
        return ogg;
    std::vector<OggPacket> packets = OggPackets(ogg);
    packets[0].bytes[28] = (uint8_t)(large << 4 | small);
    return OggFile(packets, 1234);
}

// Half a second of Ogg Vorbis whose link begins with `streams` logical
// streams, the Vorbis stream's first page among the others' (`later`:
// after a plain link of half a second).
ByteVector BegunByStreams(bool later, int streams)
{
    const ByteVector link = EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {}, later ? 99 : 1234);
    const int others = streams - 1;
    const ByteVector begun = WithOtherFirstPages(link, others / 2, others - others / 2);
    return later ? Concat(WithBlockSizes(0, 0), begun) : begun;
}

// `count` chained links of a tenth of a second each, the serial numbers of
// neighbours different.
const ByteVector& ManyLinks()
{
    static const ByteVector ogg = [] {
        const ByteVector a = EncodeOgg(Signal(4410, 2, 44100), 2, 44100, {"TITLE=link"}, 1);
        const ByteVector b = EncodeOgg(Signal(4410, 2, 44100), 2, 44100, {"TITLE=link"}, 2);
        ByteVector out;
        for (int i = 0; i < 300; i++)
            out.insert(out.end(), (i % 2 ? b : a).begin(), (i % 2 ? b : a).end());
        return out;
    }();
    return ogg;
}

// A second of MPEG audio layer III.
const ByteVector& Second(int rate, int channels)
{
    static std::map<std::pair<int, int>, ByteVector> made;
    ByteVector& mpeg = made[{rate, channels}];
    if (mpeg.empty())
        mpeg = MpegTest::Encode(MpegTest::TestSignal(rate, channels, rate), channels,
                                {3, rate, channels == 1 ? MpegTest::Stereo::Mono : MpegTest::Stereo::Joint, 64, 4});
    return mpeg;
}

// Bodies whose middle second is in another format than the seconds around
// it ("/formats/<index>"): at another rate, or in other channels whose
// frames give as many bytes of sound.
struct FormatChange {
    const char* name;
    int rate;
    int channels;
    int otherrate;
    int otherchannels;
};
const FormatChange kFormatChanges[] = {
    {"44100 Hz, then 48000 Hz", 44100, 2, 48000, 2},
    {"mono at 44100 Hz, then stereo at 22050 Hz", 44100, 1, 22050, 2},
};

ByteVector FormatChangeBody(const FormatChange& c)
{
    return Concat(Concat(Second(c.rate, c.channels), Second(c.otherrate, c.otherchannels)), Second(c.rate, c.channels));
}

std::string AsString(const ByteVector& bytes)
{
    return std::string((const char*)bytes.data(), bytes.size());
}

void RouteBounds(const HttpRequest& request, HttpTestServer& server, int socket)
{
    const std::string& path = request.path;
    const std::string song = AsString(BoundsSong());
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n";
    const std::string ogg = "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\n";
    if (path.compare(0, 10, "/plain.mp3") == 0) {
        HttpTestServer::Send(socket, plain + "Content-Length: " + std::to_string(song.size()) + "\r\n\r\n" + song);
    } else if (path.compare(0, 6, "/head/") == 0) {
        HttpTestServer::Send(socket, Heads()[(size_t)atoi(path.c_str() + 6)].head + song);
    } else if (path.compare(0, 6, "/junk/") == 0) {
        // "/junk/first/<bytes>" or "/junk/middle/<bytes>".
        const bool first = path.compare(6, 5, "first") == 0;
        const ByteVector body = WithJunk(first, (size_t)atol(path.c_str() + (first ? 12 : 13)));
        HttpTestServer::Send(socket, plain + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + AsString(body));
    } else if (path.compare(0, 6, "/held/") == 0) {
        // "/held/<bytes>": the song's frames up to that many bytes, with
        // their length, and the connection held open.
        const std::string body = song.substr(0, FrameEnd((size_t)atol(path.c_str() + 6)));
        HttpTestServer::Send(socket, plain + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        server.Pause(20000);
    } else if (path.compare(0, 9, "/formats/") == 0) {
        const ByteVector body = FormatChangeBody(kFormatChanges[atoi(path.c_str() + 9)]);
        HttpTestServer::Send(socket, plain + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + AsString(body));
    } else if (path.compare(0, 10, "/trailers/") == 0) {
        HttpTestServer::Send(socket, plain + "Transfer-Encoding: chunked\r\n\r\n" + ChunkedWithTrailers(atoi(path.c_str() + 10)));
    } else if (path.compare(0, 10, "/sizeline/") == 0) {
        // "/sizeline/<chunk>/<width>".
        const int chunk = atoi(path.c_str() + 10);
        const int width = atoi(path.c_str() + path.rfind('/') + 1);
        HttpTestServer::Send(socket, plain + "Transfer-Encoding: chunked\r\n\r\n" + ChunkedWithTrailers(0, chunk, width));
    } else if (path.compare(0, 6, "/rate/") == 0) {
        // "/rate/<hz>": half a second of Ogg Vorbis whose header gives that rate.
        const ByteVector body = WithRate(WithBlockSizes(0, 0), (uint32_t)atol(path.c_str() + 6), 1234);
        HttpTestServer::Send(socket, ogg + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + AsString(body));
    } else if (path == "/largestblock") {
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-metaint: 4096\r\n\r\n" + WithLargestBlock());
    } else if (path.compare(0, 8, "/blocks/") == 0) {
        // "/blocks/<small>/<large>".
        const int small = atoi(path.c_str() + 8);
        const int large = atoi(path.c_str() + path.rfind('/') + 1);
        HttpTestServer::Send(socket, ogg + "\r\n" + AsString(WithBlockSizes(small, large)));
    } else if (path.compare(0, 9, "/streams/") == 0) {
        // "/streams/first/<streams>" or "/streams/later/<streams>".
        const bool later = path.compare(9, 5, "later") == 0;
        const ByteVector body = BegunByStreams(later, atoi(path.c_str() + 15));
        HttpTestServer::Send(socket, ogg + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + AsString(body));
    } else if (path == "/links.ogg" || path == "/link.ogg") {
        const ByteVector& body = path == "/links.ogg" ? ManyLinks() : WithBlockSizes(0, 0);
        HttpTestServer::Send(socket, ogg + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + AsString(body));
    } else {
        HttpTestServer::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
}

// Sample values the stream's reader decodes until the body ends.
size_t DecodedSamples(SNDX_STREAM* stream)
{
    size_t samples = 0;
    std::vector<unsigned char> block((size_t)stream->blockbytes * 4);
    for (int got; (got = SNDX_NetStream_ReadDecoded(stream, block.data(), (int)block.size())) >= 0;)
        samples += (size_t)got / 2;
    return samples;
}

std::string ShoutcastTag(SNDX_STREAM* stream, const char* name)
{
    void* value = nullptr;
    unsigned length = 0;
    if (!SNDX_Tag_Find(stream->tags, name, SNDX_TAGTYPE_SHOUTCAST, &value, &length))
        return "";
    return std::string((const char*)value, strnlen((const char*)value, length));
}

class InternetBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        // The bodies are made before any request, so that the server answers at once.
        BoundsSong();
        Heads();
        ManyLinks();
        for (const FormatChange& c : kFormatChanges) {
            Second(c.rate, c.channels);
            Second(c.otherrate, c.otherchannels);
        }
        SNDX_Net_SetStallTimeout(1500);
    }
    void TearDown() override
    {
        SNDX_Close();
        SNDX_Net_SetStallTimeout(10000);
        SNDX_NetStream_SetOpenTimeout(0);
    }

    HttpTestServer server{RouteBounds};
};

TEST_F(InternetBounds, AHeadsLinesAndARedirectsTargetAreTakenToTheirBoundsAndRefusedPastThem)
{
    const size_t sound = MpegTest::ReferenceDecode(BoundsSong()).size();
    for (size_t i = 0; i < Heads().size(); i++) {
        const HeadCase& c = Heads()[i];
        SCOPED_TRACE(c.name);
        const size_t before = server.Requests().size();
        SNDX_STREAM* stream = OpenExpecting(server.Url("/head/" + std::to_string(i)), c.error);
        if (!stream)
            continue;
        EXPECT_EQ(ShoutcastTag(stream, "icy-name"), c.icyname);
        EXPECT_EQ(DecodedSamples(stream), sound);
        EXPECT_FALSE(SNDX_NetStream_Failed(stream));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
        // A redirect's request arrived whole.
        const std::vector<HttpRequest> requests = server.Requests();
        if (requests.size() == before + 2) {
            EXPECT_EQ(requests.back().path.compare(0, 10, "/plain.mp3"), 0);
            EXPECT_EQ(requests.back().Header("Host"), "127.0.0.1");
            EXPECT_EQ(requests.back().Header("Connection"), "close");
        }
    }
    // The longest path of a redirect, whole.
    const std::vector<HttpRequest> requests = server.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const HttpRequest& r) { return r.path == RedirectPath(PATH); }));
}

// The announced length ends the body, and the pre-buffering of one
// shorter than it, while the server holds the connection open: neither
// waits for a stall.
TEST_F(InternetBounds, ABodyEndsAtItsAnnouncedLengthWhileTheServerHoldsTheConnection)
{
    const size_t whole = BoundsSong().size();
    const struct {
        size_t bytes;
        int stallms;
    } cases[] = {
        // Shorter than the pre-buffer, and no stall in the time of the
        // test: an open that waited for one would run out of its own time.
        {4000, 600000},
        // A body that waited would end failed at the stall.
        {whole, 1500},
    };
    SNDX_NetStream_SetOpenTimeout(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        SNDX_Net_SetStallTimeout(c.stallms);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/held/" + std::to_string(c.bytes)).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        const size_t samples = DecodedSamples(stream);
        if (c.bytes == whole)
            EXPECT_EQ(samples, MpegTest::ReferenceDecode(BoundsSong()).size());
        else
            EXPECT_GT(samples, 0u);
        EXPECT_FALSE(SNDX_NetStream_Failed(stream));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

TEST_F(InternetBounds, AChunkedBodysTrailersAreReadToTheirBound)
{
    const size_t sound = MpegTest::ReferenceDecode(BoundsSong()).size();
    const struct {
        int trailers;
        bool failed;
    } cases[] = {{0, false}, {HEAD_LINES - 1, false}, {HEAD_LINES, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trailers);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/trailers/" + std::to_string(c.trailers)).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_EQ(DecodedSamples(stream), sound);
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.failed);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// A chunk's size line is read to 254 characters: a longer one fails the
// body where it comes, so the first chunk's refuses the open (nothing to
// play), a later one's ends the stream failed after the sound before it.
TEST_F(InternetBounds, AChunksSizeLineIsTakenToItsBound)
{
    const size_t sound = MpegTest::ReferenceDecode(BoundsSong()).size();
    const int chunks = (int)((BoundsSong().size() + 4095) / 4096);
    const struct {
        int chunk;
        int width;
        int error;
        bool whole;
    } cases[] = {{0, 254, 0, true}, {0, 255, SNDX_ERR_FILE_FORMAT, false}, {chunks - 1, 254, 0, true},
                 {chunks - 1, 255, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("chunk " + std::to_string(c.chunk) + ", " + std::to_string(c.width) + " characters");
        SNDX_STREAM* stream =
            OpenExpecting(server.Url("/sizeline/" + std::to_string(c.chunk) + "/" + std::to_string(c.width)), c.error);
        if (!stream)
            continue;
        const size_t samples = DecodedSamples(stream);
        if (c.whole)
            EXPECT_EQ(samples, sound);
        else
            EXPECT_LT(samples, sound);
        EXPECT_EQ(SNDX_NetStream_Failure(stream), c.whole ? SNDX_NETFAIL_NONE : SNDX_NETFAIL_BROKEN);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// An internet stream has no end: its length is the most a stream's length
// holds, at every rate the library takes, and never negative.
TEST_F(InternetBounds, AnEndlessStreamsLengthIsNeverNegative)
{
    for (const long rate : {1L, 999L, 1000L, 44100L, 705600L}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        SNDX_STREAM* stream = OpenExpecting(server.Url("/rate/" + std::to_string(rate)), 0);
        if (!stream)
            continue;
        EXPECT_EQ(stream->frequency, (int)rate);
        const long long ms = (0x7FFFFFFFLL * 1000 + rate - 1) / rate;
        EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), (int)std::min(ms, 0x7FFFFFFFLL));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

TEST_F(InternetBounds, TheLargestIcyBlockIsReadWhole)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/largestblock").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(DecodedSamples(stream), MpegTest::ReferenceDecode(BoundsSong()).size());
    EXPECT_EQ(ShoutcastTag(stream, "TITLE"), std::string(255 * 16 - 15, 't'));
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Bytes that are no frame are searched over up to the bound: before the
// first frame more refuse the open, between two frames more end the
// stream, failed, after the sound before them.
TEST_F(InternetBounds, TheSearchForAnMpegFrameEndsAtItsBound)
{
    const size_t sound = MpegTest::ReferenceDecode(BoundsSong()).size();
    const struct {
        const char* where;
        int bytes;
        int error;
        bool failed;
    } cases[] = {
        {"first", SEARCH - 1, 0, false},
        {"first", SEARCH, SNDX_ERR_FILE_FORMAT, false},
        {"middle", SEARCH - 1, 0, false},
        {"middle", SEARCH, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.bytes));
        SNDX_STREAM* stream =
            OpenExpecting(server.Url("/junk/" + std::string(c.where) + "/" + std::to_string(c.bytes)), c.error);
        if (!stream)
            continue;
        const size_t samples = DecodedSamples(stream);
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.failed);
        EXPECT_EQ(SNDX_NetStream_Failure(stream), c.failed ? SNDX_NETFAIL_BROKEN : SNDX_NETFAIL_NONE);
        if (c.failed) {
            EXPECT_GT(samples, sound / 3);
            EXPECT_LT(samples, sound * 2 / 3);
        } else {
            EXPECT_EQ(samples, sound);
        }
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// The decoder takes block sizes from 64 to 8192 samples, the smaller one
// first; others refuse the open.
TEST_F(InternetBounds, BlockSizesPastTheDecodersRefuseTheOpen)
{
    const struct {
        int small;
        int large;
    } refused[] = {{5, 11}, {8, 14}, {11, 8}};
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/blocks/0/0").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(DecodedSamples(stream), 22050u * 2);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    for (const auto& c : refused) {
        SCOPED_TRACE(std::to_string(c.small) + "/" + std::to_string(c.large));
        stream =
            SNDX_Stream_Open(server.Url("/blocks/" + std::to_string(c.small) + "/" + std::to_string(c.large)).c_str(), 0, 0, 0);
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
        if (stream)
            SNDX_Stream_Close(stream);
    }
}

// What a stream holds does not grow with the links it has played.
TEST_F(InternetBounds, AStreamOfManyLinksHoldsWhatOneLinkHolds)
{
    SNDX_STREAM* one = SNDX_Stream_Open(server.Url("/link.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(one, nullptr) << SNDX_GetError();
    DecodedSamples(one);
    const size_t held = SNDX_NetStream_OggHeldBytes(one);
    EXPECT_TRUE(SNDX_Stream_Close(one));

    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/links.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(DecodedSamples(stream), 300u * 4410 * 2);
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    EXPECT_LT(SNDX_NetStream_OggHeldBytes(stream), held + 64 * 1024);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// The first link may begin with 64 logical streams (its Vorbis stream
// among them): the decoder lists their serial numbers while it opens,
// searching the list for each new one. One more refuses the open. (Before,
// all were taken: a body of a million took the open's whole time, and then
// failed with error 9.) A later link's the decoder lists nowhere: it plays
// however many begin it.
TEST_F(InternetBounds, AFirstLinkBegunByMoreLogicalStreamsThanTheBoundEndsTheOpen)
{
    const struct {
        const char* where;
        int streams;
        int error;
        size_t samples;
        int failure;
    } cases[] = {
        {"first", 64, 0, 22050 * 2, SNDX_NETFAIL_NONE},
        {"first", 65, SNDX_ERR_FILE_FORMAT, 0, SNDX_NETFAIL_NONE},
        {"later", 64, 0, 2 * 22050 * 2, SNDX_NETFAIL_NONE},
        {"later", 65, 0, 2 * 22050 * 2, SNDX_NETFAIL_NONE},
        {"later", 2000, 0, 2 * 22050 * 2, SNDX_NETFAIL_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.streams));
        SNDX_STREAM* stream =
            OpenExpecting(server.Url("/streams/" + std::string(c.where) + "/" + std::to_string(c.streams)), c.error);
        if (!stream)
            continue;
        EXPECT_EQ(DecodedSamples(stream), c.samples);
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.failure != SNDX_NETFAIL_NONE);
        EXPECT_EQ(SNDX_NetStream_Failure(stream), c.failure);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// Frames in another format than the first are left out: their sound, read
// in the stream's format, would play at the wrong speed or as noise.
TEST_F(InternetBounds, MpegFramesInAnotherFormatThanTheFirstAreLeftOut)
{
    for (size_t i = 0; i < sizeof(kFormatChanges) / sizeof(kFormatChanges[0]); i++) {
        const FormatChange& c = kFormatChanges[i];
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> first = MpegTest::ReferenceDecode(Second(c.rate, c.channels));
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/formats/" + std::to_string(i)).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_EQ(stream->frequency, c.rate);
        EXPECT_EQ(stream->channels, c.channels);
        EXPECT_EQ(DecodedSamples(stream), first.size() * 2);
        EXPECT_FALSE(SNDX_NetStream_Failed(stream));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

}  // namespace
