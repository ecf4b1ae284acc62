// An internet stream that plays while its server slows down, with the
// library's own time-outs: how long the stream calls take meanwhile, and
// when the stream ends after its last sound. A server on 127.0.0.1 sends
// the head and the first 48000 bytes of the body at once, then:
//
//   trickle  the rest of the body, one byte every 5 s
//   zeros    zero bytes, one every 5 s
//   silent   nothing, the connection held open
//   slow     (after 20000 bytes) the rest at 1000 bytes a second, in
//            pieces of 100 bytes: slower than the body's bit rate
//
// The body is 10 s of MPEG audio (128 kbit/s, made with libmp3lame) or the
// game's attic music (Ogg Vorbis). A local stream (the menu music, looping)
// plays beside it. Each run is one of:
//
//   calls     the local stream's GetPosition (every 20 ms), Stop and Play
//             (every 500 ms) while the internet stream plays, their
//             longest times, and the time from the internet stream's last
//             sound to its end (the end callback); at most 40 s (--limit)
//   stop      Stop, then Close, of the internet stream 2 s after the
//             first part's sound has run out (5 s after play: slow)
//   shutdown  SNDX_Close at that moment
//
// Usage: soundlib_netplay [--stall MS] [--limit S] [--repeat N] [KIND[,KIND]] [FORMAT[,FORMAT]] [RUN[,RUN]]
// (default: every kind, both formats, every run, once). --stall sets the
// stall time-out (10 s by default). "Last sound" is the last moment the
// mixer's cursor had a sample other than zero ahead of it, and the output's
// buffer later.
//
// Two more runs measure the local stream's calls beside other loads:
//
//   soundlib_netplay --many N [--close S]
//             N MPEG streams (their servers send 80000 bytes, then half of
//             them a zero byte every 5 s, half nothing) opened and played;
//             they are closed S s into play (default 3; past the stall time
//             their silence has ended them). A thread asks the local
//             stream's GetPosition every 20 ms throughout: its longest call
//             while they open, play, and are closed, the closes' time, and
//             how many connections the server took and how many of them
//             carried a request (past 32 streams the opens are refused).
//   soundlib_netplay --tags KIND[,KIND]
//             one Ogg stream of 17 s whose comment header holds 0, 10000 or
//             40000 comments of about 100 bytes ("comments0",
//             "comments10000", "comments40000"), or an ICY stream of 10 s
//             of MPEG with a 4032-byte metadata block after every byte, a
//             title as long as the block ("icy"; "icy0" is the same body
//             without metadata): the
//             process's memory 6 s and 10 s after the open, then while it
//             plays (at most 120 s) the local stream's longest call, the
//             time the stream took to end and the largest memory seen.
//             Two more kinds give the same 17 s of Ogg a comment header
//             written byte by byte, far larger than the encoder makes in
//             good time: "header<N>" holds N comments of 10 bytes
//             ("C0000002=v"; the first two name an artist and a title),
//             "large<M>" one comment of M MB. Their stream is opened and
//             not played: the process's memory and what its decoder holds
//             3 s after the open, then its close while the local stream's
//             GetPosition is asked over and over (from 20 ms before the
//             close to the second call that ends after it): the close's
//             time and the longest of those calls. Four more give the
//             tone a packet of many megabytes: "packet<M>" one sound
//             packet of M MB of zeros after the headers ("packetmid<M>"
//             midway), "setup<M>" its setup header padded to M MB,
//             "samelink<M>" a second link of the same serial number whose
//             comment header holds one comment of M MB ("oggplain" is the
//             tone as it is), "forged<N>" N page headers of 253 segments
//             of 255 bytes forged against the comment filter after the
//             headers of the tone with a comment header of 8,000 comments,
//             each before a page of 64,515 bytes ("forged0" is that tone
//             without them), sent whole with its length: whether the open
//             fails and with what error, the process's memory 10 s after
//             the open, then while it plays (at most 60 s) the most
//             memory, when it ended and whether it ended failed, and what
//             its decoder holds after 10 s and at the end (with
//             --at-once it plays as soon as the open returns); and, the body
//             filtered in memory as the stream filters it, the most libogg
//             held of one packet over the filter's output, and whether the
//             filter ended the body for a packet past its bound. Run the same
//             way: "rate<HZ>" the tone with its identification header
//             claiming HZ ("rate<HZ>@<M>": its sound packets repeated to a
//             body of M MB), "link<C>c<HZ>" the tone followed by a link of
//             2 s of sound in C channels at HZ; "local-<KIND>" opens such a
//             body from memory, as a local file.
#include "bench/LoadAverage.h"
#include "bench/StreamMeasures.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/OggCommentFilter.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sound_software.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MpegCodecs.h"
#include "tests/soundlib/OggPackets.h"
#include "tests/soundlib/VorbisCommentPacket.h"
#include "tools/soundmaker/OggEncoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t FIRST_BYTES = 48000;
constexpr size_t SLOW_FIRST_BYTES = 20000;

std::vector<uint8_t> g_mpeg;
std::vector<uint8_t> g_ogg;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        out.push_back(part);
    return out;
}

// Bodies of the --many and --tags runs.
std::vector<uint8_t> g_many;
std::vector<uint8_t> g_tagged;
std::vector<uint8_t> g_icy;
// What the --tags packet run's body holds of sound.
std::string g_sound = "17 s of sound";

void RouteMore(const std::string& path, SoundTest::HttpTestServer& server, int socket)
{
    if (path == "/many-zeros.mp3" || path == "/many-silent.mp3") {
        SoundTest::HttpTestServer::Send(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"));
        SoundTest::HttpTestServer::Send(socket, g_many.data(), std::min((size_t)80000, g_many.size()));
        const char zero = 0;
        while (!server.Stopping()) {
            server.Pause(5000);
            if (path == "/many-zeros.mp3" && !server.Stopping() && !SoundTest::HttpTestServer::Send(socket, &zero, 1))
                break;
        }
    } else if (path == "/tagged.ogg") {
        SoundTest::HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\n\r\n");
        SoundTest::HttpTestServer::Send(socket, g_tagged.data(), g_tagged.size());
    } else if (path == "/whole.ogg") {
        // The whole body with its length, and the connection closed.
        SoundTest::HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\nContent-Length: "
                                                    + std::to_string(g_tagged.size()) + "\r\n\r\n");
        SoundTest::HttpTestServer::Send(socket, g_tagged.data(), g_tagged.size());
        return;
    } else if (path == "/icy.mp3" || path == "/icy0.mp3") {
        const bool meta = path == "/icy.mp3";
        SoundTest::HttpTestServer::Send(socket, std::string("ICY 200 OK\r\n") + (meta ? "icy-metaint: 1\r\n" : "") + "\r\n");
        std::string block(4033, '\0');
        block[0] = (char)(4032 / 16);
        std::string piece;
        for (size_t at = 0; at < g_icy.size() && !server.Stopping(); at++) {
            piece += (char)g_icy[at];
            if (meta) {
                // A title that fills the block, a new one every byte.
                std::string title = "StreamTitle='Artist " + std::to_string(at % 7) + " - Title " + std::to_string(at) + " ";
                title.resize(4032 - 2, 'x');
                title += "';";
                std::copy(title.begin(), title.end(), block.begin() + 1);
                piece += block;
            }
            if (piece.size() >= 65536 || at + 1 == g_icy.size()) {
                if (!SoundTest::HttpTestServer::Send(socket, piece))
                    return;
                piece.clear();
            }
        }
    }
    while (!server.Stopping())
        server.Pause(100);
}

// "/<kind>.<mp3|ogg>"
void Route(const SoundTest::HttpRequest& request, SoundTest::HttpTestServer& server, int socket)
{
    const std::string& path = request.path;
    // A connection closed before its request line (or with a request for
    // no path) is let go.
    if (path.empty() || path[0] != '/')
        return;
    if (path.compare(0, 6, "/many-") == 0 || path == "/tagged.ogg" || path == "/whole.ogg"
        || path.compare(0, 4, "/icy") == 0) {
        RouteMore(path, server, socket);
        return;
    }
    const bool ogg = path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
    const std::vector<uint8_t>& body = ogg ? g_ogg : g_mpeg;
    const std::string kind = path.substr(1, path.find('.') - 1);
    SoundTest::HttpTestServer::Send(socket, std::string("HTTP/1.1 200 OK\r\nContent-Type: ")
                                                + (ogg ? "application/ogg" : "audio/mpeg") + "\r\n\r\n");
    const size_t first = std::min(kind == "slow" ? SLOW_FIRST_BYTES : FIRST_BYTES, body.size());
    SoundTest::HttpTestServer::Send(socket, body.data(), first);
    if (kind == "trickle" || kind == "zeros") {
        for (size_t at = first; at < body.size() && !server.Stopping(); at++) {
            server.Pause(5000);
            const char byte = kind == "zeros" ? 0 : (char)body[at];
            if (!SoundTest::HttpTestServer::Send(socket, &byte, 1))
                break;
        }
    } else if (kind == "slow") {
        for (size_t at = first; at < body.size() && !server.Stopping(); at += 100) {
            server.Pause(100);
            if (!SoundTest::HttpTestServer::Send(socket, body.data() + at, std::min((size_t)100, body.size() - at)))
                break;
        }
    }
    while (!server.Stopping())
        server.Pause(100);
}

// True when the mixer's cursor has a sample other than zero within the
// next 32 frames of the buffer.
bool SoundAhead(SNDX_STREAM* stream, int channel)
{
    const unsigned pos = SNDX_GetCurrentPosition(channel);
    SNDX_Software_Lock();
    const int16_t* data = (const int16_t*)stream->sample->data;
    const unsigned length = stream->sample->length;
    const int width = stream->channels;
    bool sound = false;
    for (unsigned i = 0; i < 32 && !sound; i++) {
        const unsigned frame = (pos + i) % length;
        for (int c = 0; c < width; c++)
            sound = sound || data[(size_t)frame * width + c] != 0;
    }
    SNDX_Software_Unlock();
    return sound;
}

struct Longest {
    double ms = 0.0;
    int calls = 0;
    template <class Fn>
    void Time(Fn fn)
    {
        const Clock::time_point start = Clock::now();
        fn();
        ms = std::max(ms, Since(start) * 1000.0);
        calls++;
    }
};

bool RunOne(const std::string& kind, const std::string& format, const std::string& run, int stallms, double limit)
{
    SoundTest::HttpTestServer server(Route);
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    if (!SNDX_Init(44100, 32, 0)) {
        printf("SNDX_Init failed: %d\n", SNDX_GetError());
        return false;
    }
    SNDX_Net_SetStallTimeout(stallms);
    const std::string music = std::string(KB2_SOURCE_DIR) + "/data/music/menu_loop.ogg";
    SNDX_STREAM* local = SNDX_Stream_Open(music.c_str(), SNDX_LOOP_NORMAL, 0, 0);
    const int localchannel = local ? SNDX_Stream_Play(SNDX_FREE, local) : -1;
    const Clock::time_point opening = Clock::now();
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/" + kind + "." + format).c_str(), 0, 0, 0);
    if (!local || localchannel < 0 || !stream) {
        printf("%-8s %-4s %-9s could not start (error %d)\n", kind.c_str(), format.c_str(), run.c_str(),
               SNDX_GetError());
        SNDX_Close();
        return false;
    }
    const double openseconds = Since(opening);
    Ending ending;
    SNDX_Stream_SetEndCallback(stream, OnEnd, &ending);
    const int channel = SNDX_Stream_Play(SNDX_FREE, stream);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastsound = start;
    // The sound the first part holds, as the position reaches it: then the
    // stream plays on in silence.
    const double soundout = kind == "slow" ? 5.0 : 0.0;

    char row[512];
    if (run == "calls") {
        Longest position;
        Longest stop;
        Longest play;
        Clock::time_point lastswitch = start;
        while (!ending.ended && Since(start) < limit) {
            if (SoundAhead(stream, channel))
                lastsound = Clock::now();
            position.Time([local] { SNDX_Stream_GetPosition(local); });
            if (Since(lastswitch) >= 0.5) {
                lastswitch = Clock::now();
                stop.Time([local] { SNDX_Stream_Stop(local); });
                play.Time([local] { SNDX_Stream_Play(SNDX_FREE, local); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        char end[160];
        // What the mixer takes is heard an output buffer later.
        const double heard = std::chrono::duration<double>(lastsound - start).count()
                             + SNDX_State->bufferlengthms / 1000.0;
        if (ending.ended)
            snprintf(end, sizeof(end), "ended %.2f s after its last sound was heard (%s)",
                     std::chrono::duration<double>(ending.at - start).count() - heard,
                     SNDX_NetStream_Failed(stream) ? "failed" : "not failed");
        else
            snprintf(end, sizeof(end), "still playing after %.0f s", Since(start));
        snprintf(row, sizeof(row),
                 "open %.2f s; local GetPosition longest %.2f ms (%d calls), Stop %.2f ms, Play %.2f ms (%d each); %s",
                 openseconds, position.ms, position.calls, stop.ms, play.ms, stop.calls, end);
        SNDX_Stream_Close(stream);
        SNDX_Stream_Close(local);
        SNDX_Close();
    } else {
        // Wait until the first part's sound has run out, and 2 s more.
        while (!ending.ended && Since(start) < 40.0) {
            if (soundout > 0.0) {
                if (Since(start) >= soundout)
                    break;
            } else if (SoundAhead(stream, channel)) {
                lastsound = Clock::now();
            } else if (std::chrono::duration<double>(Clock::now() - lastsound).count() >= 2.0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double at = Since(start);
        if (run == "stop") {
            Longest stop;
            Longest close;
            stop.Time([stream] { SNDX_Stream_Stop(stream); });
            close.Time([stream] { SNDX_Stream_Close(stream); });
            snprintf(row, sizeof(row), "at %.2f s of play%s: Stop %.2f ms, Close %.2f ms", at,
                     ending.ended ? " (had ended)" : "", stop.ms, close.ms);
            SNDX_Stream_Close(local);
            SNDX_Close();
        } else {
            Longest shutdown;
            shutdown.Time([] { SNDX_Close(); });
            snprintf(row, sizeof(row), "at %.2f s of play%s: SNDX_Close %.2f ms", at,
                     ending.ended ? " (had ended)" : "", shutdown.ms);
        }
    }
    printf("%-8s %-4s %-9s %s\n", kind.c_str(), format.c_str(), run.c_str(), row);
    fflush(stdout);
    return true;
}

// Asks the local stream's GetPosition every 20 ms on a thread of its own;
// the longest call of each phase. Beside it the longest of a call that
// takes no lock (GetLengthMs), timed the same way: what a busy machine's
// scheduler alone adds to a call.
class LocalCalls {
public:
    explicit LocalCalls(SNDX_STREAM* local) : m_local(local), m_thread([this] { Run(); }) {}
    ~LocalCalls()
    {
        m_stop = true;
        m_thread.join();
    }
    // Starts a phase; the longest call of the one before.
    double Phase()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const double longest = m_longest;
        m_longest = 0.0;
        return longest;
    }
    int Calls() const { return m_calls; }
    // Milliseconds between calls (20 at first; 0 asks over and over).
    void SetPause(int ms) { m_pause = ms; }
    double LongestUnlocked()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_unlocked;
    }

private:
    void Run()
    {
        while (!m_stop) {
            Clock::time_point start = Clock::now();
            SNDX_Stream_GetPosition(m_local);
            const double ms = Since(start) * 1000.0;
            start = Clock::now();
            SNDX_Stream_GetLengthMs(m_local);
            const double unlocked = Since(start) * 1000.0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_unlocked = std::max(m_unlocked, unlocked);
                m_longest = std::max(m_longest, ms);
            }
            m_calls++;
            if (m_pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_pause.load()));
            else
                std::this_thread::yield();
        }
    }

    SNDX_STREAM* m_local;
    std::mutex m_lock;
    double m_longest = 0.0;
    std::atomic<int> m_calls{0};
    std::atomic<int> m_pause{20};
    double m_unlocked = 0.0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Starts the library without a device and plays the looping local stream
// whose calls the runs measure; null (the library closed again) when either
// fails.
SNDX_STREAM* StartWithLocalStream(int channels, int stallms)
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    if (!SNDX_Init(44100, channels, 0)) {
        printf("SNDX_Init failed: %d\n", SNDX_GetError());
        return nullptr;
    }
    SNDX_Net_SetStallTimeout(stallms);
    const std::string music = std::string(KB2_SOURCE_DIR) + "/data/music/menu_loop.ogg";
    SNDX_STREAM* local = SNDX_Stream_Open(music.c_str(), SNDX_LOOP_NORMAL, 0, 0);
    if (!local || SNDX_Stream_Play(SNDX_FREE, local) < 0) {
        printf("the local stream could not start (error %d)\n", SNDX_GetError());
        SNDX_Close();
        return nullptr;
    }
    return local;
}

bool RunMany(int count, double closeat, int stallms)
{
    SoundTest::HttpTestServer server(Route);
    SNDX_STREAM* local = StartWithLocalStream(64, stallms);
    if (!local)
        return false;
    std::vector<SNDX_STREAM*> streams;
    std::vector<Ending> endings((size_t)count);
    double opening = 0.0;
    double playing = 0.0;
    double closing = 0.0;
    double closems = 0.0;
    double after = 0.0;
    int ended = 0;
    {
        LocalCalls calls(local);
        for (int i = 0; i < count; i++) {
            SNDX_STREAM* stream =
                SNDX_Stream_Open(server.Url(i % 2 ? "/many-silent.mp3" : "/many-zeros.mp3").c_str(), 0, 0, 0);
            if (!stream) {
                printf("internet stream %d could not open (error %d)\n", i, SNDX_GetError());
                continue;
            }
            SNDX_Stream_SetEndCallback(stream, OnEnd, &endings[(size_t)i]);
            streams.push_back(stream);
        }
        for (SNDX_STREAM* stream : streams)
            SNDX_Stream_Play(SNDX_FREE, stream);
        opening = calls.Phase();
        const Clock::time_point start = Clock::now();
        while (Since(start) < closeat)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        playing = calls.Phase();
        for (const Ending& e : endings)
            ended += e.ended ? 1 : 0;
        const Clock::time_point closestart = Clock::now();
        for (SNDX_STREAM* stream : streams)
            SNDX_Stream_Close(stream);
        closems = Since(closestart) * 1000.0;
        closing = calls.Phase();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        after = calls.Phase();
        int requests = 0;
        for (const SoundTest::HttpRequest& request : server.Requests())
            requests += request.path.empty() ? 0 : 1;
        printf("many %d (%zu opened), closed %.1f s into play (%d had ended): local GetPosition longest "
               "%.2f ms opening, %.2f ms playing, %.2f ms closing, %.2f ms after (%d calls; GetLengthMs, which "
               "takes no lock, at most %.2f ms); the closes %.1f ms; the server took %d connections, %d with "
               "a request\n",
               count, streams.size(), closeat, ended, opening, playing, closing, after, calls.Calls(),
               calls.LongestUnlocked(), closems, server.Accepted(), requests);
    }
    fflush(stdout);
    SNDX_Stream_Close(local);
    SNDX_Close();
    return true;
}

// 17 s of a 440 Hz tone.
std::vector<float> Tone()
{
    const int frames = 44100 * 17;
    std::vector<float> samples((size_t)frames * 2);
    for (int i = 0; i < frames; i++) {
        const float v = 0.3f * (float)std::sin(2.0 * 3.14159265 * 440.0 * i / 44100.0);
        samples[(size_t)i * 2] = v;
        samples[(size_t)i * 2 + 1] = v;
    }
    return samples;
}

std::vector<uint8_t> TaggedOgg(int comments)
{
    const std::vector<float> samples = Tone();
    std::vector<std::string> texts;
    for (int i = 0; i < comments; i++) {
        char name[32];
        snprintf(name, sizeof(name), "COMMENT%05d=", i);
        texts.push_back(name + std::string(88, (char)('a' + i % 26)));
    }
    return SoundMaker::EncodeOgg(samples, 2, 44100, 0.3f, texts, 1);
}

bool RunTags(const std::string& kind, int stallms)
{
    const bool icy = kind.compare(0, 3, "icy") == 0;
    if (!icy) {
        g_tagged = TaggedOgg(atoi(kind.c_str() + 8));
        if (g_tagged.empty()) {
            printf("%s: the encoder failed\n", kind.c_str());
            return false;
        }
    }
    SoundTest::HttpTestServer server(Route);
    SNDX_STREAM* local = StartWithLocalStream(32, stallms);
    if (!local)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double base = ResidentMb();
    LocalCalls calls(local);
    const Clock::time_point opening = Clock::now();
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(icy ? "/" + kind + ".mp3" : "/tagged.ogg").c_str(), 0, 0, 0);
    if (!stream) {
        printf("%s: could not open (error %d)\n", kind.c_str(), SNDX_GetError());
        SNDX_Close();
        return false;
    }
    const double openseconds = Since(opening);
    while (Since(opening) < 6.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double at6 = ResidentMb() - base;
    while (Since(opening) < 10.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double at10 = ResidentMb() - base;
    const double beforeplay = calls.Phase();
    Ending ending;
    SNDX_Stream_SetEndCallback(stream, OnEnd, &ending);
    SNDX_Stream_Play(SNDX_FREE, stream);
    const Clock::time_point start = Clock::now();
    double largest = 0.0;
    while (!ending.ended && Since(start) < 120.0) {
        largest = std::max(largest, ResidentMb() - base);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double played = calls.Phase();
    const double length = icy ? 10.0 : 17.0;
    char end[96];
    if (ending.ended)
        snprintf(end, sizeof(end), "ended %.1f s after play (%.0f s of sound)",
                 std::chrono::duration<double>(ending.at - start).count(), length);
    else
        snprintf(end, sizeof(end), "still playing after %.0f s (%.0f s of sound)", Since(start), length);
    int tags = 0;
    for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
        tags++;
    printf("%-13s open %.2f s; memory +%.1f MB at 6 s, +%.1f MB at 10 s, at most +%.1f MB playing; local GetPosition "
           "longest %.2f ms before play, %.2f ms playing; %s; %d tags\n",
           kind.c_str(), openseconds, at6, at10, largest, beforeplay, played, end, tags);
    fflush(stdout);
    SNDX_Stream_Close(stream);
    SNDX_Stream_Close(local);
    SNDX_Close();
    return true;
}

// "header<N>" or "large<M>": the tone with that comment header.
std::vector<uint8_t> HeaderOgg(const std::string& kind)
{
    const bool large = kind.compare(0, 5, "large") == 0;
    const long long n = atoll(kind.c_str() + (large ? 5 : 6));
    if (n <= 0)
        return {};
    const std::vector<uint8_t> header = large ? SoundTest::OneCommentPacket("TITLE", (size_t)n << 20, 'x')
                                              : SoundTest::ManyCommentsPacket((uint32_t)n, 1, "Artist", "Title");
    return SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1, false, &header);
}

bool RunHeader(const std::string& kind, int stallms)
{
    g_tagged = HeaderOgg(kind);
    if (g_tagged.empty()) {
        printf("%s: no such kind, or the encoder failed\n", kind.c_str());
        return false;
    }
    const double bodymb = (double)g_tagged.size() / (1024.0 * 1024.0);
    SoundTest::HttpTestServer server(Route);
    SNDX_STREAM* local = StartWithLocalStream(32, stallms);
    if (!local)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double base = ResidentMb();
    double opening = 0.0;
    double closing = 0.0;
    double after = 0.0;
    double openseconds = 0.0;
    double closems = 0.0;
    double memory = 0.0;
    size_t held = 0;
    int tags = 0;
    int calls = 0;
    {
        LocalCalls localcalls(local);
        const Clock::time_point start = Clock::now();
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/tagged.ogg").c_str(), 0, 0, 0);
        if (!stream) {
            printf("%s: could not open (error %d)\n", kind.c_str(), SNDX_GetError());
            SNDX_Close();
            return false;
        }
        openseconds = Since(start);
        // The reader has filled its ring by then and waits for room: taking
        // its lock (through WaitingTags) orders its last step before the look.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        SNDX_NetStream_WaitingTags(stream);
        held = SNDX_NetStream_OggHeldBytes(stream);
        memory = ResidentMb() - base;
        for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
            tags++;
        opening = localcalls.Phase();
        localcalls.SetPause(0);
        const int before = localcalls.Calls();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        localcalls.Phase();
        const Clock::time_point closestart = Clock::now();
        SNDX_Stream_Close(stream);
        closems = Since(closestart) * 1000.0;
        // The call under way when the close returned, and one more.
        for (const int end = localcalls.Calls(); localcalls.Calls() < end + 2;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        closing = localcalls.Phase();
        calls = localcalls.Calls() - before;
        localcalls.SetPause(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        after = localcalls.Phase();
    }
    printf("%-15s body %.1f MB, open %.2f s; opened, not played: memory +%.1f MB, its decoder holds %.1f KB, %d tags; "
           "Close %.1f ms; local GetPosition longest %.2f ms during the close (%d calls asked over and over, from "
           "20 ms before it to the second after it), %.2f ms while it opened, %.2f ms after\n",
           kind.c_str(), bodymb, openseconds, memory, (double)held / 1024.0, tags, closems, closing, calls,
           opening, after);
    fflush(stdout);
    SNDX_Stream_Close(local);
    SNDX_Close();
    return true;
}

// "rate<HZ>[@<M>]": the tone with its identification header claiming HZ,
// and its sound packets repeated until the body holds M MB (without "@",
// the tone as it is).
std::vector<uint8_t> RatedOgg(const std::string& kind)
{
    const unsigned long long hz = strtoull(kind.c_str() + 4, nullptr, 10);
    const size_t at = kind.find('@');
    const long long mb = at == std::string::npos ? 0 : atoll(kind.c_str() + at + 1);
    if (hz == 0 || hz > 0xFFFFFFFFull)
        return {};
    std::vector<SoundTest::OggPacket> packets =
        SoundTest::OggPackets(SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1));
    SoundTest::SetRate(packets[0].bytes, (uint32_t)hz);
    const std::vector<SoundTest::OggPacket> sound(packets.begin() + 3, packets.end());
    const int64_t span = sound.back().granule;
    size_t bytes = 0;
    for (const SoundTest::OggPacket& p : packets)
        bytes += p.bytes.size();
    int64_t copies = 1;
    for (int64_t copy = 1; bytes < ((size_t)mb << 20); copy++, copies++) {
        for (SoundTest::OggPacket p : sound) {
            if (p.granule >= 0)
                p.granule += span * copy;
            bytes += p.bytes.size();
            packets.push_back(std::move(p));
        }
    }
    g_sound = std::to_string(17 * copies) + " s of sound";
    return SoundTest::OggFile(packets, 1);
}

// "link<C>c<HZ>": the tone, then a link of 2 s of sound in C channels at
// HZ, both from the encoder.
std::vector<uint8_t> LinkedOgg(const std::string& kind)
{
    const int channels = atoi(kind.c_str() + 4);
    const size_t c = kind.find('c');
    const int hz = c == std::string::npos ? 0 : atoi(kind.c_str() + c + 1);
    if (channels < 1 || channels > 255 || hz < 1)
        return {};
    std::vector<float> samples((size_t)hz * 2 * (size_t)channels);
    for (size_t i = 0; i < (size_t)hz * 2; i++)
        for (int ch = 0; ch < channels; ch++)
            samples[i * (size_t)channels + (size_t)ch] =
                0.3f * (float)std::sin(2.0 * 3.14159265 * (220.0 + 55.0 * ch) * (double)i / hz);
    const std::vector<uint8_t> link = SoundMaker::EncodeOgg(samples, channels, hz, 0.3f, {}, 2);
    if (link.empty())
        return {};
    std::vector<uint8_t> out = SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1);
    out.insert(out.end(), link.begin(), link.end());
    g_sound = "17 s of sound, then 2 s of " + std::to_string(channels) + " channels at " + std::to_string(hz) + " Hz";
    return out;
}

// "packet<M>", "setup<M>", "samelink<M>", "forged<N>" or "oggplain": the
// tone with that packet; "rate..." and "link..." as above.
std::vector<uint8_t> PacketOgg(const std::string& kind)
{
    if (kind.compare(0, 4, "rate") == 0)
        return RatedOgg(kind);
    if (kind.compare(0, 4, "link") == 0)
        return LinkedOgg(kind);
    if (kind.compare(0, 6, "forged") == 0) {
        const long long n = atoll(kind.c_str() + 6);
        const std::vector<uint8_t> header = SoundTest::ManyCommentsPacket(8000, 4, "Artist", "Title");
        const std::vector<uint8_t> cut = SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1, false, &header);
        if (n <= 0)
            return cut;
        return SoundTest::WithForgedPageHeaders(cut, (int)n, SNDX_NET_BODYTAGS, SNDX_NET_FIELD - 1,
                                                SNDX_NET_OGGPACKET);
    }
    const std::vector<uint8_t> tone = SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1);
    if (kind == "oggplain")
        return tone;
    const bool middle = kind.compare(0, 9, "packetmid") == 0;
    const bool packet = !middle && kind.compare(0, 6, "packet") == 0;
    const bool setup = kind.compare(0, 5, "setup") == 0;
    const bool same = kind.compare(0, 8, "samelink") == 0;
    const long long mb = atoll(kind.c_str() + (middle ? 9 : packet ? 6 : setup ? 5 : 8));
    if ((!middle && !packet && !setup && !same) || mb <= 0)
        return {};
    if (setup || middle)
        return SoundTest::WithPacketOf(tone, middle ? 3 : 2, (size_t)mb << 20, 1);
    if (packet) {
        std::vector<SoundTest::OggPacket> packets = SoundTest::OggPackets(tone);
        SoundTest::OggPacket zeros;
        zeros.bytes.assign((size_t)mb << 20, 0);
        zeros.pageEnd = true;
        packets.insert(packets.begin() + 3, zeros);
        return SoundTest::OggFile(packets, 1);
    }
    const std::vector<uint8_t> header = SoundTest::OneCommentPacket("TITLE", (size_t)mb << 20, 'x');
    std::vector<uint8_t> out = tone;
    const std::vector<uint8_t> second = SoundMaker::EncodeOgg(Tone(), 2, 44100, 0.3f, {}, 1, false, &header);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// The body through an internet stream's comment filter in memory, and
// libogg over what the filter passes on (every page of each serial number
// into a stream state of its own): the most it held of one packet, whole
// or being gathered.
struct InMemory {
    size_t most = 0;
    bool tooLarge = false;
};

InMemory FilterInMemory(const std::vector<uint8_t>& body)
{
    InMemory result;
    std::vector<uint8_t> out;
    {
        SoundTest::OggMemorySource source{&body};
        OggCommentFilter filter(SNDX_NET_BODYTAGS, SNDX_NET_FIELD - 1, SNDX_NET_OGGPACKET,
                                SoundTest::ReadOggMemorySource, &source);
        std::vector<uint8_t> block(65536);
        for (int got; (got = filter.Read(block.data(), (int)block.size())) > 0;)
            out.insert(out.end(), block.begin(), block.begin() + got);
        result.tooLarge = filter.TooLarge();
    }
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    std::vector<std::pair<int, ogg_stream_state>> streams;
    for (size_t at = 0; at < out.size();) {
        const size_t n = std::min((size_t)4096, out.size() - at);
        char* buffer = ogg_sync_buffer(&oy, (long)n);
        memcpy(buffer, out.data() + at, n);
        ogg_sync_wrote(&oy, (long)n);
        at += n;
        ogg_page page;
        while (ogg_sync_pageout(&oy, &page) == 1) {
            const int serial = ogg_page_serialno(&page);
            size_t i = 0;
            while (i < streams.size() && streams[i].first != serial)
                i++;
            if (i == streams.size()) {
                streams.push_back({serial, ogg_stream_state()});
                ogg_stream_init(&streams[i].second, serial);
            }
            ogg_stream_state& os = streams[i].second;
            ogg_stream_pagein(&os, &page);
            ogg_packet packet;
            for (int got; (got = ogg_stream_packetout(&os, &packet)) != 0;)
                if (got > 0)
                    result.most = std::max(result.most, (size_t)packet.bytes);
            size_t open = 0;
            for (long l = os.lacing_packet; l < os.lacing_fill; l++)
                open += (size_t)(os.lacing_vals[l] & 0xff);
            result.most = std::max(result.most, open);
        }
    }
    for (auto& stream : streams)
        ogg_stream_clear(&stream.second);
    ogg_sync_clear(&oy);
    return result;
}

// A packet run's stream plays as soon as its open returns (--at-once),
// rather than 10 s later, once its reader has read all it reads ahead.
bool g_playAtOnce = false;

bool RunPacket(const std::string& name, int stallms)
{
    // "local-<kind>": the same body opened from memory, as a local file.
    const bool frommemory = name.compare(0, 6, "local-") == 0;
    const std::string kind = frommemory ? name.substr(6) : name;
    g_tagged = PacketOgg(kind);
    if (g_tagged.empty()) {
        printf("%s: no such kind, or the encoder failed\n", kind.c_str());
        return false;
    }
    // Filtered in memory after the stream's figures are taken (what it
    // frees would stay with the process and hide the stream's growth).
    char filtered[160];
    const auto filterInMemory = [&filtered] {
        const InMemory inmemory = FilterInMemory(g_tagged);
        snprintf(filtered, sizeof(filtered), "; in memory, libogg over the filter's output held at most %.1f KB of "
                 "one packet, the filter's TooLarge %s", (double)inmemory.most / 1024.0,
                 inmemory.tooLarge ? "true" : "false");
    };
    const double bodymb = (double)g_tagged.size() / (1024.0 * 1024.0);
    SoundTest::HttpTestServer server(Route);
    SNDX_STREAM* local = StartWithLocalStream(32, stallms);
    if (!local)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // What making the body freed goes back to the system first, so that
    // the stream's growth does not hide in it.
    malloc_trim(0);
    const double base = ResidentMb();
    const Clock::time_point opening = Clock::now();
    SNDX_STREAM* stream = frommemory ? SNDX_Stream_Open((const char*)g_tagged.data(), SNDX_LOADMEMORY, 0, (int)g_tagged.size())
                                : SNDX_Stream_Open(server.Url("/whole.ogg").c_str(), 0, 0, 0);
    const double openseconds = Since(opening);
    if (!stream) {
        const int error = SNDX_GetError();
        const double after = ResidentMb() - base;
        filterInMemory();
        printf("%-12s body %.1f MB: the open failed after %.2f s with error %d; memory +%.1f MB after it%s\n",
               name.c_str(), bodymb, openseconds, error, after, filtered);
        fflush(stdout);
        SNDX_Stream_Close(local);
        SNDX_Close();
        return true;
    }
    if (g_playAtOnce) {
        printf("%-12s body %.1f MB, open %.2f s (%d Hz, %d channels), played at once%s\n", name.c_str(), bodymb,
               openseconds, stream->frequency, stream->channels,
               SNDX_NetStream_Failed(stream) ? ", its body already ended failed" : "");
    } else {
        double opened = 0.0;
        while (Since(opening) < 10.0) {
            opened = std::max(opened, ResidentMb() - base);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const double at10 = ResidentMb() - base;
        SNDX_NetStream_WaitingTags(stream);
        const size_t held = SNDX_NetStream_OggHeldBytes(stream);
        // Printed before the play, which may not end well.
        printf("%-12s body %.1f MB, open %.2f s (%d Hz, %d channels); opened, not played: memory +%.1f MB at 10 s (at "
               "most +%.1f MB), its decoder holds %.1f KB%s\n",
               name.c_str(), bodymb, openseconds, stream->frequency, stream->channels, at10, opened,
               (double)held / 1024.0, SNDX_NetStream_Failed(stream) ? ", its body already ended failed" : "");
    }
    fflush(stdout);
    Ending ending;
    SNDX_Stream_SetEndCallback(stream, OnEnd, &ending);
    SNDX_Stream_Play(SNDX_FREE, stream);
    const Clock::time_point start = Clock::now();
    double largest = 0.0;
    while (!ending.ended && Since(start) < 60.0) {
        largest = std::max(largest, ResidentMb() - base);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    char end[160];
    if (ending.ended)
        snprintf(end, sizeof(end), "ended %.1f s after play", std::chrono::duration<double>(ending.at - start).count());
    else
        snprintf(end, sizeof(end), "still playing after %.0f s, at position %u", Since(start),
                 SNDX_Stream_GetPosition(stream));
    static const char* const failures[] = {"", ", ended failed (the body broke off)",
                                           ", ended failed (a packet past its bound)",
                                           ", ended failed (out of memory)",
                                           ", ended failed (a link in another format)"};
    const int failure = SNDX_NetStream_Failure(stream);
    // Its reader has ended with the stream.
    SNDX_NetStream_WaitingTags(stream);
    const size_t heldend = SNDX_NetStream_OggHeldBytes(stream);
    filterInMemory();
    const Clock::time_point closing = Clock::now();
    SNDX_Stream_Close(stream);
    const double closems = Since(closing) * 1000.0;
    printf("%-12s played: at most +%.1f MB, %s (%s)%s, its decoder holding %.1f KB; Close %.1f ms%s\n", name.c_str(),
           largest, end, g_sound.c_str(), failure >= 0 && failure <= 4 ? failures[failure] : ", ended failed",
           (double)heldend / 1024.0, closems, filtered);
    fflush(stdout);
    SNDX_Stream_Close(local);
    SNDX_Close();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int stallms = 10000;
    double limit = 40.0;
    int repeat = 1;
    int many = 0;
    double closeat = 3.0;
    std::string tags;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--stall") == 0 && i + 1 < argc)
            stallms = atoi(argv[++i]);
        else if (strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = atof(argv[++i]);
        else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeat = atoi(argv[++i]);
        else if (strcmp(argv[i], "--many") == 0 && i + 1 < argc)
            many = atoi(argv[++i]);
        else if (strcmp(argv[i], "--close") == 0 && i + 1 < argc)
            closeat = atof(argv[++i]);
        else if (strcmp(argv[i], "--tags") == 0 && i + 1 < argc)
            tags = argv[++i];
        else if (strcmp(argv[i], "--at-once") == 0)
            g_playAtOnce = true;
        else
            positional.push_back(argv[i]);
    }
    const std::vector<std::string> kinds = Split(positional.size() > 0 ? positional[0] : "trickle,zeros,silent,slow");
    const std::vector<std::string> formats = Split(positional.size() > 1 ? positional[1] : "mp3,ogg");
    const std::vector<std::string> runs = Split(positional.size() > 2 ? positional[2] : "calls,stop,shutdown");

    g_mpeg = MpegTest::Encode(MpegTest::TestSignal(44100 * 10, 2, 44100), 2, {3, 44100, MpegTest::Stereo::Joint, 128, 4});
    g_ogg = ReadFile(std::string(KB2_SOURCE_DIR) + "/data/music/attic_gramophone.ogg");
    if (g_ogg.empty()) {
        printf("the attic music is missing\n");
        return 1;
    }
    PrintLoadAverage();
    bool ok = true;
    if (many > 0 || !tags.empty()) {
        g_many = g_mpeg;
        g_icy = g_mpeg;
        for (int r = 0; r < repeat; r++) {
            if (many > 0)
                ok = RunMany(many, closeat, stallms) && ok;
            for (const std::string& kind : Split(tags))
                ok = (kind.compare(0, 6, "header") == 0 || kind.compare(0, 5, "large") == 0 ? RunHeader(kind, stallms)
                      : kind.compare(0, 6, "packet") == 0 || kind.compare(0, 5, "setup") == 0
                              || kind.compare(0, 8, "samelink") == 0 || kind.compare(0, 6, "forged") == 0
                              || kind == "oggplain"
                              || kind.compare(0, 4, "rate") == 0 || kind.compare(0, 4, "link") == 0
                              || kind.compare(0, 6, "local-") == 0
                          ? RunPacket(kind, stallms)
                          : RunTags(kind, stallms))
                     && ok;
        }
        return ok ? 0 : 1;
    }
    for (int r = 0; r < repeat; r++)
        for (const std::string& kind : kinds)
            for (const std::string& format : formats)
                for (const std::string& run : runs)
                    ok = RunOne(kind, format, run, stallms, limit) && ok;
    return ok ? 0 : 1;
}
