// The pixels of a hit mask: 8 bits per pixel (an alpha mask), 1 bit per
// pixel (a bit mask: rows follow each other without gaps, the most
// significant bit of a byte first) or 32 bits per pixel (a colour table
// image, A8R8G8B8).
#pragma once

#include <cstdint>
#include <vector>

namespace Kb2 {

class MaskData {
public:
    MaskData(int32_t width, int32_t height, int32_t bitsPerPixel)
        : width(width), height(height), bitsPerPixel(bitsPerPixel)
    {
    }
    virtual ~MaskData() = default;

    std::vector<uint8_t> pixels;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
};

} // namespace Kb2
