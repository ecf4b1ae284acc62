#include "platform/dsound/DsBiquad.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void DsBiquad::set(double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Dividing by a0 normalizes it to 1, so process needs no a0 term.
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

void DsBiquad::setPeaking(double rate, double centre, double octaves, double gainDb)
{
    // Clamping below 0.49 * rate keeps w under pi, so sin(w) in the bandwidth term stays nonzero;
    // at 44100 Hz the upper bound is 21609 Hz.
    centre = Clamp(centre, 10.0, rate * 0.49);
    // Amplitude on a 40 dB scale, the square root of the linear gain: +6 dB gives about 1.41.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * centre / rate;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * octaves * w / std::sin(w));
    set(1 + alpha * a, -2 * std::cos(w), 1 - alpha * a, 1 + alpha / a, -2 * std::cos(w), 1 - alpha / a);
}

void DsBiquad::setBandPass(double rate, double centre, double octaves)
{
    centre = Clamp(centre, 10.0, rate * 0.49);
    const double w = 2.0 * kPi * centre / rate;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * octaves * w / std::sin(w));
    set(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
}

void DsBiquad::setLowPass(double rate, double cutoff, double q)
{
    cutoff = Clamp(cutoff, 10.0, rate * 0.49);
    const double w = 2.0 * kPi * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void DsBiquad::clear()
{
    // Only the history is reset; the coefficients stay.
    m_x1 = m_x2 = m_y1 = m_y2 = 0;
}

float DsBiquad::process(float input)
{
    const double y = m_b0 * input + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = input;
    m_y2 = m_y1;
    m_y1 = y;
    return (float)y;
}
