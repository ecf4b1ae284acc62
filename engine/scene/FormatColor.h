// The styled-text tag "color=COLOUR[,LAYER]" pushes a colour for a font layer (COLOUR hex
// 0xAARRGGBB with or without "#" or "0x"; empty is opaque black; LAYER
// kept within 0 to LabelStyle::MAX_COLOR_LAYER); "/color" pops it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatColor : public StyleFormat {
    KB2_CLASS_RECORD(FormatColor)

public:
    FormatColor();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
