#include "soundlib/src/sndx_nonblocking.h"

#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_thread.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The queue is appended by the opening thread and drained by the worker;
// this guard covers every change of it, of the request flags (and the
// requested sub-stream), of the openers and of the closes' waits below.
std::mutex g_queueLock;
SNDX_LINK g_queue = {&g_queue, &g_queue, nullptr};
std::atomic<int> g_stop{0};  // 0 run, 1 stop asked, 2 stopped
void* g_thread = nullptr;
unsigned g_threadId = 0;
// The request this thread serves (null: none).
thread_local const SNDX_STREAM* g_served = nullptr;
// The closes that wait for a request being served: the request their
// thread serves (null: none) and the stream they close.
std::vector<std::pair<const SNDX_STREAM*, const SNDX_STREAM*>> g_waits;
std::atomic<SNDX_NONBLOCKING_SERVEHOOK> g_serveHook{nullptr};
std::atomic<void*> g_serveHookData{nullptr};

// Internet opens are served beside the queue, each on a thread of its own
// (at most one per connection of the socket layer at a time), so that an
// open of a local file never waits for a server. A slot is free without a
// stream; its thread, once it has served the stream, is joined by the
// worker's next pass or by the shut-down.
struct Opener {
    SNDX_STREAM* stream;
    void* thread;
    bool done;
};
Opener g_openers[SNDX_NET_MAXCONNECTIONS];

// With the queue lock held: a free opener taken for `stream`, or -1.
int TakeOpener(SNDX_STREAM* stream)
{
    for (int i = 0; i < SNDX_NET_MAXCONNECTIONS; i++) {
        Opener& opener = g_openers[i];
        if (!opener.stream) {
            opener = {stream, nullptr, false};
            return i;
        }
    }
    return -1;
}

// Takes the first request that can be served now off the queue and marks
// it as being served: a local open, or an internet open when an opener is
// free (its slot in *opener, else -1). Under the update-driven output every
// request is served in turn where the queue is served.
SNDX_STREAM* TakeNext(int* opener)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    const bool beside = !SNDX_IsNonRealtime();
    for (SNDX_LINK* node = g_queue.next; node != &g_queue; node = node->next) {
        SNDX_STREAM* stream = (SNDX_STREAM*)node->owner;
        *opener = -1;
        if (beside && !(stream->requestmode & SNDX_LOADMEMORY) && SNDX_NetStream_IsURL(stream->requestname)) {
            *opener = TakeOpener(stream);
            if (*opener < 0)
                continue;  // its turn comes when an opener has finished
        }
        SNDX_Link_Remove(node);
        stream->requestflags |= SNDX_REQUEST_SERVING;
        return stream;
    }
    return nullptr;
}

void Serve(SNDX_STREAM* stream)
{
    bool opened = (stream->flags & SNDX_STREAMFLAG_READY) != 0;
    bool pending;
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        pending = (stream->requestflags & SNDX_REQUEST_PENDING) != 0;
    }
    if (pending) {
        const char* source = (stream->requestmode & SNDX_LOADMEMORY) ? (const char*)stream->requestmemory
                                                                       : stream->requestname;
        // A failure passes on this open's own code, not one an earlier
        // request left on this thread.
        SNDX_ClearError();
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
        // A stream whose close has cancelled its request is not called
        // back: no callback starts after that. The close waits for the
        // request to be served, callback included, unless it is made by this
        // callback, in a sync or end callback (the close holds the stream
        // lock, which the open takes before it ends), or by an open callback
        // whose own open this thread's callback waits for (two open
        // callbacks that close each other's streams): then a callback that
        // had already started here may still be running when that close
        // returns.
        std::lock_guard<std::mutex> guard(g_queueLock);
        const bool cancelled = (stream->requestflags & SNDX_REQUEST_CANCELLED) != 0;
        callback = cancelled ? nullptr : stream->opencallback;
        userdata = stream->userdata;
        stream->requestflags |= SNDX_REQUEST_DONE;
    }
    if (callback)
        callback(stream, nullptr, 0, userdata);
    std::lock_guard<std::mutex> guard(g_queueLock);
    stream->requestflags &= ~SNDX_REQUEST_SERVING;
}

// Serves one request on this thread; closes made by its callback free
// their records once it is served.
void ServeHere(SNDX_STREAM* stream)
{
    if (const SNDX_NONBLOCKING_SERVEHOOK hook = g_serveHook.load())
        hook(stream, g_serveHookData.load());
    SNDX_Stream_BeginDeferredCloses();
    const SNDX_STREAM* outer = g_served;
    g_served = stream;
    Serve(stream);
    g_served = outer;
    SNDX_Stream_EndDeferredCloses();
}

// With the queue lock held: whether the thread that serves `stream` waits,
// through closes made in open callbacks, for the request this thread
// serves; waiting for it would then never end.
bool WaitsForThisThread(const SNDX_STREAM* stream)
{
    const SNDX_STREAM* at = stream;
    for (size_t step = 0; g_served && step <= g_waits.size(); step++) {
        const SNDX_STREAM* next = nullptr;
        for (const auto& wait : g_waits)
            if (wait.first == at)
                next = wait.second;
        if (!next)
            return false;
        if (next == g_served)
            return true;
        at = next;
    }
    return false;
}

unsigned int OpenerThread(void* parameter)
{
    Opener* opener = (Opener*)parameter;
    ServeHere(opener->stream);
    std::lock_guard<std::mutex> guard(g_queueLock);
    opener->done = true;
    return 0;
}

// Serves the request taken for the opener on a thread of its own; false
// when no thread can be made (the caller serves it then).
bool StartOpener(int slot)
{
    Opener* opener = &g_openers[slot];
    void* thread = SNDX_Thread_CreateEx("SNDX SNDX_NONBLOCKING opener thread", OpenerThread, opener,
                                        SNDX_THREAD_PRIORITY_NORMAL, 0, nullptr);
    std::lock_guard<std::mutex> guard(g_queueLock);
    if (!thread) {
        *opener = {nullptr, nullptr, false};
        return false;
    }
    opener->thread = thread;
    return true;
}

// Joins the openers that have served their request, or with `all` every
// opener (after the worker has stopped, when no more start).
void ReapOpeners(bool all)
{
    void* threads[SNDX_NET_MAXCONNECTIONS];
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(g_queueLock);
        for (Opener& opener : g_openers)
            if (opener.thread && (opener.done || all))
                threads[count++] = opener.thread;
    }
    for (int i = 0; i < count; i++)
        SNDX_Thread_Join(threads[i]);
    std::lock_guard<std::mutex> guard(g_queueLock);
    for (Opener& opener : g_openers)
        for (int i = 0; i < count; i++)
            if (opener.thread == threads[i])
                opener = {nullptr, nullptr, false};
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
    // The internet opens still running were told to give up first.
    ReapOpeners(true);
    g_stop = 2;
}

void SNDX_NonBlocking_ServePass()
{
    ReapOpeners(false);
    while (g_stop == 0) {
        int opener = -1;
        SNDX_STREAM* stream = TakeNext(&opener);
        if (!stream)
            break;
        if (opener < 0 || !StartOpener(opener))
            ServeHere(stream);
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
    stream->requestcalled = SNDX_Net_Clock();
    SNDX_Link_Remove(&stream->request);
    SNDX_Link_AddBefore(&stream->request, &g_queue);
}

bool SNDX_NonBlocking_Cancel(SNDX_STREAM* stream)
{
    std::unique_lock<std::mutex> guard(g_queueLock);
    SNDX_Link_Remove(&stream->request);
    stream->requestflags |= SNDX_REQUEST_CANCELLED;
    if (!(stream->requestflags & SNDX_REQUEST_SERVING))
        return false;
    // The open takes the stream lock before it ends: a close made while
    // this thread holds it would wait for good.
    if (g_served == stream || WaitsForThisThread(stream) || SNDX_Stream_LockHeldHere())
        return true;
    const std::pair<const SNDX_STREAM*, const SNDX_STREAM*> wait(g_served, stream);
    g_waits.push_back(wait);
    while (stream->requestflags & SNDX_REQUEST_SERVING) {
        guard.unlock();
        SNDX_Time_Sleep(1);
        guard.lock();
    }
    for (auto at = g_waits.begin(); at != g_waits.end(); ++at)
        if (*at == wait) {
            g_waits.erase(at);
            break;
        }
    return false;
}

bool SNDX_NonBlocking_IsServing(const SNDX_STREAM* stream)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    return (stream->requestflags & SNDX_REQUEST_SERVING) != 0;
}

bool SNDX_NonBlocking_RequestSubStream(SNDX_STREAM* stream, int index)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    if (!(stream->requestflags & SNDX_REQUEST_PENDING))
        return false;
    stream->requestedsubstream = index;
    stream->requestflags |= SNDX_REQUEST_SUBSTREAM;
    return true;
}

bool SNDX_NonBlocking_CloseWaiting(const SNDX_STREAM* stream)
{
    std::lock_guard<std::mutex> guard(g_queueLock);
    for (const auto& wait : g_waits)
        if (wait.second == stream)
            return true;
    return false;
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
