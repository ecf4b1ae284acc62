// The Waves reverb: input gain and reverb mix in dB, reverb time in ms and
// the high-frequency share of that time.
#pragma once

#include "platform/dsound/DsEffectObject.h"
#include "platform/dsound/DsReverb.h"

#include <vector>

class DsWavesReverbEffect : public DsEffectObject<DSFXWavesReverb> {
public:
    DsWavesReverbEffect();

protected:
    bool valid(const DSFXWavesReverb& p) const override;
    void configure(const DSFXWavesReverb& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DsReverb m_reverb;
    float m_inGain = 1.0f;
    float m_mix = 1.0f;
    std::vector<float> m_mono;
    std::vector<float> m_wet;
};
