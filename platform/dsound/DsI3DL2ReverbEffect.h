// The I3DL2 reverb: room and room HF on the way in, reflections and late
// reverb with their levels and delays, decay time and HF ratio, diffusion
// and density; the wet signal is added to the dry one.
#pragma once

#include "platform/dsound/DsEffectObject.h"
#include "platform/dsound/DsReverb.h"

#include <vector>

class DsI3DL2ReverbEffect : public DsEffectObject<DSFXI3DL2Reverb> {
public:
    DsI3DL2ReverbEffect();
    // The reverb settings of a parameter set (also used for the listener's
    // environmental reverb).
    static DsReverbSettings settingsOf(const DSFXI3DL2Reverb& p);

protected:
    bool valid(const DSFXI3DL2Reverb& p) const override;
    void configure(const DSFXI3DL2Reverb& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DsReverb m_reverb;
    std::vector<float> m_mono;
    std::vector<float> m_wet;
};
