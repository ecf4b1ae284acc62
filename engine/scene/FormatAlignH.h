// The styled-text tag "alignh=left|center|right" saves the horizontal alignment and sets the
// named one (another word keeps it); "/alignh" restores the saved.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatAlignH : public StyleFormat {
    KB2_CLASS_RECORD(FormatAlignH)

public:
    FormatAlignH();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
