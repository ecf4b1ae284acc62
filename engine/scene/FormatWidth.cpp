/*
 * Handles the width tag, setting the style's width from a whole number.
 */
#include "engine/scene/FormatWidth.h"

#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"

namespace Kb2 {

FormatWidth::FormatWidth()
{
    AddTag("width");
}

void FormatWidth::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    int32_t width = 0;
    // A value that cannot be read leaves the width as it was.
    if (nameIndex != 0 || !parseMarkupInteger(value, width))
        return;
    // 0 or a negative becomes 1.
    if (width < 1)
        width = 1;
    if (width > LabelStyle::MAX_SIDE)
        width = LabelStyle::MAX_SIDE;
    style.setWidth(static_cast<float>(width));
}

} // namespace Kb2
