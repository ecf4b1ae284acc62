// The label a tooltip shows: text on a box with a one-pixel border, grown
// by the padding on every side. With a maximum width the text wraps at it,
// and each new text narrows the box to that text's own laid-out width.
#pragma once

#include "engine/core/Color.h"
#include "engine/scene/Label.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class ToolTipLabel : public Label {
    KB2_CLASS_RECORD(ToolTipLabel)

public:
    // The label's keys, then "backgroundcolor" and "bordercolor" (0xRRGGBB;
    // an alpha byte has no effect), "padding" and "maxwidth". A label with
    // a box and a maximum width wraps words.
    explicit ToolTipLabel(const PropertyNode* properties);

    // The object factory's create function ("ToolTipLabel").
    static BaseObject* create(AbstractProperty* description);

    // Shows the text (it is not kept as this sprite's own tooltip).
    void setTooltip(const UTF8String& text) override;
    // The box, then the label.
    void render(Graphics& graphics) override;

    const Color& backgroundColor() const { return m_backgroundColor; }
    const Color& borderColor() const { return m_borderColor; }
    float padding() const { return m_padding; }
    float maxWidth() const { return m_maxWidth; }

private:
    Color m_backgroundColor;
    Color m_borderColor;
    float m_padding;
    float m_maxWidth;
};

} // namespace Kb2
