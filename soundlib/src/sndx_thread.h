// The library's threads, critical sections and events. Under the
// non-real-time output no critical section or event is made and the calls on
// a null lock or event do nothing.
#pragma once

typedef unsigned int (*SNDX_THREADROUTINE)(void* parameter);

// Priority codes.
enum {
    SNDX_THREAD_PRIORITY_BELOWNORMAL = -1,
    SNDX_THREAD_PRIORITY_ABOVENORMAL = 0,
    SNDX_THREAD_PRIORITY_NORMAL = 1,
    SNDX_THREAD_PRIORITY_HIGHEST = 2,
    SNDX_THREAD_PRIORITY_TIMECRITICAL = 3
};

struct SNDX_CRITICALSECTION;
struct SNDX_EVENT;

void* SNDX_Thread_Create(const char* name, SNDX_THREADROUTINE routine, void* parameter, int priority,
                         int stacksize);
void* SNDX_Thread_CreateEx(const char* name, SNDX_THREADROUTINE routine, void* parameter, int priority,
                           int stacksize, unsigned int* threadid);
// Waits for a thread that has been asked to finish, then closes its handle.
void SNDX_Thread_Join(void* thread);
// The same under every output: for a thread that uses what the caller frees
// next (SNDX_Thread_Join leaves threads alone under the non-real-time
// output). A null thread is ignored.
void SNDX_Thread_Wait(void* thread);
// Tests: `hook` is asked before each thread is made, with its name; false
// refuses it, as when the system cannot make one (null: none).
typedef bool (*SNDX_THREAD_CREATEHOOK)(const char* name, void* data);
void SNDX_Thread_SetCreateHook(SNDX_THREAD_CREATEHOOK hook, void* data);
void SNDX_Thread_Close(void* thread);

SNDX_CRITICALSECTION* SNDX_CriticalSection_Create();
void SNDX_CriticalSection_Free(SNDX_CRITICALSECTION* cs);
void SNDX_CriticalSection_Enter(SNDX_CRITICALSECTION* cs);
void SNDX_CriticalSection_Leave(SNDX_CRITICALSECTION* cs);

SNDX_EVENT* SNDX_Event_Create();
void SNDX_Event_Set(SNDX_EVENT* event);
void SNDX_Event_Wait(SNDX_EVENT* event);
// Waits until the event is set or `ms` milliseconds have passed, whichever
// comes first; a null event simply sleeps that long. A thread that pauses
// between passes this way ends as soon as it is told to, not a pause later.
void SNDX_Event_WaitFor(SNDX_EVENT* event, int ms);
void SNDX_Event_Close(SNDX_EVENT* event);

unsigned int SNDX_Thread_CurrentId();
