// The reverberator behind the reverb effects and the environmental reverb:
// a pre-delay line with early reflection taps, two diffusing all-pass
// stages and a four-line feedback delay network whose lines lose 60 dB in
// the decay time (HF faster, by the HF ratio, through a low-pass in each
// line).
#pragma once

#include <vector>

struct DsReverbSettings {
    float room = 1.0f;              // gain into the reverb (linear)
    float roomHF = 1.0f;            // extra gain at the HF reference (linear)
    float decayTime = 1.49f;        // seconds to fall 60 dB
    float decayHFRatio = 0.83f;     // HF decay time / decay time
    float reflections = 0.07f;      // early reflections' gain (linear)
    float reflectionsDelay = 0.007f;
    float reverb = 1.0f;            // late reverb's gain (linear)
    float reverbDelay = 0.011f;     // after the reflections
    float diffusion = 1.0f;         // 0..1
    float density = 1.0f;           // 0..1
    float hfReference = 5000.0f;
};

class DsReverb {
public:
    void configure(int rate, const DsReverbSettings& settings, bool reset);
    void clear();
    // Writes the wet stereo signal for the mono input.
    void process(const float* input, float* wetStereo, int frames);

    // Millibels (hundredths of a decibel) to a linear gain.
    static float gainOf(float millibels);
    // The coefficient of a one-pole low-pass y += (1 - a)(x - y) whose gain
    // at `frequency` is `gain` (0..1].
    static float onePoleFor(float gain, float frequency, int rate);

private:
    struct AllPass {
        std::vector<float> line;
        int index = 0;
    };
    float allPass(AllPass& stage, float input, float coefficient);

    int m_rate = 44100;
    DsReverbSettings m_settings;
    std::vector<float> m_predelay;
    int m_write = 0;
    AllPass m_diffusers[2];
    std::vector<float> m_lines[4];
    int m_lineIndex[4] = {};
    float m_lineGain[4] = {};
    float m_lineDamp[4] = {};
    float m_lineState[4] = {};
    float m_inputDamp = 0.0f;
    float m_inputState = 0.0f;
};
