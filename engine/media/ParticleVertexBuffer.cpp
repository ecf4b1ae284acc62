/*
 * Allocates count times elementSize zero-filled bytes, multiplied in size_t so the product cannot
 * wrap.
 */
#include "engine/media/ParticleVertexBuffer.h"

namespace Kb2 {

ParticleVertexBuffer::ParticleVertexBuffer(uint32_t count, uint32_t elementSize)
    : m_data(static_cast<std::size_t>(count) * elementSize)
{
}

} // namespace Kb2
