// Screenshots of the game against reference pictures in
// tests/fixtures/game/ (KB2_WRITE_FIXTURES=1 writes them anew; a picture that
// differs is written to the build folder as "drawn-<name>" for a look).
//
// Under the frame clock (KB2_FRAME_MS) the game draws the same frame every
// time it plays the same input, however fast or busy the machine: what it
// waits for frame by frame from other threads (the loader's sections) it
// waits for within the frame. So the comparison is tight. A pixel counts as
// changed when one of its channels is off by more than NEAR levels (what a
// blend may round differently); a screenshot passes only when no pixel is
// changed. So a button painted out, a caption erased or a box drawn a few
// pixels off is a failure however small it is against the whole picture.
//
// Only where a test compares two different moments of the game is a part
// compared less tightly (Loose): what moves by design between them, such
// as the main menu's looping animations (mainMenuAnimations).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/Screenshot.h"
#include "tests/support/PngPictures.h"

namespace ReferencePicture {

const int WIDTH = 800;
const int HEIGHT = 600;
const int NEAR = 2;

// A screenshot's pixels as A8R8G8B8, alpha opaque.
inline std::vector<uint32_t> pixelsOf(const Screenshot& shot)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < shot.height(); ++y)
        for (int32_t x = 0; x < shot.width(); ++x)
            pixels.push_back(0xFF000000u | shot.rgb(x, y));
    return pixels;
}

// A part of the picture whose pixels may be off by up to `levels` (255: not
// compared); the edges are inside.
struct Loose {
    int left, top, right, bottom;
    int levels;
    bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The main menu's looping animations: the Play button that swells (240 x 52
// at 40, 140, up to 1.06 times about its middle, so its edge reaches from
// x 32.8 to 287.2 and y 138.4 to 193.6), the projector's flickering screen,
// its reels and its beam (not compared, or compared up to the levels given:
// behind a dialog that darkens the menu). They run as long as the menu is
// up, so two moments of one menu differ there.
inline std::vector<Loose> mainMenuAnimations(int levels = 255)
{
    return {{32, 136, 288, 194, levels}, {336, 64, 764, 330, levels}, {338, 286, 762, 414, levels}};
}

// How a picture differs from its reference: the pixels changed (a channel
// off by more than NEAR, or than its loose part allows), the largest
// difference of a changed pixel's channel, and the box around them.
struct Difference {
    int changed = 0;
    int largest = 0;
    int left = WIDTH, top = HEIGHT, right = -1, bottom = -1;

    bool same() const { return changed == 0; }
};

inline Difference compare(const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& expected,
                          const std::vector<Loose>& loose = {})
{
    Difference difference;
    if (drawn.size() != expected.size() || drawn.size() != static_cast<size_t>(WIDTH * HEIGHT)) {
        difference.changed = WIDTH * HEIGHT;
        difference.largest = 255;
        return difference;
    }
    for (size_t i = 0; i < drawn.size(); ++i) {
        int channel = 0;
        for (int shift = 0; shift < 24; shift += 8)
            channel = std::max(channel, std::abs(static_cast<int>((drawn[i] >> shift) & 0xFF) -
                                                 static_cast<int>((expected[i] >> shift) & 0xFF)));
        const int x = static_cast<int>(i % WIDTH);
        const int y = static_cast<int>(i / WIDTH);
        int allowed = NEAR;
        for (const Loose& part : loose)
            if (part.holds(x, y))
                allowed = std::max(allowed, part.levels);
        if (channel <= allowed)
            continue;
        difference.largest = std::max(difference.largest, channel);
        ++difference.changed;
        difference.left = std::min(difference.left, x);
        difference.top = std::min(difference.top, y);
        difference.right = std::max(difference.right, x);
        difference.bottom = std::max(difference.bottom, y);
    }
    return difference;
}

inline std::string describe(const Difference& difference)
{
    if (difference.same())
        return "the same picture";
    return std::to_string(difference.changed) + " pixels changed (at most " + std::to_string(difference.largest) +
           " levels) within x " + std::to_string(difference.left) + "-" + std::to_string(difference.right) + ", y " +
           std::to_string(difference.top) + "-" + std::to_string(difference.bottom);
}

inline std::string fixturePath(const std::string& reference)
{
    return std::string(KB2_SOURCE_DIR) + "/tests/fixtures/game/" + reference;
}

// The reference picture's pixels; false when it cannot be read.
inline bool readReference(const std::string& reference, std::vector<uint32_t>& pixels)
{
    int width = 0, height = 0;
    return PngTest::readPng(fixturePath(reference), pixels, width, height) && width == WIDTH && height == HEIGHT;
}

// The screenshot against the reference picture, tightly but in the loose
// parts.
inline void expectLooksLike(const std::string& shotPath, const std::string& reference,
                            const std::vector<Loose>& loose = {})
{
    Screenshot shot(shotPath);
    ASSERT_EQ(shot.width(), WIDTH) << shotPath;
    ASSERT_EQ(shot.height(), HEIGHT) << shotPath;
    const std::vector<uint32_t> pixels = pixelsOf(shot);
    const std::string path = fixturePath(reference);
    const char* write = std::getenv("KB2_WRITE_FIXTURES");
    if (write && std::string(write) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(PngTest::writePng(path, pixels, WIDTH, HEIGHT));
        return;
    }
    std::vector<uint32_t> expected;
    ASSERT_TRUE(readReference(reference, expected)) << path;
    const Difference difference = compare(pixels, expected, loose);
    if (!difference.same())
        PngTest::writePng(std::string(KB2_BINARY_DIR) + "/drawn-" + reference, pixels, WIDTH, HEIGHT);
    EXPECT_TRUE(difference.same()) << reference << ": " << describe(difference);
}

} // namespace ReferencePicture
