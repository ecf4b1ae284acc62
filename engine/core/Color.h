// A colour: alpha, red, green and blue as floats (nominally 0 to 1) with a
// cached packed A8R8G8B8 form, recomputed when stale. The default is opaque
// white.
#pragma once

#include <cstdint>

namespace Kb2 {

class Color {
public:
    Color();
    Color(float a, float r, float g, float b);
    // Each byte, from the highest down, divided by 255 gives a, r, g, b.
    explicit Color(uint32_t argb);

    // The packed form: each channel x 255 + 0.5, truncated and clamped to 0
    // to 255, alpha in the highest byte.
    uint32_t packed() const;
    // Red, green and blue from the low three bytes; alpha kept. The packed
    // form is refreshed at once.
    void setFromPackedRGB(uint32_t argb);

    // Any of the four floats differs (exact comparison).
    bool operator!=(const Color& other) const;
    bool operator==(const Color& other) const { return !(*this != other); }

    // One channel to a byte by the packing rule.
    static uint32_t channelToByte(float value);

    float a;
    float r;
    float g;
    float b;
    // Set whenever a channel changes: the packed form must be recomputed.
    mutable bool stale;

private:
    mutable uint32_t m_packed;
};

} // namespace Kb2
