// The system's own sockets behind the Windows Sockets calls (see PosixSockets.h).
#include "platform/ws2_32/PosixSockets.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace Ws2Posix {

namespace {

static_assert(sizeof(sockaddr_in6) == ADDRESS_BYTES, "an IPv6 address fills the bytes handed across");
static_assert(offsetof(sockaddr, sa_family) == 0 && sizeof(sa_family_t) == 2,
    "the family leads an address in both layouts");

int systemFamily(int family)
{
    switch (family) {
    case FAMILY_UNSPEC:
        return AF_UNSPEC;
    case FAMILY_INET:
        return AF_INET;
    case FAMILY_INET6:
        return AF_INET6;
    default:
        return -1;
    }
}

int layerFamily(int family)
{
    return family == AF_INET6 ? FAMILY_INET6 : family == AF_INET ? FAMILY_INET : -1;
}

int systemType(int type)
{
    // Windows Sockets numbers stream, datagram and raw sockets as the system does.
    return type == SOCK_STREAM || type == SOCK_DGRAM || type == SOCK_RAW ? type : -1;
}

} // namespace

int openSocket(int family, int type, int protocol, int& error)
{
    const int systemfamily = systemFamily(family);
    if (systemfamily <= 0) {
        error = EAFNOSUPPORT;
        return -1;
    }
    const int systemtype = systemType(type);
    if (systemtype < 0) {
        error = ESOCKTNOSUPPORT;
        return -1;
    }
    const int fd = ::socket(systemfamily, systemtype, protocol);
    if (fd < 0)
        error = errno;
    return fd;
}

bool isSocket(int fd, int& error)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        error = ENOTSOCK;
        return false;
    }
    return true;
}

bool closeSocket(int fd, int& error)
{
    if (!isSocket(fd, error))
        return false;
    // The descriptor is gone even when close reports an interruption.
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        return false;
    }
    return true;
}

bool setNonBlocking(int fd, bool on, int& error)
{
    if (!isSocket(fd, error))
        return false;
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool connectSocket(int fd, const void* address, int length, int& error)
{
    sockaddr_storage copy;
    if (!address || length < (int)sizeof(sa_family_t) || length > (int)sizeof(copy)) {
        error = EFAULT;
        return false;
    }
    memset(&copy, 0, sizeof(copy));
    memcpy(&copy, address, (size_t)length);
    const int family = systemFamily(copy.ss_family);
    if (family <= 0) {
        error = EAFNOSUPPORT;
        return false;
    }
    copy.ss_family = (sa_family_t)family;
    if (::connect(fd, (const sockaddr*)&copy, (socklen_t)length) == 0)
        return true;
    error = errno;
    return false;
}

long sendBytes(int fd, const void* buffer, size_t length, int& error)
{
    for (;;) {
        const ssize_t sent = ::send(fd, buffer, length, MSG_NOSIGNAL);
        if (sent >= 0)
            return (long)sent;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

long receiveBytes(int fd, void* buffer, size_t length, int& error)
{
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, length, 0);
        if (got >= 0)
            return (long)got;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

bool takePendingError(int fd, int& value, int& error)
{
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
        error = errno;
        return false;
    }
    value = pending;
    return true;
}

int waitFor(std::vector<Watch>& watches, int timeoutMs, int& error)
{
    std::vector<pollfd> polls(watches.size());
    for (size_t i = 0; i < watches.size(); i++) {
        if (!isSocket(watches[i].fd, error))
            return -1;
        polls[i].fd = watches[i].fd;
        polls[i].events = (short)((watches[i].read ? POLLIN : 0) | (watches[i].write ? POLLOUT : 0)
            | (watches[i].except ? POLLPRI : 0));
        polls[i].revents = 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    int ready;
    for (;;) {
        ready = poll(polls.data(), (nfds_t)polls.size(), wait);
        if (ready >= 0)
            break;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? (int)left.count() : 0;
        }
    }
    int count = 0;
    for (size_t i = 0; i < watches.size(); i++) {
        const short found = polls[i].revents;
        if (found & POLLNVAL) {
            error = ENOTSOCK;
            return -1;
        }
        Watch& w = watches[i];
        w.readable = w.read && (found & (POLLIN | POLLHUP | POLLERR)) != 0;
        // A failed connect is writable to the system; it belongs to the except set.
        w.writable = w.write && (found & POLLOUT) != 0 && (found & POLLERR) == 0;
        w.failed = w.except && (found & (POLLPRI | POLLERR)) != 0;
        count += (int)w.readable + (int)w.writable + (int)w.failed;
    }
    return count;
}

ResolveResult resolve(const char* node, const char* service, int family, int socktype, int protocol,
    std::vector<Resolved>& found)
{
    found.clear();
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = systemFamily(family);
    if (hints.ai_family < 0)
        return RESOLVE_FAMILY;
    hints.ai_socktype = socktype == 0 ? 0 : systemType(socktype);
    if (hints.ai_socktype < 0)
        return RESOLVE_SOCKTYPE;
    hints.ai_protocol = protocol;
    addrinfo* list = nullptr;
    const int result = getaddrinfo(node, service, &hints, &list);
    switch (result) {
    case 0:
        break;
    case EAI_NONAME:
    case EAI_NODATA:
        return RESOLVE_NONAME;
    case EAI_AGAIN:
        return RESOLVE_AGAIN;
    case EAI_FAMILY:
    case EAI_ADDRFAMILY:
        return RESOLVE_FAMILY;
    case EAI_MEMORY:
        return RESOLVE_MEMORY;
    case EAI_SERVICE:
        return RESOLVE_SERVICE;
    case EAI_SOCKTYPE:
        return RESOLVE_SOCKTYPE;
    case EAI_BADFLAGS:
        return RESOLVE_FLAGS;
    default:
        return RESOLVE_FAILED;
    }
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const int layerfamily = layerFamily(a->ai_family);
        if (layerfamily < 0 || !a->ai_addr || a->ai_addrlen > (socklen_t)ADDRESS_BYTES)
            continue;
        Resolved entry;
        memset(&entry, 0, sizeof(entry));
        entry.family = layerfamily;
        entry.socktype = a->ai_socktype;
        entry.protocol = a->ai_protocol;
        entry.length = (int)a->ai_addrlen;
        memcpy(entry.address, a->ai_addr, a->ai_addrlen);
        const unsigned short layer = (unsigned short)layerfamily;
        memcpy(entry.address, &layer, sizeof(layer));
        found.push_back(entry);
    }
    freeaddrinfo(list);
    return found.empty() ? RESOLVE_NONAME : RESOLVED;
}

} // namespace Ws2Posix
