// The positions of a run of characters, one entry per character, with the
// largest right, advance and visibleRight over the entries kept in the
// position part (its x and y stay 0).
#pragma once

#include "engine/core/KbVector.h"
#include "engine/media/FontCharPosition.h"

namespace Kb2 {

class FontCharPositions : public KbVector<FontCharPosition>, public FontCharPosition {
public:
    // Appends the position and raises the three maxima.
    void add(const FontCharPosition& position)
    {
        pushBack(position);
        if (position.right > right)
            right = position.right;
        if (position.advance > advance)
            advance = position.advance;
        if (position.visibleRight > visibleRight)
            visibleRight = position.visibleRight;
    }
};

} // namespace Kb2
