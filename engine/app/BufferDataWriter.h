// Collects a whole reply in memory.
#pragma once

#include <cstdint>

#include "engine/app/iDataWriter.h"
#include "engine/core/KbVector.h"

namespace Kb2 {

class BufferDataWriter : public iDataWriter, public KbVector<char> {
public:
    // Appends the bytes; nothing for a size below 1.
    void write(const char* data, int32_t size) override;
};

} // namespace Kb2
