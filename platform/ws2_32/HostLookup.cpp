// The asynchronous host lookup of Windows Sockets: each lookup runs on a
// thread of its own, and its task is a handle of the layer that is
// signalled when the lookup ends.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/ws2_32/PosixSockets.h"
#include "platform/ws2_32/SocketState.h"
#include "platform/ws2_32/ws2_32.h"

namespace {

constexpr int ADDRESS_LENGTH = 4;

kb2layer::HookSlot<Kb2HostLookupHook> g_hook;

class LookupTask : public kb2layer::KernelObject {
public:
    LookupTask(HWND window, UINT message, const char* name, char* buffer, int length)
        : window(window), message(message), name(name), buffer(buffer), length(length)
    {
    }

    DWORD wait(DWORD milliseconds) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        return kb2layer::waitFor(changed, lock, milliseconds, [this] { return ended; }) ? WAIT_OBJECT_0
                                                                                      : WAIT_TIMEOUT;
    }

    const HWND window;
    const UINT message;
    const std::string name;
    // The caller's; written only under the mutex and only before the task ends.
    char* const buffer;
    const int length;

    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

// The IPv4 addresses of `name` (network order); 0 or an error code.
int lookUp(const std::string& name, std::vector<ULONG>& addresses)
{
    void* context = nullptr;
    const Kb2HostLookupHook hook = g_hook.current(context);
    if (hook) {
        ULONG address = 0;
        const int code = hook(name.c_str(), &address, context);
        if (code == 0)
            addresses.push_back(address);
        return code;
    }
    std::vector<Ws2Posix::Resolved> found;
    const Ws2Posix::ResolveResult result = Ws2Posix::resolve(name.c_str(), nullptr, AF_INET, SOCK_STREAM, 0, found);
    if (result != Ws2Posix::RESOLVED)
        return Ws2State::codeOfResolve(result);
    for (const Ws2Posix::Resolved& r : found) {
        sockaddr_in address;
        memcpy(&address, r.address, sizeof(address));
        addresses.push_back(address.sin_addr.s_addr);
    }
    return 0;
}

// The bytes the entry takes: the entry, the (empty) alias list, the address
// list and its end, the addresses, the name and its terminator.
size_t entryLength(const std::string& name, size_t count)
{
    return sizeof(hostent) + sizeof(char*) + (count + 1) * sizeof(char*) + count * ADDRESS_LENGTH + name.size() + 1;
}

void writeEntry(const std::string& name, const std::vector<ULONG>& addresses, char* buffer)
{
    hostent* entry = reinterpret_cast<hostent*>(buffer);
    char** aliases = reinterpret_cast<char**>(entry + 1);
    char** list = aliases + 1;
    char* bytes = reinterpret_cast<char*>(list + addresses.size() + 1);
    aliases[0] = nullptr;
    for (size_t i = 0; i < addresses.size(); i++) {
        list[i] = bytes;
        memcpy(bytes, &addresses[i], ADDRESS_LENGTH);
        bytes += ADDRESS_LENGTH;
    }
    list[addresses.size()] = nullptr;
    memcpy(bytes, name.c_str(), name.size() + 1);
    entry->h_name = bytes;
    entry->h_aliases = aliases;
    entry->h_addrtype = AF_INET;
    entry->h_length = ADDRESS_LENGTH;
    entry->h_addr_list = list;
}

void runLookup(std::shared_ptr<LookupTask> task, HANDLE handle)
{
    std::vector<ULONG> addresses;
    int error = lookUp(task->name, addresses);
    size_t needed = 0;
    {
        std::lock_guard<std::mutex> lock(task->mutex);
        // Cancelled: the buffer may be gone.
        if (task->ended)
            return;
        if (error == 0) {
            needed = entryLength(task->name, addresses.size());
            if (needed > (size_t)task->length)
                error = WSAENOBUFS;
            else
                writeEntry(task->name, addresses, task->buffer);
        }
        task->ended = true;
        task->changed.notify_all();
    }
    if (task->window)
        PostMessageA(task->window, task->message, (WPARAM)handle, WSAMAKEASYNCREPLY(needed, error));
}

} // namespace

HANDLE WINAPI WSAAsyncGetHostByName(HWND window, UINT message, const char* name, char* buffer, int length)
{
    if (!Ws2State::started())
        return nullptr;
    // The entry is read where it starts, so the buffer must be aligned for it.
    if (!name || !buffer || length < 0 || (uintptr_t)buffer % alignof(hostent) != 0) {
        Ws2State::setLastError(WSAEFAULT);
        return nullptr;
    }
    auto task = std::make_shared<LookupTask>(window, message, name, buffer, length);
    HANDLE handle = kb2layer::registerHandle(task);
    std::thread(runLookup, task, handle).detach();
    return handle;
}

int WINAPI WSACancelAsyncRequest(HANDLE handle)
{
    if (!Ws2State::started())
        return SOCKET_ERROR;
    const std::shared_ptr<LookupTask> task = kb2layer::lookup<LookupTask>(handle);
    if (!task) {
        Ws2State::setLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    std::lock_guard<std::mutex> lock(task->mutex);
    if (task->ended) {
        Ws2State::setLastError(WSAEALREADY);
        return SOCKET_ERROR;
    }
    task->ended = true;
    task->changed.notify_all();
    return 0;
}

Kb2HostLookupHook Kb2SetHostLookupHook(Kb2HostLookupHook hook, void* context)
{
    return g_hook.install(hook, context);
}
