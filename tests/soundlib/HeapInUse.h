// The bytes the heap has handed out and not had back: what the tests of
// a stream's memory measure (unlike the resident size, it holds nothing
// freed, nor AddressSanitizer's own memory).
#pragma once

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define SOUNDTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOUNDTEST_ASAN 1
#endif
#endif
#if defined(SOUNDTEST_ASAN)
#include <cstddef>
// The sanitizer runtime's own (gcc installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace SoundTest {

// AddressSanitizer's count of the bytes asked for when it is in, else
// glibc's count of the bytes of its main arena's blocks in use (the
// calling thread's, when it is the program's first).
inline long long HeapInUse()
{
#if defined(SOUNDTEST_ASAN)
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
#endif
}

}  // namespace SoundTest
