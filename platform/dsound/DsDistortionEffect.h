// Distortion: a low-pass before the shaper (the pre-low-pass cutoff), a
// soft clipper whose drive grows with the edge, a band-pass after it (post
// EQ centre and bandwidth in Hz) and the output gain in dB.
#pragma once

#include "platform/dsound/DsBiquad.h"
#include "platform/dsound/DsEffectObject.h"

class DsDistortionEffect : public DsEffectObject<DSFXDistortion> {
public:
    DsDistortionEffect();

protected:
    bool valid(const DSFXDistortion& p) const override;
    void configure(const DSFXDistortion& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DSFXDistortion m_p{};
    DsBiquad m_pre[2];
    DsBiquad m_post[2];
    float m_drive = 1.0f;
    float m_gain = 1.0f;
};
