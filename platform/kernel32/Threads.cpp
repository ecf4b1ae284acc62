// Threads, their cooperative stop and suspend, priorities and sleeping.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

namespace {

// The counter is shared by CreateThread and GetCurrentThreadId, so ids never repeat. It starts at
// 1 so that 0 in t_threadId can mean "no id yet".
std::atomic<DWORD> g_nextThreadId{1};
// threadMain copies the state's id here, so GetCurrentThreadId inside a created thread matches the
// id CreateThread reported.
thread_local DWORD t_threadId = 0;

// The handle's ThreadObject and the running thread share this state through shared_ptr. Each field
// is read and written under mutex, and cv wakes both waiters for the end and a thread held by its
// suspend count.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable cv;
    DWORD id = 0;
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;
    bool finished = false;
    // This stays STILL_ACTIVE until threadMain stores the final code, so GetExitCodeThread reports
    // it while the thread runs.
    DWORD exitCode = STILL_ACTIVE;
    bool stopRequested = false;
    // This code is reported in place of the routine's result whenever a stop was requested.
    DWORD stopExitCode = 0;
    // The count starts at 1 under CREATE_SUSPENDED; the thread runs its routine only once it drops
    // to 0 or a stop is requested.
    int suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
};

// The state of the calling thread when it was made by CreateThread.
thread_local std::shared_ptr<ThreadState> t_self;
// Priority of a thread not made by CreateThread (the main thread).
thread_local int t_ownPriority = THREAD_PRIORITY_NORMAL;

class ThreadObject : public kb2layer::KernelObject {
public:
    explicit ThreadObject(std::shared_ptr<ThreadState> state) : state(std::move(state)) {}

    // The wait succeeds once threadMain has set finished. Because finished is never cleared, later
    // waits on an ended thread succeed as well.
    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        return kb2layer::waitFor(state->cv, lock, milliseconds, [this] { return state->finished; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }

    std::shared_ptr<ThreadState> state;
};

// This value differs from INVALID_HANDLE_VALUE (-1) and from registered handles, and stateOf
// checks for it before any handle lookup.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The thread-locals are set before the routine runs so that Kb2ThreadCheckpoint,
// Kb2ThreadStopRequested and GetCurrentThreadId work inside it.
void threadMain(std::shared_ptr<ThreadState> state)
{
    t_self = state;
    t_threadId = state->id;
    bool run;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->cv.wait(lock, [&] { return state->suspendCount == 0 || state->stopRequested; });
        // If a stop arrives while the thread is still suspended at creation, the routine never
        // runs.
        run = !state->stopRequested;
    }
    DWORD result = run ? state->routine(state->parameter) : 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // The stop request wins even over a normal return: after TerminateThread(h, 7), a routine
        // returning 0 still yields exit code 7.
        state->exitCode = state->stopRequested ? state->stopExitCode : result;
        state->finished = true;
        state->cv.notify_all();
    }
    // After this, the pseudo handle no longer resolves to this state in the ending thread.
    t_self.reset();
}

// The pseudo handle resolves to t_self, which is null in a thread not made by CreateThread;
// callers then fail with ERROR_INVALID_HANDLE.
std::shared_ptr<ThreadState> stateOf(HANDLE thread)
{
    if (thread == kCurrentThreadPseudoHandle)
        return t_self;
    auto object = kb2layer::lookup<ThreadObject>(thread);
    return object ? object->state : nullptr;
}

} // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE startAddress,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId)
{
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    // fetch_add returns the value before the increment, so the first id handed out is 1.
    state->id = g_nextThreadId.fetch_add(1);
    state->routine = startAddress;
    state->parameter = parameter;
    state->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    // The thread keeps its own reference to the state, so closing the
    // handle early is safe; it is detached and ends on its own.
    try {
        // If std::thread throws, nothing has been registered, so no handle leaks.
        std::thread(threadMain, state).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = kb2layer::registerHandle(std::make_shared<ThreadObject>(state));
    if (threadId)
        *threadId = state->id;
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE WINAPI GetCurrentThread()
{
    return kCurrentThreadPseudoHandle;
}

DWORD WINAPI GetCurrentThreadId()
{
    // The id is assigned lazily from the same counter, so a thread not made by CreateThread, such
    // as the main thread, never shares an id with a created one.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority)
{
    // Accepted values are -2 to 2 plus the idle (-15) and time-critical (15) levels; 3, for
    // example, is rejected.
    bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
                 priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A thread not made by CreateThread has no ThreadState, so its priority is kept in the
    // thread-local instead.
    if (thread == kCurrentThreadPseudoHandle && !t_self) {
        t_ownPriority = priority;
        return TRUE;
    }
    auto state = stateOf(thread);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    state->priority = priority;
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread)
{
    if (thread == kCurrentThreadPseudoHandle && !t_self)
        return t_ownPriority;
    auto state = stateOf(thread);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->priority;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto state = stateOf(thread);
    // A null exitCode pointer is also reported as ERROR_INVALID_HANDLE.
    if (!state || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    *exitCode = state->exitCode;
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds)
{
    // Zero gives up the time slice instead of sleeping.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL WINAPI TerminateThread(HANDLE thread, DWORD exitCode)
{
    auto state = stateOf(thread);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    // Only the first request counts: a later TerminateThread, or one after the thread has
    // finished, leaves the recorded exit code unchanged.
    if (!state->finished && !state->stopRequested) {
        state->stopRequested = true;
        state->stopExitCode = exitCode;
    }
    // This wakes the thread if it is waiting on its suspend count in threadMain or
    // Kb2ThreadCheckpoint, so a suspended thread can still stop.
    state->cv.notify_all();
    return TRUE;
}

DWORD WINAPI SuspendThread(HANDLE thread)
{
    auto state = stateOf(thread);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    // The post-increment returns the count from before the call; the count has no upper limit.
    return static_cast<DWORD>(state->suspendCount++);
}

DWORD WINAPI ResumeThread(HANDLE thread)
{
    auto state = stateOf(thread);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    int previous = state->suspendCount;
    // The count never drops below 0. From 2 it returns 2 and leaves 1 without a wake; from 1 it
    // reaches 0 and wakes the thread.
    if (previous > 0 && --state->suspendCount == 0)
        state->cv.notify_all();
    return static_cast<DWORD>(previous);
}

BOOL Kb2ThreadStopRequested()
{
    // The local copy keeps the state alive while its mutex is held. Threads not made by
    // CreateThread get FALSE.
    std::shared_ptr<ThreadState> state = t_self;
    if (!state)
        return FALSE;
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->stopRequested ? TRUE : FALSE;
}

BOOL Kb2ThreadCheckpoint()
{
    std::shared_ptr<ThreadState> state = t_self;
    if (!state)
        return FALSE;
    std::unique_lock<std::mutex> lock(state->mutex);
    // This blocks while the suspend count is above 0, unless a stop has been requested.
    state->cv.wait(lock, [&] { return state->suspendCount == 0 || state->stopRequested; });
    return state->stopRequested ? TRUE : FALSE;
}
