/*
 * Creates the dynamic write-only vertex buffer and maps the counted lock onto Direct3D locks. A
 * discarding lock resets the write count and asks for a fresh region. A keeping lock appends
 * without overwriting what the device may still read.
 */
#include "engine/media/VertexBufferD3D.h"

#include "engine/media/Renderer.h"

namespace Kb2 {

VertexBufferD3D* VertexBufferD3D::create(IDirect3DDevice9* device, uint32_t vertexCapacity, bool softwareProcessing)
{
    if (!device)
        return nullptr;
    DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (softwareProcessing)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The byte size is capacity times 24; for example, 1000 vertices take 24000 bytes.
    if (FAILED(device->CreateVertexBuffer(vertexCapacity * STRIDE, usage, 0, D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    return new VertexBufferD3D(buffer, vertexCapacity);
}

VertexBufferD3D::VertexBufferD3D(IDirect3DVertexBuffer9* buffer, uint32_t vertexCapacity)
    : stride(STRIDE),
      byteSize(vertexCapacity * STRIDE),
      capacity(vertexCapacity),
      used(0),
      m_buffer(buffer),
      lockedPointer(nullptr)
{
}

VertexBufferD3D::~VertexBufferD3D()
{
    if (m_buffer) {
        // A buffer still locked is unlocked before its last release.
        if (lockedPointer)
            m_buffer->Unlock();
        m_buffer->Release();
    }
}

bool VertexBufferD3D::lock(bool discard)
{
    return Lockable::lock(!discard);
}

bool VertexBufferD3D::doLock(bool keep)
{
    // used is reset even when the lock below then fails.
    if (!keep)
        used = 0;
    Renderer* renderer = Renderer::getInstance();
    // A true result from the renderer's device check refuses the lock.
    if (renderer && renderer->checkDevice())
        return false;
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, 0, &data, keep ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD)) || !data)
        return false;
    lockedPointer = data;
    return true;
}

bool VertexBufferD3D::doUnlock()
{
    lockedPointer = nullptr;
    return SUCCEEDED(m_buffer->Unlock());
}

} // namespace Kb2
