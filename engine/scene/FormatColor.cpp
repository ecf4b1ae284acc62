/*
 * Handles the color tags by keeping a stack of colour and layer pairs on the style. An opening tag
 * pushes a pair and a closing tag pops one, and no previous colour is set aside.
 */
#include "engine/scene/FormatColor.h"

#include <utility>

#include "engine/core/Color.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"

namespace Kb2 {

FormatColor::FormatColor()
{
    AddTag("color");
    AddTag("/color");
}

void FormatColor::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<std::pair<Color, int32_t>>& stack = style.colorStack();
    if (nameIndex == 1) {
        // An extra close with nothing on the stack is ignored.
        if (!stack.empty())
            stack.erase(stack.end() - 1);
        return;
    }
    // With no comma, substr takes the whole value as the colour and no layer is read.
    const size_t comma = value.find(',');
    const std::string colour = value.substr(0, comma);
    uint32_t packed = 0;
    if (colour.empty())
        packed = 0xFF000000u;
    else
        parseMarkupColor(colour, packed);
    // The layer is a plain decimal number: "010" is layer 10.
    int32_t layer = 0;
    // A layer that cannot be read falls back to 0.
    if (comma != std::string::npos && !parseMarkupInteger(value.substr(comma + 1), layer, 10))
        layer = 0;
    // Clamped: "-3" becomes 0, and anything above MAX_COLOR_LAYER becomes MAX_COLOR_LAYER.
    if (layer < 0)
        layer = 0;
    if (layer > LabelStyle::MAX_COLOR_LAYER)
        layer = LabelStyle::MAX_COLOR_LAYER;
    stack.pushBack(std::make_pair(Color(packed), layer));
}

} // namespace Kb2
