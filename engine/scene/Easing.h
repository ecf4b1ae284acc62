// The easing functions of the timed modifiers: a fraction t in [0, 1] to an
// eased fraction.
#pragma once

namespace Kb2 {

typedef float (*EasingFunction)(float t);

// t.
float easeLinear(float t);
// t * t * (3 - 2t): slow at both ends.
float easeInOut(float t);

} // namespace Kb2
