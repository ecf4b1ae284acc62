/*
 * Sizes the index storage once as count × element size bytes, multiplied in size_t so large counts
 * do not wrap in 32 bits.
 */
#include "engine/media/ParticleIndexBuffer.h"

namespace Kb2 {

ParticleIndexBuffer::ParticleIndexBuffer(uint32_t count, uint32_t elementSize)
    : m_data(static_cast<std::size_t>(count) * elementSize)
{
}

} // namespace Kb2
