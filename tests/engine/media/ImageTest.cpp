// Images and the image manager: grid cutting, frames from descriptions,
// first-frame helpers, channel copies, and the manager's release of unused
// render-target images.
#include <gtest/gtest.h>

#include "RendererTestSupport.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ImageDataBufferD3D.h"

using Kb2::Image;
using Kb2::ImageData;
using Kb2::ImageFrame;
using Kb2::PropertyNode;
using Kb2::PropertyValue;
using Kb2::SmartPtr;

namespace {

// Each test starts its own 16 x 16 renderer, so image data created here comes from a live device.
class ImageTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override { startRenderer(16, 16); }

    // Builds an "image" description node with one property value per name/value pair. An empty
    // list gives a node with no values, which the constructor under test treats as a single
    // whole-image frame.
    static SmartPtr<PropertyNode> node(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        SmartPtr<PropertyNode> n(new PropertyNode("image", ""));
        for (const auto& v : values)
            n->setProperty(new PropertyValue(v.first, v.second, true));
        return n;
    }
};

} // namespace

TEST_F(ImageTest, GridCutsRowsAndColumns)
{
    // A 300 x 300 picture cut into 3 columns with 7 frames gives 100 x 100 cells. Frame index i
    // sits in row i / 3 and column i % 3.
    SmartPtr<ImageData> data(renderer->createImage(300, 300));
    SmartPtr<Image> image(new Image(data.get(), 3, 7));
    ASSERT_EQ(image->frames.size(), 7);
    EXPECT_EQ(image->columnCount, 3);
    for (const auto& frame : image->frames) {
        EXPECT_EQ(frame->width, 100);
        EXPECT_EQ(frame->height, 100);
    }
    // Frame 6 is the first cell of the third row. Its x is 0, its y is 200 and its v is 200 / 300.
    ImageFrame* seventh = image->frames[6].get();
    EXPECT_EQ(seventh->x, 0);
    EXPECT_EQ(seventh->y, 200);
    EXPECT_FLOAT_EQ(seventh->v, 200.0f / 300.0f);
    // Frame 5 is the last cell of the second row. It starts at u 200 / 300 and spans du 100 / 300.
    EXPECT_FLOAT_EQ(image->frames[5]->u, 200.0f / 300.0f);
    EXPECT_FLOAT_EQ(image->frames[5]->du, 100.0f / 300.0f);

    // With no image data the image has no first frame. A context made for it has no target.
    // createGraphics hands back a raw pointer, so it is deleted here.
    SmartPtr<Image> none(new Image(nullptr, 1, 1));
    EXPECT_EQ(Kb2::firstFrame(none.get()), nullptr);
    Kb2::Graphics* targetless = Kb2::createGraphics(none.get());
    EXPECT_EQ(targetless->target, nullptr);
    delete targetless;
}

TEST_F(ImageTest, FramesFromDescriptions)
{
    // The 120 x 60 picture checks how the description keys combine. Six frames in 2 rows gives 3
    // columns of 40. Two rows of 4 columns gives 8 frames of 30. No keys gives one 120-wide frame.
    // A 60-wide rectangle in 2 columns gives frames 30 wide.
    SmartPtr<ImageData> data(renderer->createImage(120, 60));
    struct Case {
        const char* name;
        SmartPtr<PropertyNode> description;
        int frames;
        int columns;
        int frameWidth;
    };
    const Case cases[] = {
        {"framecount with rowcount", node({{"framecount", "6"}, {"rowcount", "2"}}), 6, 3, 40},
        {"rowcount with columncount", node({{"rowcount", "2"}, {"columncount", "4"}}), 8, 4, 30},
        {"nothing: one frame", node({}), 1, 1, 120},
        {"a given rectangle", node({{"x", "10"}, {"width", "60"}, {"height", "30"}, {"columncount", "2"},
                                    {"framecount", "2"}}),
         2, 2, 30},
    };
    for (const Case& c : cases) {
        SmartPtr<Image> image(new Image(c.description.get(), data.get()));
        EXPECT_EQ(image->frames.size(), c.frames) << c.name;
        EXPECT_EQ(image->columnCount, c.columns) << c.name;
        // The guard keeps a case that yields no frames from indexing an empty list.
        if (!image->frames.empty()) {
            EXPECT_EQ(image->frames[0]->width, c.frameWidth) << c.name;
        }
    }

    // An explicit frame list: edges placed with maxx/maxy, offsets.
    SmartPtr<PropertyNode> description(new PropertyNode("image", ""));
    // Two explicitly listed frames. The first is placed by its right edge: maxx 100 minus width 30
    // puts x at 70, and its offsetx carries through as 2.5. The second uses negative sizes with
    // minx and maxy and is expected at (70, 60). Listed frames report one column.
    Kb2::PropertyVector* frames = new Kb2::PropertyVector("frames");
    description->setProperty(frames);
    PropertyNode* first = new PropertyNode("", "");
    first->setProperty(new PropertyValue("maxx", "100", true));
    first->setProperty(new PropertyValue("width", "30", true));
    first->setProperty(new PropertyValue("height", "20", true));
    first->setProperty(new PropertyValue("offsetx", "2.5", true));
    frames->add(first);
    PropertyNode* second = new PropertyNode("", "");
    second->setProperty(new PropertyValue("maxy", "60", true));
    second->setProperty(new PropertyValue("height", "-10", true));
    second->setProperty(new PropertyValue("minx", "50", true));
    second->setProperty(new PropertyValue("width", "-20", true));
    frames->add(second);
    SmartPtr<Image> listed(new Image(description.get(), data.get()));
    ASSERT_EQ(listed->frames.size(), 2);
    EXPECT_EQ(listed->frames[0]->x, 70);
    EXPECT_EQ(listed->frames[0]->y, 0);
    EXPECT_FLOAT_EQ(listed->frames[0]->offset.x, 2.5f);
    EXPECT_EQ(listed->frames[1]->x, 70);
    EXPECT_EQ(listed->frames[1]->y, 60);
    EXPECT_EQ(listed->columnCount, 1);
}

TEST_F(ImageTest, CopyAndFillChannelsKeepTheOtherChannels)
{
    SmartPtr<ImageData> sourceData(renderer->createImage(5, 3));
    SmartPtr<ImageData> targetData(renderer->createImage(7, 3));
    // Each pixel's low byte is its index, so a result shows which store each byte came from. The
    // source pixels are 0x11223300 + i and the target pixels are 0xAABBCC00 + i.
    std::vector<uint32_t> source(15), target(21);
    for (int i = 0; i < 15; ++i)
        source[i] = 0x11223300u + static_cast<uint32_t>(i);
    for (int i = 0; i < 21; ++i)
        target[i] = 0xAABBCC00u + static_cast<uint32_t>(i);
    fill(sourceData.get(), source);
    fill(targetData.get(), target);
    SmartPtr<ImageFrame> from(new ImageFrame(sourceData.get()));
    SmartPtr<ImageFrame> to(new ImageFrame(targetData.get()));
    // The shared size is 5 x 3 (odd width): alpha and blue copied.
    Kb2::copyChannels(from.get(), to.get(), Kb2::CHANNEL_ALPHA | Kb2::CHANNEL_BLUE);
    ASSERT_TRUE(targetData->lock(true));
    // Rows are reached through the pitch rather than the width, because a locked row may be longer
    // than its pixels.
    auto at = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(targetData->bits()) + y * targetData->pitch)[x];
    };
    // At (0, 0) alpha 0x11 and blue 0x00 come from the source, while red 0xBB and green 0xCC stay
    // from the target. At (4, 2) the source index is 2 * 5 + 4 = 14, and that becomes the blue
    // byte.
    EXPECT_EQ(at(0, 0), 0x11BBCC00u);
    EXPECT_EQ(at(4, 2), 0x11BBCC00u + 14);
    // Column 5 lies past the 5-pixel shared width, so target index 2 * 7 + 5 = 19 is untouched.
    EXPECT_EQ(at(5, 2), 0xAABBCC00u + 19); // outside the shared size
    targetData->unlock();

    // A block larger than the frames stays inside the pixel stores.
    Kb2::copyChannels(from.get(), Kb2::CHANNEL_RED, 500, 500, to.get());
    Kb2::fillChannels(to.get(), 3, 1, Kb2::CHANNEL_RED | Kb2::CHANNEL_GREEN);
    ASSERT_TRUE(targetData->lock(true));
    EXPECT_EQ(at(2, 0), 0x11695A00u + 2);
    // At (3, 0) red 0x22 now comes from the source, on top of the earlier alpha and blue copy,
    // while green 0xCC is still the target's.
    EXPECT_EQ(at(3, 0), 0x1122CC00u + 3);
    targetData->unlock();
}

TEST_F(ImageTest, ManagerReleasesUnusedRenderTargetsOnly)
{
    // Plain images land in the manager's managed list and render targets in its unmanaged list.
    // Only the latter are released when unused.
    Kb2::ImageManager* manager = Kb2::ImageManager::getInstance();
    setTime(1000);
    SmartPtr<ImageData> managed(renderer->createImage(8, 8));
    SmartPtr<ImageData> target(renderer->createRenderTarget(8, 8, true));
    EXPECT_TRUE(manager->managedList().contains(managed.get()));
    EXPECT_TRUE(manager->unmanagedList().contains(target.get()));

    // The release age is exclusive. A target last used at 1000 is kept at 1500 and let go at 1501,
    // while the managed image is never touched.
    setTime(1500);
    manager->tick(16);
    EXPECT_FALSE(target->contentLost); // exactly 500 ms: kept
    setTime(1501);
    manager->tick(16);
    EXPECT_TRUE(target->contentLost);
    EXPECT_FALSE(managed->contentLost);

    // Drawn with again, it comes back.
    Kb2::ImageDataBufferD3D* buffer = dynamic_cast<Kb2::ImageDataBufferD3D*>(target.get());
    ASSERT_NE(buffer, nullptr);
    // Binding the lost target as a texture brings back its surface, clears contentLost and stamps
    // lastUse with the current time.
    renderer->setTexture(target.get());
    EXPECT_FALSE(target->contentLost);
    EXPECT_NE(buffer->surface, nullptr);
    EXPECT_EQ(target->lastUse, 1501);

    // Even a very long idle time never releases a managed image.
    setTime(1000000);
    manager->tick(16);
    EXPECT_FALSE(managed->contentLost);

    // The raw pointer is kept only to check the list after the last reference is dropped.
    // Destroying the image takes it out of the unmanaged list.
    ImageData* raw = target.get();
    target = nullptr;
    EXPECT_FALSE(manager->unmanagedList().contains(raw));
}

TEST_F(ImageTest, TextureUseIsStampedOnEveryDraw)
{
    Kb2::ImageManager* manager = Kb2::ImageManager::getInstance();
    setTime(0);
    // Twenty frames 100 ms apart reach 2000 ms. That is far past the 500 ms limit, so the target
    // survives only if each drawBatch stamps its use even when the texture is already bound.
    SmartPtr<ImageData> target(renderer->createRenderTarget(8, 8, true));
    Kb2::VertexBufferSlice slice;
    slice.texture = target.get();
    slice.vertexCount = 3;
    slice.indexCount = 3;
    // The texture stays bound frame after frame; each draw counts as a use.
    for (int64_t t = 100; t <= 2000; t += 100) {
        setTime(t);
        renderer->beginScene();
        renderer->drawBatch(slice);
        renderer->endScene();
        manager->tick(100);
        ASSERT_FALSE(target->contentLost) << t;
    }
}
