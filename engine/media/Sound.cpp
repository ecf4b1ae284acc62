/*
 * Wraps one sample of the sound library. load reads the file either by name through the library or
 * into memory through the whole-file loader, and it replaces an earlier sample only on success.
 * play multiplies the stored factors by the per-call ones and clamps volume and panning. When all
 * three results are neutral, it uses the plain play call. Otherwise it starts the channel paused,
 * sets volume, pan and frequency, then unpauses it. Every method returns early while sound is
 * unavailable.
 */
#include "engine/media/Sound.h"

#include <cmath>

#include "engine/core/FileLoading.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceFiles.h"
#include "engine/media/SoundManager.h"
#include "soundlib/include/sndx.h"

namespace Kb2 {

namespace {

// Effects are 16-bit signed mono samples.
constexpr unsigned SAMPLE_MODE = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;

float clampTo(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

Sound::Sound(float volume, float panning, float pitch)
    : m_sample(nullptr), m_volume(volume), m_panning(panning), m_pitch(pitch)
{
}

Sound::~Sound()
{
    if (SoundManager::isSoundAvailable() && m_sample)
        SNDX_Sample_Free(m_sample);
}

int32_t Sound::load(const std::string& fileName, int32_t flags)
{
    if (!SoundManager::isSoundAvailable())
        return 0;
    // Only the value 1 is translated; the resulting flags decide which branch below is taken.
    if (flags == 1)
        flags = effectiveLoadFlags(flags);
    SNDX_SAMPLE* loaded = nullptr;
    if (flags != 0) {
        SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
        if (loadFile(fileName, *bytes, flags))
            loaded = SNDX_Sample_Load(SNDX_FREE, reinterpret_cast<const char*>(bytes->data()),
                                      SNDX_LOADMEMORY | SAMPLE_MODE, 0, static_cast<int>(bytes->size()));
    } else {
        loaded = SNDX_Sample_Load(SNDX_FREE, fileName.c_str(), SAMPLE_MODE, 0, 0);
    }
    if (!loaded)
        return -1;
    // The old sample is freed only after a new one has loaded, so a failed reload keeps the
    // previous sample.
    if (m_sample)
        SNDX_Sample_Free(m_sample);
    m_sample = loaded;
    return 0;
}

int32_t Sound::play(float volume, float panning, float pitch, bool loop)
{
    if (!SoundManager::isSoundAvailable() || !m_sample)
        return -1;
    const float v = clampTo(m_volume * volume, 0.0f, 1.0f);
    const float p = clampTo(m_panning * panning, -1.0f, 1.0f);
    const float f = m_pitch * pitch;
    SNDX_Sample_SetMode(m_sample, loop ? SNDX_LOOP_NORMAL : SNDX_LOOP_OFF);
    // Neutral means volume near 1, pan near 0 and pitch near 1, each within TOLERANCE.
    if (std::fabs(v - 1.0f) <= TOLERANCE && std::fabs(p) <= TOLERANCE && std::fabs(f - 1.0f) <= TOLERANCE)
        return SNDX_PlaySound(SNDX_FREE, m_sample);

    int defaultFrequency = 0;
    SNDX_Sample_GetDefaults(m_sample, &defaultFrequency, nullptr, nullptr, nullptr);
    // Example: a sample with a default frequency of 44100 at pitch 0.5 plays at 22050; a result of
    // 100 or less becomes 100, and one above 705600 becomes 705600.
    int32_t frequency = static_cast<int32_t>(static_cast<float>(defaultFrequency) * f);
    if (frequency <= MIN_FREQUENCY)
        frequency = MIN_FREQUENCY;
    else if (frequency > MAX_FREQUENCY)
        frequency = MAX_FREQUENCY;
    // Started paused, so the settings below take effect before anything is heard.
    const int32_t channel = SNDX_PlaySoundEx(SNDX_FREE, m_sample, nullptr, true);
    if (channel < 0)
        return channel;
    SNDX_SetVolume(channel, static_cast<int>(v * 255.0f) & 255);
    // Pan -1 maps to 1, 0 maps to 128, and 1 maps to 255.
    SNDX_SetPan(channel, static_cast<int>(p * 127.0f + 128.0f) & 255);
    SNDX_SetFrequency(channel, frequency);
    SNDX_SetPaused(channel, false);
    return channel;
}

uint32_t Sound::lengthMs() const
{
    if (!SoundManager::isSoundAvailable() || !m_sample)
        return 0;
    const int rate = SNDX_GetOutputRate();
    if (rate <= 0)
        return 0;
    // Widened to 64 bits so that length times 1000 cannot overflow; a length of 44100 at output
    // rate 44100 gives 1000.
    return static_cast<uint32_t>(static_cast<uint64_t>(SNDX_Sample_GetLength(m_sample)) * 1000u /
                                 static_cast<uint32_t>(rate));
}

} // namespace Kb2
