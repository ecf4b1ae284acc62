// The frame stepping a sprite offers to frame modifiers: the number of frames
// of its image, the frame shown, and showing another one.
#pragma once

#include <cstdint>

namespace Kb2 {

class iSpriteFrames {
public:
    virtual ~iSpriteFrames() {}

    // The frame count of the current image; 0 without an image.
    virtual int32_t frameCount() const = 0;
    // The index of the frame shown.
    virtual int32_t currentFrame() const = 0;
    virtual void setFrame(int32_t index) = 0;
};

} // namespace Kb2
