// One kind of styled-text markup tag: the tag names it answers to (index 0
// the opening form, index 1 the closing or second form) and what it does
// to the styled label being laid out.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"

namespace Kb2 {

class LabelStyle;

class StyleFormat : public BaseObject {
    KB2_CLASS_RECORD(StyleFormat)

public:
    StyleFormat() {}
    StyleFormat(const StyleFormat&) = delete;
    StyleFormat& operator=(const StyleFormat&) = delete;

    // Applies the tag named by the index into names() with its value.
    virtual void apply(int32_t nameIndex, const std::string& value, LabelStyle& style) = 0;

    // Appends a name.
    void AddTag(const std::string& name) { m_names.pushBack(name); }
    const KbVector<std::string>& names() const { return m_names; }

private:
    KbVector<std::string> m_names;
};

} // namespace Kb2
