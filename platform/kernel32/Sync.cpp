// Critical sections, events, named mutexes and waiting.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

namespace {

// A manual-reset event stays signalled until ResetEvent; an auto-reset one is cleared by the
// single waiter that passes.
class EventObject : public kb2layer::KernelObject {
public:
    EventObject(bool manualReset, bool signalled) : manualReset(manualReset), signalled(signalled) {}

    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the mutex, so a set() between the check and the sleep is
        // not missed, and a spurious wake-up waits again.
        if (!kb2layer::waitFor(cv, lock, milliseconds, [this] { return signalled; }))
            return WAIT_TIMEOUT;
        // Cleared before the lock is dropped, so a single set() of an auto-reset event lets
        // exactly one waiter through.
        if (!manualReset)
            signalled = false;
        return WAIT_OBJECT_0;
    }

    void set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
        // Every waiter of a manual-reset event can pass, so all are woken; only one can take an
        // auto-reset event.
        if (manualReset)
            cv.notify_all();
        else
            cv.notify_one();
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // No notify: waiters keep waiting until the next set().
        signalled = false;
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool manualReset;
    bool signalled;
};

// The state of one mutex, shared by every handle to it.
class MutexState {
public:
    // Runs when the last MutexObject for this state goes, since the name table holds only a weak
    // pointer.
    ~MutexState()
    {
        if (lockFd >= 0)
            ::close(lockFd); // releases the session-wide lock
    }

    // Recursive per thread: the owner's repeated waits only raise depth; an owner of 0 means no
    // owner.
    DWORD acquire(DWORD milliseconds)
    {
        DWORD self = GetCurrentThreadId();
        std::unique_lock<std::mutex> lock(mutex);
        if (owner == self) {
            ++depth;
            return WAIT_OBJECT_0;
        }
        // On a timeout owner and depth stay as they were.
        if (!kb2layer::waitFor(cv, lock, milliseconds, [this] { return owner == 0; }))
            return WAIT_TIMEOUT;
        owner = self;
        depth = 1;
        return WAIT_OBJECT_0;
    }

    bool release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner != GetCurrentThreadId())
            return false;
        // Example: acquired twice, the first release leaves depth 1 and the owner kept; the second
        // frees it and wakes one waiter.
        if (--depth == 0) {
            owner = 0;
            cv.notify_one();
        }
        return true;
    }

    // The lock file held with flock while this process created the name first; -1 otherwise. Waits
    // in this process never use it.
    int lockFd = -1;

private:
    std::mutex mutex;
    std::condition_variable cv;
    DWORD owner = 0;
    int depth = 0;
};

class MutexObject : public kb2layer::KernelObject {
public:
    explicit MutexObject(std::shared_ptr<MutexState> state) : state(std::move(state)) {}
    DWORD wait(DWORD milliseconds) override { return state->acquire(milliseconds); }
    std::shared_ptr<MutexState> state;
};

std::mutex g_namedMutex;
// Not destroyed at exit. A weak pointer does not keep a name's state alive, so once every handle
// to a name is gone, the next CreateMutex with it makes a new state.
std::map<std::string, std::weak_ptr<MutexState>>& namedMutexes()
{
    static auto* table = new std::map<std::string, std::weak_ptr<MutexState>>;
    return *table;
}

// The folder of the session-wide lock files.
std::string lockFolder()
{
    // Used only when it is absolute and names an existing folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return runtime;
    // Falls back to the cache folder and then to a per-user folder under /tmp; mkdir errors are
    // ignored, so an existing folder is fine and a failure shows only as the open below failing.
    std::string base = kb2layer::userFolder("XDG_CACHE_HOME", ".cache");
    if (base.empty())
        base = "/tmp/kb2-" + std::to_string(::getuid());
    ::mkdir(base.c_str(), 0700);
    std::string folder = base + "/kb2-locks";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// A file name made from any mutex name: bytes other than letters, digits,
// "-" and "_" are written as "%XX", so the name cannot leave the folder.
std::string lockFileName(const std::string& name)
{
    // Example: "Game.1" becomes "kb2-mutex-Game%2E1.lock". Names are cut to 200 characters before
    // ".lock", so two names alike in those characters share one file.
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "kb2-mutex-";
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > 200)
        out.resize(200);
    return out + ".lock";
}

HANDLE createMutex(bool initialOwner, const char* name)
{
    std::shared_ptr<MutexState> state;
    bool existed = false;
    if (name && *name) {
        std::lock_guard<std::mutex> lock(g_namedMutex);
        auto& table = namedMutexes();
        auto it = table.find(name);
        // An expired entry gives a null state, so a fresh state is made and replaces it.
        if (it != table.end())
            state = it->second.lock();
        if (state) {
            existed = true;
        } else {
            state = std::make_shared<MutexState>();
            std::string path = lockFolder() + "/" + lockFileName(name);
            // O_NOFOLLOW makes the open fail on a symbolic link; when the open fails, the mutex
            // still works inside this process but with no lock file.
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                // LOCK_NB: a lock held by another process is reported as an existing mutex at once
                // instead of being waited for.
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    // Another process holds it.
                    existed = true;
                    ::close(fd);
                } else {
                    state->lockFd = fd;
                }
            }
            table[name] = state;
        }
    } else {
        state = std::make_shared<MutexState>();
    }
    // A caller asking to own a mutex that already exists gets no ownership and must wait on the
    // handle.
    if (initialOwner && !existed)
        state->acquire(INFINITE);
    // Every call makes a new handle; handles to one name share one state.
    HANDLE handle = kb2layer::registerHandle(std::make_shared<MutexObject>(state));
    // ERROR_ALREADY_EXISTS is also set when only another process holds the name, though this
    // process keeps its own state.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace

// Recursive, so the owning thread may enter again; initialised lets DeleteCriticalSection destroy
// the mutex only once.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->initialised = 1;
}

// The spin count is ignored.
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_lock(&section->mutex);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    // Also succeeds for the owning thread, since the mutex is recursive.
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_unlock(&section->mutex);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    if (section->initialised) {
        pthread_mutex_destroy(&section->mutex);
        section->initialised = 0;
    }
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = kb2layer::lookupHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The object's own wait decides the result: an event or a mutex as defined above.
    return object->wait(milliseconds);
}

// The name is ignored, so each call makes a separate unnamed event.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    SetLastError(ERROR_SUCCESS);
    return kb2layer::registerHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return CreateEventA(attributes, manualReset, initialState, nullptr);
}

BOOL WINAPI SetEvent(HANDLE event)
{
    // The cast fails for a handle of any other kind, such as a mutex, which gives
    // ERROR_INVALID_HANDLE.
    auto object = kb2layer::lookup<EventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->set();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event)
{
    auto object = kb2layer::lookup<EventObject>(event);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->reset();
    return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    return createMutex(initialOwner != FALSE, name);
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    if (!name)
        return createMutex(initialOwner != FALSE, nullptr);
    // Wide names are converted to UTF-8 and so share the table with names given to CreateMutexA.
    return createMutex(initialOwner != FALSE, kb2layer::wideToUtf8(name).c_str());
}

BOOL WINAPI ReleaseMutex(HANDLE mutex)
{
    auto object = kb2layer::lookup<MutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Fails when the calling thread is not the current owner.
    if (!object->state->release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
