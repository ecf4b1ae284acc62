/*
 * Builds the pixel data of a hit mask in one of three ways: from a description's keys with the
 * file decoded later by load, from a file name and kind, or at once from an image frame's alpha.
 * load turns the PNG into one byte per pixel for alpha and bit kinds, or four bytes per pixel for
 * a colour table. applyThreshold packs 8-bit data into one bit per pixel, the only form isSolid
 * reads. unload drops the data so a later load starts fresh.
 */
#include "engine/media/Mask.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/PictureDecoding.h"
#include "engine/media/ResourceFiles.h"

namespace Kb2 {

Mask::Mask(AbstractProperty* description)
    : ResourceObject(description), kind(KIND_ALPHA), threshold(128.0f), thresholdApplied(false)
{
    // A description that is not a property node is read through the dummy node.
    PropertyNode* node = dynamic_cast<PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    const char* keys[] = {"alphamask", "bitmask", "colorlut"};
    for (int32_t k = 0; k < 3; ++k) {
        // Each matching key overwrites kind and file, so a description with both "alphamask" and
        // "colorlut" gives a colour table of the colorlut file. k equals the matching Kind value.
        if (node->getProperty(keys[k])) {
            kind = k;
            setFile(asString(node->getProperty(keys[k])));
        }
    }
}

Mask::Mask(const std::string& fileName, int32_t maskKind, float maskThreshold)
    : ResourceObject(fileName), kind(maskKind), threshold(maskThreshold), thresholdApplied(false)
{
}

Mask::Mask(const ImageFrame& frame, float maskThreshold)
    : ResourceObject(std::string()), kind(KIND_ALPHA), threshold(maskThreshold), thresholdApplied(false)
{
    // Negative sizes become 0, giving an empty mask that still thresholds to an empty bit mask.
    int32_t width = frame.width > 0 ? frame.width : 0;
    int32_t height = frame.height > 0 ? frame.height : 0;
    maskData.reset(new MaskData(width, height, 8));
    ImageData* data = frame.imageData.get();
    // If the rectangle is outside the texture or the lock fails, pixels stays empty.
    // applyThreshold then finds too few bytes and leaves every bit clear.
    if (data && width > 0 && height > 0 && frame.x >= 0 && frame.y >= 0 && frame.x + width <= data->textureWidth &&
        frame.y + height <= data->textureHeight && data->lock(true)) {
        const uint8_t* bits = static_cast<const uint8_t*>(data->bits());
        if (bits) {
            maskData->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (int32_t y = 0; y < height; ++y) {
                // Rows are pitch bytes apart, and the top byte of each 32-bit texel is taken as
                // alpha: 0x80FF0000 gives 0x80.
                const uint32_t* row =
                    reinterpret_cast<const uint32_t*>(bits + static_cast<std::size_t>(frame.y + y) * data->pitch);
                for (int32_t x = 0; x < width; ++x)
                    maskData->pixels[static_cast<std::size_t>(y) * width + x] =
                        static_cast<uint8_t>(row[frame.x + x] >> 24);
            }
        }
        data->unlock();
    }
    // Marked loaded before thresholding, so this mask is usable without ever calling load.
    markLoaded();
    applyThreshold();
}

Mask::~Mask() = default;

BaseObject* Mask::create(AbstractProperty* description)
{
    return new Mask(description);
}

std::string Mask::describe() const
{
    return ResourceObject::describe() + " Mask";
}

void Mask::load()
{
    if (file.empty()) {
        setStatus(STATUS_FILENAME_EMPTY);
    } else if (!dataFileExists(file, loadFlags)) {
        setStatus(STATUS_FILE_NOT_FOUND);
    } else {
        SmartPtr<MemoryBuffer_t<unsigned char>> bytes(new MemoryBuffer_t<unsigned char>());
        DecodedPicture picture;
        std::unique_ptr<MaskData> made;
        // A read or decode failure leaves made empty, which ends in the invalid-format status and
        // keeps any previous data.
        if (readDataFile(file, loadFlags, *bytes) && decodePng(bytes->data(), bytes->size(), picture)) {
            std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
            if (kind == KIND_ALPHA || kind == KIND_BITS) {
                made.reset(new MaskData(picture.width, picture.height, 8));
                // Only the first channel is kept, for bit masks too, which stay 8-bit until
                // applyThreshold.
                made->pixels.resize(count);
                for (int32_t y = 0; y < picture.height; ++y)
                    for (int32_t x = 0; x < picture.width; ++x)
                        made->pixels[static_cast<std::size_t>(y) * picture.width + x] = picture.firstChannel(x, y);
            } else if (kind == KIND_COLOR_TABLE) {
                made.reset(new MaskData(picture.width, picture.height, 32));
                made->pixels.resize(count * 4);
                for (std::size_t i = 0; i < count; ++i) {
                    // Bytes are stored low byte first: 0x11223344 becomes 44, 33, 22, 11.
                    uint32_t p = picture.pixels[i];
                    for (int b = 0; b < 4; ++b)
                        made->pixels[i * 4 + b] = static_cast<uint8_t>(p >> (8 * b));
                }
            }
        }
        if (made) {
            maskData = std::move(made);
            // Freshly loaded data are not bits yet, so isSolid misses every point until
            // applyThreshold runs.
            thresholdApplied = false;
        } else {
            setStatus(STATUS_INVALID_FORMAT);
        }
    }
    markLoaded();
}

void Mask::unload()
{
    ResourceObject::unload();
    maskData.reset();
    thresholdApplied = false;
}

void Mask::applyThreshold()
{
    float scaled = threshold * 255.0f + 0.5f;
    // Example: threshold 0.5 gives 128.0 and level 128. Threshold 1.0 gives 255.5, clamped to 255.
    // A negative or NaN threshold gives 0, making every pixel solid.
    int32_t level = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : static_cast<int32_t>(scaled);
    if (!maskData)
        maskData.reset(new MaskData(0, 0, 8));
    std::size_t count = static_cast<std::size_t>(maskData->width) * static_cast<std::size_t>(maskData->height);
    std::vector<uint8_t> bits((count + 7) / 8, 0);
    if (maskData->bitsPerPixel == 8 && maskData->pixels.size() >= count) {
        for (std::size_t i = 0; i < count; ++i) {
            // Pixel i sets bit 7 - i mod 8 of byte i / 8: pixel 9 sets 0x40 in byte 1.
            if (maskData->pixels[i] >= level)
                bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
        }
    } else if (maskData->bitsPerPixel == 1 && maskData->pixels.size() >= bits.size()) {
        // Data that are already 1-bit with enough bytes are kept. Any other data, such as a 32-bit
        // colour table, are replaced by all-clear bits.
        bits = maskData->pixels;
    }
    maskData->pixels.swap(bits);
    maskData->bitsPerPixel = 1;
    kind = KIND_BITS;
    thresholdApplied = true;
}

bool Mask::isSolid(int32_t x, int32_t y) const
{
    if (!maskData || maskData->bitsPerPixel != 1 || x < 0 || y < 0 || x >= maskData->width || y >= maskData->height)
        return false;
    std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(maskData->width) + x;
    // Guards against pixels shorter than the packed size that the width and height imply.
    if (index / 8 >= maskData->pixels.size())
        return false;
    // Example: width 10, point (3, 1) is index 13, byte 1, shift 7 - 5 = 2.
    return (maskData->pixels[index / 8] >> (7 - index % 8)) & 1u;
}

} // namespace Kb2
