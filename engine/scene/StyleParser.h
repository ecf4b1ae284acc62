// Maps a markup tag's name to its tag class: one object of each class, asked
// in a fixed order (line break, colour, font, image, wrap style, vertical
// and horizontal alignment, tabs, width). A styled label makes a fresh one
// for every layout.
#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/StyleFormat.h"

namespace Kb2 {

class LabelStyle;

class StyleParser : public BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    StyleParser();
    StyleParser(const StyleParser&) = delete;
    StyleParser& operator=(const StyleParser&) = delete;

    // The first tag class with a name equal to `name` (exact bytes) applies
    // the tag; false, with nothing changed, when none answers to it.
    bool apply(const std::string& name, const std::string& value, LabelStyle& style);

    const KbVector<SmartPtr<StyleFormat>>& formats() const { return m_formats; }

private:
    KbVector<SmartPtr<StyleFormat>> m_formats;
};

} // namespace Kb2
