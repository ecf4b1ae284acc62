// Renders the same modules (MOD, S3M, XM and IT, written by the tests'
// module writer) with the sound library's module player and with
// libopenmpt, in one run, and prints the speed of each (seconds of music
// rendered per second) and their ratio. Both render 16-bit stereo at
// 44100 Hz without interpolation; the library mixes through its
// update-driven output.
#include "soundlib/include/sndx.h"
#include "soundlib/src/music.h"
#include "tests/soundlib/OpenMptPeer.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Seconds = 30;

// Eight channels of looping samples, a note on every row of every channel.
SoundTest::TestModule BusyModule()
{
    SoundTest::TestModule m;
    m.channels = 8;
    for (int c = 0; c < 8; c++) {
        SoundTest::TestSample s = SoundTest::SquareSample(4000, 5 + c, 16000);
        s.looplength = 4000;
        m.samples.push_back(s);
    }
    m.AddPattern();
    for (int row = 0; row < 64; row++)
        for (int c = 0; c < 8; c++)
            m.At(0, row, c) = SoundTest::TestCell{37 + (row * 5 + c * 7) % 36, c + 1, -1, 0, 0};
    m.orders = {0, 0, 0, 0};
    return m;
}

double RenderOurs(const std::vector<uint8_t>& bytes)
{
    SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)bytes.data(), SNDX_LOADMEMORY | SNDX_LOOP_NORMAL,
                                                  0, (int)bytes.size(), nullptr, 0);
    if (!song)
        return 0;
    SNDX_Music_PlaySong(song);
    const int blocks = Seconds * 44100 / 1024;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < blocks; i++)
        SNDX_Update();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    SNDX_Music_FreeSong(song);
    return (double)blocks * 1024 / 44100 / elapsed;
}

double RenderPeer(const std::vector<uint8_t>& bytes)
{
    const Clock::time_point start = Clock::now();
    const std::vector<int16_t> out = SoundTest::RenderWithOpenMpt(bytes, (size_t)Seconds * 44100);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return (double)out.size() / 2 / 44100 / elapsed;
}

}  // namespace

int main()
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    if (!SNDX_Init(44100, 32, 0)) {
        fprintf(stderr, "the sound library did not start\n");
        return 1;
    }
    const SoundTest::TestModule looped = BusyModule();
    struct Song {
        const char* name;
        std::vector<uint8_t> bytes;
    } songs[] = {{"MOD", SoundTest::WriteMOD(looped, "8CHN")},
                 {"S3M", SoundTest::WriteS3M(looped)},
                 {"XM", SoundTest::WriteXM(looped)},
                 {"IT", SoundTest::WriteIT(looped)}};
    printf("%-5s %14s %14s %8s\n", "song", "library (x)", "libopenmpt (x)", "ratio");
    double oursum = 0, peersum = 0;
    for (const Song& s : songs) {
        const double ours = RenderOurs(s.bytes);
        const double peer = RenderPeer(s.bytes);
        oursum += ours;
        peersum += peer;
        printf("%-5s %14.1f %14.1f %8.2f\n", s.name, ours, peer, peer > 0 ? ours / peer : 0.0);
    }
    printf("all   %14.1f %14.1f %8.2f  (speed = seconds of music per second; ratio = library / libopenmpt)\n",
           oursum / 4, peersum / 4, peersum > 0 ? oursum / peersum : 0.0);
    SNDX_Close();
    return 0;
}
