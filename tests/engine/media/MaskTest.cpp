/*
 * Bit masks are built from a frame's alpha at a threshold, or loaded from picture files under an
 * "alphamask", "bitmask" or "colorlut" key. Hit testing is then checked through iHitMask.
 * alphaFrame makes in-memory frames with chosen alpha values, and MaskedNode counts how often the
 * hit mask asks for its source frame. That count shows the mask is built once on the first test
 * and then kept. A mask named in a resource section is looked up through the resource manager, and
 * hit tests fail once that section is unloaded.
 */
#include <gtest/gtest.h>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/Mask.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/iHitMask.h"
#include "tests/engine/media/MediaTestSupport.h"
#include "tests/engine/media/PictureTestSupport.h"

using CoreTest::TempFolder;
using CoreTest::WorkingFolder;
using MediaTest::MemoryImageData;

namespace {

// A frame over image data whose alpha row by row is the given list.
Kb2::SmartPtr<Kb2::ImageFrame> alphaFrame(int width, int height, const std::vector<uint8_t>& alpha)
{
    Kb2::SmartPtr<MemoryImageData> data(new MemoryImageData(width, height, width, height));
    for (std::size_t i = 0; i < alpha.size(); ++i)
        data->pixels[i] = (static_cast<uint32_t>(alpha[i]) << 24) | 0x123456u;
    return Kb2::SmartPtr<Kb2::ImageFrame>(new Kb2::ImageFrame(data.get()));
}

// A node with a hit mask whose source frame is given and counted.
class MaskedNode : public Kb2::iHitMask {
public:
    // asked counts maskSource calls, so a test can tell whether the mask was built from the frame,
    // and how often.
    explicit MaskedNode(Kb2::ImageFrame* frame, const Kb2::AbstractProperty* description = nullptr)
        : Kb2::iHitMask(description), source(frame)
    {
    }
    Kb2::ImageFrame* maskSource(float) override
    {
        ++asked;
        return source.get();
    }
    Kb2::SmartPtr<Kb2::ImageFrame> source;
    int asked = 0;
};

TEST(Mask, ThresholdPacksBitsRowByRowHighBitFirst)
{
    // 10 x 1: alpha 128 is a hit at threshold 0.5, 127 is not.
    auto frame = alphaFrame(10, 1, {128, 127, 0, 255, 0, 0, 0, 0, 200, 255});
    // The threshold 0.5 becomes 0.5 * 255 + 0.5 = 128, so pixels 0, 3, 8 and 9 are hits. Packed
    // high bit first, the first byte is 1001 0000 = 0x90. The ten pixels need two bytes, and the
    // second is 1100 0000 = 0xC0.
    Kb2::SmartPtr<Kb2::Mask> mask(new Kb2::Mask(*frame, 0.5f));
    EXPECT_TRUE(mask->isLoaded());
    EXPECT_TRUE(mask->isThresholdApplied());
    ASSERT_EQ(mask->getData()->bitsPerPixel, 1);
    ASSERT_EQ(mask->getData()->pixels.size(), 2u);
    EXPECT_EQ(mask->getData()->pixels[0], 0x90);
    EXPECT_EQ(mask->getData()->pixels[1], 0xC0);
    EXPECT_TRUE(mask->isSolid(0, 0));
    EXPECT_FALSE(mask->isSolid(1, 0));
    EXPECT_TRUE(mask->isSolid(9, 0));
    EXPECT_FALSE(mask->isSolid(10, 0)) << "outside";

    // Threshold levels: x 255 + 0.5, truncated and clamped.
    const struct {
        float threshold;
        uint8_t lowestHit;
    } levels[] = {{0.0f, 0}, {1.0f, 255}, {-3.0f, 0}, {7.0f, 255}, {0.25f, 64}};
    for (const auto& l : levels) {
        auto pair = alphaFrame(2, 1, {static_cast<uint8_t>(l.lowestHit), static_cast<uint8_t>(l.lowestHit - 1)});
        Kb2::SmartPtr<Kb2::Mask> m(new Kb2::Mask(*pair, l.threshold));
        EXPECT_TRUE(m->isSolid(0, 0)) << l.threshold;
        // When the lowest hit is 0, lowestHit - 1 wraps to 255, which is a hit too, so the miss
        // check is skipped.
        if (l.lowestHit > 0) {
            EXPECT_FALSE(m->isSolid(1, 0)) << l.threshold;
        }
    }

    // A frame with no image data still gives a loaded one-bit mask that has nothing solid.
    Kb2::SmartPtr<Kb2::ImageFrame> nothing(new Kb2::ImageFrame(nullptr));
    Kb2::SmartPtr<Kb2::Mask> empty(new Kb2::Mask(*nothing, 0.5f));
    EXPECT_TRUE(empty->isLoaded()) << "no pixels: empty but loaded";
    EXPECT_EQ(empty->getData()->bitsPerPixel, 1);
    EXPECT_FALSE(empty->isSolid(0, 0));
}

TEST(Mask, MasksFromPicturesByKindWithTheirStatus)
{
    TempFolder folder;
    WorkingFolder inFolder(folder.path());
    Kb2::FileArchive::setDefaultFlags(0);
    CoreTest::writeBytes(folder / "alpha.png",
                         MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 200, 4, 5, 6, 7}));
    CoreTest::writeBytes(folder / "grey.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_GRAY, {9, 250}));
    CoreTest::writeBytes(folder / "rgb.png", MediaTest::pngBytes(1, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3}));
    CoreTest::writeBytes(folder / "bad.png", "no picture");
    // Each key reads a different part of the picture. alphamask keeps the alpha bytes (200 and 7).
    // bitmask keeps grey values as 8 bits. colorlut keeps whole 32-bit pixels, here bytes 3, 2, 1,
    // 255. A bad file, a missing file and an empty name end with statuses 4, 2 and 3 respectively.
    const struct {
        const char* key;
        const char* file;
        int status;
        int bits;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"alphamask", "alpha.png", -1, 8, {200, 7}},
        {"bitmask", "grey.png", -1, 8, {9, 250}},
        {"colorlut", "rgb.png", -1, 32, {3, 2, 1, 255}},
        {"alphamask", "bad.png", 4, 0, {}},
        {"alphamask", "missing.png", 2, 0, {}},
        {"alphamask", "", 3, 0, {}},
    };
    for (const auto& c : cases) {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("m", "Mask"));
        node->setProperty(new Kb2::PropertyValue(c.key, std::string(c.file), true));
        Kb2::SmartPtr<Kb2::Mask> mask(new Kb2::Mask(node.get()));
        mask->ensureLoaded();
        EXPECT_EQ(mask->getStatus(), c.status) << c.file;
        // Even a failed mask counts as loaded, so ensureLoaded does not try it again.
        EXPECT_TRUE(mask->isLoaded());
        if (c.status != -1)
            continue;
        ASSERT_NE(mask->getData(), nullptr);
        EXPECT_EQ(mask->getData()->bitsPerPixel, c.bits) << c.file;
        EXPECT_EQ(mask->getData()->pixels, c.pixels) << c.file;
        EXPECT_NE(mask->describe().find(" Mask"), std::string::npos);
        // ensureUnloaded drops the pixel data.
        mask->ensureUnloaded();
        EXPECT_EQ(mask->getData(), nullptr);
    }
}

TEST(HitMask, TheMaskIsBuiltOnceFromTheFirstFrameAndTestedByTruncation)
{
    // 4 x 2 frame: solid except pixel (3, 0).
    auto frame = alphaFrame(4, 2, {255, 255, 255, 0, 255, 255, 255, 255});
    // Without setThreshold the threshold is -1, so hitTest returns false without asking for the
    // source frame.
    MaskedNode off(frame.get());
    EXPECT_FALSE(off.hitTest(1.0f, 1.0f)) << "threshold -1: no mask test";
    EXPECT_EQ(off.asked, 0);

    MaskedNode node(frame.get());
    node.setThreshold(0.5f);
    // Coordinates are truncated toward zero. 3.6 lands on the transparent (3, 0) but on solid (3,
    // 1), and -0.5 and -0.9 fall on 0. -1, 4, 2 and 1e30 fall outside and miss.
    const struct {
        float x, y;
        bool hit;
    } points[] = {{0.0f, 0.0f, true},   {3.6f, 0.0f, false}, {3.6f, 1.0f, true},  {-0.5f, 0.5f, true},
                  {-1.0f, 0.0f, false}, {4.0f, 0.0f, false}, {0.0f, 2.0f, false}, {0.0f, -0.9f, true},
                  {1e30f, 0.0f, false}};
    for (const auto& p : points)
        EXPECT_EQ(node.hitTest(p.x, p.y), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(node.asked, 1) << "built on the first test, then kept";

    // A copied node points at the same mask object and does not rebuild it.
    MaskedNode copy(node);
    EXPECT_EQ(copy.getMask(), node.getMask()) << "a copy shares the mask";

    // With no source frame the node builds no mask and reports a miss.
    MaskedNode noFrame(nullptr);
    noFrame.setThreshold(0.5f);
    EXPECT_FALSE(noFrame.hitTest(0.0f, 0.0f)) << "no source frame: no mask, no crash";
}

TEST(HitMask, ASectionMaskIsThresholdedOnceAndSurvivesUnloading)
{
    TempFolder folder;
    WorkingFolder inFolder(folder.path());
    Kb2::FileArchive::setDefaultFlags(0);
    CoreTest::writeBytes(folder / "shape.png", MediaTest::pngBytes(2, 1, PNG_COLOR_TYPE_GRAY, {100, 200}));
    CoreTest::writeBytes(folder / "sections.xml", R"(<root><Vector id="Sections">
        <Section name="masks"><Mask id="shape" alphamask="shape.png"/></Section></Vector></root>)");
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile("sections.xml");
    manager->loadSectionFiles();
    manager->setActive(true);

    Kb2::SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("button", "Button"));
    description->setProperty(new Kb2::PropertyValue("hitmask", std::string("shape"), true));
    description->setProperty(new Kb2::PropertyValue("section", std::string("masks"), true));
    description->setProperty(new Kb2::PropertyValue("hitmaskthreshold", std::string("0.6"), true));
    // The mask comes from the section, so maskSource is never asked. Threshold 0.6 gives 0.6 * 255
    // + 0.5 = 153.5, which truncates to 153: grey 100 misses and 200 hits.
    MaskedNode node(nullptr, description.get());
    ASSERT_NE(node.getMask(), nullptr);
    EXPECT_FLOAT_EQ(node.getThreshold(), 0.6f);
    EXPECT_FALSE(node.hitTest(0.0f, 0.0f)) << "100 is below 0.6 x 255";
    EXPECT_TRUE(node.hitTest(1.0f, 0.0f));
    EXPECT_TRUE(node.getMask()->isThresholdApplied());
    EXPECT_EQ(node.asked, 0);

    // Unloading the section drops the mask's data, and the node's hit tests then miss.
    manager->unloadSection("masks");
    EXPECT_FALSE(node.hitTest(1.0f, 0.0f)) << "the data went with the unload";

    // A mask name the manager does not know leaves the node with no mask.
    Kb2::SmartPtr<Kb2::PropertyNode> unknown(new Kb2::PropertyNode("button", "Button"));
    unknown->setProperty(new Kb2::PropertyValue("hitmask", std::string("nosuch"), true));
    MaskedNode without(nullptr, unknown.get());
    EXPECT_EQ(without.getMask(), nullptr);
    Kb2::ResourceManagerWin32::destroyInstance();
}

} // namespace
