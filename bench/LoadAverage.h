// The machine's load average, printed beside a benchmark's figures so a run
// on a busy machine shows itself.
#pragma once

#include <cstdio>

inline void PrintLoadAverage()
{
    double load[3] = {0, 0, 0};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(file);
    }
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
