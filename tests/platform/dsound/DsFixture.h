// A DirectSound device mixed by hand (no audio device), and the signal
// measurements the tests read its output with.
#pragma once

#include "platform/dsound/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

namespace DsTest {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

class ManualDevice {
public:
    ManualDevice()
    {
        // Manual mixing is switched on only for the create call and off again at once, so it is
        // not left on once the constructor returns.
        Kb2DirectSoundSetManualMixing(true);
        EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
        Kb2DirectSoundSetManualMixing(false);
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        // The primary buffer is set to stereo 16-bit at kRate, which is the layout Render reads
        // back: two samples per frame.
        WAVEFORMATEX format = Format(2, kRate);
        EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    }
    ~ManualDevice()
    {
        primary->Release();
        device->Release();
    }

    // Block align is two bytes per channel, and bytes per second is that times the rate. For
    // example, stereo at 44100 gives a block align of 4 and 176400 bytes per second.
    static WAVEFORMATEX Format(int channels, int rate)
    {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = (WORD)channels;
        format.nSamplesPerSec = (DWORD)rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = (WORD)(channels * 2);
        format.nAvgBytesPerSec = format.nBlockAlign * (DWORD)rate;
        return format;
    }

    // A 16-bit buffer holding `samples` (interleaved when stereo).
    IDirectSoundBuffer* Buffer(const std::vector<int16_t>& samples, DWORD flags, int channels = 1, int rate = kRate)
    {
        WAVEFORMATEX format = Format(channels, rate);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = flags;
        // Two bytes per int16. For stereo, `samples` counts both sides, so 100 frames are 200
        // samples, which is 400 bytes.
        desc.dwBufferBytes = (DWORD)(samples.size() * 2);
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        // A failed create is already recorded by the EXPECT. The caller gets nullptr and must
        // check it, and it must Release any buffer it does get, since nothing here keeps it.
        if (!buffer)
            return nullptr;
        void* p1 = nullptr;
        DWORD n1 = 0;
        EXPECT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0), DS_OK);
        // Copies n1 bytes, the length Lock reports, rather than assuming it equals the vector's
        // size.
        memcpy(p1, samples.data(), n1);
        EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
        return buffer;
    }

    // `frames` stereo frames of the mix.
    std::vector<int16_t> Render(int frames)
    {
        // Two int16 per frame, left then right, the same interleaving Side reads.
        std::vector<int16_t> out((size_t)frames * 2);
        EXPECT_TRUE(Kb2DirectSoundRender(device, out.data(), frames));
        return out;
    }

    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* primary = nullptr;
};

inline std::vector<int16_t> Tone(double hz, double amplitude, int frames)
{
    std::vector<int16_t> out((size_t)frames);
    for (int i = 0; i < frames; i++)
        out[(size_t)i] = (int16_t)std::lrint(amplitude * 32767.0 * std::sin(2 * kPi * hz * i / kRate));
    return out;
}

// One side of interleaved stereo, as floats in -1..1, from frame `from`.
inline std::vector<double> Side(const std::vector<int16_t>& stereo, int side, int from = 0)
{
    std::vector<double> out;
    for (size_t i = (size_t)from * 2 + (size_t)side; i < stereo.size(); i += 2)
        out.push_back(stereo[i] / 32768.0);
    return out;
}

inline double Peak(const std::vector<double>& signal)
{
    double peak = 0;
    for (double v : signal)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

inline double Rms(const std::vector<double>& signal)
{
    double sum = 0;
    for (double v : signal)
        sum += v * v;
    // An empty signal gives 0 instead of dividing by zero.
    return signal.empty() ? 0.0 : std::sqrt(sum / signal.size());
}

// Amplitude of the `hz` component (Goertzel over the whole signal).
inline double Amplitude(const std::vector<double>& signal, double hz)
{
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < signal.size(); i++) {
        re += signal[i] * std::cos(2 * kPi * hz * i / kRate);
        im += signal[i] * std::sin(2 * kPi * hz * i / kRate);
    }
    // The 2/N scaling makes a sine that fills whole periods come out at its own amplitude. For
    // example, 0.5 at 441 Hz over 4410 frames gives about 0.5.
    return 2.0 * std::sqrt(re * re + im * im) / signal.size();
}

// Frame of the largest absolute value.
inline int PeakFrame(const std::vector<double>& signal)
{
    size_t best = 0;
    // The strict comparison keeps the earliest frame on ties, and an empty signal gives frame 0.
    for (size_t i = 1; i < signal.size(); i++)
        if (std::fabs(signal[i]) > std::fabs(signal[best]))
            best = i;
    return (int)best;
}

// Reverberation time (60 dB) of an impulse response, from the backward
// integrated energy between -5 and -25 dB.
inline double ReverbTime(const std::vector<double>& response)
{
    // energy[i] holds the energy from frame i to the end. The extra last slot stays 0, so the
    // backward sum starts from nothing.
    std::vector<double> energy(response.size() + 1, 0.0);
    for (size_t i = response.size(); i-- > 0;)
        energy[i] = energy[i + 1] + response[i] * response[i];
    const double total = energy[0];
    int t5 = -1;
    int t25 = -1;
    for (size_t i = 0; i < response.size(); i++) {
        // The tiny offset keeps log10 away from zero once the remaining energy has all decayed.
        const double db = 10 * std::log10(energy[i] / total + 1e-30);
        if (t5 < 0 && db <= -5)
            t5 = (int)i;
        if (t25 < 0 && db <= -25) {
            t25 = (int)i;
            break;
        }
    }
    // Returns -1 when the decay never reaches -25 dB within the response.
    if (t5 < 0 || t25 < 0)
        return -1;
    // A 20 dB drop times 3 gives the 60 dB time. For example, t5 = 0 and t25 = 4410 gives 3 × 4410
    // / 44100 = 0.3 s.
    return 3.0 * (t25 - t5) / kRate;
}

}  // namespace DsTest
