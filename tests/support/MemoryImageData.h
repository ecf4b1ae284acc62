// Image data whose texture pixels live in plain memory, 4 bytes each, for
// tests, fuzz targets and benchmarks that load pictures without a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media/ImageData.h"

namespace MediaTest {

class MemoryImageData : public Kb2::ImageData {
public:
    // A width x height picture on a textureWidth x textureHeight texture.
    MemoryImageData(int32_t w, int32_t h, int32_t tw, int32_t th)
        : Kb2::ImageData(true, w, h, tw, th), pixels(static_cast<std::size_t>(tw) * th, 0x00FFFFFFu)
    {
    }
    void* bits() override { return locked ? pixels.data() : nullptr; }
    bool doLock(bool) override
    {
        locked = true;
        pitch = static_cast<uint32_t>(textureWidth) * 4;
        return true;
    }
    bool doUnlock() override
    {
        locked = false;
        return true;
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y) * textureWidth + x]; }

    std::vector<uint32_t> pixels;
};

} // namespace MediaTest
