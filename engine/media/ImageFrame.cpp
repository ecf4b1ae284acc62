/*
 * Frames keep a rectangle in pixels and the same rectangle as fractions of the image data's asked
 * size, for drawing.
 */
#include "engine/media/ImageFrame.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ImageFrame, "ImageFrame", &BaseObject::classInfo())

ImageFrame::ImageFrame(ImageData* data)
    : imageData(data),
      u(0.0f),
      v(0.0f),
      du(1.0f),
      dv(1.0f),
      x(0),
      y(0),
      width(data ? data->width : 0),
      height(data ? data->height : 0),
      offset(0.0f, 0.0f)
{
}

ImageFrame::ImageFrame(ImageData* data, int32_t fx, int32_t fy, int32_t fw, int32_t fh,
                       const Point_t<float>& frameOffset)
    : imageData(data), u(0.0f), v(0.0f), du(0.0f), dv(0.0f), x(fx), y(fy), width(fw), height(fh),
      offset(frameOffset)
{
    // Fractions use the asked size, not the texture size: x 32 and width 16 on 64-pixel data give
    // u 0.5 and du 0.25. Without data, or with a zero size, all four stay 0.
    if (data && data->width > 0 && data->height > 0) {
        const float w = static_cast<float>(data->width);
        const float h = static_cast<float>(data->height);
        u = static_cast<float>(fx) / w;
        v = static_cast<float>(fy) / h;
        du = static_cast<float>(fw) / w;
        dv = static_cast<float>(fh) / h;
    }
}

} // namespace Kb2
