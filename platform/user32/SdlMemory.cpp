#include "platform/user32/SdlMemory.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/kernel32/LargeBlock.h"

namespace {

using kb2layer::LargeBlock;

const size_t kLarge = LargeBlock::kMapped;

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

// A block made ready on a thread of its own. The thread and the taker
// share it; whoever is last gives an untaken block back.
struct PreparedBlock
{
    std::mutex mutex;
    void* block = nullptr;
    size_t bytes = 0;
    bool ready = false;
    bool dropped = false;
};

// The block made ready, if any. Never destroyed, as largeBlocks.
struct PreparedSlot
{
    std::mutex mutex;
    std::shared_ptr<PreparedBlock> prepared;
};

PreparedSlot& preparedSlot()
{
    static PreparedSlot* slot = new PreparedSlot();
    return *slot;
}

// The block made ready, when it is ready and maps at least as many bytes as
// `size` (a full-screen surface's block serves a window's smaller one): cut
// down to the length of `size`, so that it goes back as a block of that size.
void* takePrepared(size_t size)
{
    PreparedSlot& slot = preparedSlot();
    std::shared_ptr<PreparedBlock> prepared;
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        prepared = slot.prepared;
    }
    if (!prepared)
        return nullptr;
    std::lock_guard<std::mutex> lock(prepared->mutex);
    if (!prepared->ready || !prepared->block ||
        LargeBlock::mappedLength(prepared->bytes) < LargeBlock::mappedLength(size))
        return nullptr;
    void* block = prepared->block;
    prepared->block = nullptr;
    LargeBlock::shrink(block, prepared->bytes, size);
    {
        std::lock_guard<std::mutex> global(slot.mutex);
        if (slot.prepared == prepared)
            slot.prepared.reset();
    }
    return block;
}

void* sdlMalloc(size_t size)
{
    if (size < kLarge)
        return std::malloc(size);
    void* block = takePrepared(size);
    if (!block)
        block = LargeBlock::allocate(size);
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

void SdlMemory::prepareBlock(size_t bytes)
{
    if (bytes < kLarge)
        return;
    dropPreparedBlock();
    std::shared_ptr<PreparedBlock> prepared = std::make_shared<PreparedBlock>();
    prepared->bytes = bytes;
    {
        PreparedSlot& slot = preparedSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.prepared = prepared;
    }
    // Detached: a program that ends meanwhile does not wait for it.
    std::thread([prepared] {
        void* block = LargeBlock::allocate(prepared->bytes);
        if (block)
            std::memset(block, 0, prepared->bytes);
        std::lock_guard<std::mutex> lock(prepared->mutex);
        if (prepared->dropped) {
            LargeBlock::release(block, prepared->bytes);
            return;
        }
        prepared->block = block;
        prepared->ready = true;
    }).detach();
}

void SdlMemory::dropPreparedBlock()
{
    std::shared_ptr<PreparedBlock> prepared;
    {
        PreparedSlot& slot = preparedSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        prepared.swap(slot.prepared);
    }
    if (!prepared)
        return;
    std::lock_guard<std::mutex> lock(prepared->mutex);
    prepared->dropped = true;
    if (prepared->block) {
        LargeBlock::release(prepared->block, prepared->bytes);
        prepared->block = nullptr;
    }
}

bool SdlMemory::preparedBlockReady()
{
    std::shared_ptr<PreparedBlock> prepared;
    {
        PreparedSlot& slot = preparedSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        prepared = slot.prepared;
    }
    if (!prepared)
        return false;
    std::lock_guard<std::mutex> lock(prepared->mutex);
    return prepared->ready && prepared->block;
}

void SdlMemory::install()
{
    static std::once_flag once;
    std::call_once(once, [] { SDL_SetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree); });
}
