// What the stream benchmarks measure of a stream and of the process: when
// a stream ended (its end callback) and the process's resident memory.
#pragma once

#include "soundlib/include/sndx.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

// A stream's end, set by OnEnd (give the Ending as the callback's data).
struct Ending {
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point at;
};

inline void OnEnd(SNDX_STREAM*, const char*, unsigned, void* data)
{
    Ending* ending = (Ending*)data;
    ending->at = std::chrono::steady_clock::now();
    ending->ended = true;
}

// The process's resident memory in MB.
inline double ResidentMb()
{
    long pages = 0;
    long resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}
