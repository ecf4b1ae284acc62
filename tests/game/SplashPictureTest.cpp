// The splash picture decoded on a thread: its size from the header, the
// wait only when it would show, the hand-over of a decoding started ahead.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/FileArchive.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Graphics.h"
#include "engine/media/ResourceImage.h"
#include "engine/scene/Sprite.h"
#include "game/hub/SplashPicture.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/support/PngPictures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkingFolder.h"

namespace {

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A picture of width x height whose pixels all differ from their neighbours.
std::string picture(int width, int height)
{
    return PngTest::rgbaPng(width, height, [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40u;
    });
}

class SplashPictureTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(800, 600);
        device = record();
        Kb2::FileArchive::setDefaultFlags(0);
    }
    void TearDown() override
    {
        SplashPicture::dropDecodedAhead();
        RenderTest::RendererFixture::TearDown();
    }
    // Renders the sprite alone; the draw calls it made.
    int drawCalls(Kb2::Sprite* sprite)
    {
        const int before = device->drawCalls;
        Kb2::SmartPtr<Kb2::Graphics> graphics(new Kb2::Graphics(nullptr));
        graphics->begin();
        sprite->render(*graphics);
        graphics->end();
        return device->drawCalls - before;
    }
    RenderTest::RecordingDevice* device = nullptr;
};

TEST_F(SplashPictureTest, TheHeaderGivesTheSizeOfPngPicturesOneImageDataHolds)
{
    TestSupport::TempFolder folder("kb2-splash-");
    const std::string whole = picture(40, 30);
    const struct {
        const char* name;
        std::string bytes;
        bool known;
        int32_t width, height;
    } cases[] = {
        {"small.png", whole, true, 40, 30},
        {"tall.png", picture(2, Kb2::ResourceImage::MAX_IMAGE_DATA_SIDE), true, 2, 1024},
        {"wide.png", picture(Kb2::ResourceImage::MAX_IMAGE_DATA_SIDE + 1, 2), false, 0, 0},
        {"cut.png", whole.substr(0, 20), false, 0, 0},
        {"text.png", "<root/> is no picture", false, 0, 0},
        {"absent.png", std::string(), false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        if (!c.bytes.empty())
            writeBytes(path, c.bytes);
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(SplashPicture::headerSize(path, width, height), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(width, c.width) << c.name;
            EXPECT_EQ(height, c.height) << c.name;
        }
    }
}

TEST_F(SplashPictureTest, APictureDecodedAheadIsWaitedForOnlyWhenItWouldShowAndIsTheOneLoadedAtOnce)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeBytes(folder / "splash/splash1.png", picture(40, 30));
    TestSupport::WorkingFolder cwd(folder.path());
    SplashPicture::decodeAhead("splash/splash1.png");
    Kb2::SmartPtr<SplashPicture> sprite(SplashPicture::create("splash/splash1.png"));
    ASSERT_NE(sprite.get(), nullptr);
    EXPECT_EQ(sprite->pictureWidth(), 40);
    EXPECT_EQ(sprite->pictureHeight(), 30);
    EXPECT_FLOAT_EQ(sprite->width(), 40.0f);
    EXPECT_FLOAT_EQ(sprite->height(), 30.0f);

    // Transparent, it draws nothing and does not wait.
    sprite->setAlpha(0.0f);
    EXPECT_EQ(drawCalls(sprite.get()), 0);
    EXPECT_TRUE(sprite->isDecoding());
    // Once it would show, it waits and draws the picture.
    sprite->setAlpha(0.25f);
    EXPECT_EQ(drawCalls(sprite.get()), 1);
    EXPECT_FALSE(sprite->isDecoding());
    EXPECT_TRUE(sprite->finishDecoding());

    // As a sprite of the picture loaded at once.
    Kb2::SmartPtr<Kb2::ResourceImage> resource(new Kb2::ResourceImage("splash/splash1.png", std::string(), 1));
    resource->load();
    ASSERT_EQ(resource->getStatus(), -1);
    Kb2::SmartPtr<Kb2::Sprite> plain(new Kb2::Sprite(0.0f, 0.0f, resource->firstImage().get()));
    EXPECT_EQ(sprite->frameCount(), plain->frameCount());
    EXPECT_EQ(sprite->frameWidth(), plain->frameWidth());
    EXPECT_EQ(sprite->frameHeight(), plain->frameHeight());
    EXPECT_FLOAT_EQ(sprite->width(), plain->width());
    EXPECT_FLOAT_EQ(sprite->height(), plain->height());
}

TEST_F(SplashPictureTest, OnlyTheFileDecodedAheadIsTakenOverAndOtherFilesDecodeOnTheirOwn)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeBytes(folder / "splash/splash1.png", picture(40, 30));
    writeBytes(folder / "splash/splash2.png", picture(12, 8));
    // A picture whose header is whole but whose data is damaged.
    std::string damaged = picture(20, 10);
    for (std::size_t i = 40; i < damaged.size() - 16; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    writeBytes(folder / "splash/splash3.png", damaged);
    TestSupport::WorkingFolder cwd(folder.path());

    SplashPicture::decodeAhead("splash/splash1.png");
    Kb2::SmartPtr<SplashPicture> second(SplashPicture::create("splash/splash2.png"));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(second->pictureWidth(), 12);
    EXPECT_TRUE(second->finishDecoding());
    EXPECT_EQ(second->frameWidth(), 12);
    // The decoding no sprite took ends with the drop; the file then decodes
    // anew.
    SplashPicture::dropDecodedAhead();
    Kb2::SmartPtr<SplashPicture> first(SplashPicture::create("splash/splash1.png"));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_TRUE(first->finishDecoding());
    EXPECT_EQ(first->frameWidth(), 40);

    // A picture that fails to decode shows nothing.
    Kb2::SmartPtr<SplashPicture> broken(SplashPicture::create("splash/splash3.png"));
    ASSERT_NE(broken.get(), nullptr);
    broken->setAlpha(1.0f);
    EXPECT_EQ(drawCalls(broken.get()), 0);
    EXPECT_FALSE(broken->finishDecoding());
    EXPECT_EQ(broken->image(), nullptr);

    // Files the archive reads, and JPEG files, are left to the caller.
    EXPECT_EQ(SplashPicture::create("splash/splash9.png"), nullptr);
    writeBytes(folder / "splash/splash4.jpg", "\xFF\xD8\xFF\xE0 not decoded here");
    EXPECT_EQ(SplashPicture::create("splash/splash4.jpg"), nullptr);
    Kb2::FileArchive::setDefaultFlags(2);
    EXPECT_EQ(SplashPicture::create("splash/splash1.png"), nullptr);
    Kb2::FileArchive::setDefaultFlags(0);
}

} // namespace
