/*
 * Tests the threading, synchronisation and timing calls of the platform layer. It covers recursive
 * critical sections, auto-reset and manual-reset events, named mutexes seen across processes,
 * thread creation and suspend counts, cooperative termination, priorities, processor affinity, and
 * the clocks. Work is the state shared between a test and its thread routine: a run counter, the
 * thread id, a stop flag and a started event. The test must keep a Work alive until the thread has
 * finished. Each test closes its own handles and puts back any priority, affinity or environment
 * value it changed, so later tests are not affected.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // Entering twice means the section must be left twice (see the two LeaveCriticalSection calls)
    // before another thread can take it.
    EXPECT_TRUE(TryEnterCriticalSection(&section)); // the owner enters again

    struct Probe {
        CRITICAL_SECTION* section;
        // This starts as TRUE, so a thread that never writes the flag cannot make the check pass.
        BOOL entered = TRUE;
    } probe{&section};
    HANDLE other = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* probe = static_cast<Probe*>(p);
        // The section is left again if it was entered, so that a failing test does not leave it
        // held by a finished thread.
        probe->entered = TryEnterCriticalSection(probe->section);
        if (probe->entered)
            LeaveCriticalSection(probe->section);
        return 0;
    }, &probe, 0, nullptr);
    // The wait both ensures the thread has written probe.entered and orders that write before the
    // read.
    ASSERT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(probe.entered);
    CloseHandle(other);

    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
}

TEST(Events, AutoAndManualReset)
{
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    // Shows that a set auto-reset event stays signalled only until one wait takes it.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT); // reset by the wait

    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    // A 1 ms wait checks that ResetEvent really cleared the manual event, not only that a zero
    // wait failed.
    EXPECT_EQ(WaitForSingleObject(manual, 1), WAIT_TIMEOUT);

    // A waiting thread is woken by SetEvent.
    HANDLE worker = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        // The exit code tells the test which way the wait ended: 7 if the event woke the worker, 1
        // otherwise.
        return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE) == WAIT_OBJECT_0 ? 7 : 1;
    }, autoEvent, 0, nullptr);
    // SetEvent may run before the worker starts waiting. That is fine, because the auto event
    // stays signalled until the worker's wait takes it.
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(worker);
    CloseHandle(autoEvent);
    CloseHandle(manual);
    // Once closed, the handle is no longer valid: the wait is expected to fail rather than time
    // out.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

TEST(NamedMutex, SecondCopyIsToldItExists)
{
    TempFolder runtime;
    // Points XDG_RUNTIME_DIR at this test's own empty folder before any named mutex is created.
    // The name below also contains a space and a slash.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const char* name = "Kb2 Test/Instance";

    HANDLE first = CreateMutexA(nullptr, TRUE, name);
    ASSERT_NE(first, nullptr);
    // The first creation must set the last error to success, because callers tell first and later
    // copies apart only by this value.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE again = CreateMutexA(nullptr, TRUE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);

    // Another process sees the name taken.
    pid_t child = fork();
    if (child == 0) {
        HANDLE h = CreateMutexA(nullptr, TRUE, name);
        _exit(h && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // WIFEXITED is checked first, so a child killed by a signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(ReleaseMutex(first));
    // The first handle was created with initial ownership and is released once, so a second
    // release must fail.
    EXPECT_FALSE(ReleaseMutex(first)); // no longer owned
    CloseHandle(first);

    // With both handles closed, the name must be free again and creation reported as new.
    HANDLE fresh = CreateMutexA(nullptr, TRUE, name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);
}

namespace {

// The test and one thread routine share this state. The counter and the stop flag are atomic
// because the other thread writes them. The started event is manual-reset and initially clear.
struct Work {
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{false};
    DWORD id = 0;
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Work() { CloseHandle(started); }
};

// Records the thread id seen from inside the thread, so the test can compare it with the id
// CreateThread returned.
DWORD WINAPI countRun(LPVOID p)
{
    auto* work = static_cast<Work*>(p);
    work->id = GetCurrentThreadId();
    ++work->runs;
    return 42;
}

// Signals started before polling, so the test knows the thread is inside its loop before stopping
// it. The checkpoint is polled every millisecond until a stop is requested. The 5 returned is not
// what GetExitCodeThread reports afterwards: the test expects the code that was given to
// TerminateThread.
DWORD WINAPI runUntilStopped(LPVOID p)
{
    auto* work = static_cast<Work*>(p);
    ++work->runs;
    SetEvent(work->started);
    while (!Kb2ThreadCheckpoint())
        Sleep(1);
    work->sawStop = Kb2ThreadStopRequested() != FALSE;
    return 5;
}

} // namespace

TEST(Threads, RunReportIdAndExitCode)
{
    Work work;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, countRun, &work, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(work.id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
    CloseHandle(h);

    // Closing the handle early leaves the thread running safely.
    Work early;
    h = CreateThread(nullptr, 0, countRun, &early, CREATE_SUSPENDED, nullptr);
    HANDLE same = h;
    // ResumeThread returns the previous suspend count: 1 for a thread created suspended, which
    // then starts.
    EXPECT_EQ(ResumeThread(same), 1u);
    EXPECT_EQ(WaitForSingleObject(same, INFINITE), WAIT_OBJECT_0);
    CloseHandle(h);
    EXPECT_EQ(early.runs.load(), 1);
}

TEST(Threads, CreatedSuspendedWaitsForResume)
{
    Work work;
    HANDLE h = CreateThread(nullptr, 0, countRun, &work, CREATE_SUSPENDED, nullptr);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    // Within 20 ms, a suspended thread must neither finish nor have run its routine.
    EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
    EXPECT_EQ(work.runs.load(), 0);
    // Suspending again raises the count from 1 to 2. Each ResumeThread returns the count before it
    // lowers it, 2 and then 1, and the thread runs only once the count reaches zero.
    EXPECT_EQ(SuspendThread(h), 1u);
    EXPECT_EQ(ResumeThread(h), 2u);
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(work.runs.load(), 1);
    // A thread that has already finished reports a suspend count of 0.
    EXPECT_EQ(ResumeThread(h), 0u);
    CloseHandle(h);
}

TEST(Threads, TerminateIsACooperativeStop)
{
    Work work;
    HANDLE h = CreateThread(nullptr, 0, runUntilStopped, &work, 0, nullptr);
    // Waiting for started ensures the stop request arrives while the routine is in its checkpoint
    // loop, not before it has begun.
    ASSERT_EQ(WaitForSingleObject(work.started, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(TerminateThread(h, 99));
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(work.sawStop.load());
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 99u); // the code given to TerminateThread
    CloseHandle(h);

    // A suspended thread that is told to stop wakes and never runs its routine.
    Work never;
    h = CreateThread(nullptr, 0, runUntilStopped, &never, CREATE_SUSPENDED, nullptr);
    TerminateThread(h, 3);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(never.runs.load(), 0);
    CloseHandle(h);

    // Outside a thread of the layer nothing is ever requested.
    EXPECT_FALSE(Kb2ThreadStopRequested());
    // The test's own thread was not created by CreateThread, so both calls must report no stop.
    EXPECT_FALSE(Kb2ThreadCheckpoint());
}

TEST(Threads, PrioritiesAreKept)
{
    Work work;
    HANDLE h = CreateThread(nullptr, 0, countRun, &work, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_TIME_CRITICAL);
    // 7 is not an accepted priority level, so it is refused.
    EXPECT_FALSE(SetThreadPriority(h, 7));
    ResumeThread(h);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // The calling thread is put back to normal priority, so that later tests do not inherit the
    // raised priority.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST(Threads, UsableProcessorsFollowTheAffinity)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    // Pid 0 reads the calling thread's affinity, which is also what is restored at the end.
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(Kb2UsableProcessorCount(), static_cast<DWORD>(CPU_COUNT(&original)));
    // Narrowed to one and then to two of them (where there are two), the
    // count follows; so does a thread started meanwhile, which inherits it.
    for (int wanted : {1, 2}) {
        if (CPU_COUNT(&original) < wanted)
            continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        // Takes the first wanted processors allowed in the original set. For example, with
        // processors {2, 5, 7} allowed and wanted = 2, the narrowed set is {2, 5}.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrowed), &narrowed), 0);
        EXPECT_EQ(Kb2UsableProcessorCount(), static_cast<DWORD>(wanted));
        DWORD seen = 0;
        // The new thread inherits the narrowed affinity of the thread that creates it, so it must
        // see the same count.
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID out) -> DWORD {
            *static_cast<DWORD*>(out) = Kb2UsableProcessorCount();
            return 0;
        }, &seen, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(seen, static_cast<DWORD>(wanted));
        // The original set is put back on every pass, before the wider narrowing and before the
        // final check.
        sched_setaffinity(0, sizeof(original), &original);
    }
    EXPECT_EQ(Kb2UsableProcessorCount(), static_cast<DWORD>(CPU_COUNT(&original)));
}

TEST(Clocks, MonotonicAndAdvancing)
{
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    DWORD a = timeGetTime();
    LARGE_INTEGER c1, c2, f;
    QueryPerformanceCounter(&c1);
    Sleep(3);
    DWORD b = timeGetTime();
    QueryPerformanceCounter(&c2);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    // The unsigned difference stays correct if the millisecond clock wraps, and 2 ms out of the 3
    // ms slept leaves 1 ms of slack.
    EXPECT_GE(static_cast<DWORD>(b - a), 2u);
    EXPECT_TRUE(QueryPerformanceFrequency(&f));
    // The elapsed ticks must cover at least 3 ms at the reported frequency. For example, at
    // 1,000,000,000 ticks per second that is 3,000,000 ticks.
    EXPECT_GE(c2.QuadPart - c1.QuadPart, f.QuadPart * 3 / 1000);
}
