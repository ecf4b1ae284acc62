// The splash's first picture loaded on a thread beside the start-up: taken
// over once, for its own file only, and the same picture as loaded at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/FileArchive.h"
#include "engine/core/SmartPtr.h"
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
std::string distinctPixelsPng(int width, int height)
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
        Kb2::FileArchive::setDefaultFlags(0);
    }
    void TearDown() override
    {
        SplashPicture::dropDecodedAhead();
        RenderTest::RendererFixture::TearDown();
    }
};

TEST_F(SplashPictureTest, APictureLoadedAheadIsTakenOverOnceAndIsTheOneLoadedAtOnce)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeBytes(folder / "splash/splash1.png", distinctPixelsPng(40, 30));
    TestSupport::WorkingFolder cwd(folder.path());
    SplashPicture::decodeAhead("splash/splash1.png");
    Kb2::SmartPtr<Kb2::ResourceImage> ahead = SplashPicture::takeDecodedAhead("splash/splash1.png");
    ASSERT_NE(ahead.get(), nullptr);
    ASSERT_EQ(ahead->getStatus(), -1);
    EXPECT_EQ(SplashPicture::takeDecodedAhead("splash/splash1.png").get(), nullptr) << "handed over once";

    Kb2::SmartPtr<Kb2::ResourceImage> atOnce(new Kb2::ResourceImage("splash/splash1.png", std::string(), 1));
    atOnce->load();
    ASSERT_EQ(atOnce->getStatus(), -1);
    ASSERT_NE(ahead->firstImage().get(), nullptr);
    Kb2::SmartPtr<Kb2::Sprite> shown(new Kb2::Sprite(0.0f, 0.0f, ahead->firstImage().get()));
    Kb2::SmartPtr<Kb2::Sprite> plain(new Kb2::Sprite(0.0f, 0.0f, atOnce->firstImage().get()));
    EXPECT_EQ(shown->frameCount(), plain->frameCount());
    EXPECT_EQ(shown->frameWidth(), 40);
    EXPECT_EQ(shown->frameHeight(), 30);
    EXPECT_EQ(shown->frameWidth(), plain->frameWidth());
    EXPECT_EQ(shown->frameHeight(), plain->frameHeight());
}

TEST_F(SplashPictureTest, OnlyTheFileLoadedAheadIsTakenAndNothingStartsWithoutARendererOrFromTheArchive)
{
    TestSupport::TempFolder folder("kb2-splash-");
    writeBytes(folder / "splash/splash1.png", distinctPixelsPng(40, 30));
    // A picture whose header is whole but whose data is damaged.
    std::string damaged = distinctPixelsPng(20, 10);
    for (std::size_t i = 40; i < damaged.size() - 16; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    writeBytes(folder / "splash/splash3.png", damaged);
    TestSupport::WorkingFolder cwd(folder.path());

    SplashPicture::decodeAhead("splash/splash1.png");
    EXPECT_EQ(SplashPicture::takeDecodedAhead("splash/splash2.png").get(), nullptr);
    // The loading nothing took ends with the drop.
    SplashPicture::dropDecodedAhead();
    EXPECT_EQ(SplashPicture::takeDecodedAhead("splash/splash1.png").get(), nullptr);

    // A picture that fails to load is handed over as failed.
    SplashPicture::decodeAhead("splash/splash3.png");
    Kb2::SmartPtr<Kb2::ResourceImage> broken = SplashPicture::takeDecodedAhead("splash/splash3.png");
    ASSERT_NE(broken.get(), nullptr);
    EXPECT_NE(broken->getStatus(), -1);

    // Files the archive reads are left to the splash.
    Kb2::FileArchive::setDefaultFlags(2);
    SplashPicture::decodeAhead("splash/splash1.png");
    EXPECT_EQ(SplashPicture::takeDecodedAhead("splash/splash1.png").get(), nullptr);
    Kb2::FileArchive::setDefaultFlags(0);
    // Nor is anything started for no file.
    SplashPicture::decodeAhead(std::string());
    EXPECT_EQ(SplashPicture::takeDecodedAhead(std::string()).get(), nullptr);
}

} // namespace
