// What sprites draw: an ordered list of frames, cut from image data by a
// grid (columns, rows, frame count) or by an explicit frame list.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ImageFrame.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class Image : public BaseObject {
    KB2_CLASS_RECORD(Image)

public:
    // The whole data cut into frameCount frames in columnCount columns; no
    // frames for null data.
    Image(ImageData* data, int32_t columnCount, int32_t frameCount);
    // One whole-data frame per image data of the list.
    Image(int32_t columns, const KbVector<ImageData*>& list);
    // Frames from a description: a "frames" list, or a grid
    // ("columncount", "framecount", "rowcount") over the rectangle the
    // description gives. A description that is not a node counts as empty.
    Image(const AbstractProperty* description, ImageData* data);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Cuts the rectangle (sx, sy, sw, sh) into frameCount frames, columns
    // per row; remainder pixels at the right and bottom are not used. No
    // frames when the grid has more columns or rows than the rectangle has
    // pixels.
    void cutGrid(ImageData* data, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t columns,
                 int32_t frameCount);

    int32_t columnCount;
    KbVector<SmartPtr<ImageFrame>> frames;
};

} // namespace Kb2
