#include "engine/media/StartupPicture.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

namespace {

const uint32_t kBackground = 0xFF203040u;

// The PNG's pixels as A8R8G8B8 in new image data, or null.
ImageData* loadPicture(Renderer* renderer, const std::string& file)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return nullptr;
    image.format = PNG_FORMAT_BGRA;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    ImageData* data = renderer->createImage(width, height);
    if (!data) {
        png_image_free(&image);
        return nullptr;
    }
    data->addRef();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) && data->lock(false);
    if (ok) {
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(data->bits()) + static_cast<size_t>(y) * data->pitch,
                        &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
        data->unlock();
    } else {
        png_image_free(&image);
        data->release();
        data = nullptr;
    }
    return data;
}

} // namespace

bool showStartupPicture(const std::string& file)
{
    Renderer* renderer = Renderer::getInstance();
    if (!renderer || !renderer->defaultGraphics || !renderer->defaultTarget)
        return false;
    ImageData* data = loadPicture(renderer, file);
    Graphics& g = *renderer->defaultGraphics;
    g.begin();
    g.reset();
    g.setColor(Color(kBackground));
    g.beginBatch();
    if (data) {
        SmartPtr<ImageFrame> frame(new ImageFrame(data));
        g.setColor(Color());
        g.setFrame(frame.get());
        g.setClipRect(0, 0, static_cast<float>(frame->width), static_cast<float>(frame->height));
        g.setAnchorPointKind(4);
        g.position = Point_t<float>(renderer->defaultTarget->targetWidth() * 0.5f,
                                    renderer->defaultTarget->targetHeight() * 0.5f);
        g.markDirty();
        g.draw();
    }
    if (g.end())
        renderer->present();
    g.reset();
    if (data)
        data->release();
    return data != nullptr;
}

} // namespace Kb2
