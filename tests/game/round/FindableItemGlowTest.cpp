// A glowing item is drawn a second time, brightened and added to what lies
// beneath; a plain one once. Drawn through the real renderer on the software
// device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/BufferD3D.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/scene/GameTreeHooks.h"
#include "game/round/FindableItem.h"
#include "tests/engine/media/RendererTestSupport.h"

namespace {

class FindableItemGlowTest : public RenderTest::RendererFixture {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override { startRenderer(kWidth, kHeight); }

    uint32_t pixelAt(const std::vector<uint32_t>& picture, int x, int y) const
    {
        // Masks off the top byte, so pixels compare by colour alone; the vector is read row by
        // row, index y * kWidth + x.
        return picture[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFFu;
    }
};

TEST_F(FindableItemGlowTest, AGlowingItemIsDrawnAgainAddedInBlendModeOne)
{
    Kb2::SmartPtr<Kb2::Image> grey(Kb2::createEmpty(16, 16));
    // Every pixel is opaque with 0x40 in each colour, so a single plain draw should leave 0x40 in
    // red.
    fill(grey->frames[0]->imageData.get(), std::vector<uint32_t>(16 * 16, 0xFF404040u));

    Kb2::SmartPtr<Kb2::GameNode> root(new Kb2::GameNode(std::string("root")));
    FindableItem* plain = new FindableItem(nullptr);
    plain->setImage(grey.get());
    plain->setPosition(8.0f, 8.0f);
    Kb2::GameNode::addChild(plain, root.get());
    FindableItem* glowing = new FindableItem(nullptr);
    glowing->setImage(grey.get());
    glowing->setPosition(40.0f, 8.0f);
    // Only the second item glows; its alpha of 0.9 is checked again after the frame to see that
    // the glow pass leaves it as it was.
    glowing->setAlpha(0.9f);
    glowing->m_glow = true;
    Kb2::GameNode::addChild(glowing, root.get());

    Kb2::GameTreeHooks::instance().renderFrame(root.get());
    const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight));

    // Both sample points lie 8 pixels right of and below an item's position, so they fall inside
    // the same spot of each picture.
    const uint32_t once = pixelAt(picture, 16, 16);
    const uint32_t twice = pixelAt(picture, 48, 16);
    EXPECT_NEAR(0x40, static_cast<int>(once >> 16), 2) << std::hex << once;
    // Red above 0x70 is well past the 0x40 of one draw, which only a second, brightened pass added
    // on top can reach.
    EXPECT_GT(static_cast<int>(twice >> 16), 0x70) << std::hex << twice;
    EXPECT_GE(twice >> 16, (twice >> 8) & 0xFF) << "warm: red first";
    EXPECT_GE((twice >> 8) & 0xFF, twice & 0xFF);

    // Blend mode 0, alpha 0.9 and green 1 after the frame show the glow pass hands back the item's
    // own settings.
    EXPECT_EQ(0, glowing->blendMode()) << "the item's own settings come back";
    EXPECT_FLOAT_EQ(0.9f, glowing->alpha());
    EXPECT_FLOAT_EQ(1.0f, glowing->color().g);
}

} // namespace
