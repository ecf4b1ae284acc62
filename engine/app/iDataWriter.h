// Receiver of the bytes of a reply, in arrival order.
#pragma once

#include <cstdint>

namespace Kb2 {

class iDataWriter {
public:
    virtual ~iDataWriter() {}
    // Takes the next size bytes of the reply.
    virtual void write(const char* data, int32_t size) = 0;
};

} // namespace Kb2
