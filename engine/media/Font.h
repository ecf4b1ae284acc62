// The font interface labels, tooltips, styled text and text input measure
// and draw through. FontBitmap is the one implementation.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/Color.h"
#include "engine/core/KbVector.h"
#include "engine/core/UTF8String.h"
#include "engine/media/FontCharPositions.h"
#include "engine/media/FontLine.h"

namespace Kb2 {

class Graphics;

class Font : public BaseObject {
    KB2_CLASS_RECORD(Font)

public:
    // What measure returns: the largest right edge, advance or visible right.
    enum Measure : int32_t { MEASURE_RIGHT = 0, MEASURE_ADVANCE = 1, MEASURE_VISIBLE_RIGHT = 2 };

    // Draws a label's lines; colours: one per layer (may be fewer).
    virtual void drawText(Graphics& graphics, const KbVector<FontLine>& lines, const KbVector<Color>& colors,
                          float charSpacing) = 0;
    // The chosen maximum over the positions of the range; 0 when no
    // character is placed. A start below 0 counts as 0; a count below 0 or
    // past the end means up to the end.
    virtual float measure(const UTF8String& text, float extraSpacing, int32_t which, int32_t start,
                          int32_t count) = 0;
    virtual void getCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int32_t start,
                                  int32_t count) = 0;
    virtual bool hasChar(int32_t codePoint) = 0;
    virtual bool getFlagB() = 0;
    virtual void setFlagB(bool value) = 0;
    virtual bool getFlagA() = 0;
    virtual float getHeight() = 0;
    virtual float getBaseline() = 0;
    virtual float getCharSpacing() = 0;
    virtual float getLineHeight() = 0;
    virtual const Color& getLayerColor() = 0;
    virtual bool ignoresColor() = 0;
    virtual int32_t getLayerCount() = 0;
    virtual float getPadding() = 0;
};

} // namespace Kb2
