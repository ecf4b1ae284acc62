// The styled-text tag "image=NAME,SECTION,PLACE,FLOW" places a sprite of the image resource
// NAME of SECTION at the pen: PLACE "left", "center", "right" or "inline"
// (the default) sets its x; FLOW "none" puts it between lines, "single"
// makes the line as high as the image, "multi" (the default) lets text
// flow beside it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class FormatImage : public StyleFormat {
    KB2_CLASS_RECORD(FormatImage)

public:
    FormatImage();

    void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) override;
};

} // namespace Kb2
