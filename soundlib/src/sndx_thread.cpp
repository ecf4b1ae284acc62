/*
 * Wraps Win32 threads, critical sections and auto-reset events behind opaque handles allocated
 * with SNDX_CALLOC. A new thread gets its routine and parameter through a heap block, which the
 * entry routine copies and frees before it runs the routine. An optional create hook can refuse
 * each thread before anything is made. Under the non-real-time output no critical section or event
 * is created, and Join and Close leave the handle alone. Every lock or event call accepts null and
 * does nothing, except WaitFor, which sleeps instead.
 */
#include "soundlib/src/sndx_thread.h"

#include "platform/kernel32/kernel32.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_time.h"

#include <atomic>

// Wraps a CRITICAL_SECTION so callers hold only an opaque pointer; the block must stay at one
// address between InitializeCriticalSection and DeleteCriticalSection.
struct SNDX_CRITICALSECTION {
    CRITICAL_SECTION section;
};

struct SNDX_EVENT {
    HANDLE event;
};

namespace {

// The data is stored before the hook, and CreateEx loads them in the opposite order. So with one
// setter at a time, a creator that sees a new hook also sees its data.
std::atomic<SNDX_THREAD_CREATEHOOK> g_createHook(nullptr);
std::atomic<void*> g_createHookData(nullptr);

struct ThreadStart {
    SNDX_THREADROUTINE routine;
    void* parameter;
};

// Copies the start block to the stack and frees it before running the routine, so the block lives
// only until the thread starts. The routine's return value becomes the thread's exit code.
DWORD WINAPI ThreadEntry(LPVOID parameter)
{
    ThreadStart start = *(ThreadStart*)parameter;
    SNDX_MEMFREE(parameter);
    return start.routine(start.parameter);
}

}  // namespace

void* SNDX_Thread_Create(const char* name, SNDX_THREADROUTINE routine, void* parameter, int priority,
                         int stacksize)
{
    return SNDX_Thread_CreateEx(name, routine, parameter, priority, stacksize, nullptr);
}

void* SNDX_Thread_CreateEx(const char* name, SNDX_THREADROUTINE routine, void* parameter, int priority, int,
                           unsigned int* threadid)
{
    // A null routine or a refusal by the hook returns null before anything is allocated.
    if (!routine)
        return nullptr;
    if (const SNDX_THREAD_CREATEHOOK hook = g_createHook.load()) {
        if (!hook(name ? name : "", g_createHookData.load()))
            return nullptr;
    }
    ThreadStart* start = (ThreadStart*)SNDX_CALLOC(sizeof(ThreadStart));
    if (!start)
        return nullptr;
    start->routine = routine;
    start->parameter = parameter;
    // The default stack size serves every thread; the name is not used.
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ThreadEntry, start, 0, &id);
    // If creation fails the thread never ran, so the start block is still owned here and must be
    // freed here.
    if (!thread) {
        SNDX_MEMFREE(start);
        return nullptr;
    }
    if (threadid)
        *threadid = id;
    // Priorities are applied after CreateThread has already started the thread, so it may run
    // briefly at normal priority.
    switch (priority) {
    case SNDX_THREAD_PRIORITY_BELOWNORMAL:
        SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
        break;
    case SNDX_THREAD_PRIORITY_ABOVENORMAL:
        SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
        break;
    case SNDX_THREAD_PRIORITY_HIGHEST:
        SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
        break;
    case SNDX_THREAD_PRIORITY_TIMECRITICAL:
        SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
        break;
    default:
        break;  // normal, or a code outside -1..3: left as it is
    }
    return thread;
}

void SNDX_Thread_Join(void* thread)
{
    // Under the non-real-time output this returns at once, without waiting and leaving the handle
    // open.
    if (!thread || SNDX_IsNonRealtime())
        return;
    WaitForSingleObject((HANDLE)thread, INFINITE);
    CloseHandle((HANDLE)thread);
}

void SNDX_Thread_Wait(void* thread)
{
    if (!thread)
        return;
    WaitForSingleObject((HANDLE)thread, INFINITE);
    CloseHandle((HANDLE)thread);
}

void SNDX_Thread_SetCreateHook(SNDX_THREAD_CREATEHOOK hook, void* data)
{
    g_createHookData = data;
    g_createHook = hook;
}

void SNDX_Thread_Close(void* thread)
{
    if (!thread || SNDX_IsNonRealtime())
        return;
    CloseHandle((HANDLE)thread);
}

unsigned int SNDX_Thread_CurrentId()
{
    return (unsigned int)GetCurrentThreadId();
}

SNDX_CRITICALSECTION* SNDX_CriticalSection_Create()
{
    if (SNDX_IsNonRealtime())
        return nullptr;
    SNDX_CRITICALSECTION* cs = (SNDX_CRITICALSECTION*)SNDX_CALLOC(sizeof(SNDX_CRITICALSECTION));
    if (!cs)
        return nullptr;
    InitializeCriticalSection(&cs->section);
    return cs;
}

void SNDX_CriticalSection_Free(SNDX_CRITICALSECTION* cs)
{
    if (!cs)
        return;
    DeleteCriticalSection(&cs->section);
    SNDX_MEMFREE(cs);
}

void SNDX_CriticalSection_Enter(SNDX_CRITICALSECTION* cs)
{
    if (cs)
        EnterCriticalSection(&cs->section);
}

void SNDX_CriticalSection_Leave(SNDX_CRITICALSECTION* cs)
{
    if (cs)
        LeaveCriticalSection(&cs->section);
}

SNDX_EVENT* SNDX_Event_Create()
{
    if (SNDX_IsNonRealtime())
        return nullptr;
    SNDX_EVENT* event = (SNDX_EVENT*)SNDX_CALLOC(sizeof(SNDX_EVENT));
    if (!event)
        return nullptr;
    // Auto-reset and initially unset: each SetEvent releases one wait and then resets itself. A
    // Set made before anyone waits is kept until the next wait.
    event->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event->event) {
        SNDX_MEMFREE(event);
        return nullptr;
    }
    return event;
}

void SNDX_Event_Set(SNDX_EVENT* event)
{
    if (event)
        SetEvent(event->event);
}

void SNDX_Event_Wait(SNDX_EVENT* event)
{
    if (event)
        WaitForSingleObject(event->event, INFINITE);
}

void SNDX_Event_WaitFor(SNDX_EVENT* event, int ms)
{
    // SNDX_Time_Sleep itself does nothing under the non-real-time output, so a null event there
    // returns at once.
    if (!event) {
        SNDX_Time_Sleep(ms);
        return;
    }
    // A negative ms becomes 0, which only tests the event. The wait's result is not reported, so
    // callers cannot tell a set event from a timeout.
    WaitForSingleObject(event->event, ms > 0 ? (DWORD)ms : 0);
}

void SNDX_Event_Close(SNDX_EVENT* event)
{
    if (!event)
        return;
    CloseHandle(event->event);
    SNDX_MEMFREE(event);
}
