// Mixes 32 voices (16-bit mono one-second tones, each with its own volume,
// pan and frequency, all looping) for ten seconds of 44100 Hz stereo output
// as fast as possible, twice in one run: through the system layer's
// DirectSound mixer (32 secondary buffers, mixed by hand) and through the
// sound library's own software mixer (32 channels on the update-driven
// output). Prints both times and their ratio.
#include "platform/dsound/dsound.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/output_dsound.h"
#include "soundlib/src/sndx_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 32;
constexpr double kSeconds = 10.0;
constexpr int kBlock = 1024;

std::vector<int16_t> VoiceData(int voice)
{
    // The sample is kRate samples long, one second at kRate Hz, so it loops each second of sample
    // time.
    std::vector<int16_t> data(kRate);
    // Voice 0 has a base of 110 Hz and voice 1 has 110 * 1.37 = 150.7 Hz. The second partial sits
    // at 2.01 times the base at half amplitude.
    const double base = 110.0 * (1.0 + voice * 0.37);
    for (int i = 0; i < kRate; i++) {
        const double t = (double)i / kRate;
        const double v = std::sin(2 * M_PI * base * t) + 0.5 * std::sin(2 * M_PI * base * 2.01 * t);
        // The two partials sum to at most 1.5 in magnitude, so dividing by 1.5 keeps every sample
        // within ±1500.
        data[(size_t)i] = (int16_t)(v * 1500.0 / 1.5);
    }
    return data;
}

// Voice 0 plays at 22050 Hz and voice 31 at 22050 + 31 * 1733 = 75773 Hz. The sample holds 44100
// samples per second, so voices run at half to about 1.7 times their recorded speed.
int Frequency(int v) { return 22050 + v * 1733; }
// Voice 0 pans to 0, voice 31 to 255, and voice 15 to 3825 / 31 = 123 by integer division.
int Pan(int v) { return (v * 255) / (kVoices - 1); }
// Voice 0 gets volume 160 and voice 31 gets 253.
int Volume(int v) { return 160 + v * 3; }

// Only the SNDX_Update loop is timed; setup and SNDX_Close fall outside it. The no-sound
// non-realtime output lets each update mix without waiting on a device. Returns -1 if SNDX_Init
// fails.
double RunLibrary(int blocks)
{
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    if (!SNDX_Init(kRate, kVoices, 0))
        return -1.0;
    for (int v = 0; v < kVoices; v++) {
        const std::vector<int16_t> data = VoiceData(v);
        SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, kRate, SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL, kRate,
                                                255, 128, 128);
        SNDX_Sample_Upload(sample, (void*)data.data(), SNDX_16BITS | SNDX_MONO | SNDX_SIGNED);
        // Each voice's frequency, pan and volume are set before SNDX_SetPaused(handle, false)
        // below.
        const int handle = SNDX_PlaySoundEx(v, sample, nullptr, true);
        SNDX_SetFrequency(handle, Frequency(v));
        SNDX_SetPan(handle, Pan(v));
        SNDX_SetVolume(handle, Volume(v));
        SNDX_SetPaused(handle, false);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; b++)
        SNDX_Update();
    const auto stop = std::chrono::steady_clock::now();
    SNDX_Close();
    return std::chrono::duration<double>(stop - start).count();
}

// Manual mixing is switched on only around DirectSoundCreate8 and then off again. As in
// RunLibrary, only the render loop is timed, and -1 means the device was not created.
double RunDirectSound(int blocks)
{
    Kb2DirectSoundSetManualMixing(true);
    IDirectSound8* device = nullptr;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK)
        return -1.0;
    Kb2DirectSoundSetManualMixing(false);
    device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    std::vector<IDirectSoundBuffer*> buffers;
    for (int v = 0; v < kVoices; v++) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 16;
        // One mono channel of 16-bit samples gives 2 bytes per frame and 88200 bytes per second.
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = kRate * 2;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
        // 88200 bytes is exactly the 44100 samples from VoiceData, so the copy below fills the
        // whole buffer.
        desc.dwBufferBytes = kRate * 2;
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(&desc, &buffer, nullptr);
        const std::vector<int16_t> data = VoiceData(v);
        void* p = nullptr;
        DWORD n = 0;
        buffer->Lock(0, desc.dwBufferBytes, &p, &n, nullptr, nullptr, 0);
        std::copy(data.begin(), data.end(), (int16_t*)p);
        buffer->Unlock(p, n, nullptr, 0);
        buffer->SetFrequency((DWORD)Frequency(v));
        // SNDX_DSound_Pan and SNDX_DSound_Volume convert the library's 0..255 settings, so both
        // runs use the same pan and volume.
        buffer->SetPan(SNDX_DSound_Pan(Pan(v)));
        buffer->SetVolume(SNDX_DSound_Volume(Volume(v)));
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    // Each Kb2DirectSoundRender call writes kBlock stereo frames, which is 2048 int16 values.
    std::vector<int16_t> out((size_t)kBlock * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; b++)
        Kb2DirectSoundRender(device, out.data(), kBlock);
    const auto stop = std::chrono::steady_clock::now();
    for (IDirectSoundBuffer* buffer : buffers)
        buffer->Release();
    device->Release();
    return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

int main()
{
    // ceil(10 * 44100 / 1024) = ceil(430.66) = 431 blocks, so seconds = 431 * 1024 / 44100 ≈
    // 10.008 s of output.
    const int blocks = (int)std::ceil(kSeconds * kRate / kBlock);
    const double seconds = (double)blocks * kBlock / kRate;
    double library = 1e9;
    double directsound = 1e9;
    // The two mixers alternate over three runs, and the fastest run of each is kept.
    for (int run = 0; run < 3; run++) {
        library = std::min(library, RunLibrary(blocks));
        directsound = std::min(directsound, RunDirectSound(blocks));
    }
    printf("soundlib_dsound: %d voices with volume, pan and frequency; %.2f s of %d Hz stereo output\n", kVoices,
           seconds, kRate);
    printf("  library software mixer: %.1f ms, %.1f x real time\n", library * 1000.0, seconds / library);
    printf("  DirectSound layer mixer: %.1f ms, %.1f x real time\n", directsound * 1000.0, seconds / directsound);
    // A ratio above 1 means the library's mixer took less time than the DirectSound layer.
    printf("  ratio (DirectSound layer time / library mixer time): %.2f\n", directsound / library);
    return 0;
}
