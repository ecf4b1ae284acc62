#include "engine/media/ResourceManagerWin32.h"

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/MutexLock.h"

namespace Kb2 {

namespace {

Mutex* s_loaderMutex = nullptr;

} // namespace

ResourceManagerWin32::ResourceManagerWin32() : m_thread(nullptr), m_threadId(0), m_wake(false)
{
}

ResourceManagerWin32::~ResourceManagerWin32()
{
    // A manager destroyed without destroyInstance still must not leave its
    // thread running over freed memory.
    stopLoader();
    joinLoader();
}

ResourceManagerWin32* ResourceManagerWin32::createInstance()
{
    if (getInstance())
        destroyInstance();
    ResourceManagerWin32* manager = new ResourceManagerWin32();
    setInstance(manager);
    s_loaderMutex = Mutex::create(("Kb2::ResourceManagerWin32::m_Mutex" + getApplicationName()).c_str());
    manager->m_thread = CreateThread(nullptr, 0, &ResourceManagerWin32::threadProcedure, manager, 0,
                                     &manager->m_threadId);
    return manager;
}

void ResourceManagerWin32::destroyInstance()
{
    ResourceManagerWin32* manager = dynamic_cast<ResourceManagerWin32*>(getInstance());
    if (manager) {
        manager->stopHelpers();
        manager->running.store(false);
        manager->resumeLoader();
        {
            // Waits for the object the loader may be loading right now.
            MutexLock lock(s_loaderMutex);
            manager->stopLoader();
        }
        // Outside the loader mutex: the thread may be waiting for it.
        manager->joinLoader();
        MutexLock lock(s_loaderMutex);
        releaseInstance();
    } else if (getInstance()) {
        releaseInstance();
    }
    delete s_loaderMutex;
    s_loaderMutex = nullptr;
}

void ResourceManagerWin32::stopLoader()
{
    running.store(false);
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wakeCondition.notify_all();
}

void ResourceManagerWin32::suspendLoader()
{
    waitForWake();
}

void ResourceManagerWin32::resumeLoader()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake = true;
    m_wakeCondition.notify_all();
}

void ResourceManagerWin32::clearWake()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wake = false;
}

void ResourceManagerWin32::waitForWake()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wakeCondition.wait(lock, [this] { return m_wake || !running.load(); });
}

void ResourceManagerWin32::joinLoader()
{
    if (!m_thread)
        return;
    if (GetCurrentThreadId() != m_threadId)
        WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

DWORD WINAPI ResourceManagerWin32::threadProcedure(LPVOID parameter)
{
    // The manager outlives this thread: tear-down joins it before the
    // manager is released.
    ResourceManagerWin32* manager = static_cast<ResourceManagerWin32*>(parameter);
    while (manager->running.load()) {
        // Cleared before looking for work: any resume from here on is seen.
        manager->clearWake();
        if (!manager->active.load()) {
            manager->waitForWake();
            continue;
        }
        bool worked = false;
        {
            MutexLock lock(s_loaderMutex);
            if (!manager->running.load())
                break;
            worked = manager->loaderPass();
        }
        if (!worked)
            manager->suspendLoader();
    }
    return 0;
}

} // namespace Kb2
