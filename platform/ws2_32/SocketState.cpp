#include "platform/ws2_32/SocketState.h"

#include <errno.h>

#include <atomic>
#include <climits>

#include "platform/ws2_32/PosixSockets.h"

static_assert(AF_UNSPEC == Ws2Posix::FAMILY_UNSPEC && AF_INET == Ws2Posix::FAMILY_INET
        && AF_INET6 == Ws2Posix::FAMILY_INET6,
    "the system's side numbers families as Windows Sockets does");

namespace Ws2State {

namespace {

std::atomic<int> g_starts(0);
thread_local int t_lastError = 0;

} // namespace

void addStart()
{
    g_starts.fetch_add(1);
}

bool removeStart()
{
    int starts = g_starts.load();
    while (starts > 0) {
        if (g_starts.compare_exchange_weak(starts, starts - 1))
            return true;
    }
    return false;
}

bool started()
{
    if (g_starts.load() > 0)
        return true;
    setLastError(WSANOTINITIALISED);
    return false;
}

void setLastError(int code)
{
    t_lastError = code;
}

int lastError()
{
    return t_lastError;
}

int codeOfResolve(Ws2Posix::ResolveResult result)
{
    switch (result) {
    case Ws2Posix::RESOLVED:
        return 0;
    case Ws2Posix::RESOLVE_NONAME:
        return WSAHOST_NOT_FOUND;
    case Ws2Posix::RESOLVE_AGAIN:
        return WSATRY_AGAIN;
    case Ws2Posix::RESOLVE_FAMILY:
        return WSAEAFNOSUPPORT;
    case Ws2Posix::RESOLVE_MEMORY:
        return WSA_NOT_ENOUGH_MEMORY;
    case Ws2Posix::RESOLVE_SERVICE:
        return WSATYPE_NOT_FOUND;
    case Ws2Posix::RESOLVE_SOCKTYPE:
        return WSAESOCKTNOSUPPORT;
    case Ws2Posix::RESOLVE_FLAGS:
        return WSAEINVAL;
    case Ws2Posix::RESOLVE_FAILED:
    default:
        return WSANO_RECOVERY;
    }
}

int codeOfErrno(int value)
{
    switch (value) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        // A non-blocking call that cannot finish at once, connect included.
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        // Sending after the other side closed.
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSAEINVAL;
    }
}

int fail(int value)
{
    setLastError(codeOfErrno(value));
    return SOCKET_ERROR;
}

bool descriptorOf(SOCKET socket, int& fd)
{
    if (socket > (SOCKET)INT_MAX) {
        setLastError(WSAENOTSOCK);
        return false;
    }
    fd = (int)socket;
    return true;
}

} // namespace Ws2State
