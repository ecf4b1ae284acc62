// Echo: each side repeats after its own delay, the repeats fed back by the
// feedback share; with pan delay the repeats swap sides each time.
#pragma once

#include "platform/dsound/DsEffectObject.h"

#include <vector>

class DsEchoEffect : public DsEffectObject<DSFXEcho> {
public:
    DsEchoEffect();

protected:
    bool valid(const DSFXEcho& p) const override;
    void configure(const DSFXEcho& p, bool reset) override;
    void run(float* stereo, int frames) override;

private:
    DSFXEcho m_p{};
    std::vector<float> m_line[2];
    int m_write = 0;
};
