// The comparison of screenshots with their reference pictures notices what
// a player would: a button painted out of the finished attic, the end
// question without its answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/ReferencePicture.h"

namespace {

using ReferencePicture::HEIGHT;
using ReferencePicture::WIDTH;

struct PaintedBox {
    int left, top, right, bottom;
};

// The picture with the box filled in the colour found just left of it, as
// if what it holds had never been drawn.
std::vector<uint32_t> paintedOut(std::vector<uint32_t> pixels, const std::vector<PaintedBox>& boxes)
{
    for (const PaintedBox& box : boxes) {
        const uint32_t around = pixels[static_cast<size_t>((box.top + box.bottom) / 2) * WIDTH + box.left - 3];
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                pixels[static_cast<size_t>(y) * WIDTH + x] = around;
    }
    return pixels;
}

TEST(ReferencePictureTest, APaintedOutButtonOrAnErasedAnswerIsADifferentPicture)
{
    const struct {
        const char* reference;
        const char* what;
        std::vector<PaintedBox> boxes;
    } cases[] = {
        {"story_finished_attic_closed.png", "the attic without its Main Menu button", {{590, 541, 786, 579}}},
        {"story_finished_attic_closed.png", "the attic without its Scrapbook button", {{26, 436, 149, 573}}},
        {"story_question.png", "the end question without its answers", {{200, 406, 380, 459}, {420, 406, 600, 459}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> reference;
        ASSERT_TRUE(ReferencePicture::readReference(c.reference, reference)) << c.reference;
        EXPECT_TRUE(ReferencePicture::compare(reference, reference).same());
        const std::vector<uint32_t> painted = paintedOut(reference, c.boxes);
        const ReferencePicture::Difference difference = ReferencePicture::compare(painted, reference);
        EXPECT_FALSE(difference.same());
        // Small against the whole picture: a few in a hundred pixels.
        EXPECT_LT(difference.changed, WIDTH * HEIGHT / 25) << ReferencePicture::describe(difference);
        EXPECT_GE(difference.left, c.boxes.front().left);
        EXPECT_LE(difference.right, c.boxes.back().right);
    }
}

TEST(ReferencePictureTest, ShadesWithinRoundingAreTheSameAndAPictureOfAnotherSizeIsNot)
{
    std::vector<uint32_t> grey(static_cast<size_t>(WIDTH) * HEIGHT, 0xFF808080u);
    std::vector<uint32_t> shaded = grey;
    shaded[10] = 0xFF828080u;
    EXPECT_TRUE(ReferencePicture::compare(shaded, grey).same());
    shaded[20] = 0xFF808084u;
    const ReferencePicture::Difference one = ReferencePicture::compare(shaded, grey);
    EXPECT_EQ(1, one.changed);
    EXPECT_EQ(4, one.largest);
    EXPECT_EQ(20, one.left);
    EXPECT_EQ(0, one.top);
    EXPECT_FALSE(ReferencePicture::compare(std::vector<uint32_t>(10, 0xFF808080u), grey).same());
}

TEST(ReferencePictureTest, ALoosePartAllowsItsLevelsAndOnlyThere)
{
    std::vector<uint32_t> grey(static_cast<size_t>(WIDTH) * HEIGHT, 0xFF808080u);
    std::vector<uint32_t> changed = grey;
    changed[static_cast<size_t>(50) * WIDTH + 60] = 0xFF888080u; // 8 levels, inside the part
    changed[static_cast<size_t>(50) * WIDTH + 90] = 0xFF888080u; // 8 levels, outside it
    const std::vector<ReferencePicture::Loose> loose = {{40, 40, 70, 60, 10}};
    const ReferencePicture::Difference difference = ReferencePicture::compare(changed, grey, loose);
    EXPECT_EQ(1, difference.changed);
    EXPECT_EQ(90, difference.left);
    changed[static_cast<size_t>(50) * WIDTH + 90] = 0xFF808080u;
    EXPECT_TRUE(ReferencePicture::compare(changed, grey, loose).same());
    changed[static_cast<size_t>(40) * WIDTH + 40] = 0xFF000000u; // its corner, far off
    EXPECT_FALSE(ReferencePicture::compare(changed, grey, loose).same());
    // Parts that are not compared: anything goes inside them.
    EXPECT_TRUE(ReferencePicture::compare(changed, grey, {{40, 40, 70, 60, 255}}).same());
}

} // namespace
