// The engine's pseudo-random generator: the 48-bit linear congruential
// generator of drand48 (multiplier 0x5DEECE66D, addend 11), seeded by
// scrambling the seed with the multiplier.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"

namespace Kb2 {

class Rand : public BaseObject {
public:
    // The seed is 64 bits given as two 32-bit halves.
    explicit Rand(uint32_t seedLow = 0, uint32_t seedHigh = 0);

    // A whole number from lower up to, not including, limit: the state
    // advances and its top 32 bits (unsigned) are reduced modulo the range.
    // Equal bounds give the bound; a limit below the lower bound draws from
    // (limit, lower].
    int32_t range(int32_t lower, int32_t limit);
    // lower + (upper - lower) x f, with f the state's top 24 bits x 2^-24.
    float rangeF(float lower, float upper);

    uint64_t getState() const { return m_state; }

private:
    uint64_t next();

    uint32_t m_word;
    float m_float;
    uint64_t m_state;
    uint64_t m_multiplier;
    uint64_t m_mask;
    uint64_t m_addend;
};

} // namespace Kb2
