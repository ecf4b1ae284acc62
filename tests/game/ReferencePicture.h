// Screenshots of the game against reference pictures in
// tests/fixtures/game/ (KB2_WRITE_FIXTURES=1 writes them anew; a picture that
// differs is written to the build folder as "drawn-<name>" for a look).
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

// A screenshot's pixels as A8R8G8B8, alpha opaque.
inline std::vector<uint32_t> pixelsOf(const Screenshot& shot)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < shot.height(); ++y)
        for (int32_t x = 0; x < shot.width(); ++x)
            pixels.push_back(0xFF000000u | shot.rgb(x, y));
    return pixels;
}

// The screenshot against the reference picture, allowing for what moves
// (the reels, the flicker, the throbbing play button): few pixels far off
// and a small average difference.
inline void expectLooksLike(const std::string& shotPath, const std::string& reference)
{
    Screenshot shot(shotPath);
    ASSERT_EQ(shot.width(), 800) << shotPath;
    ASSERT_EQ(shot.height(), 600) << shotPath;
    const std::vector<uint32_t> pixels = pixelsOf(shot);
    const std::string path = std::string(KB2_SOURCE_DIR) + "/tests/fixtures/game/" + reference;
    const char* write = std::getenv("KB2_WRITE_FIXTURES");
    if (write && std::string(write) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(PngTest::writePng(path, pixels, 800, 600));
        return;
    }
    std::vector<uint32_t> expected;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(path, expected, width, height)) << path;
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);
    long long total = 0;
    int far = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        int difference = 0;
        for (int shift = 0; shift < 24; shift += 8)
            difference = std::max(difference, std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) -
                                                       static_cast<int>((expected[i] >> shift) & 0xFF)));
        total += difference;
        if (difference > 48)
            ++far;
    }
    const double mean = static_cast<double>(total) / static_cast<double>(pixels.size());
    const bool same = far <= static_cast<int>(pixels.size() / 25) && mean <= 10.0;
    if (!same)
        PngTest::writePng(std::string(KB2_BINARY_DIR) + "/drawn-" + reference, pixels, 800, 600);
    EXPECT_LE(far, static_cast<int>(pixels.size() / 25)) << "pixels far off against " << reference;
    EXPECT_LE(mean, 10.0) << "mean difference against " << reference;
}

} // namespace ReferencePicture
