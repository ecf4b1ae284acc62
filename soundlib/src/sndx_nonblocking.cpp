#include "soundlib/src/sndx_nonblocking.h"

#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"

#include <atomic>
#include <mutex>

namespace {

// The queue is appended by the opening thread and drained by the worker;
// this guard covers every change of it and of the request flags.
std::mutex g_queueLock;
SNDX_LINK g_queue = {&g_queue, &g_queue, nullptr};
std::atomic<int> g_stop{0};  // 0 run, 1 stop asked, 2 stopped
void* g_thread = nullptr;
unsigned g_threadId = 0;
thread_local bool g_serving = false;
std::atomic<SNDX_NONBLOCKING_SERVEHOOK> g_serveHook{nullptr};
std::atomic<void*> g_serveHookData{nullptr};

// Takes the first request off the queue and marks it as being served.
SNDX_STREAM* TakeNext()
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    if (SNDX_Link_IsEmpty(&g_queue))
        return nullptr;
    SNDX_LINK* node = g_queue.next;
    SNDX_Link_Remove(node);
    SNDX_STREAM* stream = (SNDX_STREAM*)node->owner;
    stream->requestflags |= SNDX_REQUEST_SERVING;
    return stream;
}

void Serve(SNDX_STREAM* stream)
{
    bool opened = (stream->flags & SNDX_STREAMFLAG_READY) != 0;
    if (stream->requestflags & SNDX_REQUEST_PENDING) {
        const char* source = (stream->requestmode & SNDX_LOADMEMORY) ? (const char*)stream->requestmemory
                                                                       : stream->requestname;
        opened = SNDX_Stream_OpenInternal(stream, source, stream->requestmode & ~SNDX_NONBLOCKING,
                                          stream->requestoffset, stream->requestlength);
        std::lock_guard<std::mutex> guard(g_queueLock);
        stream->requestflags &= ~SNDX_REQUEST_PENDING;
    }
    stream->flags |= opened ? SNDX_STREAMFLAG_READY : SNDX_STREAMFLAG_OPENFAILED;
    int substream = -1;
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        if (stream->requestflags & SNDX_REQUEST_SUBSTREAM) {
            substream = stream->requestedsubstream;
            stream->requestedsubstream = -1;
            stream->requestflags &= ~SNDX_REQUEST_SUBSTREAM;
        }
    }
    if (opened && substream >= 0)
        SNDX_Stream_SetSubStream(stream, substream);
    SNDX_STREAMCALLBACK callback;
    void* userdata;
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        callback = stream->opencallback;
        userdata = stream->userdata;
        stream->requestflags |= SNDX_REQUEST_DONE;
    }
    if (callback)
        callback(stream, nullptr, 0, userdata);
    std::lock_guard<std::mutex> guard(g_queueLock);
    stream->requestflags &= ~SNDX_REQUEST_SERVING;
}

}  // namespace

void SNDX_NonBlocking_Init()
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    g_stop = 0;
    while (!SNDX_Link_IsEmpty(&g_queue))
        SNDX_Link_Remove(g_queue.next);
}

bool SNDX_NonBlocking_Start()
{
    // The update-driven output serves the queue from SNDX_Update.
    if (SNDX_IsNonRealtime() || g_thread)
        return true;
    g_stop = 0;
    g_thread = SNDX_Thread_CreateEx("SNDX SNDX_NONBLOCKING thread", SNDX_NonBlocking_Thread, nullptr,
                                    SNDX_THREAD_PRIORITY_NORMAL, 16384, &g_threadId);
    if (!g_thread) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    return true;
}

void SNDX_NonBlocking_Shutdown()
{
    g_stop = 1;
    if (g_thread) {
        SNDX_Thread_Join(g_thread);
        g_thread = nullptr;
        g_threadId = 0;
    }
    g_stop = 2;
}

void SNDX_NonBlocking_ServePass()
{
    while (g_stop == 0) {
        SNDX_STREAM* stream = TakeNext();
        if (!stream)
            break;
        if (const SNDX_NONBLOCKING_SERVEHOOK hook = g_serveHook.load())
            hook(stream, g_serveHookData.load());
        SNDX_Stream_BeginDeferredCloses();
        g_serving = true;
        Serve(stream);
        g_serving = false;
        SNDX_Stream_EndDeferredCloses();
    }
}

unsigned int SNDX_NonBlocking_Thread(void*)
{
    while (g_stop == 0) {
        SNDX_NonBlocking_ServePass();
        for (int slept = 0; slept < 50 && g_stop == 0; slept += 5)
            SNDX_Time_Sleep(5);
    }
    return 0;
}

void SNDX_NonBlocking_Queue(SNDX_STREAM* stream)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    SNDX_Link_Remove(&stream->request);
    SNDX_Link_AddBefore(&stream->request, &g_queue);
}

void SNDX_NonBlocking_Cancel(SNDX_STREAM* stream)
{
    std::unique_lock<std::mutex> guard(g_queueLock);
    SNDX_Link_Remove(&stream->request);
    // The thread that serves requests never waits for itself.
    if (g_serving)
        return;
    while (stream->requestflags & SNDX_REQUEST_SERVING) {
        guard.unlock();
        SNDX_Time_Sleep(1);
        guard.lock();
    }
}

void SNDX_NonBlocking_SetServeHook(SNDX_NONBLOCKING_SERVEHOOK hook, void* data)
{
    g_serveHookData = data;
    g_serveHook = hook;
}

bool SNDX_NonBlocking_SetCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    stream->opencallback = callback;
    stream->userdata = userdata;
    return (stream->requestflags & SNDX_REQUEST_DONE) != 0;
}
