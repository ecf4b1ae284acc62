// A vertex buffer the particle library fills: plain memory of element size
// x element count bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "platform/ember/ember.h"

namespace Kb2 {

class ParticleVertexBuffer : public BaseObject, public EmberParticles::EmberGraphics::IVertexBuffer {
    KB2_CLASS_RECORD(ParticleVertexBuffer)

public:
    ParticleVertexBuffer(uint32_t count, uint32_t elementSize);

    bool lock() override { return true; }
    bool unlock() override { return true; }
    void* data() override { return m_data.data(); }

    std::size_t byteSize() const { return m_data.size(); }

private:
    std::vector<uint8_t> m_data;
};

} // namespace Kb2
