// Chorus and flanger: the signal mixed with a copy read from a delay line
// whose length an oscillator sweeps around the set delay (by the depth, a
// share of that delay), with feedback from the delayed copy and the right
// side's oscillator shifted by the phase setting.
#pragma once

#include "platform/dsound/DsEffectObject.h"

#include <vector>

template <class Parameters>
class DsModulationEffect : public DsEffectObject<Parameters> {
public:
    DsModulationEffect(const IID& iid, const Parameters& defaults, float maxDelayMs)
        : DsEffectObject<Parameters>(iid, defaults), m_maxDelayMs(maxDelayMs)
    {
    }

protected:
    bool valid(const Parameters& p) const override
    {
        using Base = DsEffectObject<Parameters>;
        return Base::within(p.fWetDryMix, 0, 100) && Base::within(p.fDepth, 0, 100)
            && Base::within(p.fFeedback, -99, 99) && Base::within(p.fFrequency, 0, 10)
            && (p.lWaveform == 0 || p.lWaveform == 1) && Base::within(p.fDelay, 0, m_maxDelayMs)
            && p.lPhase >= 0 && p.lPhase <= 4;
    }
    void configure(const Parameters& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    float oscillator(double phase) const;

    const float m_maxDelayMs;
    Parameters m_p{};
    std::vector<float> m_line[2];
    int m_write = 0;
    double m_phase = 0.0;
};
