/*
 * Compresses a stereo signal. configure turns the attack and release times into per-frame
 * smoothing coefficients and sizes a delay line. run follows the louder channel's level with those
 * coefficients, works out the gain that pulls the part above the threshold down by the ratio, and
 * applies that gain times the makeup to frames delayed by the predelay. DsEffectObject calls
 * configure before run after every parameter or rate change, so run always sees coefficients and a
 * delay line that match rate().
 */
#include "platform/dsound/DsCompressorEffect.h"

#include <algorithm>
#include <cmath>

DsCompressorEffect::DsCompressorEffect()
    : DsEffectObject<DSFXCompressor>(IID_IDirectSoundFXCompressor8, DSFXCompressor{0.0f, 10.0f, 200.0f, -20.0f, 3.0f, 4.0f})
{
}

bool DsCompressorEffect::valid(const DSFXCompressor& p) const
{
    return within(p.fGain, -60, 60) && within(p.fAttack, 0.01f, 500) && within(p.fRelease, 50, 3000)
        && within(p.fThreshold, -60, 0) && within(p.fRatio, 1, 100) && within(p.fPredelay, 0, 4);
}

void DsCompressorEffect::configure(const DSFXCompressor& p, bool reset)
{
    m_p = p;
    const float r = (float)rate();
    // This is the coefficient of a one-pole follower that covers about 63% of a step in the attack
    // time. For example, 10 ms at 44100 Hz is 441 frames, and exp(-1/441) ≈ 0.9977.
    m_attack = std::exp(-1.0f / (p.fAttack / 1000.0f * r));
    m_release = std::exp(-1.0f / (p.fRelease / 1000.0f * r));
    // The line holds 4 ms, the largest predelay valid allows, plus two frames per channel: 44100
    // Hz gives 176 + 2 = 178 frames, which is 356 floats. The history survives a parameter change
    // unless reset is set or a new size forces a clear.
    const size_t size = (size_t)(r * 0.004f) + 2;
    if (reset || m_delay.size() != size * 2) {
        m_delay.assign(size * 2, 0.0f);
        m_write = 0;
        m_envelope = 0.0f;
    }
}

void DsCompressorEffect::run(float* stereo, int frames)
{
    const int size = (int)m_delay.size() / 2;
    // The lookahead is capped at size - 1, so the read index never wraps onto the slot just
    // written. A predelay of 4 ms at 44100 Hz gives 176 frames.
    const int lookahead = std::min((int)(m_p.fPredelay / 1000.0f * rate()), size - 1);
    const float makeup = std::pow(10.0f, m_p.fGain / 20.0f);
    for (int n = 0; n < frames; n++) {
        // The detector sees the incoming signal; the output is the signal
        // from `lookahead` frames ago, so the gain is ready in time.
        const float level = std::max(std::fabs(stereo[2 * n]), std::fabs(stereo[2 * n + 1]));
        const float coefficient = level > m_envelope ? m_attack : m_release;
        m_envelope = level + coefficient * (m_envelope - level);
        float gain = makeup;
        // This guards log10 against a silent envelope; the gain is then the makeup alone.
        if (m_envelope > 1e-9f) {
            const float levelDb = 20.0f * std::log10(m_envelope);
            if (levelDb > m_p.fThreshold) {
                // For example, with threshold -20 dB, ratio 4 and an envelope of -8 dB, the output
                // is -17 dB, so the gain drops by 9 dB before makeup.
                const float outDb = m_p.fThreshold + (levelDb - m_p.fThreshold) / m_p.fRatio;
                gain *= std::pow(10.0f, (outDb - levelDb) / 20.0f);
            }
        }
        m_delay[(size_t)(2 * m_write)] = stereo[2 * n];
        m_delay[(size_t)(2 * m_write + 1)] = stereo[2 * n + 1];
        // The frame is written before the read, so a lookahead of 0 returns the frame just stored.
        const int read = (m_write - lookahead + size) % size;
        stereo[2 * n] = m_delay[(size_t)(2 * read)] * gain;
        stereo[2 * n + 1] = m_delay[(size_t)(2 * read + 1)] * gain;
        m_write = (m_write + 1) % size;
    }
}
