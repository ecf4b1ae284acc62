/*
 * Registers the slice's class record and resets slices by default assignment.
 */
#include "engine/media/VertexBufferSlice.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(VertexBufferSlice, "VertexBufferSlice", &BaseObject::classInfo())

void VertexBufferSlice::reset()
{
    *this = VertexBufferSlice();
}

} // namespace Kb2
