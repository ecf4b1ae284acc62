// Reading a render target back, for the tests that draw on the software
// Direct3D 9 device: its pixels go through a system-memory surface of the
// same size and format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace D3D9Test {

// The pixels of a render target (the device's current one when null), row
// by row; empty, with a failed expectation, when they cannot be read.
inline std::vector<uint32_t> readRenderTarget(IDirect3DDevice9* device, IDirect3DSurface9* target, int width,
                                              int height, D3DFORMAT format = D3DFMT_X8R8G8B8)
{
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* current = nullptr;
    if (!target) {
        EXPECT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
        target = current;
    }
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    if (copy) {
        const HRESULT read = device->GetRenderTargetData(target, copy);
        EXPECT_EQ(read, D3D_OK);
        D3DLOCKED_RECT lr;
        if (read == D3D_OK && copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            pixels.resize(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                std::memcpy(&pixels[static_cast<size_t>(y) * width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                            static_cast<size_t>(width) * 4);
            copy->UnlockRect();
        }
        copy->Release();
    }
    if (current)
        current->Release();
    EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height) << "render target not read";
    return pixels;
}

} // namespace D3D9Test
