// Internet streams against an HTTP/ICY server on 127.0.0.1 that the tests
// start: ICY radio with in-band metadata (two titles in a block, blocks
// read as their key='value'; pairs, invalid metadata intervals), plain
// HTTP (invalid content lengths), Ogg bodies, chunked
// bodies, redirects and their limit (relative targets too), the credentials
// rule, refused URLs, servers that stall or close mid-body, a close while
// the open still runs, before it starts or as it ends (also one made in a
// playing stream's sync callback), the time limit of a
// whole open (counted from its call), internet opens served beside the
// loader's queue, and the error codes of failed opens; servers that trickle
// or pause while a stream plays, which hold up no stream call.
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_nonblocking.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "soundlib/src/sndx_thread.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MpegCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

constexpr int META_INTERVAL = 4096;
// An Ogg body long enough for the pre-buffering (three seconds).
const ByteVector& LongOgg()
{
    static const ByteVector ogg = EncodeOgg(Signal(44100 * 3, 2, 44100), 2, 44100, {});
    return ogg;
}

// Last socket errors: a connect refused, and a time-out.
constexpr int NET_REFUSED = 10061;
constexpr int NET_TIMEDOUT = 10060;
// What the trickling answers send a byte at a time: it takes about seven
// times the tests' stall time-out, and never stalls.
constexpr int TRICKLE_BYTES = 200;
constexpr int TRICKLE_MS = 50;
std::atomic<bool> g_trickleEnded{false};
std::atomic<int> g_trickled{0};
// The whole open's time limit in the tests that meet it.
constexpr int OPEN_TIMEOUT_MS = 2000;
// "/gate" answers once this is set (or the server stops).
std::atomic<bool> g_gateOpen{false};

const ByteVector& Song()
{
    static const ByteVector song = [] {
        const std::vector<int16_t> signal = MpegTest::TestSignal(44100 * 2, 2, 44100);
        return MpegTest::Encode(signal, 2, {3, 44100, MpegTest::Stereo::Joint, 128, 4});
    }();
    return song;
}

const ByteVector& OggSong()
{
    static const ByteVector ogg = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {"ARTIST=Ogg Artist", "TITLE=Ogg Song"});
    return ogg;
}

// Three seconds of Ogg whose comment header holds an artist, a title and
// 3000 comments more.
const ByteVector& ManyCommentsOgg()
{
    static const ByteVector ogg = [] {
        std::vector<std::string> comments = {"ARTIST=Many Artist", "TITLE=Many Song"};
        for (int i = 0; i < 3000; i++)
            comments.push_back("NOTE" + std::to_string(i) + "=" + std::string(60, 'n'));
        return EncodeOgg(Signal(44100 * 3, 2, 44100), 2, 44100, comments);
    }();
    return ogg;
}

// ICY metadata after every byte of the song, each block naming a new
// artist, title and address ("A<byte % 3> - T<byte>", "u<byte>").
std::string IcyEveryByte()
{
    const ByteVector& song = Song();
    std::string body;
    for (size_t at = 0; at < song.size(); at++) {
        body += (char)song[at];
        std::string meta = "StreamTitle='A" + std::to_string(at % 3) + " - T" + std::to_string(at) + "';StreamUrl='u"
                           + std::to_string(at) + "';";
        meta.resize(48, '\0');
        body += (char)(meta.size() / 16);
        body += meta;
    }
    return body;
}

// The song with an ICY metadata block after every META_INTERVAL bytes: the
// first is `block` (by default one naming the song), the others are empty.
std::string IcyBody(const std::string& block = "StreamTitle='Some Artist - Some Song';StreamUrl='http://example.invalid/';")
{
    const ByteVector& song = Song();
    std::string body;
    bool named = false;
    for (size_t at = 0; at < song.size(); at += META_INTERVAL) {
        const size_t n = std::min((size_t)META_INTERVAL, song.size() - at);
        body.append((const char*)song.data() + at, n);
        if (n < (size_t)META_INTERVAL)
            break;
        if (!named) {
            std::string meta = block;
            meta.resize((meta.size() + 15) / 16 * 16, '\0');
            body += (char)(meta.size() / 16);
            body += meta;
            named = true;
        } else {
            body += '\0';
        }
    }
    return body;
}

// The song with an ICY metadata block after every META_INTERVAL bytes,
// each naming an older and a newer title, and an older and a newer address
// ("StreamTitle='Old Artist - old';StreamTitle='new <block>';...").
std::string IcyTwoTitles()
{
    const ByteVector& song = Song();
    std::string body;
    int block = 0;
    for (size_t at = 0; at + META_INTERVAL <= song.size(); at += META_INTERVAL, block++) {
        body.append((const char*)song.data() + at, META_INTERVAL);
        const std::string n = std::to_string(block);
        std::string meta = "StreamTitle='Old Artist - old';StreamTitle='new " + n + "';StreamUrl='old';StreamUrl='new "
                           + n + "';";
        meta.resize((meta.size() + 15) / 16 * 16, '\0');
        body += (char)(meta.size() / 16);
        body += meta;
    }
    return body;
}

// ICY metadata blocks ("/block/<index>" sends the song with one of them)
// and the ARTIST, TITLE and StreamUrl each gives ("" for none): a block is
// read as its key='value'; pairs, a value ending at a quote followed by a
// semicolon or at the block's end, and only a key at the start of a pair
// counts.
struct IcyBlock {
    const char* block;
    const char* artist;
    const char* title;
    const char* url;
};
const IcyBlock kIcyBlocks[] = {
    {"StreamTitle='AC;DC - Back';", "AC;DC", "Back", ""},
    {"StreamUrl='http://x/?StreamTitle='Fake';", "", "", "http://x/?StreamTitle='Fake"},
    {"StreamTitle='Real';StreamUrl='http://x/?a=1;StreamTitle='Fake';", "", "Real", "http://x/?a=1;StreamTitle='Fake"},
    {"StreamTitle='Real';XStreamTitle='Fake';StreamUrlX='fake';", "", "Real", ""},
    {"StreamTitle='It's - Rock 'n' Roll';StreamUrl='u';", "It's", "Rock 'n' Roll", "u"},
    {"StreamTitle='One';junk; StreamUrl='u';", "", "One", "u"},
    {"StreamUrl='u';StreamTitle='Open - End'", "Open", "End", "u"},
    {"StreamTitle='No Quote", "", "No Quote", ""},
};

std::string PlainHead(size_t length, const char* type = "audio/mpeg")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(length)
           + "\r\n\r\n";
}

// `body` in chunks of changing sizes (hexadecimal in both cases, one size
// line with an extension), up to `cut` bytes, then `tail`.
std::string Chunked(const std::string& body, const std::string& tail = "0\r\nX-Trailer: 1\r\n\r\n",
                    size_t cut = std::string::npos)
{
    static const size_t sizes[] = {1, 7, 4096, 333, 0xABC, 2, 9000};
    std::string out;
    const size_t end = std::min(cut, body.size());
    char line[64];
    for (size_t at = 0, i = 0; at < end; i++) {
        const size_t n = std::min(sizes[i % 7], end - at);
        snprintf(line, sizeof(line), i % 2 ? "%zX" : "%zx", n);
        out += line;
        out += i == 3 ? ";name=value\r\n" : "\r\n";
        out.append(body, at, n);
        out += "\r\n";
        at += n;
    }
    return out + tail;
}

std::string AsText(const ByteVector& bytes)
{
    return std::string((const char*)bytes.data(), bytes.size());
}

// A path's "%XX" escapes turned into their bytes (blanks in a header's value).
std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); at++) {
        if (text[at] == '%' && at + 2 < text.size()) {
            out += (char)std::stoi(text.substr(at + 1, 2), nullptr, 16);
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

// Sends `byte` TRICKLE_BYTES times, one every TRICKLE_MS, then holds the
// connection open without a word.
void Trickle(HttpTestServer& server, int socket, char byte)
{
    int sent = 0;
    for (; sent < TRICKLE_BYTES && !server.Stopping() && HttpTestServer::Send(socket, &byte, 1); sent++) {
        g_trickled++;
        server.Pause(TRICKLE_MS);
    }
    g_trickleEnded = sent == TRICKLE_BYTES;
    server.Pause(20000);
}

void Route(const HttpRequest& request, HttpTestServer& server, int socket)
{
    const ByteVector& song = Song();
    const std::string& path = request.path;
    if (path == "/radio") {
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-name: Test Radio\r\nicy-genre: Tests\r\nicy-metaint: "
                                         + std::to_string(META_INTERVAL) + "\r\n\r\n");
        HttpTestServer::Send(socket, IcyBody());
    } else if (path == "/everybyte") {
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-name: Busy Radio\r\nicy-metaint: 1\r\n\r\n");
        HttpTestServer::Send(socket, IcyEveryByte());
    } else if (path == "/twotitles") {
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-metaint: " + std::to_string(META_INTERVAL) + "\r\n\r\n");
        HttpTestServer::Send(socket, IcyTwoTitles());
    } else if (path.compare(0, 9, "/metaint/") == 0) {
        // The song with no metadata, under the interval the rest of the path gives.
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-metaint: " + Unescaped(path.substr(9)) + "\r\n\r\n");
        HttpTestServer::Send(socket, song.data(), song.size());
    } else if (path.compare(0, 8, "/length/") == 0) {
        // The whole song, under the Content-Length the rest of the path gives.
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: "
                                         + Unescaped(path.substr(8)) + "\r\n\r\n");
        HttpTestServer::Send(socket, song.data(), song.size());
    } else if (path.compare(0, 7, "/block/") == 0) {
        HttpTestServer::Send(socket, "ICY 200 OK\r\nicy-metaint: " + std::to_string(META_INTERVAL) + "\r\n\r\n");
        HttpTestServer::Send(socket, IcyBody(kIcyBlocks[atoi(path.c_str() + 7)].block));
    } else if (path == "/comments.ogg") {
        const ByteVector& ogg = ManyCommentsOgg();
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\n\r\n");
        HttpTestServer::Send(socket, ogg.data(), ogg.size());
    } else if (path == "/plain.mp3" || path == "/secret" || path == "/dir/plain.mp3") {
        HttpTestServer::Send(socket, PlainHead(song.size()));
        HttpTestServer::Send(socket, song.data(), song.size());
    } else if (path.compare(0, 5, "/hop/") == 0) {
        const int left = atoi(path.c_str() + 5);
        if (left == 0) {
            HttpTestServer::Send(socket, PlainHead(song.size()));
            HttpTestServer::Send(socket, song.data(), song.size());
        } else {
            HttpTestServer::Send(socket, "HTTP/1.1 302 Found\r\nLocation: " + server.Url("/hop/" + std::to_string(left - 1))
                                             + "\r\nContent-Length: 0\r\n\r\n");
        }
    } else if (path == "/dir/rooted" || path == "/dir/relative") {
        HttpTestServer::Send(socket, std::string("HTTP/1.1 302 Found\r\nLocation: ")
                                         + (path == "/dir/rooted" ? "/plain.mp3" : "plain.mp3") + "\r\n\r\n");
    } else if (path == "/away") {
        HttpTestServer::Send(socket, "HTTP/1.1 302 Found\r\nLocation: " + server.Url("/secret", "localhost") + "\r\n\r\n");
    } else if (path == "/stall.mp3" || path == "/cut.mp3") {
        HttpTestServer::Send(socket, PlainHead(song.size()));
        HttpTestServer::Send(socket, song.data(), song.size() / 2);
        if (path == "/stall.mp3")
            server.Pause(20000);
    } else if (path == "/then.mp3" || path == "/then.ogg") {
        // A live stream whose server, after the song, trickles zero bytes
        // without ever stalling.
        const ByteVector& body = path == "/then.ogg" ? LongOgg() : song;
        HttpTestServer::Send(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: ")
                                         + (path == "/then.ogg" ? "application/ogg" : "audio/mpeg") + "\r\n\r\n");
        HttpTestServer::Send(socket, body.data(), body.size());
        Trickle(server, socket, '\0');
    } else if (path == "/gap.mp3") {
        // The song with a pause shorter than the stall time-out in the middle.
        HttpTestServer::Send(socket, PlainHead(song.size()));
        HttpTestServer::Send(socket, song.data(), song.size() / 2);
        server.Pause(800);
        HttpTestServer::Send(socket, song.data() + song.size() / 2, song.size() - song.size() / 2);
    } else if (path == "/song.ogg") {
        const ByteVector& ogg = OggSong();
        HttpTestServer::Send(socket, "HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\nice-name: Ogg Radio\r\n\r\n");
        HttpTestServer::Send(socket, ogg.data(), ogg.size());
    } else if (path == "/chunked.mp3") {
        // An Icecast server's chunked answer, with ICY metadata inside the chunks.
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nTransfer-Encoding: chunked\r\n"
                                     "ice-name: Chunked Radio\r\nicy-metaint: "
                                         + std::to_string(META_INTERVAL) + "\r\n\r\n");
        HttpTestServer::Send(socket, Chunked(IcyBody()));
    } else if (path == "/chunked.ogg") {
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\nTransfer-Encoding: Chunked\r\n\r\n");
        HttpTestServer::Send(socket, Chunked(AsText(OggSong())));
    } else if (path.compare(0, 7, "/chunk/") == 0) {
        // Chunked bodies that break off or go wrong after half the song.
        static const std::map<std::string, std::string> tails = {
            {"/chunk/size", "zz\r\n"},
            {"/chunk/blank", "\r\n"},
            {"/chunk/huge", "FFFFFFFFFFFF\r\n"},
            {"/chunk/sign", "-10\r\n"},
            {"/chunk/overlong", "10" + std::string(300, ' ') + "\r\n"},
            {"/chunk/cut", ""},
            {"/chunk/noend", "20\r\n" + std::string(32, '\0') + "XX"},
        };
        const auto found = tails.find(path);
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        HttpTestServer::Send(socket, Chunked(AsText(song), found == tails.end() ? "" : found->second, song.size() / 2));
    } else if (path == "/slow" || path == "/held") {
        server.Pause(20000);
    } else if (path == "/gate") {
        while (!g_gateOpen && !server.Stopping())
            server.Pause(10);
        HttpTestServer::Send(socket, PlainHead(song.size()));
        HttpTestServer::Send(socket, song.data(), song.size());
    } else if (path == "/trickle") {
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nX-Slow: ");
        Trickle(server, socket, 'a');
    } else if (path == "/zeros.mp3" || path == "/zeros.ogg") {
        // A body with no frame and no page: enough at once to end the
        // pre-buffering, then a byte at a time.
        HttpTestServer::Send(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: ")
                                         + (path == "/zeros.ogg" ? "application/ogg" : "audio/mpeg") + "\r\n\r\n");
        HttpTestServer::Send(socket, std::string(20000, '\0'));
        Trickle(server, socket, '\0');
    } else if (path.compare(0, 6, "/pace/") == 0) {
        // "/pace/<ms>/<bytes>/<name>": a body of 20000 zero bytes, then
        // `bytes` more every ms until the server stops; Ogg when the name
        // ends ".ogg", else MPEG.
        const int ms = atoi(path.c_str() + 6);
        const size_t slash = path.find('/', 6);
        const int bytes = slash == std::string::npos ? 1 : atoi(path.c_str() + slash + 1);
        const bool ogg = path.size() >= 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
        HttpTestServer::Send(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: ")
                                         + (ogg ? "application/ogg" : "audio/mpeg") + "\r\n\r\n");
        HttpTestServer::Send(socket, std::string(20000, '\0'));
        const std::string piece((size_t)(bytes > 0 ? bytes : 1), '\0');
        while (!server.Stopping() && HttpTestServer::Send(socket, piece))
            server.Pause(ms);
    } else if (path.compare(0, 10, "/hopafter/") == 0) {
        // "/hopafter/<ms>/<n>": n redirects, then the song, each answer
        // after a pause of ms.
        const int ms = atoi(path.c_str() + 10);
        const size_t slash = path.find('/', 10);
        const int left = slash == std::string::npos ? 0 : atoi(path.c_str() + slash + 1);
        server.Pause(ms);
        if (left == 0) {
            HttpTestServer::Send(socket, PlainHead(song.size()));
            HttpTestServer::Send(socket, song.data(), song.size());
        } else {
            HttpTestServer::Send(socket, "HTTP/1.1 302 Found\r\nLocation: "
                                             + server.Url("/hopafter/" + std::to_string(ms) + "/" + std::to_string(left - 1))
                                             + "\r\n\r\n");
        }
    } else if (path.compare(0, 7, "/first/") == 0) {
        // A chunked body whose first size line is the rest of the path.
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + path.substr(7) + "\r\n"
                                         + std::string(64, 'x') + "\r\n0\r\n\r\n");
    } else if (path == "/page.html") {
        const std::string page(3000, '<');
        HttpTestServer::Send(socket, PlainHead(page.size(), "text/html") + page);
    } else {
        HttpTestServer::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
}

// Everything the stream's reader decodes until the body ends.
std::vector<int16_t> ReadAll(SNDX_STREAM* stream)
{
    std::vector<int16_t> out;
    std::vector<unsigned char> block((size_t)stream->blockbytes * 4);
    for (;;) {
        const int got = SNDX_NetStream_ReadDecoded(stream, block.data(), (int)block.size());
        if (got < 0)
            break;
        const int16_t* s = (const int16_t*)block.data();
        out.insert(out.end(), s, s + got / 2);
    }
    return out;
}

// A URL on 127.0.0.1 whose port has no listener.
std::string RefusedUrl()
{
    return "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
}

// A refused connect, so that a later socket error is that failure's own.
void Refused()
{
    EXPECT_EQ(SNDX_Stream_Open(RefusedUrl().c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    EXPECT_EQ(SNDX_Net_GetLastError(), NET_REFUSED);
}

std::string TagText(SNDX_STREAM* stream, const char* name, int type)
{
    void* value = nullptr;
    unsigned length = 0;
    if (!SNDX_Tag_Find(stream->tags, name, type, &value, &length))
        return "";
    return std::string((const char*)value, length);
}

class InternetStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        // The bodies are made before any request, so that the server answers at once.
        Song();
        OggSong();
        LongOgg();
        SNDX_Net_SetStallTimeout(1500);
    }
    void TearDown() override
    {
        SNDX_NonBlocking_SetServeHook(nullptr, nullptr);
        SNDX_NetStream_SetFinishHook(nullptr, nullptr);
        SNDX_Thread_SetCreateHook(nullptr, nullptr);
        SNDX_Close();
        SNDX_Net_SetStallTimeout(10000);
        SNDX_NetStream_SetOpenTimeout(0);
    }

    HttpTestServer server{Route};
};

TEST_F(InternetStream, IcyRadioPlaysWithoutItsMetadataAndNamesTheSong)
{
    const std::vector<int16_t> reference = MpegTest::ReferenceDecode(Song());
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/radio").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_TRUE(stream->mode & SNDX_STREAMMODE_INTERNET);
    EXPECT_EQ(stream->frequency, 44100);
    EXPECT_EQ(stream->channels, 2);
    EXPECT_EQ(TagText(stream, "icy-name", SNDX_TAGTYPE_SHOUTCAST), "Test Radio");
    EXPECT_EQ(TagText(stream, "icy-genre", SNDX_TAGTYPE_SHOUTCAST), "Tests");
    const std::vector<int16_t> decoded = ReadAll(stream);
    ASSERT_EQ(decoded.size(), reference.size());
    int largest = 0;
    for (size_t i = 0; i < decoded.size(); i++)
        largest = std::max(largest, std::abs((int)decoded[i] - (int)reference[i]));
    EXPECT_LE(largest, 2);
    EXPECT_EQ(TagText(stream, "ARTIST", SNDX_TAGTYPE_SHOUTCAST), "Some Artist");
    EXPECT_EQ(TagText(stream, "TITLE", SNDX_TAGTYPE_SHOUTCAST), "Some Song");
    EXPECT_EQ(TagText(stream, "StreamUrl", SNDX_TAGTYPE_SHOUTCAST), "http://example.invalid/");
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));

    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/radio");
    EXPECT_EQ(requests[0].Header("Icy-MetaData"), "1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "SNDX/3.75");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1");
    EXPECT_EQ(requests[0].Header("Connection"), "close");
    EXPECT_FALSE(requests[0].Has("Authorization"));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Of two values of one name in a metadata block, the later one counts.
TEST_F(InternetStream, TheLastTitleOfAnIcyBlockCounts)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/twotitles").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    ReadAll(stream);
    const std::string last = std::to_string(Song().size() / META_INTERVAL - 1);
    EXPECT_EQ(TagText(stream, "TITLE", SNDX_TAGTYPE_SHOUTCAST), "new " + last);
    EXPECT_EQ(TagText(stream, "ARTIST", SNDX_TAGTYPE_SHOUTCAST), "");
    EXPECT_EQ(TagText(stream, "StreamUrl", SNDX_TAGTYPE_SHOUTCAST), "new " + last);
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// An interval that is no number of bytes a stream can count, however many
// digits it has, is one more invalid value: the body has no metadata. So is
// a value with anything but digits and the blanks around them ("%20" is a
// blank, "%09" a tab).
TEST_F(InternetStream, AnIcyIntervalOutOfRangeIsInvalidAndTheBodyHasNoMetadata)
{
    const std::vector<int16_t> reference = MpegTest::ReferenceDecode(Song());
    for (const char* interval :
         {"4294983296", "4294967297", "2147483648", "99999999999999999999", "18446744073709551617", "0", "-16000", "x",
          "16000abc", "16000%20abc", "1e3", "16%2C000", "0x100", "+16000", "", "%20", "2147483647", "%092147483647%20%09"}) {
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(std::string("/metaint/") + interval).c_str(), 0, 0, 0);
        EXPECT_NE(stream, nullptr) << interval << ": error " << SNDX_GetError();
        if (!stream)
            continue;
        const std::vector<int16_t> decoded = ReadAll(stream);
        EXPECT_EQ(decoded.size(), reference.size()) << interval;
        int largest = 0;
        for (size_t i = 0; i < decoded.size() && i < reference.size(); i++)
            largest = std::max(largest, std::abs((int)decoded[i] - (int)reference[i]));
        EXPECT_LE(largest, 2) << interval;
        EXPECT_FALSE(SNDX_NetStream_Failed(stream)) << interval;
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// A metadata block is read as its key='value'; pairs: a semicolon inside a
// value does not end it, and a key inside another value or the end of
// another key does not count.
TEST_F(InternetStream, AnIcyBlockIsReadAsItsKeyValuePairs)
{
    for (size_t i = 0; i < sizeof(kIcyBlocks) / sizeof(kIcyBlocks[0]); i++) {
        const IcyBlock& c = kIcyBlocks[i];
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/block/" + std::to_string(i)).c_str(), 0, 0, 0);
        EXPECT_NE(stream, nullptr) << c.block << ": error " << SNDX_GetError();
        if (!stream)
            continue;
        ReadAll(stream);
        EXPECT_EQ(TagText(stream, "ARTIST", SNDX_TAGTYPE_SHOUTCAST), c.artist) << c.block;
        EXPECT_EQ(TagText(stream, "TITLE", SNDX_TAGTYPE_SHOUTCAST), c.title) << c.block;
        EXPECT_EQ(TagText(stream, "StreamUrl", SNDX_TAGTYPE_SHOUTCAST), c.url) << c.block;
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// A Content-Length that is no count of bytes from 0 to the largest a stream
// counts, whatever its digits, is treated as no length: a body that comes
// whole and ends has not failed. A valid length the body falls short of
// fails it.
TEST_F(InternetStream, AnInvalidContentLengthIsTreatedAsNoLength)
{
    const std::string size = std::to_string(Song().size());
    const std::string more = std::to_string(Song().size() + 1);
    const struct {
        std::string length;
        bool failed;
    } cases[] = {
        {"abc", false},
        {"1e9", false},
        {"-1", false},
        {"99999999999999999999", false},
        {"9223372036854775808", false},
        {"18446744073709551617", false},
        {more + "abc", false},
        {more + "%20" + more, false},
        {"+" + more, false},
        {"", false},
        {size, false},
        {"%09" + size + "%20%20", false},
        {more, true},
        {"9223372036854775807", true},
    };
    const std::vector<int16_t> reference = MpegTest::ReferenceDecode(Song());
    for (const auto& c : cases) {
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/length/" + c.length).c_str(), 0, 0, 0);
        EXPECT_NE(stream, nullptr) << c.length << ": error " << SNDX_GetError();
        if (!stream)
            continue;
        EXPECT_EQ(ReadAll(stream).size(), reference.size()) << c.length;
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.failed) << c.length;
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

TEST_F(InternetStream, PlaysThroughTheStreamBuffer)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Sample frames of sound in the bodies of "/then.mp3", "/then.ogg" and "/gap.mp3".
size_t SoundFrames(const std::string& path)
{
    if (path == "/then.ogg")
        return 44100 * 3;
    return MpegTest::ReferenceDecode(Song()).size() / 2;
}

struct Ending {
    std::atomic<bool> ended{false};
    std::atomic<unsigned> played{0};  // the decoder's position when it ended
};

void RecordEnd(SNDX_STREAM* stream, const char*, unsigned, void* data)
{
    Ending* ending = (Ending*)data;
    ending->played = stream->pcmposition;
    ending->ended = true;
}

TEST_F(InternetStream, AServerThatTricklesWhileTheStreamPlaysHoldsUpNoStreamCall)
{
    const struct {
        const char* path;
        bool shutdown;  // ended by SNDX_Close rather than a close of the stream
    } cases[] = {{"/then.mp3", false}, {"/then.ogg", true}};
    const ByteVector file = Wav16(Ramp(60000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        g_trickleEnded = false;
        SNDX_STREAM* local = OpenMemory(file, MEMORY_MODE | SNDX_LOOP_NORMAL);
        ASSERT_NE(local, nullptr);
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, local), 0);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        Ending ending;
        ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, RecordEnd, &ending));
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        // Played past its sound (or on to its end): the fills go on while
        // the server trickles.
        const size_t past = SoundFrames(c.path) + (size_t)stream->halfsamples;
        while (!g_trickleEnded && !ending.ended && SNDX_Stream_GetPosition(stream) < past)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(g_trickleEnded) << "the stream stood still";

        SNDX_Stream_GetPosition(local);
        EXPECT_TRUE(SNDX_Stream_Stop(local));
        EXPECT_GE(SNDX_Stream_Play(SNDX_FREE, local), 0);
        EXPECT_TRUE(SNDX_Stream_Stop(stream));
        if (c.shutdown) {
            SNDX_Close();
        } else {
            EXPECT_TRUE(SNDX_Stream_Close(stream));
            EXPECT_TRUE(SNDX_Stream_Close(local));
        }
        EXPECT_FALSE(g_trickleEnded) << "a call waited for the server";
        if (c.shutdown) {
            ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        }
    }
}

TEST_F(InternetStream, APlayingStreamPlaysWhatArrivedAndEndsAfterTheStallTimeWithoutSound)
{
    const struct {
        const char* path;
        bool failed;
    } cases[] = {
        // The song, then zero bytes that trickle in: no sound for the stall
        // time ends the stream, as a server gone silent does.
        {"/then.mp3", true},
        {"/then.ogg", true},
        // A pause shorter than the stall time plays as silence, and the
        // stream goes on to the end of the song.
        {"/gap.mp3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        g_trickleEnded = false;
        Ending ending;
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, RecordEnd, &ending));
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        while (!ending.ended && !g_trickleEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ending.ended);
        EXPECT_FALSE(g_trickleEnded) << "the stream waited for the server";
        EXPECT_EQ(SNDX_NetStream_Failed(stream), c.failed);
        EXPECT_GE(ending.played.load(), SoundFrames(c.path));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// What a seek may change in a stream: where it plays, what it has decoded
// and buffered, and how near its end it is.
struct Held {
    unsigned position = 0;
    unsigned pcm = 0;
    unsigned long long written = 0;
    int decoded = 0;
    int endcountdown = 0;
    unsigned flags = 0;
    int syncnext = 0;
    std::vector<unsigned char> buffer;

    explicit Held(SNDX_STREAM* stream)
        : position(SNDX_Stream_GetPosition(stream)), pcm(stream->pcmposition), written(stream->written),
          decoded(stream->decodefill - stream->decodeoffset), endcountdown(stream->endcountdown),
          flags(stream->flags), syncnext((int)stream->syncnext)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        unsigned l1 = 0;
        unsigned l2 = 0;
        if (SNDX_Sample_Lock(stream->sample, 0, stream->halfbytes * 2, &p1, &p2, &l1, &l2) && p1) {
            buffer.assign((const unsigned char*)p1, (const unsigned char*)p1 + l1);
            SNDX_Sample_Unlock(stream->sample, p1, p2, l1, l2);
        }
    }
    bool operator==(const Held& o) const
    {
        return position == o.position && pcm == o.pcm && written == o.written && decoded == o.decoded
               && endcountdown == o.endcountdown && flags == o.flags && syncnext == o.syncnext && buffer == o.buffer;
    }
};

TEST_F(InternetStream, ASeekTheStreamCannotMakeFailsAndLeavesItAsItWas)
{
    // Update-driven, so that nothing fills the stream between the looks.
    SNDX_Close();
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 32, 0));
    for (const char* path : {"/plain.mp3", "/song.ogg"}) {
        SCOPED_TRACE(path);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        for (int i = 0; i < 5000 && SNDX_Stream_GetPosition(stream) < 22050; i++)
            SNDX_Update();
        const unsigned at = SNDX_Stream_GetPosition(stream);
        ASSERT_GE(at, 22050u);
        const Held before(stream);
        for (const unsigned target : {0u, at / 2, at + 4410}) {
            EXPECT_FALSE(SNDX_Stream_SetPosition(stream, target)) << target;
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD) << target;
            EXPECT_TRUE(Held(stream) == before) << target;
        }
        EXPECT_FALSE(SNDX_GetPaused(stream->channel));
        // It plays on from where it was.
        SNDX_Update();
        EXPECT_GT(SNDX_Stream_GetPosition(stream), at);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

TEST_F(InternetStream, OggBodiesDecodeWithTheirComments)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/song.ogg").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(stream->frequency, 44100);
    EXPECT_EQ(TagText(stream, "ice-name", SNDX_TAGTYPE_ICECAST), "Ogg Radio");
    EXPECT_EQ(TagText(stream, "ARTIST", SNDX_TAGTYPE_VORBISCOMMENT), "Ogg Artist");
    const std::vector<int16_t> decoded = ReadAll(stream);
    EXPECT_EQ(decoded.size(), 44100u * 2);
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    SNDX_Stream_Close(stream);
}

int TagCount(const SNDX_STREAM* stream)
{
    int count = 0;
    for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
        count++;
    return count;
}

TEST_F(InternetStream, WhatABodysTagsKeepIsBoundedAndTheNewestValuesComeIntoForce)
{
    const size_t last = Song().size() - 1;
    const struct {
        const char* path;
        int waiting;  // most tag changes that may wait at once
        int type;
        std::vector<std::pair<const char*, std::string>> tags;  // at the end
    } cases[] = {
        // Every byte renames the song: one change of each name waits.
        {"/everybyte",
         3,
         SNDX_TAGTYPE_SHOUTCAST,
         {{"ARTIST", "A" + std::to_string(last % 3)},
          {"TITLE", "T" + std::to_string(last)},
          {"StreamUrl", "u" + std::to_string(last)},
          {"icy-name", "Busy Radio"}}},
        // A long comment header, read again as the body goes on.
        {"/comments.ogg", SNDX_NET_BODYTAGS, SNDX_TAGTYPE_VORBISCOMMENT, {{"ARTIST", "Many Artist"}, {"TITLE", "Many Song"}}},
    };
    ManyCommentsOgg();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_LE(TagCount(stream), SNDX_NET_BODYTAGS + 1);
        // A piece at a time, while the reader decodes ahead.
        int waiting = 0;
        size_t samples = 0;
        std::vector<unsigned char> block((size_t)stream->blockbytes);
        for (int got; (got = SNDX_NetStream_ReadDecoded(stream, block.data(), (int)block.size())) >= 0;) {
            samples += (size_t)got / 2;
            waiting = std::max(waiting, SNDX_NetStream_WaitingTags(stream));
        }
        EXPECT_LE(waiting, c.waiting);
        EXPECT_LE(TagCount(stream), SNDX_NET_BODYTAGS + 1);
        EXPECT_GT(samples, 44100u * 2 * 3 / 2);
        for (const auto& tag : c.tags)
            EXPECT_EQ(TagText(stream, tag.first, c.type), tag.second) << tag.first;
        EXPECT_FALSE(SNDX_NetStream_Failed(stream));
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

bool RefuseReaders(const char* name, void*)
{
    return strstr(name, "reader") == nullptr;
}

TEST_F(InternetStream, AReaderThreadThatCannotBeMadeFailsTheOpenForWantOfMemory)
{
    SNDX_Thread_SetCreateHook(RefuseReaders, nullptr);
    EXPECT_EQ(SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_MEMORY);
    SNDX_Thread_SetCreateHook(nullptr, nullptr);
    // The failed open left nothing behind: the next one plays the song.
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(ReadAll(stream).size(), MpegTest::ReferenceDecode(Song()).size());
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(InternetStream, ChunkedBodiesDecodeLikeThePlainOnes)
{
    struct Case {
        const char* plain;
        const char* chunked;
    };
    for (const Case& c : {Case{"/plain.mp3", "/chunked.mp3"}, Case{"/song.ogg", "/chunked.ogg"}}) {
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.plain).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << c.plain;
        const std::vector<int16_t> plain = ReadAll(stream);
        SNDX_Stream_Close(stream);

        stream = SNDX_Stream_Open(server.Url(c.chunked).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << c.chunked << " " << SNDX_GetError();
        const std::vector<int16_t> decoded = ReadAll(stream);
        EXPECT_EQ(decoded.size(), plain.size()) << c.chunked;
        EXPECT_TRUE(decoded == plain) << c.chunked;
        EXPECT_FALSE(SNDX_NetStream_Failed(stream)) << c.chunked;
        SNDX_Stream_Close(stream);
    }
}

TEST_F(InternetStream, AMalformedOrUnfinishedChunkedBodyEndsTheStreamWithAnError)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    const std::vector<int16_t> whole = ReadAll(stream);
    SNDX_Stream_Close(stream);
    for (const char* path :
         {"/chunk/size", "/chunk/blank", "/chunk/huge", "/chunk/sign", "/chunk/overlong", "/chunk/cut", "/chunk/noend"}) {
        stream = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << path;
        const std::vector<int16_t> decoded = ReadAll(stream);
        // No chunk line is taken for audio: what came is the song's first half.
        EXPECT_GT(decoded.size(), whole.size() / 3) << path;
        EXPECT_LT(decoded.size(), whole.size() * 2 / 3) << path;
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), whole.begin())) << path;
        EXPECT_TRUE(SNDX_NetStream_Failed(stream)) << path;
        SNDX_Stream_Close(stream);
    }
}

TEST_F(InternetStream, FollowsSixteenRedirectsAndRefusesTheSeventeenth)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/hop/16").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(server.Requests().size(), 17u);
    SNDX_Stream_Close(stream);

    EXPECT_EQ(SNDX_Stream_Open(server.Url("/hop/17").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(server.Requests().size(), 17u + 17u);
    EXPECT_EQ(SNDX_Stream_Open(server.Url("/missing").c_str(), 0, 0, 0), nullptr);

    // A target relative to the request: from the server's root, or from the
    // request's folder.
    const struct {
        const char* from;
        const char* to;
    } relative[] = {{"/dir/rooted", "/plain.mp3"}, {"/dir/relative", "/dir/plain.mp3"}};
    for (const auto& r : relative) {
        const size_t before = server.Requests().size();
        stream = SNDX_Stream_Open(server.Url(r.from).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << r.from;
        SNDX_Stream_Close(stream);
        const std::vector<HttpRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().path, r.to);
        EXPECT_EQ(requests.back().Header("Host"), "127.0.0.1");
    }
}

TEST_F(InternetStream, CredentialsGoOnlyToTheHostThatTheUrlNames)
{
    const std::string direct = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/secret";
    SNDX_STREAM* stream = SNDX_Stream_Open(direct.c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_Close(stream);
    std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/secret");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpwdw==");

    // Redirected to another host name: no credentials there.
    const std::string away = "http://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/away";
    stream = SNDX_Stream_Open(away.c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_Close(stream);
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_EQ(requests[2].path, "/secret");
    EXPECT_EQ(requests[2].Header("Host"), "localhost");
    EXPECT_FALSE(requests[2].Has("Authorization"));
}

TEST_F(InternetStream, UrlsThatWouldSplitTheRequestAreRefused)
{
    const std::string base = server.Url("/plain.mp3");
    for (const std::string& url : {base + " x", base + "\r\nX-Injected: 1", base + "\t", std::string("http://")}) {
        EXPECT_EQ(SNDX_Stream_Open(url.c_str(), 0, 0, 0), nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    }
    EXPECT_TRUE(server.Requests().empty());

    char host[SNDX_NET_FIELD];
    char path[SNDX_NET_FIELD];
    char auth[SNDX_NET_FIELD];
    int port = 0;
    ASSERT_TRUE(SNDX_Net_SplitURL("HTTP://me:secret@radio.example:8000/live/x.mp3", host, &port, 80, path, auth));
    EXPECT_STREQ(host, "radio.example");
    EXPECT_EQ(port, 8000);
    EXPECT_STREQ(path, "/live/x.mp3");
    EXPECT_STREQ(auth, "bWU6c2VjcmV0");
    ASSERT_TRUE(SNDX_Net_SplitURL("http://radio.example", host, &port, 80, path, auth));
    EXPECT_EQ(port, 80);
    EXPECT_STREQ(path, "/");
    EXPECT_STREQ(auth, "");
    EXPECT_FALSE(SNDX_Net_SplitURL("http://radio.example:99999/", host, &port, 80, path, auth));
    EXPECT_FALSE(SNDX_Net_SplitURL("ftp://radio.example/", host, &port, 80, path, auth));
}

TEST_F(InternetStream, AServerThatStallsOrClosesMidBodyEndsTheStreamWithAnError)
{
    for (const char* path : {"/stall.mp3", "/cut.mp3"}) {
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << path;
        const std::vector<int16_t> decoded = ReadAll(stream);
        EXPECT_GT(decoded.size(), 44100u) << path;
        EXPECT_LT(decoded.size(), 44100u * 2 * 2) << path;
        EXPECT_TRUE(SNDX_NetStream_Failed(stream)) << path;
        SNDX_Stream_Close(stream);
    }
    // A body that arrives whole ends without an error.
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    ReadAll(stream);
    EXPECT_FALSE(SNDX_NetStream_Failed(stream));
    SNDX_Stream_Close(stream);
}

TEST_F(InternetStream, ClosingWhileTheOpenRunsWaitsForTheOpener)
{
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/slow").c_str(), SNDX_NONBLOCKING, 0, 0);
    ASSERT_NE(stream, nullptr);
    // Wait until the server has the request, so that the opener is inside it.
    for (int i = 0; i < 500 && server.Requests().empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Holds the loader after it has taken the request for "/held" until that
// stream's close has begun.
void HoldUntilClosing(SNDX_STREAM* stream, void* taken)
{
    if (!strstr(stream->requestname, "/held"))
        return;
    *(std::atomic<bool>*)taken = true;
    for (int i = 0; i < 1000 && !(stream->flags & SNDX_STREAMFLAG_CLOSING); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(InternetStream, AStreamClosedBeforeItsOpenStartsNeverConnects)
{
    std::atomic<bool> taken{false};
    SNDX_NonBlocking_SetServeHook(HoldUntilClosing, &taken);
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/held").c_str(), SNDX_NONBLOCKING, 0, 0);
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < 1000 && !taken; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(taken);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    SNDX_NonBlocking_SetServeHook(nullptr, nullptr);

    // The server takes connections in order: once a later request is
    // answered, any connection of the closed stream has been counted.
    SNDX_STREAM* later = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(later, nullptr);
    SNDX_Stream_Close(later);
    EXPECT_EQ(server.Accepted(), 1);
}

// One round of a stream closed in another open's callback: "/held" (B) is
// closed by the open callback of A. B's open, told to give up, is held
// after it has let go of its stream until B's close has returned or waits
// for it, so that a callback that does not wait for the close comes after
// it.
struct CloseInCallback {
    SNDX_STREAM* held = nullptr;
    std::atomic<bool> closed{false};
    std::atomic<bool> closedOk{false};
    std::atomic<bool> done{false};
    std::atomic<int> heldCallbacks{0};
    std::atomic<int> heldLate{0};

    static void Held(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        CloseInCallback* round = (CloseInCallback*)data;
        round->heldLate += round->closed ? 1 : 0;
        round->heldCallbacks++;
    }
    static void Opened(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        CloseInCallback* round = (CloseInCallback*)data;
        round->closedOk = SNDX_Stream_Close(round->held);
        round->closed = true;
        round->done = true;
    }

    // The serving thread of "/held" marks itself; its first code set after
    // it has let go waits.
    inline static thread_local bool t_heldOpener = false;
    inline static thread_local bool t_waited = false;
    static void Serving(SNDX_STREAM* stream, void*)
    {
        t_heldOpener = strstr(stream->requestname, "/held") != nullptr;
    }
    static void ErrorSet(int, void* data)
    {
        CloseInCallback* round = ((std::atomic<CloseInCallback*>*)data)->load();
        if (!t_heldOpener || t_waited || !round)
            return;
        t_waited = true;
        for (int i = 0; i < 1000 && !round->closed && !SNDX_NonBlocking_CloseWaiting(round->held); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(InternetStream, AStreamClosedInAnotherOpensCallbackNeverCallsBackAfterItsClose)
{
    constexpr int ROUNDS = 20;
    std::vector<CloseInCallback> rounds(ROUNDS);
    std::atomic<CloseInCallback*> current{nullptr};
    SNDX_NonBlocking_SetServeHook(CloseInCallback::Serving, nullptr);
    SNDX_SetErrorHook(CloseInCallback::ErrorSet, &current);
    struct Unhook {
        ~Unhook() { SNDX_SetErrorHook(nullptr, nullptr); }
    } unhook;
    for (CloseInCallback& round : rounds) {
        current = &round;
        const size_t asked = server.Requests().size();
        round.held = SNDX_Stream_Open(server.Url("/held").c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(round.held, nullptr);
        SNDX_Stream_SetOpenCallback(round.held, CloseInCallback::Held, &round);
        // Its server has the request: its open is under way.
        for (int i = 0; i < 1000 && server.Requests().size() == asked; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SNDX_STREAM* opened = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(opened, nullptr);
        SNDX_Stream_SetOpenCallback(opened, CloseInCallback::Opened, &round);
        for (int i = 0; i < 2000 && !round.done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(round.done);
        EXPECT_TRUE(round.closedOk);
        EXPECT_TRUE(SNDX_Stream_Close(opened));
    }
    // Every open has ended once the library is closed.
    SNDX_Close();
    int late = 0;
    for (const CloseInCallback& round : rounds) {
        EXPECT_LE(round.heldCallbacks.load(), 1);
        late += round.heldLate;
    }
    EXPECT_EQ(late, 0) << "of " << ROUNDS << " streams closed in a callback, " << late
                       << " called back after their close had returned";
}

// Two opens whose callbacks, running at once, close each other's stream.
struct CloseEachOther {
    SNDX_STREAM* streams[2] = {nullptr, nullptr};
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::atomic<int> callbacks[2] = {{0}, {0}};
    std::atomic<bool> closedOk[2] = {{false}, {false}};

    static void Opened(SNDX_STREAM* stream, const char*, unsigned, void* data)
    {
        CloseEachOther* pair = (CloseEachOther*)data;
        const int self = stream == pair->streams[0] ? 0 : 1;
        pair->callbacks[self]++;
        pair->entered++;
        for (int i = 0; i < 1000 && pair->entered < 2; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pair->closedOk[self] = SNDX_Stream_Close(pair->streams[1 - self]);
        pair->left++;
    }
};

TEST_F(InternetStream, OpenCallbacksThatCloseEachOthersStreamBothReturn)
{
    CloseEachOther pair;
    g_gateOpen = false;
    for (SNDX_STREAM*& stream : pair.streams) {
        stream = SNDX_Stream_Open(server.Url("/gate").c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(stream, nullptr);
        SNDX_Stream_SetOpenCallback(stream, CloseEachOther::Opened, &pair);
    }
    g_gateOpen = true;
    for (int i = 0; i < 2000 && pair.left < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(pair.left.load(), 2) << "the closes wait for each other";
    EXPECT_EQ(pair.entered.load(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(pair.callbacks[i].load(), 1);
        EXPECT_TRUE(pair.closedOk[i]);
    }
}

// Holds an open that has ended, failed or not, until a close of its stream
// waits for it.
struct Finishing {
    std::atomic<SNDX_STREAM*> stream{nullptr};
    std::atomic<bool> closewaited{false};
};

void HoldUntilACloseWaits(SNDX_STREAM* stream, void* data)
{
    Finishing* finishing = (Finishing*)data;
    finishing->stream = stream;
    for (int i = 0; i < 1000 && !SNDX_NetStream_CloseWaiting(stream); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    finishing->closewaited = SNDX_NetStream_CloseWaiting(stream);
}

TEST_F(InternetStream, ACloseThatMeetsAnOpenAsItEndsWaitsForItWithoutTouchingItsFreedRecord)
{
    // Refused, not found, timed out (the head), and opened.
    const std::string urls[] = {RefusedUrl(), server.Url("/missing"), server.Url("/slow"), server.Url("/plain.mp3")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Finishing finishing;
        SNDX_NetStream_SetFinishHook(HoldUntilACloseWaits, &finishing);
        SNDX_STREAM* stream = SNDX_Stream_Open(url.c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(stream, nullptr);
        for (int i = 0; i < 1000 && finishing.stream.load() != stream; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(finishing.stream.load(), stream);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
        EXPECT_TRUE(finishing.closewaited);
        SNDX_NetStream_SetFinishHook(nullptr, nullptr);
    }
}

// A playing stream's sync callback closes an internet stream being opened:
// one whose server holds its answer, and one whose open has ended and is
// held until the close has returned or waits for it (it then takes the
// stream lock that the callback's update holds).
struct CloseFromSync {
    std::atomic<SNDX_STREAM*> opening{nullptr};
    std::atomic<SNDX_STREAM*> finished{nullptr};
    std::atomic<bool> closing{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> closedOk{false};
    std::atomic<int> openCallbacks{0};

    static void Sync(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        CloseFromSync* round = (CloseFromSync*)data;
        if (round->closing.exchange(true))
            return;
        round->closedOk = SNDX_Stream_Close(round->opening.load());
        round->returned = true;
    }
    static void Finished(SNDX_STREAM* stream, void* data)
    {
        CloseFromSync* round = (CloseFromSync*)data;
        if (stream != round->opening.load())
            return;
        round->finished = stream;
        for (int i = 0; i < 2000 && !round->closing; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 2000 && !round->returned && !SNDX_NetStream_CloseWaiting(stream); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static void Opened(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        ((CloseFromSync*)data)->openCallbacks++;
    }
};

TEST_F(InternetStream, AStreamsSyncCallbackClosesAnInternetStreamWhoseOpenIsUnderWay)
{
    const ByteVector wav = Wav16(Ramp(4410));
    for (const char* path : {"/held", "/plain.mp3"}) {
        SCOPED_TRACE(path);
        CloseFromSync round;
        struct Unhook {
            ~Unhook() { SNDX_NetStream_SetFinishHook(nullptr, nullptr); }
        } unhook;
        const bool held = strcmp(path, "/held") == 0;
        if (!held)
            SNDX_NetStream_SetFinishHook(CloseFromSync::Finished, &round);
        SNDX_STREAM* playing = OpenMemory(wav);
        ASSERT_NE(playing, nullptr);
        ASSERT_NE(SNDX_Stream_AddSyncPoint(playing, 0, "start"), nullptr);
        ASSERT_TRUE(SNDX_Stream_SetSyncCallback(playing, CloseFromSync::Sync, &round));
        const size_t asked = server.Requests().size();
        round.opening = SNDX_Stream_Open(server.Url(path).c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(round.opening.load(), nullptr);
        SNDX_Stream_SetOpenCallback(round.opening, CloseFromSync::Opened, &round);
        for (int i = 0; i < 1000 && (held ? server.Requests().size() == asked : !round.finished); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(held ? server.Requests().size() > asked : round.finished != nullptr);
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, playing), 0);
        // Bounded: a close that never returns holds the streamer and the
        // opener for good, and the library could not be shut down.
        for (int i = 0; i < 3000 && !round.returned; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!round.returned) {
            ADD_FAILURE() << "the close made in the sync callback has not returned after 30 seconds";
            fflush(stdout);
            std::_Exit(1);
        }
        EXPECT_TRUE(round.closedOk);
        // Freed once its open has let go of it, without calling back.
        for (int i = 0; i < 2000 && SNDX_Stream_IsLive(round.opening); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(SNDX_Stream_IsLive(round.opening));
        EXPECT_EQ(round.openCallbacks.load(), 0);
        EXPECT_TRUE(SNDX_Stream_Close(playing));
    }
}

TEST_F(InternetStream, AWholeOpenEndsWithinItsTimeWhateverTheServerSends)
{
    SNDX_NetStream_SetOpenTimeout(OPEN_TIMEOUT_MS);
    const struct {
        const char* path;
        bool nonblocking;
    } cases[] = {
        // Bodies without a frame or a page that trickle in without a stall.
        {"/zeros.mp3", false},
        {"/zeros.ogg", false},
        {"/zeros.mp3", true},
        // Redirects, each answered within the stall time-out.
        {"/hopafter/1000/16", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.nonblocking ? " without blocking" : ""));
        g_trickleEnded = false;
        const size_t requests = server.Requests().size();
        Refused();
        if (c.nonblocking) {
            SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(c.path).c_str(), SNDX_NONBLOCKING, 0, 0);
            ASSERT_NE(stream, nullptr);
            for (int i = 0; i < 2000 && SNDX_Stream_GetOpenState(stream) == 1; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 2);
            EXPECT_TRUE(SNDX_Stream_Close(stream));
        } else {
            EXPECT_EQ(SNDX_Stream_Open(server.Url(c.path).c_str(), 0, 0, 0), nullptr);
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
        }
        EXPECT_EQ(SNDX_Net_GetLastError(), NET_TIMEDOUT);
        // The open gave up while the server was still sending or redirecting.
        EXPECT_FALSE(g_trickleEnded);
        EXPECT_LT(server.Requests().size() - requests, (size_t)SNDX_NET_MAXATTEMPTS);
    }
}

TEST_F(InternetStream, ShutDownStopsEveryRunningOpenAtOnce)
{
    // The opens' own time limit stays at its default, far beyond the bodies.
    constexpr size_t OPENS = 3;
    g_trickleEnded = false;
    g_trickled = 0;
    for (size_t i = 0; i < OPENS; i++)
        ASSERT_NE(SNDX_Stream_Open(server.Url("/zeros.mp3").c_str(), SNDX_NONBLOCKING, 0, 0), nullptr);
    for (int i = 0; i < 1000 && (server.Requests().size() < OPENS || g_trickled == 0); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), OPENS);
    ASSERT_GT(g_trickled.load(), 0);
    SNDX_Close();
    EXPECT_FALSE(g_trickleEnded) << "the shut-down waited for a body";
}

// The order in which open callbacks run: each stream's place in it.
struct CallbackOrder {
    std::atomic<int> next{0};
    std::map<const SNDX_STREAM*, int> places;
    std::mutex lock;

    static void Record(SNDX_STREAM* stream, const char*, unsigned, void* data)
    {
        CallbackOrder* order = (CallbackOrder*)data;
        std::lock_guard<std::mutex> guard(order->lock);
        order->places[stream] = order->next++;
    }
    int Place(const SNDX_STREAM* stream)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = places.find(stream);
        return found == places.end() ? -1 : found->second;
    }
};

// Waits (bounded) until none of the streams' opens is still running.
void WaitForOpens(const std::vector<SNDX_STREAM*>& streams)
{
    for (int i = 0; i < 2000; i++) {
        if (std::none_of(streams.begin(), streams.end(),
                         [](SNDX_STREAM* stream) { return SNDX_Stream_GetOpenState(stream) == 1; }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(InternetStream, ALocalFilesOpenDoesNotWaitForInternetOpensCalledBeforeIt)
{
    // Servers that hold their answer until the test lets them, with no
    // stall time-out meanwhile.
    SNDX_Net_SetStallTimeout(600000);
    g_gateOpen = false;
    CallbackOrder order;
    std::vector<SNDX_STREAM*> internet;
    for (int i = 0; i < 3; i++) {
        internet.push_back(SNDX_Stream_Open(server.Url("/gate").c_str(), SNDX_NONBLOCKING, 0, 0));
        ASSERT_NE(internet.back(), nullptr);
        SNDX_Stream_SetOpenCallback(internet.back(), CallbackOrder::Record, &order);
    }
    // All of them are asked at once.
    for (int i = 0; i < 1000 && server.Requests().size() < internet.size(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.Requests().size(), internet.size());

    TempFolder folder;
    std::vector<SNDX_STREAM*> local;
    for (const char* name : {"first.wav", "second.wav"}) {
        const std::string path = folder.Write(name, Wav16(Ramp(4410)));
        local.push_back(SNDX_Stream_Open(path.c_str(), SNDX_NONBLOCKING, 0, 0));
        ASSERT_NE(local.back(), nullptr);
        SNDX_Stream_SetOpenCallback(local.back(), CallbackOrder::Record, &order);
    }
    WaitForOpens(local);
    // The local files opened, in the order of their calls, while every
    // server still held its answer.
    EXPECT_EQ(SNDX_Stream_GetOpenState(local[0]), 0);
    EXPECT_EQ(SNDX_Stream_GetOpenState(local[1]), 0);
    EXPECT_EQ(order.Place(local[0]), 0);
    EXPECT_EQ(order.Place(local[1]), 1);
    for (SNDX_STREAM* stream : internet)
        EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 1);

    g_gateOpen = true;
    WaitForOpens(internet);
    for (SNDX_STREAM* stream : internet) {
        EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 0);
        EXPECT_GE(order.Place(stream), 2);
    }
    for (SNDX_STREAM* stream : local)
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    for (SNDX_STREAM* stream : internet)
        EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(InternetStream, AnOpenMeetingEveryConnectionTakenWaitsForOneBeingHandedBack)
{
    SNDX_Net_SetStallTimeout(600000);
    g_gateOpen = false;
    // One connection that the network thread keeps waiting on, so that its
    // passes are slow, and the rest held by opened streams.
    SNDX_STREAM* held = SNDX_Stream_Open(server.Url("/gate").c_str(), SNDX_NONBLOCKING, 0, 0);
    ASSERT_NE(held, nullptr);
    for (int i = 0; i < 1000 && server.Requests().empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<SNDX_STREAM*> open;
    for (int i = 1; i < SNDX_NET_MAXCONNECTIONS; i++) {
        open.push_back(SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    // Once the last body is in, the network thread waits on the held
    // connection alone. A closed stream's connection is freed by its next
    // pass: an open right after the close waits for it.
    ReadAll(open.back());
    EXPECT_TRUE(SNDX_Stream_Close(open.front()));
    open.front() = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    EXPECT_NE(open.front(), nullptr) << SNDX_GetError();
    // With none being handed back, an open fails at once.
    EXPECT_EQ(SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_MEMORY);
    g_gateOpen = true;
    for (SNDX_STREAM* stream : open)
        SNDX_Stream_Close(stream);
    EXPECT_TRUE(SNDX_Stream_Close(held));
}

// Holds each request taken for serving until its open's whole time has
// passed since `called` (the clock of SNDX_Net_Clock), which the test
// reads once the open call has returned.
struct LateTurn {
    std::atomic<bool> known{false};
    std::atomic<unsigned> called{0};
    std::atomic<int> held{0};

    static void Hold(SNDX_STREAM*, void* data)
    {
        LateTurn* turn = (LateTurn*)data;
        for (int i = 0; i < 1000 && !turn->known; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 1000 && SNDX_Net_Clock() - turn->called <= (unsigned)OPEN_TIMEOUT_MS; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        turn->held++;
    }
};

TEST_F(InternetStream, AQueuedOpenCountsItsTimeFromItsCall)
{
    SNDX_NetStream_SetOpenTimeout(OPEN_TIMEOUT_MS);
    // Served by the loader's threads, and by SNDX_Update on the update-driven output.
    for (const int output : {SNDX_OUTPUT_NOSOUND, SNDX_OUTPUT_NOSOUND_NONREALTIME}) {
        SCOPED_TRACE(output);
        SNDX_Close();
        ASSERT_TRUE(SNDX_SetOutput(output));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        LateTurn turn;
        SNDX_NonBlocking_SetServeHook(LateTurn::Hold, &turn);
        Refused();
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), SNDX_NONBLOCKING, 0, 0);
        turn.called = SNDX_Net_Clock();
        turn.known = true;
        ASSERT_NE(stream, nullptr);
        if (output == SNDX_OUTPUT_NOSOUND_NONREALTIME)
            SNDX_Update();
        WaitForOpens({stream});
        EXPECT_EQ(turn.held.load(), 1);
        // Its time was up when its turn came: it gave up without connecting.
        EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 2);
        EXPECT_EQ(SNDX_Net_GetLastError(), NET_TIMEDOUT);
        EXPECT_EQ(server.Accepted(), 0);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
        SNDX_NonBlocking_SetServeHook(nullptr, nullptr);
    }
}

// A stream of the stress run below: its open callback must never run once
// its close has returned.
struct Stressed {
    SNDX_STREAM* stream = nullptr;
    std::atomic<bool> closed{false};
    std::atomic<int> callbacks{0};

    static void Opened(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        Stressed* stressed = (Stressed*)data;
        EXPECT_FALSE(stressed->closed) << "an open called back after its stream was closed";
        stressed->callbacks++;
    }
};

// Run by hand, under ThreadSanitizer: 40 streams opened without blocking
// (more than run at once: the rest wait in the queue) and closed after
// KB2_NETSTRESS_DELAYMS (default 50) milliseconds, against the server that
// KB2_NETSTRESS_SERVER names ("refused" (the default), "404", "silent" or
// "trickle"), with the library's own stall time-out. Every close returns
// true, no open calls back after its close, and each calls back at most
// once.
TEST_F(InternetStream, DISABLED_ManyStreamsClosedWhileTheyOpen)
{
    SNDX_Net_SetStallTimeout(10000);
    const char* kind = getenv("KB2_NETSTRESS_SERVER");
    const char* delay = getenv("KB2_NETSTRESS_DELAYMS");
    const std::map<std::string, std::string> urls = {
        {"refused", RefusedUrl()},
        {"404", server.Url("/missing")},
        {"silent", server.Url("/slow")},
        {"trickle", server.Url("/zeros.mp3")},
    };
    const auto url = urls.find(kind ? kind : "refused");
    ASSERT_NE(url, urls.end());
    std::vector<Stressed> streams(40);
    for (Stressed& s : streams) {
        s.stream = SNDX_Stream_Open(url->second.c_str(), SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(s.stream, nullptr);
        SNDX_Stream_SetOpenCallback(s.stream, Stressed::Opened, &s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay ? atoi(delay) : 50));
    int before = 0;
    int during = 0;
    for (Stressed& s : streams) {
        const int called = s.callbacks;
        EXPECT_TRUE(SNDX_Stream_Close(s.stream));
        s.closed = true;
        EXPECT_LE(s.callbacks.load(), 1);
        before += called;
        during += s.callbacks - called;
    }
    SNDX_Close();
    printf("of %zu opens, %d had called back before their close, %d called back as it stopped them\n",
           streams.size(), before, during);
}

TEST_F(InternetStream, AServerThatSendsNoHeadOrTricklesItFailsTheOpenWithATimeOut)
{
    for (const char* path : {"/slow", "/trickle"}) {
        g_trickleEnded = false;
        Refused();
        EXPECT_EQ(SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0), nullptr) << path;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND) << path;
        EXPECT_EQ(SNDX_Net_GetLastError(), NET_TIMEDOUT) << path;
        // The open gave up while the head was still coming.
        EXPECT_FALSE(g_trickleEnded) << path;
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(InternetStream, AFailedOpenLeavesTheErrorOfItsKind)
{
    const struct {
        std::string url;
        int error;
    } cases[] = {
        {"http://127.0.0.1:99999/", SNDX_ERR_INVALID_PARAM},
        {RefusedUrl(), SNDX_ERR_FILE_NOTFOUND},
        {server.Url("/missing"), SNDX_ERR_FILE_NOTFOUND},
        {server.Url("/hop/17"), SNDX_ERR_FILE_NOTFOUND},
        {server.Url("/first/ffffffffffffffff"), SNDX_ERR_FILE_FORMAT},
        {server.Url("/first/7fffffffffffffff"), SNDX_ERR_FILE_FORMAT},
        {server.Url("/first/-1"), SNDX_ERR_FILE_FORMAT},
        {server.Url("/first/"), SNDX_ERR_FILE_FORMAT},
        {server.Url("/page.html"), SNDX_ERR_FILE_FORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SNDX_Stream_Open(c.url.c_str(), 0, 0, 0), nullptr) << c.url;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.url;
    }

    // Every connection of the socket layer in use.
    std::vector<SNDX_STREAM*> open;
    for (int i = 0; i < SNDX_NET_MAXCONNECTIONS; i++) {
        open.push_back(SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0), nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_MEMORY);
    }
    // Those two made no connection: every connection the server took
    // carried a request. An open made once a connection is handed back
    // reaches the server after any connection made before it.
    EXPECT_TRUE(SNDX_Stream_Close(open.back()));
    open.back() = SNDX_Stream_Open(server.Url("/plain.mp3").c_str(), 0, 0, 0);
    ASSERT_NE(open.back(), nullptr) << SNDX_GetError();
    int requests = 0;
    for (const HttpRequest& request : server.Requests())
        requests += request.path.empty() ? 0 : 1;
    EXPECT_EQ(server.Accepted(), requests);
    for (SNDX_STREAM* stream : open)
        EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Takes the real connect time-out once.
TEST_F(InternetStream, AConnectThatIsNeverAnsweredTimesOut)
{
    const FullListener listener;
    ASSERT_NE(listener.Port(), 0);
    Refused();
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/";
    EXPECT_EQ(SNDX_Stream_Open(url.c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    EXPECT_EQ(SNDX_Net_GetLastError(), NET_TIMEDOUT);
}

}  // namespace
