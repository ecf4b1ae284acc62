#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/user32/SdlMemory.h"

namespace {

// With the window layer's memory functions, SDL's blocks of every size work
// as the C heap's do: large ones zero-filled by calloc, kept across realloc
// in both directions, and freed.
TEST(SdlMemory, BlocksOfEverySizeBehaveAsTheHeapsDo)
{
    void* before = SDL_malloc(64); // made before: still freed right
    SdlMemory::install();
    SdlMemory::install(); // once is enough; again changes nothing

    const size_t large = size_t(3) << 20;
    unsigned char* block = static_cast<unsigned char*>(SDL_calloc(large, 1));
    ASSERT_NE(block, nullptr);
    bool zero = true;
    for (size_t i = 0; i < large; i += 4093)
        zero = zero && block[i] == 0;
    EXPECT_TRUE(zero);
    std::memset(block, 0x3C, large);

    block = static_cast<unsigned char*>(SDL_realloc(block, large * 2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0x3C);
    EXPECT_EQ(block[large - 1], 0x3C) << "grown, the old bytes stay";
    block[large * 2 - 1] = 1;

    block = static_cast<unsigned char*>(SDL_realloc(block, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[99], 0x3C) << "shrunk below the large size, the bytes that fit stay";
    block = static_cast<unsigned char*>(SDL_realloc(block, large));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[50], 0x3C);
    SDL_free(block);

    void* small = SDL_malloc(1000);
    ASSERT_NE(small, nullptr);
    small = SDL_realloc(small, 2000);
    ASSERT_NE(small, nullptr);
    SDL_free(small);
    SDL_free(before);
    SDL_free(nullptr);
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 2, 4), nullptr) << "a size that overflows";

    // A surface as large as a window's goes through them too.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    static_cast<uint32_t*>(surface->pixels)[1024 * 768 - 1] = 7;
    SDL_FreeSurface(surface);
}

// Waits (without a time limit of its own: the test's guard ends a hang)
// until the block made ready can be taken.
void waitForPreparedBlock()
{
    while (!SdlMemory::preparedBlockReady())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A block made ready beforehand is what SDL's next block of its size gets,
// zero-filled like a fresh one; a block of another size is not served from
// it, and one dropped, taken or not, is gone.
TEST(SdlMemory, ABlockMadeReadyServesTheNextBlockOfItsSize)
{
    SdlMemory::install();
    const size_t surfaceBytes = size_t(1024) * 768 * 4;
    SdlMemory::prepareBlock(surfaceBytes);
    waitForPreparedBlock();
    void* other = SDL_malloc(surfaceBytes * 3);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(SdlMemory::preparedBlockReady()) << "a block of another size is made anew";
    SDL_free(other);

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(SdlMemory::preparedBlockReady()) << "the surface took it";
    const uint32_t* pixels = static_cast<const uint32_t*>(surface->pixels);
    bool zero = true;
    for (size_t i = 0; i < size_t(1024) * 768; i += 997)
        zero = zero && pixels[i] == 0;
    EXPECT_TRUE(zero);
    static_cast<uint32_t*>(surface->pixels)[1024 * 768 - 1] = 7;
    SDL_FreeSurface(surface);

    // A window's surface smaller than the desktop's takes its block too.
    SdlMemory::prepareBlock(surfaceBytes);
    waitForPreparedBlock();
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(SdlMemory::preparedBlockReady()) << "the smaller surface took it";
    const uint32_t* windowPixels = static_cast<const uint32_t*>(window->pixels);
    zero = true;
    for (size_t i = 0; i < size_t(800) * 600; i += 997)
        zero = zero && windowPixels[i] == 0;
    EXPECT_TRUE(zero);
    static_cast<uint32_t*>(window->pixels)[800 * 600 - 1] = 7;
    SDL_FreeSurface(window);

    // Dropped once ready, or while it is still being made: nothing is left
    // to take, and a later block is made anew.
    SdlMemory::prepareBlock(surfaceBytes);
    waitForPreparedBlock();
    SdlMemory::dropPreparedBlock();
    EXPECT_FALSE(SdlMemory::preparedBlockReady());
    SdlMemory::prepareBlock(surfaceBytes);
    SdlMemory::dropPreparedBlock();
    EXPECT_FALSE(SdlMemory::preparedBlockReady());
    unsigned char* fresh = static_cast<unsigned char*>(SDL_calloc(surfaceBytes, 1));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[surfaceBytes - 1], 0);
    SDL_free(fresh);
    // A small block is never made ready.
    SdlMemory::prepareBlock(1000);
    EXPECT_FALSE(SdlMemory::preparedBlockReady());
}

} // namespace
