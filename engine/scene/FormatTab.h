// The styled-text tag "tabs=N,N,..." replaces the tab stops (each kept within 0 to
// LabelStyle::MAX_SIDE; entries that are not numbers are left out); "tab"
// moves the pen to the first stop not left of it, "tab=N" to stop N
// (counted from 1; numbers outside the list do nothing).
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatTab : public StyleFormat {
    KB2_CLASS_RECORD(FormatTab)

public:
    FormatTab();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
