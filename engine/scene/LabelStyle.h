// A sprite showing a block of marked-up text: the text is split into
// words, each word becomes an image-mode label in the current font and
// colour, words wrap or truncate at the styled label's width and keep clear
// of inline images, finished lines are aligned, the styled label grows to
// fit, and at the end every word and image is drawn once into a picture
// that becomes the sprite's image.
//
// Markup: "[name]" or "[name=value]" tags (see StyleParser and the Format
// classes), "\[" for a literal bracket. Text from outside the game's data
// goes through escapeMarkup (LabelText.h) before it is put into markup.
//
// The tag stacks, tab stops and the current font carry over from one
// layout to the next, so a tag left open at the end of a text still applies
// to the next text.
//
// Outlines: each word's box holds its letters with the font's outline
// around them (the padding on every side), and the words are drawn into
// the picture at their boxes, so no outline is cut at the picture's edge.
// Like a label's, the picture is drawn offset by the outline's width (by
// the anchor, as a label's text offset), so the letters, not their
// outline, stand at the styled label's place.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/Color.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Font.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLine.h"

namespace Kb2 {

class AbstractProperty;
class Label;
class PropertyNode;
class StyleParser;

class LabelStyle : public Sprite {
    KB2_CLASS_RECORD(LabelStyle)

public:
    // The largest picture side; sizes from markup are kept within it.
    static constexpr int32_t MAX_SIDE = 1024;
    // Colour tags reach font layers 0 to this one.
    static constexpr int32_t MAX_COLOR_LAYER = 15;

    // The sprite's keys, then "font" with "section", "wrapstyle", "alignh",
    // "autofitheight" and the text ("text", else "value", else the text of
    // the key "textid"); a text lays itself out at once.
    explicit LabelStyle(const PropertyNode* properties);
    ~LabelStyle() override;

    // The object factory's create function ("LabelStyle").
    static BaseObject* create(AbstractProperty* description);

    // Forgets the images; a literal backslash-n becomes a line break; a
    // different text is laid out and drawn.
    virtual void setText(const UTF8String& text);
    // Lays the text out again and draws it.
    virtual void relayout();

    const UTF8String& text() const { return m_text; }
    const KbVector<SmartPtr<TextLine>>& lines() const { return m_lines; }

    // The drawing position: the node's position moved by the widest
    // outline of the words' fonts, away from the anchor.
    float positionX() const override;
    float positionY() const override;

    // The layout state that the tags read and change.
    KbVector<std::pair<Color, int32_t>>& colorStack() { return m_colorStack; }
    KbVector<int32_t>& wrapStyleStack() { return m_wrapStyleStack; }
    KbVector<int32_t>& alignVStack() { return m_alignVStack; }
    KbVector<int32_t>& alignHStack() { return m_alignHStack; }
    KbVector<int32_t>& tabStops() { return m_tabStops; }
    KbVector<SmartPtr<Font>>& fontStack() { return m_fontStack; }
    KbVector<SmartPtr<Sprite>>& images() { return m_images; }
    Font* currentFont() const { return m_font.get(); }
    void setCurrentFont(Font* font) { m_font = font; }
    float penX() const { return m_x; }
    void setPenX(float x) { m_x = x; }
    float penY() const { return m_y; }
    void setPenY(float y) { m_y = y; }
    float currentLineHeight() const { return m_lineHeight; }
    void setCurrentLineHeight(float height) { m_lineHeight = height; }
    int32_t alignV() const { return m_alignV; }
    void setAlignV(int32_t alignment) { m_alignV = alignment; }
    int32_t alignH() const { return m_alignH; }
    void setAlignH(int32_t alignment) { m_alignH = alignment; }
    int32_t wrapStyle() const { return m_wrapStyle; }
    void setWrapStyle(int32_t style) { m_wrapStyle = style; }
    bool autoFitHeight() const { return m_autoFitHeight; }
    void setAutoFitHeight(bool autoFit) { m_autoFitHeight = autoFit; }
    float lineWidth() const { return m_lineWidth; }

    // Ends the current line: aligns its words, moves down and starts a new
    // line.
    void finishLine();

private:
    void readProperties(const PropertyNode* node);
    void layout();
    // The word from m_wordStart up to `end` (exclusive) as a label.
    void placeWord(const KbVector<uint32_t>& chars, int32_t end);
    // Wraps a word that runs past the right edge: to a new line when it is
    // not the line's first and fits the width, else it is emptied.
    void wrapWord(Label* label);
    // A tag starting at the bracket at `open`; returns the index of its
    // closing bracket (or the end).
    int32_t readTag(const KbVector<uint32_t>& chars, int32_t open);
    void bake();

    KbVector<std::pair<Color, int32_t>> m_colorStack;
    KbVector<int32_t> m_wrapStyleStack;
    KbVector<int32_t> m_alignVStack;
    KbVector<int32_t> m_alignHStack;
    KbVector<int32_t> m_tabStops;
    KbVector<SmartPtr<Font>> m_fontStack;
    KbVector<SmartPtr<Sprite>> m_images;
    KbVector<SmartPtr<TextLine>> m_lines;
    SmartPtr<Font> m_font;
    float m_x;
    float m_y;
    float m_lineHeight;
    int32_t m_alignV;
    int32_t m_alignH;
    int32_t m_wrapStyle;
    bool m_autoFitHeight;
    UTF8String m_text;
    int32_t m_index;
    int32_t m_wordStart;
    float m_nextLineHeight;
    float m_lineWidth;
    // The widest outline (font padding) among the laid-out words' fonts.
    float m_outline;
    SmartPtr<TextLine> m_currentLine;
    SmartPtr<StyleParser> m_parser;
};

} // namespace Kb2
