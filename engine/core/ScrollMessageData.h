// A mouse-wheel movement: one notch is 1.0, positive away from the user.
#pragma once

#include "engine/core/MessageData.h"

namespace Kb2 {

class ScrollMessageData : public MessageData {
    KB2_CLASS_RECORD(ScrollMessageData)

public:
    // The wheel distance in notches.
    explicit ScrollMessageData(float delta);

    float getDelta() const { return m_delta; }
    float getMagnitude() const { return m_magnitude; }
    bool isUpward() const { return m_upward; }

private:
    float m_delta;
    float m_magnitude;
    bool m_upward;
};

} // namespace Kb2
