/*
 * Holds a picture source and turns it into filled renderer textures, one per frame. sourceBytes
 * supplies the given bytes or reads the file once. The subclass's decode produces pixels into a
 * per-thread picture reused between loads. load then either lets the decoder write a single
 * unmasked frame straight into its texture, or copies each grid cell out of the decoded pixels.
 */
#include "engine/media/iImageLoader.h"

#include <cstring>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/media/ImageData.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

iImageLoader::iImageLoader()
    : bytes(nullptr),
      byteCount(0),
      flags(0),
      frameCount(1),
      columnCount(1),
      m_fileBytes(new MemoryBuffer_t<unsigned char>()),
      m_fileRead(false),
      m_unreadNotAFile(false)
{
}

iImageLoader::~iImageLoader()
{
    dropImageData();
}

// Also forgets an earlier file read, so the next load reads the file again; image data already
// made stays listed until load or dropImageData.
void iImageLoader::setSource(const uint8_t* pictureBytes, uint32_t size, int32_t pictureFlags,
                             const std::string& name)
{
    bytes = pictureBytes;
    byteCount = pictureBytes ? size : 0;
    flags = pictureFlags;
    fileName = name;
    frameCount = 1;
    columnCount = 1;
    m_fileBytes->allocate(0);
    m_fileRead = false;
    m_unreadReason.clear();
    m_unreadNotAFile = false;
}

// Counts below 1 become 1; for example, setFrames(0, -3) gives one frame in one column.
void iImageLoader::setFrames(int32_t frames, int32_t columns)
{
    frameCount = frames < 1 ? 1 : frames;
    columnCount = columns < 1 ? 1 : columns;
}

void iImageLoader::releaseSource()
{
    bytes = nullptr;
    byteCount = 0;
    m_fileBytes->allocate(0);
    m_fileRead = false;
    m_unreadReason.clear();
    m_unreadNotAFile = false;
}

void iImageLoader::dropImageData()
{
    imageData.clear();
}

// The pointers stay valid only while the loader holds its references.
KbVector<ImageData*> iImageLoader::getImageData() const
{
    KbVector<ImageData*> made;
    for (const SmartPtr<ImageData>& data : imageData)
        made.pushBack(data.get());
    return made;
}

bool iImageLoader::sourceBytes(const uint8_t*& out, std::size_t& size)
{
    if (bytes && byteCount > 0) {
        out = bytes;
        size = byteCount;
        return true;
    }
    // The file is tried once per source: a failed read is not retried until setSource or
    // releaseSource.
    if (!m_fileRead) {
        m_fileRead = true;
        std::string notAFile;
        int openError = 0;
        if (!loadFile(fileName, *m_fileBytes, LOAD_FROM_DISK, nullptr, &notAFile, &openError)) {
            // A not-a-file reason takes precedence over the open error; a failure with neither
            // leaves the reason empty.
            m_unreadNotAFile = !notAFile.empty();
            if (m_unreadNotAFile)
                m_unreadReason = notAFile;
            else if (openError != 0)
                m_unreadReason = std::strerror(openError);
        }
    }
    out = m_fileBytes->data();
    size = m_fileBytes->size();
    return size > 0;
}

bool iImageLoader::load()
{
    // Data from a previous load goes first. When a later frame fails, the frames made before it
    // stay listed, although load returns false.
    dropImageData();
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // The pixel buffer is kept per thread from one load to the next: a fresh
    // block for every picture costs more in page faults than the decoding.
    // A buffer above 4 MB is given back after the load.
    thread_local DecodedPicture picture;
    // Its destructor runs on every return below, including the early failures.
    struct Trim {
        ~Trim()
        {
            if (picture.pixels.capacity() > 4u * 1024u * 1024u)
                std::vector<uint32_t>().swap(picture.pixels);
        }
    } trim;
    if (!sourceBytes(data, size))
        return false;
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return false;
    const bool mask = (flags & FLAG_MASK) != 0;
    const bool padding = (flags & FLAG_PADDING) != 0;

    // A picture that is one whole frame is decoded straight into its
    // texture, with no copy in between.
    SmartPtr<ImageData> whole;
    if (frameCount == 1 && !mask) {
        picture.placeRows = [&](int32_t width, int32_t height, std::size_t& pitch) -> uint8_t* {
            whole = renderer->createImageToFill(width, height);
            // A texture that cannot be made or locked, or whose rows are narrower than width times
            // 4 bytes, yields null and refuses the direct placement.
            if (!whole || !whole->lock(false) || !whole->bits() || whole->pitch < static_cast<uint32_t>(width) * 4u) {
                whole = nullptr;
                return nullptr;
            }
            pitch = static_cast<std::size_t>(whole->pitch);
            return static_cast<uint8_t*>(whole->bits());
        };
    }
    const bool decoded = decode(data, size, picture);
    // The callback captures this call's locals by reference, so it must not stay in the per-thread
    // picture after the call.
    picture.placeRows = nullptr;
    // The texture is unlocked even when decoding failed, and edge padding is written only after a
    // successful decode.
    if (picture.placed && whole) {
        if (decoded && padding)
            repeatEdges(*whole, picture.width, picture.height);
        whole->unlock();
        if (!decoded)
            return false;
        whole->alphaOnly = false;
        whole->hasAlpha = true;
        imageData.pushBack(whole);
        return true;
    }
    // A texture that was made but not used for the rows is unlocked and dropped; the picture then
    // goes through the copying path below as one frame.
    if (whole)
        whole->unlock();
    if (!decoded)
        return false;

    // Rows round up: 10 frames in 4 columns take 3 rows, so a 256x192 picture gives 64x64 frames;
    // pixels past the grid are unused.
    int32_t rows = (frameCount + columnCount - 1) / columnCount;
    int32_t frameWidth = picture.width / columnCount;
    int32_t frameHeight = picture.height / rows;
    if (frameWidth < 1 || frameHeight < 1)
        return false;
    for (int32_t i = 0; i < frameCount; ++i) {
        SmartPtr<ImageData> made(renderer->createImageToFill(frameWidth, frameHeight));
        if (!made || !made->lock(false) || !made->bits())
            break;
        int32_t left = (i % columnCount) * frameWidth;
        int32_t top = (i / columnCount) * frameHeight;
        // The rows and columns to fill: the frame, and with padding one more
        // of each where the texture has room, repeating the frame's edge.
        int32_t fillWidth = frameWidth, fillHeight = frameHeight;
        if (padding && made->textureWidth > frameWidth)
            ++fillWidth;
        if (padding && made->textureHeight > frameHeight)
            ++fillHeight;
        uint8_t* base = static_cast<uint8_t*>(made->bits());
        for (int32_t y = 0; y < fillHeight; ++y) {
            // Padding rows beyond the frame read its last row again.
            int32_t sy = top + (y < frameHeight ? y : frameHeight - 1);
            uint32_t* target = reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y) * made->pitch);
            const uint32_t* source = &picture.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(picture.width)];
            if (!mask) {
                std::memcpy(target, source + left, static_cast<std::size_t>(frameWidth) * sizeof(uint32_t));
                // The padding column repeats the last pixel of the frame's row.
                if (fillWidth > frameWidth)
                    target[frameWidth] = source[left + frameWidth - 1];
                continue;
            }
            for (int32_t x = 0; x < fillWidth; ++x) {
                int32_t sx = left + (x < frameWidth ? x : frameWidth - 1);
                // The first channel becomes alpha over white; for example, a value of 128 gives
                // 0x80FFFFFF.
                target[x] = (static_cast<uint32_t>(picture.firstChannel(sx, sy)) << 24) | 0x00FFFFFFu;
            }
        }
        made->unlock();
        made->alphaOnly = mask;
        made->hasAlpha = true;
        imageData.pushBack(made);
    }
    // False when a frame could not be made, since the loop stops there.
    return imageData.size() == frameCount;
}

void iImageLoader::repeatEdges(ImageData& image, int32_t width, int32_t height)
{
    // One more column and row where the texture has room, repeating the
    // picture's last column and row (the corner too).
    uint8_t* base = static_cast<uint8_t*>(image.bits());
    const bool column = image.textureWidth > width;
    if (column) {
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y) * image.pitch);
            row[width] = row[width - 1];
        }
    }
    // The column is written first, so the copied row includes its extra pixel and the corner
    // repeats the picture's last corner pixel.
    if (image.textureHeight > height)
        std::memcpy(base + static_cast<std::size_t>(height) * image.pitch,
                    base + static_cast<std::size_t>(height - 1) * image.pitch,
                    static_cast<std::size_t>(width + (column ? 1 : 0)) * sizeof(uint32_t));
}

} // namespace Kb2
