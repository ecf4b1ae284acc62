/*
 * Handles the alignh tags with a stack of saved horizontal alignments on the style.
 */
#include "engine/scene/FormatAlignH.h"

#include "engine/scene/LabelStyle.h"

namespace Kb2 {

FormatAlignH::FormatAlignH()
{
    AddTag("alignh");
    AddTag("/alignh");
}

void FormatAlignH::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<int32_t>& stack = style.alignHStack();
    // Index 1 is the second registered tag, "/alignh"; a close with nothing saved does nothing.
    if (nameIndex == 1) {
        if (!stack.empty()) {
            style.setAlignH(stack.back());
            stack.erase(stack.end() - 1);
        }
        return;
    }
    // Saved even for an unknown word, so the matching close still pairs with it.
    stack.pushBack(style.alignH());
    if (value == "left")
        style.setAlignH(0);
    else if (value == "center")
        style.setAlignH(1);
    else if (value == "right")
        style.setAlignH(2);
}

} // namespace Kb2
