// The drawing context: what a draw emits (nothing at alpha 0, blending for
// translucent colours, texture coordinates for partial and flipped frames),
// the merging of batches, the granting of buffer room, clip stacking, nested
// contexts and the fan-to-list indices.
#include <gtest/gtest.h>

#include "RendererTestSupport.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageDataBufferD3D.h"
#include "engine/media/IndexBufferD3D.h"
#include "engine/media/VertexBufferD3D.h"

using Kb2::Color;
using Kb2::Graphics;
using Kb2::ImageData;
using Kb2::ImageFrame;
using Kb2::SmartPtr;

namespace {

struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class GraphicsTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(32, 32);
        image = renderer->createImage(8, 8);
        frame = new ImageFrame(image.get());
        graphics = new Graphics(nullptr);
    }

    void TearDown() override
    {
        graphics = nullptr;
        frame = nullptr;
        image = nullptr;
        RendererFixture::TearDown();
    }

    // Sets the context up to draw the frame at (x, y).
    void place(ImageFrame* f, float x, float y)
    {
        graphics->setFrame(f);
        graphics->setClipRect(0, 0, static_cast<float>(f->width), static_cast<float>(f->height));
        graphics->position = Kb2::Point_t<float>(x, y);
        graphics->markDirty();
    }

    const Vertex* vertices() const { return static_cast<const Vertex*>(renderer->vertexBuffer->lockedData()); }

    SmartPtr<ImageData> image;
    SmartPtr<ImageFrame> frame;
    SmartPtr<Graphics> graphics;
};

} // namespace

TEST_F(GraphicsTest, AlphaZeroDrawsNothingAndTranslucentColoursBlend)
{
    image->hasAlpha = false;
    graphics->begin();
    place(frame.get(), 2, 2);
    graphics->setAlpha(0.0f);
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 0u);
    graphics->setAlpha(0.001f);
    graphics->draw();
    ASSERT_EQ(graphics->slicesUsed, 1u);
    EXPECT_TRUE(graphics->slices[0].alphaBlend);
    graphics->setAlpha(1.0f);
    graphics->draw();
    ASSERT_EQ(graphics->slicesUsed, 2u);
    EXPECT_FALSE(graphics->slices[1].alphaBlend);
    // A colour pushed on the stack counts too.
    graphics->pushAlpha(0.0f);
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 2u);
    graphics->popColor();
    graphics->end();
}

TEST_F(GraphicsTest, TextureCoordinatesOfWholePartialAndFlippedFrames)
{
    graphics->begin();
    place(frame.get(), 4, 6);
    graphics->draw();
    ASSERT_EQ(graphics->slicesUsed, 1u);
    const Vertex* v = vertices() + graphics->slices[0].firstVertex;
    EXPECT_FLOAT_EQ(v[0].x, 3.5f);
    EXPECT_FLOAT_EQ(v[0].y, 5.5f);
    EXPECT_FLOAT_EQ(v[2].x, 11.5f);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);

    SmartPtr<ImageFrame> part(new ImageFrame(image.get(), 4, 0, 4, 2));
    place(part.get(), 0, 0);
    graphics->setFlipImageHorizontal(true);
    graphics->draw();
    ASSERT_EQ(graphics->slicesUsed, 2u);
    v = vertices() + graphics->slices[1].firstVertex;
    EXPECT_FLOAT_EQ(v[0].u, 1.0f);  // flipped: the left corner shows the right edge
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 0.25f);
    graphics->end();
}

TEST_F(GraphicsTest, BatchesMergeWhileTheirStateIsEqual)
{
    RenderTest::RecordingDevice* device = record();
    graphics->begin();
    place(frame.get(), 0, 0);
    graphics->draw();
    place(frame.get(), 10, 0);
    graphics->draw();
    graphics->end();
    EXPECT_EQ(device->drawCalls, 1);

    device->drawCalls = 0;
    graphics->begin();
    place(frame.get(), 0, 0);
    graphics->draw();
    graphics->setBlendMode(1);
    graphics->draw();
    graphics->setBlendMode(0);
    graphics->draw();
    graphics->end();
    EXPECT_EQ(device->drawCalls, 3);

    device->clears = 0;
    graphics->begin();
    graphics->setColor(Color(0xFF00FF00u));
    graphics->beginBatch();
    graphics->beginBatch();
    graphics->end();
    EXPECT_EQ(device->clears, 1);
}

TEST_F(GraphicsTest, SlicesAreGrantedOnlyWithRoomLeft)
{
    graphics->begin();
    Kb2::VertexBufferD3D* vertices = renderer->vertexBuffer.get();
    Kb2::IndexBufferD3D* indices = renderer->indexBuffer.get();
    place(frame.get(), 0, 0);
    // Exactly enough index room left (6 indices) is refused.
    indices->used = indices->capacity - 6;
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 0u);
    // A quad filling the vertex buffer exactly is granted.
    indices->used = 0;
    vertices->used = vertices->capacity - 4;
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 1u);
    EXPECT_EQ(vertices->used, vertices->capacity);
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 1u);
    graphics->end();
}

TEST_F(GraphicsTest, ClipInsideADisjointClipHidesEverything)
{
    graphics->begin();
    graphics->pushClip(Kb2::PolygonF(0, 0, 10, 10));
    graphics->pushClip(Kb2::PolygonF(20, 20, 5, 5));
    EXPECT_EQ(graphics->clips.back().size(), 0);
    graphics->pushClip(Kb2::PolygonF(0, 0, 32, 32));
    EXPECT_EQ(graphics->clips.back().size(), 0);
    place(frame.get(), 0, 0);
    graphics->draw();
    EXPECT_EQ(graphics->slicesUsed, 0u);
    graphics->popClip();
    graphics->popClip();
    // Inside the first clip: drawn, cut to it.
    place(frame.get(), 6, 6);
    graphics->draw();
    ASSERT_EQ(graphics->slicesUsed, 1u);
    EXPECT_EQ(graphics->slices[0].vertexCount, 4u);
    const Vertex* v = vertices() + graphics->slices[0].firstVertex;
    EXPECT_FLOAT_EQ(v[2].x, 9.5f);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    graphics->end();
}

TEST_F(GraphicsTest, FanIndicesAndNestedContexts)
{
    // A red rectangle, then a nested context painting an image, then a
    // pentagon drawn untextured as a fan turned into a list.
    SmartPtr<Graphics> outer(new Graphics(nullptr));
    outer->begin();
    outer->setColor(Color(0xFFFF0000u));
    outer->drawRect(0, 0, 32, 32);
    ASSERT_EQ(outer->slicesUsed, 1u);

    SmartPtr<Kb2::Image> painted(Kb2::createRenderTarget(8, 8, true));
    ASSERT_TRUE(painted);
    Graphics* inner = Kb2::createGraphics(painted.get());
    ASSERT_NE(inner->target, nullptr);
    inner->begin();
    inner->setColor(Color(0xFF0000FFu));
    inner->drawRect(0, 0, 8, 8);
    const uint32_t innerFirst = inner->slices[0].firstVertex;
    EXPECT_EQ(innerFirst, 4u); // after the outer context's quad
    EXPECT_TRUE(inner->end());
    delete inner;
    // The outer context writes on after the inner one's vertices.
    EXPECT_TRUE(renderer->vertexBuffer->isLocked());
    EXPECT_EQ(renderer->currentTarget, static_cast<Kb2::iRenderTarget*>(
                                           dynamic_cast<Kb2::ImageDataBufferD3D*>(painted->frames[0]->imageData.get())));

    // A pentagon clip inside a filled rectangle: the pentagon is drawn.
    Kb2::PolygonF pentagon;
    const float xs[5] = {16, 26, 22, 10, 6}, ys[5] = {4, 12, 26, 26, 12};
    for (int i = 0; i < 5; ++i)
        pentagon.points.pushBack(Kb2::PolygonPointF(xs[i], ys[i]));
    pentagon.markDirty();
    outer->pushClip(pentagon);
    outer->setColor(Color(0xFF00FF00u));
    outer->drawRect(0, 0, 32, 32);
    outer->popClip();
    ASSERT_EQ(outer->slicesUsed, 2u);
    const Kb2::VertexBufferSlice& fan = outer->slices[1];
    EXPECT_EQ(fan.indexCount, 9u);
    const uint16_t* indices = static_cast<const uint16_t*>(renderer->indexBuffer->lockedData()) + fan.firstIndex;
    const uint16_t f = static_cast<uint16_t>(fan.firstVertex);
    const uint16_t expected[9] = {f, static_cast<uint16_t>(f + 1), static_cast<uint16_t>(f + 2),
                                  f, static_cast<uint16_t>(f + 2), static_cast<uint16_t>(f + 3),
                                  f, static_cast<uint16_t>(f + 3), static_cast<uint16_t>(f + 4)};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(indices[i], expected[i]) << i;
    EXPECT_TRUE(outer->end());
    EXPECT_EQ(renderer->currentTarget, static_cast<Kb2::iRenderTarget*>(renderer->defaultTarget));

    // Both contexts' geometry reached their targets.
    const std::vector<uint32_t> screen = readTarget(renderer->defaultTarget->surface, 32, 32);
    EXPECT_EQ(screen[31 * 32 + 31], 0xFFFF0000u);
    EXPECT_EQ(screen[16 * 32 + 16], 0xFF00FF00u);
    ASSERT_TRUE(painted->frames[0]->imageData->lock(true));
    EXPECT_EQ(*static_cast<uint32_t*>(painted->frames[0]->imageData->bits()), 0xFF0000FFu);
    painted->frames[0]->imageData->unlock();
}

TEST_F(GraphicsTest, DeviceLostWhileAFrameEnds)
{
    // The renderer's own context: the reset that ending the frame starts
    // keeps the context and its target alive.
    Graphics* frameContext = renderer->defaultGraphics.get();
    Kb2::BufferD3D* target = renderer->defaultTarget;
    frameContext->begin();
    frameContext->setColor(Color(0xFF0000FFu));
    frameContext->drawRect(0, 0, 32, 32);
    d3d9TestSetDeviceLost(true);
    EXPECT_FALSE(frameContext->end());
    EXPECT_EQ(renderer->defaultGraphics.get(), frameContext);
    EXPECT_EQ(renderer->defaultTarget, target);

    // As the render task does: a lost device is reset before a frame.
    EXPECT_TRUE(renderer->isDeviceLost());
    EXPECT_EQ(renderer->resetDevice(), Kb2::Renderer::ERROR_RESET_FAILED);
    d3d9TestSetDeviceLost(false);
    EXPECT_EQ(renderer->resetDevice(), Kb2::Renderer::ERROR_NONE);
    EXPECT_EQ(renderer->defaultGraphics.get(), frameContext);
    frameContext->begin();
    frameContext->drawRect(0, 0, 32, 32);
    EXPECT_TRUE(frameContext->end());
    EXPECT_FALSE(renderer->isDeviceLost());
    EXPECT_EQ(readTarget(renderer->defaultTarget->surface, 32, 32)[40], 0xFF0000FFu);
    frameContext->reset();
}
