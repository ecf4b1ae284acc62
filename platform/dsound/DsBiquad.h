// A second-order filter section (direct form I), with the usual peaking,
// band-pass and low-pass designs.
#pragma once

class DsBiquad {
public:
    // Peaking equaliser: `gainDb` at `centre`, bandwidth in octaves.
    void setPeaking(double rate, double centre, double octaves, double gainDb);
    // Band-pass with 0 dB at `centre`, bandwidth in octaves.
    void setBandPass(double rate, double centre, double octaves);
    void setLowPass(double rate, double cutoff, double q);
    void clear();
    float process(float input);

private:
    void set(double b0, double b1, double b2, double a0, double a1, double a2);

    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};
