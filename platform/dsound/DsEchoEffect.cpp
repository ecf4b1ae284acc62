/*
 * Keeps one circular delay line per channel, sized for the longest valid delay. Each frame it
 * writes the input plus the fed-back repeat into the line, while the output mixes the input and
 * the repeat by the wet/dry share.
 */
#include "platform/dsound/DsEchoEffect.h"

#include <algorithm>

DsEchoEffect::DsEchoEffect()
    : DsEffectObject<DSFXEcho>(IID_IDirectSoundFXEcho8, DSFXEcho{50.0f, 50.0f, 500.0f, 500.0f, 0})
{
}

bool DsEchoEffect::valid(const DSFXEcho& p) const
{
    return within(p.fWetDryMix, 0, 100) && within(p.fFeedback, 0, 100) && within(p.fLeftDelay, 1, 2000)
        && within(p.fRightDelay, 1, 2000) && (p.lPanDelay == 0 || p.lPanDelay == 1);
}

void DsEchoEffect::configure(const DSFXEcho& p, bool reset)
{
    m_p = p;
    // 2000 ms is the longest valid delay, so the line holds 2 s of frames plus two, e.g. 88202 at
    // 44100 Hz, which keeps every read index inside it.
    const size_t size = (size_t)(rate() * 2.0) + 2;
    if (reset || m_line[0].size() != size) {
        for (std::vector<float>& line : m_line)
            line.assign(size, 0.0f);
        m_write = 0;
    }
}

void DsEchoEffect::run(float* stereo, int frames)
{
    const int size = (int)m_line[0].size();
    // Each delay is at least one frame, so a read never lands on the slot about to be written. 500
    // ms at 44100 Hz is 22050 frames.
    const int delays[2] = {std::max(1, (int)(m_p.fLeftDelay * rate() / 1000.0f)),
                           std::max(1, (int)(m_p.fRightDelay * rate() / 1000.0f))};
    const float wet = m_p.fWetDryMix / 100.0f;
    const float feedback = m_p.fFeedback / 100.0f;
    for (int n = 0; n < frames; n++) {
        float delayed[2];
        // Both sides are read before either is written, so with pan delay each side feeds back the
        // other's repeat from this same frame.
        for (int side = 0; side < 2; side++)
            delayed[side] = m_line[side][(size_t)((m_write - delays[side] + size) % size)];
        for (int side = 0; side < 2; side++) {
            const float input = stereo[2 * n + side];
            const float back = m_p.lPanDelay ? delayed[1 - side] : delayed[side];
            m_line[side][(size_t)m_write] = input + back * feedback;
            // The output takes the side's own repeat, and pan delay only changes what is fed back,
            // so the repeats alternate sides. A wet/dry mix of 50 gives half of each.
            stereo[2 * n + side] = input * (1.0f - wet) + delayed[side] * wet;
        }
        m_write = (m_write + 1) % size;
    }
}
