// A texture the particle library made: an image data of the renderer
// holding the library's picture (none when the renderer could not make it).
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ImageData.h"
#include "platform/ember/ember.h"

namespace Kb2 {

class ParticleImageData : public BaseObject, public EmberParticles::EmberGraphics::ITexture {
    KB2_CLASS_RECORD(ParticleImageData)

public:
    explicit ParticleImageData(ImageData* imageData);

    // Locks the image data for reading and writing; false without one.
    bool lock();
    bool unlock();
    // The locked pixels, or null.
    void* bits();

    ImageData* imageData() const { return m_imageData.get(); }

private:
    SmartPtr<ImageData> m_imageData;
};

} // namespace Kb2
