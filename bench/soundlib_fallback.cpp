// Local files opened by name (SNDX_Stream_Open of a path) whose headers
// claim a rate or a channel count no channel plays, and files of the kinds
// the system decoder (the DirectShow fallback, GStreamer) is there for with
// such headers: each opened in a process of its own, which may die. For
// each: how the process ends (a signal kills it), the open's error, its
// time, the process's resident memory growth over the open, which reader
// took the file, the stream's rate, and, played (at most --play S seconds,
// 5 by default), how the stream ends.
//
// Usage: soundlib_fallback [--play S] [NAME...]  (NAME: run only the cases
// whose name contains it)
#include "bench/LoadAverage.h"
#include "bench/StreamMeasures.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FallbackFiles.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace SoundTest;

namespace {

using Clock = std::chrono::steady_clock;

// The name is both printed and matched against the command-line filters. The bytes are written to
// a file ending in suffix. nonblocking adds SNDX_NONBLOCKING to the open.
struct Case {
    std::string name;
    ByteVector bytes;
    const char* suffix;
    bool nonblocking;
};

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

const char* ReaderName(int reader)
{
    // Any reader index outside 0..SNDX_READER_COUNT-1 prints as "?".
    static const char* names[] = {"bank", "AIFF", "Ogg", "MPEG", "WAV", "WMA", "DirectShow"};
    return reader >= 0 && reader < SNDX_READER_COUNT ? names[reader] : "?";
}

// Runs in the child: prints one line and exits.
[[noreturn]] void Measure(const std::string& path, bool nonblocking, double play)
{
    // This runs in the forked child. Every path leaves through std::_Exit, and exit code 3 marks a
    // failed init, which the parent prints as "exit 3".
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    if (!SNDX_Init(44100, 32, 0)) {
        std::printf("init failed %d\n", SNDX_GetError());
        std::fflush(stdout);
        std::_Exit(3);
    }
    // Resident memory is sampled just before the open and again after it, so the difference covers
    // only the open (and, when nonblocking, its wait).
    const double before = ResidentMb();
    const Clock::time_point start = Clock::now();
    // Every case is opened as signed 16-bit mono; only the nonblocking flag varies.
    const unsigned mode = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED | (nonblocking ? (unsigned)SNDX_NONBLOCKING : 0u);
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), mode, 0, 0);
    int error = SNDX_GetError();
    // Open state 1 is polled every millisecond. Any state other than 0 after that is counted as a
    // failed open, and the stream is closed and reported as SNDX_ERR_FILE_FORMAT.
    if (stream && nonblocking) {
        while (SNDX_Stream_GetOpenState(stream) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (SNDX_Stream_GetOpenState(stream) != 0) {
            SNDX_Stream_Close(stream);
            stream = nullptr;
            error = SNDX_ERR_FILE_FORMAT;
        }
    }
    const double opened = Seconds(start, Clock::now());
    const double grown = ResidentMb() - before;
    // The error column shows 0 whenever a stream exists, whatever SNDX_GetError returned.
    std::printf("error %2d  %6.3f s  %+6.1f MB", stream ? 0 : error, opened, grown);
    // A failed open ends the line here with exit code 0, so the parent adds nothing more.
    if (!stream) {
        std::printf("\n");
        std::fflush(stdout);
        SNDX_Close();
        std::_Exit(0);
    }
    std::printf("  %-10s %11d Hz %d ch %7d ms", ReaderName(stream->reader), stream->frequency, stream->channels,
                SNDX_Stream_GetLengthMs(stream));
    // The open's results are flushed before playing, so they reach the output even if the child
    // dies during playback.
    std::fflush(stdout);
    Ending ending;
    SNDX_Stream_SetEndCallback(stream, OnEnd, &ending);
    const Clock::time_point played = Clock::now();
    if (SNDX_Stream_Play(SNDX_FREE, stream) < 0) {
        std::printf("  play failed %d\n", SNDX_GetError());
    } else {
        // The stream is updated every 10 ms until the end callback fires or play seconds pass;
        // with the default of 5 that is at most about 500 updates.
        while (!ending.ended && Seconds(played, Clock::now()) < play) {
            SNDX_Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ending.ended)
            std::printf("  ended after %.2f s\n", Seconds(played, ending.at));
        else
            std::printf("  playing after %.1f s\n", play);
    }
    // std::_Exit does not flush stdio buffers, so output is flushed first.
    std::fflush(stdout);
    SNDX_Stream_Close(stream);
    SNDX_Close();
    std::_Exit(0);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const ByteVector ogg = EncodeOgg(Signal(44100 * 2, 2), 2, 44100, {}, 11);
    // 44100 is the header's own rate. 2147483647 and 4294967295 are the largest signed and
    // unsigned 32-bit values, and 2147483648 lies just past the signed range.
    for (uint32_t rate : {44100u, 705600u, 705601u, 1000000000u, 2147483647u, 2147483648u, 4294967295u, 0u})
        cases.push_back({"ogg rate " + std::to_string(rate), WithRate(ogg, rate, 11), ".ogg", false});
    // This is the only nonblocking case, and it drives the polling path in Measure.
    cases.push_back({"ogg rate 2147483648 nonblocking", WithRate(ogg, 2147483648u, 11), ".ogg", true});
    const ByteVector link = EncodeOgg(Signal(44100, 2), 2, 44100, {}, 12);
    // Each entry overwrites one identification byte, at offset at, of the second link with value.
    // That link is appended to the unchanged first link, so the bad header only appears after a
    // valid first link.
    const struct {
        const char* what;
        int at;
        uint32_t value;
    } later[] = {{"rate 0", 12, 0},          {"0 channels", 11, 0}, {"3 channels", 11, 3},
                 {"6 channels", 11, 6},      {"255 channels", 11, 255}, {"version 1", 7, 1},
                 {"framing 0", 29, 0},       {"block sizes 0x00", 28, 0x00}};
    for (const auto& l : later)
        cases.push_back({std::string("ogg chained, later link ") + l.what,
                         Concat(ogg, WithIdentificationByte(link, l.at, l.value, 12)), ".ogg", false});
    // These are real encodings with 3, 6 and 8 channels rather than patched headers.
    for (int channels : {3, 6, 8})
        cases.push_back({"ogg vorbis " + std::to_string(channels) + " channels",
                         EncodeOgg(Signal(44100, channels), channels, 44100), ".ogg", false});
    // WavShape's first argument is the WAVE format tag: 1 is PCM, 3 is IEEE float and 0xFFFE is
    // extensible.
    for (uint32_t rate : {705601u, 1000000000u, 2147483648u, 4294967295u, 0u})
        cases.push_back({"wav rate " + std::to_string(rate), WavShape(1, 1, rate, 16), ".wav", false});
    // Vorbis behind the first page of another stream: multiplexed, or a
    // later link of a chained file that begins with another codec.
    for (uint32_t rate : {44100u, 705601u, 2147483648u}) {
        // Other first pages come before the Vorbis pages, so the Vorbis stream is not the first
        // one in the file.
        cases.push_back({"ogg muxed, vorbis rate " + std::to_string(rate),
                         WithOtherFirstPages(WithRate(ogg, rate, 11), 1, 0), ".ogg", false});
        // A Speex link comes first, and the Vorbis link with the patched rate follows it.
        cases.push_back({"ogg chained speex, then vorbis rate " + std::to_string(rate),
                         Concat(OggSpeex(8000, 1, 20), WithRate(link, rate, 12)), ".ogg", false});
    }
    // What the fallback is there for.
    for (uint32_t rate : {8000u, 0u, 705601u, 2147483648u, 4294967295u})
        cases.push_back({"speex rate " + std::to_string(rate), OggSpeex(rate, 1), ".spx", false});
    for (uint32_t channels : {0u, 2u, 255u})
        cases.push_back({"speex " + std::to_string(channels) + " channels", OggSpeex(8000, channels), ".spx", false});
    for (uint32_t rate : {44100u, 0u, 705601u, 1048575u})
        cases.push_back({"flac rate " + std::to_string(rate), NativeFlac(rate, 2), ".flac", false});
    for (uint32_t rate : {44100u, 0u, 705601u, 1048575u})
        cases.push_back({"oggflac rate " + std::to_string(rate), OggFlac(rate, 2), ".oga", false});
    for (uint32_t rate : {48000u, 0u, 2147483648u, 4294967295u})
        cases.push_back({"opus rate " + std::to_string(rate), OggOpus(rate, 2), ".opus", false});
    for (unsigned channels : {0u, 6u, 255u})
        cases.push_back({"opus " + std::to_string(channels) + " channels", OggOpus(48000, channels), ".opus", false});
    for (uint32_t rate : {44100u, 0u, 705601u, 2147483648u, 4294967295u})
        cases.push_back({"wav 24-bit rate " + std::to_string(rate), WavShape(1, 2, rate, 24), ".wav", false});
    for (unsigned channels : {6u, 0u, 255u})
        cases.push_back({"wav 24-bit " + std::to_string(channels) + " channels", WavShape(1, channels, 44100, 24),
                         ".wav", false});
    for (uint32_t rate : {44100u, 0u, 2147483648u, 4294967295u})
        cases.push_back({"wav 6 channels rate " + std::to_string(rate), WavShape(1, 6, rate, 16), ".wav", false});
    for (unsigned channels : {255u})
        cases.push_back({"wav 16-bit " + std::to_string(channels) + " channels", WavShape(1, channels, 44100, 16),
                         ".wav", false});
    for (uint32_t rate : {44100u, 0u, 2147483648u})
        cases.push_back({"wav float rate " + std::to_string(rate), WavShape(3, 2, rate, 32), ".wav", false});
    for (uint32_t rate : {44100u, 2147483648u})
        cases.push_back({"wav extensible 6 ch rate " + std::to_string(rate), WavShape(0xFFFE, 6, rate, 16), ".wav",
                         false});
    return cases;
}

}  // namespace

int main(int argc, char** argv)
{
    // The child processes inherit these settings because they are set before any fork.
    // SDL_AUDIODRIVER=dummy selects SDL's dummy audio driver.
    setenv("KB2_HEADLESS", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    double play = 5.0;
    std::vector<std::string> wanted;
    // --play followed by a value sets the playback limit, and a non-number gives 0. A trailing
    // --play with no value, like any other argument, becomes a substring filter.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc)
            play = std::atof(argv[++i]);
        else
            wanted.push_back(argv[i]);
    }
    // mkdtemp replaces the XXXXXX in place. If it fails, the program returns 1.
    char folder[] = "/tmp/soundlib_fallback.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    int number = 0;
    for (const Case& c : Cases()) {
        // With no filters every case runs; otherwise a case runs if any filter is found in its
        // name.
        bool selected = wanted.empty();
        for (const std::string& w : wanted)
            selected = selected || c.name.find(w) != std::string::npos;
        if (!selected)
            continue;
        // Only selected cases take a number, and the suffix keeps each file's extension.
        const std::string path = std::string(folder) + "/case" + std::to_string(number++) + c.suffix;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 1;
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        std::printf("%-42s ", c.name.c_str());
        // Flushing before fork keeps the child from inheriting the unflushed name and printing it
        // a second time.
        std::fflush(stdout);
        const Clock::time_point start = Clock::now();
        const pid_t child = fork();
        if (child == 0)
            Measure(path, c.nonblocking, play);
        int status = 0;
        // The child is polled every 5 ms. After play + 30 seconds (35 by default) it is killed
        // with SIGKILL and reaped; the status then reports that signal, so the DIED line follows
        // too.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (Seconds(start, Clock::now()) > play + 30) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                std::printf("  (killed: no end after %.0f s)", play + 30);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A clean exit 0 prints nothing here, because the child has already finished its own line.
        if (WIFSIGNALED(status))
            std::printf("  DIED: signal %d (%s) after %.2f s\n", WTERMSIG(status), strsignal(WTERMSIG(status)),
                        Seconds(start, Clock::now()));
        else if (WEXITSTATUS(status) != 0)
            std::printf("  exit %d\n", WEXITSTATUS(status));
        std::fflush(stdout);
        // Each case's file is removed whatever the outcome; rmdir at the end removes the folder
        // only if it is empty.
        std::remove(path.c_str());
    }
    rmdir(folder);
    PrintLoadAverage();
    return 0;
}
