/*
 * Checks LinearStretch against SDL2's SDL_SoftStretchLinear on random ARGB8888 pictures. Drawing
 * the whole target must match SDL's pixels bit for bit. Redrawing only the reach of a changed
 * source box over the old result must give SDL's new picture. Drawing must also clip to the target
 * and write nothing when a size is too small. Each case builds its source with noise(), takes the
 * expected pixels from sdlStretch(), then compares what LinearStretch::draw writes.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/user32/LinearStretch.h"

using kb2layer::LinearStretch;
using kb2layer::StretchRect;

namespace {

// Row-major pixels with no padding, so a row's pitch is width * 4 bytes.
struct Picture {
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

Picture noise(int width, int height, unsigned seed)
{
    // A fixed seed gives the same picture on every run, and each pixel takes all 32 random bits,
    // alpha included.
    std::mt19937 random(seed);
    Picture picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (uint32_t& pixel : picture.pixels)
        pixel = static_cast<uint32_t>(random());
    return picture;
}

// SDL2's own linear stretch of the whole picture.
Picture sdlStretch(Picture& source, int width, int height)
{
    Picture target{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    // The surfaces use the vectors' memory in place, so SDL writes straight into target.pixels,
    // and SDL_FreeSurface leaves that memory to the vectors.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(source.pixels.data(), source.width, source.height, 32,
                                                           source.width * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(target.pixels.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_NE(from, nullptr);
    EXPECT_NE(to, nullptr);
    if (from && to) {
        // Null rectangles stretch the whole source onto the whole target.
        EXPECT_EQ(SDL_SoftStretchLinear(from, nullptr, to, nullptr), 0) << SDL_GetError();
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    return target;
}

struct Sizes {
    int sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Up and down, by whole and odd ratios, the same size, and tiny pictures.
const Sizes SIZES[] = {
    {1024, 768, 1280, 960}, {320, 200, 1024, 768}, {800, 600, 1440, 1080}, {1024, 768, 640, 480},
    {333, 177, 1000, 531},  {64, 64, 64, 64},      {3, 2, 7, 5},          {2, 2, 1, 1},
    {1000, 3, 17, 300},
};

} // namespace

TEST(LinearStretch, GivesSdlsPixelsForTheWholePicture)
{
    for (const Sizes& sizes : SIZES) {
        SCOPED_TRACE(testing::Message() << sizes.sourceWidth << "x" << sizes.sourceHeight << " to "
                                        << sizes.targetWidth << "x" << sizes.targetHeight);
        Picture source = noise(sizes.sourceWidth, sizes.sourceHeight, 7);
        const Picture expected = sdlStretch(source, sizes.targetWidth, sizes.targetHeight);
        LinearStretch stretch(sizes.sourceWidth, sizes.sourceHeight, sizes.targetWidth, sizes.targetHeight);
        ASSERT_TRUE(stretch.valid());
        // Starts at zero, so a pixel that draw skips shows up as a mismatch.
        std::vector<uint32_t> drawn(expected.pixels.size(), 0);
        // Pitches are passed in bytes, not pixels.
        stretch.draw(source.pixels.data(), source.width * 4, drawn.data(), sizes.targetWidth * 4,
                     StretchRect{0, 0, sizes.targetWidth, sizes.targetHeight});
        EXPECT_EQ(drawn, expected.pixels);
    }
}

// A change to a part of the source moves only target pixels inside its
// reach, and drawing just that reach over the old picture gives the new
// whole picture.
TEST(LinearStretch, DrawingTheReachOfAChangeGivesTheWholeNewPicture)
{
    // A seed of its own for choosing the changed boxes, apart from the picture seeds.
    std::mt19937 random(11);
    for (const Sizes& sizes : SIZES) {
        SCOPED_TRACE(testing::Message() << sizes.sourceWidth << "x" << sizes.sourceHeight << " to "
                                        << sizes.targetWidth << "x" << sizes.targetHeight);
        // One stretch serves every round, since reach and draw take the pictures as arguments.
        LinearStretch stretch(sizes.sourceWidth, sizes.sourceHeight, sizes.targetWidth, sizes.targetHeight);
        for (int round = 0; round < 7; ++round) {
            Picture source = noise(sizes.sourceWidth, sizes.sourceHeight, 100 + round);
            const Picture before = sdlStretch(source, sizes.targetWidth, sizes.targetHeight);
            // Rounds 0-3 change a corner pixel each; the rest a random box.
            StretchRect changed;
            if (round < 4) {
                // Round 1 traces as round % 2 = 1 giving x = sourceWidth - 1 and round / 2 = 0
                // giving y = 0, the top-right corner; rounds 0, 2 and 3 take the other three
                // corners.
                changed = StretchRect{round % 2 ? sizes.sourceWidth - 1 : 0, round / 2 ? sizes.sourceHeight - 1 : 0, 1,
                                      1};
            } else {
                changed.x = static_cast<int>(random() % sizes.sourceWidth);
                changed.y = static_cast<int>(random() % sizes.sourceHeight);
                // The width is at least 1 and never runs past the right edge; for x = 998 in a
                // width of 1000, random() % 2 gives a width of 1 or 2.
                changed.width = 1 + static_cast<int>(random() % (sizes.sourceWidth - changed.x));
                changed.height = 1 + static_cast<int>(random() % (sizes.sourceHeight - changed.y));
            }
            for (int y = changed.y; y < changed.y + changed.height; ++y)
                for (int x = changed.x; x < changed.x + changed.width; ++x)
                    source.pixels[static_cast<size_t>(y) * sizes.sourceWidth + x] ^= 0x80FF7F01u;
            const Picture after = sdlStretch(source, sizes.targetWidth, sizes.targetHeight);
            const StretchRect reach = stretch.reach(changed);
            int movedOutside = 0;
            for (int y = 0; y < sizes.targetHeight; ++y) {
                for (int x = 0; x < sizes.targetWidth; ++x) {
                    const size_t at = static_cast<size_t>(y) * sizes.targetWidth + x;
                    const bool inside =
                        x >= reach.x && x < reach.x + reach.width && y >= reach.y && y < reach.y + reach.height;
                    // Counts target pixels outside the reach whose value the change altered.
                    movedOutside += !inside && before.pixels[at] != after.pixels[at];
                }
            }
            EXPECT_EQ(movedOutside, 0) << "round " << round;
            std::vector<uint32_t> drawn = before.pixels;
            // Only the reach is drawn over the old picture, so the result matches only if the
            // reach covers every changed pixel.
            stretch.draw(source.pixels.data(), source.width * 4, drawn.data(), sizes.targetWidth * 4, reach);
            EXPECT_EQ(drawn, after.pixels) << "round " << round;
        }
    }
}

TEST(LinearStretch, DrawsNothingOutsideThePartOrForPicturesTooSmall)
{
    Picture source = noise(40, 30, 3);
    LinearStretch stretch(40, 30, 100, 75);
    const uint32_t mark = 0x12345678u;
    std::vector<uint32_t> drawn(100 * 75, mark);
    // A part reaching past the target's edges is clipped.
    stretch.draw(source.pixels.data(), 40 * 4, drawn.data(), 100 * 4, StretchRect{90, -5, 20, 10});
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
            EXPECT_EQ(drawn[static_cast<size_t>(y) * 100 + x] != mark, x >= 90 && y < 5) << x << "," << y;
    // A change with no width has a reach with no width.
    EXPECT_EQ(stretch.reach(StretchRect{5, 5, 0, 3}).width, 0);

    // A source one pixel wide or high, or a target of zero width or height, gives an invalid
    // stretch.
    const Sizes tooSmall[] = {{1, 30, 10, 10}, {30, 1, 10, 10}, {30, 30, 0, 10}, {30, 30, 10, 0}};
    for (const Sizes& sizes : tooSmall) {
        LinearStretch none(sizes.sourceWidth, sizes.sourceHeight, sizes.targetWidth, sizes.targetHeight);
        EXPECT_FALSE(none.valid());
        EXPECT_EQ(none.reach(StretchRect{0, 0, 1, 1}).width, 0);
        std::vector<uint32_t> untouched(100, mark);
        // Any pixel written would replace a mark.
        none.draw(source.pixels.data(), 40 * 4, untouched.data(), 40, StretchRect{0, 0, 10, 10});
        EXPECT_EQ(untouched, std::vector<uint32_t>(100, mark));
    }
}
