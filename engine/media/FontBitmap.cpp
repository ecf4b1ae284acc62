/*
 * Builds a bitmap font from a property tree and lays out and draws UTF-8 text with it. The
 * constructor first reads the global metrics. It then reads glyph records into the chars map and
 * kerning pairs into each left glyph's kerning map, and last derives defaultChar from the space
 * glyph and the mean bearing. Every lookup goes through resolveChar: it tries the code point, then
 * the look-alike groups, and returns 0 when the default box is to be drawn. glyphFor,
 * getCharPositions, measure and drawText all share that path. drawText lays out every line first,
 * then draws each layer's glyph cells as one-off frames through the Graphics context and restores
 * the context afterwards.
 */
#include "engine/media/FontBitmap.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/UTF8Iterator.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"

namespace Kb2 {

namespace {

// Zeroed glyph that glyphFor returns when resolveChar keeps a space code point that has no entry
// in chars, so callers still get a reference to a living object.
const FontCharInfo& emptyGlyph()
{
    static const FontCharInfo glyph;
    return glyph;
}

// Hexadecimal digits of the text; 0 when none can be read.
uint32_t readHex(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoul skips leading white space, accepts a sign and a 0x prefix, and stops at the first
    // non-hex character, so "1fz" gives 0x1F. When nothing is parsed, end stays at begin and 0 is
    // returned. Larger results are cut to 32 bits by the cast.
    unsigned long value = std::strtoul(begin, &end, 16);
    return end == begin ? 0u : static_cast<uint32_t>(value);
}

// Stricter than readHex: it rejects an empty string and any sign, prefix or space.
// readGroupKerning uses it to tell a real "#<hex>;" form from a malformed one.
bool isHexDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The elements of a vector child that are nodes (others read as empty nodes).
template <class Visit>
void forEachNode(const PropertyNode* parent, const char* name, Visit visit)
{
    const PropertyVector* list = parent->getVector(name);
    if (!list)
        return;
    // Each element causes exactly one visit, and the visitor never receives null.
    for (const SmartPtr<AbstractProperty>& element : list->getElements()) {
        const PropertyNode* node = dynamic_cast<const PropertyNode*>(element.get());
        visit(node ? node : DUMMY_NODE);
    }
}

} // namespace

// Each group is a UTF-8 string of code points. resolveChar finds the requested character in a
// group and then picks the group's first member the font has, so the order of members sets the
// preference.
const KbVector<UTF8String>& FontBitmap::fallbackGroups()
{
    // A function-local static is made exactly once, even when two threads
    // construct their first fonts at the same time.
    static const KbVector<UTF8String> groups = [] {
        // Encodes the listed code points, in order, into one UTF8String.
        auto group = [](std::initializer_list<uint32_t> members) {
            UTF8String text;
            for (uint32_t c : members)
                text.appendChar(c);
            return text;
        };
        KbVector<UTF8String> made;
        made.reserve(3);
        // Double quotes, single quotes and degree signs.
        made.pushBack(group({0x22, 0x201C, 0x201D, 0x2033, 0x275D, 0x275E, 0x301D, 0x301E}));
        made.pushBack(group({0x27, 0x60, 0xB4, 0x2BB, 0x2BC, 0x2018, 0x2019, 0x275B, 0x275C}));
        made.pushBack(group({0xBA, 0xB0, 0x2DA, 0x30A, 0x2070, 0x2218}));
        return made;
    }();
    return groups;
}

// Spaces count as present even without a glyph (see present). getCharPositions adjusts their drawn
// width, and drawText never draws them.
bool FontBitmap::isSpaceChar(int32_t c)
{
    return c == 0x20 || (c >= 0x2000 && c <= 0x200A) || c == 0x200B || c == 0x205F || c == 0x3000 || c == 0xA0 ||
           c == 0x202F;
}

FontBitmap::FontBitmap(const AbstractProperty* description)
    : charSpacing(0.0f),
      lineHeight(0.0f),
      glyphHeight(0.0f),
      baseline(0.0f),
      flagA(false),
      flagB(true),
      padding(0.0f)
{
    // Builds the look-alike groups during construction, so later lookups only read the finished
    // static.
    fallbackGroups();
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(description);
    // A description that is not a PropertyNode, including null, reads as DUMMY_NODE, and every
    // property test below then fails.
    if (!node)
        node = DUMMY_NODE;

    if (node->getProperty("charspacing"))
        charSpacing = asFloat(node->getProperty("charspacing"));
    // spacewidth sets both the drawn width and the advance of 0x20 and 0xA0, and half of it for
    // 0x2002; for example, 10 gives 10, 10 and 5. These entries are made before the glyph records,
    // so a record for the same character replaces whichever fields it names.
    if (node->getProperty("spacewidth")) {
        float width = asFloat(node->getProperty("spacewidth"));
        for (int32_t c : {0x20, 0xA0}) {
            chars[c].sw = width;
            chars[c].width = width;
        }
        chars[0x2002].sw = width * 0.5f;
        chars[0x2002].width = width * 0.5f;
    }
    if (node->getProperty("lineheight"))
        lineHeight = asFloat(node->getProperty("lineheight"));
    if (node->getProperty("baseline"))
        baseline = asFloat(node->getProperty("baseline"));

    // Glyphs are read before kerning, but kerning readers also create chars entries on their own
    // through operator[].
    forEachNode(node, "chars", [this](const PropertyNode* glyph) { readGlyph(glyph); });
    forEachNode(node, "kerning", [this](const PropertyNode* entry) { readHashKerning(entry); });
    forEachNode(node, "newkerning", [this](const PropertyNode* entry) { readGroupKerning(entry); });
    // A pair repeated across sources keeps the last amount read, and manualkerning is parsed last.
    forEachNode(node, "manualkerning", [this](const PropertyNode* entry) { readGroupKerning(entry); });

    // The fallback box is twice the advance glyphFor gives for a space. If no space entry exists,
    // that is the zeroed emptyGlyph, and the box is 0 wide. For example, spacewidth 6 gives sw and
    // width 12.
    defaultChar.sw = 2.0f * glyphFor(0x20).width;
    defaultChar.width = defaultChar.sw;
    // The default bearing is the mean bearing.x over every entry in chars, including entries made
    // only by spacewidth or by kerning; for example, bearings 2, 4 and 0 give 2.
    if (!chars.empty()) {
        float sum = 0.0f;
        for (const auto& entry : chars)
            sum += entry.second.bearing.x;
        defaultChar.bearing.x = sum / static_cast<float>(chars.size());
    }
}

// Creates or updates the chars entry for the record's character and copies each metric that is
// present. Missing fields keep their earlier value, so a second record for the same character
// overrides only what it names.
void FontBitmap::readGlyph(const PropertyNode* node)
{
    std::string c = asString(node->getProperty("c"));
    int32_t codePoint;
    // "#" plus hex digits gives that code point ("#41" gives 0x41, a bare "#" gives 0). Otherwise
    // the first UTF-8 character of the text is used.
    if (!c.empty() && c[0] == '#')
        codePoint = static_cast<int32_t>(readHex(c.substr(1)));
    else
        codePoint = static_cast<int32_t>(UTF8String::decodeAt(c, 0));

    FontCharInfo& glyph = chars[codePoint];
    if (node->getProperty("sx"))
        glyph.sx = asFloat(node->getProperty("sx"));
    if (node->getProperty("sy"))
        glyph.sy = asFloat(node->getProperty("sy"));
    if (node->getProperty("sw"))
        glyph.sw = asFloat(node->getProperty("sw"));
    if (node->getProperty("sh"))
        glyph.sh = asFloat(node->getProperty("sh"));
    if (node->getProperty("width"))
        glyph.width = asFloat(node->getProperty("width"));
    if (node->getProperty("ix"))
        glyph.cell.x = asInt(node->getProperty("ix"));
    if (node->getProperty("iy"))
        glyph.cell.y = asInt(node->getProperty("iy"));
    if (node->getProperty("bx"))
        glyph.bearing.x = asFloat(node->getProperty("bx"));
    if (node->getProperty("by"))
        glyph.bearing.y = asFloat(node->getProperty("by"));
    // glyphHeight is the lowest picture bottom over all glyphs, sh plus bearing.y; for example, sh
    // 20 at by 3 gives 23. It only grows, and it feeds getHeight and the default box.
    if (glyph.sh + glyph.bearing.y > glyphHeight)
        glyphHeight = glyph.sh + glyph.bearing.y;
}

// First form: "#0#41#56#57" - a 0 (or a byte 0x01) starts a new pair list,
// the value after it is the left character, every further value a right one.
void FontBitmap::readHashKerning(const PropertyNode* node)
{
    float amount = asFloat(node->getProperty("width"));
    std::string text = asString(node->getProperty("chars"));
    bool newPair = false;
    int32_t left = 0;
    std::size_t pos = 0;
    // A pair given before any 0 marker goes to left character 0, since left starts at 0 and
    // newPair starts false.
    while (pos < text.size()) {
        // A 0x01 byte starts a new list without carrying a value itself.
        if (text[pos] == '\x01') {
            newPair = true;
            ++pos;
            continue;
        }
        // The byte at pos (normally '#') is skipped unread, and the value runs to the next '#' or
        // to the end.
        ++pos;
        std::size_t next = text.find('#', pos);
        if (next == std::string::npos)
            next = text.size();
        // Values are masked to 16 bits, so "#10041" reads as 0x41.
        int32_t value = static_cast<int32_t>(readHex(text.substr(pos, next - pos)) & 0xFFFFu);
        pos = next;
        if (value == 0) {
            newPair = true;
        } else if (newPair) {
            left = value;
            newPair = false;
        } else {
            chars[left].kerning[value] = amount;
        }
    }
}

// Second form: comma-separated groups, each a left character followed by the
// right ones; a character is itself or "#<hex>;".
void FontBitmap::readGroupKerning(const PropertyNode* node)
{
    float amount = asFloat(node->getProperty("width"));
    std::string text = asString(node->getProperty("chars"));
    std::size_t groupStart = 0;
    // Using <= lets an empty text, or an empty group after a final comma, run once. Such groups
    // have fewer than two members and are skipped.
    while (groupStart <= text.size()) {
        std::size_t groupEnd = text.find(',', groupStart);
        if (groupEnd == std::string::npos)
            groupEnd = text.size();
        std::string group = text.substr(groupStart, groupEnd - groupStart);
        // After the last group, groupStart passes text.size() and the loop ends.
        groupStart = groupEnd + 1;

        // Each character of the group, -1 for an unreadable "#" form.
        KbVector<int32_t> members;
        std::size_t pos = 0;
        while (pos < group.size()) {
            if (group[pos] == '#') {
                std::size_t semicolon = group.find(';', pos + 1);
                std::string digits =
                    semicolon == std::string::npos ? std::string() : group.substr(pos + 1, semicolon - pos - 1);
                // A "#" form needs 1 to 8 hex digits and a closing ';'. "#41;" gives 0x41, while
                // "#zz;" or a "#41" without ';' gives -1.
                if (isHexDigits(digits) && digits.size() <= 8) {
                    members.pushBack(static_cast<int32_t>(readHex(digits)));
                    pos = semicolon + 1;
                } else {
                    members.pushBack(-1);
                    // Without a ';' only the '#' is consumed, and the characters after it are then
                    // read as literal members.
                    pos = semicolon == std::string::npos ? pos + 1 : semicolon + 1;
                }
                continue;
            }
            members.pushBack(static_cast<int32_t>(UTF8String::decodeAt(group, static_cast<int32_t>(pos))));
            // charLength of the lead byte steps over the whole UTF-8 sequence.
            pos += static_cast<std::size_t>(UTF8String::charLength(static_cast<unsigned char>(group[pos])));
        }
        // A group needs a readable left character and at least one right one. Unreadable right
        // members are skipped one by one.
        if (members.size() < 2 || members[0] < 0)
            continue;
        for (int32_t i = 1; i < members.size(); ++i) {
            if (members[i] >= 0)
                chars[members[0]].kerning[members[i]] = amount;
        }
    }
}

bool FontBitmap::present(int32_t codePoint) const
{
    // Spaces are present even without an entry in chars, so they never fall back.
    return isSpaceChar(codePoint) || chars.count(codePoint) != 0;
}

// For a missing 0x201C with 0x22 in chars, the first group yields 0x22. A result of 0 tells
// glyphFor and drawText to use the default box.
int32_t FontBitmap::resolveChar(int32_t codePoint) const
{
    if (present(codePoint))
        return codePoint;
    for (const UTF8String& group : fallbackGroups()) {
        bool contains = false;
        for (UTF8Iterator it(group); !it.atEnd(); it.next()) {
            if (static_cast<int32_t>(it.codePoint()) == codePoint) {
                contains = true;
                break;
            }
        }
        if (!contains)
            continue;
        for (UTF8Iterator it(group); !it.atEnd(); it.next()) {
            if (present(static_cast<int32_t>(it.codePoint())))
                return static_cast<int32_t>(it.codePoint());
        }
    }
    return 0;
}

const FontCharInfo& FontBitmap::glyphFor(int32_t codePoint) const
{
    int32_t resolved = resolveChar(codePoint);
    if (resolved == 0)
        return defaultChar;
    auto found = chars.find(resolved);
    // Only a space without an entry reaches the not-found branch.
    return found == chars.end() ? emptyGlyph() : found->second;
}

bool FontBitmap::hasChar(int32_t codePoint)
{
    return resolveChar(codePoint) != 0;
}

float FontBitmap::getLineHeight()
{
    // A lineheight of 0 or less, including an absent one, falls back to the glyph height plus
    // twice the padding; for example, glyphHeight 23 and padding 2 give 27.
    return lineHeight > 0.0f ? lineHeight : getHeight();
}

const Color& FontBitmap::getLayerColor()
{
    static const Color opaqueBlack(1.0f, 0.0f, 0.0f, 0.0f);
    // Uses the last layer, which drawText draws first and so lowest. A static colour keeps the
    // reference valid when there are no layers.
    return layers.empty() ? opaqueBlack : layers.back()->color;
}

bool FontBitmap::ignoresColor()
{
    // With no layers this is false. Otherwise it is true when the last layer has no picture, or
    // its first frame has no data or data without alpha; drawText draws such data with a default
    // Color instead of a tint.
    if (layers.empty())
        return false;
    const FontLayer* last = layers.back().get();
    if (!last->image || last->image->frames.empty())
        return true;
    const ImageFrame* frame = last->image->frames[0].get();
    return !frame->imageData || !frame->imageData->hasAlpha;
}

void FontBitmap::addLayer(FontLayer* layer)
{
    // Takes ownership of the layer through SmartPtr; null is ignored. padding tracks the largest
    // layer padding so far, which getHeight and layout add around every glyph.
    if (!layer)
        return;
    layers.pushBack(SmartPtr<FontLayer>(layer));
    if (layer->padding > padding)
        padding = layer->padding;
}

void FontBitmap::getCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int32_t start,
                                  int32_t count)
{
    // start is clamped to 0, and a start at or past the end gives no positions. A negative or
    // too-large count runs to the end; for example, length 5, start 3 and count 4 give end 5.
    int32_t length = text.length();
    if (start < 0)
        start = 0;
    if (start >= length)
        return;
    int32_t end = (count < 0 || count > length - start) ? length : start + count;

    float pen = getPadding();
    float previousEdge = 0.0f;
    float spacing = charSpacing + extraSpacing;
    UTF8Iterator it(text, start);
    for (int32_t i = start; i < end && !it.atEnd(); ++i) {
        int32_t c = static_cast<int32_t>(it.codePoint());
        const FontCharInfo& g = glyphFor(c);
        float drawWidth = g.sw;
        // A space's drawn width is corrected by the distance from the pen back to the previous
        // picture's right edge; for example, sw 5, previous edge 18 and pen 20 give 3.
        if (isSpaceChar(c))
            drawWidth = g.sw + (previousEdge - pen);
        float left;
        // At index 0 the picture starts at the pen, and the pen moves back by the bearing instead.
        // The first character's bearing therefore shifts what follows rather than the character
        // itself.
        if (i == 0) {
            left = pen;
            pen -= g.bearing.x;
        } else {
            left = pen + g.bearing.x;
        }
        float right = left + drawWidth + padding;
        float advance = pen + g.width + spacing;
        float y = g.bearing.y + padding;
        bool hasNext = i + 1 < length;
        // visibleRight drops the padding except for the last character of the whole text, since
        // hasNext compares with length rather than end.
        out.add(FontCharPosition(left, y, right, advance, hasNext ? right - padding : right));
        pen += g.width + spacing;
        it.next();
        // Kerning depends on the next character, so it is read after it.next(). It is added after
        // advance was stored, so advance never includes it.
        if (hasNext)
            pen += g.kerningTo(static_cast<int32_t>(it.codePoint()));
        // previousEdge is read only when a space follows.
        previousEdge = left + g.sw;
    }
}

// Lays out the range and returns the largest advance, visible right edge or padded right edge,
// chosen by which. Any other value of which gives right, and an empty range gives 0.
float FontBitmap::measure(const UTF8String& text, float extraSpacing, int32_t which, int32_t start, int32_t count)
{
    FontCharPositions positions;
    getCharPositions(text, positions, extraSpacing, start, count);
    if (positions.empty())
        return 0.0f;
    switch (which) {
    case MEASURE_ADVANCE:
        return positions.advance;
    case MEASURE_VISIBLE_RIGHT:
        return positions.visibleRight;
    default:
        return positions.right;
    }
}

void FontBitmap::drawText(Graphics& graphics, const KbVector<FontLine>& lines, const KbVector<Color>& colors,
                          float charSpacing)
{
    // 1. The positions of every line.
    KbVector<FontCharPositions> positions;
    for (const FontLine& line : lines) {
        positions.pushBack(FontCharPositions());
        getCharPositions(line.text, positions.back(), charSpacing, 0, -1);
    }
    // 2. What drawing changes is put back at the end. Taking the saved state
    // back at once leaves the context's clip shared, so the glyphs' clips go
    // into a polygon of their own.
    // The label's anchor (resolved against its laid-out size) places the
    // text as it would place a frame: each glyph is drawn at the drawing
    // position less the anchor offset, and turns about the label's pivot.
    const GraphicsSettings saved(graphics);
    const Point_t<float> savedPosition = graphics.position;
    const AnchorPoint savedPivot = graphics.pivotPoint();
    const AnchorPoint savedAnchor = graphics.anchorPoint();
    const Point_t<float> origin(savedPosition.x - savedAnchor.x, savedPosition.y - savedAnchor.y);
    graphics.copyFrom(saved);
    graphics.position = savedPosition;
    // Decoupling the pivot and zeroing the anchor makes the per-glyph positions and pivots set
    // below apply exactly as given.
    graphics.setPivotFollowsAnchor(false);
    graphics.setAnchorPoint(AnchorPoint(0, 0.0f, 0.0f, false));

    // 3. Layers from the last to the first: the first ends up on top.
    for (int32_t l = layers.size() - 1; l >= 0; --l) {
        FontLayer* layer = layers[l].get();
        if (!layer->image || layer->image->frames.empty())
            continue;
        ImageFrame* layerFrame = layer->image->frames[0].get();
        ImageData* data = layerFrame->imageData.get();
        if (!data || data->width <= 0 || data->height <= 0)
            continue;
        // Data without alpha gets a default Color. Otherwise colors[l] overrides the layer's own
        // colour when the caller supplied one at that index.
        Color tint = !data->hasAlpha ? Color() : (l < colors.size() ? colors[l] : layer->color);
        graphics.setColorRgb(tint);
        const float p = layer->padding;
        for (int32_t n = 0; n < lines.size(); ++n) {
            const FontLine& line = lines[n];
            int32_t k = 0;
            // k also stops at the number of laid-out positions, which can be fewer than the line's
            // characters.
            for (UTF8Iterator it(line.text); !it.atEnd() && k < positions[n].size(); it.next(), ++k) {
                int32_t c = static_cast<int32_t>(it.codePoint());
                if (isSpaceChar(c))
                    continue;
                int32_t r = resolveChar(c);
                float x = line.position.x - p + positions[n][k].x;
                float y = line.position.y - p + positions[n][k].y;
                // A character with neither a glyph nor a look-alike draws a filled untextured box
                // of the default width and glyph height, grown by the layer padding and inset one
                // pixel at the top left.
                if (r == 0) {
                    graphics.setPivotPoint(AnchorPoint(AnchorPoint::KIND_FREE, savedPivot.x, savedPivot.y, false));
                    graphics.setFrame(nullptr);
                    graphics.position = origin;
                    graphics.markDirty();
                    graphics.drawRect(x + 1.0f, y + 1.0f, defaultChar.width + 2.0f * p - 1.0f,
                                      glyphHeight + 2.0f * p - 1.0f);
                    continue;
                }
                const FontCharInfo& g = glyphFor(r);
                float gw = g.sw + 2.0f * p, gh = g.sh + 2.0f * p;
                // The negated tests also skip NaN sizes.
                if (!(gw > 0.0f) || !(gh > 0.0f))
                    continue;
                // The glyph's cell in the layer picture, as a frame of its own
                // with exact texture coordinates.
                float cellX = g.sx + 2.0f * p * static_cast<float>(g.cell.x);
                float cellY = g.sy + 2.0f * p * static_cast<float>(g.cell.y);
                // The offset of 2p per column and row follows from every cell being grown by p on
                // each side; for example, sx 40, column 2 and p 3 give 52. The frame covers
                // exactly that padded cell.
                SmartPtr<ImageFrame> glyph(new ImageFrame(data, layerFrame->x + static_cast<int32_t>(cellX),
                                                          layerFrame->y + static_cast<int32_t>(cellY),
                                                          static_cast<int32_t>(gw), static_cast<int32_t>(gh)));
                // u, v, du and dv are fractions of the whole image, computed in floats rather than
                // from the truncated integer rectangle.
                glyph->u = (static_cast<float>(layerFrame->x) + cellX) / static_cast<float>(data->width);
                glyph->v = (static_cast<float>(layerFrame->y) + cellY) / static_cast<float>(data->height);
                glyph->du = gw / static_cast<float>(data->width);
                glyph->dv = gh / static_cast<float>(data->height);
                // The pivot is given relative to the glyph, so every glyph turns about the label's
                // saved pivot.
                graphics.setPivotPoint(AnchorPoint(AnchorPoint::KIND_FREE, savedPivot.x - x, savedPivot.y - y, false));
                graphics.setFrame(glyph.get());
                // Clipping to the glyph's padded size keeps neighbouring cells of the layer
                // picture out.
                graphics.setClipRect(0.0f, 0.0f, gw, gh);
                graphics.position = Point_t<float>(origin.x + x, origin.y + y);
                graphics.markDirty();
                graphics.draw();
            }
        }
    }

    // 4. Back as it was.
    graphics.copyFrom(saved);
    // copyFrom sets position from the settings' own values, so the saved position is put back
    // after it.
    graphics.position = savedPosition;
    graphics.markDirty();
}

} // namespace Kb2
