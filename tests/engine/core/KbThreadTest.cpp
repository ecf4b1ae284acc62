/*
 * Checks the recursive mutex and the KbThread base class. PollingThread signals an auto-reset
 * event whenever a run starts, so a test can wait until the run is inside its loop. The loop then
 * polls for a stop request or for release, and the thread records whether it was stopped and how
 * many runs began. QuickThread returns at once. The tests cover a finished run, kill, a timed-out
 * wait, restarts and destroying a running thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/core/KbThread.h"
#include "engine/core/MutexLock.h"
#include "engine/core/MutexWin32.h"
#include "platform/kernel32/kernel32.h"

namespace {

// Runs until told to stop, or until released.
class PollingThread : public KbThread {
public:
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<bool> stopped{false};
    // The event resets itself, so each SetEvent wakes one wait and the tests wait once per start.
    HANDLE started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~PollingThread() override
    {
        // kill ends any run before the event is closed, so run never signals a closed handle.
        kill();
        CloseHandle(started);
    }
    uint32_t run() override
    {
        ++runs;
        SetEvent(started);
        while (!release) {
            if (stopRequested()) {
                stopped = true;
                return 1;
            }
            Sleep(1);
        }
        return 0;
    }
};

class QuickThread : public KbThread {
public:
    uint32_t run() override { return 3; }
};

} // namespace

TEST(Mutex, RecursiveScopedLocks)
{
    std::unique_ptr<Kb2::Mutex> mutex(Kb2::Mutex::create("Kb2::ResourceManager::m_MutexGame"));
    ASSERT_NE(mutex, nullptr);
    auto* win32 = static_cast<Kb2::MutexWin32*>(mutex.get());
    EXPECT_EQ(win32->getName(), "Kb2::ResourceManager::m_MutexGame");
    {
        Kb2::MutexLock outer(mutex.get());
        Kb2::MutexLock inner(mutex.get());
        // Nested locks on one mutex from the same thread both succeed, and getDepth counts them.
        EXPECT_EQ(win32->getDepth(), 2);
    }
    EXPECT_EQ(win32->getDepth(), 0);
    Kb2::MutexLock none(nullptr); // does nothing
}

TEST(KbThread, RunsToTheEnd)
{
    QuickThread thread;
    EXPECT_TRUE(thread.wait(0)); // never started
    // An all-ones start time marks a thread that has never started.
    EXPECT_EQ(thread.getStartTime(), 0xFFFFFFFFu);
    thread.start();
    EXPECT_TRUE(thread.wait(0));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(thread.getStartTime(), 0xFFFFFFFFu);
    EXPECT_NE(thread.getEndTime(), 0xFFFFFFFFu);
    // After a run that returned by itself the id reads 0, whereas kill leaves it set.
    EXPECT_EQ(thread.getThreadId(), 0u);
    // It may be started again.
    thread.start();
    EXPECT_TRUE(thread.wait(-1));
    thread.setValue(4);
    EXPECT_EQ(thread.getValue(), 4);
    thread.clearValue();
    EXPECT_EQ(thread.getValue(), 0);
}

TEST(KbThread, KillStopsTheRunAndKeepsTheId)
{
    PollingThread thread;
    thread.start();
    // Waiting for the event ensures the run is inside its loop before the checks.
    ASSERT_EQ(WaitForSingleObject(thread.started, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.isCurrentThread());
    uint32_t id = thread.getThreadId();
    EXPECT_NE(id, 0u);
    thread.kill();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.stopped.load()); // the run has really ended
    EXPECT_EQ(thread.getThreadId(), id);
}

TEST(KbThread, TimedOutWaitStopsTheRunAndAllowsARestart)
{
    PollingThread thread;
    thread.start();
    ASSERT_EQ(WaitForSingleObject(thread.started, INFINITE), WAIT_OBJECT_0);
    // A wait that times out is expected to stop the run as well, as stopped shows.
    EXPECT_FALSE(thread.wait(5));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.stopped.load());

    // Starting again while a run is going ends that run first.
    thread.stopped = false;
    thread.start();
    ASSERT_EQ(WaitForSingleObject(thread.started, INFINITE), WAIT_OBJECT_0);
    thread.start();
    ASSERT_EQ(WaitForSingleObject(thread.started, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(thread.stopped.load());
    // runs counts the start above the reset plus the two starts here.
    EXPECT_EQ(thread.runs.load(), 3);
    thread.release = true;
    EXPECT_TRUE(thread.wait(0));
}

TEST(KbThread, DestroyingARunningThreadIsSafe)
{
    auto thread = std::make_unique<PollingThread>();
    thread->start();
    ASSERT_EQ(WaitForSingleObject(thread->started, INFINITE), WAIT_OBJECT_0);
    thread.reset(); // stops the run and waits for it
}

TEST(KbThread, StoppingARunBeforeItBeginsLeavesNothingWaiting)
{
    // A stop that lands before the new thread reaches its entry procedure
    // must not leave the object waiting for that run for ever.
    for (int i = 0; i < 200; ++i) {
        auto thread = std::make_unique<PollingThread>();
        thread->start();
        thread->kill();
        EXPECT_FALSE(thread->isRunning());
        // The last start is followed by destruction, which has to stop that run too.
        thread->start();
        thread.reset();
    }
}
