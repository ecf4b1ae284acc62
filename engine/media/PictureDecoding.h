// Decoding PNG and JPEG pictures from bytes in memory into 32-bit A8R8G8B8
// pixels. Every libpng and libjpeg error returns here as a failed decode:
// a corrupt or truncated picture never ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Kb2 {

// Pictures larger than this on a side are refused before any pixel memory
// is asked for.
constexpr int32_t MAX_PICTURE_SIDE = 16384;

class DecodedPicture {
public:
    DecodedPicture() : width(0), height(0), hasAlphaChannel(false) {}

    // The first channel of a pixel as the picture stores it: its alpha when
    // the picture has an alpha channel, else its red (the grey value of a
    // grey picture, a palette entry's first component).
    uint8_t firstChannel(int32_t x, int32_t y) const
    {
        uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        return static_cast<uint8_t>(hasAlphaChannel ? (p >> 24) : (p >> 16));
    }

    int32_t width;
    int32_t height;
    bool hasAlphaChannel;
    // Row after row, 0xAARRGGBB; alpha 255 where the picture has none.
    std::vector<uint32_t> pixels;

    // Where set, asked once the picture's size is known for the memory the
    // rows go to: the first row, with the distance between rows in bytes
    // in `pitch` (at least width * 4). The decoder then writes the rows
    // there, `pixels` stays empty and `placed` is true. Null (the answer)
    // keeps the rows in `pixels`.
    std::function<uint8_t*(int32_t width, int32_t height, std::size_t& pitch)> placeRows;
    bool placed = false;
};

// While set (a program that ends), a decode under way gives up between its
// rows and fails, and so does one that starts: the threads that decode can
// then be joined without waiting for whole pictures. Off by default.
void abandonPictureDecodes(bool abandon);
bool pictureDecodesAbandoned();

// The PNG signature (first 4 bytes are enough).
bool isPngSignature(const uint8_t* bytes, std::size_t size);
// Width and height from the PNG header; false when the bytes are no PNG.
bool readPngHeader(const uint8_t* bytes, std::size_t size, int32_t& width, int32_t& height);
// Any PNG (grey, grey with alpha, palette, RGB, RGBA, 16-bit samples).
bool decodePng(const uint8_t* bytes, std::size_t size, DecodedPicture& out);

// Width and height from the JPEG header; false when the bytes are no JPEG.
bool readJpegHeader(const uint8_t* bytes, std::size_t size, int32_t& width, int32_t& height);
// Grey or colour JPEG. A picture cut short decodes to its end (the source
// supplies an end-of-image marker when the bytes run out).
bool decodeJpeg(const uint8_t* bytes, std::size_t size, DecodedPicture& out);

} // namespace Kb2
