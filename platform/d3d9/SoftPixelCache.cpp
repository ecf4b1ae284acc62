#include "platform/d3d9/SoftPixelCache.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel32/LargeBlock.h"

namespace SoftD3D {

namespace {

// Blocks below this size come from malloc's own free lists cheaply enough.
const size_t kSmallestCached = 64 * 1024;
// At most this much freed pixel memory is kept.
const size_t kMostCachedBytes = 64 * 1024 * 1024;

} // namespace

SoftPixelCache& SoftPixelCache::instance()
{
    // Never destroyed: surfaces may be freed while the program ends.
    static SoftPixelCache* cache = new SoftPixelCache();
    return *cache;
}

uint32_t* SoftPixelCache::acquire(size_t count)
{
    if (count > SIZE_MAX / sizeof(uint32_t))
        return nullptr;
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes >= kSmallestCached) {
        SoftPixelCache& cache = instance();
        uint32_t* reused = nullptr;
        {
            std::lock_guard<std::mutex> lock(cache.mutex_);
            for (size_t i = cache.blocks_.size(); i-- > 0;) {
                if (cache.blocks_[i].count == count) {
                    reused = cache.blocks_[i].pixels;
                    cache.blocks_.erase(cache.blocks_.begin() + static_cast<std::ptrdiff_t>(i));
                    cache.cachedBytes_ -= bytes;
                    break;
                }
            }
        }
        if (reused) {
            std::memset(reused, 0, bytes);
            return reused;
        }
    }
    return static_cast<uint32_t*>(kb2layer::LargeBlock::allocate(bytes));
}

void SoftPixelCache::release(uint32_t* pixels, size_t count)
{
    if (!pixels)
        return;
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes < kSmallestCached || bytes > kMostCachedBytes / 4) {
        kb2layer::LargeBlock::release(pixels, bytes);
        return;
    }
    std::vector<Block> dropped;
    {
        SoftPixelCache& cache = instance();
        std::lock_guard<std::mutex> lock(cache.mutex_);
        cache.blocks_.push_back(Block{pixels, count});
        cache.cachedBytes_ += bytes;
        while (cache.cachedBytes_ > kMostCachedBytes) {
            dropped.push_back(cache.blocks_.front());
            cache.cachedBytes_ -= cache.blocks_.front().count * sizeof(uint32_t);
            cache.blocks_.erase(cache.blocks_.begin());
        }
    }
    for (const Block& block : dropped)
        kb2layer::LargeBlock::release(block.pixels, block.count * sizeof(uint32_t));
}

} // namespace SoftD3D
