// One-frame buttons drawn through the real renderer on the software device:
// the tinted second pass while hovered, the disabled overlay in place of the
// button, and the hit mask taken from the button's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseCursorCounter.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/OneFrameButton.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/support/PngPictures.h"

using Kb2::Button;
using Kb2::GameNode;
using Kb2::Image;
using Kb2::OneFrameButton;
using Kb2::SmartPtr;

namespace {

// Each test draws a 64 x 32 frame: a black backdrop with a 20 x 10 one-frame button at (10, 10)
// whose left half is opaque. The button's pixels can then be read against a known background.
class OneFrameButtonTest : public RenderTest::RendererFixture {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override
    {
        startRenderer(kWidth, kHeight);
        root = new GameNode(std::string("root"));
        Kb2::Sprite* backdrop = new Kb2::Sprite(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
        backdrop->setUntextured(true);
        // An opaque black backdrop makes clear and uncovered pixels read as (0, 0, 0).
        backdrop->setColorPacked(0xFF000000u);
        GameNode::addChild(backdrop, root.get());
        // 20 x 10: the left half opaque (100, 50, 20), the right half clear.
        picture = Kb2::createEmpty(20, 10);
        ASSERT_TRUE(picture);
        std::vector<uint32_t> pixels(20 * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                pixels[y * 20 + x] = x < 10 ? 0xFF643214u : 0x00000000u;
        // Writes the pixels into the picture's first frame, the one the button is made from.
        fill(picture->frames[0]->imageData.get(), pixels);
        // At (10, 10) the opaque half covers x 10 to 19 and y 10 to 19, so (12, 12) falls on it,
        // (25, 12) on the clear half, and (5, 12) left of the button.
        button = new OneFrameButton(10.0f, 10.0f, picture.get());
        GameNode::addChild(button, root.get());
    }
    void TearDown() override
    {
        // The tree and the picture are released before the base TearDown runs.
        root = nullptr;
        picture = nullptr;
        RenderTest::RendererFixture::TearDown();
    }

    // The colour drawn at (x, y) in a fresh frame.
    uint32_t drawnAt(int x, int y)
    {
        // Renders the whole tree on every call, so the colour read reflects the button's current
        // state.
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        const std::vector<uint32_t> frame = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
        // Alpha is masked off. An empty read gives a sentinel value that none of the expectations
        // match.
        return frame.empty() ? 0xDEADBEEFu : frame[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFFu;
    }
    bool requestsCursor() const
    {
        // True when the button is among the requesters of the button cursor kind.
        return Kb2::MouseCursorCounter::requests(Button::CURSOR_KIND).contains(button);
    }

    SmartPtr<GameNode> root;
    SmartPtr<Image> picture;
    OneFrameButton* button = nullptr;
};

} // namespace

TEST_F(OneFrameButtonTest, HoverAddsATintedSecondPass)
{
    PngTest::expectRgbNear(drawnAt(12, 12), 100, 50, 20, "normal");
    button->setStateFlag(Button::STATE_HOVERED, true);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(requestsCursor());
    // Hovering keeps frame 0 and adds a second, tinted pass. With integer division the expected
    // colour is 100 + 48 = 148, 50 + 16 = 66 and 20 + 1 = 21.
    EXPECT_EQ(button->currentFrame(), 0);
    // The frame once more, tinted by (0x7C, 0x55, 0x16) / 255 and added.
    PngTest::expectRgbNear(drawnAt(12, 12), 100 + 100 * 0x7C / 255, 50 + 50 * 0x55 / 255, 20 + 20 * 0x16 / 255,
                           "hovered");
    // The clear half adds nothing in either pass.
    PngTest::expectRgbNear(drawnAt(25, 12), 0, 0, 0, "clear part stays clear");
    button->setStateFlag(Button::STATE_HOVERED, false);
    EXPECT_FALSE(button->isHighlighted());
    PngTest::expectRgbNear(drawnAt(12, 12), 100, 50, 20, "normal again");
}

TEST_F(OneFrameButtonTest, ADisabledButtonShowsItsOverlayInstead)
{
    button->setStateFlag(Button::STATE_HOVERED, true);
    button->setEnabled(false);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(requestsCursor());
    ASSERT_TRUE(button->overlay());
    EXPECT_TRUE(button->overlay()->isVisible());
    EXPECT_EQ(button->overlay()->parent(), button);
    EXPECT_EQ(button->overlay()->width(), 20.0f);
    EXPECT_EQ(button->overlay()->height(), 10.0f);
    // The expected overlay colour is (105, 90, 46) times 0.8 over black: 84, 72 and 36.8, which is
    // near 37.
    EXPECT_FLOAT_EQ(button->overlay()->alpha(), 0.8f);
    // The button's shape in the fill colour (105, 90, 46) at 0.8 over black.
    PngTest::expectRgbNear(drawnAt(12, 12), 84, 72, 37, "overlay");
    PngTest::expectRgbNear(drawnAt(25, 12), 0, 0, 0, "outside the shape");

    button->setEnabled(true);
    EXPECT_FALSE(button->overlay()->isVisible());
    // Still hovered, so enabling the button brings its highlight back.
    EXPECT_TRUE(button->isHighlighted());
    PngTest::expectRgbNear(drawnAt(12, 12), 100 + 100 * 0x7C / 255, 50 + 50 * 0x55 / 255, 20 + 20 * 0x16 / 255,
                           "enabled");
}

TEST_F(OneFrameButtonTest, TheOverlayCoversAnAnchoredButton)
{
    // Centred on (10, 10): the frame covers (0, 5) to (20, 15).
    button->setAnchorPointKind(4);
    // (2, 7) lies in the opaque left half of the centred frame, which spans x 0 to 20.
    PngTest::expectRgbNear(drawnAt(2, 7), 100, 50, 20, "button");
    button->setEnabled(false);
    PngTest::expectRgbNear(drawnAt(2, 7), 84, 72, 37, "overlay");
    // x 15 is in the clear right half, so the overlay, which takes the button's shape, leaves it
    // black.
    PngTest::expectRgbNear(drawnAt(15, 7), 0, 0, 0, "outside the shape");
    PngTest::expectRgbNear(drawnAt(12, 12), 0, 0, 0, "where an unanchored overlay would be");
}

TEST_F(OneFrameButtonTest, AButtonTooLargeForAnOverlayStillDrawsItself)
{
    SmartPtr<OneFrameButton> big(new OneFrameButton(0.0f, 0.0f, nullptr));
    // At this size the test expects the overlay to be either absent or hidden, and disabling must
    // not fail.
    big->setSize(2000.0f, 10.0f);
    big->setEnabled(false);
    EXPECT_TRUE(!big->overlay() || !big->overlay()->isVisible());
    // Without a frame to take the shape from, the overlay is a plain box.
    SmartPtr<OneFrameButton> shapeless(new OneFrameButton(0.0f, 0.0f, nullptr));
    shapeless->setSize(8.0f, 8.0f);
    // Disabling an 8 x 8 button with no frame must give it a visible overlay.
    shapeless->setEnabled(false);
    ASSERT_TRUE(shapeless->overlay());
    EXPECT_TRUE(shapeless->overlay()->isVisible());
}

TEST_F(OneFrameButtonTest, TheHitMaskComesFromTheFrame)
{
    // With no threshold set, (25, 12) counts as inside even though the pixel there is clear.
    EXPECT_TRUE(button->isInside(25.0f, 12.0f)) << "no threshold: the polygon decides";
    // With a threshold of 0.5, (12, 12) on the opaque half is inside, while (25, 12) on the clear
    // half and (5, 12) left of the button are not.
    button->setThreshold(0.5f);
    EXPECT_TRUE(button->isInside(12.0f, 12.0f));
    EXPECT_FALSE(button->isInside(25.0f, 12.0f));
    EXPECT_FALSE(button->isInside(5.0f, 12.0f));
}

TEST(OneFrameButtonFactoryTest, IsMadeByNameAsAKindOfButton)
{
    // The description sets enabled to false, and the factory creates the object by its class name.
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("OneFrameButton", {{"enabled", "false"}});
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("OneFrameButton", description.get()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getClassInfo()->name, "OneFrameButton");
    ASSERT_TRUE(made->isKindOf(Button::classInfo()));
    // The made object is cast down through GameNode to reach the OneFrameButton calls.
    OneFrameButton* button = static_cast<OneFrameButton*>(static_cast<GameNode*>(made.get()));
    EXPECT_FALSE(button->isEnabled());
    // No renderer here: no overlay can be made, and nothing breaks.
    EXPECT_TRUE(!button->overlay() || !button->overlay()->isVisible());
    // One frame count is accepted and four is refused.
    EXPECT_TRUE(button->acceptsFrameCount(1));
    EXPECT_FALSE(button->acceptsFrameCount(4));
}
