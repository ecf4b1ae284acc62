/*
 * Runs the Waves reverb on the shared reverberator. configure converts the reverb time from
 * milliseconds and the dB gains to linear values. run mixes both channels to mono, reverberates
 * that, and adds the wet stereo to the gained dry signal.
 */
#include "platform/dsound/DsWavesReverbEffect.h"

#include <cmath>

DsWavesReverbEffect::DsWavesReverbEffect()
    : DsEffectObject<DSFXWavesReverb>(IID_IDirectSoundFXWavesReverb8, DSFXWavesReverb{0.0f, 0.0f, 1000.0f, 0.001f})
{
}

bool DsWavesReverbEffect::valid(const DSFXWavesReverb& p) const
{
    return within(p.fInGain, -96, 0) && within(p.fReverbMix, -96, 0) && within(p.fReverbTime, 0.001f, 3000)
        && within(p.fHighFreqRTRatio, 0.001f, 0.999f);
}

void DsWavesReverbEffect::configure(const DSFXWavesReverb& p, bool reset)
{
    DsReverbSettings s;
    s.decayTime = p.fReverbTime / 1000.0f;
    s.decayHFRatio = p.fHighFreqRTRatio;
    s.reflections = 0.2f;
    s.reflectionsDelay = 0.005f;
    s.reverbDelay = 0.01f;
    s.hfReference = 5000.0f;
    m_reverb.configure(rate(), s, reset);
    // These gains are amplitude dB, so -6 dB gives about 0.5 and 0 dB gives 1.
    m_inGain = std::pow(10.0f, p.fInGain / 20.0f);
    m_mix = std::pow(10.0f, p.fReverbMix / 20.0f);
}

void DsWavesReverbEffect::run(float* stereo, int frames)
{
    m_mono.resize((size_t)frames);
    m_wet.resize((size_t)frames * 2);
    for (int n = 0; n < frames; n++)
        m_mono[(size_t)n] = (stereo[2 * n] + stereo[2 * n + 1]) * 0.5f * m_inGain;
    m_reverb.process(m_mono.data(), m_wet.data(), frames);
    for (int n = 0; n < frames; n++) {
        stereo[2 * n] = stereo[2 * n] * m_inGain + m_wet[(size_t)(2 * n)] * m_mix;
        stereo[2 * n + 1] = stereo[2 * n + 1] * m_inGain + m_wet[(size_t)(2 * n + 1)] * m_mix;
    }
}
