/*
 * Lays out and draws a text label on top of Sprite. Setters that change the text, font, box,
 * colours, wrapping, alignment, spacing, image mode or anchor set m_layoutDirty; most do so only
 * when the value actually changes. render calls updateLayout, which does work only while that flag
 * is set. buildLines splits the text into paragraphs and breaks them by the wrap style.
 * positionLines measures and aligns the lines and sets the text rectangle. sizeToText then sizes
 * the sprite or, in image mode, paints the lines into a render target. A failed sizing leaves the
 * layout dirty, so the next render tries again.
 */
#include "engine/scene/Label.h"

#include <cmath>
#include <string>

#include <lua.hpp>

#include "engine/core/AbstractProperty.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/scene/LabelScriptBindings.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/ModifierMethodParamRef.h"
#include "engine/scene/ScriptBindingsAnimation.h"

namespace Kb2 {

namespace {

// Style names that readProperties passes to getEnum together with their counts (3, 2 and 3).
const std::string kWrapStyles[] = {"autowidth", "wordwrap", "truncate"};
const std::string kPadStyles[] = {"offset", "none"};
const std::string kAlignments[] = {"left", "center", "right"};

// The paragraphs of the text between line feeds, empty ones included (an
// empty text is one empty paragraph).
void splitLines(const UTF8String& text, KbVector<UTF8String>& out)
{
    // For example, "a\n\nb" gives "a", "" and "b", and "a\n" gives "a" and "".
    const std::string& bytes = text.bytes();
    size_t start = 0;
    for (;;) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            out.pushBack(UTF8String(bytes.substr(start)));
            return;
        }
        out.pushBack(UTF8String(bytes.substr(start, end - start)));
        start = end + 1;
    }
}

} // namespace

// m_lineHeight -1 means the font's own line spacing is used (see lineSpacing).
Label::Label(Font* font, float x, float y, float width, float height, int32_t wrapStyle)
    : Sprite(x, y, width, height),
      m_charSpacing(0.0f),
      m_layoutDirty(true),
      m_font(font),
      m_textRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_wrapStyle(wrapStyle),
      m_alignment(ALIGN_LEFT),
      m_padStyle(PAD_OFFSET),
      m_autoFitHeight(true),
      m_imageMode(false),
      m_boxWidth(0.0f),
      m_boxHeight(0.0f),
      m_lineHeight(-1.0f)
{
    commonFinish();
}

// A null description still builds the sprite, from DUMMY_NODE, but no label keys are read.
Label::Label(const PropertyNode* properties)
    : Sprite(properties ? properties : DUMMY_NODE),
      m_charSpacing(0.0f),
      m_layoutDirty(true),
      m_textRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_wrapStyle(WRAP_AUTOWIDTH),
      m_alignment(ALIGN_LEFT),
      m_padStyle(PAD_OFFSET),
      m_autoFitHeight(true),
      m_imageMode(false),
      m_boxWidth(0.0f),
      m_boxHeight(0.0f),
      m_lineHeight(-1.0f)
{
    commonFinish();
    if (properties)
        readProperties(properties);
}

Label::~Label() {}

BaseObject* Label::create(AbstractProperty* description)
{
    return new Label(asNode(description));
}

void Label::commonFinish()
{
    // The box starts out as the sprite's size.
    m_boxWidth = width();
    m_boxHeight = height();
    m_layoutDirty = true;
    LabelScriptBindings::giveClass(this);
}

void Label::readProperties(const PropertyNode* node)
{
    const AbstractProperty* fontName = node->getProperty("font");
    const AbstractProperty* section = node->getProperty("section");
    // A font is looked up only when both "font" and "section" are given. If the resource is
    // missing or its payload is not a Font, the label ends up with no font.
    if (fontName && section) {
        Font* found = nullptr;
        if (ResourceManager* resources = ResourceManager::getInstance()) {
            if (ResourceObject* resource = resources->getResource(asString(fontName), asString(section)))
                found = dynamic_cast<Font*>(resource->payload());
        }
        setFont(found);
    }
    // Colours are read from "color0" upward and stop at the first missing index. For example, with
    // color0, color1 and color3 only the first two are set.
    for (int32_t i = 0;; ++i) {
        const AbstractProperty* value = node->getProperty("color" + std::to_string(i));
        if (!value)
            break;
        setColor(Color(static_cast<uint32_t>(asInt(value))), i);
    }
    if (node->getProperty("wrapstyle"))
        setWrapStyle(node->getEnum("wrapstyle", kWrapStyles, 3, -1));
    if (node->getProperty("padstyle"))
        setPadStyle(node->getEnum("padstyle", kPadStyles, 2, -1));
    if (node->getProperty("alignh"))
        setAlignment(node->getEnum("alignh", kAlignments, 3, -1));
    if (const AbstractProperty* value = node->getProperty("autofitheight"))
        setAutoFitHeight(asBool(value));
    if (const AbstractProperty* value = node->getProperty("lineheight"))
        setLineHeight(asFloat(value));
    if (const AbstractProperty* value = node->getProperty("charspacing"))
        setCharSpacing(asFloat(value));

    const std::string textId = asString(node->getProperty("textid"));
    const std::string literal = asString(node->getProperty("text"));
    // The text comes from "textid" first, then "text", then "value". A textid with no
    // BasicProperties instance gives an empty text.
    if (!textId.empty()) {
        BasicProperties* texts = BasicProperties::getInstance();
        setText(texts ? UTF8String(texts->getText(textId.c_str())) : UTF8String());
    } else if (!literal.empty()) {
        setText(UTF8String(literal));
    } else if (const AbstractProperty* value = node->getProperty("value")) {
        setText(UTF8String(asString(value)));
    }
}

std::string Label::describe() const
{
    return Sprite::describe() + "\"" + m_text.bytes() + "\"; ";
}

std::string Label::toString() const
{
    return GameNode::toString() + "\"" + m_text.bytes() + "\"; ";
}

Modifier* Label::animateFromTable(lua_State* L, int32_t duration)
{
    // The sprite's keys are handled first. A "text" key adds a step that calls setText. When
    // attaching that step succeeds, the attached modifier is returned instead of the sprite's.
    Modifier* result = Sprite::animateFromTable(L, duration);
    if (!L)
        return result;
    // The table must be on top of the stack. The lua_settop below pops the field read from it, so
    // the stack is left as it came.
    const int table = lua_gettop(L);
    if (!lua_istable(L, table))
        return result;
    lua_getfield(L, table, "text");
    if (!lua_isnil(L, -1)) {
        const UTF8String text(LabelScriptBindings::toText(L, -1));
        SmartPtr<Modifier> step(new ModifierMethodParamRef<Label, UTF8String>(&Label::setText, text));
        if (Modifier* attached = ScriptBindingsAnimation::attach(step.get(), this, 0))
            result = attached;
    }
    lua_settop(L, table);
    return result;
}

int32_t Label::verticalAlignment() const
{
    // Labels have no vertical alignment: this always returns 0, and the setter ignores its
    // argument.
    return 0;
}

int32_t Label::alignment() const
{
    return m_alignment;
}

void Label::setVerticalAlignment(int32_t) {}

void Label::setAlignment(int32_t alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    m_layoutDirty = true;
}

Label::TextRect Label::textRect() const
{
    return m_textRect;
}

void Label::setText(const UTF8String& text)
{
    // The comparison uses the expanded text, so setting the same source text again does not redo
    // the layout.
    const UTF8String expanded = expandLineBreaks(text);
    if (expanded == m_text)
        return;
    m_text = expanded;
    m_layoutDirty = true;
}

void Label::setTextLiteral(const UTF8String& text)
{
    // Unlike setText, the text is stored without expanding line breaks.
    if (text == m_text)
        return;
    m_text = text;
    m_layoutDirty = true;
}

const UTF8String& Label::text() const
{
    return m_text;
}

void Label::setBoxWidth(float width)
{
    if (width == boxWidth())
        return;
    m_boxWidth = width;
    m_layoutDirty = true;
}

float Label::boxWidth() const
{
    return m_boxWidth;
}

void Label::setBoxHeight(float height)
{
    if (height == boxHeight())
        return;
    m_boxHeight = height;
    m_layoutDirty = true;
}

float Label::boxHeight() const
{
    return m_boxHeight;
}

void Label::setFont(Font* font)
{
    // There is no comparison here: setting the same font again still forces a new layout.
    m_font = font;
    m_layoutDirty = true;
}

Font* Label::font() const
{
    return m_font.get();
}

void Label::setColor(const Color& color, int32_t index)
{
    // A negative index is ignored. A higher index first grows the list with filler entries
    // Color(1, 0, 0, 0) up to that index.
    if (index < 0)
        return;
    while (m_colors.size() <= index)
        m_colors.pushBack(Color(1.0f, 0.0f, 0.0f, 0.0f));
    Color& entry = m_colors[index];
    if (!(entry != color))
        return;
    // Only red, green and blue are copied; the entry keeps its own alpha. stale marks the entry as
    // changed.
    entry.r = color.r;
    entry.g = color.g;
    entry.b = color.b;
    entry.stale = true;
    m_layoutDirty = true;
}

void Label::setWrapStyle(int32_t style)
{
    if (style == m_wrapStyle)
        return;
    m_wrapStyle = style;
    m_layoutDirty = true;
}

int32_t Label::wrapStyle() const
{
    return m_wrapStyle;
}

void Label::setImageMode(bool imageMode)
{
    if (imageMode == m_imageMode)
        return;
    m_imageMode = imageMode;
    m_layoutDirty = true;
}

void Label::setCharSpacing(float spacing)
{
    if (spacing == m_charSpacing)
        return;
    m_charSpacing = spacing;
    m_layoutDirty = true;
}

void Label::setPadStyle(int32_t style)
{
    if (style == m_padStyle)
        return;
    m_padStyle = style;
    m_layoutDirty = true;
}

void Label::setAutoFitHeight(bool autoFit)
{
    if (autoFit == m_autoFitHeight)
        return;
    m_autoFitHeight = autoFit;
    m_layoutDirty = true;
}

void Label::setLineHeight(float height)
{
    if (height == m_lineHeight)
        return;
    m_lineHeight = height;
    m_layoutDirty = true;
}

float Label::lineSpacing() const
{
    // A negative line height, such as the initial -1, defers to the font. Without a font the
    // spacing is 0.
    if (m_lineHeight >= 0.0f)
        return m_lineHeight;
    return m_font ? m_font->getLineHeight() : 0.0f;
}

Color Label::textColor() const
{
    // A font that ignores colours wins over colour 0. Otherwise the order is colour 0, then the
    // font's layer colour, then the fallback.
    if (m_font && m_font->ignoresColor())
        return m_font->getLayerColor();
    if (!m_colors.empty())
        return m_colors[0];
    if (m_font)
        return m_font->getLayerColor();
    return Color(1.0f, 0.0f, 0.0f, 0.0f);
}

float Label::positionX() const
{
    // The offset of the text rectangle comes from the padding that positionLines applies.
    return x() + m_textRect.x;
}

float Label::positionY() const
{
    return y() + m_textRect.y;
}

void Label::setAnchorPointKind(int32_t kind)
{
    if (kind == anchorPoint().kind)
        return;
    Sprite::setAnchorPointKind(kind);
    m_layoutDirty = true;
}

void Label::setAnchorPoint(const AnchorPoint& anchor)
{
    const AnchorPoint& current = anchorPoint();
    // For anchor kinds other than free, only the kind is compared. A free anchor is also compared
    // by its x and y.
    if (anchor.kind == current.kind &&
        (anchor.kind != AnchorPoint::KIND_FREE || (anchor.x == current.x && anchor.y == current.y)))
        return;
    Sprite::setAnchorPoint(anchor);
    m_layoutDirty = true;
}

void Label::setAnchorPointXY(float x, float y)
{
    const AnchorPoint& current = anchorPoint();
    if (current.kind == AnchorPoint::KIND_FREE && current.x == x && current.y == y)
        return;
    Sprite::setAnchorPointXY(x, y);
    m_layoutDirty = true;
}

void Label::updateLayout()
{
    if (!m_layoutDirty)
        return;
    // Without a font, the lines, image and text rectangle are cleared. The layout then counts as
    // done until something marks it dirty again.
    if (!m_font) {
        m_lines.clear();
        setImage(nullptr);
        m_textRect = TextRect{0.0f, 0.0f, 0.0f, 0.0f};
        markDirty();
        m_layoutDirty = false;
        return;
    }
    // A wrapping label without a box shows nothing: no lines are built
    // (wrapping to a zero width would give one line per character).
    const bool noBox = m_wrapStyle != WRAP_AUTOWIDTH && m_boxWidth <= 0.0f;
    if (noBox)
        m_lines.clear();
    else
        buildLines();
    // positionLines runs even when there are no lines, so the text rectangle is still updated.
    positionLines();
    if (noBox) {
        setImage(nullptr);
        m_layoutDirty = false;
        return;
    }
    // A failed sizing keeps the layout dirty, and the next render tries it again.
    m_layoutDirty = !sizeToText();
}

float Label::widthOf(const UTF8String& text) const
{
    return measureTextWidth(Font::MEASURE_RIGHT, -1, this, text);
}

void Label::buildLines()
{
    m_lines.clear();
    KbVector<UTF8String> paragraphs;
    splitLines(m_text, paragraphs);
    for (const UTF8String& paragraph : paragraphs) {
        switch (m_wrapStyle) {
        case WRAP_AUTOWIDTH: m_lines.pushBack(FontLine(paragraph, 0.0f, 0.0f, 0.0f)); break;
        case WRAP_TRUNCATE: addTruncated(paragraph); break;
        case WRAP_WORDWRAP: addWrapped(paragraph); break;
        default: break; // an unknown style builds no lines
        }
    }
}

void Label::addTruncated(const UTF8String& paragraph)
{
    // An empty paragraph, or one that fits the box, is kept whole.
    if (paragraph.empty() || widthOf(paragraph) <= m_boxWidth) {
        m_lines.pushBack(FontLine(paragraph, 0.0f, 0.0f, 0.0f));
        return;
    }
    const UTF8String ellipsis = m_font->hasChar(0x2026) ? UTF8String("\xE2\x80\xA6") : UTF8String("...");
    KbVector<uint32_t> chars;
    codePointsOf(paragraph, chars);
    const int32_t length = chars.size();
    UTF8String best;
    // Prefixes grow one character at a time, and the inner loop carries a prefix past blanks so
    // none ends on a blank. For example, "ab cd" gives the candidates "a", "ab" and then "ab c"
    // (the prefix "ab " is skipped), each followed by the ellipsis.
    for (int32_t n = 1; n <= length; ++n) {
        while (n < length && isBlankChar(chars[n - 1]))
            ++n;
        UTF8String candidate = textOf(chars, 0, n) + ellipsis;
        // Candidates only grow: the first that does not fit ends the search.
        if (widthOf(candidate) > m_boxWidth)
            break;
        best = candidate;
    }
    // When even one character with the ellipsis does not fit, best stays empty and an empty line
    // is added.
    m_lines.pushBack(FontLine(best, 0.0f, 0.0f, 0.0f));
}

void Label::addWrapped(const UTF8String& paragraph)
{
    // The rest of the paragraph runs from `start` to `end`. Each line is
    // measured a window of characters at a time from its start, the window
    // doubling until a character reaches past the box (or the rest ends), so
    // the work is linear in the paragraph's length rather than in its length
    // times its lines. The position of a character depends only on those
    // before it, so a window measures what the whole rest would.
    KbVector<uint32_t> chars;
    codePointsOf(paragraph, chars);
    int32_t start = 0;
    int32_t end = chars.size();
    bool broken = false;
    while (start < end) {
        const int32_t length = end - start;
        FontCharPositions positions;
        // For example, with a 100-character rest and a starting window W below 100, W, 2W, 4W and
        // so on characters are measured. This stops once the right edge passes the box or the
        // count reaches 100.
        for (int32_t window = kWrapWindow;; window *= 2) {
            const int32_t count = window < length ? window : length;
            positions = FontCharPositions();
            m_font->getCharPositions(textOf(chars, start, count), positions, m_charSpacing, 0, -1);
            if (positions.right > m_boxWidth || count == length)
                break;
        }
        // The rest fits in the box, so it is added as the last line after the loop.
        if (!(positions.right > m_boxWidth))
            break;
        int32_t breakAt = length; // one line of everything when nothing breaks
        if (length > 1) {
            // The width of each prefix [0, i] is the largest right edge of
            // its characters.
            float prefixWidth = positions.size() > 0 ? positions[0].right : 0.0f;
            int32_t opportunity = -1;
            for (int32_t i = 1; i < length; ++i) {
                const uint32_t c = chars[start + i];
                // A break character opens a break before itself. A hyphen opens one after itself
                // unless a digit follows, so "-5" stays together.
                if (isBreakChar(c))
                    opportunity = i;
                if (chars[start + i - 1] == '-' && !(c >= '0' && c <= '9'))
                    opportunity = i;
                if (i < positions.size() && positions[i].right > prefixWidth)
                    prefixWidth = positions[i].right;
                if (prefixWidth > m_boxWidth) {
                    // For example, take "hello world" in a box that it overflows at the 'r' (i =
                    // 8). The space at i = 5 gives breakAt 5, so the line is "hello" and the rest
                    // " world" trims to "world". With no opportunity, the overflowing character
                    // starts the next line. breakAt is always at least 1, so each pass consumes at
                    // least one character.
                    breakAt = opportunity > 0 ? opportunity : i;
                    break;
                }
            }
        }
        m_lines.pushBack(FontLine(textOf(chars, start, breakAt), 0.0f, 0.0f, 0.0f));
        start += breakAt;
        broken = true;
        // The rest is trimmed at both ends.
        while (start < end && UTF8String::isTrimmedChar(chars[start]))
            ++start;
        while (end > start && UTF8String::isTrimmedChar(chars[end - 1]))
            --end;
    }
    // A paragraph that never broke is kept untrimmed. Otherwise, the trimmed remainder, if any is
    // left, becomes the last line.
    if (!broken)
        m_lines.pushBack(FontLine(paragraph, 0.0f, 0.0f, 0.0f));
    else if (start < end)
        m_lines.pushBack(FontLine(textOf(chars, start, end - start), 0.0f, 0.0f, 0.0f));
}

void Label::positionLines()
{
    const float spacing = lineSpacing();
    const int32_t count = m_lines.size();
    // For example, three lines with a font height of 20 and a spacing of 24 give 20 + 2 × 24 = 68.
    const float textHeight = m_font->getHeight() + static_cast<float>(count - 1) * spacing;
    float textWidth = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        FontLine& line = m_lines[i];
        line.width = widthOf(line.text);
        line.position.y = static_cast<float>(i) * spacing;
        if (line.width > textWidth)
            textWidth = line.width;
    }
    const bool whole = anchorPoint().round;
    for (FontLine& line : m_lines) {
        float x = 0.0f;
        // For example, with a widest line of 100 and a line of 60, centred x is 20 and
        // right-aligned x is 40.
        if (m_alignment == ALIGN_CENTER)
            x = (textWidth - line.width) * 0.5f;
        else if (m_alignment == ALIGN_RIGHT)
            x = textWidth - line.width;
        line.position.x = x;
        // A rounding anchor floors both positions to whole units.
        if (whole) {
            line.position.x = std::floor(line.position.x);
            line.position.y = std::floor(line.position.y);
        }
    }
    m_textRect.width = textWidth;
    m_textRect.height = textHeight;
    const int32_t kind = anchorPoint().kind;
    // kind % 3 - 1 and kind / 3 - 1 each give -1, 0 or 1. So kind 0 shifts the rectangle by
    // (-padding, -padding), kind 4 leaves it in place and kind 8 shifts it by (+padding,
    // +padding).
    if (m_padStyle == PAD_OFFSET && kind >= 0 && kind < AnchorPoint::KIND_FREE) {
        const float padding = m_font->getPadding();
        m_textRect.x = padding * static_cast<float>(kind % 3 - 1);
        m_textRect.y = padding * static_cast<float>(kind / 3 - 1);
    } else {
        m_textRect.x = 0.0f;
        m_textRect.y = 0.0f;
    }
    markDirty();
}

bool Label::sizeToText()
{
    float w = m_textRect.width;
    float h = m_textRect.height;
    // Wrapping styles are limited to the box width. Without auto-fit, the height is also limited
    // to the box height.
    if (m_wrapStyle != WRAP_AUTOWIDTH && m_boxWidth < w)
        w = m_boxWidth;
    if (!m_autoFitHeight && m_boxHeight < h)
        h = m_boxHeight;
    // Written with ! so that a NaN size also counts as empty.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        setImage(nullptr);
        return false;
    }
    if (w > MAX_IMAGE_SIDE)
        w = MAX_IMAGE_SIDE;
    if (h > MAX_IMAGE_SIDE)
        h = MAX_IMAGE_SIDE;
    if (!m_imageMode) {
        // Sizes are rounded up, so 100.2 × 20.5 becomes 101 × 21.
        setSize(std::ceil(w), std::ceil(h));
        return true;
    }
    // A fraction of a pixel still gets one pixel.
    const int32_t iw = w < 1.0f ? 1 : static_cast<int32_t>(w);
    const int32_t ih = h < 1.0f ? 1 : static_cast<int32_t>(h);
    return paintImage(iw, ih);
}

bool Label::paintImage(int32_t width, int32_t height)
{
    // The new target replaces the sprite's image even when it could not be created and is null.
    SmartPtr<Image> image(createRenderTarget(width, height, true));
    setImage(image.get());
    if (!image) {
        // No picture, but the text keeps its measured size.
        setSize(static_cast<float>(width), static_cast<float>(height));
        return false;
    }
    SmartPtr<Graphics> graphics(createGraphics(image.get()));
    graphics->begin();
    graphics->position = Point_t<float>(0.0f, 0.0f);
    // The drawing state is set up before the lines are drawn. The result of end tells whether the
    // painting succeeded.
    graphics->setColorRgb(textColor());
    graphics->setAlpha(0.0f);
    graphics->beginBatch();
    graphics->setBlendMode(6);
    graphics->setBlend(true);
    graphics->setAlpha(1.0f);
    graphics->pushColor(Color());
    m_font->drawText(*graphics, m_lines, m_colors, m_charSpacing);
    graphics->popColor();
    return graphics->end();
}

void Label::render(Graphics& graphics)
{
    // Pending changes are laid out only here, so repeated setter calls between frames lead to at
    // most one layout.
    updateLayout();
    // In image mode the painted image is drawn as a sprite. Otherwise the lines are drawn on every
    // frame.
    if (m_imageMode) {
        Sprite::render(graphics);
        return;
    }
    if (!m_font || m_lines.empty())
        return;
    graphics.copyFrom(*this);
    // The label's colour tints the layer colours; its alpha already comes
    // with the settings.
    const Color& own = color();
    graphics.pushColor(Color(1.0f, own.r, own.g, own.b));
    m_font->drawText(graphics, m_lines, m_colors, m_charSpacing);
    graphics.popColor();
}

} // namespace Kb2
