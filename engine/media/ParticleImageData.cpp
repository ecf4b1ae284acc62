/*
 * Forwards texture locking and pixel access to the wrapped image data, answering false or null
 * when there is none.
 */
#include "engine/media/ParticleImageData.h"

namespace Kb2 {

ParticleImageData::ParticleImageData(ImageData* imageData) : m_imageData(imageData) {}

bool ParticleImageData::lock()
{
    // A writable lock, which the texture upload in the particle device needs.
    return m_imageData && m_imageData->lock(false);
}

bool ParticleImageData::unlock()
{
    return m_imageData && m_imageData->unlock();
}

void* ParticleImageData::bits()
{
    return m_imageData ? m_imageData->bits() : nullptr;
}

} // namespace Kb2
