// PNG pictures for the tests: writing them (into memory or a file) and
// reading them with libpng, and checking a drawn frame against a reference
// picture. Pixels are A8R8G8B8 values, row by row.
//
// A reference comparison allows rounding: a few pixels may differ by more
// than 2 in a colour channel, none by more than 24. With KB2_WRITE_FIXTURES=1
// the drawn frame is written as the new reference instead; a failing
// comparison leaves the drawn frame in the build folder.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PngTest {

// Row after row; channels per pixel by colour type (grey 1, grey+alpha 2,
// RGB 3, RGBA 4; palette 1 with the palette given). Interlaced: written in
// the seven passes of Adam7.
inline std::string pngBytes(int width, int height, int colorType, const std::vector<uint8_t>& samples,
                            int bitDepth = 8, const std::vector<png_color>& palette = {}, bool interlaced = false)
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
    png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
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
    samples.reserve(static_cast<std::size_t>(width) * height * 4);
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

// Writes width x height pixels as an 8-bit RGBA file.
inline bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height)
        return false;
    const std::string bytes =
        rgbaPng(width, height, [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; });
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Reads any PNG file as A8R8G8B8 pixels.
inline bool readPng(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Checks the red, green and blue of an (A)RGB pixel, each within the
// tolerance.
inline void expectRgbNear(uint32_t color, int r, int g, int b, const std::string& what, int tolerance = 2)
{
    EXPECT_NEAR(static_cast<int>((color >> 16) & 0xFF), r, tolerance) << what;
    EXPECT_NEAR(static_cast<int>((color >> 8) & 0xFF), g, tolerance) << what;
    EXPECT_NEAR(static_cast<int>(color & 0xFF), b, tolerance) << what;
}

// Checks a drawn frame of width x height pixels against the reference
// picture (a path below the source folder, e.g. "tests/fixtures/scene/x.png");
// drawnName is the file left in the build folder when they differ. Fatal
// failures end only this check: call it last in a test.
inline void expectMatchesReference(const std::vector<uint32_t>& picture, int width, int height,
                                   const std::string& reference, const std::string& drawnName)
{
    const std::string path = std::string(KB2_SOURCE_DIR) + "/" + reference;
    const char* write = std::getenv("KB2_WRITE_FIXTURES");
    if (write && std::string(write) == "1") {
        ASSERT_TRUE(writePng(path, picture, width, height));
        return;
    }
    std::vector<uint32_t> expected;
    int expectedWidth = 0, expectedHeight = 0;
    ASSERT_TRUE(readPng(path, expected, expectedWidth, expectedHeight)) << path;
    ASSERT_EQ(expectedWidth, width);
    ASSERT_EQ(expectedHeight, height);
    ASSERT_EQ(picture.size(), expected.size());
    int off = 0, worst = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        int difference = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((picture[i] >> shift) & 0xFF);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
            difference = std::max(difference, std::abs(a - b));
        }
        worst = std::max(worst, difference);
        if (difference > 2)
            ++off;
    }
    if (off > static_cast<int>(picture.size() / 200) || worst > 24)
        writePng(std::string(KB2_BINARY_DIR) + "/" + drawnName, picture, width, height);
    EXPECT_LE(off, static_cast<int>(picture.size() / 200)) << "pixels off by more than 2 against " << reference;
    EXPECT_LE(worst, 24) << reference;
}

} // namespace PngTest
