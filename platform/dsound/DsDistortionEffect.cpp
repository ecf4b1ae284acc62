/*
 * Runs each channel through its own low-pass, a normalised tanh shaper and a band-pass, then
 * scales it by the output gain. configure rebuilds all four filters, the drive and the gain from a
 * parameter set, and clears the filter histories only on reset.
 */
#include "platform/dsound/DsDistortionEffect.h"

#include <cmath>

DsDistortionEffect::DsDistortionEffect()
    : DsEffectObject<DSFXDistortion>(IID_IDirectSoundFXDistortion8, DSFXDistortion{-18.0f, 15.0f, 2400.0f, 2400.0f, 8000.0f})
{
}

bool DsDistortionEffect::valid(const DSFXDistortion& p) const
{
    return within(p.fGain, -60, 0) && within(p.fEdge, 0, 100) && within(p.fPostEQCenterFrequency, 100, 8000)
        && within(p.fPostEQBandwidth, 100, 8000) && within(p.fPreLowpassCutoff, 100, 8000);
}

void DsDistortionEffect::configure(const DSFXDistortion& p, bool reset)
{
    m_p = p;
    // Bandwidth in Hz around the centre, as octaves for the filter.
    const double low = std::max(1.0, p.fPostEQCenterFrequency - p.fPostEQBandwidth / 2.0);
    const double high = p.fPostEQCenterFrequency + p.fPostEQBandwidth / 2.0;
    const double octaves = std::log2(high / low);
    for (int side = 0; side < 2; side++) {
        m_pre[side].setLowPass(rate(), p.fPreLowpassCutoff, 0.7071);
        m_post[side].setBandPass(rate(), p.fPostEQCenterFrequency, octaves);
        if (reset) {
            m_pre[side].clear();
            m_post[side].clear();
        }
    }
    // An edge of 15 gives a drive of 8.5, and a gain of -18 dB is a factor of about 0.126.
    m_drive = 1.0f + p.fEdge * 0.5f;
    m_gain = std::pow(10.0f, p.fGain / 20.0f);
}

void DsDistortionEffect::run(float* stereo, int frames)
{
    // This scales the shaper so that an input of 1 still comes out as 1.
    const float norm = 1.0f / std::tanh(m_drive);
    for (int n = 0; n < frames; n++) {
        for (int side = 0; side < 2; side++) {
            float x = m_pre[side].process(stereo[2 * n + side]);
            x = std::tanh(m_drive * x) * norm;
            stereo[2 * n + side] = m_post[side].process(x) * m_gain;
        }
    }
}
