// The styled-text tag "alignv=top|center|baseline|bottom" saves the vertical alignment and
// sets the named one (another word keeps it); "/alignv" restores the saved.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatAlignV : public StyleFormat {
    KB2_CLASS_RECORD(FormatAlignV)

public:
    FormatAlignV();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
