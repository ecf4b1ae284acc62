// A small scene drawn through the drawing context into the back buffer and
// compared with the reference picture tests/fixtures/media/scene.png: a
// coloured bar with the test image in every blend mode over it, a tinted
// and scaled copy, a rotated one, one cut by a clip, a rectangle outline, a
// filled polygon (a clip inside a filled rectangle), and an image painted during the frame (render to texture)
// and then drawn. With KB2_WRITE_FIXTURES=1 the test writes the reference
// instead; a failing comparison leaves the drawn picture in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "RendererTestSupport.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "tests/support/PngPictures.h"

using Kb2::Color;
using Kb2::Graphics;
using Kb2::ImageFrame;
using Kb2::SmartPtr;

namespace {

const int kWidth = 160;
const int kHeight = 120;

class PictureTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override { startRenderer(kWidth, kHeight); }

    // 16 x 16: a red-to-green gradient in a disc with a soft edge, a blue
    // cross through it, transparent around.
    SmartPtr<Kb2::Image> makeTestImage()
    {
        SmartPtr<Kb2::Image> image(Kb2::createEmpty(16, 16));
        std::vector<uint32_t> pixels(256);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const float dx = x + 0.5f - 8.0f, dy = y + 0.5f - 8.0f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float coverage = std::min(1.0f, std::max(0.0f, 8.0f - d));
                uint32_t a = static_cast<uint32_t>(coverage * 255.0f + 0.5f);
                uint32_t r = static_cast<uint32_t>(255 - x * 16), g = static_cast<uint32_t>(x * 16), b = 40;
                if (x == 7 || x == 8 || y == 7 || y == 8)
                    r = g = 30, b = 255;
                pixels[y * 16 + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        fill(image->frames[0]->imageData.get(), pixels);
        return image;
    }

    // Settings for drawing a frame at (x, y), everything else default.
    static void place(Graphics& g, ImageFrame* frame, float x, float y)
    {
        g.reset();
        g.setFrame(frame);
        g.setClipRect(0, 0, static_cast<float>(frame->width), static_cast<float>(frame->height));
        g.position = Kb2::Point_t<float>(x, y);
        g.markDirty();
    }
};

} // namespace

TEST_F(PictureTest, SceneMatchesTheReference)
{
    SmartPtr<Kb2::Image> testImage = makeTestImage();
    ImageFrame* frame = testImage->frames[0].get();
    SmartPtr<Graphics> g(renderer->defaultGraphics.get());
    ASSERT_TRUE(g);

    g->begin();
    g->reset();
    g->setColor(Color(0xFF304860u));
    g->beginBatch();

    // A warm bar with the image in blend modes 0 to 6 over it.
    g->setColor(Color(0xFFC0A060u));
    g->drawRect(0, 2, kWidth, 20);
    for (int mode = 0; mode <= 6; ++mode) {
        place(*g, frame, 4.0f + mode * 22.0f, 4.0f);
        g->setBlendMode(mode);
        g->draw();
    }

    // Tinted and scaled up.
    place(*g, frame, 4, 28);
    g->setScale(2.0f);
    g->setColor(Color(0xFF60C0FFu));
    g->draw();

    // Half transparent, rotated about its centre.
    place(*g, frame, 56, 44);
    g->setAnchorPointKind(4);
    g->setScale(2.0f);
    g->setRotation(0.6f);
    g->setAlpha(0.75f);
    g->draw();

    // Scaled up three times and cut by a clip.
    g->pushClip(Kb2::PolygonF(94, 30, 26, 18));
    place(*g, frame, 88, 24);
    g->setScale(3.0f);
    g->draw();
    g->popClip();

    // A rectangle outline and a filled polygon.
    g->reset();
    g->setColor(Color(0xFFFFFF00u));
    g->setClipRect(4, 72, 30, 20);
    g->drawUntexturedPolygon();
    g->reset();
    {
        Kb2::PolygonF pentagon;
        const float xs[5] = {60, 76, 70, 50, 44}, ys[5] = {70, 80, 98, 98, 80};
        for (int i = 0; i < 5; ++i)
            pentagon.points.pushBack(Kb2::PolygonPointF(xs[i], ys[i]));
        pentagon.markDirty();
        g->pushClip(pentagon);
        g->setColor(Color(0xFF20E040u));
        g->drawRect(40, 66, 40, 36);
        g->popClip();
    }

    // An image painted while the frame is drawn, then drawn in it.
    SmartPtr<Kb2::Image> painted(Kb2::createRenderTarget(32, 32, true));
    ASSERT_TRUE(painted);
    {
        SmartPtr<Graphics> inner(Kb2::createGraphics(painted.get()));
        inner->begin();
        inner->setColor(Color(0xFF802040u));
        inner->beginBatch();
        place(*inner, frame, 0, 0);
        inner->setScale(2.0f);
        inner->draw();
        inner->reset();
        inner->setColor(Color(0x80FFFFFFu));
        inner->drawRect(4, 20, 24, 6);
        EXPECT_TRUE(inner->end());
    }
    place(*g, painted->frames[0].get(), 110, 72);
    g->setScale(1.25f);
    g->draw();

    EXPECT_TRUE(g->end());
    g->reset();

    const std::vector<uint32_t> picture = readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight));
    PngTest::expectMatchesReference(picture, kWidth, kHeight, "tests/fixtures/media/scene.png", "scene-drawn.png");
}
