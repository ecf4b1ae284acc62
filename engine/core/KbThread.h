// A thread object: a subclass supplies the work in run(), whose result
// becomes the thread's exit code. Start, timed wait and kill, a mutex of
// its own ("ThreadMutex"), a free value for the subclass and the start and
// end times of the last run.
//
// Ending a run: threads cannot be killed safely here, so kill() (and a
// timed-out wait() and the destructor) asks the running thread to stop
// through the system layer's cooperative stop (TerminateThread) and then
// waits until run() has returned. A run() that takes long must therefore
// poll stopRequested() (or, for a network transfer, pass it on, for example
// from a progress callback) and return soon after it turns true.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/Mutex.h"
#include "platform/kernel32/WinTypes.h"

class KbThread {
public:
    KbThread();
    virtual ~KbThread();
    KbThread(const KbThread&) = delete;
    KbThread& operator=(const KbThread&) = delete;

    // Ends a run still going (see kill), then starts run() on a new thread.
    virtual void start();
    // Waits until the run ends: true at once when none runs; with a timeout
    // above 0 milliseconds, kills the run and returns false when it is
    // reached. 0 or less waits without limit.
    virtual bool wait(int32_t timeoutMilliseconds);
    virtual void setValue(int32_t value);
    virtual void clearValue();
    // Stops the run (cooperatively, waiting for it unless called from the
    // thread itself). The thread id keeps its last value.
    virtual void kill();
    virtual bool isRunning() const;
    virtual bool isCurrentThread() const;
    virtual uint32_t run() = 0;

    // True inside run() once the run has been asked to stop.
    static bool stopRequested();

    int32_t getValue() const { return m_value; }
    uint32_t getThreadId() const { return m_threadId.load(); }
    // timeGetTime readings; 0xFFFFFFFF until a run begins or ends.
    uint32_t getStartTime() const;
    uint32_t getEndTime() const;
    Kb2::Mutex* getMutex() const { return m_mutex; }

protected:
    // A flag for subclasses, cleared at construction.
    uint8_t m_flag;

private:
    static DWORD WINAPI entry(LPVOID parameter);
    void stopAndWait();

    std::atomic<uint32_t> m_threadId;
    std::atomic<HANDLE> m_handle;
    Kb2::Mutex* m_mutex;
    int32_t m_value;
    uint32_t m_startTime;
    uint32_t m_endTime;
    uint32_t m_runSerial;
    // The run whose entry procedure began last; a run stopped before it
    // began never reaches the entry procedure.
    std::atomic<uint32_t> m_enteredSerial;
    std::atomic<int32_t> m_activeRuns;
};
