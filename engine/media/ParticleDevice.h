// The engine's device for the particle library: textures become image data
// of the renderer, quads are drawn through a drawing context. The code that
// draws an effect sets the target context first; without one nothing is
// drawn.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/PolygonF.h"
#include "platform/ember/ember.h"

namespace Kb2 {

class Graphics;

class ParticleDevice : public BaseObject, public EmberParticles::EmberGraphics::IDevice {
    KB2_CLASS_RECORD(ParticleDevice)

public:
    // The engine's blend modes for the library's factor pairs.
    static int32_t blendModeFor(int32_t source, int32_t destination);

    ParticleDevice();
    ~ParticleDevice() override;
    ParticleDevice(const ParticleDevice&) = delete;
    ParticleDevice& operator=(const ParticleDevice&) = delete;

    // State 0: the target's blending on for a non-zero value. 1.
    int32_t setState(int32_t state, int32_t value) override;
    // The target's blend mode for the pair. 1.
    int32_t setBlend(int32_t source, int32_t destination) override;
    bool createVertexBuffer(EmberParticles::EmberGraphics::IVertexBuffer** out, uint32_t count,
                            uint32_t elementSize) override;
    bool createIndexBuffer(EmberParticles::EmberGraphics::IIndexBuffer** out, uint32_t count, bool wide) override;
    // The bitmap's rows copied into a new image data of the renderer.
    bool createTexture(EmberParticles::EmberGraphics::ITexture** out,
                       EmberParticles::EmberGraphics::CBitmap* bitmap) override;
    int32_t createBitmap(EmberParticles::EmberGraphics::CBitmap** out, uint32_t* pixels, int32_t width,
                         int32_t height, int32_t reserved) override;
    // The whole texture becomes the target's frame (none for a texture
    // without pixels). 1.
    int32_t setTexture(EmberParticles::EmberGraphics::ITexture* texture) override;
    // Each quad's points become the target's clip polygon and the target
    // draws its frame through it. 1; 0 without a target or when the buffer
    // does not lock.
    int32_t drawQuads(EmberParticles::EmberGraphics::IVertexBuffer* vertices, uint32_t count) override;

    Graphics* target;

    PolygonF* quad() const { return m_quad.get(); }

private:
    SmartPtr<PolygonF> m_quad;
};

} // namespace Kb2
