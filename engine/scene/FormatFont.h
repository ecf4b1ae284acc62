// The styled-text tag "font=NAME,SECTION" saves the current font and makes the font resource
// NAME of SECTION current (none when there is no such font; a value
// without a comma names a font of the section "default"); "/font" brings
// the saved font back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatFont : public StyleFormat {
    KB2_CLASS_RECORD(FormatFont)

public:
    FormatFont();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
