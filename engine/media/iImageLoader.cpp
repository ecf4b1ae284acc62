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
      m_fileRead(false)
{
}

iImageLoader::~iImageLoader()
{
    dropImageData();
}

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
}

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
}

void iImageLoader::dropImageData()
{
    imageData.clear();
}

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
    if (!m_fileRead) {
        m_fileRead = true;
        loadFile(fileName, *m_fileBytes, LOAD_FROM_DISK);
    }
    out = m_fileBytes->data();
    size = m_fileBytes->size();
    return size > 0;
}

bool iImageLoader::load()
{
    dropImageData();
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // The pixel buffer is kept per thread from one load to the next: a fresh
    // block for every picture costs more in page faults than the decoding.
    // A buffer above 16 MB is given back after the load.
    thread_local DecodedPicture picture;
    struct Trim {
        ~Trim()
        {
            if (picture.pixels.capacity() > 4u * 1024u * 1024u)
                std::vector<uint32_t>().swap(picture.pixels);
        }
    } trim;
    if (!sourceBytes(data, size) || !decode(data, size, picture))
        return false;
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return false;

    int32_t rows = (frameCount + columnCount - 1) / columnCount;
    int32_t frameWidth = picture.width / columnCount;
    int32_t frameHeight = picture.height / rows;
    if (frameWidth < 1 || frameHeight < 1)
        return false;
    bool mask = (flags & FLAG_MASK) != 0;
    bool padding = (flags & FLAG_PADDING) != 0;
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
            int32_t sy = top + (y < frameHeight ? y : frameHeight - 1);
            uint32_t* target = reinterpret_cast<uint32_t*>(base + static_cast<std::size_t>(y) * made->pitch);
            const uint32_t* source = &picture.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(picture.width)];
            if (!mask) {
                std::memcpy(target, source + left, static_cast<std::size_t>(frameWidth) * sizeof(uint32_t));
                if (fillWidth > frameWidth)
                    target[frameWidth] = source[left + frameWidth - 1];
                continue;
            }
            for (int32_t x = 0; x < fillWidth; ++x) {
                int32_t sx = left + (x < frameWidth ? x : frameWidth - 1);
                target[x] = (static_cast<uint32_t>(picture.firstChannel(sx, sy)) << 24) | 0x00FFFFFFu;
            }
        }
        made->unlock();
        made->alphaOnly = mask;
        made->hasAlpha = true;
        imageData.pushBack(made);
    }
    return imageData.size() == frameCount;
}

} // namespace Kb2
