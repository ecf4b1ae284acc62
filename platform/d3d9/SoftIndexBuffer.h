// An index buffer of the software device: 16- or 32-bit indices in a block
// of memory that stays where it is. The block comes zero-filled from the
// system, so that its pages cost nothing until the indices are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

class SoftIndexBuffer : public IDirect3DIndexBuffer9, public SoftResource
{
public:
    SoftIndexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DFORMAT format, D3DPOOL pool);
    ~SoftIndexBuffer() override;
    SoftIndexBuffer(const SoftIndexBuffer&) = delete;
    SoftIndexBuffer& operator=(const SoftIndexBuffer&) = delete;

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    size_t indexCount() const { return size_ / indexSize(); }
    size_t indexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
    // The index at `position` (which must be below indexCount()).
    uint32_t index(size_t position) const;

private:
    uint8_t* data_;
    size_t size_;
    D3DFORMAT format_;
    int lockCount_ = 0;
};

} // namespace SoftD3D
