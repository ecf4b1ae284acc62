// The styled-text tag "width=N" sets the styled label's width, kept within 1 to
// LabelStyle::MAX_SIDE.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatWidth : public StyleFormat {
    KB2_CLASS_RECORD(FormatWidth)

public:
    FormatWidth();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
