// Values an internet stream takes from its server's bytes, each given a
// size past its bound by a server on 127.0.0.1: how the open ends (its
// error and time), what the process holds once it is open (the heap in use
// and the resident memory, from before the open), and, played, the most
// resident memory and how the stream ends (failed, and why). One run a kind:
//
//   plain        10 s of MPEG audio (128 kbit/s, made with libmp3lame), its
//                length announced: what the others are measured against
//   headline     the same, its status line 8191 characters long and
//                "icy-metaint: 1" after it on the same line
//   headtags     the same, its head with 250 "icy-name" fields of 8180
//                characters
//   redirect     a redirect to the same whose path is 1023 characters long
//   junk<K>      the same with K KB of zeros between the frame nearest its
//                middle and the next ("junkfirst<K>": before its first
//                frame)
//   rate         5 s at 44100 Hz, then 10 s at 48000 Hz
//   bos<N>       17 s of Ogg Vorbis (a tone) whose first link begins with
//                the first pages of N other logical streams, each empty
//                ("bos0": the tone alone); "boslater<N>": 5 s of the
//                tone, then a link of 12 s so begun
//   links<N>     N chained Ogg links of a tenth of a second each
//
// Usage: soundlib_netbounds KIND[,KIND...] [--play S] (S: at most S seconds
// of play, 60 by default).
#include "bench/LoadAverage.h"
#include "bench/StreamMeasures.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MpegCodecs.h"
#include "tools/soundmaker/OggEncoder.h"

#include <ogg/ogg.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The answer the server gives: a redirect first when `redirect` is set.
std::string g_head;
std::vector<uint8_t> g_body;
std::string g_redirect;
std::string g_sound;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double HeapMb()
{
    return (double)mallinfo2().uordblks / (1024.0 * 1024.0);
}

std::vector<uint8_t> Mpeg(int seconds, int rate)
{
    return MpegTest::Encode(MpegTest::TestSignal(rate * seconds, 2, rate), 2, {3, rate, MpegTest::Stereo::Joint, 128, 4});
}

std::vector<uint8_t> ToneOgg(int frames, int serial)
{
    std::vector<float> samples((size_t)frames * 2);
    for (int i = 0; i < frames; i++)
        samples[(size_t)i * 2] = samples[(size_t)i * 2 + 1] = 0.3f * (float)std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
    return SoundMaker::EncodeOgg(samples, 2, 44100, 0.3f, {}, serial);
}

std::string Plain(const char* type, size_t length)
{
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nContent-Length: " + std::to_string(length)
           + "\r\n\r\n";
}

bool Make(const std::string& kind)
{
    g_redirect.clear();
    g_sound = "10 s of sound";
    const char* mp3 = "audio/mpeg";
    if (kind == "plain" || kind == "headline" || kind == "headtags" || kind == "redirect") {
        g_body = Mpeg(10, 44100);
        g_head = Plain(mp3, g_body.size());
        if (kind == "headline") {
            std::string status = "HTTP/1.1 200 OK";
            status.resize(8191, ' ');
            g_head = status + "icy-metaint: 1\r\nContent-Type: audio/mpeg\r\n\r\n";
        } else if (kind == "headtags") {
            std::string fields;
            for (int i = 0; i < 250; i++)
                fields += "icy-name: " + std::string(8180, 'n') + "\r\n";
            g_head = "HTTP/1.1 200 OK\r\n" + fields + Plain(mp3, g_body.size()).substr(17);
        } else if (kind == "redirect") {
            g_redirect = "/song.mp3?";
            g_redirect.resize(1023, 'x');
        }
        return true;
    }
    if (kind.compare(0, 4, "junk") == 0) {
        const bool first = kind.compare(0, 9, "junkfirst") == 0;
        const long kb = atol(kind.c_str() + (first ? 9 : 4));
        const std::vector<uint8_t> song = Mpeg(10, 44100);
        size_t at = 0;
        if (!first) {
            SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
            int body = 0;
            while (at < song.size() / 2 && SNDX_MPEG_DecodeHeader(state, song.data() + at, nullptr, nullptr, &body))
                at += 4 + (size_t)body;
            SNDX_MPEG_FreeState(state);
        }
        g_body.assign(song.begin(), song.begin() + (long)at);
        g_body.insert(g_body.end(), (size_t)kb * 1024, 0);
        g_body.insert(g_body.end(), song.begin() + (long)at, song.end());
        g_head = Plain(mp3, g_body.size());
        return kb > 0;
    }
    if (kind == "rate") {
        g_body = Mpeg(5, 44100);
        const std::vector<uint8_t> other = Mpeg(10, 48000);
        g_body.insert(g_body.end(), other.begin(), other.end());
        g_head = Plain(mp3, g_body.size());
        g_sound = "5 s of sound at 44100 Hz, then 10 s at 48000 Hz";
        return true;
    }
    if (kind.compare(0, 3, "bos") == 0) {
        const bool later = kind.compare(0, 8, "boslater") == 0;
        const long n = atol(kind.c_str() + (later ? 8 : 3));
        g_body.clear();
        if (later)
            g_body = ToneOgg(44100 * 5, 2);
        for (long i = 0; i < n; i++) {
            std::vector<uint8_t> page(27, 0);
            memcpy(page.data(), "OggS", 4);
            page[5] = 2;
            const uint32_t serial = (uint32_t)(i + 100);
            for (int b = 0; b < 4; b++)
                page[14 + (size_t)b] = (uint8_t)(serial >> (8 * b));
            ogg_page p{page.data(), 27, page.data() + 27, 0};
            ogg_page_checksum_set(&p);
            g_body.insert(g_body.end(), page.begin(), page.end());
        }
        const std::vector<uint8_t> tone = ToneOgg(44100 * (later ? 12 : 17), 1);
        g_body.insert(g_body.end(), tone.begin(), tone.end());
        g_head = Plain("application/ogg", g_body.size());
        g_sound = later ? "5 s of sound, then a link of 12 s" : "17 s of sound";
        return n >= 0 && kind.size() > (later ? 8 : 3);
    }
    if (kind.compare(0, 5, "links") == 0) {
        const long n = atol(kind.c_str() + 5);
        const std::vector<uint8_t> a = ToneOgg(4410, 1);
        const std::vector<uint8_t> b = ToneOgg(4410, 2);
        g_body.clear();
        for (long i = 0; i < n; i++)
            g_body.insert(g_body.end(), (i % 2 ? b : a).begin(), (i % 2 ? b : a).end());
        g_head = Plain("application/ogg", g_body.size());
        char sound[64];
        snprintf(sound, sizeof(sound), "%.1f s of sound", (double)n / 10.0);
        g_sound = sound;
        return n > 0;
    }
    return false;
}

void Route(const SoundTest::HttpRequest& request, SoundTest::HttpTestServer& server, int socket)
{
    // As a server answers a request it cannot read.
    if (request.Header("Host").empty()) {
        SoundTest::HttpTestServer::Send(socket, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (!g_redirect.empty() && request.path == "/song") {
        SoundTest::HttpTestServer::Send(socket, "HTTP/1.1 302 Found\r\nLocation: " + g_redirect + "\r\n\r\n");
        return;
    }
    SoundTest::HttpTestServer::Send(socket, g_head);
    SoundTest::HttpTestServer::Send(socket, g_body.data(), g_body.size());
    while (!server.Stopping())
        server.Pause(100);
}

void Run(const std::string& kind, double playlimit)
{
    if (!Make(kind)) {
        printf("%s: no such kind\n", kind.c_str());
        return;
    }
    SoundTest::HttpTestServer server(Route);
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    if (!SNDX_Init(44100, 32, 0)) {
        printf("SNDX_Init failed: %d\n", SNDX_GetError());
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double resident = ResidentMb();
    const double heap = HeapMb();
    const double bodymb = (double)g_body.size() / (1024.0 * 1024.0);
    const Clock::time_point opening = Clock::now();
    SNDX_STREAM* stream = SNDX_Stream_Open(server.Url("/song").c_str(), 0, 0, 0);
    const double openseconds = Since(opening);
    if (!stream) {
        printf("%-14s body %.1f MB: the open failed after %.2f s with error %d (last socket error %d); heap +%.2f MB\n",
               kind.c_str(), bodymb, openseconds, SNDX_GetError(), SNDX_Net_GetLastError(), HeapMb() - heap);
        fflush(stdout);
        SNDX_Close();
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double heapopened = HeapMb() - heap;
    const double opened = ResidentMb() - resident;
    const int frequency = stream->frequency;
    Ending ending;
    SNDX_Stream_SetEndCallback(stream, OnEnd, &ending);
    SNDX_Stream_Play(SNDX_FREE, stream);
    const Clock::time_point start = Clock::now();
    double largest = 0.0;
    while (!ending.ended && Since(start) < playlimit) {
        largest = std::max(largest, ResidentMb() - resident);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    char end[96];
    if (ending.ended)
        snprintf(end, sizeof(end), "ended %.1f s after play", std::chrono::duration<double>(ending.at - start).count());
    else
        snprintf(end, sizeof(end), "still playing after %.0f s", Since(start));
    static const char* const reasons[] = {"", "broken", "too large", "memory", "format"};
    const int failure = SNDX_NetStream_Failure(stream);
    char failed[48] = "";
    if (SNDX_NetStream_Failed(stream))
        snprintf(failed, sizeof(failed), ", ended failed (%s)", failure >= 0 && failure <= 4 ? reasons[failure] : "?");
    printf("%-14s body %.1f MB: open %.2f s at %d Hz; opened: heap +%.2f MB, resident +%.1f MB; played: at most "
           "+%.1f MB, %s (%s)%s\n",
           kind.c_str(), bodymb, openseconds, frequency, heapopened, opened, largest, end, g_sound.c_str(), failed);
    fflush(stdout);
    SNDX_Stream_Close(stream);
    SNDX_Close();
}

}  // namespace

int main(int argc, char** argv)
{
    double playlimit = 60.0;
    std::vector<std::string> kinds;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--play") == 0 && i + 1 < argc) {
            playlimit = atof(argv[++i]);
            continue;
        }
        std::stringstream in(argv[i]);
        for (std::string kind; std::getline(in, kind, ',');)
            kinds.push_back(kind);
    }
    if (kinds.empty()) {
        printf("usage: soundlib_netbounds KIND[,KIND...] [--play S]\n"
               "kinds: plain, headline, headtags, redirect, junk<K>, junkfirst<K>, rate, bos<N>, boslater<N>, links<N>\n");
        return 1;
    }
    PrintLoadAverage();
    for (const std::string& kind : kinds)
        Run(kind, playlimit);
    PrintLoadAverage();
    return 0;
}
