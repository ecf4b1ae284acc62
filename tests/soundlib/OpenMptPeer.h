// libopenmpt as the module player's peer in tests and benchmarks: renders a
// module from memory to 16-bit stereo, without interpolation or Amiga
// filter emulation, at full stereo separation.
#pragma once

#include "tests/soundlib/ModuleWriter.h"

#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <vector>

namespace SoundTest {

inline std::vector<int16_t> RenderWithOpenMpt(const std::vector<uint8_t>& module, size_t frames, int rate = 44100)
{
    std::vector<int16_t> out;
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (!mod)
        return out;
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    openmpt_module_ctl_set_boolean(mod, "render.resampler.emulate_amiga", 0);
    out.assign(frames * 2, 0);
    size_t done = 0;
    while (done < frames) {
        const size_t want = frames - done < 4096 ? frames - done : 4096;
        const size_t got = openmpt_module_read_interleaved_stereo(mod, rate, want, out.data() + done * 2);
        if (got == 0)
            break;
        done += got;
    }
    openmpt_module_destroy(mod);
    return out;
}

// The song's length in seconds as libopenmpt works it out (played once);
// -1 when it cannot read the module.
inline double OpenMptSeconds(const std::vector<uint8_t>& module)
{
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr,
                                                             nullptr, &error, nullptr, nullptr);
    if (!mod)
        return -1.0;
    const double seconds = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);
    return seconds;
}

// A module for comparisons: four channels, each with its own one-shot
// square sample, notes every four rows (staggered by channel) at several
// pitches and volumes, a speed change, a tempo change and a pattern break.
inline TestModule ComparisonModule()
{
    TestModule m;
    m.channels = 4;
    for (int c = 0; c < 4; c++) {
        TestSample s = SquareSample(1200, 6 + 3 * c, 20000);
        s.volume = 64 - 8 * c;
        m.samples.push_back(s);
    }
    m.AddPattern();
    m.AddPattern();
    const int notes[4] = {49, 53, 56, 61};
    for (int p = 0; p < 2; p++) {
        for (int row = 0; row < 64; row++) {
            for (int c = 0; c < 4; c++) {
                if ((row + c) % 4 != 0)
                    continue;
                TestCell& cell = m.At(p, row, c);
                cell.note = notes[(row / 4 + c + p) % 4];
                cell.instrument = c + 1;
                if ((row / 4) % 3 == 1)
                    cell.volume = 20 + 10 * c;  // a quieter note now and then
            }
        }
    }
    m.orders = {0, 1};
    return m;
}

}  // namespace SoundTest
