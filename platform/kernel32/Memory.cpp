// Global and local memory blocks. A block's handle is its header; locking
// gives the bytes after it.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kernel32/kernel32.h"

namespace {

// Stored in every live block's header; headerOf turns away any pointer whose header does not hold
// it, and freeBlock clears it before releasing the memory.
const uint32_t kBlockMagic = 0x4B42474Du;

// alignas(16) makes sizeof(BlockHeader) a multiple of 16, so the bytes after the header keep the
// alignment malloc gave the block.
struct alignas(16) BlockHeader {
    uint32_t magic;
    // Counts GlobalLock calls not yet undone by GlobalUnlock; it never drops below 0, and blocks
    // never move whatever its value.
    uint32_t lockCount;
    // The size asked for, so a zero-byte block answers 0 from GlobalSize although one data byte is
    // allocated.
    size_t size;
};

BlockHeader* headerOf(HGLOBAL memory)
{
    auto* header = static_cast<BlockHeader*>(memory);
    if (!header || header->magic != kBlockMagic)
        return nullptr;
    return header;
}

HGLOBAL allocateBlock(UINT flags, SIZE_T bytes)
{
    // A request for 0 bytes still gets one data byte after the header.
    void* raw = std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1));
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = new (raw) BlockHeader{kBlockMagic, 0, bytes};
    // Without GMEM_ZEROINIT the data holds whatever malloc left there.
    if (flags & GMEM_ZEROINIT)
        std::memset(header + 1, 0, bytes);
    return header;
}

HGLOBAL freeBlock(HGLOBAL memory)
{
    // Freeing null does nothing and answers null, which means success.
    if (!memory)
        return nullptr;
    BlockHeader* header = headerOf(memory);
    if (!header) {
        SetLastError(ERROR_INVALID_HANDLE);
        // Answering the handle itself is how a failed free is reported.
        return memory;
    }
    header->magic = 0;
    std::free(header);
    return nullptr;
}

} // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes)
{
    return allocateBlock(flags, bytes);
}

LPVOID WINAPI GlobalLock(HGLOBAL memory)
{
    BlockHeader* header = headerOf(memory);
    if (!header) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++header->lockCount;
    // Locking only counts; the data pointer is the same on every lock of the block.
    return header + 1;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory)
{
    BlockHeader* header = headerOf(memory);
    if (!header) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Unlocking a block that is not locked leaves the count at 0.
    if (header->lockCount > 0)
        --header->lockCount;
    // FALSE with NO_ERROR tells that the block is no longer locked.
    SetLastError(NO_ERROR);
    // Example: locked twice, then unlocked once leaves a count of 1 and answers TRUE; the second
    // unlock leaves 0 and answers FALSE.
    return header->lockCount > 0 ? TRUE : FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL memory)
{
    BlockHeader* header = headerOf(memory);
    // 0 for a handle that is not a live block.
    return header ? header->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory)
{
    return freeBlock(memory);
}

// Local blocks have the same header as global ones, so the Local and Global calls accept each
// other's handles.
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    return allocateBlock(flags, bytes);
}

LPVOID WINAPI LocalLock(HLOCAL memory)
{
    return GlobalLock(memory);
}

BOOL WINAPI LocalUnlock(HLOCAL memory)
{
    return GlobalUnlock(memory);
}

HLOCAL WINAPI LocalFree(HLOCAL memory)
{
    return freeBlock(memory);
}
