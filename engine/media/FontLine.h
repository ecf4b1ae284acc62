// One laid-out line of a label: its text, its width and the position of its
// origin relative to the label's text origin.
#pragma once

#include "engine/core/Point_t.h"
#include "engine/core/UTF8String.h"

namespace Kb2 {

class FontLine {
public:
    FontLine() : width(0.0f) {}
    FontLine(const UTF8String& text, float width, float x, float y) : text(text), width(width), position(x, y) {}

    UTF8String text;
    float width;
    Point_t<float> position;
};

} // namespace Kb2
