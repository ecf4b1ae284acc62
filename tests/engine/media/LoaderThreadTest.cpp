// The loader thread at work while the main thread draws: run this program
// under ThreadSanitizer too (see the README).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/FileArchive.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/PictureDecoding.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceManagerWin32.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/engine/media/PictureTestSupport.h"
#include "tests/engine/media/RendererTestSupport.h"

using CoreTest::TempFolder;
using CoreTest::WorkingFolder;

namespace {

// SetUp builds a temporary program folder with the sans12 font files and twelve PNGs, p0 to p11.
// Each picture is 64 + i wide so no two are alike. sections.xml declares a "fonts" section and a
// "pictures" section in which each image is cut into two columns.
class LoaderThreadTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        // Flags 0 makes the archive read the plain files written to the temporary folder.
        Kb2::FileArchive::setDefaultFlags(0);
        std::filesystem::create_directories(folder / "fonts");
        for (const char* name : {"sans12.xml", "sans12_fill.png", "sans12_outline.png"})
            std::filesystem::copy_file(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/media/fonts/" + name,
                                       folder / (std::string("fonts/") + name));
        std::string sections = "<root><Vector id=\"Sections\"><Section name=\"fonts\">"
                               "<Font id=\"small\" file=\"fonts/sans12.xml\"/></Section><Section name=\"pictures\">";
        for (int i = 0; i < 12; ++i) {
            std::string name = "p" + std::to_string(i) + ".png";
            // The green channel follows x, y and i, so each picture holds different bytes.
            CoreTest::writeBytes(folder / name, MediaTest::rgbaPng(64 + i, 48, [i](int x, int y) {
                                     return 0xFF000000u | static_cast<uint32_t>((x * 3 + y + i) & 0xFF) << 8;
                                 }));
            sections += "<Image id=\"p" + std::to_string(i) + "\" file=\"" + name + "\" columncount=\"2\"/>";
        }
        sections += "</Section></Vector></root>";
        CoreTest::writeBytes(folder / "sections.xml", sections);
    }
    // The resource manager singleton is destroyed before the renderer it draws with is torn down.
    void TearDown() override
    {
        Kb2::ResourceManagerWin32::destroyInstance();
        RenderTest::RendererFixture::TearDown();
    }

    // Draws one frame: the text line, and every picture loaded so far.
    void drawFrame(Kb2::FontBitmap* font, Kb2::ResourceManager* manager, int& seen)
    {
        Kb2::Graphics* graphics = renderer->defaultGraphics.get();
        renderer->beginScene();
        graphics->begin();
        KbVector<Kb2::FontLine> lines;
        // The line mixes ASCII with a multi-byte UTF-8 sequence, so the font's glyph lookup runs
        // on non-ASCII input every frame.
        lines.pushBack(Kb2::FontLine("Loading\xE2\x80\xA6 AV", 0.0f, 2.0f, 2.0f));
        font->drawText(*graphics, lines, KbVector<Kb2::Color>(), 0.0f);
        seen = 0;
        Kb2::ResourceSection* section = manager->getSection("pictures");
        for (const auto& entry : section->getObjects()) {
            if (!entry.second->isLoaded())
                continue;
            ++seen;
            Kb2::SmartPtr<Kb2::Image> image = manager->getImage(entry.first, "pictures");
            if (!image || image->frames.empty())
                continue;
            // The second frame is drawn, which the two-column description provides. The clip keeps
            // each draw to 32 x 48.
            graphics->setFrame(image->frames[1].get());
            graphics->setClipRect(0.0f, 0.0f, 32.0f, 48.0f);
            graphics->draw();
        }
        graphics->end();
        renderer->endScene();
    }

    // folder must be declared before inFolder, since members are built in declaration order and
    // inFolder changes into folder's path.
    TempFolder folder;
    WorkingFolder inFolder{folder.path()};
};

TEST_F(LoaderThreadTest, ASectionLoadsInTheBackgroundWhileTheMainThreadDraws)
{
    // The font section is loaded on the main thread before anything runs in the background. Status
    // -1 is what every loaded resource reports in these tests.
    startRenderer(160, 120);
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("sections.xml");
    manager->loadSectionFiles();
    manager->setActive(true);
    Kb2::ResourceFont* font = dynamic_cast<Kb2::ResourceFont*>(manager->getResource("small", "fonts"));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getStatus(), -1);

    manager->resetProgress();
    // loadSection starts the pictures on the loader thread. The loop keeps drawing them as they
    // appear, and checks that progress never goes backwards.
    ASSERT_TRUE(manager->loadSection("pictures"));
    int frames = 0, seen = 0;
    float lastProgress = 0.0f;
    while (!manager->sectionsLoaded()) {
        drawFrame(font->getFont(), manager, seen);
        float progress = manager->loadProgress();
        EXPECT_GE(progress, lastProgress);
        lastProgress = progress;
        ++frames;
    }
    // One more frame after the loader reports done must see all twelve pictures, each at status
    // -1.
    drawFrame(font->getFont(), manager, seen);
    EXPECT_EQ(seen, 12);
    EXPECT_FLOAT_EQ(manager->loadProgress(), 1.0f);
    for (const auto& entry : manager->getSection("pictures")->getObjects())
        EXPECT_EQ(entry.second->getStatus(), -1) << entry.second->statusLine();
}

TEST_F(LoaderThreadTest, PicturesThatFailOnTheLoaderThreadAreLetGoThereWhileTheMainThreadDraws)
{
    // Pictures cut short: the loader makes their image data on the device
    // as their rows come, and lets it go on its own thread when the rest is
    // missing, while the main thread draws and binds textures.
    std::string sections = "<root><Vector id=\"Sections\"><Section name=\"cut\">";
    for (int i = 0; i < 12; ++i) {
        // Each 96 x 96 picture has varied pixels. Cutting the file to two thirds of its bytes
        // leaves its rows incomplete, so decoding starts and then fails part way.
        const std::string png = MediaTest::rgbaPng(96, 96, [i](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13 + i) * 2654435761u) >> 8;
        });
        CoreTest::writeBytes(folder / ("cut" + std::to_string(i) + ".png"), png.substr(0, png.size() * 2 / 3));
        sections += "<Image id=\"c" + std::to_string(i) + "\" file=\"cut" + std::to_string(i) + ".png\"/>";
    }
    CoreTest::writeBytes(folder / "cut.xml", sections + "</Section></Vector></root>");
    startRenderer(160, 120);
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("sections.xml");
    manager->addSectionFile("cut.xml");
    manager->loadSectionFiles();
    manager->setActive(true);
    Kb2::ResourceFont* font = dynamic_cast<Kb2::ResourceFont*>(manager->getResource("small", "fonts"));
    ASSERT_NE(font, nullptr);
    // Loading p0 first gives drawFrame a real texture to bind while the cut pictures fail on the
    // other thread.
    ASSERT_TRUE(manager->getImage("p0", "pictures"));
    ASSERT_TRUE(manager->loadSection("cut"));
    int seen = 0;
    while (!manager->sectionsLoaded())
        drawFrame(font->getFont(), manager, seen);
    // Every truncated picture must end as STATUS_INVALID_FORMAT and not as loaded.
    for (const auto& entry : manager->getSection("cut")->getObjects())
        EXPECT_EQ(entry.second->getStatus(), Kb2::ResourceObject::STATUS_INVALID_FORMAT) << entry.second->statusLine();
}

TEST_F(LoaderThreadTest, PicturesGivenUpAsTheProgramEndsAreNeverTakenForLoaded)
{
    startRenderer(160, 120);
    CoreTest::CapturedOutput output;
    // Not active: the loader parks, and only the helpers load.
    auto start = [] {
        Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
        manager->addSectionFile("sections.xml");
        manager->loadSectionFiles();
        return manager;
    };
    auto loadAllInBackground = [](Kb2::ResourceManager* manager) {
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(manager->loadInBackground("p" + std::to_string(i), "pictures"));
    };

    // Given up before the helpers start: every picture is left unloaded,
    // with no failure kept.
    Kb2::ResourceManager* manager = start();
    // In the first round abandonLoads comes before any queueing. Every picture then stays unloaded
    // with status -1, and no abandoned decode outlives the manager.
    manager->abandonLoads();
    loadAllInBackground(manager);
    manager->stopHelpers();
    for (const auto& entry : manager->getSection("pictures")->getObjects()) {
        EXPECT_FALSE(entry.second->isLoaded()) << entry.second->statusLine();
        EXPECT_EQ(entry.second->getStatus(), -1) << entry.second->statusLine();
    }
    Kb2::ResourceManagerWin32::destroyInstance();
    EXPECT_FALSE(Kb2::pictureDecodesAbandoned()) << "let go with the manager";

    // Given up while the helpers decode: a picture is whole or not loaded.
    manager = start();
    // In the second round loads are abandoned mid-flight. A picture that claims to be loaded must
    // also hand out its image, and no half-decoded one may pass.
    loadAllInBackground(manager);
    manager->abandonLoads();
    manager->stopHelpers();
    for (const auto& entry : manager->getSection("pictures")->getObjects()) {
        EXPECT_EQ(entry.second->getStatus(), -1) << entry.second->statusLine();
        if (entry.second->isLoaded()) {
            EXPECT_TRUE(manager->getImage(entry.first, "pictures")) << entry.first;
        }
    }
    Kb2::ResourceManagerWin32::destroyInstance();

    // Neither round may log a load failure, because abandoning a load is not treated as an error.
    EXPECT_EQ(output.debug.find("could not be loaded"), std::string::npos)
        << "a load given up is no failure to report:\n" << output.debug;

    // The next manager loads them all.
    manager = start();
    // A fresh manager fetches each picture with getResource, and every one must then load in full.
    for (int i = 0; i < 12; ++i) {
        Kb2::ResourceObject* picture = manager->getResource("p" + std::to_string(i), "pictures");
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isLoaded());
        EXPECT_TRUE(manager->getImage("p" + std::to_string(i), "pictures"));
    }
}

TEST_F(LoaderThreadTest, AFontDescriptionNestedTooDeeplyFailsCleanlyOnTheLoaderThread)
{
    // 50,000 levels: deep enough to overflow the stack of any build if the
    // parser or the reader went down them.
    std::string deep = "<root><Node id=\"font\">";
    // The description opens 50,000 nested nodes and never closes them. The loader must give up at
    // its 256-level limit and not recurse.
    for (int i = 0; i < 50000; ++i)
        deep += "<Node>";
    CoreTest::writeBytes(folder / "fonts/deep.xml", deep);
    CoreTest::writeBytes(folder / "deep.xml",
                         "<root><Vector id=\"Sections\"><Section name=\"deep\">"
                         "<Font id=\"deep\" file=\"fonts/deep.xml\"/><Font id=\"small\" file=\"fonts/sans12.xml\"/>"
                         "</Section></Vector></root>");
    CoreTest::CapturedOutput output;
    startRenderer(160, 120);
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("deep.xml");
    manager->loadSectionFiles();
    manager->setActive(true);
    ASSERT_TRUE(manager->loadSection("deep"));
    // The wait polls every millisecond until the loader thread has worked through the section.
    while (!manager->sectionsLoaded())
        Sleep(1);
    // The font failed and is not handed out; the one beside it loaded.
    EXPECT_EQ(manager->getResource("deep", "deep"), nullptr);
    Kb2::ResourceObject* failed = manager->getSection("deep")->findObject("deep");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->getStatus(), Kb2::ResourceObject::STATUS_SUB_RESOURCE);
    ASSERT_NE(manager->getResource("small", "deep"), nullptr);
    EXPECT_EQ(manager->getResource("small", "deep")->getStatus(), -1);
    Kb2::ResourceManagerWin32::destroyInstance();
    EXPECT_NE(output.debug.find("fonts/deep.xml' nests its elements more than 256 levels deep"), std::string::npos)
        << output.debug;
}

TEST_F(LoaderThreadTest, TextIsDrawnGlyphByGlyphInTheLayerColours)
{
    startRenderer(64, 32);
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("sections.xml");
    manager->loadSectionFiles();
    manager->setActive(true);
    Kb2::ResourceFont* font = dynamic_cast<Kb2::ResourceFont*>(manager->getResource("small", "fonts"));
    ASSERT_NE(font, nullptr);
    Kb2::Graphics* graphics = renderer->defaultGraphics.get();
    renderer->beginScene();
    graphics->begin();
    // The clear colour is a reference point against which the drawn pixels are told apart.
    renderer->clear(Kb2::Color(1.0f, 0.0f, 0.0f, 1.0f));
    KbVector<Kb2::FontLine> lines;
    lines.pushBack(Kb2::FontLine("H\xE2\x98\x83", 0.0f, 4.0f, 4.0f));
    KbVector<Kb2::Color> colors;
    // One colour is given, and it applies to layer 0 (the fill).
    colors.pushBack(Kb2::Color(1.0f, 1.0f, 0.0f, 0.0f));
    font->getFont()->drawText(*graphics, lines, colors, 0.0f);
    graphics->end();
    renderer->endScene();
    std::vector<uint32_t> pixels = readTarget(renderer->defaultTarget->surface, 64, 32);
    ASSERT_EQ(pixels.size(), 64u * 32u);
    // The fill (drawn red, the colour given for layer 0) lies over the black
    // outline; the character the font lacks is a filled box.
    int red = 0, black = 0;
    // Only columns 0 to 13 hold the first glyph. A red pixel has a strong red byte and low green
    // and blue; a black pixel is zero in all three.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 14; ++x) {
            uint32_t p = pixels[static_cast<std::size_t>(y) * 64 + x] & 0xFFFFFFu;
            red += ((p >> 16) & 0xFF) > 200 && (p & 0xFFFF) < 0x3030;
            black += p == 0;
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(black, 10);
    // The box for the missing character covers columns 14 to 29 and rows 4 to 19. Its pixels are
    // counted by a low bottom byte.
    int box = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 14; x < 30; ++x)
            box += (pixels[static_cast<std::size_t>(y) * 64 + x] & 0xFF) < 0x40;
    EXPECT_GT(box, 10);
    // drawText must clear the frame it set on the shared context once it is done.
    EXPECT_EQ(graphics->frame(), nullptr) << "the context's state is put back";
}

} // namespace
