// The library allocator: every block of the library comes from here. A pool
// either hands its work to allocate/reallocate/free callbacks (the state's
// pool uses the C library) or manages a block map over memory of its own.
#pragma once

#include <cstddef>

typedef void* (*SNDX_ALLOCCALLBACK)(unsigned int size);
typedef void* (*SNDX_REALLOCCALLBACK)(void* ptr, unsigned int size);
typedef void (*SNDX_FREECALLBACK)(void* ptr);

struct SNDX_MEMPOOL {
    unsigned char* blockmap;  // one byte per block: 0 free, 1 used
    unsigned char* base;      // memory the blocks cover
    int numblocks;
    int blocksinuse;
    int peakblocksinuse;
    int bytesinuse;
    int peakbytesinuse;
    int peakblockbytes;
    int peakwaste;
    int noheader;             // blocks carry no header
    int blocksize;
    SNDX_ALLOCCALLBACK useralloc;
    SNDX_REALLOCCALLBACK userrealloc;
    SNDX_FREECALLBACK userfree;
};

// The 16-byte header in front of every block handed out.
struct SNDX_MEMHEADER {
    unsigned int size;
    unsigned int numblocks;
    unsigned int firstblock;
    unsigned int reserved;
};

void* SNDX_Memory_Alloc(SNDX_MEMPOOL* pool, int bytes);
void* SNDX_Memory_Calloc(SNDX_MEMPOOL* pool, int bytes, const char* file, int line);
void* SNDX_Memory_Realloc(SNDX_MEMPOOL* pool, void* ptr, int bytes, const char* file, int line);
void SNDX_Memory_Free(SNDX_MEMPOOL* pool, void* ptr, const char* file, int line);
void SNDX_Memory_Set(SNDX_MEMPOOL* pool, int firstblock, unsigned char value, int count);

// Sets a pool up over caller memory with a block map (no callbacks).
bool SNDX_Memory_InitPool(SNDX_MEMPOOL* pool, void* memory, int bytes, int blocksize);
// Sets a pool up with the C library's malloc, realloc and free.
void SNDX_Memory_InitCRTPool(SNDX_MEMPOOL* pool);

// The C library wrappers that the state's pool uses as its callbacks.
void* SNDX_Memory_CRTAlloc(unsigned int size);
void* SNDX_Memory_CRTRealloc(void* ptr, unsigned int size);
void SNDX_Memory_CRTFree(void* ptr);

#define SNDX_CALLOC(bytes) SNDX_Memory_Calloc(nullptr, (int)(bytes), __FILE__, __LINE__)
#define SNDX_REALLOC(ptr, bytes) SNDX_Memory_Realloc(nullptr, (ptr), (int)(bytes), __FILE__, __LINE__)
// SNDX_MEMFREE frees library memory; SNDX_FREE (sndx.h) is the channel and
// sample index that asks for a free slot.
#define SNDX_MEMFREE(ptr) SNDX_Memory_Free(nullptr, (ptr), __FILE__, __LINE__)
