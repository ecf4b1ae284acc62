// A button whose image has one frame. Instead of switching frames it draws
// itself a second time, added on top in a warm tint, while it is hovered or
// pressed; while disabled it shows, in place of itself, an overlay of its
// own shape (its frame's alpha) in a flat fill colour at alpha 0.8.
#pragma once

#include <cstdint>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Button.h"

namespace Kb2 {

class AbstractProperty;
class Graphics;
class Image;
class PropertyNode;
class Sprite;

class OneFrameButton : public Button {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The tint of the second pass (0x7C, 0x55, 0x16) and its blend mode
    // (added).
    static constexpr uint32_t HIGHLIGHT_RGB = 0x007C5516u;
    static constexpr int32_t HIGHLIGHT_BLEND_MODE = 1;
    static constexpr float OVERLAY_ALPHA = 0.8f;

    // As the button's constructors.
    explicit OneFrameButton(const PropertyNode* description);
    OneFrameButton(float x, float y, Image* image, BaseObject* target = nullptr, iGuiMethod::Method method = nullptr);
    ~OneFrameButton() override;

    // The object factory's create function ("OneFrameButton").
    static BaseObject* create(AbstractProperty* description);

    // The cursor request as a button's; disabled shows the overlay, else it
    // is hidden and the button is highlighted while hovered or pressed. The
    // frame stays.
    void updateFrame() override;
    // Only 1.
    bool acceptsFrameCount(int32_t count) const override;
    // Nothing while the overlay is shown; else the frame, and the tinted
    // second pass while highlighted.
    void render(Graphics& graphics) override;

    bool isHighlighted() const { return m_highlighted; }
    // The disabled overlay, or null before it was first needed.
    Sprite* overlay() const { return m_overlay.get(); }

private:
    // Gives the overlay a fresh picture of the button's shape and shows it
    // as a child at the button's place. False (nothing shown) when no
    // picture of the button's size can be made.
    bool showOverlay();
    void hideOverlay();

    SmartPtr<Sprite> m_overlay;
    bool m_highlighted;
};

} // namespace Kb2
