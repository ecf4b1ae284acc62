#include "platform/user32/SdlMemory.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/kernel32/LargeBlock.h"

namespace {

using kb2layer::LargeBlock;

const size_t kLarge = size_t(2) << 20;

struct LargeBlocks
{
    std::mutex mutex;
    std::unordered_map<void*, size_t> sizes;
};

// Never destroyed: SDL may free its blocks while the program ends.
LargeBlocks& largeBlocks()
{
    static LargeBlocks* blocks = new LargeBlocks();
    return *blocks;
}

void* sdlMalloc(size_t size)
{
    if (size < kLarge)
        return std::malloc(size);
    void* block = LargeBlock::allocate(size);
    if (block) {
        LargeBlocks& blocks = largeBlocks();
        std::lock_guard<std::mutex> lock(blocks.mutex);
        blocks.sizes[block] = size;
    }
    return block;
}

void* sdlCalloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    if (count * size < kLarge)
        return std::calloc(count, size);
    return sdlMalloc(count * size); // a large block is zero-filled
}

// The size of one of our large blocks, taken out of the table; false for a
// block of the C heap.
bool takeLarge(void* block, size_t* size)
{
    LargeBlocks& blocks = largeBlocks();
    std::lock_guard<std::mutex> lock(blocks.mutex);
    auto found = blocks.sizes.find(block);
    if (found == blocks.sizes.end())
        return false;
    *size = found->second;
    blocks.sizes.erase(found);
    return true;
}

void sdlFree(void* block)
{
    if (!block)
        return;
    size_t size = 0;
    if (takeLarge(block, &size))
        LargeBlock::release(block, size);
    else
        std::free(block);
}

void* sdlRealloc(void* block, size_t size)
{
    if (!block)
        return sdlMalloc(size);
    size_t old = 0;
    {
        LargeBlocks& blocks = largeBlocks();
        std::lock_guard<std::mutex> lock(blocks.mutex);
        auto found = blocks.sizes.find(block);
        if (found == blocks.sizes.end())
            return std::realloc(block, size);
        old = found->second;
    }
    void* moved = sdlMalloc(size ? size : 1);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, old < size ? old : size);
    sdlFree(block);
    return moved;
}

} // namespace

void SdlMemory::install()
{
    static std::once_flag once;
    std::call_once(once, [] { SDL_SetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree); });
}
