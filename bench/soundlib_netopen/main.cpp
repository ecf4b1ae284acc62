// Figures of internet opens with the library's own time-outs, against
// servers on 127.0.0.1 that this program starts (and host lookups it holds
// unanswered). Each run takes as long as the time-outs it meets.
//
//   soundlib_netopen queue KIND COUNT [BOUNDMS]
//       COUNT non-blocking opens of KIND, then a non-blocking open of a
//       local WAV file: how long the local open took to be ready, and when
//       each internet open ended, from its call (with BOUNDMS, the whole
//       open's time limit in place of its 130 s). COUNT 0: the local open
//       alone.
//   soundlib_netopen one KIND [nonblocking] [CLOSEMS]
//       One open of KIND: how long it took, how it ended and its codes;
//       with CLOSEMS (non-blocking) the library is shut down that long
//       after the call instead, and the shut-down's time is printed.
//   soundlib_netopen close KIND COUNT DELAYMS
//       COUNT non-blocking opens of KIND, each closed DELAYMS after the
//       calls: the longest close (the wait for an open to let go of its
//       stream) and the shut-down after them.
//
// KIND: silent (takes the connection, never answers: the head's stall
// time-out), connect (never takes the connection: the connect time-out),
// lookup (a host name never answered: the lookup's limit), trickle (a body
// without frames, a byte every 5 s: the whole open's limit), refused, 404.
#include "bench/LoadAverage.h"
#include "bench/soundlib_netopen/HeldLookups.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace SoundTest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TRICKLE_MS = 5000;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double>(to - from).count();
}

void Route(const HttpRequest& request, HttpTestServer& server, int socket)
{
    if (request.path == "/silent") {
        server.Pause(INT_MAX);
    } else if (request.path == "/trickle") {
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
        // Enough at once to end the pre-buffering, then a byte at a time.
        HttpTestServer::Send(socket, std::string(20000, '\0'));
        const char zero = 0;
        while (!server.Stopping() && HttpTestServer::Send(socket, &zero, 1))
            server.Pause(TRICKLE_MS);
    } else {
        HttpTestServer::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
}

// The servers of one run, and the URL of each kind.
class Servers {
public:
    Servers() : m_http(Route), m_closedPort(UnusedPort()) {}
    ~Servers()
    {
        if (m_held)
            ReleaseLookups();
    }
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    // The URL of a kind, or "" for an unknown kind.
    std::string Url(const std::string& kind)
    {
        if (kind == "silent" || kind == "trickle")
            return m_http.Url("/" + kind);
        if (kind == "404")
            return m_http.Url("/missing");
        if (kind == "connect")
            return "http://127.0.0.1:" + std::to_string(m_full.Port()) + "/";
        if (kind == "refused")
            return "http://127.0.0.1:" + std::to_string(m_closedPort) + "/";
        if (kind == "lookup") {
            if (!m_held)
                HoldLookups();
            m_held = true;
            return "http://radio.example/";
        }
        return "";
    }

private:
    HttpTestServer m_http;
    FullListener m_full;
    int m_closedPort;
    bool m_held = false;
};

// One non-blocking open: its call's time and, from its callback, its end.
struct Timed {
    SNDX_STREAM* stream = nullptr;
    Clock::time_point called;
    std::atomic<bool> ended{false};
    Clock::time_point end;
    std::atomic<int> error{0};

    void Open(const std::string& name)
    {
        called = Clock::now();
        stream = SNDX_Stream_Open(name.c_str(), SNDX_NONBLOCKING, 0, 0);
        if (stream)
            SNDX_Stream_SetOpenCallback(stream, Ended, this);
    }
    static void Ended(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        Timed* timed = (Timed*)data;
        // The library's last error is one for all threads: the open that
        // ended last may have set it.
        timed->error = SNDX_GetError();
        timed->end = Clock::now();
        timed->ended = true;
    }
    void Wait() const
    {
        while (stream && !ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const char* State() const
    {
        switch (SNDX_Stream_GetOpenState(stream)) {
        case 0:
            return "opened";
        case 2:
            return "failed";
        default:
            return "still opening";
        }
    }
};

void Queue(const std::string& kind, const std::string& url, int count, int boundms)
{
    TempFolder folder;
    const std::string local = folder.Write("local.wav", Wav16(Ramp(44100)));
    SNDX_NetStream_SetOpenTimeout(boundms);
    std::vector<std::unique_ptr<Timed>> internet;
    for (int i = 0; i < count; i++) {
        internet.emplace_back(new Timed);
        internet.back()->Open(url);
    }
    Timed file;
    file.Open(local);
    file.Wait();
    printf("local file behind %d %s open(s): %s after %.3f s\n", count, kind.c_str(), file.State(),
           Seconds(file.called, file.end));
    for (size_t i = 0; i < internet.size(); i++) {
        const Timed& open = *internet[i];
        open.Wait();
        printf("  %s open %zu: %s %.2f s after its call, error %d\n", kind.c_str(), i + 1, open.State(),
               Seconds(open.called, open.end), open.error.load());
    }
    SNDX_Stream_Close(file.stream);
    for (const auto& open : internet)
        SNDX_Stream_Close(open->stream);
}

void One(const std::string& kind, const std::string& url, bool nonblocking, int closems)
{
    if (closems >= 0) {
        Timed open;
        open.Open(url);
        std::this_thread::sleep_for(std::chrono::milliseconds(closems));
        const Clock::time_point closing = Clock::now();
        SNDX_Close();
        printf("%s: shut down %.2f s after the call, which took %.3f s\n", kind.c_str(), Seconds(open.called),
               Seconds(closing));
        return;
    }
    if (nonblocking) {
        Timed open;
        open.Open(url);
        open.Wait();
        printf("%s (without blocking): %s after %.2f s, error %d, socket error %d\n", kind.c_str(), open.State(),
               Seconds(open.called, open.end), open.error.load(), SNDX_Net_GetLastError());
        SNDX_Stream_Close(open.stream);
    } else {
        const Clock::time_point called = Clock::now();
        SNDX_STREAM* stream = SNDX_Stream_Open(url.c_str(), 0, 0, 0);
        const int error = SNDX_GetError();
        printf("%s: %s after %.2f s, error %d, socket error %d\n", kind.c_str(), stream ? "opened" : "failed",
               Seconds(called), error, SNDX_Net_GetLastError());
        SNDX_Stream_Close(stream);
    }
}

void CloseWhileOpening(const std::string& kind, const std::string& url, int count, int delayms)
{
    std::vector<std::unique_ptr<Timed>> opens;
    for (int i = 0; i < count; i++) {
        opens.emplace_back(new Timed);
        opens.back()->Open(url);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayms));
    double longest = 0.0;
    int ended = 0;
    std::string errors;
    const Clock::time_point closing = Clock::now();
    for (const auto& open : opens) {
        if (open->ended) {
            ended++;
            errors += " " + std::to_string(open->error.load());
        }
        const Clock::time_point start = Clock::now();
        SNDX_Stream_Close(open->stream);
        longest = std::max(longest, Seconds(start));
    }
    const double all = Seconds(closing);
    const Clock::time_point shutdown = Clock::now();
    SNDX_Close();
    printf("%d %s opens closed %d ms after their calls (%d had ended, errors:%s): longest close %.3f s, all %.3f s, "
           "shut-down %.3f s\n",
           count, kind.c_str(), delayms, ended, errors.c_str(), longest, all, Seconds(shutdown));
}

int Usage()
{
    fprintf(stderr, "usage: soundlib_netopen queue KIND COUNT [BOUNDMS]\n"
                    "       soundlib_netopen one KIND [nonblocking] [CLOSEMS]\n"
                    "       soundlib_netopen close KIND COUNT DELAYMS\n"
                    "KIND: silent, connect, lookup, trickle, refused, 404\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode = args.empty() ? "" : args[0];
    if (!(args.size() >= 3 && mode == "queue") && !(args.size() >= 2 && mode == "one")
        && !(args.size() == 4 && mode == "close"))
        return Usage();
    const std::string& kind = args[1];
    Servers servers;
    const std::string url = servers.Url(kind);
    if (url.empty())
        return Usage();
    if (!SNDX_SetOutput(SNDX_OUTPUT_NOSOUND) || !SNDX_Init(44100, 32, 0)) {
        fprintf(stderr, "the sound library did not start (error %d)\n", SNDX_GetError());
        return 1;
    }
    PrintLoadAverage();
    if (mode == "queue") {
        Queue(kind, url, atoi(args[2].c_str()), args.size() > 3 ? atoi(args[3].c_str()) : 0);
    } else if (mode == "one") {
        const bool nonblocking = args.size() > 2 && args[2] == "nonblocking";
        const size_t at = nonblocking ? 3 : 2;
        One(kind, url, nonblocking, args.size() > at ? atoi(args[at].c_str()) : -1);
    } else {
        CloseWhileOpening(kind, url, atoi(args[2].c_str()), atoi(args[3].c_str()));
    }
    // After a shut-down of its own a run's call does nothing.
    SNDX_Close();
    return 0;
}
