// The styled-text tag "wrapstyle=autowidth|wordwrap|truncate" saves the wrap style and sets
// the named one (another word keeps it); "/wrapstyle" restores the saved.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatWrapStyle : public StyleFormat {
    KB2_CLASS_RECORD(FormatWrapStyle)

public:
    FormatWrapStyle();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
