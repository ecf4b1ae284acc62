// One glyph of a bitmap font: where its picture lies in an unpadded layer
// image, its advance, its cell in the layer grid, its bearing and the extra
// pen movement (kerning) when a given character follows it.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/Point_t.h"

namespace Kb2 {

class FontCharInfo {
public:
    FontCharInfo() : sx(0.0f), sy(0.0f), sw(0.0f), sh(0.0f), width(0.0f) {}

    // The kerning towards the following character; 0 when there is none.
    float kerningTo(int32_t next) const
    {
        auto found = kerning.find(next);
        return found == kerning.end() ? 0.0f : found->second;
    }

    float sx;
    float sy;
    float sw;
    float sh;
    // Advance: how far the pen moves after the glyph.
    float width;
    // Column and row of the glyph's cell in the layer images.
    Point_t<int> cell;
    // Offset of the picture from the pen (x) and from the line top (y).
    Point_t<float> bearing;
    std::unordered_map<int32_t, float> kerning;
};

} // namespace Kb2
