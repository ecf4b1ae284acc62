/*
 * Keeps a one-frame button's look in step with its state. updateFrame, run by both constructors,
 * chooses between a highlight drawn as a tinted second pass and an overlay for the disabled state.
 * showOverlay builds that overlay's picture from the frame's alpha, and render draws nothing of
 * the button's own while the overlay is visible.
 */
#include "engine/scene/OneFrameButton.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/Color.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageFrame.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(OneFrameButton, "OneFrameButton", &Button::classInfo())

OneFrameButton::OneFrameButton(const PropertyNode* description) : Button(description), m_highlighted(false)
{
    // The button's own set-up ran before this class's appearance did.
    updateFrame();
}

OneFrameButton::OneFrameButton(float x, float y, Image* image, BaseObject* target, iGuiMethod::Method method)
    : Button(x, y, image, target, method), m_highlighted(false)
{
    updateFrame();
}

OneFrameButton::~OneFrameButton()
{
    // The overlay is released explicitly when the button is destroyed.
    m_overlay = nullptr;
}

BaseObject* OneFrameButton::create(AbstractProperty* description)
{
    return new OneFrameButton(asNode(description));
}

void OneFrameButton::updateFrame()
{
    updateCursorRequest();
    if (!isEnabled()) {
        // A disabled button is never highlighted, even while hovered.
        m_highlighted = false;
        showOverlay();
    } else {
        hideOverlay();
        // Being hovered or pressed sets the highlight, and neither clears it.
        m_highlighted = (stateFlags() & (STATE_HOVERED | STATE_PRESSED)) != 0;
    }
}

bool OneFrameButton::acceptsFrameCount(int32_t count) const
{
    return count == 1;
}

bool OneFrameButton::showOverlay()
{
    const int w = static_cast<int>(width());
    const int h = static_cast<int>(height());
    // Too large a side is refused by the renderer, and so is a missing one.
    SmartPtr<Image> picture(w > 0 && h > 0 ? createEmpty(w, h) : nullptr);
    ImageFrame* target = firstFrame(picture.get());
    if (!target) {
        hideOverlay();
        return false;
    }
    if (ImageFrame* shape = frame()) {
        // The colour channels are filled first, then the alpha is copied from the button's frame,
        // so the overlay keeps the frame's outline.
        fillChannels(target, target->width, target->height, CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE);
        copyChannels(shape, target, CHANNEL_ALPHA);
    } else {
        // Nothing to take the shape from: a plain box of the button's size.
        fillChannels(target, target->width, target->height,
                     CHANNEL_RED | CHANNEL_GREEN | CHANNEL_BLUE | CHANNEL_ALPHA);
    }
    // One sprite is made on first need and reused; it gets a new picture each time it is shown.
    if (!m_overlay)
        m_overlay = new Sprite(0.0f, 0.0f, nullptr);
    m_overlay->setImage(picture.get());
    // Children are placed from the button's anchor: the same anchor puts
    // the overlay's corner on the button's.
    m_overlay->setAnchorPoint(anchorPoint());
    // The sprite is linked under the button only when it is not already there, so repeated calls
    // do not re-link it.
    if (m_overlay->parent() != this)
        GameNode::addChild(m_overlay.get(), this);
    m_overlay->setPosition(0.0f, 0.0f);
    m_overlay->setAlpha(OVERLAY_ALPHA);
    m_overlay->setVisible(true);
    return true;
}

void OneFrameButton::hideOverlay()
{
    if (m_overlay)
        m_overlay->setVisible(false);
}

void OneFrameButton::render(Graphics& graphics)
{
    // While the overlay is visible, the button itself is not drawn.
    if (m_overlay && m_overlay->isVisible())
        return;
    graphics.copyFrom(*this);
    graphics.draw();
    // The highlight draws a second time with the tint and blend mode set on top of the first draw.
    if (m_highlighted) {
        Color tint;
        tint.setFromPackedRGB(HIGHLIGHT_RGB);
        graphics.setColorRgb(tint);
        graphics.setBlendMode(HIGHLIGHT_BLEND_MODE);
        graphics.draw();
    }
    graphics.spare = true;
}

} // namespace Kb2
