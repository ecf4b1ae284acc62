/*
 * Draws one frame through the renderer's default graphics. It fills the frame with a fixed
 * background colour and draws the decoded PNG at the target's middle when the file could be read.
 * It presents the frame only if ending the batch succeeds.
 */
#include "engine/media/StartupPicture.h"

#include "engine/core/SmartPtr.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ImageLoaderPNG.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

namespace {

const uint32_t kBackground = 0xFF203040u;

// The PNG's pixels in new image data (one reference for the caller), or null.
ImageData* loadPicture(const std::string& file)
{
    SmartPtr<ImageLoaderPNG> loader(new ImageLoaderPNG());
    // No bytes are given, so the loader reads the named file from the disk itself.
    loader->setSource(nullptr, 0, 0, file);
    if (!loader->load())
        return nullptr;
    ImageData* data = loader->getImageData()[0];
    // The loader's own reference goes when the loader is released at return; this extra one keeps
    // the data alive for the caller.
    data->addRef();
    return data;
}

} // namespace

bool showStartupPicture(const std::string& file)
{
    Renderer* renderer = Renderer::getInstance();
    if (!renderer || !renderer->defaultGraphics || !renderer->defaultTarget)
        return false;
    ImageData* data = loadPicture(file);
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
    // True whenever the picture was read, even when ending the batch failed and nothing was
    // presented.
    return data != nullptr;
}

} // namespace Kb2
