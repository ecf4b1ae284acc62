// An index buffer of the software device: 16- or 32-bit indices in a block
// of memory that stays where it is.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

class SoftIndexBuffer : public IDirect3DIndexBuffer9, public SoftResource
{
public:
    SoftIndexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DFORMAT format, D3DPOOL pool);

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    size_t indexCount() const { return data_.size() / indexSize(); }
    size_t indexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }
    // The index at `position` (which must be below indexCount()).
    uint32_t index(size_t position) const;

private:
    std::vector<uint8_t> data_;
    D3DFORMAT format_;
    int lockCount_ = 0;
};

} // namespace SoftD3D
