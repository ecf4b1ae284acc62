// Pictures and a renderer for the image tests: PNG and JPEG files written
// with libpng and libjpeg, and a renderer whose image data live in memory
// (texture sizes rounded up to powers of two when asked; a limit on how many
// it makes).
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/media/ImageData.h"
#include "engine/media/Renderer.h"

namespace MediaTest {

// Row after row; channels per pixel by colour type (grey 1, grey+alpha 2,
// RGB 3, RGBA 4; palette 1 with the palette given).
inline std::string pngBytes(int width, int height, int colorType, const std::vector<uint8_t>& samples,
                            int bitDepth = 8, const std::vector<png_color>& palette = {})
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&samples[static_cast<std::size_t>(y) * rowBytes]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// An RGBA picture whose pixel (x, y) is the given function's 0xAARRGGBB.
template <class Pixel>
std::string rgbaPng(int width, int height, Pixel pixel)
{
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixel(x, y);
            samples.push_back(static_cast<uint8_t>(p >> 16));
            samples.push_back(static_cast<uint8_t>(p >> 8));
            samples.push_back(static_cast<uint8_t>(p));
            samples.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    return pngBytes(width, height, PNG_COLOR_TYPE_RGBA, samples);
}

// A JPEG of RGB (components 3) or grey (components 1) samples.
inline std::string jpegBytes(int width, int height, int components, const std::vector<uint8_t>& samples)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[info.next_scanline * static_cast<std::size_t>(width) * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// Image data in memory: the texture's pixels, 4 bytes each.
class MemoryImageData : public Kb2::ImageData {
public:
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

class MemoryRenderer : public Kb2::Renderer {
public:
    // A negative limit makes image data without end.
    explicit MemoryRenderer(bool powerOfTwo = false, int limit = -1) : m_limit(limit), made(0)
    {
        powerOfTwoTextures = powerOfTwo;
    }
    int initialize() override { return 0; }
    int resetDevice() override { return 0; }
    void updateProjection() override {}
    void setProjection(float, float) override {}
    void setDefaultTransforms() override {}
    void beginScene() override {}
    bool endScene() override { return true; }
    int restore() override { return 0; }
    bool isDeviceLost() override { return false; }
    bool checkDevice() override { return false; }
    void markDeviceLost() override {}
    void createDefaultTarget() override {}
    void setBlendMode(int) override {}
    void setAlphaBlend(bool) override {}
    void clear(const Kb2::Color&) override {}
    void drawBatch(Kb2::VertexBufferSlice&) override {}
    Kb2::ImageData* createImage(int width, int height) override
    {
        if (m_limit >= 0 && made >= m_limit)
            return nullptr;
        ++made;
        int tw = width, th = height;
        adjustTextureSize(tw, th);
        return new MemoryImageData(width, height, tw, th);
    }
    Kb2::ImageData* createRenderTarget(int, int, bool) override { return nullptr; }
    Kb2::ImageData* captureBackBuffer() override { return nullptr; }

private:
    int m_limit;

public:
    int made;
};

} // namespace MediaTest
