// One-shot and periodic multimedia timers, a thread each.
#include "platform/winmm/Mci.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// State of one running timer, shared through a shared_ptr by its own thread and timeKillEvent;
// cancelled is read and written under lock, so the thread's wait cannot miss a kill's notify.
struct Timer {
    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false;
    std::thread thread;
};

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

// Live timers by id, guarded by TableLock; an id leaves the table when it is killed or when its
// one-shot firing ends.
std::map<UINT, std::shared_ptr<Timer>>& Timers()
{
    static std::map<UINT, std::shared_ptr<Timer>> timers;
    return timers;
}

// Ids start at 1, so 0 stays free as timeSetEvent's failure result; it is read and bumped only
// under TableLock.
UINT g_next = 1;

}  // namespace

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    // A null callback or a zero delay fails with 0, an id no timer ever gets.
    if (!callback || delay == 0)
        return 0;
    auto timer = std::make_shared<Timer>();
    UINT id;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        id = g_next++;
        Timers()[id] = timer;
    }
    const bool periodic = (flags & TIME_PERIODIC) != 0;
    timer->thread = std::thread([timer, id, delay, callback, user, periodic] {
        auto due = std::chrono::steady_clock::now();
        do {
            // Each due time is the last one plus delay, not now plus delay, so a periodic timer
            // does not drift by the callback's run time: with delay 10, calls aim at 10, 20 and 30
            // ms after the start.
            due += std::chrono::milliseconds(delay);
            std::unique_lock<std::mutex> hold(timer->lock);
            // Returns true only once cancelled is set, ending the thread without a call; a timeout
            // returns false and the callback runs.
            if (timer->wake.wait_until(hold, due, [&timer] { return timer->cancelled; }))
                return;
            // Released before the callback, so timeKillEvent can set cancelled meanwhile, even
            // from inside the callback.
            hold.unlock();
            callback(id, 0, user, 0, 0);
        } while (periodic);
        // A one-shot timer that ran forgets itself; its thread is left to end.
        std::lock_guard<std::mutex> guard(TableLock());
        auto found = Timers().find(id);
        if (found != Timers().end()) {
            found->second->thread.detach();
            Timers().erase(found);
        }
    });
    return id;
}

MMRESULT WINAPI timeKillEvent(UINT id)
{
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        auto found = Timers().find(id);
        if (found == Timers().end())
            return MMSYSERR_INVALPARAM;
        timer = found->second;
        // Erased here first, so the thread's own clean-up finds nothing and leaves the thread to
        // be joined below.
        Timers().erase(found);
    }
    {
        std::lock_guard<std::mutex> guard(timer->lock);
        timer->cancelled = true;
    }
    timer->wake.notify_all();
    if (timer->thread.joinable()) {
        // A kill made from within the callback runs on the timer's own thread, which cannot join
        // itself, so it is detached instead.
        if (timer->thread.get_id() == std::this_thread::get_id())
            timer->thread.detach();
        else
            timer->thread.join();
    }
    return MMSYSERR_NOERROR;
}
