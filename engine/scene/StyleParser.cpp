/*
 * Builds one object of each tag class and resolves a tag by scanning them in construction order,
 * then each one's names in index order. The first exact match is applied with the tag's value and
 * the style, and the search stops there.
 */
#include "engine/scene/StyleParser.h"

#include "engine/scene/FormatAlignH.h"
#include "engine/scene/FormatAlignV.h"
#include "engine/scene/FormatColor.h"
#include "engine/scene/FormatFont.h"
#include "engine/scene/FormatImage.h"
#include "engine/scene/FormatNewLine.h"
#include "engine/scene/FormatTab.h"
#include "engine/scene/FormatWidth.h"
#include "engine/scene/FormatWrapStyle.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(StyleParser, "StyleParser", &BaseObject::classInfo())

StyleParser::StyleParser()
{
    // The push order is the lookup order: if two classes shared a name, the earlier one would take
    // every such tag.
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatNewLine()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatColor()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatFont()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatImage()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatWrapStyle()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatAlignV()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatAlignH()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatTab()));
    m_formats.pushBack(SmartPtr<StyleFormat>(new FormatWidth()));
}

bool StyleParser::apply(const std::string& name, const std::string& value, LabelStyle& style)
{
    for (const SmartPtr<StyleFormat>& format : m_formats) {
        const KbVector<std::string>& names = format->names();
        // The matching index is handed to the class, so a class holding an opening name at 0 and a
        // closing name at 1 learns which form was met without comparing text again.
        for (int32_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                format->apply(i, value, style);
                return true;
            }
        }
    }
    return false;
}

} // namespace Kb2
