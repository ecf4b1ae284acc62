// The application's random generator: the engine's generator as a
// singleton, made by the "random" command.
#pragma once

#include <cstdint>

#include "engine/core/Rand.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class Random : public Rand, public iInstance<Random> {
public:
    Random(uint32_t seedLow, uint32_t seedHigh);

    // Stores a generator with the seed as the singleton.
    static Random* createInstance(uint32_t seedLow, uint32_t seedHigh);
};

} // namespace Kb2
