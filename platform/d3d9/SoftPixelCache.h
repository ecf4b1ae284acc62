// Pixel memory for the software device's surfaces, with the blocks of freed
// surfaces kept for a while: a texture made again soon after one of its size
// went away (a section unloaded and loaded, a frame's worth of glyphs) reuses
// memory the process already has, instead of memory fresh from the system,
// whose every page costs a fault when first written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace SoftD3D {

class SoftPixelCache
{
public:
    // A block of at least `count` pixels, the first `count` of them 0; null
    // when memory ran out. `capacity` gets the block's real length: a kept
    // block up to four times the length asked for may be handed out, since
    // its memory is already there and costs no page faults.
    static uint32_t* acquire(size_t count, size_t* capacity);
    // Gives a block from acquire back, with the capacity acquire gave (null
    // is ignored).
    static void release(uint32_t* pixels, size_t capacity);

private:
    struct Block
    {
        uint32_t* pixels;
        size_t count;
    };

    static SoftPixelCache& instance();

    std::mutex mutex_;
    std::vector<Block> blocks_; // oldest first
    size_t cachedBytes_ = 0;
};

} // namespace SoftD3D
