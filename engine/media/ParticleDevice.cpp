/*
 * Adapts the particle library's device calls to the engine. Blend factor pairs map to engine blend
 * modes, buffers are plain memory objects, and textures wrap renderer image data. Quads are drawn
 * one at a time by loading their corners into the target context's clip polygon and drawing its
 * current frame, so setTexture must come before drawQuads. Calls that touch the context do nothing
 * without target.
 */
#include "engine/media/ParticleDevice.h"

#include <cstring>
#include <new>

#include "engine/core/Color.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ParticleImageData.h"
#include "engine/media/ParticleIndexBuffer.h"
#include "engine/media/ParticleVertexBuffer.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

using EmberParticles::EmberGraphics::CBitmap;
using EmberParticles::EmberGraphics::IIndexBuffer;
using EmberParticles::EmberGraphics::ITexture;
using EmberParticles::EmberGraphics::IVertexBuffer;
using EmberParticles::EmberGraphics::ParticleVertex;

// Any pair not listed here gives mode 0.
int32_t ParticleDevice::blendModeFor(int32_t source, int32_t destination)
{
    using namespace EmberParticles::EmberGraphics;
    if (source == BLEND_SRCALPHA && destination == BLEND_ONE)
        return 1;
    if (source == BLEND_ONE && destination == BLEND_ONE)
        return 2;
    if (source == BLEND_DESTCOLOR && destination == BLEND_ZERO)
        return 3;
    if (source == BLEND_ONE && destination == BLEND_ZERO)
        return 4;
    return 0;
}

// The quad keeps exactly four points for the device's life; drawQuads only overwrites their
// fields.
ParticleDevice::ParticleDevice() : target(nullptr), m_quad(new PolygonF())
{
    for (int i = 0; i < 4; ++i)
        m_quad->points.pushBack(PolygonPointF());
    m_quad->markDirty();
}

ParticleDevice::~ParticleDevice() = default;

int32_t ParticleDevice::setState(int32_t state, int32_t value)
{
    // Only the blend state is forwarded. Every other state is accepted and ignored.
    if (state == EmberParticles::EmberGraphics::STATE_BLEND && target)
        target->setBlend(value != 0);
    return 1;
}

int32_t ParticleDevice::setBlend(int32_t source, int32_t destination)
{
    if (target)
        target->setBlendMode(blendModeFor(source, destination));
    return 1;
}

bool ParticleDevice::createVertexBuffer(IVertexBuffer** out, uint32_t count, uint32_t elementSize)
{
    // A zero count or a null out pointer fails without touching *out.
    if (!out || count == 0)
        return false;
    // On allocation failure nothrow new yields null, so *out is set to null and false is returned.
    ParticleVertexBuffer* buffer = new (std::nothrow) ParticleVertexBuffer(count, elementSize);
    *out = buffer;
    return buffer != nullptr;
}

bool ParticleDevice::createIndexBuffer(IIndexBuffer** out, uint32_t count, bool wide)
{
    if (!out || count == 0)
        return false;
    // Wide indices take 4 bytes each and narrow ones 2: 100 wide indices reserve 400 bytes.
    ParticleIndexBuffer* buffer = new (std::nothrow) ParticleIndexBuffer(count, wide ? 4 : 2);
    *out = buffer;
    return buffer != nullptr;
}

bool ParticleDevice::createTexture(ITexture** out, CBitmap* bitmap)
{
    if (!out || !bitmap)
        return false;
    Renderer* renderer = Renderer::getInstance();
    // Without a renderer the texture wraps null image data but is still returned as a success. Its
    // lock then fails and no pixels are copied.
    ImageData* data = renderer ? renderer->createImage(bitmap->width, bitmap->height) : nullptr;
    ParticleImageData* texture = new ParticleImageData(data);
    if (bitmap->pixels && texture->lock()) {
        uint8_t* bits = static_cast<uint8_t*>(texture->bits());
        const ImageData* image = texture->imageData();
        // Each row copies width × 4 bytes from a tightly packed source into destination rows pitch
        // bytes apart: a 10-wide bitmap copies 40 bytes per row.
        for (int32_t y = 0; bits && y < bitmap->height; ++y)
            std::memcpy(bits + static_cast<std::size_t>(y) * image->pitch,
                        bitmap->pixels + static_cast<std::size_t>(y) * bitmap->width,
                        static_cast<std::size_t>(bitmap->width) * 4);
        texture->unlock();
    }
    *out = texture;
    return true;
}

int32_t ParticleDevice::createBitmap(CBitmap** out, uint32_t* pixels, int32_t width, int32_t height, int32_t reserved)
{
    // On allocation failure *out is null, yet 1 is still returned. The pixel pointer is stored as
    // given.
    if (out)
        *out = new (std::nothrow) CBitmap{pixels, width, height, reserved};
    return 1;
}

int32_t ParticleDevice::setTexture(ITexture* texture)
{
    if (!target)
        return 1;
    // Textures not made by createTexture, and those without image data, clear the target's frame.
    ParticleImageData* image = dynamic_cast<ParticleImageData*>(texture);
    if (image && image->imageData()) {
        // A new frame covering the whole image is made on each call.
        SmartPtr<ImageFrame> frame(new ImageFrame(image->imageData()));
        target->setFrame(frame.get());
    } else {
        target->setFrame(nullptr);
    }
    return 1;
}

int32_t ParticleDevice::drawQuads(IVertexBuffer* vertices, uint32_t count)
{
    // Zero quads succeed before the target or buffer is checked.
    if (count == 0)
        return 1;
    if (!target || !vertices)
        return 0;
    // The quad is drawn as the target's clip polygon: the target gets one of
    // its own (never one it shares with a node) and takes the quad's points.
    if (!target->clipPolygon() || target->isClipShared())
        target->setClipRect(0.0f, 0.0f, 0.0f, 0.0f);
    if (!vertices->lock())
        return 0;
    // A buffer of ours is never read past its end.
    if (const ParticleVertexBuffer* own = dynamic_cast<const ParticleVertexBuffer*>(vertices)) {
        // Each quad takes four vertices, so count is cut to the whole quads the buffer's bytes
        // hold. Buffers of other types are read for the full count.
        const std::size_t quads = own->byteSize() / (4 * sizeof(ParticleVertex));
        if (count > quads)
            count = static_cast<uint32_t>(quads);
    }
    const ParticleVertex* records = static_cast<const ParticleVertex*>(vertices->data());
    PolygonF& quad = *m_quad;
    for (uint32_t q = 0; records && q < count; ++q) {
        for (int32_t i = 0; i < 4; ++i) {
            // Vertices come quad after quad: quad 2 uses records 8 to 11.
            const ParticleVertex& vertex = records[q * 4 + static_cast<uint32_t>(i)];
            PolygonPointF& point = quad.points[i];
            point.x = vertex.x;
            point.y = vertex.y;
            point.u = vertex.u;
            point.v = vertex.v;
            point.color = Color(vertex.color);
        }
        // The copy and the target's polygon are both marked dirty, so each draw rebuilds the shape
        // from the new points.
        quad.markDirty();
        *target->clipPolygon() = quad;
        target->clipPolygon()->markDirty();
        target->draw();
    }
    // Unlocked only after every quad is drawn, since records point into the locked data.
    vertices->unlock();
    return 1;
}

} // namespace Kb2
