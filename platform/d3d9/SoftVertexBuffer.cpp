/*
 * Gives the vertex buffer one fixed block from LargeBlock for its whole life. Lock hands out
 * pointers into that block after a bounds check and counts nested locks under the device core's
 * mutex.
 */
#include "platform/d3d9/SoftVertexBuffer.h"

#include <cstdlib>

#include "platform/kernel32/LargeBlock.h"

namespace SoftD3D {

SoftVertexBuffer::SoftVertexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DPOOL pool)
    : SoftResource(std::move(core), pool, pool == D3DPOOL_DEFAULT),
      data_(static_cast<uint8_t*>(kb2layer::LargeBlock::allocate(length))),
      size_(length)
{
    if (!data_)
        std::abort(); // as a vector's allocation would have ended the program
}

SoftVertexBuffer::~SoftVertexBuffer()
{
    kb2layer::LargeBlock::release(data_, size_);
}

HRESULT SoftVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    (void)flags;
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    // Checking the offset first keeps size_ - offsetToLock from wrapping. With size_ 100, offset
    // 90 and size 20, the test 20 > 10 fails the call; a size of 0 passes.
    if (!data || offsetToLock > size_ || sizeToLock > size_ - offsetToLock)
        return D3DERR_INVALIDCALL;
    *data = data_ + offsetToLock;
    ++lockCount_;
    return D3D_OK;
}

HRESULT SoftVertexBuffer::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    // An Unlock without a matching Lock fails rather than letting the count go below zero.
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    --lockCount_;
    return D3D_OK;
}

} // namespace SoftD3D
