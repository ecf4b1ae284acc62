/*
 * Handles two tags. "tabs" rebuilds the style's tab-stop list from a comma list, and "tab" moves
 * the pen's x to one of those stops.
 */
#include "engine/scene/FormatTab.h"

#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"

namespace Kb2 {

FormatTab::FormatTab()
{
    AddTag("tabs");
    AddTag("tab");
}

void FormatTab::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<int32_t>& stops = style.tabStops();
    if (nameIndex == 0) {
        stops.clear();
        // "tabs=" with an empty value leaves no stops at all.
        if (value.empty())
            return;
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            int32_t stop = 0;
            // "tabs=40,x,-5" gives stops 40 and 0: "x" is dropped and -5 is clamped to 0.
            if (parseMarkupInteger(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                                   stop))
                stops.pushBack(stop < 0 ? 0 : (stop > LabelStyle::MAX_SIDE ? LabelStyle::MAX_SIDE : stop));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return;
    }
    if (value.empty()) {
        // Stops are checked in list order, not sorted. With stops 40 and 120 and the pen at 50,
        // the pen goes to 120. A pen exactly on a stop stays there, and past every stop it does
        // not move.
        for (int32_t stop : stops) {
            if (static_cast<float>(stop) >= style.penX()) {
                style.setPenX(static_cast<float>(stop));
                return;
            }
        }
        return;
    }
    int32_t number = 0;
    // With stops 40 and 120, "tab=2" moves the pen to 120, while 0, 3 or a non-number does
    // nothing.
    if (!parseMarkupInteger(value, number) || number < 1 || number > stops.size())
        return;
    style.setPenX(static_cast<float>(stops[number - 1]));
}

} // namespace Kb2
