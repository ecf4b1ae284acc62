// A sprite that shows plain text in one bitmap font. Its text is split into
// lines at line feeds, wrapped or truncated to its box, aligned and padded;
// the lines' glyphs are drawn every frame or, in image mode, once into an
// image that the sprite then shows. Layout is lazy: every change only marks
// it dirty, and the work is done at the next render or updateLayout.
//
// Script class "tyx.Label" (on top of "tyx.Sprite"): text() and setText().
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Font.h"
#include "engine/media/FontLine.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class Label : public Sprite {
    KB2_CLASS_RECORD(Label)

public:
    enum WrapStyle : int32_t { WRAP_AUTOWIDTH = 0, WRAP_WORDWRAP = 1, WRAP_TRUNCATE = 2 };
    enum Alignment : int32_t { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
    enum PadStyle : int32_t { PAD_OFFSET = 0, PAD_NONE = 1 };
    // Text images are never larger than this on either side.
    static constexpr float MAX_IMAGE_SIDE = 1024.0f;

    // Offset of the text origin from the node's position, and the laid-out
    // text's size.
    struct TextRect {
        float x;
        float y;
        float width;
        float height;
    };

    // A label at (x, y) of that size with the font (a reference is taken;
    // may be null) and wrap style.
    Label(Font* font, float x, float y, float width, float height, int32_t wrapStyle);
    // The sprite's keys, then "font" with "section", "color0", "color1", ...,
    // "wrapstyle", "padstyle", "alignh", "autofitheight", "lineheight",
    // "charspacing" and the text ("textid", else "text", else "value").
    explicit Label(const PropertyNode* properties);
    ~Label() override;

    // The object factory's create function ("Label").
    static BaseObject* create(AbstractProperty* description);

    // The sprite's texts followed by the text in double quotes and "; ".
    std::string describe() const override;
    std::string toString() const override;
    // The sprite's animation steps, then a "text" field as a text change.
    Modifier* animateFromTable(lua_State* L, int32_t duration) override;

    // Vertical alignment is not a label's business: always 0 (top), and
    // setting it does nothing.
    virtual int32_t verticalAlignment() const;
    virtual int32_t alignment() const;
    virtual void setVerticalAlignment(int32_t alignment);
    virtual void setAlignment(int32_t alignment);
    virtual TextRect textRect() const;
    // A literal backslash-n becomes a line break.
    virtual void setText(const UTF8String& text);
    virtual const UTF8String& text() const;
    // The text exactly as given (a backslash-n stays two characters): for
    // text typed by the player.
    void setTextLiteral(const UTF8String& text);
    virtual void setBoxWidth(float width);
    virtual float boxWidth() const;
    virtual void setBoxHeight(float height);
    virtual float boxHeight() const;
    // Always marks the layout dirty, also for the same font.
    virtual void setFont(Font* font);
    virtual Font* font() const;
    // Grows the colour list with opaque black up to the index; a colour
    // that differs from the entry gives the entry its red, green and blue
    // (the entry's alpha stays). Negative indices are ignored.
    using Sprite::setColor;
    virtual void setColor(const Color& color, int32_t index);
    virtual void setWrapStyle(int32_t style);
    virtual int32_t wrapStyle() const;
    // Lays the text out when the layout is dirty.
    virtual void updateLayout();

    // The drawing position: the node's position plus the text offset.
    float positionX() const override;
    float positionY() const override;
    // Anchor changes move the padding offset: they mark the layout dirty
    // unless the anchor stays the same.
    void setAnchorPointKind(int32_t kind) override;
    void setAnchorPoint(const AnchorPoint& anchor) override;
    void setAnchorPointXY(float x, float y) override;

    // Lays out, then draws the text image (image mode) or the lines.
    void render(Graphics& graphics) override;

    // The line height when it is 0 or more, else the font's (0 without).
    float lineSpacing() const;
    // The colour the text image is drawn in.
    Color textColor() const;

    bool imageMode() const { return m_imageMode; }
    void setImageMode(bool imageMode);
    float charSpacing() const { return m_charSpacing; }
    void setCharSpacing(float spacing);
    int32_t padStyle() const { return m_padStyle; }
    void setPadStyle(int32_t style);
    bool autoFitHeight() const { return m_autoFitHeight; }
    void setAutoFitHeight(bool autoFit);
    float lineHeight() const { return m_lineHeight; }
    void setLineHeight(float height);
    bool isLayoutDirty() const { return m_layoutDirty; }
    void markLayoutDirty() { m_layoutDirty = true; }
    const KbVector<FontLine>& lines() const { return m_lines; }
    const KbVector<Color>& colors() const { return m_colors; }

private:
    // The characters a word wrap measures at first from a line's start.
    static constexpr int32_t kWrapWindow = 64;

    void commonFinish();
    void readProperties(const PropertyNode* node);
    // Rebuilds the lines from the text by the wrap style.
    void buildLines();
    void addTruncated(const UTF8String& paragraph);
    void addWrapped(const UTF8String& paragraph);
    // Positions the lines and sets the text rectangle.
    void positionLines();
    // Sizes the sprite (and paints the text image); false when it failed.
    bool sizeToText();
    bool paintImage(int32_t width, int32_t height);
    float widthOf(const UTF8String& text) const;

    KbVector<FontLine> m_lines;
    KbVector<Color> m_colors;
    float m_charSpacing;
    bool m_layoutDirty;
    SmartPtr<Font> m_font;
    UTF8String m_text;
    TextRect m_textRect;
    int32_t m_wrapStyle;
    int32_t m_alignment;
    int32_t m_padStyle;
    bool m_autoFitHeight;
    bool m_imageMode;
    float m_boxWidth;
    float m_boxHeight;
    float m_lineHeight;
};

} // namespace Kb2
