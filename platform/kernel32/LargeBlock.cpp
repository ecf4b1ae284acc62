/*
 * Allocates the zero-filled memory behind LargeBlock. Requests under kMapped (1 MB) go to calloc.
 * Larger ones are anonymous mmap ranges aligned to 2 MB, with a huge-page hint. release and shrink
 * choose free or munmap, and the mapped length, from the byte count they are given, so that count
 * must match the one used at allocation. The LargeBlock object owns one such block of 32-bit
 * pixels and frees it on destruction, move-assignment and resize.
 */
#include "platform/kernel32/LargeBlock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <utility>

namespace kb2layer {

namespace {

// 2 MB, the huge page size that mapped blocks are aligned and rounded to.
const size_t kHugePage = size_t(2) << 20;

} // namespace

size_t LargeBlock::mappedLength(size_t bytes)
{
    // Example: an 800x600 frame is 1,920,000 bytes, and (1,920,000 + 2,097,151) / 2,097,152 = 1,
    // giving 2,097,152 bytes.
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void* LargeBlock::allocate(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kMapped)
        return std::calloc(bytes, 1);
    // Keeps length + kHugePage below from overflowing size_t.
    if (bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    // Mapped with room to spare, then trimmed to a 2 MB aligned range.
    const size_t length = mappedLength(bytes);
    // One extra 2 MB is mapped so that a 2 MB aligned start with length bytes after it always fits
    // inside.
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    const size_t head = aligned - start;
    // The head and tail together are always exactly the extra 2 MB. An already aligned start gives
    // head 0 and trims the whole spare 2 MB from the end.
    const size_t tail = kHugePage - head;
    if (head)
        munmap(mapped, head);
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint; its result is ignored, and the block works as ordinary pages if it fails.
    madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

void LargeBlock::release(void* block, size_t bytes)
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
    if (bytes < kMapped) {
        std::free(block);
        return;
    }
    // The mapped length is recomputed from bytes, so a size other than the allocation's would
    // unmap the wrong range.
    munmap(block, mappedLength(bytes));
}

void LargeBlock::shrink(void* block, size_t bytes, size_t fewer)
{
    // Heap blocks cannot be trimmed, so shrink leaves them alone.
    if (!block || bytes < kMapped || fewer < kMapped)
        return;
    const size_t kept = mappedLength(fewer);
    const size_t mapped = mappedLength(bytes);
    if (mapped > kept)
        munmap(static_cast<char*>(block) + kept, mapped - kept);
}

LargeBlock::LargeBlock(size_t count)
{
    resize(count);
}

LargeBlock::~LargeBlock()
{
    release(pixels_, count_ * sizeof(uint32_t));
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : pixels_(std::exchange(other.pixels_, nullptr)), count_(std::exchange(other.count_, 0))
{
}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept
{
    if (this != &other) {
        release(pixels_, count_ * sizeof(uint32_t));
        pixels_ = std::exchange(other.pixels_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

bool LargeBlock::resize(size_t count)
{
    if (count == count_)
        return true;
    // The old block is freed before the new one is allocated, so its pixels are never copied.
    release(pixels_, count_ * sizeof(uint32_t));
    pixels_ = nullptr;
    count_ = 0;
    if (count == 0)
        return true;
    // Guards the multiplication below from overflowing.
    if (count > SIZE_MAX / sizeof(uint32_t))
        return false;
    pixels_ = static_cast<uint32_t*>(allocate(count * sizeof(uint32_t)));
    if (!pixels_)
        return false;
    count_ = count;
    return true;
}

} // namespace kb2layer
