// Working with images: their first frame, direct pixel access around a
// lock, drawing contexts that paint into an image, blank and render-target
// images, and copying or filling chosen channels of frames.
#pragma once

#include <cstdint>

namespace Kb2 {

class Graphics;
class Image;
class ImageFrame;

// Channel bits over A8R8G8B8 pixels.
enum ImageChannel : uint32_t {
    CHANNEL_BLUE = 1,
    CHANNEL_GREEN = 2,
    CHANNEL_RED = 4,
    CHANNEL_ALPHA = 8
};

// The first frame, or null when the image has none.
ImageFrame* firstFrame(Image* image);
// Write lock, unlock and locked pixels of the first frame's image data.
bool lockFirstFrame(Image* image);
bool unlockFirstFrame(Image* image);
void* firstFrameBits(Image* image);

// A drawing context painting into the first frame's image data (its render
// target); without frames (or without a render target), one without target.
// The caller owns it.
Graphics* createGraphics(Image* image);

// New images of one frame over blank image data from the renderer; null
// when the renderer refuses.
Image* createEmpty(int width, int height);
Image* createRenderTarget(int width, int height, bool alpha);

// Copies the chosen channels of a width x height block from the top-left of
// the source frame into the top-left of the target frame, keeping the
// target's other channels.
void copyChannels(ImageFrame* source, uint32_t channels, int width, int height, ImageFrame* target);
// The same over the size both frames share.
void copyChannels(ImageFrame* source, ImageFrame* target, uint32_t channels);
// Sets the chosen channels of the block to alpha 255, red 105, green 90,
// blue 46, keeping the others.
void fillChannels(ImageFrame* frame, int width, int height, uint32_t channels);

} // namespace Kb2
