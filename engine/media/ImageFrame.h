// One frame of an image: a rectangle of a pixel store, in pixels and in
// texture coordinates (fractions of the image data's size), with a drawing
// offset.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ImageData.h"

namespace Kb2 {

class ImageFrame : public BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The whole image data.
    explicit ImageFrame(ImageData* data);
    // The rectangle (x, y, width, height) of the image data, in pixels.
    ImageFrame(ImageData* data, int32_t x, int32_t y, int32_t width, int32_t height,
               const Point_t<float>& offset = Point_t<float>(0.0f, 0.0f));
    ImageFrame(const ImageFrame&) = delete;
    ImageFrame& operator=(const ImageFrame&) = delete;

    SmartPtr<ImageData> imageData;
    float u;
    float v;
    float du;
    float dv;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    Point_t<float> offset;
};

} // namespace Kb2
