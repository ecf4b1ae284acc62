/*
 * Runs the numbered pieces of one job at a time on the caller plus helper threads that are made
 * lazily. run publishes the job under mutex_, packs the generation and the next piece index into
 * next_, and wakes the helpers. Every thread then calls claim until no pieces are left, and the
 * caller waits on finished_ until remaining_ reaches zero. The generation in the top 32 bits lets
 * a helper that wakes late see that its run is over without touching the current one.
 */
#include "platform/d3d9/SoftThreadPool.h"

#include <algorithm>

#include "platform/kernel32/kernel32.h"

namespace SoftD3D {

// A count below one is raised to one, which makes run do every piece on the caller.
SoftThreadPool::SoftThreadPool(int threads) : threads_(std::max(1, threads)) {}

SoftThreadPool::~SoftThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under mutex_ so a helper checking its wait predicate cannot miss it. makeHelpers
        // checks it under the same lock before adding a thread, so once starter_ is joined,
        // helpers_ no longer grows.
        stop_ = true;
    }
    wake_.notify_all();
    // No helper is made once the starter has seen the stop.
    if (starter_.joinable())
        starter_.join();
    for (std::thread& thread : helpers_)
        thread.join();
}

void SoftThreadPool::makeHelpers()
{
    for (int i = 1; i < threads_; ++i) {
        // The lock also covers emplace_back, so startedHelpers never reads helpers_ while it is
        // being changed.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_)
            return;
        helpers_.emplace_back([this] { work(); });
    }
}

int SoftThreadPool::startedHelpers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(helpers_.size());
}

SoftThreadPool& SoftThreadPool::shared()
{
    static SoftThreadPool pool(threadsForAffinity());
    return pool;
}

int SoftThreadPool::threadsForAffinity()
{
    const int cpus = static_cast<int>(Kb2UsableProcessorCount());
    // Example: 32 allowed CPUs give 16 threads, and a count of 0 still gives 1.
    return std::max(1, std::min(static_cast<int>(kMaxThreads), cpus));
}

void SoftThreadPool::run(const std::function<void(int)>& job, int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> runLock(runMutex_);
    // One thread or one piece needs no helper, so the pieces run inline and no helper is made for
    // them.
    if (threads_ == 1 || count == 1) {
        for (int k = 0; k < count; ++k)
            job(k);
        return;
    }
    if (!starting_) {
        // Made once. The caller does not wait for it and starts on the pieces at once.
        starting_ = true;
        starter_ = std::thread([this] { makeHelpers(); });
    }
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = ++generation_;
        job_ = &job;
        count_ = count;
        remaining_.store(count, std::memory_order_relaxed);
        // The low 32 bits restart at 0 for the new generation, and with count below 2^31 the index
        // never carries into the generation. Example: generation 3 with count 4 hands out pieces 0
        // to 3, then the value 0x300000004 stops further claims.
        next_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
    }
    wake_.notify_all();
    while (claim(generation, count, job)) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting under mutex_ pairs with the lock that claim takes before notifying, so the last
    // piece's notify cannot slip in between the check and the sleep.
    finished_.wait(lock, [this] { return remaining_.load(std::memory_order_acquire) == 0; });
    // Cleared so that a helper waking after this run finds no job and claims nothing.
    job_ = nullptr;
}

bool SoftThreadPool::claim(uint32_t generation, int count, const std::function<void(int)>& job)
{
    uint64_t state = next_.load(std::memory_order_acquire);
    for (;;) {
        const int next = static_cast<int>(state & 0xFFFFFFFFu);
        if (static_cast<uint32_t>(state >> 32) != generation || next >= count)
            return false;
        // On failure, state is reloaded with the current value and both checks run again.
        if (next_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    job(static_cast<int>(state & 0xFFFFFFFFu));
    // fetch_sub returns the old value, so 1 means this thread finished the last piece.
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
    }
    return true;
}

void SoftThreadPool::work()
{
    // Starting at 0, the initial generation, a helper made after earlier runs wakes at once. If
    // that run is over it finds job_ null and sleeps again.
    uint32_t seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        uint32_t generation;
        int count;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            generation = seen = generation_;
            job = job_;
            count = count_;
        }
        // A run that already ended left no piece of its generation to claim.
        if (job) {
            while (claim(generation, count, *job)) {
            }
        }
    }
}

} // namespace SoftD3D
