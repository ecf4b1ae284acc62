// The input-listener part of the text input field. Its reset has the same
// name and form as the graphics settings' reset, which the field inherits
// through the sprite; this part passes the listener's reset on under a name
// of its own, so that the two stay apart.
#pragma once

#include "engine/scene/iInputListener.h"

namespace Kb2 {

class LabelInputListener : public iInputListener {
public:
    void reset() override { resetInput(); }
    // The listener stops getting input for now.
    virtual void resetInput() {}
};

} // namespace Kb2
