#include "engine/media/PictureDecoding.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace Kb2 {

namespace {

std::atomic<bool> g_abandoned{false};

// PNG ------------------------------------------------------------------------

struct PngSource {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t position;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// A read struct over the bytes with errors returning through setjmp.
class PngReader {
public:
    // With limits, pictures above the largest side fail to read.
    PngReader(const uint8_t* bytes, std::size_t size, bool limited)
        : source{bytes, size, 0}, png(nullptr), info(nullptr)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngError, &pngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (png && info) {
            png_set_read_fn(png, &source, &pngRead);
            if (limited)
                png_set_user_limits(png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
            else
                png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        }
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool ready() const { return png && info; }

    PngSource source;
    png_structp png;
    png_infop info;
    std::vector<png_bytep> rows; // kept here, out of the frame a long jump returns to
};

// JPEG -----------------------------------------------------------------------

const std::size_t JPEG_CHUNK = 4096;

struct JpegSource {
    jpeg_source_mgr manager;
    const uint8_t* bytes;
    std::size_t size;
    std::size_t position;
    JOCTET chunk[JPEG_CHUNK];
};

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    std::size_t left = source->size - source->position;
    if (left == 0) {
        // The picture ends early: an end-of-image marker ends it cleanly.
        source->chunk[0] = 0xFF;
        source->chunk[1] = JPEG_EOI;
        source->manager.next_input_byte = source->chunk;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    std::size_t take = left < JPEG_CHUNK ? left : JPEG_CHUNK;
    std::memcpy(source->chunk, source->bytes + source->position, take);
    source->position += take;
    source->manager.next_input_byte = source->chunk;
    source->manager.bytes_in_buffer = take;
    return TRUE;
}

void jpegSkipInput(j_decompress_ptr info, long count)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
    if (count <= 0)
        return;
    std::size_t skip = static_cast<std::size_t>(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    skip -= source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    std::size_t left = source->size - source->position;
    source->position += skip < left ? skip : left;
}

void jpegTermSource(j_decompress_ptr) {}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// Replaces libjpeg's exit(): back to the decoder, which fails the load.
void jpegErrorExit(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::longjmp(errors->back, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// The memory the rows of a picture of the decoded size go to: where the
// picture's placeRows says, else its own pixels. The first row and the
// distance between rows in bytes.
uint8_t* rowMemory(DecodedPicture& out, std::size_t& pitch)
{
    out.placed = false;
    if (out.placeRows) {
        uint8_t* placed = out.placeRows(out.width, out.height, pitch);
        if (placed && pitch >= static_cast<std::size_t>(out.width) * 4) {
            out.placed = true;
            out.pixels.clear();
            return placed;
        }
    }
    pitch = static_cast<std::size_t>(out.width) * 4;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    return reinterpret_cast<uint8_t*>(out.pixels.data());
}

// Decodes (or, with out null, only reads the header of) a JPEG. Every libjpeg
// object lives in the caller's frame so that a long jump leaves nothing
// behind but what jpeg_destroy_decompress frees.
bool runJpeg(const uint8_t* bytes, std::size_t size, int32_t& width, int32_t& height, DecodedPicture* out)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegSource source;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &jpegErrorExit;
    errors.manager.output_message = &jpegOutputMessage;
    source.bytes = bytes;
    source.size = size;
    source.position = 0;
    source.manager.init_source = &jpegInitSource;
    source.manager.fill_input_buffer = &jpegFillInput;
    source.manager.skip_input_data = &jpegSkipInput;
    source.manager.resync_to_restart = &jpeg_resync_to_restart;
    source.manager.term_source = &jpegTermSource;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;

    // Nothing of this frame that changes after setjmp is used after a long
    // jump.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source.manager;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    width = static_cast<int32_t>(info.image_width);
    height = static_cast<int32_t>(info.image_height);
    if (!out) {
        jpeg_destroy_decompress(&info);
        return width > 0 && height > 0;
    }
    if (width < 1 || height < 1 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // libjpeg-turbo writes the pixels as they lie in memory (blue, green,
    // red, alpha 255), grey pictures too: the rows go straight into place.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->width = static_cast<int32_t>(info.output_width);
    out->height = static_cast<int32_t>(info.output_height);
    out->hasAlphaChannel = false;
    const std::size_t rowPixels = static_cast<std::size_t>(out->width);
    std::size_t pitch = 0;
    uint8_t* const base = rowMemory(*out, pitch);
    while (info.output_scanline < info.output_height) {
        if (pictureDecodesAbandoned()) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        JSAMPROW rows[4];
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = info.output_height - first < 4 ? info.output_height - first : 4;
        for (JDIMENSION k = 0; k < count; ++k)
            rows[k] = reinterpret_cast<JSAMPROW>(base + (first + k) * pitch);
        if (jpeg_read_scanlines(&info, rows, count) == 0) {
            // Rows never decoded stay opaque black.
            for (JDIMENSION y = first; y < info.output_height; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(base + y * pitch);
                std::fill(row, row + rowPixels, 0xFF000000u);
            }
            break;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

void abandonPictureDecodes(bool abandon)
{
    g_abandoned.store(abandon, std::memory_order_relaxed);
}

bool pictureDecodesAbandoned()
{
    return g_abandoned.load(std::memory_order_relaxed);
}

bool isPngSignature(const uint8_t* bytes, std::size_t size)
{
    return bytes && size >= 4 && png_sig_cmp(const_cast<png_bytep>(bytes), 0, 4) == 0;
}

bool readPngHeader(const uint8_t* bytes, std::size_t size, int32_t& width, int32_t& height)
{
    if (!isPngSignature(bytes, size))
        return false;
    // The header tells any size, so that a caller can refuse a huge picture.
    PngReader reader(bytes, size, false);
    if (!reader.ready())
        return false;
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_info(reader.png, reader.info);
    width = static_cast<int32_t>(png_get_image_width(reader.png, reader.info));
    height = static_cast<int32_t>(png_get_image_height(reader.png, reader.info));
    return width > 0 && height > 0;
}

bool decodePng(const uint8_t* bytes, std::size_t size, DecodedPicture& out)
{
    if (!isPngSignature(bytes, size) || pictureDecodesAbandoned())
        return false;
    // A fresh read struct: the whole-picture read cannot follow a header read.
    PngReader reader(bytes, size, true);
    if (!reader.ready())
        return false;
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    // libpng's transforms give every picture as 8-bit blue, green, red,
    // alpha bytes (alpha 255 where the picture has none), which is how the
    // pixels lie in memory: the rows are read straight into place.
    png_read_info(reader.png, reader.info);
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const int colorType = png_get_color_type(reader.png, reader.info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(reader.png, reader.info, PNG_INFO_tRNS);
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_bgr(reader.png);
    if (!alpha)
        png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    if (width == 0 || height == 0 || png_get_channels(reader.png, reader.info) != 4 ||
        png_get_rowbytes(reader.png, reader.info) != static_cast<std::size_t>(width) * 4)
        return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.hasAlphaChannel = alpha;
    std::size_t pitch = 0;
    uint8_t* const base = rowMemory(out, pitch);
    reader.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        reader.rows[y] = reinterpret_cast<png_bytep>(base + static_cast<std::size_t>(y) * pitch);
    // Row by row (every row once per pass of an interlaced picture), so that
    // an abandoned decode stops between rows.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (pictureDecodesAbandoned())
                return false;
            png_read_row(reader.png, reader.rows[y], nullptr);
        }
    }
    // The chunks after the pixels are read and checked as before.
    png_read_end(reader.png, nullptr);
    return true;
}

bool readJpegHeader(const uint8_t* bytes, std::size_t size, int32_t& width, int32_t& height)
{
    if (!bytes || size < 2)
        return false;
    return runJpeg(bytes, size, width, height, nullptr);
}

bool decodeJpeg(const uint8_t* bytes, std::size_t size, DecodedPicture& out)
{
    if (!bytes || size < 2 || pictureDecodesAbandoned())
        return false;
    int32_t width = 0, height = 0;
    return runJpeg(bytes, size, width, height, &out);
}

} // namespace Kb2
