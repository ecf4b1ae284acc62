// Parametric equaliser: one peaking band, the gain (dB) at the centre
// frequency, the bandwidth in semitones.
#pragma once

#include "platform/dsound/DsBiquad.h"
#include "platform/dsound/DsEffectObject.h"

class DsParamEqEffect : public DsEffectObject<DSFXParamEq> {
public:
    DsParamEqEffect();

protected:
    bool valid(const DSFXParamEq& p) const override;
    void configure(const DSFXParamEq& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DsBiquad m_band[2];
};
