// Device resources: the lock counter, blank managed images, render-target
// images with their system-memory copy (across a device reset too), and
// the shared vertex and index buffers.
#include <gtest/gtest.h>

#include "RendererTestSupport.h"
#include "engine/media/ImageDataBufferD3D.h"
#include "engine/media/IndexBufferD3D.h"
#include "engine/media/VertexBufferD3D.h"

using Kb2::ImageData;
using Kb2::SmartPtr;

namespace {

// Each test starts with a 16 by 16 renderer.
class ResourcesTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override { startRenderer(16, 16); }
};

} // namespace

TEST_F(ResourcesTest, LockCounting)
{
    SmartPtr<ImageData> image(renderer->createImage(4, 4));
    ASSERT_TRUE(image);
    // Writing while read-locked fails.
    ASSERT_TRUE(image->lock(true));
    // Asking for a write lock while a read lock is held is refused, and the held lock is left as
    // it was.
    EXPECT_FALSE(image->lock(false));
    EXPECT_TRUE(image->unlock());
    EXPECT_FALSE(image->locked);

    // Reading while write-locked counts; only the last unlock unlocks.
    ASSERT_TRUE(image->lock(false));
    ASSERT_TRUE(image->lock(true));
    // A read lock taken on top of a write lock is counted, so the image needs two unlocks.
    EXPECT_EQ(image->lockCount, 2);
    image->unlock();
    EXPECT_TRUE(image->locked);
    // bits() stays valid until lockCount falls to zero and is null afterwards.
    EXPECT_NE(image->bits(), nullptr);
    image->unlock();
    EXPECT_FALSE(image->locked);
    EXPECT_EQ(image->bits(), nullptr);
}

TEST_F(ResourcesTest, BlankImageIsTransparentWhiteWithItsPadding)
{
    // With power-of-two textures on, the width 300 is rounded up to 512 and the height 100 to 128.
    renderer->powerOfTwoTextures = true;
    SmartPtr<ImageData> image(renderer->createImage(300, 100));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->textureWidth, 512);
    EXPECT_EQ(image->textureHeight, 128);
    // The scales are the used share of the texture: 300 / 512 = 0.5859375 and 100 / 128 = 0.78125.
    EXPECT_FLOAT_EQ(image->uScale, 0.5859375f);
    EXPECT_FLOAT_EQ(image->vScale, 0.78125f);
    EXPECT_TRUE(image->managed);
    ASSERT_TRUE(image->lock(true));
    // Rows are stepped by pitch rather than by width times four bytes, and the check covers the
    // padding outside the 300 by 100 image too.
    for (int y = 0; y < image->textureHeight; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(image->bits()) + y * image->pitch);
        for (int x = 0; x < image->textureWidth; ++x)
            ASSERT_EQ(row[x], 0x00FFFFFFu) << x << "," << y;
    }
    image->unlock();
}

TEST_F(ResourcesTest, RenderTargetImageKeepsItsPixelsAcrossAReset)
{
    SmartPtr<ImageData> image(renderer->createRenderTarget(8, 8, true));
    ASSERT_TRUE(image);
    // A render-target image is not managed, so after a reset its pixels can only come back from
    // the system-memory copy.
    EXPECT_FALSE(image->managed);
    // Pixels written through a lock reach the render target.
    ASSERT_TRUE(image->lock(false));
    for (int y = 0; y < 8; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->bits()) + y * image->pitch);
        // Each pixel is opaque, with x * 16 + y in its low byte, so every pixel of the 8 by 8
        // image gets its own value.
        for (int x = 0; x < 8; ++x)
            row[x] = 0xFF000000u | static_cast<uint32_t>(x * 16 + y);
    }
    image->unlock();
    Kb2::ImageDataBufferD3D* buffer = dynamic_cast<Kb2::ImageDataBufferD3D*>(image.get());
    ASSERT_NE(buffer, nullptr);
    std::vector<uint32_t> before = readTarget(buffer->surface, 8, 8, D3DFMT_A8R8G8B8);
    ASSERT_EQ(before.size(), 64u);
    // Index 8 * 3 + 5 is x = 5, y = 3, so the low byte is 5 * 16 + 3 = 83 = 0x53.
    EXPECT_EQ(before[8 * 3 + 5], 0xFF000053u);

    // checkDevice sees the simulated loss, and the reset then runs on a device that is no longer
    // lost.
    d3d9TestSetDeviceLost(true);
    renderer->checkDevice();
    d3d9TestSetDeviceLost(false);
    ASSERT_EQ(renderer->resetDevice(), 0);
    EXPECT_TRUE(image->contentLost);
    // The reset drops the render-target surface and marks the content as lost.
    EXPECT_EQ(buffer->surface, nullptr);

    // Used again as a texture, it comes back with the same pixels.
    ASSERT_NE(buffer->texture(), nullptr);
    // Asking for the texture rebuilds the surface, and the readback matches the pixels written
    // before the reset.
    EXPECT_FALSE(image->contentLost);
    EXPECT_EQ(readTarget(buffer->surface, 8, 8, D3DFMT_A8R8G8B8), before);
}

TEST_F(ResourcesTest, SharedBuffersLockAndCount)
{
    Kb2::VertexBufferD3D* vertices = renderer->vertexBuffer.get();
    Kb2::IndexBufferD3D* indices = renderer->indexBuffer.get();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // The renderer owns one vertex buffer and one index buffer, which every draw shares.
    EXPECT_EQ(vertices->capacity, 40000u);
    EXPECT_EQ(indices->capacity, 60000u);

    ASSERT_TRUE(vertices->lock(true));
    // used counts the vertices written; it is set by hand here so that the two kinds of lock can
    // be told apart.
    vertices->used = 10;
    vertices->unlock();
    // A keeping lock leaves the count, a discarding one starts afresh.
    ASSERT_TRUE(vertices->lock(false));
    EXPECT_EQ(vertices->used, 10u);
    vertices->unlock();
    ASSERT_TRUE(vertices->lock(true));
    EXPECT_EQ(vertices->used, 0u);
    vertices->unlock();

    ASSERT_TRUE(indices->lock(true));
    // Unlike image locks, a second lock on the index buffer is refused, and an unlock with no lock
    // held returns false.
    EXPECT_FALSE(indices->lock(true));
    EXPECT_TRUE(indices->unlock());
    EXPECT_FALSE(indices->unlock());

    // A lost device refuses the vertex buffer.
    d3d9TestSetDeviceLost(true);
    EXPECT_FALSE(vertices->lock(true));
    // The loss flag is cleared again before the test ends.
    d3d9TestSetDeviceLost(false);
}

TEST_F(ResourcesTest, BackBufferCopyBecomesATexture)
{
    renderer->clear(Kb2::Color(0xFF336699u));
    SmartPtr<ImageData> copy(renderer->captureBackBuffer());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->lock(true));
    // ORing in the alpha byte makes the check ignore whatever alpha the copy holds.
    EXPECT_EQ(*static_cast<uint32_t*>(copy->bits()) | 0xFF000000u, 0xFF336699u);
    copy->unlock();
    Kb2::ImageDataBufferD3D* buffer = dynamic_cast<Kb2::ImageDataBufferD3D*>(copy.get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer->texture(), nullptr);
    // The captured copy is 16 by 16 like the back buffer, and pixel 5 of its surface holds the
    // clear colour too.
    EXPECT_EQ(readTarget(buffer->surface, 16, 16)[5] | 0xFF000000u, 0xFF336699u);
}
