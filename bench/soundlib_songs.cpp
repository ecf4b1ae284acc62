// Renders the same modules (MOD, S3M, XM and IT, written by the tests'
// module writer: eight channels of looping 8-bit samples, a note on every
// row) with the sound library's module player and with libopenmpt, and
// prints the speed of each (seconds of music rendered per second) and their
// ratio. Both render 16-bit stereo at 44100 Hz with linear interpolation
// (the library always interpolates linearly; it has no nearest form, so no
// nearest comparison is made), looping, 1,024 frames a call (the library
// mixes through its update-driven output; libopenmpt into one reused
// buffer). Loading is left out on both sides: each song is loaded and
// started, then only the rendering is timed. After a warm-up render of every
// song on both sides, the runs are interleaved (library and peer in turn,
// the order swapped every round) and the medians of five are printed with
// the load average.
#include "soundlib/include/sndx.h"
#include "soundlib/src/music.h"
#include "tests/soundlib/ModuleWriter.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Seconds = 20;
constexpr int Rounds = 5;
constexpr int Block = 1024;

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

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of music per second of rendering; 0 when the song did not load.
double RenderOurs(const std::vector<uint8_t>& bytes, int seconds)
{
    SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)bytes.data(), SNDX_LOADMEMORY | SNDX_LOOP_NORMAL,
                                                  0, (int)bytes.size(), nullptr, 0);
    if (!song)
        return 0;
    SNDX_Music_PlaySong(song);
    const int blocks = seconds * 44100 / Block;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < blocks; i++)
        SNDX_Update();
    const double elapsed = Since(start);
    SNDX_Music_FreeSong(song);
    return (double)blocks * Block / 44100 / elapsed;
}

double RenderPeer(const std::vector<uint8_t>& bytes, int seconds, std::vector<int16_t>& buffer)
{
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (!mod)
        return 0;
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);  // linear
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    openmpt_module_ctl_set_boolean(mod, "render.resampler.emulate_amiga", 0);
    buffer.resize((size_t)Block * 2);
    const int blocks = seconds * 44100 / Block;
    size_t frames = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < blocks; i++)
        frames += openmpt_module_read_interleaved_stereo(mod, 44100, Block, buffer.data());
    const double elapsed = Since(start);
    openmpt_module_destroy(mod);
    return (double)frames / 44100 / elapsed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
        std::vector<double> ours, peer;
    } songs[] = {{"MOD", SoundTest::WriteMOD(looped, "8CHN"), {}, {}},
                 {"S3M", SoundTest::WriteS3M(looped), {}, {}},
                 {"XM", SoundTest::WriteXM(looped), {}, {}},
                 {"IT", SoundTest::WriteIT(looped), {}, {}}};
    std::vector<int16_t> buffer;
    for (Song& s : songs) {
        if (RenderOurs(s.bytes, 1) <= 0 || RenderPeer(s.bytes, 1, buffer) <= 0) {
            fprintf(stderr, "%s did not load\n", s.name);
            return 1;
        }
    }
    for (int round = 0; round < Rounds; round++) {
        for (Song& s : songs) {
            if (round % 2 == 0) {
                s.ours.push_back(RenderOurs(s.bytes, Seconds));
                s.peer.push_back(RenderPeer(s.bytes, Seconds, buffer));
            } else {
                s.peer.push_back(RenderPeer(s.bytes, Seconds, buffer));
                s.ours.push_back(RenderOurs(s.bytes, Seconds));
            }
        }
    }
    double load = 0;
    if (FILE* file = fopen("/proc/loadavg", "r")) {
        if (fscanf(file, "%lf", &load) != 1)
            load = 0;
        fclose(file);
    }
    printf("linear interpolation on both, medians of %d interleaved runs of %d s of music, load %.2f\n", Rounds,
           Seconds, load);
    printf("%-5s %14s %14s %8s\n", "song", "library (x)", "libopenmpt (x)", "ratio");
    double lowest = 0;
    for (Song& s : songs) {
        const double ours = Median(s.ours);
        const double peer = Median(s.peer);
        const double ratio = peer > 0 ? ours / peer : 0.0;
        lowest = (&s == songs || ratio < lowest) ? ratio : lowest;
        printf("%-5s %14.1f %14.1f %8.2f\n", s.name, ours, peer, ratio);
    }
    printf("lowest ratio %.2f  (speed = seconds of music per second; ratio = library / libopenmpt)\n", lowest);
    SNDX_Close();
    return 0;
}
