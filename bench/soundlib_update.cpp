// The cost of one SNDX_Update with many open streams that do not play:
// the library on the update-driven output (type 13, no threads), N local
// streams opened from memory (a short 8000 Hz WAV, so that 4000 buffers
// fit in a few tens of MB), then SNDX_Update called again and again. Each
// update also mixes one block, in which nothing plays: the row for 0
// streams is that part alone.
//
// Usage: soundlib_update [N[,N...]] (default 0,250,500,1000,2000,4000)
#include "bench/LoadAverage.h"
#include "soundlib/include/sndx.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back((uint8_t)(v & 0xFF));
    out.push_back((uint8_t)(v >> 8));
}

void Put32(std::vector<uint8_t>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One second of a 16-bit mono 8000 Hz WAV.
std::vector<uint8_t> ShortWav()
{
    const unsigned rate = 8000;
    const unsigned frames = rate;
    std::vector<uint8_t> out;
    const char* riff = "RIFF";
    out.insert(out.end(), riff, riff + 4);
    Put32(out, 36 + frames * 2);
    const char* wave = "WAVEfmt ";
    out.insert(out.end(), wave, wave + 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    const char* data = "data";
    out.insert(out.end(), data, data + 4);
    Put32(out, frames * 2);
    for (unsigned i = 0; i < frames; i++)
        Put16(out, (unsigned)(uint16_t)(int16_t)((i % 64) * 256 - 8192));
    return out;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Opens `count` streams and times updates: the median and the mean of one
// update, in ms, and how many were timed. False when the library or a
// stream could not start.
bool Run(int count, const std::vector<uint8_t>& wav)
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    if (!SNDX_Init(44100, 32, 0)) {
        printf("SNDX_Init failed: %d\n", SNDX_GetError());
        return false;
    }
    std::vector<SNDX_STREAM*> streams;
    for (int i = 0; i < count; i++) {
        const unsigned mode = SNDX_LOADMEMORY | SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;
        SNDX_STREAM* stream = SNDX_Stream_Open((const char*)wav.data(), mode, 0, (int)wav.size());
        if (!stream) {
            printf("stream %d could not open (error %d)\n", i, SNDX_GetError());
            SNDX_Close();
            return false;
        }
        streams.push_back(stream);
    }
    // A few untimed updates, then at least 20 and at least half a second's worth.
    for (int i = 0; i < 3; i++)
        SNDX_Update();
    std::vector<double> times;
    const Clock::time_point start = Clock::now();
    while (times.size() < 20 || (Ms(Clock::now() - start) < 500.0 && times.size() < 100000)) {
        const Clock::time_point before = Clock::now();
        SNDX_Update();
        times.push_back(Ms(Clock::now() - before));
    }
    double total = 0.0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    printf("%5d open streams: one update %.4f ms (median of %zu), mean %.4f ms, longest %.4f ms\n", count,
           times[times.size() / 2], times.size(), total / (double)times.size(), times.back());
    fflush(stdout);
    for (SNDX_STREAM* stream : streams)
        SNDX_Stream_Close(stream);
    SNDX_Close();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    std::stringstream in(argc > 1 ? argv[1] : "0,250,500,1000,2000,4000");
    std::string part;
    while (std::getline(in, part, ','))
        counts.push_back(atoi(part.c_str()));
    const std::vector<uint8_t> wav = ShortWav();
    PrintLoadAverage();
    bool ok = true;
    for (int count : counts)
        ok = Run(count, wav) && ok;
    return ok ? 0 : 1;
}
