#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace Kb2 {

// Calls work(i) for every i below count, on the calling thread and on up to
// `helpers` threads more, each taking the next index no thread has taken.
// Returns once every call has returned.
template <typename Work>
void shareWork(std::size_t count, unsigned helpers, Work work)
{
    std::atomic<std::size_t> next(0);
    auto run = [count, &next, &work] {
        for (std::size_t taken = next++; taken < count; taken = next++)
            work(taken);
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(run);
    run();
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace Kb2
