#include "platform/d3d9/SoftVertexBuffer.h"

namespace SoftD3D {

SoftVertexBuffer::SoftVertexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DPOOL pool)
    : SoftResource(std::move(core), pool, pool == D3DPOOL_DEFAULT), data_(length, 0)
{
}

HRESULT SoftVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    (void)flags;
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    if (!data || offsetToLock > data_.size() || sizeToLock > data_.size() - offsetToLock)
        return D3DERR_INVALIDCALL;
    *data = data_.data() + offsetToLock;
    ++lockCount_;
    return D3D_OK;
}

HRESULT SoftVertexBuffer::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    --lockCount_;
    return D3D_OK;
}

} // namespace SoftD3D
