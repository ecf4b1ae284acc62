/*
 * Lays out styled text as separate word labels and bakes them into one image that the sprite
 * shows. setText expands line breaks and, only when the text changed, runs layout and then bake.
 * layout scans the code points, splitting words at white space, line ends and "[" tags. placeWord
 * makes a Label for each word, wraps or truncates it by the wrap style, and pushes it right past
 * any images. finishLine aligns the words of a line vertically and horizontally, then moves the
 * pen down. A StyleParser exists only while layout runs; it handles each tag and receives the
 * whole style. bake draws every line's words and the images into a render target.
 */
#include "engine/scene/LabelStyle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AbstractProperty.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/StyleParser.h"

namespace Kb2 {

namespace {

// The position in each list is the number the code tests: wrap style 0 autowidth, 1 wordwrap, 2
// truncate; alignment 0 left, 1 center, 2 right.
const std::string kWrapStyles[] = {"autowidth", "wordwrap", "truncate"};
const std::string kAlignments[] = {"left", "center", "right"};

// Strict overlap of two boxes given as corner and size.
bool overlaps(float ax, float ay, float aw, float ah, float bx, float by, float bw, float bh)
{
    // Touching edges do not count: a box ending at x 10 and one starting at x 10 do not overlap.
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

std::string bytesOf(const KbVector<uint32_t>& chars, int32_t start, int32_t end)
{
    // The range is half-open, [start, end); start 2 and end 5 give three code points.
    return textOf(chars, start, end - start).bytes();
}

} // namespace

LabelStyle::LabelStyle(const PropertyNode* properties)
    : Sprite(properties ? properties : DUMMY_NODE),
      m_x(0.0f),
      m_y(0.0f),
      m_lineHeight(0.0f),
      m_alignV(0),
      m_alignH(0),
      m_wrapStyle(0),
      m_autoFitHeight(true),
      m_index(0),
      m_wordStart(0),
      m_nextLineHeight(0.0f),
      m_lineWidth(0.0f),
      m_outline(0.0f)
{
    if (properties)
        readProperties(properties);
}

LabelStyle::~LabelStyle() {}

BaseObject* LabelStyle::create(AbstractProperty* description)
{
    return new LabelStyle(asNode(description));
}

void LabelStyle::readProperties(const PropertyNode* node)
{
    const AbstractProperty* fontName = node->getProperty("font");
    const AbstractProperty* section = node->getProperty("section");
    // The font is taken only when both font and section are given; the dynamic_cast leaves m_font
    // null when the resource holds something other than a Font.
    if (fontName && section) {
        if (ResourceManager* resources = ResourceManager::getInstance()) {
            if (ResourceObject* resource = resources->getResource(asString(fontName), asString(section)))
                m_font = dynamic_cast<Font*>(resource->payload());
        }
    }
    if (node->getProperty("wrapstyle"))
        m_wrapStyle = node->getEnum("wrapstyle", kWrapStyles, 3, -1);
    if (node->getProperty("alignh"))
        m_alignH = node->getEnum("alignh", kAlignments, 3, -1);
    if (const AbstractProperty* value = node->getProperty("autofitheight"))
        m_autoFitHeight = asBool(value);
    // Only the first of text, value and textid that is present is used; textid is looked up in the
    // shared text table when that table exists.
    if (const AbstractProperty* value = node->getProperty("text")) {
        setText(UTF8String(asString(value)));
    } else if (const AbstractProperty* literal = node->getProperty("value")) {
        setText(UTF8String(asString(literal)));
    } else if (const AbstractProperty* key = node->getProperty("textid")) {
        BasicProperties* texts = BasicProperties::getInstance();
        if (texts)
            setText(UTF8String(texts->getText(asString(key).c_str())));
    }
}

void LabelStyle::setText(const UTF8String& text)
{
    m_images.clear();
    const UTF8String expanded = expandLineBreaks(text);
    // Unchanged text skips both the layout and the bake.
    if (expanded == m_text)
        return;
    m_text = expanded;
    relayout();
}

void LabelStyle::relayout()
{
    layout();
    bake();
}

float LabelStyle::positionX() const
{
    const int32_t kind = anchorPoint().kind;
    if (kind < 0 || kind >= AnchorPoint::KIND_FREE)
        return x();
    // Kinds below KIND_FREE are read as a three-column grid, with the column kind % 3 and the row
    // kind / 3, and the position is moved by the outline toward that side. For example, kind 5 is
    // column 2 and row 1, so x gains one outline width and y is unchanged; kind 4 is the centre
    // and moves neither.
    return x() + m_outline * static_cast<float>(kind % 3 - 1);
}

float LabelStyle::positionY() const
{
    const int32_t kind = anchorPoint().kind;
    if (kind < 0 || kind >= AnchorPoint::KIND_FREE)
        return y();
    return y() + m_outline * static_cast<float>(kind / 3 - 1);
}

void LabelStyle::layout()
{
    m_x = 0.0f;
    m_y = 0.0f;
    m_lineHeight = 0.0f;
    m_nextLineHeight = 0.0f;
    m_index = 0;
    m_wordStart = 0;
    // A new layout starts from nothing: no content on the first line yet,
    // and the images of the text are placed afresh by their tags.
    m_lineWidth = 0.0f;
    m_outline = 0.0f;
    m_images.clear();
    m_lines.clear();
    // The current line and the parser live only while layout runs; both are dropped at its end.
    m_currentLine = new TextLine();
    m_parser = new StyleParser();

    // The scan works on a copy: removing escape backslashes must not change
    // the text that the next layout reads.
    KbVector<uint32_t> chars;
    codePointsOf(m_text, chars);
    // The loop index is a member, so escapes and tags that change the copy or jump ahead also move
    // the scan.
    for (m_index = 0; m_index < chars.size(); ++m_index) {
        const uint32_t c = chars[m_index];
        if (isLineEndChar(c)) {
            placeWord(chars, m_index);
            finishLine();
        } else if (isWhiteChar(c)) {
            placeWord(chars, m_index);
            // A space adds its advance less twice the font padding, and only after the first word
            // of a line, so leading spaces take no room; an advance of 10 with a padding of 2
            // moves the pen by 6.
            if (m_x != 0.0f && m_font)
                m_x += m_font->measure(UTF8String(" "), 0.0f, Font::MEASURE_ADVANCE, 0, -1) -
                       2.0f * m_font->getPadding();
        } else if (c == '[') {
            // A backslash inside the current word escapes the bracket: it is erased from the copy
            // and the index steps back onto the "[", so the increment passes over it and the
            // bracket stays part of the word. "a\[b" becomes the word "a[b".
            if (m_index > m_wordStart && chars[m_index - 1] == '\\') {
                chars.erase(chars.begin() + (m_index - 1));
                --m_index;
                continue;
            }
            placeWord(chars, m_index);
            // readTag returns the index of the closing "]" (or the end of the text), and the next
            // word starts just after it.
            m_index = readTag(chars, m_index);
            m_wordStart = m_index + 1;
        }
    }
    // The last word and the last line are finished here, because the loop only finishes them at
    // separators.
    placeWord(chars, chars.size());
    finishLine();

    // The width grows to the widest line only with auto fit, while the height always grows to
    // cover the last line.
    if (m_autoFitHeight && width() < m_lineWidth)
        setWidth(m_lineWidth);
    const float bottom = m_y + (m_font ? m_font->getHeight() : 0.0f);
    if (height() < bottom)
        setHeight(bottom);
    // The size never drops below 1 on either side, so bake always has something to make.
    if (width() <= 0.0f)
        setWidth(1.0f);
    if (height() <= 0.0f)
        setHeight(1.0f);
    m_currentLine = nullptr;
    m_parser = nullptr;
    // The drawing position follows the outline's width.
    markDirty();
}

int32_t LabelStyle::readTag(const KbVector<uint32_t>& chars, int32_t open)
{
    const int32_t size = chars.size();
    int32_t at = open + 1;
    while (at < size && chars[at] != ']' && chars[at] != '=')
        ++at;
    const std::string name = bytesOf(chars, open + 1, at);
    std::string value;
    if (at < size && chars[at] == '=') {
        const int32_t valueStart = at + 1;
        at = valueStart;
        while (at < size && chars[at] != ']')
            ++at;
        value = bytesOf(chars, valueStart, at);
    }
    // A local smart pointer keeps the parser held for the length of apply, which receives the
    // whole style.
    SmartPtr<StyleParser> parser(m_parser);
    parser->apply(name, value, *this);
    return at;
}

void LabelStyle::placeWord(const KbVector<uint32_t>& chars, int32_t end)
{
    const int32_t start = m_wordStart;
    // The word is [start, end); the next word starts past end, so the separator at end never joins
    // a word.
    m_wordStart = end + 1;
    if (end <= start)
        return;

    // The word starts at the pen with no size, and the autowidth wrap gives it the width of its
    // text.
    SmartPtr<Label> label(new Label(m_font.get(), m_x, m_y, 0.0f, 0.0f, Label::WRAP_AUTOWIDTH));
    // The word's picture, outline and all, is drawn at its box (a label's
    // own offset would move the outline out of the picture's left and top
    // edge); the styled label's drawing position makes up for it.
    label->setPadStyle(Label::PAD_NONE);
    label->setText(textOf(chars, start, end - start));
    label->setVerticalAlignment(m_alignV);
    label->setImageMode(true);
    // The top of the colour stack, pushed by tags, colours the word.
    if (!m_colorStack.empty())
        label->setColor(m_colorStack.back().first, m_colorStack.back().second);
    label->updateLayout();

    const float limit = width();
    switch (m_wrapStyle) {
    case 1:
        if (m_x + label->width() > limit)
            wrapWord(label.get());
        break;
    case 2:
        // Truncation: an overflowing word on a line that is already full is emptied. Otherwise the
        // first character plus "..." is tried, and if even that overflows, the word is emptied and
        // the previous word is cut to all but its last three characters plus "..."; "hello"
        // becomes "he...".
        m_nextLineHeight = label->lineSpacing();
        if (m_x + label->width() > limit) {
            if (m_lineWidth >= limit) {
                label->setText(UTF8String());
            } else {
                KbVector<uint32_t> word;
                codePointsOf(label->text(), word);
                label->setText(textOf(word, 0, 1) + UTF8String("..."));
                label->updateLayout();
                if (m_x + label->width() > limit) {
                    label->setText(UTF8String());
                    if (!m_currentLine->empty()) {
                        Label* previous = m_currentLine->back().get();
                        KbVector<uint32_t> before;
                        codePointsOf(previous->text(), before);
                        if (before.size() > 3)
                            previous->setText(textOf(before, 0, before.size() - 3) + UTF8String("..."));
                        else
                            previous->setText(textOf(before, 0, 1) + UTF8String("..."));
                    }
                }
            }
            // Every further word of this line is emptied the same way.
            m_x += 99999.0f;
        }
        break;
    // Every other wrap style places words without wrapping, and only records the line height for
    // the next line.
    default: m_nextLineHeight = label->lineSpacing(); break;
    }
    label->updateLayout();

    // Keep clear of images. Every pass that moves the word moves it right
    // (or to a new line), so a bounded number of passes always ends.
    const int32_t maxPasses = 2 * m_images.size() + 2;
    for (int32_t pass = 0; pass < maxPasses && !label->text().empty(); ++pass) {
        bool moved = false;
        for (const SmartPtr<Sprite>& image : m_images) {
            if (!overlaps(label->x(), label->y(), label->width(), label->lineSpacing(), image->x(), image->y(),
                          image->width(), image->height()))
                continue;
            // The word moves to one unit past the image's right edge on a whole pixel; an image at
            // x 40 that is 20 wide puts the pen at 61.
            m_x = image->x() + image->width() + 1.0f;
            label->setX(std::floor(m_x));
            // With word wrap, a move can push the word onto a new line or empty it.
            if (m_wrapStyle == 1 && m_x + label->width() > limit)
                wrapWord(label.get());
            moved = true;
        }
        if (!moved)
            break;
    }

    // An emptied word is never put on the line and takes no room.
    if (label->text().empty())
        return;
    label->updateLayout();
    m_currentLine->pushBack(label);
    if (Font* font = label->font())
        m_outline = std::max(m_outline, font->getPadding());
    m_lineWidth = m_x + label->width();
    // A truncated line never reaches past the right edge.
    if (m_wrapStyle == 2 && m_lineWidth > limit)
        m_lineWidth = limit;
    // The line height is the largest line spacing of its words.
    if (label->lineSpacing() > m_lineHeight)
        m_lineHeight = label->lineSpacing();
    m_x += label->width();
}

void LabelStyle::wrapWord(Label* label)
{
    // The word goes to a new line only when it is not already at the start of one and fits within
    // the whole width; otherwise it is emptied. With a width of 100, a word 80 wide at x 30 moves
    // down, while a word 120 wide is dropped.
    if (m_x != 0.0f && label->width() <= width()) {
        m_nextLineHeight = label->lineSpacing();
        finishLine();
        // finishLine has set the pen to the start of the next line.
        label->setPosition(std::floor(m_x), std::floor(m_y));
    } else {
        label->setText(UTF8String());
        label->updateLayout();
    }
}

void LabelStyle::finishLine()
{
    // finishLine can run without a current line, and then closes an empty one.
    if (!m_currentLine)
        m_currentLine = new TextLine();
    TextLine& line = *m_currentLine;

    // 1. The baseline of the line: the largest font baseline above 0.
    float largestBaseline = 0.0f;
    float gap = 0.0f;
    for (const SmartPtr<Label>& label : line) {
        Font* font = label->font();
        if (font && font->getBaseline() > largestBaseline) {
            largestBaseline = font->getBaseline();
            // The gap is the line height less the spacing of the word whose font has the largest
            // baseline; alignment 2 uses it to line up baselines.
            gap = m_lineHeight - label->lineSpacing();
        }
    }
    // 2. Vertical alignment of each word by what it reports.
    for (const SmartPtr<Label>& label : line) {
        Font* font = label->font();
        const float fontHeight = font ? font->getHeight() : 0.0f;
        const float y = label->y();
        switch (label->verticalAlignment()) {
        case 1: label->setY(std::floor(y + (m_lineHeight - fontHeight) * 0.5f)); break;
        case 2: label->setY(std::floor(y + (gap + largestBaseline) - (font ? font->getBaseline() : 0.0f))); break;
        case 3: label->setY(std::floor(y + m_lineHeight - fontHeight)); break;
        default: break;
        }
    }
    // 3. The room left on the right, less the images standing in it; each
    // image counts once.
    float remaining = width() - m_lineWidth;
    KbVector<bool> counted;
    counted.resize(m_images.size()); // all false
    for (bool found = true; found && remaining > 0.0f;) {
        found = false;
        for (int32_t i = 0; i < m_images.size(); ++i) {
            Sprite* image = m_images[i].get();
            if (counted[i] || !overlaps(m_lineWidth, m_y, remaining, m_lineHeight, image->x(), image->y(),
                                        image->width(), image->height()))
                continue;
            counted[i] = true;
            found = true;
            remaining -= image->width();
            if (remaining < 0.0f)
                remaining = 0.0f;
        }
    }
    // 4. Horizontal alignment.
    if (m_alignH == 1 || (m_alignH == 2 && remaining > 0.0f)) {
        const float shift = m_alignH == 1 ? remaining * 0.5f : remaining;
        for (const SmartPtr<Label>& label : line)
            label->setX(std::floor(label->x() + shift));
    }
    // 5. The next line.
    m_lines.pushBack(m_currentLine);
    // A line with no words has height 0 and advances by the font's line height, so empty lines
    // still take space.
    if (m_lineHeight == 0.0f && m_font)
        m_y += m_font->getLineHeight();
    else
        m_y += m_lineHeight;
    m_x = 0.0f;
    // The next line starts with the height recorded by the word that wrapped onto it.
    m_lineHeight = m_nextLineHeight;
    m_currentLine = new TextLine();
    // 6. Growing to fit.
    if (m_autoFitHeight) {
        if (height() < m_y)
            setHeight(m_y);
        if (width() < m_lineWidth)
            setWidth(m_lineWidth);
    }
    // The new line has no content yet.
    m_lineWidth = 0.0f;
}

void LabelStyle::bake()
{
    const auto side = [](float value) {
        // Any value below 1, NaN included, gives 1; larger values are cut to MAX_SIDE and
        // truncated, so 37.8 gives 37.
        if (!(value >= 1.0f))
            return 1;
        return value > static_cast<float>(MAX_SIDE) ? MAX_SIDE : static_cast<int32_t>(value);
    };
    const int32_t w = side(width());
    const int32_t h = side(height());
    SmartPtr<Image> image(createRenderTarget(w, h, true));
    setImage(image.get());
    // Without a render target the sprite keeps the clamped size and shows no image.
    if (!image) {
        setSize(static_cast<float>(w), static_cast<float>(h));
        return;
    }
    SmartPtr<Graphics> graphics(createGraphics(image.get()));
    graphics->begin();
    graphics->position = Point_t<float>(0.0f, 0.0f);
    graphics->setAlpha(0.0f);
    graphics->setColorRgb(Color(1.0f, 0.0f, 0.0f, 0.0f));
    graphics->beginBatch();
    graphics->setBlendMode(5);
    // Under every word its colour at alpha 0, so that the soft edges of the
    // glyphs blend into their own colour rather than into black.
    for (const SmartPtr<TextLine>& line : m_lines) {
        for (const SmartPtr<Label>& label : *line) {
            Font* font = label->font();
            Color colour(1.0f, 0.0f, 0.0f, 0.0f);
            // The word's first colour is used unless its font ignores colour; otherwise the font's
            // layer colour is used, and without a font the default colour stays.
            if (!label->colors().empty() && (!font || !font->ignoresColor()))
                colour = label->colors()[0];
            else if (font)
                colour = font->getLayerColor();
            graphics->setColorRgb(colour);
            graphics->drawRect(label->x(), label->y(), label->width(), label->height());
        }
    }
    // The words and the images, blended with the largest alpha kept.
    for (const SmartPtr<TextLine>& line : m_lines) {
        for (const SmartPtr<Label>& label : *line) {
            // Each word is laid out again before it is copied into the graphics.
            label->updateLayout();
            graphics->copyFrom(*label);
            graphics->setBlendMode(6);
            graphics->setBlend(true);
            graphics->draw();
        }
    }
    // The images are drawn after all the words, so they end up on top.
    for (const SmartPtr<Sprite>& sprite : m_images) {
        graphics->copyFrom(*sprite);
        graphics->setBlendMode(6);
        graphics->setBlend(true);
        graphics->draw();
    }
    graphics->end();
}

} // namespace Kb2
