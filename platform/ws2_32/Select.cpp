// select of Windows Sockets over the system's poll.
#include <vector>

#include "platform/ws2_32/PosixSockets.h"
#include "platform/ws2_32/SocketState.h"
#include "platform/ws2_32/ws2_32.h"

namespace {

// Adds the sockets of `set` to `watches`, one entry per socket.
bool gather(const fd_set* set, int which, std::vector<Ws2Posix::Watch>& watches)
{
    if (!set)
        return true;
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; i++) {
        int fd = -1;
        if (!Ws2State::descriptorOf(set->fd_array[i], fd))
            return false;
        Ws2Posix::Watch* watch = nullptr;
        for (Ws2Posix::Watch& w : watches) {
            if (w.fd == fd)
                watch = &w;
        }
        if (!watch) {
            watches.push_back(Ws2Posix::Watch{fd, false, false, false, false, false, false});
            watch = &watches.back();
        }
        (which == 0 ? watch->read : which == 1 ? watch->write : watch->except) = true;
    }
    return true;
}

// Keeps in `set` the sockets found ready for what it asked.
void keepReady(fd_set* set, int which, const std::vector<Ws2Posix::Watch>& watches)
{
    if (!set)
        return;
    UINT kept = 0;
    for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; i++) {
        for (const Ws2Posix::Watch& w : watches) {
            if ((SOCKET)w.fd != set->fd_array[i])
                continue;
            if (which == 0 ? w.readable : which == 1 ? w.writable : w.failed)
                set->fd_array[kept++] = set->fd_array[i];
            break;
        }
    }
    set->fd_count = kept;
}

} // namespace

int WINAPI select(int, fd_set* reads, fd_set* writes, fd_set* excepts, const struct timeval* timeout)
{
    if (!Ws2State::started())
        return SOCKET_ERROR;
    std::vector<Ws2Posix::Watch> watches;
    if (!gather(reads, 0, watches) || !gather(writes, 1, watches) || !gather(excepts, 2, watches))
        return SOCKET_ERROR;
    if (watches.empty() || (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0))) {
        Ws2State::setLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    int waitMs = -1;
    if (timeout) {
        const long long ms = (long long)timeout->tv_sec * 1000 + ((long long)timeout->tv_usec + 999) / 1000;
        waitMs = ms > 0x7fffffff ? 0x7fffffff : (int)ms;
    }
    int error = 0;
    const int ready = Ws2Posix::waitFor(watches, waitMs, error);
    if (ready < 0)
        return Ws2State::fail(error);
    keepReady(reads, 0, watches);
    keepReady(writes, 1, watches);
    keepReady(excepts, 2, watches);
    return ready;
}
