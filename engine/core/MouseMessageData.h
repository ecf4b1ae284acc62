// A mouse event: the position in game coordinates, the buttons and keys
// held, and whether a button press was a double click.
#pragma once

#include <cstdint>

#include "engine/core/MessageData.h"
#include "engine/core/Point_t.h"

namespace Kb2 {

class MouseMessageData : public MessageData {
    KB2_CLASS_RECORD(MouseMessageData)

public:
    enum Buttons : uint32_t {
        BUTTON_LEFT = 0x1,
        BUTTON_RIGHT = 0x2,
        BUTTON_MIDDLE = 0x4,
        KEY_SHIFT = 0x8,
        KEY_CONTROL = 0x10,
    };

    MouseMessageData(const Point_t<float>& position, uint32_t buttons, bool doubleClick);

    const Point_t<float>& getPosition() const { return m_position; }
    uint32_t getButtons() const { return m_buttons; }
    bool isDoubleClick() const { return m_doubleClick != 0; }

private:
    Point_t<float> m_position;
    uint32_t m_buttons;
    uint8_t m_doubleClick;
};

} // namespace Kb2
