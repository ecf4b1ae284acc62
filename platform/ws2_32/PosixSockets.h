// The system's own sockets, as the Windows Sockets calls of this folder reach
// them. ws2_32.h and the system's socket headers cannot share a file (both
// name sockaddr, addrinfo, AF_INET6, ...), so only PosixSockets.cpp includes
// the latter and everything crosses here as plain numbers: descriptors,
// errno values on failure, addresses in the layout of ws2_32.h.
#pragma once

#include <cstddef>
#include <vector>

namespace Ws2Posix {

// Address families as Windows Sockets numbers them (ws2_32.h checks these).
constexpr int FAMILY_UNSPEC = 0;
constexpr int FAMILY_INET = 2;
constexpr int FAMILY_INET6 = 23;
// The largest address handed across, an IPv6 one.
constexpr int ADDRESS_BYTES = 28;

// A descriptor, or -1 with the errno value in `error`.
int openSocket(int family, int type, int protocol, int& error);
// Whether `fd` is an open socket (ENOTSOCK in `error` otherwise).
bool isSocket(int fd, int& error);
bool closeSocket(int fd, int& error);
bool setNonBlocking(int fd, bool on, int& error);
// `address` holds `length` bytes in the layout of ws2_32.h.
bool connectSocket(int fd, const void* address, int length, int& error);
// Bytes moved, or -1; signals break neither, and send raises no signal.
long sendBytes(int fd, const void* buffer, size_t length, int& error);
long receiveBytes(int fd, void* buffer, size_t length, int& error);
// The socket's pending error (0 for none), which reading clears.
bool takePendingError(int fd, int& value, int& error);

struct Watch {
    int fd;
    bool read, write, except;          // what is asked
    bool readable, writable, failed;   // what was found
};
// Waits until one of the sockets is ready or `timeoutMs` passed (-1 waits
// without end); the number of sockets found ready, or -1 (ENOTSOCK when one
// is not an open socket).
int waitFor(std::vector<Watch>& watches, int timeoutMs, int& error);

enum ResolveResult {
    RESOLVED,
    RESOLVE_NONAME,
    RESOLVE_AGAIN,
    RESOLVE_FAILED,
    RESOLVE_FAMILY,
    RESOLVE_MEMORY,
    RESOLVE_SERVICE,
    RESOLVE_SOCKTYPE,
    RESOLVE_FLAGS,
};
struct Resolved {
    int family;
    int socktype;
    int protocol;
    int length;
    unsigned char address[ADDRESS_BYTES];
};
ResolveResult resolve(const char* node, const char* service, int family, int socktype, int protocol,
    std::vector<Resolved>& found);

} // namespace Ws2Posix
