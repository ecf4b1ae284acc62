/*
 * Handles the font tags. An opening tag saves the style's current font on its font stack and makes
 * a looked-up resource font current. A closing tag makes the top saved font current again and pops
 * it.
 */
#include "engine/scene/FormatFont.h"

#include "engine/media/Font.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/scene/LabelStyle.h"

namespace Kb2 {

FormatFont::FormatFont()
{
    AddTag("font");
    AddTag("/font");
}

void FormatFont::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    KbVector<SmartPtr<Font>>& stack = style.fontStack();
    if (nameIndex == 1) {
        if (!stack.empty()) {
            style.setCurrentFont(stack.back().get());
            stack.erase(stack.end() - 1);
        }
        return;
    }
    const size_t comma = value.find(',');
    const std::string name = value.substr(0, comma);
    // "font=Title" gives name "Title" and section "default", while "font=Title,ui" gives section
    // "ui".
    const std::string section = comma == std::string::npos ? std::string("default") : value.substr(comma + 1);
    Font* found = nullptr;
    if (ResourceManager* resources = ResourceManager::getInstance()) {
        if (ResourceObject* resource = resources->getResource(name, section))
            found = dynamic_cast<Font*>(resource->payload());
    }
    // Saved even when the lookup fails, so the matching close brings the earlier font back.
    stack.pushBack(SmartPtr<Font>(style.currentFont()));
    style.setCurrentFont(found);
}

} // namespace Kb2
