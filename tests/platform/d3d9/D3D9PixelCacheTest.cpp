#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/d3d9/SoftPixelCache.h"

namespace {

using SoftD3D::SoftPixelCache;

bool clear(const uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (pixels[i] != 0)
            return false;
    }
    return true;
}

// A freed block is handed out again for a surface of its length or one up to
// four times shorter, cleared as far as asked, with its real length; a much
// shorter surface gets memory of its own.
TEST(D3D9PixelCache, FreedBlocksServeSurfacesUpToFourTimesShorter)
{
    // Lengths no other test's surfaces have (the cache is the process's).
    const size_t large = 901 * 1000;
    size_t capacity = 0;
    uint32_t* block = SoftPixelCache::acquire(large, &capacity);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(capacity, large);
    EXPECT_TRUE(clear(block, large));
    std::memset(block, 0x5A, large * sizeof(uint32_t));
    SoftPixelCache::release(block, capacity);

    const size_t frame = 900 * 1000;
    size_t frameCapacity = 0;
    uint32_t* again = SoftPixelCache::acquire(frame, &frameCapacity);
    ASSERT_EQ(again, block) << "the kept block is used again";
    EXPECT_EQ(frameCapacity, large);
    EXPECT_TRUE(clear(again, frame));
    again[frameCapacity - 1] = 1; // all of it is usable

    size_t tinyCapacity = 0;
    uint32_t* tiny = SoftPixelCache::acquire(large / 8, &tinyCapacity);
    ASSERT_NE(tiny, nullptr);
    EXPECT_NE(tiny, block);
    EXPECT_GE(tinyCapacity, large / 8);
    EXPECT_TRUE(clear(tiny, large / 8));
    SoftPixelCache::release(tiny, tinyCapacity);
    SoftPixelCache::release(again, frameCapacity);

    size_t tooBigCapacity = 0;
    uint32_t* tooBig = SoftPixelCache::acquire(large * 2, &tooBigCapacity);
    ASSERT_NE(tooBig, nullptr);
    EXPECT_NE(tooBig, block) << "a shorter kept block never serves a longer surface";
    EXPECT_GE(tooBigCapacity, large * 2);
    EXPECT_TRUE(clear(tooBig, large * 2));
    SoftPixelCache::release(tooBig, tooBigCapacity);

    size_t exactCapacity = 0;
    uint32_t* exact = SoftPixelCache::acquire(large, &exactCapacity);
    EXPECT_EQ(exact, block) << "a block of the very length is preferred";
    EXPECT_EQ(exactCapacity, large);
    SoftPixelCache::release(exact, exactCapacity);
}

} // namespace
