/*
 * Handles the wrapstyle tags with a stack of saved wrap styles: 0 autowidth, 1 wordwrap, 2
 * truncate.
 */
#include "engine/scene/FormatWrapStyle.h"

#include "engine/scene/LabelStyle.h"

namespace Kb2 {

FormatWrapStyle::FormatWrapStyle()
{
    AddTag("wrapstyle");
    AddTag("/wrapstyle");
}

void FormatWrapStyle::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<int32_t>& stack = style.wrapStyleStack();
    // Index 1 is "/wrapstyle"; it restores and pops the top saved style, and with an empty stack
    // it does nothing.
    if (nameIndex == 1) {
        if (!stack.empty()) {
            style.setWrapStyle(stack.back());
            stack.erase(stack.end() - 1);
        }
        return;
    }
    // Saved before the word is matched, so an unknown word still gives the close an entry to pop.
    stack.pushBack(style.wrapStyle());
    if (value == "autowidth")
        style.setWrapStyle(0);
    else if (value == "wordwrap")
        style.setWrapStyle(1);
    else if (value == "truncate")
        style.setWrapStyle(2);
}

} // namespace Kb2
