/*
 * Free functions around an image's first frame and its pixel store. Pixel access goes through the
 * image data's lock. Copy and fill clamp the block to each store's texture size, lock (the source
 * read-only, the target for writing) and merge rows under a channel mask, so the target's unchosen
 * channels keep their bits. Null images, frames or data give null, false or no change.
 */
#include "engine/media/ImageAccess.h"

#include <algorithm>
#include <cstring>

#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageDataBufferD3D.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

namespace {

const uint32_t kFillColor = 0xFF695A2Eu; // alpha 255, red 105, green 90, blue 46

// Maps the CHANNEL_ bits to byte lanes of an A8R8G8B8 word; for example, RED | ALPHA gives
// 0xFFFF0000.
uint32_t channelMask(uint32_t channels)
{
    uint32_t mask = 0;
    if (channels & CHANNEL_ALPHA)
        mask |= 0xFF000000u;
    if (channels & CHANNEL_RED)
        mask |= 0x00FF0000u;
    if (channels & CHANNEL_GREEN)
        mask |= 0x0000FF00u;
    if (channels & CHANNEL_BLUE)
        mask |= 0x000000FFu;
    return mask;
}

// Uses the pitch of the current lock, so the address is only meaningful while the data is locked;
// 4 bytes per pixel are assumed.
uint8_t* frameRow(ImageData* data, const ImageFrame* frame, int row)
{
    return static_cast<uint8_t*>(data->bits()) + static_cast<size_t>(frame->y + row) * data->pitch +
           static_cast<size_t>(frame->x) * 4;
}

// The block kept within the pixel store from the frame's corner on.
void clampBlock(const ImageData* data, const ImageFrame* frame, int& width, int& height)
{
    // Clamped to the texture size: frame x 60 on a 64-wide texture cuts width 10 down to 4. The
    // result can go to zero or below, and callers check it.
    width = std::min(width, data->textureWidth - frame->x);
    height = std::min(height, data->textureHeight - frame->y);
}

// Blends the masked bits of `from` into `to`, two pixels at a time.
void mergeRow(uint32_t* to, const uint32_t* from, int width, uint32_t mask)
{
    // The mask is repeated in both halves of the 64-bit word; memcpy avoids any alignment demand
    // on the rows, and an odd last pixel is merged alone.
    const uint64_t mask64 = (static_cast<uint64_t>(mask) << 32) | mask;
    int x = 0;
    for (; x + 1 < width; x += 2) {
        uint64_t t, f;
        std::memcpy(&t, to + x, 8);
        std::memcpy(&f, from + x, 8);
        t = (t & ~mask64) | (f & mask64);
        std::memcpy(to + x, &t, 8);
    }
    if (x < width)
        to[x] = (to[x] & ~mask) | (from[x] & mask);
}

} // namespace

ImageFrame* firstFrame(Image* image)
{
    if (!image || image->frames.empty())
        return nullptr;
    return image->frames[0].get();
}

bool lockFirstFrame(Image* image)
{
    ImageFrame* frame = firstFrame(image);
    return frame && frame->imageData && frame->imageData->lock(false);
}

bool unlockFirstFrame(Image* image)
{
    ImageFrame* frame = firstFrame(image);
    return frame && frame->imageData && frame->imageData->unlock();
}

void* firstFrameBits(Image* image)
{
    ImageFrame* frame = firstFrame(image);
    return frame && frame->imageData ? frame->imageData->bits() : nullptr;
}

Graphics* createGraphics(Image* image)
{
    ImageFrame* frame = firstFrame(image);
    // Only buffer image data can be drawn into; any other kind of data gives no target.
    ImageDataBufferD3D* target = frame ? dynamic_cast<ImageDataBufferD3D*>(frame->imageData.get()) : nullptr;
    Graphics* graphics = new Graphics(target);
    if (!target)
        graphics->target = nullptr;
    return graphics;
}

Image* createEmpty(int width, int height)
{
    Renderer* renderer = Renderer::getInstance();
    ImageData* data = renderer ? renderer->createImage(width, height) : nullptr;
    // One frame covering the whole data; a missing renderer or refused data gives null.
    return data ? new Image(data, 1, 1) : nullptr;
}

Image* createRenderTarget(int width, int height, bool alpha)
{
    Renderer* renderer = Renderer::getInstance();
    ImageData* data = renderer ? renderer->createRenderTarget(width, height, alpha) : nullptr;
    return data ? new Image(data, 1, 1) : nullptr;
}

void copyChannels(ImageFrame* source, uint32_t channels, int width, int height, ImageFrame* target)
{
    if (!source || !target || !source->imageData || !target->imageData || width <= 0 || height <= 0)
        return;
    ImageData* from = source->imageData.get();
    ImageData* to = target->imageData.get();
    // Both clamps shrink the same width and height, so the block fits inside both stores.
    clampBlock(from, source, width, height);
    clampBlock(to, target, width, height);
    // Negative frame origins are refused only after clamping, before any lock is taken.
    if (width <= 0 || height <= 0 || source->x < 0 || source->y < 0 || target->x < 0 || target->y < 0)
        return;
    if (!from->lock(true))
        return;
    // If the target cannot be locked, the source lock is given back so no lock is left held.
    if (!to->lock(false)) {
        from->unlock();
        return;
    }
    const uint32_t mask = channelMask(channels);
    for (int row = 0; row < height; ++row)
        mergeRow(reinterpret_cast<uint32_t*>(frameRow(to, target, row)),
                 reinterpret_cast<const uint32_t*>(frameRow(from, source, row)), width, mask);
    // Locks end in reverse order of taking, target first.
    to->unlock();
    from->unlock();
}

void copyChannels(ImageFrame* source, ImageFrame* target, uint32_t channels)
{
    if (!source || !target)
        return;
    // Each side is the smaller of the two frames: 32x16 and 20x40 give a 20x16 block.
    copyChannels(source, channels, std::min(source->width, target->width), std::min(source->height, target->height),
                 target);
}

void fillChannels(ImageFrame* frame, int width, int height, uint32_t channels)
{
    if (!frame || !frame->imageData || width <= 0 || height <= 0)
        return;
    ImageData* data = frame->imageData.get();
    clampBlock(data, frame, width, height);
    if (width <= 0 || height <= 0 || frame->x < 0 || frame->y < 0 || !data->lock(false))
        return;
    const uint32_t mask = channelMask(channels);
    // One row of fill colour serves every row through mergeRow.
    KbVector<uint32_t> fill;
    fill.resize(width);
    for (int x = 0; x < width; ++x)
        fill[x] = kFillColor;
    for (int row = 0; row < height; ++row)
        mergeRow(reinterpret_cast<uint32_t*>(frameRow(data, frame, row)), fill.data(), width, mask);
    data->unlock();
}

} // namespace Kb2
