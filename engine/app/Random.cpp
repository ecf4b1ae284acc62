/*
 * Builds the generator from the two seed halves, stores it as the singleton and returns it.
 */
#include "engine/app/Random.h"

namespace Kb2 {

Random::Random(uint32_t seedLow, uint32_t seedHigh) : Rand(seedLow, seedHigh) {}

Random* Random::createInstance(uint32_t seedLow, uint32_t seedHigh)
{
    Random* random = new Random(seedLow, seedHigh);
    setInstance(random);
    return random;
}

} // namespace Kb2
