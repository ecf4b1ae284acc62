/*
 * Wraps a Direct3D 9 dynamic, write-only 16-bit index buffer in the default pool. create returns
 * null instead of an object when the device refuses it. lock and unlock keep the locked flag and
 * pointer in step with the device lock, and a discarding lock resets the used count to zero.
 */
#include "engine/media/IndexBufferD3D.h"

namespace Kb2 {

IndexBufferD3D* IndexBufferD3D::create(IDirect3DDevice9* device, uint32_t indexCapacity)
{
    if (!device)
        return nullptr;
    IDirect3DIndexBuffer9* buffer = nullptr;
    // Two bytes per index: a capacity of 1000 asks the device for 2000 bytes.
    if (FAILED(device->CreateIndexBuffer(indexCapacity * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
        return nullptr;
    return new IndexBufferD3D(buffer, indexCapacity);
}

IndexBufferD3D::IndexBufferD3D(IDirect3DIndexBuffer9* buffer, uint32_t indexCapacity)
    : indexSize(2),
      byteSize(indexCapacity * 2),
      capacity(indexCapacity),
      used(0),
      locked(false),
      m_buffer(buffer),
      lockedPointer(nullptr)
{
}

IndexBufferD3D::~IndexBufferD3D()
{
    if (m_buffer) {
        // A buffer still locked at destruction is unlocked before its release.
        if (locked)
            m_buffer->Unlock();
        m_buffer->Release();
    }
}

bool IndexBufferD3D::lock(bool discard)
{
    // The count resets even when the lock then fails because the buffer is already locked.
    if (discard)
        used = 0;
    if (locked)
        return false;
    void* data = nullptr;
    // Offset and size 0 lock the whole buffer. Discard lets the driver hand out fresh memory, and
    // no-overwrite promises not to touch indices the device may still be reading.
    if (FAILED(m_buffer->Lock(0, 0, &data, discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE)) || !data)
        return false;
    lockedPointer = data;
    locked = true;
    return true;
}

bool IndexBufferD3D::unlock()
{
    if (!locked)
        return false;
    // The flags are cleared before the device call, so a failed Unlock still leaves the object
    // unlocked.
    locked = false;
    lockedPointer = nullptr;
    return SUCCEEDED(m_buffer->Unlock());
}

} // namespace Kb2
