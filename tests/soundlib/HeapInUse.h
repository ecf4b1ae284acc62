// The bytes the process's heap holds in use: under AddressSanitizer the
// bytes its allocator has handed out and not had back, otherwise those of
// the C library's allocator (its own words and rounding counted).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's run-time library's (not every compiler installs its
// header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace SoundTest {

inline size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace SoundTest
