// Where one character of a text lands: x, y of the top-left of its picture
// relative to the line's origin; the right edge of its drawn area (padding
// included), the pen position after it (before kerning) and the right edge
// without padding (equal to right on the text's last character).
#pragma once

#include "engine/core/Point_t.h"

namespace Kb2 {

class FontCharPosition : public Point_t<float> {
public:
    FontCharPosition() : right(0.0f), advance(0.0f), visibleRight(0.0f) {}
    FontCharPosition(float x, float y, float right, float advance, float visibleRight)
        : Point_t<float>(x, y), right(right), advance(advance), visibleRight(visibleRight)
    {
    }

    float right;
    float advance;
    float visibleRight;
};

} // namespace Kb2
