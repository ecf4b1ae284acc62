/*
 * Tests how a bitmap font is built from a "font" description node and how it lays out text. The
 * helper parses the node text into a PropertyStore and passes the "font" node to FontBitmap. The
 * font reads glyph records, kerning in three forms, space widths and metrics, sets up a default
 * character and look-alike fallbacks, then answers glyph, measuring and position queries. Layers
 * added later change padding, colour and the visible right edge. The fallback groups are static
 * and must come out the same when fonts are built on several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/PropertyStore.h"
#include "engine/media/FontBitmap.h"

namespace {

// A font from the "font" node of a description text.
Kb2::SmartPtr<Kb2::FontBitmap> font(const std::string& fontNode)
{
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    // The description is wrapped in a root element so the font node is a child the store can find
    // by id.
    EXPECT_TRUE(store->parse("<root>" + fontNode + "</root>"));
    return Kb2::SmartPtr<Kb2::FontBitmap>(new Kb2::FontBitmap(store->getNode("font")));
}

// Glyphs A (advance 10, bearing 1), V (advance 8), W, with kerning A->V -2.
const char* const BASIC = R"(<Node id="font" charspacing="1" baseline="12" spacewidth="6">
  <Vector id="chars">
    <Glyph c="A" sx="0" sy="0" sw="9" sh="12" width="10" bx="1" by="2"/>
    <Glyph c="#56" sx="10" sw="8" sh="14" width="8" ix="1" by="0"/>
    <Glyph c="W" sx="20" sw="11" sh="12" width="12" ix="0x2" iy="#1"/>
  </Vector>
  <Vector id="newkerning"><Pair width="-2" chars="AV"/></Vector>
</Node>)";

TEST(FontBitmap, ReadsGlyphsAndTheirMetrics)
{
    auto f = font(BASIC);
    // The glyph records give c as a literal or a "#" hex code, and the cell values accept "0x" and
    // "#" hex as well.
    const Kb2::FontCharInfo& v = f->glyphFor('V');
    EXPECT_FLOAT_EQ(v.sx, 10.0f) << "\"#56\" is V";
    EXPECT_EQ(v.cell.x, 1);
    const Kb2::FontCharInfo& w = f->glyphFor('W');
    EXPECT_EQ(w.cell.x, 2);
    EXPECT_EQ(w.cell.y, 1);
    // A gives 12 + 2 and V gives 14 + 0, so both reach 14.
    EXPECT_FLOAT_EQ(f->getGlyphHeight(), 14.0f) << "largest sh + by";
    EXPECT_FLOAT_EQ(f->getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(f->getLineHeight(), 14.0f) << "no lineheight: the height";
    EXPECT_FLOAT_EQ(f->getBaseline(), 12.0f);
    EXPECT_FLOAT_EQ(f->getCharSpacing(), 1.0f);
    EXPECT_FALSE(f->getFlagA());
    EXPECT_TRUE(f->getFlagB());
    // Default character: twice the space's advance, mean bearing over the
    // six glyphs (three from "spacewidth").
    EXPECT_FLOAT_EQ(f->getDefaultChar().width, 12.0f);
    // Only A has a bearing, 1, so the mean over six glyphs is 1/6. The width is 2 × 6 = 12.
    EXPECT_FLOAT_EQ(f->getDefaultChar().bearing.x, 1.0f / 6.0f);
    EXPECT_TRUE(f->hasChar('A'));
    EXPECT_FALSE(f->hasChar('B'));
    EXPECT_TRUE(f->hasChar(0x3000)) << "spaces always count as present";
}

TEST(FontBitmap, ALaterEntryForTheSameCharacterKeepsItsKerning)
{
    auto f = font(R"(<Node id="font"><Vector id="chars">
        <Glyph c="A" width="5"/><Glyph c="#41" width="7"/></Vector>
        <Vector id="newkerning"><Pair width="3" chars="AB"/></Vector></Node>)");
    // The later "#41" record replaces the earlier A, so width 7 wins.
    EXPECT_FLOAT_EQ(f->glyphFor('A').width, 7.0f);
    auto g = font(R"(<Node id="font"><Vector id="newkerning"><Pair width="3" chars="AB"/></Vector>
        <Vector id="chars"><Glyph c="A" width="5"/></Vector></Node>)");
    // Kerning that is read before the chars vector still ends up on A's glyph.
    EXPECT_FLOAT_EQ(g->glyphFor('A').kerningTo('B'), 3.0f);
}

TEST(FontBitmap, SpaceWidthMakesTheSpaceGlyphs)
{
    auto f = font(R"(<Node id="font" spacewidth="6"/>)");
    // spacewidth alone creates the space glyphs: 0x20 and 0xA0 get the full 6, and 0x2002 gets
    // half, 3.
    EXPECT_FLOAT_EQ(f->glyphFor(0x20).width, 6.0f);
    EXPECT_FLOAT_EQ(f->glyphFor(0xA0).sw, 6.0f);
    EXPECT_FLOAT_EQ(f->glyphFor(0x2002).width, 3.0f);
    // Two spaces advance 2 × 6 = 12.
    EXPECT_FLOAT_EQ(f->measure("  ", 0.0f, Kb2::Font::MEASURE_ADVANCE, 0, -1), 12.0f);
}

TEST(FontBitmap, AnEmptyDescriptionGivesAnUsableFont)
{
    auto f = font("");
    EXPECT_FLOAT_EQ(f->getDefaultChar().width, 0.0f);
    EXPECT_FLOAT_EQ(f->getDefaultChar().bearing.x, 0.0f) << "no glyphs: no 0/0";
    EXPECT_FLOAT_EQ(f->measure("a b", 0.0f, Kb2::Font::MEASURE_RIGHT, 0, -1), 0.0f);
    Kb2::FontCharPositions out;
    f->getCharPositions("a b", out, 0.0f, 0, -1);
    // One position is still produced per character, even with no glyphs.
    EXPECT_EQ(out.size(), 3);
    EXPECT_FALSE(f->hasChar('a'));
    Kb2::FontBitmap fromNothing(nullptr);
    // A null node is accepted and gives a font with no layers.
    EXPECT_EQ(fromNothing.getLayerCount(), 0);
    EXPECT_EQ(fromNothing.getLayerColor(), Kb2::Color(1.0f, 0.0f, 0.0f, 0.0f)) << "opaque black";
    EXPECT_FALSE(fromNothing.ignoresColor());
}

TEST(FontBitmap, KerningForms)
{
    const struct {
        const char* form;
        const char* chars;
        std::vector<std::pair<int, int>> pairs;
    } cases[] = {
        {"newkerning", "AV,AW", {{'A', 'V'}, {'A', 'W'}}},
        {"newkerning", "#41;V", {{'A', 'V'}}},
        {"manualkerning", "A", {}},
        {"newkerning", "#zz;V,BC", {{'B', 'C'}}},
        {"newkerning", "A#zz;V", {{'A', 'V'}}},
        {"newkerning", "#2019;s", {{0x2019, 's'}}},
        {"kerning", "#0#41#56#57", {{'A', 'V'}, {'A', 'W'}}},
        {"kerning", "\x01#41#56#0#42#43", {{'A', 'V'}, {'B', 'C'}}},
        {"kerning", "#0#10041#56", {{'A', 'V'}}},
        {"kerning", "#0#xyz#41", {}},
    };
    for (const auto& c : cases) {
        // Each case builds a font with one -2 Pair in the named kerning vector, then visits every
        // kerning entry of every glyph. Each entry must be -2 and one of the expected pairs, and
        // the totals must match. In newkerning a bad "#" code drops only its own pair. In the
        // "kerning" form a zero code starts a group whose first character kerns to each one after
        // it, so "#0#41#56#57" gives A->V and A->W.
        std::string description = std::string("<Node id=\"font\"><Vector id=\"") + c.form +
                                  "\"><Pair width=\"-2\" chars=\"" + c.chars + "\"/></Vector></Node>";
        auto f = font(description);
        int found = 0;
        for (const auto& glyph : f->getChars()) {
            for (const auto& k : glyph.second.kerning) {
                ++found;
                EXPECT_FLOAT_EQ(k.second, -2.0f);
                bool expected = false;
                for (const auto& p : c.pairs)
                    expected |= p.first == glyph.first && p.second == k.first;
                EXPECT_TRUE(expected) << c.chars << ": " << glyph.first << "->" << k.first;
            }
        }
        EXPECT_EQ(found, static_cast<int>(c.pairs.size())) << c.chars;
    }
}

TEST(FontBitmap, PositionsFollowPenBearingSpacingAndKerning)
{
    auto f = font(BASIC);
    Kb2::FontCharPositions out;
    // The extra spacing 0.5 adds to charspacing 1, giving 1.5 per character. The pen starts at -1
    // to cancel A's bearing, y is A's by of 2, and right is its sw of 9.
    f->getCharPositions("AVA", out, 0.5f, 0, -1);
    ASSERT_EQ(out.size(), 3);
    // First character flush at the padding (0), its bearing cancelled.
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].y, 2.0f);
    EXPECT_FLOAT_EQ(out[0].right, 9.0f);
    EXPECT_FLOAT_EQ(out[0].advance, -1.0f + 10.0f + 1.5f);
    // pen = -1 + 10 + 1.5 - 2 (kerning A->V) = 8.5
    EXPECT_FLOAT_EQ(out[1].x, 8.5f);
    EXPECT_FLOAT_EQ(out[1].advance, 8.5f + 8.0f + 1.5f);
    // No kerning V->A; the same A later starts at pen + bx.
    EXPECT_FLOAT_EQ(out[2].x, 18.0f + 1.0f);
    EXPECT_FLOAT_EQ(out[2].advance, 18.0f + 10.0f + 1.5f) << "spacing after the last character too";
    EXPECT_FLOAT_EQ(out.advance, out[2].advance);
    EXPECT_FLOAT_EQ(f->measure("AVA", 0.5f, Kb2::Font::MEASURE_ADVANCE, 0, -1), out[2].advance);

    // Kerning only between neighbours in the text; a range keeps the text's
    // indices (no bearing cancelled at index 2).
    Kb2::FontCharPositions part;
    // Start 2 with an end past the text gives only the last A. Its bearing is not cancelled, so x
    // = 0 + 1.
    f->getCharPositions("AVA", part, 0.5f, 2, 5);
    ASSERT_EQ(part.size(), 1);
    EXPECT_FLOAT_EQ(part[0].x, 1.0f);
    Kb2::FontCharPositions apart;
    f->getCharPositions("A V", apart, 0.0f, 0, -1);
    // A moves the pen -1 + 10 + 1, and the space adds 6 + 1. That puts V at 17, with no kerning
    // applied.
    EXPECT_FLOAT_EQ(apart[2].x, -1.0f + 11.0f + 7.0f) << "space between: no A->V kerning";

    // A start at or past the text's length gives no positions and a measure of 0.
    for (int start : {3, 4, 100}) {
        Kb2::FontCharPositions none;
        f->getCharPositions("AVA", none, 0.0f, start, -1);
        EXPECT_TRUE(none.empty());
        EXPECT_FLOAT_EQ(f->measure("AVA", 0.0f, 0, start, -1), 0.0f);
    }
    EXPECT_FLOAT_EQ(f->measure("", 0.0f, 0, 0, -1), 0.0f);
    Kb2::FontCharPositions negative;
    f->getCharPositions("AV", negative, 0.0f, -5, -1);
    EXPECT_EQ(negative.size(), 2) << "a start below 0 counts as 0";
}

TEST(FontBitmap, LayersSetPaddingColourAndVisibleRight)
{
    auto f = font(R"(<Node id="font" lineheight="-3"><Vector id="chars">
        <Glyph c="A" sw="9" sh="10" width="10"/></Vector></Node>)");
    Kb2::SmartPtr<Kb2::FontLayer> fill(new Kb2::FontLayer());
    fill->color = Kb2::Color(0xFFFF0000u);
    Kb2::SmartPtr<Kb2::FontLayer> outline(new Kb2::FontLayer());
    outline->padding = 2.0f;
    outline->color = Kb2::Color(0xFF000000u);
    f->addLayer(fill.get());
    f->addLayer(outline.get());
    Kb2::SmartPtr<Kb2::FontLayer> thin(new Kb2::FontLayer());
    thin->padding = 1.0f;
    f->addLayer(thin.get());
    EXPECT_EQ(f->getLayerCount(), 3);
    EXPECT_FLOAT_EQ(f->getPadding(), 2.0f) << "the largest";
    // Height 14 is sh 10 plus twice the largest padding of 2.
    EXPECT_FLOAT_EQ(f->getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(f->getLineHeight(), 14.0f) << "a lineheight of 0 or less";
    EXPECT_EQ(f->getLayerColor(), thin->color) << "the last layer's";
    EXPECT_TRUE(f->ignoresColor()) << "the last layer has no image";

    Kb2::FontCharPositions out;
    f->getCharPositions("AA", out, 0.0f, 0, -1);
    EXPECT_FLOAT_EQ(out[0].x, 2.0f);
    EXPECT_FLOAT_EQ(out[0].y, 2.0f);
    // Padding shifts the glyph by 2 in x and y, and right is 2 + 9 + 2 = 13. visibleRight before
    // another character drops the trailing padding: 13 - 2 = 11.
    EXPECT_FLOAT_EQ(out[0].right, 2.0f + 9.0f + 2.0f);
    EXPECT_FLOAT_EQ(out[0].visibleRight, 11.0f) << "padding left out before another character";
    EXPECT_FLOAT_EQ(out[1].visibleRight, out[1].right) << "the last character keeps it";
}

TEST(FontBitmap, MissingCharactersFallBackToLookAlikes)
{
    auto f = font(R"(<Node id="font"><Vector id="chars">
        <Glyph c="'" width="3"/><Glyph c="#2018" width="4"/><Glyph c="#B0" width="5"/></Vector></Node>)");
    EXPECT_EQ(f->resolveChar(0x2019), 0x27) << "the first present member of its group";
    EXPECT_EQ(f->resolveChar(0x2018), 0x2018) << "present itself";
    EXPECT_EQ(f->resolveChar(0x2218), 0xB0);
    EXPECT_EQ(f->resolveChar(0x201C), 0) << "no double quote at all";
    // glyphFor goes through the fallback, so 0x2019 gets the apostrophe's width of 3. A character
    // with no glyph and no group gets the default character.
    EXPECT_FLOAT_EQ(f->glyphFor(0x2019).width, 3.0f);
    EXPECT_FLOAT_EQ(f->glyphFor('x').width, f->getDefaultChar().width);
    // There are three groups in total, and group 1 starts with the apostrophe and has nine
    // members.
    ASSERT_EQ(Kb2::FontBitmap::fallbackGroups().size(), 3);
    EXPECT_EQ(Kb2::FontBitmap::fallbackGroups()[1].codePointAt(0), 0x27u);
    EXPECT_EQ(Kb2::FontBitmap::fallbackGroups()[1].length(), 9);
}

TEST(FontBitmap, FontsMadeOnSeveralThreadsAtOnceShareOneSetOfGroups)
{
    std::vector<std::thread> threads;
    // Four threads each build a font and query a fallback at the same time, so they meet at the
    // first use of the shared groups. Afterwards there must still be exactly three groups.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { font(BASIC)->hasChar(0x2019); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Kb2::FontBitmap::fallbackGroups().size(), 3);
}

} // namespace
