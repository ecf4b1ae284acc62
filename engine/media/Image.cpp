/*
 * Builds an image's frame list in one of three ways: the whole image data cut into a grid, one
 * whole-data frame per item of a list, or a property description. Descriptions are read through
 * small helpers that give a node only when the property is one and report whether a named child
 * exists, so absent keys leave their defaults. The whole-data and described grid paths both end in
 * cutGrid, which appends frames row by row. A grid that cannot fit leaves the list empty instead
 * of failing.
 */
#include "engine/media/Image.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyVector.h"

namespace Kb2 {

namespace {

// Null or non-node properties give null, which every reader below treats as an empty node.
const PropertyNode* asNode(const AbstractProperty* property)
{
    if (property && property->getKind() == AbstractProperty::KIND_NODE)
        return static_cast<const PropertyNode*>(property);
    return nullptr;
}

// The result tells an absent key from a present zero; out is left untouched when the key is
// absent.
bool readInt(const PropertyNode* node, const char* name, int32_t& out)
{
    if (!node)
        return false;
    const AbstractProperty* child = node->getProperty(name);
    if (!child)
        return false;
    out = asInt(child);
    return true;
}

// Unlike readInt, an absent key and a null node both read as 0.
float readFloat(const PropertyNode* node, const char* name)
{
    const AbstractProperty* child = node ? node->getProperty(name) : nullptr;
    return child ? asFloat(child) : 0.0f;
}

struct FrameRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The rectangle a node describes: "x", "y", "width" and "height", or an
// edge placed with "minx"/"miny" (left/top) or "maxx"/"maxy" (right/bottom).
FrameRect readRect(const PropertyNode* node)
{
    FrameRect r;
    int32_t value = 0;
    if (readInt(node, "x", value))
        r.x = value;
    if (readInt(node, "y", value))
        r.y = value;
    if (readInt(node, "width", value))
        r.width = value;
    if (readInt(node, "height", value))
        r.height = value;
    // Edges are applied after the size, and later keys win, so maxx overrides minx. A negative
    // width reaches left of x: minx 5 with width -10 puts x at 15, whose left edge x + width is 5.
    // maxx 50 with width 20 puts x at 30.
    if (readInt(node, "minx", value))
        r.x = r.width < 0 ? value - r.width : value;
    if (readInt(node, "miny", value))
        r.y = r.height < 0 ? value - r.height : value;
    if (readInt(node, "maxx", value))
        r.x = r.width >= 0 ? value - r.width : value;
    if (readInt(node, "maxy", value))
        r.y = r.height >= 0 ? value - r.height : value;
    return r;
}

} // namespace

// Null data gives an image with no frames, and columnCount is kept as given.
Image::Image(ImageData* data, int32_t columns, int32_t frameCount) : columnCount(columns)
{
    if (data)
        cutGrid(data, 0, 0, data->width, data->height, columns, frameCount);
}

// columnCount is only stored; each frame covers one whole image data, and a null entry gives a
// zero-sized frame.
Image::Image(int32_t columns, const KbVector<ImageData*>& list) : columnCount(columns)
{
    for (ImageData* data : list)
        frames.pushBack(SmartPtr<ImageFrame>(new ImageFrame(data)));
}

Image::Image(const AbstractProperty* description, ImageData* data) : columnCount(1)
{
    const PropertyNode* node = asNode(description);
    const AbstractProperty* list = node ? node->getProperty("frames") : nullptr;
    if (list) {
        // A "frames" key that is not a list gives no frames, and the grid keys are then not read.
        if (list->getKind() != AbstractProperty::KIND_VECTOR)
            return;
        for (const SmartPtr<AbstractProperty>& element : static_cast<const PropertyVector*>(list)->getElements()) {
            // A non-node element still gives a frame, with a zero rectangle and a zero offset.
            const PropertyNode* entry = asNode(element.get());
            const FrameRect r = readRect(entry);
            const Point_t<float> offset(readFloat(entry, "offsetx"), readFloat(entry, "offsety"));
            frames.pushBack(SmartPtr<ImageFrame>(new ImageFrame(data, r.x, r.y, r.width, r.height, offset)));
        }
        return;
    }
    int32_t columns = 1;
    readInt(node, "columncount", columns);
    int32_t frameCount = 1;
    int32_t rowCount = 0;
    const bool hasRows = readInt(node, "rowcount", rowCount);
    // With framecount 10 and rowcount 3, columns becomes (3 + 10 - 1) / 3 = 4. With only rowcount
    // 2 and columncount 3, frameCount becomes 6. With neither key, one frame is cut in the given
    // columns. A rowcount of 0 or less keeps columncount.
    if (readInt(node, "framecount", frameCount)) {
        if (hasRows && rowCount > 0)
            columns = (rowCount + frameCount - 1) / rowCount;
    } else if (hasRows) {
        frameCount = columns * rowCount;
    }
    columnCount = columns;
    // The grid rectangle comes from the description's own x, y, width, height and edge keys.
    FrameRect r = readRect(node);
    // A grid without a size covers the whole image data (a zero-sized
    // grid would give frames of no pixels).
    int32_t unused = 0;
    // The asked size is used, not the texture size. With null data the described size, or zero, is
    // kept.
    if (data && !readInt(node, "width", unused))
        r.width = data->width;
    if (data && !readInt(node, "height", unused))
        r.height = data->height;
    cutGrid(data, r.x, r.y, r.width, r.height, columns, frameCount);
}

void Image::cutGrid(ImageData* data, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t columns,
                    int32_t frameCount)
{
    if (columns <= 0 || frameCount <= 0)
        return;
    // The sum is done in 64 bits so frameCount near the int32 limit cannot overflow; 5 frames in 2
    // columns give 3 rows.
    const int32_t rows = static_cast<int32_t>((static_cast<int64_t>(frameCount) + columns - 1) / columns);
    // Every frame holds a pixel at least: a grid finer than the rectangle
    // asks for more frames than it can hold, and none are cut.
    if (columns > (sw > 1 ? sw : 1) || rows > (sh > 1 ? sh : 1))
        return;
    // Integer division: 100 pixels in 3 columns gives 33-pixel frames, with 1 pixel unused.
    const int32_t frameWidth = sw / columns;
    const int32_t frameHeight = sh / rows;
    // Frames go in row-major order, and the last row may be partly filled.
    for (int32_t i = 0; i < frameCount; ++i) {
        const int32_t column = i % columns;
        const int32_t row = i / columns;
        frames.pushBack(SmartPtr<ImageFrame>(new ImageFrame(data, sx + column * frameWidth, sy + row * frameHeight,
                                                            frameWidth, frameHeight)));
    }
}

} // namespace Kb2
