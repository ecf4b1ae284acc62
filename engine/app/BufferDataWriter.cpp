/*
 * Appends raw bytes to the writer's own char vector, reserving once per call.
 */
#include "engine/app/BufferDataWriter.h"

namespace Kb2 {

void BufferDataWriter::write(const char* data, int32_t size)
{
    if (size < 1 || !data)
        return;
    reserve(this->size() + size);
    for (int32_t i = 0; i < size; ++i)
        pushBack(data[i]);
}

} // namespace Kb2
