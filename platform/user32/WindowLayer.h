// What the window layer shares with the other parts of user32 (not for
// engine code).
#pragma once

namespace kb2layer {

// True while the window layer has seen the virtual key go down and not up
// (real and played-back key events alike).
bool windowLayerKeyHeld(int virtualKey);

} // namespace kb2layer
