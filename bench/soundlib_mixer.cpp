// Mixes 32 playing channels (16-bit, resampled, panned) for ten seconds of
// 44100 Hz stereo output as fast as possible with each of the sound
// library's software mixers (16-bit saturating integer and floating point),
// and sums the same 32 voices with SDL2's SDL_MixAudioFormat. SDL only sums:
// its voices are rendered beforehand (resampled, panned and ramped by the
// library, one voice at a time), so its figure is for the summing alone
// while the library's covers everything. The outputs are compared: the
// float mixer's buffer is read as floats, rounded and clipped to 16 bits as
// its output conversion does.
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/x86common/src/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 32;
constexpr double kSeconds = 10.0;

struct Capture {
    std::vector<int16_t>* frames = nullptr;
    bool floats = false;  // the mix buffer holds floats
};

void* CaptureUnit(void*, void* buffer, int length, void* userdata)
{
    Capture* capture = (Capture*)userdata;
    if (!capture->frames)
        return buffer;
    if (capture->floats) {
        const float* in = (const float*)buffer;
        for (int i = 0; i < length * 2; i++) {
            const long v = lrintf(in[i]);
            capture->frames->push_back((int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)));
        }
    } else {
        const int16_t* in = (const int16_t*)buffer;
        capture->frames->insert(capture->frames->end(), in, in + length * 2);
    }
    return buffer;
}

SNDX_SAMPLE* MakeVoiceSample(int voice)
{
    // One second of a tone with a few partials, different for every voice.
    const int length = 44100;
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, length, SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL, kRate,
                                            255, 128, 128);
    if (!sample)
        return nullptr;
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    SNDX_Sample_Lock(sample, 0, length * 2, &p1, &p2, &l1, &l2);
    int16_t* data = (int16_t*)p1;
    const double base = 110.0 * (1.0 + voice * 0.37);
    for (int i = 0; i < length; i++) {
        const double t = (double)i / kRate;
        const double v = std::sin(2 * M_PI * base * t) + 0.5 * std::sin(2 * M_PI * base * 2.01 * t)
                         + 0.25 * std::sin(2 * M_PI * base * 3.03 * t);
        data[i] = (int16_t)(v * 1500.0 / 1.75);
    }
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    return sample;
}

// Starts the library on the update-driven output, plays the chosen voices
// and mixes `blocks` blocks; the captured frames go to `out` when given.
// Returns the seconds spent mixing.
double RunLibrary(int mixer, const std::vector<int>& voices, int blocks, std::vector<int16_t>* out)
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    SNDX_SetMixer(mixer);
    if (!SNDX_Init(kRate, kVoices, 0)) {
        fprintf(stderr, "SNDX_Init failed: %d\n", SNDX_GetError());
        return -1.0;
    }
    Capture capture;
    capture.frames = out;
    capture.floats = SNDX_State->mixer && SNDX_State->mixer->bits == 32;
    SNDX_DSPUNIT* unit = SNDX_DSP_Create(CaptureUnit, 500, &capture);
    SNDX_DSP_SetActive(unit, out != nullptr);
    std::vector<SNDX_SAMPLE*> samples;
    for (int v = 0; v < kVoices; v++)
        samples.push_back(MakeVoiceSample(v));
    for (int v : voices) {
        const int handle = SNDX_PlaySoundEx(v, samples[(size_t)v], nullptr, true);
        // Every voice resampled (none at the mix rate) and placed across the field.
        SNDX_SetFrequency(handle, 22050 + v * 1733);
        SNDX_SetPan(handle, (v * 255) / (kVoices - 1));
        SNDX_SetVolume(handle, 160 + v * 3);
        SNDX_SetPaused(handle, false);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; b++)
        SNDX_Update();
    const auto stop = std::chrono::steady_clock::now();
    SNDX_Close();
    return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

int main()
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    if (!SNDX_Init(kRate, kVoices, 0))
        return 1;
    const int block = SNDX_State->blocklength;
    SNDX_Close();
    const int blocks = (int)std::ceil(kSeconds * kRate / block);
    const double seconds = (double)blocks * block / kRate;

    std::vector<int> all;
    for (int v = 0; v < kVoices; v++)
        all.push_back(v);

    // The same voices one at a time, for SDL to sum.
    std::vector<std::vector<int16_t>> voices((size_t)kVoices);
    for (int v = 0; v < kVoices; v++)
        RunLibrary(SNDX_MIXER_QUALITY_MMXP6, {v}, blocks, &voices[(size_t)v]);

    const size_t bytesPerBlock = (size_t)block * 4;
    std::vector<int16_t> summed((size_t)blocks * block * 2);
    double sdl = 1e9;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; b++) {
            Uint8* dst = (Uint8*)(summed.data() + (size_t)b * block * 2);
            memset(dst, 0, bytesPerBlock);
            for (int v = 0; v < kVoices; v++)
                SDL_MixAudioFormat(dst, (const Uint8*)(voices[(size_t)v].data() + (size_t)b * block * 2),
                                   AUDIO_S16SYS, (Uint32)bytesPerBlock, SDL_MIX_MAXVOLUME);
        }
        const auto stop = std::chrono::steady_clock::now();
        sdl = std::min(sdl, std::chrono::duration<double>(stop - start).count());
    }

    printf("soundlib_mixer: %d channels, 16-bit mono sources, resampled and panned; %.2f s of %d Hz stereo output\n",
           kVoices, seconds, kRate);
    printf("  SDL_MixAudioFormat, summing the same voices (already resampled and panned): %.1f ms, %.1f x real time\n",
           sdl * 1000.0, seconds / sdl);
    const struct {
        int mixer;
        const char* name;
    } mixers[2] = {{SNDX_MIXER_QUALITY_MMXP6, "16-bit saturating"}, {SNDX_MIXER_QUALITY_FPU, "floating point"}};
    for (const auto& m : mixers) {
        // Best of three runs.
        double library = 1e9;
        for (int run = 0; run < 3; run++)
            library = std::min(library, RunLibrary(m.mixer, all, blocks, nullptr));
        std::vector<int16_t> reference;
        RunLibrary(m.mixer, all, blocks, &reference);
        int difference = 0;
        for (size_t i = 0; i < reference.size() && i < summed.size(); i++)
            difference = std::max(difference, std::abs(reference[i] - summed[i]));
        printf("  library mixer (%s): %.1f ms, %.1f x real time; ratio to SDL: %.2f; largest difference from "
               "SDL's sum: %d\n",
               m.name, library * 1000.0, seconds / library, sdl / library, difference);
    }
    return 0;
}
