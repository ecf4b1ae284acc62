/*
 * Keeps freed pixel blocks so that later requests of a similar size reuse them. acquire takes a
 * cached block or allocates a new one, and release either caches a block or returns it to
 * LargeBlock. Blocks under 64 KiB, or over a quarter of the 64 MiB cap, bypass the cache entirely.
 * The cache drops its oldest blocks once the cap is exceeded, and a reused block is zeroed, so
 * callers get it as zero-filled as a new allocation.
 */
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

uint32_t* SoftPixelCache::acquire(size_t count, size_t* capacity)
{
    // Guards the byte count below from overflowing.
    if (count > SIZE_MAX / sizeof(uint32_t))
        return nullptr;
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes >= kSmallestCached) {
        SoftPixelCache& cache = instance();
        uint32_t* reused = nullptr;
        size_t reusedCount = 0;
        {
            std::lock_guard<std::mutex> lock(cache.mutex_);
            // The block of this length freed last, else the shortest one
            // long enough and at most four times as long.
            size_t best = cache.blocks_.size();
            // Scanning from the back finds the most recently freed exact match first. Otherwise,
            // for 100000 pixels with 120000 and 300000 cached it takes 120000; 500000 would be too
            // long, being over four times as many.
            for (size_t i = cache.blocks_.size(); i-- > 0;) {
                const size_t length = cache.blocks_[i].count;
                if (length == count) {
                    best = i;
                    break;
                }
                if (length > count && length / 4 <= count &&
                    (best == cache.blocks_.size() || length < cache.blocks_[best].count))
                    best = i;
            }
            if (best < cache.blocks_.size()) {
                reused = cache.blocks_[best].pixels;
                reusedCount = cache.blocks_[best].count;
                cache.blocks_.erase(cache.blocks_.begin() + static_cast<std::ptrdiff_t>(best));
                cache.cachedBytes_ -= reusedCount * sizeof(uint32_t);
            }
        }
        if (reused) {
            // Only the requested pixels are zeroed. `capacity` returns the block's real length,
            // which release must be given so its byte accounting stays right.
            std::memset(reused, 0, bytes);
            *capacity = reusedCount;
            return reused;
        }
    }
    uint32_t* made = static_cast<uint32_t*>(kb2layer::LargeBlock::allocate(bytes));
    *capacity = made ? count : 0;
    return made;
}

void SoftPixelCache::release(uint32_t* pixels, size_t count)
{
    if (!pixels)
        return;
    const size_t bytes = count * sizeof(uint32_t);
    // Blocks over 16 MiB are never cached, so a single release never evicts the whole cache.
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
        // Evicts from the front, the oldest block first, until the total is back within 64 MiB.
        while (cache.cachedBytes_ > kMostCachedBytes) {
            dropped.push_back(cache.blocks_.front());
            cache.cachedBytes_ -= cache.blocks_.front().count * sizeof(uint32_t);
            cache.blocks_.erase(cache.blocks_.begin());
        }
    }
    // The dropped blocks are freed after the lock is released, keeping the critical section short.
    for (const Block& block : dropped)
        kb2layer::LargeBlock::release(block.pixels, block.count * sizeof(uint32_t));
}

} // namespace SoftD3D
