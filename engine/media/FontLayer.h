// One layer of a bitmap font: a picture of the whole glyph grid, every cell
// grown by the layer's padding on each side, drawn in the layer's colour.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/Color.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"

namespace Kb2 {

class FontLayer : public BaseObject {
    KB2_CLASS_RECORD(FontLayer)

public:
    FontLayer() : padding(0.0f) {}

    float padding;
    Color color;
    // The glyph picture; may be absent.
    SmartPtr<Image> image;
};

} // namespace Kb2
