/*
 * Builds a tooltip label whose box colours, padding and maximum width come from its description.
 * setTooltip lays each new text out at the maximum width and then shrinks the box to fit it.
 * render draws a bordered background under the text before Label::render draws the text.
 */
#include "engine/scene/ToolTipLabel.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"

namespace Kb2 {

ToolTipLabel::ToolTipLabel(const PropertyNode* properties)
    : Label(properties),
      m_backgroundColor(1.0f, 1.0f, 1.0f, 0.882f),
      m_borderColor(1.0f, 0.0f, 0.0f, 0.0f),
      m_padding(3.0f),
      m_maxWidth(boxWidth())
{
    const PropertyNode* node = properties ? properties : DUMMY_NODE;
    if (const AbstractProperty* value = node->getProperty("backgroundcolor"))
        m_backgroundColor.setFromPackedRGB(static_cast<uint32_t>(asInt(value)));
    if (const AbstractProperty* value = node->getProperty("bordercolor"))
        m_borderColor.setFromPackedRGB(static_cast<uint32_t>(asInt(value)));
    if (const AbstractProperty* value = node->getProperty("padding"))
        m_padding = asFloat(value);
    if (const AbstractProperty* value = node->getProperty("maxwidth"))
        m_maxWidth = asFloat(value);
    // Any nonzero maximum turns wrapping on here, including a negative one, although setTooltip
    // resizes the box only for a positive one.
    if (boxWidth() > 0.0f && m_maxWidth != 0.0f)
        setWrapStyle(WRAP_WORDWRAP);
}

BaseObject* ToolTipLabel::create(AbstractProperty* description)
{
    return new ToolTipLabel(asNode(description));
}

void ToolTipLabel::setTooltip(const UTF8String& text)
{
    if (m_maxWidth > 0.0f)
        setBoxWidth(m_maxWidth);
    setText(text);
    if (m_maxWidth > 0.0f) {
        // The new text is laid out at the maximum width first, so the box
        // narrows to its own widest line.
        updateLayout();
        // Example: with a maximum of 200 and a text whose longest wrapped line is 120 wide, the
        // box goes to 200, the text is laid out, then the box becomes 120.
        setBoxWidth(textRect().width);
    }
}

void ToolTipLabel::render(Graphics& graphics)
{
    updateLayout();
    // The box drawing resets the graphics state and moves the origin to the label, so the settings
    // and pen position are saved and restored before the label draws.
    const GraphicsSettings saved(graphics);
    const Point_t<float> savedPosition = graphics.position;
    Matrix3x3 move;
    graphics.pushMatrix(move.setTranslation(x(), y()));
    graphics.pushAlpha(alpha());
    graphics.reset();
    graphics.position = Point_t<float>(0.0f, 0.0f);
    graphics.markDirty();
    const float w = width();
    const float h = height();
    const float p = m_padding;
    graphics.setColorRgb(m_borderColor);
    // The border rectangle reaches the padding beyond the text on each side, and the background
    // drawn over it is inset by one pixel. Example: for w 100, h 20 and p 3, the border covers
    // (-3, -3) at 106x26 and the background (-2, -2) at 104x24.
    graphics.drawRect(-p, -p, w + 2.0f * p, h + 2.0f * p);
    graphics.setColorRgb(m_backgroundColor);
    graphics.drawRect(1.0f - p, 1.0f - p, w + 2.0f * p - 2.0f, h + 2.0f * p - 2.0f);
    graphics.popColor();
    graphics.popMatrix();
    graphics.copyFrom(saved);
    graphics.position = savedPosition;
    graphics.markDirty();
    Label::render(graphics);
}

} // namespace Kb2
