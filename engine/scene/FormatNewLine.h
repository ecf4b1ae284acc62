// The styled-text tag "br": ends the current line.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatNewLine : public StyleFormat {
    KB2_CLASS_RECORD(FormatNewLine)

public:
    FormatNewLine();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
