/*
 * Tests font resources: a font description and its layer pictures loaded from a folder, layers
 * that fail or are badly described, descriptions read ahead on another thread, and fonts and
 * pictures served from an archive. Each test runs in a fresh temporary folder, which is also the
 * working folder, holding a copy of the fixture font under "fonts". The fixture's font() builds a
 * "Font" property node naming the description file and loads it at once, so each returned resource
 * can be checked straight away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/engine/media/PictureTestSupport.h"

using CoreTest::TempFolder;
using CoreTest::WorkingFolder;

namespace {

class ResourceFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads start by reading from the folder. The archive test changes the default flags, and
        // these are process-wide, so each test resets them here.
        Kb2::FileArchive::setDefaultFlags(0);
        Kb2::Renderer::setInstance(new MediaTest::MemoryRenderer());
        // The font the font maker made for the fixtures, copied into "fonts".
        std::filesystem::create_directories(folder / "fonts");
        // The description and both of its layer pictures are copied together, because the
        // description names the pictures relative to its own folder.
        for (const char* name : {"sans12.xml", "sans12_fill.png", "sans12_outline.png"})
            std::filesystem::copy_file(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/media/fonts/" + name,
                                       folder / (std::string("fonts/") + name));
    }
    void TearDown() override { Kb2::Renderer::releaseInstance(); }

    Kb2::SmartPtr<Kb2::ResourceFont> font(const std::string& file)
    {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("FontTest", "Font"));
        node->setProperty(new Kb2::PropertyValue("file", file, true));
        Kb2::SmartPtr<Kb2::ResourceFont> made(new Kb2::ResourceFont(node.get()));
        // Loading happens before the resource is returned, so callers can read its status and font
        // directly.
        made->ensureLoaded();
        return made;
    }

    TempFolder folder;
    // Declared after folder so the temporary folder exists before it becomes the working folder.
    // This lets the relative "fonts/..." paths resolve inside it.
    WorkingFolder inFolder{folder.path()};
};

TEST_F(ResourceFontTest, AMadeFontLoadsWithItsLayersFromItsFolder)
{
    auto resource = font("fonts/sans12.xml");
    ASSERT_EQ(resource->getStatus(), -1) << resource->statusLine();
    Kb2::FontBitmap* f = resource->getFont();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(resource->payload(), f);
    ASSERT_EQ(f->getLayerCount(), 2);
    // The font's padding is expected to come from the outline layer, the one with the larger
    // padding.
    EXPECT_FLOAT_EQ(f->getPadding(), 1.0f) << "the outline layer's";
    EXPECT_EQ(f->getLayers()[0]->color.packed(), 0xFFFFFFFFu) << "fill first (drawn on top)";
    // getLayerColor gives the last layer's colour, opaque black here, while layer 0 (the fill) is
    // opaque white.
    EXPECT_EQ(f->getLayerColor().packed(), 0xFF000000u) << "the last layer's colour";
    EXPECT_FALSE(f->ignoresColor());
    ASSERT_TRUE(f->getLayers()[1]->image);
    EXPECT_GT(f->getLayers()[1]->image->frames[0]->width, f->getLayers()[0]->image->frames[0]->width)
        << "the padded layer is larger";
    EXPECT_TRUE(f->hasChar('A'));
    EXPECT_TRUE(f->hasChar(0xE9)) << "the extra character asked for";
    EXPECT_TRUE(f->hasChar(0x2019));
    EXPECT_GT(f->getHeight(), 10.0f);
    // Kerning from the font maker: "AV" is narrower than "A" and "V" apart.
    float apart = f->measure("A", 0.0f, 1, 0, -1) + f->measure("V", 0.0f, 1, 0, -1);
    EXPECT_LT(f->measure("AV", 0.0f, 1, 0, -1), apart);
    // describe reports the held object as "not 0" while the font is loaded and "NULL" once it has
    // been unloaded.
    EXPECT_NE(resource->describe().find("Object: not 0; "), std::string::npos);

    resource->ensureUnloaded();
    EXPECT_EQ(resource->getFont(), nullptr);
    EXPECT_NE(resource->describe().find("Object: NULL; "), std::string::npos);
}

TEST_F(ResourceFontTest, LayerFailuresAndBadDescriptions)
{
    CoreTest::writeBytes(folder / "fonts/onemissing.xml", R"(<root><Node id="font" spacewidth="4"/>
        <Vector id="layers">
          <Layer image="sans12_fill.png" color="#FF102030" padding="x"/>
          <Layer image="nosuch.png" color="#ff000000" padding="2"/>
        </Vector></root>)");
    auto partial = font("fonts/onemissing.xml");
    // One layer names a missing picture. The font is still made from the remaining layer, and the
    // resource carries that layer's failure status, 2.
    EXPECT_EQ(partial->getStatus(), 2) << "the missing layer's status";
    ASSERT_NE(partial->getFont(), nullptr);
    ASSERT_EQ(partial->getFont()->getLayerCount(), 1) << "the other layer kept";
    const Kb2::FontLayer* layer = partial->getFont()->getLayers()[0].get();
    // A padding of "x" is not a number, so it reads as 0. The colour "#FF102030" gives alpha 0xFF
    // = 1.0, red 0x10/255 ≈ 0.063 and blue 0x30/255 ≈ 0.188.
    EXPECT_FLOAT_EQ(layer->padding, 0.0f) << "a padding that is no number";
    EXPECT_FLOAT_EQ(layer->color.a, 1.0f);
    EXPECT_FLOAT_EQ(layer->color.r, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(layer->color.b, 0x30 / 255.0f);

    // The layers' pictures load side by side; the status is still the last
    // failing layer's in the order given, and the layers keep that order.
    CoreTest::writeBytes(folder / "fonts/notapicture.png", "not a picture");
    // A missing picture gives status 2 and a file that is not a picture gives 4. In the first
    // order the bad picture comes last, so the status is 4. In the second order the missing
    // picture comes last, so the status is 2. Either way, the two good layers keep their given
    // order.
    const struct {
        const char* layers;
        int32_t status;
    } orders[] = {{R"(<Layer image="nosuch.png"/><Layer image="sans12_fill.png" color="#ff000001"/>
                      <Layer image="notapicture.png"/><Layer image="sans12_outline.png" color="#ff000002"/>)",
                   4},
                  {R"(<Layer image="notapicture.png"/><Layer image="sans12_fill.png" color="#ff000001"/>
                      <Layer image="nosuch.png"/><Layer image="sans12_outline.png" color="#ff000002"/>)",
                   2}};
    for (const auto& order : orders) {
        CoreTest::writeBytes(folder / "fonts/mixed.xml",
                             std::string("<root><Vector id=\"layers\">") + order.layers + "</Vector></root>");
        auto mixed = font("fonts/mixed.xml");
        EXPECT_EQ(mixed->getStatus(), order.status) << order.layers;
        ASSERT_NE(mixed->getFont(), nullptr);
        ASSERT_EQ(mixed->getFont()->getLayerCount(), 2);
        EXPECT_EQ(mixed->getFont()->getLayers()[0]->color.packed(), 0xFF000001u);
        EXPECT_EQ(mixed->getFont()->getLayers()[1]->color.packed(), 0xFF000002u);
        EXPECT_LT(mixed->getFont()->getLayers()[0]->image->frames[0]->width,
                  mixed->getFont()->getLayers()[1]->image->frames[0]->width);
    }

    // A description with no layers still loads successfully, giving a font with zero layers.
    CoreTest::writeBytes(folder / "fonts/nolayers.xml", R"(<root><Node id="font" spacewidth="4"/></root>)");
    auto bare = font("fonts/nolayers.xml");
    EXPECT_EQ(bare->getStatus(), -1);
    EXPECT_EQ(bare->getFont()->getLayerCount(), 0);

    CoreTest::writeBytes(folder / "fonts/nocolor.xml",
                         R"(<root><Vector id="layers"><Layer image="sans12_fill.png"/></Vector></root>)");
    auto invisible = font("fonts/nocolor.xml");
    ASSERT_EQ(invisible->getFont()->getLayerCount(), 1);
    // A layer with no colour attribute packs to 0: transparent black.
    EXPECT_EQ(invisible->getFont()->getLayerColor().packed(), 0u) << "no colour: transparent black";

    CoreTest::writeBytes(folder / "fonts/broken.xml", "<root><Node id=\"font\"");
    // A truncated description, a missing file and an empty file name all fail with the same
    // status, 5.
    EXPECT_EQ(font("fonts/broken.xml")->getStatus(), 5);
    EXPECT_EQ(font("fonts/missing.xml")->getStatus(), 5);
    EXPECT_EQ(font("")->getStatus(), 5);

    // A description whose glyph list names characters with no glyph data.
    CoreTest::writeBytes(folder / "fonts/holes.xml", R"(<root><Node id="font">
        <Vector id="chars"><Glyph c="A"/><Glyph/><Glyph c="#"/><Glyph c="#zz"/></Vector></Node></root>)");
    auto holes = font("fonts/holes.xml");
    EXPECT_EQ(holes->getStatus(), -1);
    // "B" and "?" have no glyphs, and "A" is listed without glyph data, so the whole string
    // measures 0.
    EXPECT_FLOAT_EQ(holes->getFont()->measure("AB?", 0.0f, 0, 0, -1), 0.0f);
}

TEST_F(ResourceFontTest, ADescriptionReadAheadServesOneLoadOfItsFile)
{
    // A load asking while the file is still to come waits for it and takes
    // what was read (its glyphs and layers), though the file is missing
    // before and spoilt after the reading; the next load reads the file.
    const std::string good = CoreTest::readBytes(folder / "fonts/sans12.xml");
    // With the file removed before the load starts, a successful load can only have used the text
    // read ahead.
    std::filesystem::remove(folder / "fonts/sans12.xml");
    // The expected name is written as "fonts/./sans12.xml", yet it must still serve the load of
    // "fonts/sans12.xml".
    Kb2::ResourceFont::expectDescriptions({"fonts/./sans12.xml", "fonts/missing.xml"});
    Kb2::SmartPtr<Kb2::ResourceFont> first;
    std::thread loader([this, &first] { first = font("fonts/sans12.xml"); });
    CoreTest::writeBytes(folder / "fonts/sans12.xml", good);
    Kb2::ResourceFont::readDescriptionAhead("fonts/./sans12.xml");
    // The file is spoilt right after the read-ahead. The first load must still succeed, which
    // proves it used the text read earlier rather than the file.
    CoreTest::writeBytes(folder / "fonts/sans12.xml", "<root><Node id=\"font\">");
    Kb2::ResourceFont::readDescriptionAhead("fonts/missing.xml");
    loader.join();
    ASSERT_EQ(first->getStatus(), -1) << first->statusLine();
    ASSERT_NE(first->getFont(), nullptr);
    EXPECT_TRUE(first->getFont()->hasChar('A'));
    EXPECT_EQ(first->getFont()->getLayerCount(), 2);
    // The read-ahead serves one load only. This second load reads the spoilt file and fails.
    EXPECT_EQ(font("fonts/sans12.xml")->getStatus(), Kb2::ResourceObject::STATUS_SUB_RESOURCE);
    // A file that could not be read ahead fails at its load as ever.
    EXPECT_EQ(font("fonts/missing.xml")->getStatus(), Kb2::ResourceObject::STATUS_SUB_RESOURCE);

    // Dropped, or read ahead while the archive is the default place: the
    // load reads the file itself.
    CoreTest::writeBytes(folder / "fonts/sans12.xml", good);
    Kb2::ResourceFont::expectDescriptions({"fonts/sans12.xml"});
    Kb2::ResourceFont::readDescriptionAhead("fonts/sans12.xml");
    // Once dropped, the text read ahead is gone, so the next load reads the spoilt file and fails.
    Kb2::ResourceFont::dropDescriptionsAhead();
    CoreTest::writeBytes(folder / "fonts/sans12.xml", "<root><Node id=\"font\">");
    EXPECT_EQ(font("fonts/sans12.xml")->getStatus(), Kb2::ResourceObject::STATUS_SUB_RESOURCE);
    CoreTest::writeBytes(folder / "fonts/sans12.xml", good);
    // A read-ahead made while the archive is the default place does not serve the later folder
    // load, which again reads the spoilt file.
    Kb2::FileArchive::setDefaultFlags(Kb2::LOAD_FROM_ARCHIVE);
    Kb2::ResourceFont::expectDescriptions({"fonts/sans12.xml"});
    Kb2::ResourceFont::readDescriptionAhead("fonts/sans12.xml");
    Kb2::FileArchive::setDefaultFlags(0);
    CoreTest::writeBytes(folder / "fonts/sans12.xml", "<root><Node id=\"font\">");
    EXPECT_EQ(font("fonts/sans12.xml")->getStatus(), Kb2::ResourceObject::STATUS_SUB_RESOURCE);
    Kb2::ResourceFont::dropDescriptionsAhead();
}

TEST_F(ResourceFontTest, TheArchiveMakersArchiveServesFontsAndScrambledPictures)
{
    // Made by tools/archivemaker from the fixture font and two pictures, the
    // JPEG stored scrambled ("pics/photo.jpg.!").
    std::filesystem::copy_file(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/media/archive/data.dat",
                               folder / "data.dat");
    // The folder copy of the font is removed, so this font can only come from the archive.
    std::filesystem::remove_all(folder / "fonts");
    Kb2::FileArchive::createInstance("", 0);
    // Creating the archive instance is expected to change the default flags away from 0.
    ASSERT_EQ(Kb2::FileArchive::getDefaultFlags(), 2);

    auto fromArchive = font("fonts/sans12.xml");
    EXPECT_EQ(fromArchive->getStatus(), -1) << fromArchive->statusLine();
    EXPECT_EQ(fromArchive->getFont()->getLayerCount(), 2);

    Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("photo", "Image"));
    node->setProperty(new Kb2::PropertyValue("file", std::string("pics/photo.jpg"), true));
    // The JPEG is stored scrambled, so the image's "archive" property names the "encryptzip"
    // handling needed to read it.
    node->setProperty(new Kb2::PropertyValue("archive", std::string("encryptzip"), true));
    Kb2::SmartPtr<Kb2::ResourceImage> photo(new Kb2::ResourceImage(node.get()));
    photo->ensureLoaded();
    ASSERT_EQ(photo->getStatus(), -1);
    EXPECT_EQ(photo->firstImage()->frames[0]->width, 640);

    // Asked for with 4 as its third argument, the button picture is expected to load as four
    // frames.
    Kb2::SmartPtr<Kb2::ResourceImage> button(new Kb2::ResourceImage("pics/button.png", "", 4));
    button->ensureLoaded();
    ASSERT_EQ(button->getStatus(), -1);
    EXPECT_EQ(button->firstImage()->frames.size(), 4);
    // The archive and default flags are reset here so that later tests load from the folder again.
    Kb2::FileArchive::releaseInstance();
    Kb2::FileArchive::setDefaultFlags(0);
}

} // namespace
