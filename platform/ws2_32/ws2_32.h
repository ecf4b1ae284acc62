// Windows Sockets of the system layer: the calls the sound library's
// internet streams make, on the system's own sockets. A SOCKET is the
// system's descriptor of the socket.
//
// Where this differs from the system's sockets:
// - Nothing works before WSAStartup: the calls fail with WSANOTINITIALISED.
//   WSAStartup and WSACleanup are counted; sockets still open at the last
//   WSACleanup stay open until closesocket.
// - Failures give SOCKET_ERROR (or INVALID_SOCKET) and leave a WSAE... code
//   for WSAGetLastError, kept per thread; getaddrinfo returns its code too.
// - A connect on a non-blocking socket that has not finished yet fails with
//   WSAEWOULDBLOCK. select then reports the socket in the write set once it
//   is connected and in the except set when the attempt failed (the system
//   reports both as writable); getsockopt(SO_ERROR) names the failure.
// - A socket with a pending error shows in the except set when one is
//   given (not only after a failed connect).
// - send, recv and select are not interrupted by signals, and send on a
//   connection that the other side closed fails with WSAECONNRESET instead
//   of raising a signal.
// - closesocket closes only sockets: another descriptor, INVALID_SOCKET or
//   a socket closed before gives WSAENOTSOCK and nothing is closed.
// - select ignores its first argument; a set is a counted list of at most
//   FD_SETSIZE sockets (any descriptor number); FD_SET ignores a socket
//   beyond that. A set naming something that is not an open socket gives
//   WSAENOTSOCK; all sets empty or missing gives WSAEINVAL.
// - Address families are numbered as Windows Sockets numbers them (AF_INET6
//   is 23); the addresses themselves have the system's layout.
// - recv and send accept no flags (WSAEINVAL); getaddrinfo accepts no hint
//   flags (WSAEINVAL); getsockopt knows SO_ERROR only (WSAENOPROTOOPT);
//   ioctlsocket knows FIONBIO only (WSAEINVAL).
// - WSAAsyncGetHostByName's task handle is also a handle of the layer:
//   WaitForSingleObject reports it signalled once the lookup has ended (the
//   answer is in the buffer by then), and the caller closes it with
//   CloseHandle. A task may be given no window: the answer is then only
//   written into the buffer.
//
// The system declares its own sockaddr, addrinfo, AF_... and SOL_... in
// <sys/socket.h> and <netdb.h>: a file that includes this header does not
// include those. <sys/select.h>, which every file sees, is included here
// first and its set macros are replaced by those of Windows Sockets.
#pragma once

#include <sys/select.h>

#include "platform/kernel32/WinTypes.h"

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | (((WORD)(BYTE)(high)) << 8)))
#endif

typedef UINT_PTR SOCKET;
typedef unsigned long u_long;

#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOL_SOCKET 0xffff
#define SO_ERROR 0x1007
#define FIONBIO ((long)0x8004667Eu)

// Error codes (WSAGetLastError, WSAStartup's and getaddrinfo's results).
#define WSA_NOT_ENOUGH_MEMORY 8
#define WSAEINTR 10004
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSATYPE_NOT_FOUND 10109
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// An address: the family (AF_...) first, then its own bytes; IPv6
// addresses take 28 bytes in all.
struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
};

struct in_addr {
    ULONG s_addr;   // network byte order
};

struct sockaddr_in {
    USHORT sin_family;
    USHORT sin_port;   // network byte order
    struct in_addr sin_addr;
    char sin_zero[8];
};

// A host's entry as the asynchronous lookup writes it at the start of the
// caller's buffer: the name and the address list point into the rest of
// that buffer. The list ends with a null pointer.
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

// Room enough for any answer of the asynchronous lookup.
#define MAXGETHOSTSTRUCT 1024

// The lParam of the message that brings an asynchronous answer: the buffer
// length the answer needs (low word) and the error code (high word, 0 on
// success).
#define WSAMAKEASYNCREPLY(buflen, error) ((LPARAM)(((DWORD)(WORD)(buflen)) | (((DWORD)(WORD)(error)) << 16)))
#define WSAGETASYNCBUFLEN(lParam) ((int)((DWORD)(lParam) & 0xffff))
#define WSAGETASYNCERROR(lParam) ((int)(((DWORD)(lParam) >> 16) & 0xffff))

typedef struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    struct sockaddr* ai_addr;
    struct addrinfo* ai_next;
} ADDRINFOA, *PADDRINFOA;

// The set of select: a count and the sockets.
#undef FD_SETSIZE
#define FD_SETSIZE 64
struct Kb2SocketSet {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
};
#define fd_set Kb2SocketSet

inline void Kb2SocketSetAdd(SOCKET socket, fd_set* set)
{
    for (UINT i = 0; i < set->fd_count; i++) {
        if (set->fd_array[i] == socket)
            return;
    }
    if (set->fd_count < FD_SETSIZE)
        set->fd_array[set->fd_count++] = socket;
}

inline int Kb2SocketSetHas(SOCKET socket, const fd_set* set)
{
    for (UINT i = 0; i < set->fd_count; i++) {
        if (set->fd_array[i] == socket)
            return 1;
    }
    return 0;
}

#undef FD_ZERO
#define FD_ZERO(set) ((set)->fd_count = 0)
#undef FD_SET
#define FD_SET(socket, set) Kb2SocketSetAdd((SOCKET)(socket), (set))
#undef FD_ISSET
#define FD_ISSET(socket, set) Kb2SocketSetHas((SOCKET)(socket), (set))
#undef FD_CLR

// Versions 1.0 to 2.2 are offered; the one given back is the lower of the
// asked one and 2.2. Returns 0 or the error code.
int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data);
int WINAPI WSACleanup();
int WINAPI WSAGetLastError();

SOCKET WINAPI socket(int family, int type, int protocol);
int WINAPI closesocket(SOCKET socket);
int WINAPI ioctlsocket(SOCKET socket, long command, u_long* argument);
int WINAPI connect(SOCKET socket, const struct sockaddr* address, int length);
int WINAPI send(SOCKET socket, const char* buffer, int length, int flags);
int WINAPI recv(SOCKET socket, char* buffer, int length, int flags);
int WINAPI getsockopt(SOCKET socket, int level, int name, char* value, int* length);
// The timeout is that of the system (seconds and microseconds); none waits
// without end. The sets keep the sockets that are ready; the result counts
// them over all sets.
int WINAPI select(int ignored, fd_set* reads, fd_set* writes, fd_set* excepts, const struct timeval* timeout);

int WINAPI getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, PADDRINFOA* result);
void WINAPI freeaddrinfo(PADDRINFOA list);

USHORT WINAPI htons(USHORT value);

// Looks the IPv4 addresses of `name` up on a thread of its own and returns
// at once: a task handle, or null (WSAGetLastError: WSANOTINITIALISED;
// WSAEFAULT without a name, or without a buffer aligned for a hostent).
// When the lookup ends, the host's entry is written into `buffer` (on
// success only), the handle is signalled and, when a window is given,
// `message` is posted to it with the handle as wParam and
// WSAMAKEASYNCREPLY(length needed, error) as lParam.
// Errors: WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY, and WSAENOBUFS
// when the answer does not fit (nothing is written then).
HANDLE WINAPI WSAAsyncGetHostByName(HWND window, UINT message, const char* name, char* buffer, int length);
// Stops a task that has not ended: it counts as ended (its handle is
// signalled), and nothing is written into its buffer or posted after this
// returns 0. SOCKET_ERROR with WSAEALREADY when the task has already ended,
// WSAEINVAL when the handle is no task. The handle stays open either way.
int WINAPI WSACancelAsyncRequest(HANDLE task);

// For tests: answers the asynchronous lookups instead of the system's
// resolver (null puts the system's back). Called on the lookup's thread
// with the name; returns 0 with one IPv4 address (network order) in
// *address, or an error code. The hook and its context must stay valid
// until every lookup that called it has returned. Returns the hook
// installed before.
typedef int (*Kb2HostLookupHook)(const char* name, ULONG* address, void* context);
Kb2HostLookupHook Kb2SetHostLookupHook(Kb2HostLookupHook hook, void* context);
