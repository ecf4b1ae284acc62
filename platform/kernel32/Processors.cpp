// The processors the process may run on.
#include <sched.h>

#include <thread>

#include "platform/kernel32/kernel32.h"

// Counts the processors in the process's affinity set, falling back to hardware_concurrency and
// then to 1, so the answer is never 0.
DWORD Kb2UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = static_cast<int>(std::thread::hardware_concurrency());
    return count > 0 ? static_cast<DWORD>(count) : 1u;
}
