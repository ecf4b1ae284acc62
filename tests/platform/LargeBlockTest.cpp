#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/kernel32/LargeBlock.h"

namespace {

using kb2layer::LargeBlock;

bool allZero(const void* block, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// Blocks of every kind of size come zero-filled, can be written to their
// last byte and go back; the mapped ones start on a 2 MB boundary.
TEST(LargeBlock, BlocksOfEverySizeAreZeroWritableAndGoBack)
{
    const size_t twoMb = size_t(2) << 20;
    const size_t frame800x600 = 800 * 600 * 4;
    for (size_t bytes : {size_t(0), size_t(1), size_t(4096), LargeBlock::kMapped - 4, LargeBlock::kMapped,
                         frame800x600, twoMb - 4, twoMb, twoMb + 4, 3 * twoMb + 12}) {
        void* block = LargeBlock::allocate(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        const size_t usable = bytes ? bytes : 1;
        EXPECT_TRUE(allZero(block, usable)) << bytes;
        std::memset(block, 0xAB, usable);
        EXPECT_EQ(static_cast<unsigned char*>(block)[usable - 1], 0xAB) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(uint32_t), 0u) << bytes;
        if (bytes >= LargeBlock::kMapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % twoMb, 0u) << bytes;
        }
        LargeBlock::release(block, bytes);
    }
    LargeBlock::release(nullptr, 123); // ignored
}

// A mapped block cut down keeps its first bytes, is writable to its new
// last byte and goes back at its new size; other blocks are left alone.
TEST(LargeBlock, AMappedBlockCutDownKeepsItsStartAndGoesBackAtItsNewSize)
{
    const size_t twoMb = size_t(2) << 20;
    const size_t bytes = 3 * twoMb + 12;
    unsigned char* block = static_cast<unsigned char*>(LargeBlock::allocate(bytes));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[twoMb + 3] = 2;
    const size_t fewer = twoMb + 4;
    LargeBlock::shrink(block, bytes, fewer);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[twoMb + 3], 2);
    block[LargeBlock::mappedLength(fewer) - 1] = 3;
    LargeBlock::release(block, fewer);

    void* small = LargeBlock::allocate(4096);
    LargeBlock::shrink(small, 4096, 100); // not a mapped block: left as it is
    static_cast<unsigned char*>(small)[4095] = 4;
    LargeBlock::release(small, 4096);
}

TEST(LargeBlock, ResizeKeepsPixelsOnlyAtTheSameLength)
{
    const size_t frame = 1024 * 768; // 3 MB of pixels
    LargeBlock block(frame);
    ASSERT_EQ(block.size(), frame);
    ASSERT_FALSE(block.empty());
    block[0] = 7;
    block[frame - 1] = 9;
    ASSERT_TRUE(block.resize(frame));
    EXPECT_EQ(block[0], 7u);
    EXPECT_EQ(block[frame - 1], 9u);

    ASSERT_TRUE(block.resize(16));
    EXPECT_EQ(block.size(), 16u);
    EXPECT_TRUE(allZero(block.data(), 16 * sizeof(uint32_t))) << "a new length is a new, clear block";

    LargeBlock moved(std::move(block));
    EXPECT_EQ(moved.size(), 16u);
    EXPECT_TRUE(block.empty());
    block = std::move(moved);
    EXPECT_EQ(block.size(), 16u);

    ASSERT_TRUE(block.resize(0));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_FALSE(block.resize(SIZE_MAX / 2)) << "more than there can be";
    EXPECT_TRUE(block.empty());
}

} // namespace
