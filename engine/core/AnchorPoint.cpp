/*
 * Places a fixed anchor on a 3 by 3 grid laid over the frame.
 */
#include "engine/core/AnchorPoint.h"

#include <cmath>

namespace Kb2 {

AnchorPoint::AnchorPoint(int32_t kind, float x, float y, bool round) : kind(kind), x(x), y(y), round(round) {}

void AnchorPoint::offset(float width, float height)
{
    if (kind < 0 || kind > 8)
        return;
    const double w = width;
    const double h = height;
    const double columns[3] = {0.0, w * 0.5, w};
    const double rows[3] = {0.0, h * 0.5, h};
    // Kind 5 in a 101 by 50 frame gives column 2 and row 1, so x is 101 and y is 25; kind 4 gives
    // x 50.5, which rounding makes 50.
    x = static_cast<float>(columns[kind % 3]);
    y = static_cast<float>(rows[kind / 3]);
    if (round) {
        x = std::floor(x);
        y = std::floor(y);
    }
}

} // namespace Kb2
