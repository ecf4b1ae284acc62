// A loaded sample of the sound library with its own volume, panning and
// pitch factors, which every play multiplies in. Sound resources make them;
// sound nodes, the modifiers' sound steps and game code play them. While
// sound is off (SoundManager::isSoundAvailable) nothing loads and nothing
// plays.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

struct SNDX_SAMPLE;

namespace Kb2 {

class Sound : public BaseObject {
    KB2_CLASS_RECORD(Sound)

public:
    // Within this distance a factor counts as its neutral value.
    static constexpr float TOLERANCE = 0.001f;
    static constexpr int32_t MIN_FREQUENCY = 100;
    static constexpr int32_t MAX_FREQUENCY = 705600;

    explicit Sound(float volume = 1.0f, float panning = 1.0f, float pitch = 1.0f);
    // Frees the sample while sound is on.
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Loads the sample: 0 when the library returned one, else -1; 0 without
    // sound (nothing loads). Flags 1 take the whole-file loader's defaults;
    // non-zero flags read the file through the whole-file loader and load it
    // from memory, flags 0 let the library open the file by name.
    int32_t load(const std::string& fileName, int32_t flags);
    // Plays the sample once or looping with the factors applied; the
    // channel, or -1 without sound or sample.
    int32_t play(float volume, float panning, float pitch, bool loop);
    // The sample's length in milliseconds at the library's output rate; 0
    // without sound or sample.
    uint32_t lengthMs() const;

    SNDX_SAMPLE* sample() const { return m_sample; }
    float volume() const { return m_volume; }
    float panning() const { return m_panning; }
    float pitch() const { return m_pitch; }
    void setFactors(float volume, float panning, float pitch)
    {
        m_volume = volume;
        m_panning = panning;
        m_pitch = pitch;
    }

private:
    SNDX_SAMPLE* m_sample;
    float m_volume;
    float m_panning;
    float m_pitch;
};

} // namespace Kb2
