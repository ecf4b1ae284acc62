/*
 * Converts a colour between four float channels and a packed A8R8G8B8 word, recomputing the word
 * only when the floats are marked stale.
 */
#include "engine/core/Color.h"

namespace Kb2 {

Color::Color() : a(1.0f), r(1.0f), g(1.0f), b(1.0f), stale(true), m_packed(0) {}

Color::Color(float a, float r, float g, float b) : a(a), r(r), g(g), b(b), stale(true), m_packed(0) {}

Color::Color(uint32_t argb)
    : a(static_cast<float>((argb >> 24) & 0xFF) / 255.0f),
      r(static_cast<float>((argb >> 16) & 0xFF) / 255.0f),
      g(static_cast<float>((argb >> 8) & 0xFF) / 255.0f),
      b(static_cast<float>(argb & 0xFF) / 255.0f),
      stale(false),
      m_packed(argb)
{
}

uint32_t Color::channelToByte(float value)
{
    // For example, 0.5 gives 128.0 and so 128; 1.0 gives 255.5, which is clamped to 255; 0.001
    // gives 0.755, which is below 1, so 0.
    const float scaled = value * 255.0f + 0.5f;
    // Written so that NaN lands on 0.
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint32_t>(scaled);
}

uint32_t Color::packed() const
{
    if (stale) {
        m_packed = (channelToByte(a) << 24) | (channelToByte(r) << 16) | (channelToByte(g) << 8) | channelToByte(b);
        stale = false;
    }
    return m_packed;
}

void Color::setFromPackedRGB(uint32_t argb)
{
    r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    b = static_cast<float>(argb & 0xFF) / 255.0f;
    // Alpha is repacked from its current float, so this byte matches what packed() would give.
    m_packed = (channelToByte(a) << 24) | (argb & 0x00FFFFFFu);
    stale = false;
}

bool Color::operator!=(const Color& other) const
{
    // Only the floats are compared; the cached word and the stale flag play no part.
    return a != other.a || r != other.r || g != other.g || b != other.b;
}

} // namespace Kb2
