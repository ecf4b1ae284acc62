// Compressor: above the threshold the level rises by 1/ratio of the input's
// rise; an envelope follower with the attack and release times measures the
// level on a copy of the signal read ahead by the predelay; gain (dB) after.
#pragma once

#include "platform/dsound/DsEffectObject.h"

#include <vector>

class DsCompressorEffect : public DsEffectObject<DSFXCompressor> {
public:
    DsCompressorEffect();

protected:
    bool valid(const DSFXCompressor& p) const override;
    void configure(const DSFXCompressor& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DSFXCompressor m_p{};
    float m_attack = 0.0f;
    float m_release = 0.0f;
    float m_envelope = 0.0f;
    std::vector<float> m_delay;
    int m_write = 0;
};
