// The shared dynamic index buffer: capacity 16-bit indices.
#pragma once

#include <cstdint>

#include "engine/media/IndexBuffer.h"
#include "platform/d3d9/d3d9.h"

namespace Kb2 {

class IndexBufferD3D : public IndexBuffer {
    KB2_CLASS_RECORD(IndexBufferD3D)

public:
    // Null when the device refuses the buffer.
    static IndexBufferD3D* create(IDirect3DDevice9* device, uint32_t capacity);
    ~IndexBufferD3D() override;

    bool lock(bool discard) override;
    bool unlock() override;
    void* lockedData() override { return lockedPointer; }

    IDirect3DIndexBuffer9* buffer() const { return m_buffer; }

    uint32_t indexSize;
    uint32_t byteSize;
    uint32_t capacity;
    uint32_t used;
    bool locked;

private:
    IndexBufferD3D(IDirect3DIndexBuffer9* buffer, uint32_t capacity);

    IDirect3DIndexBuffer9* m_buffer;
    void* lockedPointer;
};

} // namespace Kb2
