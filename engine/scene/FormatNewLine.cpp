/*
 * Handles the br tag, which finishes the style's current line; the value is ignored.
 */
#include "engine/scene/FormatNewLine.h"

#include "engine/scene/LabelStyle.h"

namespace Kb2 {

FormatNewLine::FormatNewLine()
{
    AddTag("br");
}

void FormatNewLine::apply(int32_t nameIndex, const std::string&, LabelStyle& style)
{
    if (nameIndex == 0)
        style.finishLine();
}

} // namespace Kb2
