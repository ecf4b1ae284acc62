/*
 * Multiplies both channels by a level that follows a triangle wave, or a square wave for wave
 * shape 1, driven by a phase that is kept between calls.
 */
#include "platform/dsound/DsGargleEffect.h"

DsGargleEffect::DsGargleEffect() : DsEffectObject<DSFXGargle>(IID_IDirectSoundFXGargle8, DSFXGargle{20, 0})
{
}

bool DsGargleEffect::valid(const DSFXGargle& p) const
{
    return p.dwRateHz >= 1 && p.dwRateHz <= 1000 && p.dwWaveShape <= 1;
}

void DsGargleEffect::configure(const DSFXGargle& p, bool reset)
{
    m_p = p;
    // Without reset the phase carries on, so a rate change continues the same cycle.
    if (reset)
        m_phase = 0.0;
}

void DsGargleEffect::run(float* stereo, int frames)
{
    // This is the phase advance per frame: 20 Hz at 44100 Hz wraps every 2205 frames.
    const double step = (double)m_p.dwRateHz / rate();
    for (int n = 0; n < frames; n++) {
        float level;
        if (m_p.dwWaveShape == 1)
            level = m_phase < 0.5 ? 1.0f : 0.0f;
        else
            level = (float)(m_phase < 0.5 ? 2.0 * m_phase : 2.0 - 2.0 * m_phase);
        stereo[2 * n] *= level;
        stereo[2 * n + 1] *= level;
        m_phase += step;
        if (m_phase >= 1.0)
            m_phase -= 1.0;
    }
}
