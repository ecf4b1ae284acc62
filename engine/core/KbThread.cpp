#include "engine/core/KbThread.h"

#include "engine/core/MutexLock.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"

using Kb2::MutexLock;

KbThread::KbThread()
    : m_flag(0), m_threadId(0), m_handle(nullptr), m_mutex(nullptr), m_value(0), m_startTime(0xFFFFFFFFu),
      m_endTime(0xFFFFFFFFu), m_runSerial(0), m_enteredSerial(0), m_activeRuns(0)
{
    m_mutex = Kb2::Mutex::create("ThreadMutex");
}

KbThread::~KbThread()
{
    stopAndWait();
    // A run that stopped itself may still be leaving its entry procedure.
    if (!isCurrentThread()) {
        while (m_activeRuns.load() > 0)
            Sleep(1);
    }
    delete m_mutex;
    m_mutex = nullptr;
}

void KbThread::start()
{
    for (;;) {
        kill();
        MutexLock lock(m_mutex);
        if (m_handle.load())
            continue; // another start won the race; end its run too
        ++m_runSerial;
        ++m_activeRuns;
        DWORD id = 0;
        HANDLE handle = CreateThread(nullptr, 0, &KbThread::entry, this, 0, &id);
        if (!handle) {
            --m_activeRuns;
            return;
        }
        m_threadId = id;
        m_handle = handle;
        return;
    }
}

DWORD WINAPI KbThread::entry(LPVOID parameter)
{
    KbThread* self = static_cast<KbThread*>(parameter);
    uint32_t serial;
    {
        MutexLock lock(self->m_mutex);
        serial = self->m_runSerial;
        self->m_enteredSerial = serial;
        self->m_startTime = timeGetTime();
        self->m_endTime = 0xFFFFFFFFu;
    }
    uint32_t result = self->run();
    {
        MutexLock lock(self->m_mutex);
        // Only a run that was not killed (nor replaced) clears its handle.
        HANDLE handle = self->m_handle.load();
        if (handle && serial == self->m_runSerial) {
            self->m_handle = nullptr;
            CloseHandle(handle);
            self->m_threadId = 0;
            self->m_endTime = timeGetTime();
        }
    }
    // The last touch of the object.
    --self->m_activeRuns;
    return result;
}

bool KbThread::wait(int32_t timeoutMilliseconds)
{
    DWORD begin = timeGetTime();
    if (!isRunning())
        return true;
    for (;;) {
        Sleep(1);
        if (!isRunning())
            return true;
        if (timeoutMilliseconds > 0 &&
            static_cast<DWORD>(timeGetTime() - begin) >= static_cast<DWORD>(timeoutMilliseconds)) {
            kill();
            return false;
        }
    }
}

void KbThread::setValue(int32_t value)
{
    m_value = value;
}

void KbThread::clearValue()
{
    m_value = 0;
}

void KbThread::kill()
{
    stopAndWait();
}

void KbThread::stopAndWait()
{
    HANDLE handle;
    uint32_t serial;
    {
        MutexLock lock(m_mutex);
        handle = m_handle.exchange(nullptr);
        serial = m_runSerial;
    }
    if (!handle)
        return;
    // The layer's cooperative stop: the request is seen by stopRequested().
    TerminateThread(handle, 0);
    // Waiting happens without the mutex, which the ending run takes.
    if (!isCurrentThread()) {
        WaitForSingleObject(handle, INFINITE);
        // Stopped before it began: the entry procedure never ran, so it
        // cannot give back its count.
        if (m_enteredSerial.load() != serial)
            --m_activeRuns;
    }
    CloseHandle(handle);
}

bool KbThread::isRunning() const
{
    return m_handle.load() != nullptr;
}

bool KbThread::isCurrentThread() const
{
    return GetCurrentThreadId() == m_threadId.load();
}

bool KbThread::stopRequested()
{
    return Kb2ThreadStopRequested() != FALSE;
}

uint32_t KbThread::getStartTime() const
{
    MutexLock lock(m_mutex);
    return m_startTime;
}

uint32_t KbThread::getEndTime() const
{
    MutexLock lock(m_mutex);
    return m_endTime;
}
