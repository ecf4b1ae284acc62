/*
 * Hands out memory from two sorts of pool. A callback pool passes each request to its alloc,
 * realloc and free functions. A fixed block pool is carved from one caller-supplied region and
 * tracked by a byte map with one entry per block. Unless noheader is set, each allocation is
 * preceded by a SNDX_MEMHEADER holding its size and, for block pools, its first block and block
 * count, which Free and Realloc read back from the pointer. A null pool means the state's own
 * pool, and every allocation, free and map change runs under one process-wide mutex.
 */
#include "soundlib/src/sndx_memory.h"

#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The engine's loader thread and the main thread allocate at the same time:
// every pool's counters and block map are changed under this lock.
std::mutex& PoolLock()
{
    // A function-local static, so the mutex is built on first use whatever the order of static
    // initialisation.
    static std::mutex lock;
    return lock;
}

SNDX_MEMPOOL* PoolOf(SNDX_MEMPOOL* pool)
{
    return pool ? pool : &SNDX_State->pool;
}

int HeaderBytes(const SNDX_MEMPOOL* pool)
{
    return pool->noheader ? 0 : (int)sizeof(SNDX_MEMHEADER);
}

void CountIn(SNDX_MEMPOOL* pool, int bytes, int blocks)
{
    pool->bytesinuse += bytes;
    pool->blocksinuse += blocks;
    if (pool->bytesinuse > pool->peakbytesinuse)
        pool->peakbytesinuse = pool->bytesinuse;
    if (pool->blocksinuse > pool->peakblocksinuse) {
        pool->peakblocksinuse = pool->blocksinuse;
        // peakwaste is the peak block bytes less the peak requested bytes, taken when the block
        // count peaks.
        pool->peakblockbytes = pool->blocksize * pool->peakblocksinuse;
        pool->peakwaste = pool->peakblockbytes - pool->peakbytesinuse;
    }
}

void CountOut(SNDX_MEMPOOL* pool, int bytes, int blocks)
{
    pool->bytesinuse -= bytes;
    pool->blocksinuse -= blocks;
}

int BlocksFor(const SNDX_MEMPOOL* pool, int needed)
{
    if (pool->blocksize <= 0)
        return 0;
    // Rounds up, e.g. 100 bytes in 64-byte blocks need 2 blocks.
    return (needed + pool->blocksize - 1) / pool->blocksize;
}

bool RunIsFree(const SNDX_MEMPOOL* pool, int first, int count)
{
    if (first < 0 || first + count > pool->numblocks)
        return false;
    for (int i = first; i < first + count; i++)
        if (pool->blockmap[i])
            return false;
    return true;
}

int FindRun(const SNDX_MEMPOOL* pool, int count)
{
    int run = 0;
    for (int i = 0; i < pool->numblocks; i++) {
        // First fit: map 1 0 0 1 0 0 0 with count 3 resets the run at index 3, reaches 3 at index
        // 6 and returns 4.
        run = pool->blockmap[i] ? 0 : run + 1;
        if (run == count)
            return i - count + 1;
    }
    return -1;
}

// `zeroed`: true when the memory came back zeroed (the C library's pool
// asked for zeroed memory, which spares writing fresh pages twice).
void* AllocLocked(SNDX_MEMPOOL* pool, int bytes, bool* zeroed = nullptr)
{
    if (bytes < 0)
        return nullptr;
    // The header is part of the request, so block counts and callback sizes include it.
    const int needed = bytes + HeaderBytes(pool);
    if (pool->useralloc) {
        // Only the C runtime's allocator is swapped for calloc, since its free releases calloc
        // memory too; other callback pools are zeroed by the caller.
        const bool crt = zeroed && pool->useralloc == SNDX_Memory_CRTAlloc;
        unsigned char* mem = (unsigned char*)(crt ? calloc((size_t)needed, 1) : pool->useralloc((unsigned)needed));
        if (crt && mem)
            *zeroed = true;
        if (!mem)
            return nullptr;
        if (pool->noheader)
            return mem;
        SNDX_MEMHEADER* header = (SNDX_MEMHEADER*)mem;
        header->size = (unsigned)bytes;
        // Callback allocations own no blocks, so Free counts out zero blocks for them.
        header->numblocks = 0;
        header->firstblock = 0;
        header->reserved = 0;
        CountIn(pool, bytes, 0);
        return mem + sizeof(SNDX_MEMHEADER);
    }
    const int blocks = BlocksFor(pool, needed);
    if (blocks <= 0 || !pool->blockmap)
        return nullptr;
    const int first = FindRun(pool, blocks);
    if (first < 0)
        return nullptr;
    // Marks the run taken before returning, so a later FindRun skips it.
    memset(pool->blockmap + first, 1, (size_t)blocks);
    unsigned char* mem = pool->base + (size_t)first * (size_t)pool->blocksize;
    CountIn(pool, bytes, blocks);
    if (pool->noheader)
        return mem;
    SNDX_MEMHEADER* header = (SNDX_MEMHEADER*)mem;
    header->size = (unsigned)bytes;
    header->numblocks = (unsigned)blocks;
    header->firstblock = (unsigned)first;
    header->reserved = 0;
    return mem + sizeof(SNDX_MEMHEADER);
}

}  // namespace

void* SNDX_Memory_CRTAlloc(unsigned int size)
{
    // A zero request asks for one byte instead.
    return malloc(size ? size : 1);
}

void* SNDX_Memory_CRTRealloc(void* ptr, unsigned int size)
{
    return realloc(ptr, size ? size : 1);
}

void SNDX_Memory_CRTFree(void* ptr)
{
    free(ptr);
}

void SNDX_Memory_InitCRTPool(SNDX_MEMPOOL* pool)
{
    memset(pool, 0, sizeof(*pool));
    // This pool has no block map, so every request goes to these three functions.
    pool->useralloc = SNDX_Memory_CRTAlloc;
    pool->userrealloc = SNDX_Memory_CRTRealloc;
    pool->userfree = SNDX_Memory_CRTFree;
}

bool SNDX_Memory_InitPool(SNDX_MEMPOOL* pool, void* memory, int bytes, int blocksize)
{
    if (!pool || !memory || bytes <= 0 || blocksize <= 0)
        return false;
    memset(pool, 0, sizeof(*pool));
    // Each block costs its bytes plus one map byte: 10000 bytes in 99-byte blocks give 100 blocks,
    // a 100-byte map and 9900 bytes of blocks.
    const int numblocks = bytes / (blocksize + 1);
    if (numblocks < 1)
        return false;
    // The map sits at the front of the memory, the blocks behind it.
    pool->blockmap = (unsigned char*)memory;
    pool->base = (unsigned char*)memory + numblocks;
    pool->numblocks = numblocks;
    pool->blocksize = blocksize;
    memset(pool->blockmap, 0, (size_t)numblocks);
    return true;
}

void* SNDX_Memory_Alloc(SNDX_MEMPOOL* pool, int bytes)
{
    std::lock_guard<std::mutex> guard(PoolLock());
    return AllocLocked(PoolOf(pool), bytes);
}

void* SNDX_Memory_Calloc(SNDX_MEMPOOL* pool, int bytes, const char*, int)
{
    bool zeroed = false;
    void* mem;
    {
        std::lock_guard<std::mutex> guard(PoolLock());
        mem = AllocLocked(PoolOf(pool), bytes, &zeroed);
    }
    // Zeroing runs outside the lock on memory only this caller holds; calloc memory is not written
    // twice.
    if (mem && bytes > 0 && !zeroed)
        memset(mem, 0, (size_t)bytes);
    return mem;
}

void SNDX_Memory_Free(SNDX_MEMPOOL* pool, void* ptr, const char*, int)
{
    if (!ptr)
        return;
    std::lock_guard<std::mutex> guard(PoolLock());
    pool = PoolOf(pool);
    if (pool->noheader) {
        // Without a header the size is unknown: only callback pools can free.
        if (pool->userfree)
            pool->userfree(ptr);
        return;
    }
    SNDX_MEMHEADER* header = (SNDX_MEMHEADER*)((unsigned char*)ptr - sizeof(SNDX_MEMHEADER));
    CountOut(pool, (int)header->size, (int)header->numblocks);
    // The header, not the caller's pointer, is what the callback pool allocated, so userfree
    // receives it.
    if (pool->userfree)
        pool->userfree(header);
    else if (pool->blockmap)
        memset(pool->blockmap + header->firstblock, 0, header->numblocks);
}

void* SNDX_Memory_Realloc(SNDX_MEMPOOL* pool, void* ptr, int bytes, const char* file, int line)
{
    // A null pointer allocates zeroed memory.
    if (!ptr)
        return SNDX_Memory_Calloc(pool, bytes, file, line);
    if (bytes < 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(PoolLock());
    pool = PoolOf(pool);
    if (pool->noheader) {
        if (!pool->userrealloc)
            return nullptr;
        return pool->userrealloc(ptr, (unsigned)bytes);
    }
    SNDX_MEMHEADER* header = (SNDX_MEMHEADER*)((unsigned char*)ptr - sizeof(SNDX_MEMHEADER));
    const int oldsize = (int)header->size;
    const int oldblocks = (int)header->numblocks;
    const int oldfirst = (int)header->firstblock;
    const int needed = bytes + (int)sizeof(SNDX_MEMHEADER);

    if (pool->userrealloc) {
        SNDX_MEMHEADER* moved = (SNDX_MEMHEADER*)pool->userrealloc(header, (unsigned)needed);
        if (!moved)
            return nullptr;  // the old block is untouched
        // The header travels with the data, so only its size field is rewritten.
        CountOut(pool, oldsize, 0);
        moved->size = (unsigned)bytes;
        CountIn(pool, bytes, 0);
        return (unsigned char*)moved + sizeof(SNDX_MEMHEADER);
    }

    const int blocks = BlocksFor(pool, needed);
    // The old run is released first so RunIsFree can keep the block in place, and FindRun may
    // choose a run overlapping the old one.
    memset(pool->blockmap + oldfirst, 0, (size_t)oldblocks);
    int first = RunIsFree(pool, oldfirst, blocks) ? oldfirst : FindRun(pool, blocks);
    if (first < 0) {
        // Nothing fits: the old block stays as it was, as a caller of a
        // failed reallocation expects.
        memset(pool->blockmap + oldfirst, 1, (size_t)oldblocks);
        return nullptr;
    }
    CountOut(pool, oldsize, oldblocks);
    memset(pool->blockmap + first, 1, (size_t)blocks);
    unsigned char* mem = pool->base + (size_t)first * (size_t)pool->blocksize;
    if (first != oldfirst) {
        // Copies the header and the smaller of the two sizes, e.g. 100 bytes shrunk to 50 keep 50
        // plus the header; the header fields are rewritten below.
        const int keep = (oldsize < bytes ? oldsize : bytes) + (int)sizeof(SNDX_MEMHEADER);
        SNDX_Memory_Move(mem, header, keep);
    }
    SNDX_MEMHEADER* moved = (SNDX_MEMHEADER*)mem;
    moved->size = (unsigned)bytes;
    moved->numblocks = (unsigned)blocks;
    moved->firstblock = (unsigned)first;
    CountIn(pool, bytes, blocks);
    return mem + sizeof(SNDX_MEMHEADER);
}

void SNDX_Memory_Set(SNDX_MEMPOOL* pool, int firstblock, unsigned char value, int count)
{
    std::lock_guard<std::mutex> guard(PoolLock());
    pool = PoolOf(pool);
    // An empty or out-of-range request changes nothing.
    if (!pool->blockmap || firstblock < 0 || count <= 0 || firstblock + count > pool->numblocks)
        return;
    memset(pool->blockmap + firstblock, value, (size_t)count);
}
