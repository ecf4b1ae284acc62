// The font maker's fonts, read back through the engine's font resource, and
// the game's fonts drawn by the command that made them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/ResourceFont.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MemoryRenderer.h"
#include "tests/support/PngPictures.h"
#include "tests/tools/ToolTestSupport.h"

using ToolTest::quoted;
using ToolTest::runTool;

namespace {

// Why fontmaker cannot draw from the font here; empty when it can.
std::string whyFontmakerCannotRun(const std::string& ttf)
{
    if (!std::filesystem::exists(ttf))
        return "no " + ttf + " (fonts-dejavu-core, tools/install-deps)";
    if (!std::filesystem::exists(std::string(KB2_BINARY_DIR) + "/bin/fontmaker"))
        return "fontmaker is not built (libfreetype-dev, tools/install-deps)";
    return std::string();
}

} // namespace

TEST(FontMakerTest, AMadeFontLoadsWithItsLayersCharactersAndKerning)
{
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const std::string cannot = whyFontmakerCannotRun(ttf);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    CoreTest::TempFolder folder;
    std::filesystem::create_directories(folder / "fonts");
    ASSERT_EQ(runTool("fontmaker", "--font " + quoted(ttf) + " --size 16 --outline 1 --chars " +
                                       quoted("\xC3\xA9") + " --out " + quoted(folder / "fonts/test16")),
              0);

    CoreTest::WorkingFolder inFolder(folder.path());
    Kb2::FileArchive::setDefaultFlags(0);
    Kb2::Renderer::setInstance(new MediaTest::MemoryRenderer());
    {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("FontTest", "Font"));
        node->setProperty(new Kb2::PropertyValue("file", std::string("fonts/test16.xml"), true));
        Kb2::SmartPtr<Kb2::ResourceFont> resource(new Kb2::ResourceFont(node.get()));
        resource->ensureLoaded();
        ASSERT_EQ(resource->getStatus(), -1) << resource->statusLine();
        Kb2::FontBitmap* font = resource->getFont();
        ASSERT_NE(font, nullptr);
        // The fill on top, the outline under it, larger by its padding.
        ASSERT_EQ(font->getLayerCount(), 2);
        EXPECT_FLOAT_EQ(font->getPadding(), 1.0f);
        ASSERT_TRUE(font->getLayers()[0]->image);
        ASSERT_TRUE(font->getLayers()[1]->image);
        EXPECT_GT(font->getLayers()[1]->image->frames[0]->width, font->getLayers()[0]->image->frames[0]->width);
        for (uint32_t c : {uint32_t('A'), uint32_t('z'), uint32_t('0'), uint32_t(0xE9), uint32_t(0x2026)})
            EXPECT_TRUE(font->hasChar(c)) << std::hex << c;
        EXPECT_GT(font->getHeight(), 12.0f);
        EXPECT_GT(font->measure("W", 0.0f, 1, 0, -1), font->measure("i", 0.0f, 1, 0, -1));
        // The font's kerning: "AV" is narrower than "A" and "V" apart.
        const float apart = font->measure("A", 0.0f, 1, 0, -1) + font->measure("V", 0.0f, 1, 0, -1);
        EXPECT_LT(font->measure("AV", 0.0f, 1, 0, -1), apart);
    }
    Kb2::Renderer::releaseInstance();
}

// --narrow draws the face at a share of its width: advances narrower by
// that share, the height and the line as they were; no share is refused.
// --wide keeps the characters it names at their whole width in a narrowed
// font, --figure makes them exactly as wide as a figure, --spacing gives
// the font its own letter spacing.
TEST(FontMakerTest, ANarrowFontKeepsItsHeight)
{
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
    const std::string cannot = whyFontmakerCannotRun(ttf);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    CoreTest::TempFolder folder;
    std::filesystem::create_directories(folder / "fonts");
    for (const char* narrow : {"100", "40"})
        ASSERT_EQ(runTool("fontmaker", "--font " + quoted(ttf) + " --size 30 --narrow " + narrow + " --out " +
                                           quoted(folder / (std::string("fonts/n") + narrow))),
                  0);
    ASSERT_EQ(runTool("fontmaker", "--font " + quoted(ttf) + " --size 30 --narrow 40 --wide - --spacing 2 --out " +
                                       quoted(folder / "fonts/n40w")),
              0);
    ASSERT_EQ(runTool("fontmaker", "--font " + quoted(ttf) + " --size 30 --narrow 40 --figure - --out " +
                                       quoted(folder / "fonts/n40f")),
              0);
    EXPECT_NE(runTool("fontmaker", "--font " + quoted(ttf) + " --size 30 --narrow 0 --out " +
                                       quoted(folder / "fonts/none")),
              0);

    CoreTest::WorkingFolder inFolder(folder.path());
    Kb2::FileArchive::setDefaultFlags(0);
    Kb2::Renderer::setInstance(new MediaTest::MemoryRenderer());
    {
        Kb2::SmartPtr<Kb2::FontBitmap> fonts[4];
        const char* const files[4] = {"fonts/n100.xml", "fonts/n40.xml", "fonts/n40w.xml", "fonts/n40f.xml"};
        for (int i = 0; i < 4; ++i) {
            Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("FontTest", "Font"));
            node->setProperty(new Kb2::PropertyValue("file", std::string(files[i]), true));
            Kb2::SmartPtr<Kb2::ResourceFont> resource(new Kb2::ResourceFont(node.get()));
            resource->ensureLoaded();
            ASSERT_EQ(resource->getStatus(), -1) << resource->statusLine();
            fonts[i] = resource->getFont();
            ASSERT_TRUE(fonts[i]);
        }
        EXPECT_FLOAT_EQ(fonts[0]->getHeight(), fonts[1]->getHeight());
        EXPECT_FLOAT_EQ(fonts[0]->getLineHeight(), fonts[1]->getLineHeight());
        const float wide = fonts[0]->measure("0123456789", 0.0f, 10, 0, -1);
        const float narrow = fonts[1]->measure("0123456789", 0.0f, 10, 0, -1);
        EXPECT_NEAR(narrow, 0.4f * wide, 10.0f) << wide;
        // The whole-width dash, the narrowed figures, each letter followed
        // by the font's own spacing.
        EXPECT_FLOAT_EQ(2.0f, fonts[2]->getCharSpacing());
        EXPECT_FLOAT_EQ(0.0f, fonts[1]->getCharSpacing());
        EXPECT_FLOAT_EQ(fonts[0]->measure("-", 0.0f, 1, 0, -1) + 2.0f, fonts[2]->measure("-", 0.0f, 1, 0, -1));
        EXPECT_FLOAT_EQ(fonts[1]->measure("0123456789", 0.0f, 1, 0, -1) + 20.0f,
                        fonts[2]->measure("0123456789", 0.0f, 1, 0, -1));
        EXPECT_FLOAT_EQ(fonts[0]->getHeight(), fonts[2]->getHeight());
        // The dash as wide as a figure: it advances as far as the figure
        // zero, so "--:--" takes the room of "00:00" (a text starts at its
        // first glyph's ink: a pixel less for the dash's free pixel); its
        // ink lies in that room with a pixel free on either side, wider
        // than the narrowed dash's.
        const auto advance = [&](int font, const char* text) {
            return fonts[font]->measure(text, 0.0f, Kb2::Font::MEASURE_ADVANCE, 0, -1);
        };
        const Kb2::FontCharInfo& dash = fonts[3]->glyphFor('-');
        EXPECT_FLOAT_EQ(fonts[3]->glyphFor('0').width, dash.width);
        EXPECT_FLOAT_EQ(advance(3, "00:00") - dash.bearing.x, advance(3, "--:--"));
        EXPECT_FLOAT_EQ(advance(1, "00:00"), advance(3, "00:00")) << "the figures as narrowed";
        EXPECT_LT(advance(3, "--:--"), advance(2, "--:--"));
        EXPECT_GE(dash.bearing.x, 1.0f);
        EXPECT_LE(dash.bearing.x + dash.sw + 1.0f, dash.width);
        EXPECT_GT(dash.sw, fonts[1]->glyphFor('-').sw);
    }
    Kb2::Renderer::releaseInstance();
}

// The README's one command for the fonts that show a player's name
// (tools/make-name-fonts) draws them as the game's data has them: the same
// descriptions, layer colours and glyph pictures.
TEST(FontMakerTest, TheNameFontsAreWhatTheirCommandDraws)
{
    const std::string cannot = whyFontmakerCannotRun("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    CoreTest::TempFolder folder;
    const std::string command = quoted(KB2_SOURCE_DIR "/tools/make-name-fonts") + " " +
                                quoted(KB2_BINARY_DIR "/bin/fontmaker") + " " + quoted(folder.path()) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string data = KB2_SOURCE_DIR "/data/fonts/";
    for (const char* font : {"text17", "button20", "title21", "table16"}) {
        SCOPED_TRACE(font);
        EXPECT_EQ(TestSupport::readFileBytes(data + font + ".xml"), TestSupport::readFileBytes(folder / (std::string(font) + ".xml")));
        for (const char* layer : {"_fill.png", "_outline.png"}) {
            std::vector<uint32_t> kept, drawn;
            int keptWidth = 0, keptHeight = 0, drawnWidth = 0, drawnHeight = 0;
            ASSERT_TRUE(PngTest::readPng(data + font + layer, kept, keptWidth, keptHeight)) << layer;
            ASSERT_TRUE(PngTest::readPng(folder / (std::string(font) + layer), drawn, drawnWidth, drawnHeight))
                << layer;
            EXPECT_EQ(keptWidth, drawnWidth) << layer;
            EXPECT_EQ(keptHeight, drawnHeight) << layer;
            EXPECT_TRUE(kept == drawn) << layer << ": other pixels";
        }
    }
}
