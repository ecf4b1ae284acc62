// Shared set-up of the sound library tests: the library started on the
// update-driven output (type 13, no threads), a DSP unit that captures every
// mixed block, and helpers to make samples with known data.
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/x86common/src/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace SoundTest {

// Starts the library on output 13 at 44100 Hz with a capture unit that runs
// after the effects mix and before the output.
class MixFixture : public ::testing::Test {
public:
    // Frames captured from the mix, interleaved left/right.
    struct Capture {
        std::vector<int> frames;
        int bits = 16;  // 16-bit integer mix buffer or 32-bit float

        int Left(size_t frame) const { return frames.at(frame * 2); }
        int Right(size_t frame) const { return frames.at(frame * 2 + 1); }
        size_t Count() const { return frames.size() / 2; }
    };

    static void* CaptureUnit(void*, void* buffer, int length, void* userdata)
    {
        Capture* capture = (Capture*)userdata;
        if (capture->bits == 16) {
            const int16_t* in = (const int16_t*)buffer;
            for (int i = 0; i < length * 2; i++)
                capture->frames.push_back(in[i]);
        } else {
            const float* in = (const float*)buffer;
            for (int i = 0; i < length * 2; i++) {
                const long v = lrintf(in[i]);
                capture->frames.push_back((int)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)));
            }
        }
        return buffer;
    }

protected:
    void StartLibrary(int mixer = SNDX_MIXER_QUALITY_AUTODETECT, int channels = 32, int rate = 44100)
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
        ASSERT_TRUE(SNDX_SetMixer(mixer));
        ASSERT_TRUE(SNDX_Init(rate, channels, 0));
        capture.bits = SNDX_State->mixer ? SNDX_State->mixer->bits : 16;
        unit = SNDX_DSP_Create(CaptureUnit, 500, &capture);
        ASSERT_NE(unit, nullptr);
        SNDX_DSP_SetActive(unit, true);
    }

    void SetUp() override { StartLibrary(); }

    void TearDown() override
    {
        SNDX_Close();
        SNDX_SetPanSeparation(1.0f);
        SNDX_SetMixer(SNDX_MIXER_QUALITY_AUTODETECT);
    }

    // Mixes whole blocks until at least `frames` frames were captured.
    void Mix(size_t frames)
    {
        while (capture.Count() < frames)
            SNDX_Update();
    }

    int Block() const { return SNDX_State->blocklength; }

    Capture capture;
    SNDX_DSPUNIT* unit = nullptr;
};

// A sample of `bits` (8 or 16) whose frames come from `value(frame, side)`,
// a 16-bit value (an 8-bit sample keeps its top byte).
inline SNDX_SAMPLE* MakeSampleOf(int bits, int length, bool stereo, unsigned loop,
                                 const std::function<int(int, int)>& value, int index = SNDX_FREE)
{
    const unsigned mode = (bits == 8 ? SNDX_8BITS : SNDX_16BITS | SNDX_SIGNED) | (stereo ? SNDX_STEREO : SNDX_MONO) |
                          loop;
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(index, length, mode, 44100, 255, stereo ? -1 : 128, 128);
    if (!sample)
        return nullptr;
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    if (!SNDX_Sample_Lock(sample, 0, SNDX_Sample_ByteLength(sample), &p1, &p2, &l1, &l2))
        return nullptr;
    const int sides = stereo ? 2 : 1;
    for (int i = 0; i < length; i++) {
        for (int s = 0; s < sides; s++) {
            const int v = value(i, s);
            if (bits == 8)
                ((int8_t*)p1)[i * sides + s] = (int8_t)(v >> 8);
            else
                ((int16_t*)p1)[i * sides + s] = (int16_t)v;
        }
    }
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    return sample;
}

inline SNDX_SAMPLE* MakeSample16(int length, bool stereo, unsigned loop, const std::function<int(int, int)>& value,
                                 int index = SNDX_FREE)
{
    return MakeSampleOf(16, length, stereo, loop, value, index);
}

inline SNDX_SAMPLE* MakeConstant(int length, int value, unsigned loop = SNDX_LOOP_NORMAL)
{
    return MakeSample16(length, false, loop, [value](int, int) { return value; });
}

// What the 16-bit mixer adds for sample value s at a side's target volume.
inline int Scaled(int s, int target)
{
    return (s * target * 256) >> 16;
}

}  // namespace SoundTest
