// A vertex buffer of the software device: a block of memory that stays
// where it is (a discarding lock hands back the same memory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

class SoftVertexBuffer : public IDirect3DVertexBuffer9, public SoftResource
{
public:
    SoftVertexBuffer(std::shared_ptr<SoftDeviceCore> core, UINT length, D3DPOOL pool);
    ~SoftVertexBuffer() override;
    SoftVertexBuffer(const SoftVertexBuffer&) = delete;
    SoftVertexBuffer& operator=(const SoftVertexBuffer&) = delete;

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    // Zero-filled memory whose pages are only faulted in where the
    // renderer writes vertices.
    uint8_t* data_;
    size_t size_;
    int lockCount_ = 0;
};

} // namespace SoftD3D
