// A checksum of the frame the software Direct3D 9 device presented last, so
// that a benchmark run tells whether a change to the drawing moved a pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// FNV-1a over the pixels; 0 when nothing was presented.
inline uint64_t presentedChecksum()
{
    int width = 0, height = 0;
    d3d9CopyLastPresentedFrame(nullptr, 0, &width, &height);
    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (pixels.empty() || !d3d9CopyLastPresentedFrame(pixels.data(), pixels.size(), &width, &height))
        return 0;
    uint64_t hash = 14695981039346656037ull;
    for (DWORD p : pixels) {
        hash ^= p;
        hash *= 1099511628211ull;
    }
    return hash;
}
