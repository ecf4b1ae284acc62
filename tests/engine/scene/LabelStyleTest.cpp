// Styled text: each markup tag, the word layout (spaces, wrapping,
// truncation, alignment, images) and hostile markup, laid out with the mono
// test font and baked through the real renderer on the software device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FileArchive.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceImage.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/SpriteSetUp.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/support/PngPictures.h"

using Kb2::Label;
using Kb2::LabelStyle;
using Kb2::SmartPtr;
using Kb2::UTF8String;

namespace {

// One laid-out word of a styled label: its text and the position of its word label, which is what
// the layout tests compare.
struct Word {
    std::string text;
    float x;
    float y;
    // Positions are compared exactly, so each expected x and y must be exactly what the layout
    // yields; every case uses whole numbers.
    bool operator==(const Word& o) const { return text == o.text && x == o.x && y == o.y; }
};

// Lets gtest print Words, and vectors of them, in failure messages. It sits in the same unnamed
// namespace as Word, so lookup finds it.
std::ostream& operator<<(std::ostream& out, const Word& w)
{
    return out << "(" << w.text << " " << w.x << "," << w.y << ")";
}

// Flattens the layout in the order of the lines and of the labels within each line. A layout with
// no lines gives an empty vector.
std::vector<Word> words(const LabelStyle& style)
{
    std::vector<Word> out;
    for (const SmartPtr<Kb2::TextLine>& line : style.lines())
        for (const SmartPtr<Label>& label : *line)
            out.push_back({label->text().bytes(), label->x(), label->y()});
    return out;
}

// The first word label whose text is the given one.
Label* word(const LabelStyle& style, const std::string& text)
{
    for (const SmartPtr<Kb2::TextLine>& line : style.lines())
        for (const SmartPtr<Label>& label : *line)
            if (label->text().bytes() == text)
                return label.get();
    // A missing word gives null. This is why the tests assert that a word exists before they read
    // its colours or font.
    return nullptr;
}

// The fixture each style test builds on: a 64 x 64 software target, the mono font under two names,
// and a 20 x 40 picture named Pic.
class StyleFixture : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        // The renderer is started before anything is laid out, as the styled labels bake their
        // images through it.
        startRenderer(64, 64);
        Kb2::FileArchive::setDefaultFlags(0);
        Kb2::SpriteSetUp::install();
        resources = new LabelTest::TestResources();
        // The test resources become the manager's instance before any font or image is added, so
        // names used in markup, such as "Mono" and "Pic", resolve through them.
        Kb2::ResourceManager::setInstance(resources);
        // The fonts are also kept here so that a test can check a word's font by pointer, as
        // ColourFontAndStackTags does.
        mono = LabelTest::monoFont();
        resources->addFont("Mono", mono.get());
        dots = LabelTest::monoFont(true);
        resources->addFont("MonoDots", dots.get());
        // A 20 x 40 picture "Pic".
        const std::string path = folder.path() + "/pic.png";
        // The picture is written into the temporary folder. The resource opens it by its bare name
        // because that folder is also the working folder.
        ASSERT_TRUE(PngTest::writePng(path, std::vector<uint32_t>(20 * 40, 0xFF3080C0u), 20, 40));
        resources->add("Pic", new Kb2::ResourceImage("pic.png", "", 1));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: first the resource manager, then the sprite set-up, then
        // the renderer.
        Kb2::ResourceManager::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
        RenderTest::RendererFixture::TearDown();
    }

    // A styled label in the mono font of that width, laid out with the text.
    SmartPtr<LabelStyle> make(float width, const std::string& text, const std::string& keys = "")
    {
        // The keys are spliced into the element as raw attributes, so they must be well-formed
        // XML, like the callers' autofitheight="false".
        auto node = LabelTest::describe("<LabelStyle id=\"s\" font=\"Mono\" section=\"test\" " +
                                                          keys + "/>");
        SmartPtr<LabelStyle> style(new LabelStyle(node.get()));
        // The width is set before the text, so the layout the tests read already uses it.
        style->setWidth(width);
        style->setText(UTF8String(text));
        return style;
    }

    // folder is declared before inFolder because members are built in declaration order, and
    // inFolder takes folder's path.
    CoreTest::TempFolder folder;
    CoreTest::WorkingFolder inFolder{folder.path()};
    LabelTest::TestResources* resources = nullptr;
    SmartPtr<Kb2::FontBitmap> mono;
    SmartPtr<Kb2::FontBitmap> dots;
};

} // namespace

TEST_F(StyleFixture, WordsTabsBreaksAndBadMarkup)
{
    // In the mono font each letter is 8 wide ("an empty tag" puts b at 8). Fifteen letters are 120
    // wide, past the first stop at 100, so the tab goes on to 200. Twenty-five letters are 200
    // wide and reach the last stop.
    const std::string fifteen(15, 'a');
    const std::string twentyFive(25, 'a');
    // A blank is 10 wide: "a  b" puts b at 8 + 10 + 10 = 28, and a tab character counts as one
    // blank, 18. In "negative stops are 0", -50 reads as 0 and 0x20 as 32, and [tab=2] lands on
    // 32, so " x " makes no stop.
    struct Case {
        const char* what;
        std::string text;
        std::vector<Word> expected;
    } cases[] = {
        {"an escaped bracket", "a\\[b]", {{"a[b]", 0, 0}}},
        {"an unknown tag vanishes", "[nosuchtag=1]x", {{"x", 0, 0}}},
        {"each blank one space", "a  b", {{"a", 0, 0}, {"b", 28, 0}}},
        {"leading blanks take no room", "  a", {{"a", 0, 0}}},
        {"a tab character is a blank", "a\tb", {{"a", 0, 0}, {"b", 18, 0}}},
        {"br", "a[br]b", {{"a", 0, 0}, {"b", 0, 16}}},
        {"backslash-n", "a\\nb", {{"a", 0, 0}, {"b", 0, 16}}},
        {"CR LF gives an empty line", "a\r\nb", {{"a", 0, 0}, {"b", 0, 32}}},
        {"tab to the first stop", "[tabs=100,200][tab]a", {{"a", 100, 0}}},
        {"tab to the next stop", "[tabs=100,200]" + fifteen + "[tab]b", {{fifteen, 0, 0}, {"b", 200, 0}}},
        {"tab past the last stop", "[tabs=100,200]" + twentyFive + "[tab]b", {{twentyFive, 0, 0}, {"b", 248, 0}}},
        {"tab=2", "[tabs=100,200][tab=2]a", {{"a", 200, 0}}},
        {"tab=3 is no stop", "[tabs=100,200][tab=3]a", {{"a", 0, 0}}},
        {"tab=0", "[tabs=100,200][tab=0]a", {{"a", 0, 0}}},
        {"tab=-1", "[tabs=100,200][tab=-1]a", {{"a", 0, 0}}},
        {"a huge stop is kept within 1024", "[tabs=99999999999][tab]a", {{"a", 1024, 0}}},
        {"negative stops are 0", "[tabs=-50, x ,0x20][tab=2]a", {{"a", 32, 0}}},
        {"an unterminated tag", "a[color=ff0000", {{"a", 0, 0}}},
        {"a lone bracket", "a[", {{"a", 0, 0}}},
        {"an empty tag", "a[]b", {{"a", 0, 0}, {"b", 8, 0}}},
    };
    // Each case gets a 2000-wide label with auto-fit off, so no wrapping moves a word and the
    // positions come from the markup alone.
    for (const Case& c : cases) {
        SmartPtr<LabelStyle> style = make(2000.0f, c.text, "autofitheight=\"false\"");
        EXPECT_EQ(words(*style), c.expected) << c.what;
    }
}

TEST_F(StyleFixture, ColourFontAndStackTags)
{
    // [color=c,n] sets layer n, and the word's colour list then runs up to layer n with the layers
    // below it black: "z" has black at 0 and white at 1. The two [/color] after z have nothing to
    // close.
    SmartPtr<LabelStyle> style = make(400.0f, "[color=#ff0000ff]x[/color]y [color=ffffffff,1]z[/color][/color] "
                                              "[color=ff00ff00,999999999]h[/color] [color=ff00ff00,-7]n[/color] "
                                              "[color=]k[/color] [color=ff0000ff,010]o[/color] "
                                              "[color=ff0000ff,0x3]q[/color]");
    ASSERT_NE(word(*style, "x"), nullptr);
    ASSERT_EQ(word(*style, "x")->colors().size(), 1);
    EXPECT_EQ(word(*style, "x")->colors()[0].packed(), 0xFF0000FFu);
    EXPECT_TRUE(word(*style, "y")->colors().empty());
    ASSERT_EQ(word(*style, "z")->colors().size(), 2);
    EXPECT_EQ(word(*style, "z")->colors()[0].packed(), 0xFF000000u);
    EXPECT_EQ(word(*style, "z")->colors()[1].packed(), 0xFFFFFFFFu);
    // The clamped top layer and every layer below it give MAX_COLOR_LAYER + 1 entries.
    EXPECT_EQ(word(*style, "h")->colors().size(), LabelStyle::MAX_COLOR_LAYER + 1) << "a huge layer is clamped";
    EXPECT_EQ(word(*style, "n")->colors().size(), 1) << "a negative layer is layer 0";
    EXPECT_EQ(word(*style, "k")->colors()[0].packed(), 0xFF000000u);
    // The layer is read as decimal, so "o" has layers 0 to 10.
    EXPECT_EQ(word(*style, "o")->colors().size(), 11) << "the layer is decimal: 010 is 10";
    EXPECT_EQ(word(*style, "q")->colors().size(), 1) << "no hexadecimal layer: 0x3 reads as 0";
    EXPECT_TRUE(style->colorStack().empty()) << "unbalanced closing tags are ignored";

    // The leading [/font] has nothing to close. The tag before "e" is never closed, so one entry
    // stays on the font stack.
    style = make(400.0f, "[/font]a [font=MonoDots,test]b[/font]c [font=Nope,test]d[/font] [font=MonoDots]e");
    EXPECT_EQ(word(*style, "a")->font(), mono.get());
    EXPECT_EQ(word(*style, "b")->font(), dots.get());
    EXPECT_EQ(word(*style, "c")->font(), mono.get());
    EXPECT_EQ(word(*style, "d")->font(), nullptr) << "a missing font leaves words without one";
    EXPECT_EQ(word(*style, "e")->font(), nullptr) << "no comma: the section \"default\", which has none";
    EXPECT_EQ(style->fontStack().size(), 1) << "the open tag stays in force";

    // Keyword tags push the old value even for an unknown word, and a
    // closing tag restores it.
    style = make(400.0f, "[wrapstyle=bogus][alignv=center][alignh=right]a");
    // "bogus" leaves the wrap style at 0 but still pushes the previous value, so the wrap-style
    // stack holds one entry.
    EXPECT_EQ(style->wrapStyle(), 0);
    EXPECT_EQ(style->alignV(), 1);
    EXPECT_EQ(style->alignH(), 2);
    EXPECT_EQ(style->wrapStyleStack().size(), 1);
    // Each closing tag restores the value pushed before it, which is 0 for all three.
    style->setText(UTF8String("[/wrapstyle][/alignv][/alignh]b"));
    EXPECT_EQ(style->wrapStyle(), 0);
    EXPECT_EQ(style->alignV(), 0);
    EXPECT_EQ(style->alignH(), 0);
    EXPECT_TRUE(style->alignHStack().empty());
}

TEST_F(StyleFixture, WidthTagIsClamped)
{
    struct Case {
        const char* text;
        float width;
    } cases[] = {{"[width=50]", 50}, {"[width=-5]", 1}, {"[width=0]", 1}, {"[width=99999999]", 1024},
                 {"[width=abc]", 300}};
    // Widths are kept within 1 to 1024, and a non-number leaves the 300 set by make. The first
    // frame of the baked image has the same width.
    for (const Case& c : cases) {
        SmartPtr<LabelStyle> style = make(300.0f, c.text, "autofitheight=\"false\"");
        EXPECT_EQ(style->width(), c.width) << c.text;
        ASSERT_NE(style->image(), nullptr);
        EXPECT_EQ(style->image()->frames[0]->width, static_cast<int32_t>(c.width)) << c.text;
    }
}

TEST_F(StyleFixture, WrapsTruncatesAndAligns)
{
    const std::string off = "autofitheight=\"false\" ";
    struct Case {
        const char* what;
        std::string keys;
        float width;
        std::string text;
        std::vector<Word> expected;
    } cases[] = {
        {"wordwrap", off + "wrapstyle=\"wordwrap\"", 70, "aaa bbb ccc", {{"aaa", 0, 0}, {"bbb", 38, 0}, {"ccc", 0, 16}}},
        {"a word too wide is dropped", off + "wrapstyle=\"wordwrap\"", 50, "aaaaaaaaaa b", {{"b", 0, 0}}},
        {"truncate", off + "wrapstyle=\"truncate\"", 100, "Hello wonderful world", {{"Hello", 0, 0}, {"w...", 58, 0}}},
        {"truncate shortens the word before", off + "wrapstyle=\"truncate\"", 90, "Hello wonderful world",
         {{"He...", 0, 0}}},
        {"truncate per line", off + "wrapstyle=\"truncate\"", 60, "aaaaaaaaa\nbb", {{"a...", 0, 0}, {"bb", 0, 16}}},
        {"each line truncates afresh", off + "wrapstyle=\"truncate\"", 60, "aaaaaaaaa\nbbbbbbbbb",
         {{"a...", 0, 0}, {"b...", 0, 16}}},
        {"right", off + "alignh=\"right\"", 100, "abc", {{"abc", 72, 0}}},
        {"right without room stays", off + "alignh=\"right\"", 100, std::string(15, 'a'), {{std::string(15, 'a'), 0, 0}}},
        {"center", off + "alignh=\"center\"", 100, "abc", {{"abc", 36, 0}}},
        {"center always moves by half", off + "alignh=\"center\"", 100, std::string(15, 'a'),
         {{std::string(15, 'a'), -24, 0}}},
    };
    for (const Case& c : cases) {
        SmartPtr<LabelStyle> style = make(c.width, c.text, c.keys);
        EXPECT_EQ(words(*style), c.expected) << c.what;
    }

    // Truncation with auto-fit (the default) keeps the label's own width;
    // the jump past the edge never widens it.
    SmartPtr<LabelStyle> fitted = make(100.0f, "Hello wonderful world[br]second", "wrapstyle=\"truncate\"");
    EXPECT_EQ(fitted->width(), 100.0f);
    EXPECT_LE(fitted->lineWidth(), 100.0f);
    ASSERT_NE(fitted->image(), nullptr);
    EXPECT_EQ(fitted->image()->frames[0]->width, 100);
    // The line after the truncated one still starts at 0, one line height of 16 down.
    EXPECT_EQ(words(*fitted).back(), (Word{"second", 0, 16}));

    // Auto-fit grows to the widest line and the height of all lines.
    SmartPtr<LabelStyle> grown = make(10.0f, "abc def[br]g");
    // The label starts 10 wide and grows to 66, the width of the wider line, "abc def".
    EXPECT_EQ(grown->width(), 66.0f);
    EXPECT_EQ(grown->height(), 32.0f + 12.0f);
    // Nothing at all still gives a picture of 1 x 1.
    auto bare = LabelTest::describe("<LabelStyle id=\"e\" text=\"\"/>");
    SmartPtr<LabelStyle> empty(new LabelStyle(bare.get()));
    // A label with no text and no font still lays out, to 1 x 1.
    empty->relayout();
    EXPECT_EQ(empty->width(), 1.0f);
    EXPECT_EQ(empty->height(), 1.0f);
}

TEST_F(StyleFixture, ImagesStandInLinesOrBesideText)
{
    // "none" in mid-line finishes the line and stands between lines.
    SmartPtr<LabelStyle> style = make(200.0f, "ab[image=Pic,test,inline,none]cd", "autofitheight=\"false\"");
    ASSERT_EQ(style->images().size(), 1);
    EXPECT_EQ(style->images()[0]->x(), 18.0f);
    // The picture stands below the first line at y 16. "cd" starts below the 40-high picture, at
    // 16 + 40 = 56.
    EXPECT_EQ(style->images()[0]->y(), 16.0f);
    EXPECT_EQ(words(*style), (std::vector<Word>{{"ab", 0, 0}, {"cd", 0, 56}}));
    EXPECT_EQ(style->height(), 72.0f + 12.0f) << "down to the last line's font height";

    // "single" makes the line as high as the image.
    style = make(200.0f, "ab[image=Pic,test,inline,single]cd[br]e", "autofitheight=\"false\"");
    // The first line becomes 40 high, the picture's height, so "e" starts at 40.
    EXPECT_EQ(words(*style).back(), (Word{"e", 0, 40}));
    // "multi": text flows beside the image.
    style = make(200.0f, "[image=Pic,test,left,multi]abc", "autofitheight=\"false\"");
    // "abc" starts at 21, past the 20-wide picture on the left.
    EXPECT_EQ(words(*style), (std::vector<Word>{{"abc", 21, 0}}));
    // "right" and "center" place by the label's width.
    style = make(200.0f, "[image=Pic,test,right][image=Pic,test,center]", "autofitheight=\"false\"");
    ASSERT_EQ(style->images().size(), 2);
    // Right alignment gives 200 - 20 = 180, and centring gives (200 - 20) / 2 = 90.
    EXPECT_EQ(style->images()[0]->x(), 180.0f);
    EXPECT_EQ(style->images()[1]->x(), 90.0f);
    style->relayout();
    // Two images, not four: laying out again drops the images of the earlier layout.
    EXPECT_EQ(style->images().size(), 2) << "a new layout places its images afresh";

    // An image straddling the end of the line's text counts once against
    // the room on the right (the pass ends), and the line moves by the rest.
    style = make(80.0f, "aaaa[image=Pic,test,center,multi]", "autofitheight=\"false\" alignh=\"right\"");
    // The right alignment moves "aaaa" by the room left after the picture has been counted once.
    EXPECT_EQ(words(*style), (std::vector<Word>{{"aaaa", 22, 0}}));

    // A missing picture gives an empty sprite.
    style = make(200.0f, "[image=Nope,test,left,single]x[image=,,,]", "autofitheight=\"false\"");
    // A missing resource and an empty image tag each still add an image sprite, and neither adds a
    // word.
    EXPECT_EQ(style->images().size(), 2);
    EXPECT_EQ(words(*style), (std::vector<Word>{{"x", 0, 0}}));
}

TEST_F(StyleFixture, EscapedOutsideTextStaysText)
{
    // The name carries a colour tag and a trailing backslash; once escaped, both must show as
    // plain text.
    const UTF8String name("[color=ff00ff00]Bob\\");
    SmartPtr<LabelStyle> style = make(400.0f, "");
    style->setText(UTF8String("Hi ") + Kb2::escapeMarkup(name) + UTF8String("[color=ff0000ff]!"));
    // Three words: "Hi", the name and "!". The name holds no blank, so it stays one word.
    ASSERT_EQ(words(*style).size(), 3);
    EXPECT_EQ(words(*style)[1].text, "[color=ff00ff00]Bob\\") << "the name is shown, not applied";
    EXPECT_TRUE(word(*style, "[color=ff00ff00]Bob\\")->colors().empty());
    ASSERT_NE(word(*style, "!"), nullptr);
    EXPECT_EQ(word(*style, "!")->colors().size(), 1) << "the tag after the name still works";
    // The escaped backslash-n stays as characters in the text, so it starts no new line.
    style->setText(UTF8String("x") + Kb2::escapeMarkup(UTF8String("a\\nb")));
    EXPECT_EQ(style->lines().size(), 1) << "no line break from the name";
}
