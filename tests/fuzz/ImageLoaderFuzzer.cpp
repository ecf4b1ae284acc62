// Feeds arbitrary bytes to the image loaders as a PNG or a JPEG picture:
// header, decode and the cut into frames through a renderer whose image data
// live in memory. The first byte picks the loader (bit 0), the mask flag
// (bit 1), padding (bit 2) and the frame grid (bits 4 to 7).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageLoaderJPG.h"
#include "engine/media/ImageLoaderPNG.h"
#include "engine/media/Renderer.h"

namespace {

class MemoryImageData : public Kb2::ImageData {
public:
    MemoryImageData(int32_t w, int32_t h) : Kb2::ImageData(true, w, h, w + 1, h + 1), pixels((w + 1) * (h + 1)) {}
    void* bits() override { return locked ? pixels.data() : nullptr; }
    bool doLock(bool) override
    {
        locked = true;
        pitch = static_cast<uint32_t>(textureWidth) * 4;
        return true;
    }
    bool doUnlock() override
    {
        locked = false;
        return true;
    }
    std::vector<uint32_t> pixels;
};

class MemoryRenderer : public Kb2::Renderer {
public:
    int initialize() override { return 0; }
    int resetDevice() override { return 0; }
    void updateProjection() override {}
    void setProjection(float, float) override {}
    void setDefaultTransforms() override {}
    void beginScene() override {}
    bool endScene() override { return true; }
    int restore() override { return 0; }
    bool isDeviceLost() override { return false; }
    bool checkDevice() override { return false; }
    void markDeviceLost() override {}
    void createDefaultTarget() override {}
    void setBlendMode(int) override {}
    void setAlphaBlend(bool) override {}
    void clear(const Kb2::Color&) override {}
    void drawBatch(Kb2::VertexBufferSlice&) override {}
    Kb2::ImageData* createImage(int width, int height) override { return new MemoryImageData(width, height); }
    Kb2::ImageData* createRenderTarget(int, int, bool) override { return nullptr; }
    Kb2::ImageData* captureBackBuffer() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (!Kb2::Renderer::getInstance())
        Kb2::Renderer::setInstance(new MemoryRenderer());
    uint8_t switches = data[0];
    Kb2::SmartPtr<Kb2::iImageLoader> loader;
    if (switches & 1)
        loader = new Kb2::ImageLoaderJPG();
    else
        loader = new Kb2::ImageLoaderPNG();
    int32_t flags = (switches >> 1) & 3;
    loader->setSource(data + 1, static_cast<uint32_t>(size - 1), flags, (switches & 1) ? "fuzz.jpg" : "fuzz.png");
    int32_t width = 0, height = 0;
    if (!loader->readHeader(&width, &height))
        return 0;
    // Pictures of more than 4 million pixels are refused by the image
    // resource's size rules long before; keep the fuzzer's memory small.
    if (static_cast<int64_t>(width) * height > 4 * 1024 * 1024)
        return 0;
    int32_t columns = 1 + ((switches >> 4) & 3);
    int32_t frames = columns * (1 + ((switches >> 6) & 3));
    loader->setFrames(frames, columns);
    loader->load();
    loader->dropImageData();
    return 0;
}
