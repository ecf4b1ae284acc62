// Large zero-filled memory blocks (whole frames, big textures) that cost few
// page faults when first written.
//
// Memory fresh from the system costs a fault on every 4 KB page at its
// first write, and a full frame or texture has hundreds of pages. A block of
// 1 MB or more is mapped on its own, aligned to 2 MB and rounded up to whole
// 2 MB, and the kernel is asked to back it with huge pages, so such a block
// costs a fault per 2 MB instead (where the system does not give huge pages,
// it is ordinary memory). An 800x600 frame is just under 2 MB: rounding it
// up costs 4% more memory and saves some 470 faults. Smaller blocks come
// from the C heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kb2layer {

class LargeBlock
{
public:
    // Blocks of this many bytes or more are mapped on their own.
    static const size_t kMapped = size_t(1) << 20;
    // The bytes such a block maps: whole 2 MB.
    static size_t mappedLength(size_t bytes);

    // A block of `bytes` zero bytes (at least one), aligned for any pixel
    // type; null when memory ran out. Give it back to `release` with the
    // same size.
    static void* allocate(size_t bytes);
    static void release(void* block, size_t bytes);
    // Makes a mapped block of `bytes` one of `fewer` bytes (both mapped
    // sizes), giving back its memory past that; it is then released with
    // `fewer`. A block that maps no more than `fewer` needs stays as it is.
    static void shrink(void* block, size_t bytes, size_t fewer);

    LargeBlock() = default;
    // A block of `count` zero-filled 32-bit pixels.
    explicit LargeBlock(size_t count);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    // Makes the block `count` pixels long. A block of another length is
    // replaced by a new zero-filled one (the old pixels are not kept); one
    // of the same length keeps its pixels. False when memory ran out (the
    // block is then empty).
    bool resize(size_t count);

    uint32_t* data() { return pixels_; }
    const uint32_t* data() const { return pixels_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint32_t& operator[](size_t i) { return pixels_[i]; }
    const uint32_t& operator[](size_t i) const { return pixels_[i]; }

private:
    uint32_t* pixels_ = nullptr;
    size_t count_ = 0;
};

} // namespace kb2layer
