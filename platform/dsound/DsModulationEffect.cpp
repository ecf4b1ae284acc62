/*
 * Implements the chorus and flanger for both DSFXChorus and DSFXFlanger. configure stores the
 * parameters and sizes two delay lines, one per side. run then writes each stereo frame into those
 * lines and reads it back at a delay swept by the oscillator. The write index and the oscillator
 * phase persist between run calls and reset only when the lines are rebuilt.
 */
#include "platform/dsound/DsModulationEffect.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

template <class Parameters>
void DsModulationEffect<Parameters>::configure(const Parameters& p, bool reset)
{
    m_p = p;
    // Twice the maximum delay covers the set delay plus a full sweep at 100 % depth, and the 8
    // adds slack. For example, at 44100 Hz with a 20 ms maximum this gives 1764 + 8 = 1772
    // samples.
    const size_t size = (size_t)(this->rate() * m_maxDelayMs * 2.0 / 1000.0) + 8;
    // The lines keep their audio across a parameter change unless a reset is asked for or the
    // needed size changed, as it does when the rate changes.
    if (reset || m_line[0].size() != size) {
        for (std::vector<float>& line : m_line)
            line.assign(size, 0.0f);
        m_write = 0;
        m_phase = 0.0;
    }
}

template <class Parameters>
float DsModulationEffect<Parameters>::oscillator(double phase) const
{
    // Wraps the phase into [0, 1) so the right side's shifted phase, which may be negative or past
    // 1, falls in one cycle. lWaveform 1 selects the sine and any other value the triangle.
    phase -= std::floor(phase);
    if (m_p.lWaveform == 1)
        return (float)std::sin(2.0 * kPi * phase);
    // Triangle: 0 at phase 0, 1 at a quarter, -1 at three quarters.
    return (float)(phase < 0.25 ? 4 * phase : (phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4));
}

template <class Parameters>
void DsModulationEffect<Parameters>::run(float* stereo, int frames)
{
    const int rate = this->rate();
    const int size = (int)m_line[0].size();
    // Gives the centre delay in samples and the swing around it. For example, fDelay 10 ms at
    // 44100 Hz with 50 % depth moves the read point between 220.5 and 661.5 samples.
    const double delay = m_p.fDelay * rate / 1000.0;
    const double sweep = delay * m_p.fDepth / 100.0;
    const double step = m_p.fFrequency / rate;
    // lPhase 0..4 maps to -0.5..0.5 of a cycle, so lPhase 3 puts the right side a quarter cycle
    // ahead.
    const double sideOffset = (m_p.lPhase - 2) * 0.25;  // -180..180 degrees
    const float wet = m_p.fWetDryMix / 100.0f;
    const float feedback = m_p.fFeedback / 100.0f;
    for (int n = 0; n < frames; n++) {
        for (int side = 0; side < 2; side++) {
            const double modulation = oscillator(m_phase + (side ? sideOffset : 0.0));
            double d = delay + sweep * modulation;
            // The clamp keeps both reads, at whole and at whole + 1 behind the write index, inside
            // the line.
            if (d < 0)
                d = 0;
            if (d > size - 3)
                d = size - 3;
            const int whole = (int)d;
            const float fraction = (float)(d - whole);
            std::vector<float>& line = m_line[side];
            // Interpolates linearly between the samples whole and whole + 1 frames back. Adding
            // size (or 2 * size) keeps the modulo operand non-negative.
            const float a = line[(size_t)((m_write - whole + size) % size)];
            const float b = line[(size_t)((m_write - whole - 1 + 2 * size) % size)];
            float delayed = a + (b - a) * fraction;
            const float input = stereo[2 * n + side];
            // A delay of zero reads the sample being written.
            if (whole == 0 && fraction == 0.0f)
                delayed = input;
            line[(size_t)m_write] = input + delayed * feedback;
            stereo[2 * n + side] = input * (1.0f - wet) + delayed * wet;
        }
        m_write = (m_write + 1) % size;
        m_phase += step;
        if (m_phase >= 1.0)
            m_phase -= 1.0;
    }
}

template class DsModulationEffect<DSFXChorus>;
template class DsModulationEffect<DSFXFlanger>;
