// One opened particle file of our particle library: its settings, and once
// loaded its texture and vertex buffer on the library's device. The effect
// is a fountain of particles that are born evenly over one lifetime and
// reborn when it ends, so how it looks depends only on the time asked for.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ember/EmberEffectDescription.h"
#include "platform/ember/ember.h"

class EmberEffect : public EmberParticles::IParticleFile {
public:
    // device: the library's device slot, emptied when the library shuts
    // down.
    EmberEffect(const EmberEffectDescription& description,
                std::shared_ptr<EmberParticles::EmberGraphics::IDevice*> device);
    ~EmberEffect() override;
    EmberEffect(const EmberEffect&) = delete;
    EmberEffect& operator=(const EmberEffect&) = delete;

    int32_t load() override;
    void close() override;
    bool render(float x, float y, uint32_t timeMs) override;

    const EmberEffectDescription& description() const { return m_description; }

    // Quad corners in drawing order: top-left, top-right, bottom-right,
    // bottom-left (clockwise on the screen), so a fan over the four points
    // covers the quad.
    static void writeQuad(EmberParticles::EmberGraphics::ParticleVertex* out, float centerX, float centerY,
                          float size, uint32_t color);

private:
    EmberParticles::EmberGraphics::IDevice* device() const { return m_device ? *m_device : nullptr; }

    EmberEffectDescription m_description;
    std::shared_ptr<EmberParticles::EmberGraphics::IDevice*> m_device;
    EmberParticles::EmberGraphics::ITexture* m_texture;
    EmberParticles::EmberGraphics::IVertexBuffer* m_vertices;
};
