// Gargle: the signal's amplitude modulated by a triangle or square wave at
// the set rate (the level runs between 0 and full scale once per period).
#pragma once

#include "platform/dsound/DsEffectObject.h"

class DsGargleEffect : public DsEffectObject<DSFXGargle> {
public:
    DsGargleEffect();

protected:
    bool valid(const DSFXGargle& p) const override;
    void configure(const DSFXGargle& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DSFXGargle m_p{};
    double m_phase = 0.0;
};
