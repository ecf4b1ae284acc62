/*
 * Advances a 48-bit state by multiply, add and mask, and maps its high bits onto integer or float
 * ranges.
 */
#include "engine/core/Rand.h"

namespace Kb2 {

Rand::Rand(uint32_t seedLow, uint32_t seedHigh)
    : m_word(0), m_float(0.0f), m_state(0), m_multiplier(0x5DEECE66Dull), m_mask((1ull << 48) - 1), m_addend(11)
{
    uint64_t seed = (static_cast<uint64_t>(seedHigh) << 32) | seedLow;
    m_state = (seed ^ m_multiplier) & m_mask;
}

uint64_t Rand::next()
{
    m_state = (m_state * m_multiplier + m_addend) & m_mask;
    return m_state;
}

int32_t Rand::range(int32_t lower, int32_t limit)
{
    // Equal bounds return without advancing the state; rangeF advances it on every call.
    if (lower == limit)
        return lower;
    // Shifting out 16 of the 48 bits keeps the top 32. Worked: range(2, 5) gives 2 + bits % 3, so
    // 2 to 4; range(5, 2) gives 5 - bits % 3, so 3 to 5.
    uint64_t bits = next() >> 16; // 32 bits, unsigned
    if (limit > lower) {
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(limit) - lower);
        return static_cast<int32_t>(static_cast<int64_t>(lower) + static_cast<int64_t>(bits % span));
    }
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(lower) - limit);
    return static_cast<int32_t>(static_cast<int64_t>(lower) - static_cast<int64_t>(bits % span));
}

float Rand::rangeF(float lower, float upper)
{
    // The top 24 bits times 2^-24 give f from 0 up to, but not including, 1.
    double f = static_cast<double>(next() >> 24) * (1.0 / 16777216.0);
    return lower + (upper - lower) * static_cast<float>(f);
}

} // namespace Kb2
