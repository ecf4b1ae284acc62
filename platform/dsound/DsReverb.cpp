/*
 * Implements the reverberator. configure sizes the pre-delay, diffuser and feedback lines from the
 * rate and derives each line's loss and HF damping from the decay settings. process then turns a
 * mono input into wet stereo one frame at a time. Every line keeps its own write index between
 * calls, so configure must run before process and again whenever the rate or settings change.
 * Early reflections come from taps on the pre-delay, and the late part comes from the diffused
 * pre-delay output fed into the four-line network.
 */
#include "platform/dsound/DsReverb.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// These lengths are in samples at 44100 Hz. configure scales them by the rate and, for the
// feedback lines, by the density as well.
constexpr int kLineLengths[4] = {1557, 1617, 1491, 1422};
constexpr int kDiffuserLengths[2] = {142, 379};
// Early reflection taps: delay multiples of the reflections delay and gains.
constexpr float kTapTimes[4] = {1.0f, 1.35f, 1.7f, 2.2f};
constexpr float kTapGains[4] = {0.9f, 0.7f, 0.55f, 0.4f};

}  // namespace

float DsReverb::gainOf(float millibels)
{
    // Anything at or below -10000 mB is silence. Otherwise -2000 mB (-20 dB) gives 0.1 and 0 mB
    // gives 1.
    if (millibels <= -10000.0f)
        return 0.0f;
    return std::pow(10.0f, millibels / 2000.0f);
}

float DsReverb::onePoleFor(float gain, float frequency, int rate)
{
    // A gain this close to unity needs no filtering, and a = 0 passes the input straight through.
    if (gain >= 0.999f)
        return 0.0f;
    gain = std::max(gain, 0.001f);
    // The frequency is capped at 0.45 of the rate to stay below Nyquist. Forty halvings of [0,
    // 0.999] leave an error far below float precision.
    const double w = 2.0 * kPi * std::min<double>(frequency, rate * 0.45) / rate;
    // |H| = (1 - a) / sqrt(1 - 2a cos w + a^2) falls as a grows: bisect.
    double low = 0.0;
    double high = 0.999;
    for (int i = 0; i < 40; i++) {
        const double a = (low + high) / 2;
        const double h = (1 - a) / std::sqrt(1 - 2 * a * std::cos(w) + a * a);
        if (h > gain)
            low = a;
        else
            high = a;
    }
    return (float)((low + high) / 2);
}

void DsReverb::configure(int rate, const DsReverbSettings& settings, bool reset)
{
    // The lines are rebuilt when the rate changes or on the first call, when the pre-delay is
    // still empty.
    const bool resized = rate != m_rate || m_predelay.empty();
    m_rate = rate > 0 ? rate : 44100;
    m_settings = settings;
    const double scale = m_rate / 44100.0;
    if (resized || reset) {
        // The pre-delay holds 0.45 s for the reflection taps and the late read, which is 19853
        // samples at 44100 Hz.
        m_predelay.assign((size_t)(m_rate * 0.45) + 8, 0.0f);
        m_write = 0;
        for (int i = 0; i < 2; i++) {
            m_diffusers[i].line.assign((size_t)std::max(1.0, kDiffuserLengths[i] * scale), 0.0f);
            m_diffusers[i].index = 0;
        }
    }
    const float density = std::min(std::max(settings.density, 0.0f), 1.0f);
    const float decay = std::max(settings.decayTime, 0.01f);
    const float hfDecay = decay * std::max(settings.decayHFRatio, 0.01f);
    for (int i = 0; i < 4; i++) {
        const size_t length = (size_t)std::max(8.0, kLineLengths[i] * scale * (0.4 + 0.6 * density));
        if (resized || reset || m_lines[i].size() != length) {
            m_lines[i].assign(length, 0.0f);
            m_lineIndex[i] = 0;
            m_lineState[i] = 0.0f;
        }
        const double seconds = (double)length / m_rate;
        // Sets the loss per pass so the signal falls 60 dB (a factor of 10^-3) over the decay
        // time. For example, a 1557-sample line (35.3 ms) with a 1.49 s decay keeps about 0.849
        // per pass.
        m_lineGain[i] = (float)std::pow(10.0, -3.0 * seconds / decay);
        if (hfDecay < decay) {
            const double hfGain = std::pow(10.0, -3.0 * seconds / hfDecay);
            // The low-pass supplies the extra loss that the shorter HF decay needs beyond the
            // broadband gain, measured at the HF reference. An HF decay as long as the main decay,
            // or longer, gets no damping.
            m_lineDamp[i] = onePoleFor((float)(hfGain / m_lineGain[i]), settings.hfReference, m_rate);
        } else {
            m_lineDamp[i] = 0.0f;
        }
    }
    // roomHF is capped at 1, so the input filter can only cut high frequencies.
    m_inputDamp = onePoleFor(std::min(settings.roomHF, 1.0f), settings.hfReference, m_rate);
    if (reset)
        clear();
}

void DsReverb::clear()
{
    std::fill(m_predelay.begin(), m_predelay.end(), 0.0f);
    for (AllPass& stage : m_diffusers)
        std::fill(stage.line.begin(), stage.line.end(), 0.0f);
    for (int i = 0; i < 4; i++) {
        std::fill(m_lines[i].begin(), m_lines[i].end(), 0.0f);
        m_lineState[i] = 0.0f;
    }
    m_inputState = 0.0f;
}

float DsReverb::allPass(AllPass& stage, float input, float coefficient)
{
    float& slot = stage.line[(size_t)stage.index];
    const float delayed = slot;
    // Schroeder all-pass: it outputs the delayed sample minus g times the input and stores the
    // input plus g times the output, which keeps the magnitude flat.
    const float output = delayed - coefficient * input;
    slot = input + coefficient * output;
    stage.index = (stage.index + 1) % (int)stage.line.size();
    return output;
}

void DsReverb::process(const float* input, float* wetStereo, int frames)
{
    const int size = (int)m_predelay.size();
    // The reflection delay is held to a third of the line, so the last tap at 2.2 times it stays
    // inside the pre-delay.
    const int reflections = std::min((int)(m_settings.reflectionsDelay * m_rate), size / 3);
    // The diffusers delay the late signal by their lengths: it is read that
    // much earlier, so that it starts at the reverb delay.
    const int diffuserDelay = (int)(m_diffusers[0].line.size() + m_diffusers[1].line.size());
    // With the defaults at 44100 Hz the reflections are 308 samples, the reverb delay 485 and the
    // diffusers 521, so the late read sits 308 + 485 - 521 = 272 samples back.
    const int late = std::max(0, std::min(reflections + (int)(m_settings.reverbDelay * m_rate), size - 2) - diffuserDelay);
    const float diffusion = 0.6f * std::min(std::max(m_settings.diffusion, 0.0f), 1.0f);
    for (int n = 0; n < frames; n++) {
        float x = input[n] * m_settings.room;
        // This low-pass applies roomHF to the input before it enters the pre-delay.
        m_inputState += (1.0f - m_inputDamp) * (x - m_inputState);
        m_predelay[(size_t)m_write] = m_inputState;

        float left = 0.0f;
        float right = 0.0f;
        for (int t = 0; t < 4; t++) {
            const int delay = std::min((int)(reflections * kTapTimes[t]), size - 1);
            const float tap = m_predelay[(size_t)((m_write - delay + size) % size)] * kTapGains[t];
            (t & 1 ? right : left) += tap * m_settings.reflections;
        }

        float in = m_predelay[(size_t)((m_write - late + size) % size)];
        in = allPass(m_diffusers[0], in, diffusion);
        in = allPass(m_diffusers[1], in, diffusion);

        float out[4];
        float sum = 0.0f;
        for (int i = 0; i < 4; i++) {
            out[i] = m_lines[i][(size_t)m_lineIndex[i]];
            sum += out[i];
        }
        // Householder feedback: energy preserving, every line feeds every other.
        for (int i = 0; i < 4; i++) {
            // Subtracting half the sum applies the matrix I - J/2. Each line's decay gain and
            // damping filter then act on its share.
            float feedback = (out[i] - 0.5f * sum) * m_lineGain[i];
            m_lineState[i] += (1.0f - m_lineDamp[i]) * (feedback - m_lineState[i]);
            m_lines[i][(size_t)m_lineIndex[i]] = in + m_lineState[i];
            m_lineIndex[i] = (m_lineIndex[i] + 1) % (int)m_lines[i].size();
        }
        // The diffused input starts the late part; the lines carry it on.
        left += (in * 0.5f + (out[0] + out[2]) * 0.5f) * m_settings.reverb;
        right += (in * 0.5f + (out[1] + out[3]) * 0.5f) * m_settings.reverb;
        wetStereo[2 * n] = left;
        wetStereo[2 * n + 1] = right;
        m_write = (m_write + 1) % size;
    }
}
