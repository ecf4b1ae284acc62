/*
 * Base bookkeeping for pixel stores. Construction records both sizes, derives the
 * texture-coordinate scales, stamps the time of use and registers with the image manager.
 * Destruction clears the renderer's current texture if it is this one, then unregisters. The
 * device-resource methods here only set flags, and subclasses override them.
 */
#include "engine/media/ImageData.h"

#include "engine/core/TaskManager.h"
#include "engine/media/ImageManager.h"
#include "engine/media/Renderer.h"

namespace Kb2 {

namespace {

// Gives 0 when no task manager exists.
int64_t currentTaskTime()
{
    TaskManager* tasks = TaskManager::getInstance();
    return tasks ? tasks->currentTime.load() : 0;
}

} // namespace

// uScale is the asked share of the texture: width 100 in a 128-wide texture gives 0.78125, and a
// texture size of 0 gives 1.
ImageData::ImageData(bool isManaged, int32_t w, int32_t h, int32_t tw, int32_t th)
    : pitch(0),
      bytesPerPixel(4),
      managed(isManaged),
      contentLost(false),
      locked(false),
      width(w),
      height(h),
      textureWidth(tw),
      textureHeight(th),
      uScale(tw > 0 ? static_cast<float>(w) / static_cast<float>(tw) : 1.0f),
      vScale(th > 0 ? static_cast<float>(h) / static_cast<float>(th) : 1.0f),
      hasAlpha(true),
      alphaOnly(false),
      lastUse(currentTaskTime())
{
    if (ImageManager* manager = ImageManager::getInstance())
        manager->registerImageData(this);
}

ImageData::~ImageData()
{
    // Whichever thread lets it go: cleared only while it is the one set.
    Renderer* renderer = Renderer::getInstance();
    // compare_exchange_strong needs an lvalue that it may overwrite, so a copy of this is passed.
    ImageData* self = this;
    if (renderer)
        renderer->currentTexture.compare_exchange_strong(self, nullptr);
    if (ImageManager* manager = ImageManager::getInstance())
        manager->unregister(this);
}

void ImageData::releaseDeviceResources()
{
    contentLost = true;
    pitch = 0;
}

void ImageData::restore()
{
    contentLost = false;
}

void ImageData::clearToTransparent() {}

void ImageData::stampUse()
{
    lastUse = currentTaskTime();
}

} // namespace Kb2
