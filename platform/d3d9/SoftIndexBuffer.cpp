/*
 * Stores an index buffer's raw bytes in one fixed block from LargeBlock, exactly `length` bytes
 * long. Lock hands out a pointer into the block under the device core's mutex and counts nested
 * locks, and Unlock counts them down. index reads one entry back by format, copying it out so that
 * no aligned access is needed.
 */
#include "platform/d3d9/SoftIndexBuffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel32/LargeBlock.h"

namespace SoftD3D {

SoftIndexBuffer::SoftIndexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DFORMAT format, D3DPOOL pool)
    : SoftResource(std::move(core), pool, pool == D3DPOOL_DEFAULT),
      data_(static_cast<uint8_t*>(kb2layer::LargeBlock::allocate(length))),
      size_(length),
      format_(format)
{
    if (!data_)
        std::abort(); // as a vector's allocation would have ended the program
}

SoftIndexBuffer::~SoftIndexBuffer()
{
    kb2layer::LargeBlock::release(data_, size_);
}

HRESULT SoftIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    (void)flags;
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    // The range test uses a subtraction so that offset plus size cannot overflow; a size of 0
    // passes and points at the offset.
    if (!data || offsetToLock > size_ || sizeToLock > size_ - offsetToLock)
        return D3DERR_INVALIDCALL;
    *data = data_ + offsetToLock;
    ++lockCount_;
    return D3D_OK;
}

HRESULT SoftIndexBuffer::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(core().mutex());
    if (lockCount_ == 0)
        return D3DERR_INVALIDCALL;
    --lockCount_;
    return D3D_OK;
}

uint32_t SoftIndexBuffer::index(size_t position) const
{
    // Any format other than INDEX32 is read as 16-bit indices.
    if (format_ == D3DFMT_INDEX32) {
        uint32_t value;
        std::memcpy(&value, data_ + position * 4, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, data_ + position * 2, 2);
    return value;
}

} // namespace SoftD3D
