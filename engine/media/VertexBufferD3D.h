// The shared dynamic vertex buffer: capacity vertices of 24 bytes (the
// layout of VertexDeclarationD3D). A discarding lock starts it afresh (used
// back to 0); a keeping lock leaves what was written.
#pragma once

#include <cstdint>

#include "engine/media/VertexBuffer.h"
#include "platform/d3d9/d3d9.h"

namespace Kb2 {

class VertexBufferD3D : public VertexBuffer {
    KB2_CLASS_RECORD(VertexBufferD3D)

public:
    static constexpr uint32_t STRIDE = 24;

    // Null when the device refuses the buffer.
    static VertexBufferD3D* create(IDirect3DDevice9* device, uint32_t capacity, bool softwareProcessing);
    ~VertexBufferD3D() override;

    // lock(discard): the counted lock with the inverted flag, so doLock
    // receives whether to keep the contents.
    bool lock(bool discard) override;
    bool doLock(bool keep) override;
    bool doUnlock() override;
    void* lockedData() override { return lockedPointer; }

    IDirect3DVertexBuffer9* buffer() const { return m_buffer; }

    uint32_t stride;
    uint32_t byteSize;
    uint32_t capacity;
    uint32_t used;

private:
    VertexBufferD3D(IDirect3DVertexBuffer9* buffer, uint32_t capacity);

    IDirect3DVertexBuffer9* m_buffer;
    void* lockedPointer;
};

} // namespace Kb2
