// A hit mask resource ("Mask" in section files): per-pixel data made from a
// PNG picture named by "alphamask", "bitmask" or "colorlut", or from the
// alpha channel of an image frame. A threshold turns an alpha mask into a
// bit mask, which hit tests read.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/media/MaskData.h"
#include "engine/media/ResourceObject.h"

namespace Kb2 {

class ImageFrame;

class Mask : public ResourceObject {
    KB2_CLASS_RECORD(Mask)

public:
    enum Kind : int32_t { KIND_ALPHA = 0, KIND_BITS = 1, KIND_COLOR_TABLE = 2 };

    // The resource keys, then "alphamask", "bitmask" and "colorlut" in this
    // order, each setting the kind and the file name (the last one wins).
    // Threshold 128.
    explicit Mask(AbstractProperty* description);
    // Made at once from the alpha bytes of the frame's rectangle, marked
    // loaded and thresholded.
    Mask(const ImageFrame& frame, float threshold);
    // A mask of the kind for a picture file (image resources use it for
    // their alpha pictures).
    Mask(const std::string& fileName, int32_t kind, float threshold);
    ~Mask() override;

    static BaseObject* create(AbstractProperty* description);

    // The base description followed by " Mask".
    std::string describe() const override;
    // Status 3 for an empty name, 2 for a missing file, 4 when the picture
    // gives no mask data; -1 on success. Marked loaded either way.
    void load() override;
    BaseObject* payload() override { return this; }
    // Resumes the loader, clears the loaded flag and the status, and frees
    // the mask data.
    void unload() override;

    // Replaces the 8-bit pixels by bits: pixel i sets bit 7 - (i mod 8) of
    // byte i / 8 when it is at least threshold x 255 + 0.5 (truncated and
    // clamped to 0..255). The kind becomes a bit mask.
    void applyThreshold();
    // For a bit mask: whether the pixel is solid. Points outside, and masks
    // without bits, miss.
    bool isSolid(int32_t x, int32_t y) const;

    MaskData* getData() const { return maskData.get(); }
    int32_t getKind() const { return kind; }
    float getThreshold() const { return threshold; }
    void setThreshold(float value) { threshold = value; }
    bool isThresholdApplied() const { return thresholdApplied; }

private:
    std::unique_ptr<MaskData> maskData;
    int32_t kind;
    float threshold;
    bool thresholdApplied;
};

} // namespace Kb2
