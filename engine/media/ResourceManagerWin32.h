// The resource manager with its loader thread. The thread parks on a
// condition variable when it has nothing to do; every queueing operation
// resumes it through a wake flag, so a resume that lands before the thread
// parks is not lost. Tear-down stops the thread and waits for it to end
// before the manager goes away.
#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/media/ResourceManager.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

class ResourceManagerWin32 : public ResourceManager {
    KB2_CLASS_RECORD(ResourceManagerWin32)

public:
    ResourceManagerWin32();
    ~ResourceManagerWin32() override;

    // The "resourcemanager" command's first step: makes the manager, stores
    // it as the instance (one reference), makes the loader mutex and starts
    // the loader thread. An existing instance is torn down first.
    static ResourceManagerWin32* createInstance();
    // Tear-down: stops the loader, waits until it has left its loop, then
    // releases the instance and the loader mutex.
    static void destroyInstance();

    // Clears the running flag and wakes the thread; it does not wait.
    void stopLoader() override;
    void suspendLoader() override;
    void resumeLoader() override;

private:
    static DWORD WINAPI threadProcedure(LPVOID parameter);
    // Waits until the loader thread has ended and closes its handle.
    void joinLoader();
    // Clears the wake flag; the loader does so before it looks for work.
    void clearWake();
    // Parks until a wake or a stop.
    void waitForWake();

    HANDLE m_thread;
    DWORD m_threadId;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_wake;
};

} // namespace Kb2
