// One frame of a small node tree drawn by the render pass through the real
// renderer on the software device, compared with the reference picture
// tests/fixtures/scene/sprite_tree.png: a backdrop, a panel whose subtree
// clip cuts a scaled child, a turned half-transparent group whose children
// inherit its transform and alpha, a red tint passed on as colour only, a
// skewed sprite, frames of a two-frame image (one flipped), and a hidden and
// an obsolete sprite that must not appear. With KB2_WRITE_FIXTURES=1 the
// test writes the reference instead; a failing comparison leaves the drawn
// picture in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/support/PngPictures.h"

using Kb2::GameNode;
using Kb2::Image;
using Kb2::SmartPtr;
using Kb2::Sprite;

namespace {

class SpritePictureTest : public RenderTest::RendererFixture {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    static constexpr uint32_t kBackdrop = 0xFF203048u;

    void SetUp() override { startRenderer(kWidth, kHeight); }

    // 24 x 24: a disc shaded from yellow to magenta with a soft edge and a
    // dark ring, transparent around.
    SmartPtr<Image> makeBall()
    {
        SmartPtr<Image> image(Kb2::createEmpty(24, 24));
        std::vector<uint32_t> pixels(24 * 24);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const float dx = x + 0.5f - 12.0f, dy = y + 0.5f - 12.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float coverage = std::min(1.0f, std::max(0.0f, 12.0f - d));
                const uint32_t a = static_cast<uint32_t>(coverage * 255.0f + 0.5f);
                uint32_t r = 255, g = static_cast<uint32_t>(230 - y * 8), b = static_cast<uint32_t>(40 + y * 8);
                if (d > 6.0f && d < 8.0f)
                    r = g = b = 40;
                pixels[y * 24 + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        fill(image->frames[0]->imageData.get(), pixels);
        return image;
    }

    // 32 x 16 cut into two opaque 16 x 16 frames: an orange one with a white
    // bar along its left side, and a green one with a white diagonal.
    SmartPtr<Image> makeTiles()
    {
        SmartPtr<Image> blank(Kb2::createEmpty(32, 16));
        Kb2::ImageData* data = blank->frames[0]->imageData.get();
        std::vector<uint32_t> pixels(32 * 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                uint32_t p;
                if (x < 16)
                    p = x < 4 ? 0xFFFFFFFFu : 0xFFE08020u;
                else
                    p = (x - 16 == y) ? 0xFFFFFFFFu : 0xFF30B050u;
                pixels[y * 32 + x] = p;
            }
        }
        fill(data, pixels);
        return SmartPtr<Image>(new Image(data, 2, 2));
    }

    // A sprite of the image at (x, y), linked under the parent.
    static Sprite* add(GameNode* parent, Image* image, float x, float y)
    {
        Sprite* sprite = new Sprite(x, y, image);
        GameNode::addChild(sprite, parent);
        return sprite;
    }

    // A flat coloured rectangle linked under the parent.
    static Sprite* addRect(GameNode* parent, float x, float y, float w, float h, uint32_t color)
    {
        Sprite* sprite = new Sprite(x, y, w, h);
        sprite->setUntextured(true);
        sprite->setColorPacked(color);
        GameNode::addChild(sprite, parent);
        return sprite;
    }

    uint32_t pixelAt(const std::vector<uint32_t>& picture, int x, int y) const
    {
        return picture[static_cast<size_t>(y) * kWidth + x] & 0x00FFFFFFu;
    }
};

} // namespace

TEST_F(SpritePictureTest, NodeTreeMatchesTheReference)
{
    SmartPtr<Image> ball = makeBall();
    SmartPtr<Image> tiles = makeTiles();
    ASSERT_TRUE(ball);
    ASSERT_EQ(tiles->frames.size(), 2);

    SmartPtr<GameNode> root(new GameNode(std::string("root")));
    addRect(root.get(), 0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), kBackdrop);

    // A panel whose subtree clip is its own rectangle: the doubled ball in
    // its lower right corner is cut at the panel's edges.
    Sprite* panel = addRect(root.get(), 12.0f, 12.0f, 64.0f, 48.0f, 0xFF607080u);
    panel->setSubtreeClip(new Kb2::PolygonF(12.0f, 12.0f, 64.0f, 48.0f));
    add(panel, ball.get(), 6.0f, 6.0f);
    Sprite* big = add(panel, ball.get(), 44.0f, 28.0f);
    big->setScale(2.0f);

    // A turned group at half alpha: an empty sprite (nothing of its own to
    // draw) whose children turn and fade with it.
    Sprite* group = new Sprite(116.0f, 36.0f, 0.0f, 0.0f);
    GameNode::addChild(group, root.get());
    group->setRotation(0.5f);
    group->setAlpha(0.5f);
    Sprite* centred = add(group, ball.get(), 0.0f, 0.0f);
    centred->setAnchorPointKind(4);
    Sprite* tile = add(group, tiles.get(), 16.0f, -8.0f);
    tile->setFrame(1);

    // A red tint passed on as colour only: the child is tinted, not faded.
    Sprite* tinted = add(root.get(), tiles.get(), 92.0f, 76.0f);
    tinted->setColorUse(Kb2::GraphicsSettings::COLOR_USE_RGB);
    tinted->setColorPacked(0x40FF5050u);
    Sprite* flipped = add(tinted, tiles.get(), 22.0f, 0.0f);
    flipped->setFrame(1);
    flipped->setFlipImageHorizontal(true);

    // A skewed tile, and two sprites that must not be drawn.
    Sprite* skewed = add(root.get(), tiles.get(), 20.0f, 80.0f);
    skewed->setSkewX(0.75f);
    skewed->setScale(1.5f);
    add(root.get(), ball.get(), 130.0f, 90.0f)->setVisible(false);
    add(root.get(), ball.get(), 60.0f, 90.0f)->setObsolete(true);

    Kb2::GameTreeHooks::instance().renderFrame(root.get());

    const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight));

    // What must hold whatever the reference says: the hidden and the
    // obsolete ball left the backdrop, the clip cut the big ball, and the
    // tint reached the child as colour only.
    EXPECT_EQ(pixelAt(picture, 142, 102), kBackdrop & 0x00FFFFFFu);
    EXPECT_EQ(pixelAt(picture, 72, 102), kBackdrop & 0x00FFFFFFu);
    EXPECT_EQ(pixelAt(picture, 80, 50), kBackdrop & 0x00FFFFFFu);  // right of the panel, inside the big ball
    struct Probe {
        const char* what;
        int x, y;
        int r, g, b;
    } probes[] = {
        // The ball's middle row (255, 134, 136) at the group's half alpha
        // over the backdrop.
        {"faded child", 116, 36, 144, 92, 104},
        // The tinted sprite's own orange (224, 128, 32) times (1, 0.31,
        // 0.31) at its own alpha of 0.25 over the backdrop.
        {"tinted parent", 100, 84, 80, 46, 56},
        // The child's green (48, 176, 80) times the tint, opaque.
        {"tinted child", 126, 78, 48, 55, 25},
    };
    for (const Probe& p : probes) {
        PngTest::expectRgbNear(pixelAt(picture, p.x, p.y), p.r, p.g, p.b, p.what);
    }

    PngTest::expectMatchesReference(picture, kWidth, kHeight, "tests/fixtures/scene/sprite_tree.png",
                                    "sprite-tree-drawn.png");
}
