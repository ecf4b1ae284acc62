/*
 * Linear and smoothstep easing; smoothstep computes in double, then narrows to float.
 */
#include "engine/scene/Easing.h"

namespace Kb2 {

float easeLinear(float t)
{
    return t;
}

float easeInOut(float t)
{
    return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

} // namespace Kb2
