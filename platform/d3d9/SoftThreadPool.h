// The threads that help draw a frame of the software device. A run hands out
// numbered pieces of work (bands of the target); the calling thread and the
// helpers take pieces one at a time until none is left, so a helper the
// system has not scheduled yet delays nothing: the others take its share.
// Between runs the helpers sleep on a condition variable, costing nothing
// while the program is idle. The helpers are made when a run first has more
// than one piece, by a thread of their own: the caller starts on the pieces
// at once and each helper joins in as it comes up.
//
// The number of drawing threads follows the CPUs the process may run on
// (its affinity mask), so `taskset -c 0` draws on one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace SoftD3D {

class SoftThreadPool
{
public:
    // `threads`: the drawing threads including the caller of run (at least 1).
    explicit SoftThreadPool(int threads);
    ~SoftThreadPool();

    SoftThreadPool(const SoftThreadPool&) = delete;
    SoftThreadPool& operator=(const SoftThreadPool&) = delete;

    // The pool every device shares, made on first use with
    // threadsForAffinity() threads.
    static SoftThreadPool& shared();

    // How many drawing threads suit the CPUs the calling thread may run on:
    // one per allowed CPU, at most kMaxThreads.
    static int threadsForAffinity();
    enum { kMaxThreads = 16 };

    // Drawing threads, the caller included (the helpers among them may not
    // have been made yet).
    int threads() const { return threads_; }
    // Helper threads made so far.
    int startedHelpers();

    // Runs job(k) for k = 0 .. count - 1, each exactly once, and returns
    // when all are done. One run at a time; count below 2^31.
    void run(const std::function<void(int)>& job, int count);

private:
    // Takes and does the next piece of the run of that generation; false
    // when none is left.
    bool claim(uint32_t generation, int count, const std::function<void(int)>& job);
    void work();
    // Makes the helpers one after another (on starter_), unless stopping.
    void makeHelpers();

    const int threads_;
    bool starting_ = false; // written under runMutex_
    std::thread starter_;
    std::vector<std::thread> helpers_; // written under mutex_ until starter_ ends
    std::mutex runMutex_; // one run at a time, whichever device asks
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    uint32_t generation_ = 0;                 // written under mutex_
    const std::function<void(int)>* job_ = nullptr; // written under mutex_
    int count_ = 0;                           // written under mutex_
    std::atomic<uint64_t> next_{0};           // generation << 32 | next piece
    std::atomic<int> remaining_{0};
    bool stop_ = false;
};

} // namespace SoftD3D
