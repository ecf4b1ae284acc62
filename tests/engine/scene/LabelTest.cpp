// Labels: line building by wrap style, alignment, padding offsets and the
// measured size, colours, description keys and the script class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"

using Kb2::Label;
using Kb2::SmartPtr;
using Kb2::UTF8String;

namespace {

// Fixture on the shared test resources that builds labels with the fixture's mono font unless
// another font is given.
class LabelFixture : public LabelTest::ResourcesFixture {
protected:
    // Places the label at the origin with a box 20 high, then sets the text and lays it out at
    // once, so lines and sizes can be read right away.
    SmartPtr<Label> make(int32_t wrap, float boxWidth, const std::string& text, Kb2::Font* font = nullptr)
    {
        SmartPtr<Label> label(new Label(font ? font : mono.get(), 0.0f, 0.0f, boxWidth, 20.0f, wrap));
        label->setText(UTF8String(text));
        label->updateLayout();
        return label;
    }
};

} // namespace

TEST_F(LabelFixture, LinesByWrapStyle)
{
    SmartPtr<Kb2::FontBitmap> dots = LabelTest::monoFont(true);
    // Box widths in the cases follow the font's 10n - 2 rule. In 60, "hello" measures 48 and fits,
    // but "hello world" (108) does not. In 35 only three letters (28) fit. Truncating to 45 keeps
    // "a..." (38) with dots, or "abc" plus the ellipsis glyph (38). In 38, "ab", a blank and the
    // glyph would fit, but the blank is dropped. In 10, not even one letter plus the glyph (18)
    // fits.
    struct Case {
        const char* what;
        int32_t wrap;
        float box;
        const char* text;
        bool ellipsisGlyph;
        std::vector<std::string> lines;
    } cases[] = {
        {"a typed backslash-n breaks", Label::WRAP_AUTOWIDTH, 0, "A\\nB", false, {"A", "B"}},
        {"empty lines stay", Label::WRAP_AUTOWIDTH, 0, "A\n\nB\n", false, {"A", "", "B", ""}},
        {"words break at the space", Label::WRAP_WORDWRAP, 60, "hello world", false, {"hello", "world"}},
        {"after a hyphen", Label::WRAP_WORDWRAP, 60, "alpha-beta", false, {"alpha-", "beta"}},
        {"never before a digit", Label::WRAP_WORDWRAP, 50, "abc-5de", false, {"abc-5", "de"}},
        {"no break: longest prefix", Label::WRAP_WORDWRAP, 35, "abcdefgh", false, {"abc", "def", "gh"}},
        {"no-break space holds", Label::WRAP_WORDWRAP, 35, "ab\xC2\xA0" "cd ef", false, {"ab\xC2\xA0", "cd", "ef"}},
        {"at least one character", Label::WRAP_WORDWRAP, 5, "ab", false, {"a", "b"}},
        {"fitting text unchanged", Label::WRAP_WORDWRAP, 200, "hello world", false, {"hello world"}},
        {"dots without the glyph", Label::WRAP_TRUNCATE, 45, "abcdefgh", false, {"a..."}},
        {"the ellipsis glyph", Label::WRAP_TRUNCATE, 45, "abcdefgh", true, {"abc\xE2\x80\xA6"}},
        {"no ellipsis after a blank", Label::WRAP_TRUNCATE, 38, "ab cdef", true, {"ab\xE2\x80\xA6"}},
        {"too narrow: empty line", Label::WRAP_TRUNCATE, 10, "abcdefgh", true, {""}},
        {"each line truncated", Label::WRAP_TRUNCATE, 40, "abcdefg\nxy", true, {"abc\xE2\x80\xA6", "xy"}},
        {"wrapping without a box", Label::WRAP_WORDWRAP, 0, "hello world", false, {}},
        {"an unknown style", -1, 100, "hello", false, {}},
    };
    for (const Case& c : cases) {
        // Only the cases that ask for the ellipsis glyph use the font that has it.
        SmartPtr<Label> label = make(c.wrap, c.box, c.text, c.ellipsisGlyph ? dots.get() : nullptr);
        EXPECT_EQ(LabelTest::lineTexts(*label), c.lines) << c.what;
    }
}

namespace {

// The test font, counting the characters it places for measuring.
class CountingFont : public Kb2::FontBitmap {
public:
    // Uses the same description node as the mono font, so all measurements match the other tests.
    CountingFont() : Kb2::FontBitmap(LabelTest::monoFontDescription()->getNode("font")) {}
    void getCharPositions(const UTF8String& text, Kb2::FontCharPositions& out, float extraSpacing, int32_t start,
                          int32_t count) override
    {
        // Taking the size before the base call counts only the positions this call appends,
        // whatever the output held already.
        const int32_t before = out.size();
        Kb2::FontBitmap::getCharPositions(text, out, extraSpacing, start, count);
        placed += out.size() - before;
    }
    // Running total of placed characters, reset and read by the test.
    long long placed = 0;
};

} // namespace

TEST_F(LabelFixture, WordWrapWorkGrowsLinearlyWithTheText)
{
    // 32 KB of words, and 32 KB without a place to break, in a box of 20
    // characters: about 1,600 lines each. Measuring the rest of the text
    // again for every line places hundreds of millions of characters.
    std::string words;
    // Stepping the index by 7 modulo 8 visits all eight words in turn. Every eleventh word is
    // followed by two blanks, so wrapping also meets runs of spaces and a hyphenated word.
    const char* const pool[] = {"lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit-x"};
    for (int i = 0; words.size() < 32768; ++i)
        words += std::string(pool[(i * 7) % 8]) + (i % 11 == 10 ? "  " : " ");
    // One unbroken run, which only the longest-prefix rule can split.
    const std::string solid(32768, 'x');
    for (const std::string& text : {words, solid}) {
        SmartPtr<CountingFont> font(new CountingFont());
        SmartPtr<Label> label(new Label(font.get(), 0.0f, 0.0f, 200.0f, 0.0f, Label::WRAP_WORDWRAP));
        label->setText(UTF8String(text));
        // Reset after setText so the count covers the layout alone.
        font->placed = 0;
        label->updateLayout();
        // A generous bound: 16 placements per character of the text.
        EXPECT_LE(font->placed, 16LL * static_cast<long long>(text.size()));
        // A box of 200 holds at most 20 characters (198 wide), so there must be at least one line
        // per 20 bytes.
        EXPECT_GE(label->lines().size(), static_cast<int32_t>(text.size() / 20));
        std::string joined;
        for (const Kb2::FontLine& line : label->lines()) {
            // Every line must fit the box as the font itself measures it.
            EXPECT_LE(Kb2::measureTextWidth(Kb2::Font::MEASURE_RIGHT, -1, label.get(), line.text), 200.0f);
            joined += line.text.bytes();
        }
        std::string squeezed;
        for (char c : text) {
            if (c != ' ')
                squeezed += c;
        }
        std::string joinedSqueezed;
        for (char c : joined) {
            if (c != ' ')
                joinedSqueezed += c;
        }
        // With blanks removed on both sides, the joined lines equal the text: wrapping lost or
        // repeated no character, and only blanks may be dropped.
        EXPECT_EQ(joinedSqueezed, squeezed);
    }
}

TEST_F(LabelFixture, AlignsPadsAndSizesTheText)
{
    // "abc" measures 28 and "a" measures 8, so centring moves the second line to (28 - 8) / 2 = 10
    // and right alignment to 20; the unknown alignment -1 lays out like left.
    struct Case {
        int32_t alignment;
        float secondX;
    } cases[] = {{Label::ALIGN_LEFT, 0.0f}, {Label::ALIGN_CENTER, 10.0f}, {Label::ALIGN_RIGHT, 20.0f}, {-1, 0.0f}};
    for (const Case& c : cases) {
        SmartPtr<Label> label(new Label(mono.get(), 5.0f, 7.0f, 0.0f, 0.0f, Label::WRAP_AUTOWIDTH));
        label->setText(UTF8String("abc\na"));
        label->setAlignment(c.alignment);
        label->updateLayout();
        ASSERT_EQ(label->lines().size(), 2);
        // Line positions are relative to the label, so its position of 5, 7 does not appear in
        // them.
        EXPECT_EQ(label->lines()[0].position.x, 0.0f);
        EXPECT_EQ(label->lines()[1].position.x, c.secondX) << c.alignment;
        EXPECT_EQ(label->lines()[1].position.y, 16.0f) << "the font's line height";
        EXPECT_EQ(label->textRect().width, 28.0f);
        // Two lines: one advance of 16 plus the glyph height of 12 on the last line.
        EXPECT_EQ(label->textRect().height, 12.0f + 16.0f);
        EXPECT_EQ(label->width(), 28.0f);
        EXPECT_EQ(label->height(), 28.0f);
        EXPECT_FALSE(label->isLayoutDirty());
    }

    // The padding offset follows the anchor kind; "none" and free anchors
    // have none.
    SmartPtr<Kb2::FontBitmap> padded = LabelTest::monoFont(false, 2.0f);
    // With a layer padding of 2, kind 0 shifts the text rectangle by -2 on both axes, kind 4 not
    // at all, kind 5 by 2 on x only, and kind 8 by 2 on both. Kind 6 under PAD_NONE and kind 9
    // give no shift.
    struct Pad {
        int32_t kind;
        int32_t style;
        float x, y;
    } pads[] = {{0, Label::PAD_OFFSET, -2, -2}, {4, Label::PAD_OFFSET, 0, 0}, {5, Label::PAD_OFFSET, 2, 0},
                {8, Label::PAD_OFFSET, 2, 2},   {6, Label::PAD_NONE, 0, 0},  {9, Label::PAD_OFFSET, 0, 0}};
    for (const Pad& p : pads) {
        SmartPtr<Label> label(new Label(padded.get(), 100.0f, 50.0f, 0.0f, 0.0f, Label::WRAP_AUTOWIDTH));
        label->setText(UTF8String("ab"));
        label->setPadStyle(p.style);
        label->setAnchorPointKind(p.kind);
        label->updateLayout();
        EXPECT_EQ(label->textRect().x, p.x) << p.kind;
        EXPECT_EQ(label->textRect().y, p.y) << p.kind;
        // The label's own x moves from 100 by the same horizontal offset.
        EXPECT_EQ(label->positionX(), 100.0f + p.x);
    }

    // A wrapping label is as wide as its box at most; without auto-fit it
    // is as high as its box at most; nothing is larger than 1024.
    SmartPtr<Label> boxed = make(Label::WRAP_TRUNCATE, 45.0f, "abcdefgh\nb\nc");
    // Truncated to 45, the widest line is "a..." at 38, so the width follows the widest line
    // rather than the box.
    EXPECT_EQ(boxed->width(), 38.0f);
    boxed->setAutoFitHeight(false);
    boxed->updateLayout();
    // Three lines would need 16 + 16 + 12 = 44, so without auto-fit the height stops at the box's
    // 20.
    EXPECT_EQ(boxed->height(), 20.0f);
    SmartPtr<Label> wide = make(Label::WRAP_AUTOWIDTH, 0.0f, std::string(200, 'x'));
    // 200 characters measure 10 * 200 - 2 = 1998, while the label's width is capped at 1024.
    EXPECT_EQ(wide->textRect().width, 1998.0f);
    EXPECT_EQ(wide->width(), 1024.0f);
}

TEST_F(LabelFixture, ChangesOnlyMarkTheLayoutDirty)
{
    SmartPtr<Label> label = make(Label::WRAP_AUTOWIDTH, 0.0f, "abc");
    EXPECT_FALSE(label->isLayoutDirty());
    // Setting equal values for the text, box width and anchor kind leaves the layout clean.
    label->setText(UTF8String("abc"));
    label->setBoxWidth(label->boxWidth());
    label->setAnchorPointKind(label->anchorPoint().kind);
    EXPECT_FALSE(label->isLayoutDirty()) << "nothing changed";
    label->setFont(mono.get());
    EXPECT_TRUE(label->isLayoutDirty()) << "the same font still counts";
    label->updateLayout();
    label->setText(UTF8String("abcd"));
    EXPECT_TRUE(label->isLayoutDirty());
    EXPECT_EQ(label->width(), 28.0f) << "laid out lazily";
    label->updateLayout();
    EXPECT_EQ(label->width(), 38.0f);

    // An empty text fails sizing and stays dirty; no font gives an empty
    // label.
    label->setText(UTF8String());
    label->updateLayout();
    EXPECT_TRUE(label->isLayoutDirty());
    // The failed sizing leaves the label without an image.
    EXPECT_EQ(label->image(), nullptr);
    label->setFont(nullptr);
    // With no font the layout completes, giving no lines and an empty text rectangle.
    label->updateLayout();
    EXPECT_FALSE(label->isLayoutDirty());
    EXPECT_TRUE(label->lines().empty());
    EXPECT_EQ(label->textRect().width, 0.0f);
}

TEST_F(LabelFixture, ColoursKeepTheirAlpha)
{
    SmartPtr<Label> label = make(Label::WRAP_AUTOWIDTH, 0.0f, "abc");
    // A packed colour holds alpha in the top byte, then red, green and blue, so 0xFF0000FF reads
    // as opaque blue.
    label->setColor(Kb2::Color(0xFF0000FFu), 0);
    ASSERT_EQ(label->colors().size(), 1);
    EXPECT_EQ(label->colors()[0].b, 1.0f);
    EXPECT_EQ(label->colors()[0].r, 0.0f);
    EXPECT_EQ(label->colors()[0].a, 1.0f);
    // Setting layer 2 on a one-entry list grows it to three entries.
    label->setColor(Kb2::Color(0x00FF0000u), 2);
    ASSERT_EQ(label->colors().size(), 3);
    EXPECT_EQ(label->colors()[1].packed(), 0xFF000000u) << "grown with opaque black";
    EXPECT_EQ(label->colors()[2].packed(), 0xFFFF0000u) << "an alpha of 0 is not taken";
    label->setColor(Kb2::Color(0xFFFFFFFFu), -1);
    EXPECT_EQ(label->colors().size(), 3) << "negative layers are ignored";

    // The text colour: the first colour, else the font's.
    EXPECT_EQ(label->textColor().packed(), 0xFF0000FFu);
    SmartPtr<Label> plain = make(Label::WRAP_AUTOWIDTH, 0.0f, "abc");
    EXPECT_EQ(plain->textColor().packed(), 0xFF000000u) << "a font without layers: black";
}

TEST_F(LabelFixture, ReadsItsDescription)
{
    // The properties singleton holds the text table; it is created here and released at the end of
    // the test.
    Kb2::BasicProperties::createInstance();
    // Stores the string under the key that the description's textid names.
    Kb2::BasicProperties::getInstance()->getText("LABEL_HELLO") = "hello there";
    // The two colours use a '#' prefix and a '0x' prefix; both are parsed.
    auto node = describe(R"(<Label id="l" font="Mono" section="test" color0="#ff00ff00" color1="0xff102030"
        wrapstyle="wordwrap" alignh="right" padstyle="none" lineheight="20" charspacing="2" width="60" height="10"
        textid="LABEL_HELLO" text="ignored"/>)");
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Label", node.get()));
    Label* label = dynamic_cast<Label*>(made.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font(), mono.get());
    ASSERT_EQ(label->colors().size(), 2);
    EXPECT_EQ(label->colors()[1].packed(), 0xFF102030u);
    EXPECT_EQ(label->wrapStyle(), Label::WRAP_WORDWRAP);
    EXPECT_EQ(label->alignment(), Label::ALIGN_RIGHT);
    EXPECT_EQ(label->padStyle(), Label::PAD_NONE);
    EXPECT_EQ(label->lineSpacing(), 20.0f);
    EXPECT_EQ(label->charSpacing(), 2.0f);
    EXPECT_EQ(label->boxWidth(), 60.0f);
    // The textid string wins over the text attribute.
    EXPECT_EQ(label->text().bytes(), "hello there");
    label->updateLayout();
    // In a box of 60 each word (48) fits, but both together (108) do not.
    EXPECT_EQ(LabelTest::lineTexts(*label), (std::vector<std::string>{"hello", "there"}));
    EXPECT_NE(label->describe().find("\"hello there\"; "), std::string::npos);

    // Unknown words store -1: no lines at all. "value" may be empty.
    auto bad = describe(R"(<Label id="b" font="Mono" section="test" wrapstyle="wrap" alignh="middle" value=""/>)");
    // Built straight from the node rather than through the object factory.
    SmartPtr<Label> odd(new Label(bad.get()));
    EXPECT_EQ(odd->wrapStyle(), -1);
    EXPECT_EQ(odd->alignment(), -1);
    odd->setText(UTF8String("x"));
    odd->updateLayout();
    EXPECT_TRUE(odd->lines().empty());
    // A missing font gives an empty label.
    auto missing = describe(R"(<Label id="m" font="Nope" section="test" text="x"/>)");
    SmartPtr<Label> none(new Label(missing.get()));
    EXPECT_EQ(none->font(), nullptr);
    Kb2::BasicProperties::releaseInstance();
}

TEST(LabelText, EscapedMarkupShowsAsTyped)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"[color=ff0000]x", "\\[color=ff0000]x"},
        {"a\\nb", "a\\\xE2\x80\x8Bnb"},
        {"end\\", "end\\\xE2\x80\x8B"},
        {"\\[", "\\\\["},
        {"\xE2x[b]\xFF", "x\\[b]"},
    };
    // A bracket gains a backslash in front of it. A backslash not followed by a bracket gets an
    // inserted character after it, so it no longer starts an escape. In the last case, bytes that
    // form no character are dropped.
    for (const Case& c : cases)
        EXPECT_EQ(Kb2::escapeMarkup(UTF8String(c.in)).bytes(), c.out) << c.in;
}

TEST(LabelScript, TextAndSetTextWithTheirChecks)
{
    // Works from the showcase data folder for the lifetime of the test.
    CoreTest::WorkingFolder cwd(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data");
    AppTest::ScriptHost host;
    SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    SmartPtr<Kb2::GameNode> root(new Kb2::GameNode(std::string("root")));
    Label* label = new Label(font.get(), 0.0f, 0.0f, 0.0f, 0.0f, Label::WRAP_AUTOWIDTH);
    Kb2::GameNode::addChild(label, root.get());
    Kb2::Sprite* sprite = new Kb2::Sprite(0.0f, 0.0f, 4.0f, 4.0f);
    Kb2::GameNode::addChild(sprite, root.get());
    // Exposes both nodes to Lua as the globals l and s; s is a sprite, not a label, which the type
    // check needs.
    Kb2::iSceneScriptHost::installed()->setGlobalNode("l", label);
    Kb2::iSceneScriptHost::installed()->setGlobalNode("s", sprite);
    // In the Lua text, '\\n' is a backslash followed by n, which setText turns into a line break;
    // numbers and booleans arrive as strings. The failure helper returns the error message, which
    // must name the check that failed.
    EXPECT_EQ(host.run(R"(
        assert(getmetatable(l) == debug.getregistry()['tyx.Label'])
        assert(l:text() == '')
        l:setText('one\\ntwo')
        assert(l:text() == 'one\ntwo')
        l:setText(42)        assert(l:text() == '42')
        l:setText(true)      assert(l:text() == 'true')
        assert(type(l.alpha) == 'function')   -- the sprite's operations too
        local function failure(f, ...) local ok, e = pcall(f, ...) return ok and 'no error' or e end
        assert(failure(l.text, l, 1):find('too many arguments'))
        assert(failure(l.setText, l, 'a', 'b'):find('too many arguments'))
        assert(failure(l.setText, l):find('value expected'))
        assert(failure(l.setText, s, 'x'):find('not a Label'))
        assert(failure(l.text, {}):find('not a C%+%+ object'))
    )"),
              "");
    // The last successful setText in the script passed true.
    EXPECT_EQ(label->text().bytes(), "true");

    // An animation table's "text" becomes a step of the sequence.
    Kb2::AnimTree::createInstance();
    EXPECT_EQ(host.run("l:beginAnimation() l:addSequentialAnimation{ text = 'later' }"), "");
    EXPECT_EQ(label->text().bytes(), "true") << "not yet";
    // Three ticks of 16 are enough for the sequence to reach and apply its text step.
    for (int i = 0; i < 3; ++i)
        Kb2::AnimTree::tick(Kb2::AnimTree::getInstance(), 16);
    EXPECT_EQ(label->text().bytes(), "later");
    Kb2::ScriptBindingsAnimation::reset();
    Kb2::AnimTree::releaseInstance();
}
