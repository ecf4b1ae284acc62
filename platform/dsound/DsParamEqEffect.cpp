/*
 * Applies one peaking biquad per channel, both with the same settings. configure recomputes the
 * bands on every parameter change and clears their history only on reset.
 */
#include "platform/dsound/DsParamEqEffect.h"

DsParamEqEffect::DsParamEqEffect()
    : DsEffectObject<DSFXParamEq>(IID_IDirectSoundFXParamEq8, DSFXParamEq{8000.0f, 12.0f, 0.0f})
{
}

bool DsParamEqEffect::valid(const DSFXParamEq& p) const
{
    return within(p.fCenter, 80, 16000) && within(p.fBandwidth, 1, 36) && within(p.fGain, -15, 15);
}

void DsParamEqEffect::configure(const DSFXParamEq& p, bool reset)
{
    for (DsBiquad& band : m_band) {
        // Converts bandwidth from semitones to octaves, so 12 semitones gives 1.0.
        band.setPeaking(rate(), p.fCenter, p.fBandwidth / 12.0, p.fGain);
        if (reset)
            band.clear();
    }
}

void DsParamEqEffect::run(float* stereo, int frames)
{
    for (int n = 0; n < frames; n++) {
        stereo[2 * n] = m_band[0].process(stereo[2 * n]);
        stereo[2 * n + 1] = m_band[1].process(stereo[2 * n + 1]);
    }
}
