/*
 * Handles the alignv tags with a stack of saved vertical alignments: 0 top, 1 center, 2 baseline,
 * 3 bottom.
 */
#include "engine/scene/FormatAlignV.h"

#include "engine/scene/LabelStyle.h"

namespace Kb2 {

FormatAlignV::FormatAlignV()
{
    AddTag("alignv");
    AddTag("/alignv");
}

void FormatAlignV::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<int32_t>& stack = style.alignVStack();
    // Index 1 is "/alignv"; it restores and pops the top saved value, and with an empty stack it
    // does nothing.
    if (nameIndex == 1) {
        if (!stack.empty()) {
            style.setAlignV(stack.back());
            stack.erase(stack.end() - 1);
        }
        return;
    }
    // Pushed before the word is matched, so an unknown word still leaves an entry for the close to
    // pop.
    stack.pushBack(style.alignV());
    if (value == "top")
        style.setAlignV(0);
    else if (value == "center")
        style.setAlignV(1);
    else if (value == "baseline")
        style.setAlignV(2);
    else if (value == "bottom")
        style.setAlignV(3);
}

} // namespace Kb2
