// Feeds arbitrary bytes to the image loaders as a PNG or a JPEG picture:
// header, decode and the cut into frames through a renderer whose image data
// live in memory. The first byte picks the loader (bit 0), the mask flag
// (bit 1), padding (bit 2) and the frame grid (bits 4 to 7).
#include <cstddef>
#include <cstdint>

#include "engine/core/SmartPtr.h"
#include "engine/media/ImageLoaderJPG.h"
#include "engine/media/ImageLoaderPNG.h"
#include "tests/support/MemoryImageData.h"
#include "tests/support/MemoryRenderer.h"

namespace {

// Textures a pixel wider and taller than the picture, so that a loader
// that mixes up the pitch and the width writes in the wrong place.
class PaddedMemoryRenderer : public MediaTest::MemoryRenderer {
public:
    Kb2::ImageData* createImage(int width, int height) override
    {
        return new MediaTest::MemoryImageData(width, height, width + 1, height + 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (!Kb2::Renderer::getInstance())
        Kb2::Renderer::setInstance(new PaddedMemoryRenderer());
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
