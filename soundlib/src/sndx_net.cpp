/*
 * Manages up to the table's size of socket connections, each with a receive ring and a send
 * buffer, plus name lookup, non-blocking connect and URL splitting. Callers take a slot with
 * SNDX_Net_AddConnection, then read and write through the ring and send buffer under the
 * connection's own lock. NetworkThread moves the bytes between those buffers and the sockets. A
 * freed connection is only marked closing while the thread runs, and the thread's next pass
 * releases it. Locks are always taken in the order thread lock, table lock, connection lock;
 * keeping that order keeps the thread, SNDX_Net_FreeConnection and SNDX_Net_StopThread from
 * deadlocking one another.
 */
#include "soundlib/src/sndx_net.h"

#include "soundlib/src/sndx_memory.h"

#include "platform/kernel32/kernel32.h"
#include "platform/ws2_32/ws2_32.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>

// Sockets and the no-socket value pass between the header's type and the system's unchanged, so
// both must have the same type and value.
static_assert(std::is_same<SNDX_SOCKET, SOCKET>::value && SNDX_NET_NOSOCKET == INVALID_SOCKET,
    "the socket layer keeps the system layer's sockets");

namespace {

// NET_SELECTMS bounds each select wait. NET_PASSSLEEPMS is the pause between network passes.
// NET_PREBUFFERSTEPS of 10 ms each cap SNDX_Net_WaitPrebuffer at about 100 s.
constexpr int NET_SELECTMS = 100;
constexpr int NET_PASSSLEEPMS = 5;
constexpr int NET_CONNECTTIMEOUTMS = 10000;
constexpr int NET_RESOLVETIMEOUTMS = 5000;
constexpr int NET_RESOLVESLEEPMS = 10;
constexpr int NET_SENDBUFFER = 8192;
constexpr int NET_PREBUFFERSTEPS = 10000;

// A slot is free while `inuse` is false. The table lock guards taking and releasing slots; each
// slot's `lock` guards its buffers and flags.
SNDX_NETCONNECTION g_connections[SNDX_NET_MAXCONNECTIONS];
std::mutex g_tableLock;
std::mutex g_threadLock;
std::thread g_thread;
std::atomic<bool> g_stop(false);
// Default stall of 10 s; SNDX_Net_SetStallTimeout keeps it at 1 ms or more.
std::atomic<int> g_stallms(10000);
std::atomic<int> g_lastError(0);
std::mutex g_startLock;
// Guarded by g_startLock. WSAStartup runs once however often Init is called, and a single Close
// undoes it.
bool g_started = false;

// The 32-bit millisecond count wraps about every 49.7 days. Elapsed times are taken as unsigned
// differences, which stay right across one wrap.
unsigned NowMs()
{
    return (unsigned)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With the table lock held.
void Release(SNDX_NETCONNECTION* c)
{
    if (c->socket != INVALID_SOCKET)
        closesocket(c->socket);
    c->socket = INVALID_SOCKET;
    SNDX_MEMFREE(c->ring);
    SNDX_MEMFREE(c->send);
    c->ring = nullptr;
    c->send = nullptr;
    c->inuse = false;
    c->flags = 0;
}

// Called by the thread when select marks the socket readable. It receives only into the contiguous
// space up to the ring's end. For example, ringsize 100, writepos 95 and fill 20 give room 80 but
// contiguous 5; the wrapped part comes on a later pass.
void Receive(SNDX_NETCONNECTION* c)
{
    std::lock_guard<std::mutex> guard(c->lock);
    const int room = c->ringsize - c->fill;
    if (room <= 0)
        return;
    int contiguous = c->ringsize - c->writepos;
    if (contiguous > room)
        contiguous = room;
    const int got = recv(c->socket, (char*)c->ring + c->writepos, contiguous, 0);
    // recv returning 0 means an orderly close by the peer. Would-block and interrupted calls are
    // ignored and retried next pass.
    if (got == 0) {
        c->flags |= SNDX_NETFLAG_REMOTECLOSED;
    } else if (got == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
            g_lastError = error;
            c->flags |= SNDX_NETFLAG_ERROR;
        }
    } else {
        c->writepos = (c->writepos + (int)got) % c->ringsize;
        c->fill += (int)got;
        c->lastdata = NowMs();
    }
    // Pre-buffering also ends on close or error, so readers get the bytes that did arrive and then
    // -1 instead of waiting on a connection that can deliver no more.
    if ((c->flags & SNDX_NETFLAG_PREBUFFERING)
        && (c->fill >= c->prebuffer || (c->flags & (SNDX_NETFLAG_REMOTECLOSED | SNDX_NETFLAG_ERROR))))
        c->flags &= ~SNDX_NETFLAG_PREBUFFERING;
}

// Sends the whole pending buffer at once. A partial send moves the unsent remainder to the front,
// so the buffer always starts with the oldest unsent byte.
void Transmit(SNDX_NETCONNECTION* c)
{
    std::lock_guard<std::mutex> guard(c->lock);
    if (c->sendfill <= 0)
        return;
    const int sent = ::send(c->socket, (const char*)c->send, c->sendfill, 0);
    if (sent == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
            g_lastError = error;
            c->flags |= SNDX_NETFLAG_ERROR;
        }
        return;
    }
    memmove(c->send, c->send + sent, (size_t)(c->sendfill - sent));
    c->sendfill -= sent;
}

// Each pass snapshots the sockets that need service under the table lock, waits in select without
// any lock, then serves the ready ones under each connection's lock. Between passes it sleeps 5
// ms, also when no socket needs service.
void NetworkThread()
{
    while (!g_stop.load()) {
        fd_set reads;
        fd_set writes;
        FD_ZERO(&reads);
        FD_ZERO(&writes);
        SNDX_NETCONNECTION* live[SNDX_NET_MAXCONNECTIONS];
        int count = 0;
        {
            std::lock_guard<std::mutex> table(g_tableLock);
            for (SNDX_NETCONNECTION& c : g_connections) {
                if (!c.inuse)
                    continue;
                std::lock_guard<std::mutex> guard(c.lock);
                // The closing slot is released here, inside the table lock, which frees it for
                // reuse.
                if (c.flags & SNDX_NETFLAG_CLOSING) {
                    Release(&c);
                    continue;
                }
                // Ended or still-connecting connections are left out of select. A connecting
                // socket belongs to SNDX_Net_Connect until SNDX_Net_Connected.
                if (c.flags & (SNDX_NETFLAG_ERROR | SNDX_NETFLAG_REMOTECLOSED | SNDX_NETFLAG_CONNECTING))
                    continue;
                bool wanted = false;
                // A full ring is not watched for reading, so the socket's data waits in the system
                // until a read frees room.
                if (c.fill < c.ringsize) {
                    FD_SET(c.socket, &reads);
                    wanted = true;
                }
                if (c.sendfill > 0) {
                    FD_SET(c.socket, &writes);
                    wanted = true;
                }
                if (wanted)
                    live[count++] = &c;
            }
        }
        if (count > 0) {
            const timeval timeout = {0, NET_SELECTMS * 1000};
            // Winsock ignores the first argument of select. Each pass therefore wakes within 100
            // ms to pick up new connections, new send data and closes.
            const int ready = select(0, &reads, &writes, nullptr, &timeout);
            if (ready > 0) {
                for (int i = 0; i < count; i++) {
                    SNDX_NETCONNECTION* c = live[i];
                    if (FD_ISSET(c->socket, &reads))
                        Receive(c);
                    if (FD_ISSET(c->socket, &writes))
                        Transmit(c);
                }
            }
        }
        SleepMs(NET_PASSSLEEPMS);
    }
}

// Keeps `code` as the last error and gives it back.
int Failed(int code)
{
    g_lastError = code;
    return code;
}

// A host written as four dotted numbers (each 0 to 255, nothing else in
// the text): its address in network order.
bool DottedAddress(const char* host, ULONG& address)
{
    unsigned char bytes[4];
    const char* p = host;
    for (int part = 0; part < 4; part++) {
        if (part > 0 && *p++ != '.')
            return false;
        int value = 0;
        int digits = 0;
        // Stopping at 4 digits keeps `value` small; a fourth digit then fails the digit count.
        for (; *p >= '0' && *p <= '9' && digits < 4; p++, digits++)
            value = value * 10 + (*p - '0');
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        bytes[part] = (unsigned char)value;
    }
    if (*p != 0)
        return false;
    memcpy(&address, bytes, sizeof(address));
    return true;
}

// With the connection's lock held.
void TimedOut(SNDX_NETCONNECTION* c)
{
    c->flags |= SNDX_NETFLAG_ERROR;
    g_lastError = WSAETIMEDOUT;
}

bool Ended(const SNDX_NETCONNECTION* c)
{
    return (c->flags & (SNDX_NETFLAG_ERROR | SNDX_NETFLAG_REMOTECLOSED | SNDX_NETFLAG_ABORT)) != 0;
}

}  // namespace

// Requests Winsock 2.0.
bool SNDX_Net_Init()
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_started)
        return true;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0)
        return false;
    g_started = true;
    return true;
}

bool SNDX_Net_Close()
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (!g_started)
        return true;
    g_started = false;
    return WSACleanup() == 0;
}

int SNDX_Net_GetLastError()
{
    return g_lastError;
}

void SNDX_Net_SetStallTimeout(int ms)
{
    // A zero or negative value would make every waiting read time out at once, so it is raised to
    // 1 ms.
    g_stallms.store(ms > 0 ? ms : 1);
}

int SNDX_Net_GetStallTimeout()
{
    return g_stallms.load();
}

// Each 3 input bytes make 4 output characters, and a short final group is padded with '='. For
// example, "ab" becomes "YWI=". The size check needs 4 characters per started group plus the
// terminator: 5 bytes of text need 9.
bool SNDX_Net_Base64(const char* text, char* out, int size)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t length = strlen(text);
    if ((long long)((length + 2) / 3) * 4 + 1 > size)
        return false;
    int o = 0;
    for (size_t i = 0; i < length; i += 3) {
        const unsigned a = (unsigned char)text[i];
        const unsigned b = i + 1 < length ? (unsigned char)text[i + 1] : 0;
        const unsigned c = i + 2 < length ? (unsigned char)text[i + 2] : 0;
        const unsigned triple = (a << 16) | (b << 8) | c;
        out[o++] = alphabet[(triple >> 18) & 63];
        out[o++] = alphabet[(triple >> 12) & 63];
        out[o++] = i + 1 < length ? alphabet[(triple >> 6) & 63] : '=';
        out[o++] = i + 2 < length ? alphabet[triple & 63] : '=';
    }
    out[o] = 0;
    return true;
}

bool SNDX_Net_SplitURL(const char* url, char* host, int* port, int defaultport, char* path, char* auth)
{
    host[0] = path[0] = auth[0] = 0;
    *port = defaultport;
    if (!url || (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "http:\\\\", 7) != 0))
        return false;
    // Spaces and control characters would split the request's lines.
    for (const unsigned char* p = (const unsigned char*)url; *p; p++)
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    const char* at = url + 7;
    const char* slash = strchr(at, '/');
    const char* end = slash ? slash : at + strlen(at);
    // The '@' is searched only before the first slash, so an '@' in the path is not taken as
    // credentials.
    const char* sign = (const char*)memchr(at, '@', (size_t)(end - at));
    if (sign) {
        const size_t n = (size_t)(sign - at);
        if (n >= SNDX_NET_FIELD)
            return false;
        char credentials[SNDX_NET_FIELD];
        memcpy(credentials, at, n);
        credentials[n] = 0;
        if (!SNDX_Net_Base64(credentials, auth, SNDX_NET_FIELD))
            return false;
        at = sign + 1;
    }
    // The port colon is searched after the credentials, so the colon between user and password is
    // not taken for it.
    const char* colon = (const char*)memchr(at, ':', (size_t)(end - at));
    const char* hostend = colon ? colon : end;
    if (hostend == at || hostend - at >= SNDX_NET_FIELD)
        return false;
    memcpy(host, at, (size_t)(hostend - at));
    host[hostend - at] = 0;
    if (colon) {
        int value = 0;
        const char* p = colon + 1;
        if (p == end)
            return false;
        // Only digits are accepted. The check on each digit refuses ports over 65535 before
        // `value` can overflow; port 0 is accepted.
        for (; p < end; p++) {
            if (*p < '0' || *p > '9')
                return false;
            value = value * 10 + (*p - '0');
            if (value > 65535)
                return false;
        }
        *port = value;
    }
    if (!slash) {
        strcpy(path, "/");
    } else {
        if (strlen(slash) >= SNDX_NET_FIELD)
            return false;
        strcpy(path, slash);
    }
    return true;
}

SNDX_SOCKET SNDX_Net_Socket(int kind)
{
    const SOCKET s = socket(AF_INET, kind == 1 ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        g_lastError = WSAGetLastError();
    return s;
}

ULONG SNDX_Net_Resolve(const char* host, const std::atomic<bool>* abort, int limitms)
{
    ULONG address = 0;
    if (DottedAddress(host, address)) {
        if (address == 0)
            Failed(WSAEADDRNOTAVAIL);
        return address;
    }
    // A negative limit or one of 5000 ms or more is capped at 5000 ms, and a limit of 0 fails at
    // once.
    const int limit = limitms >= 0 && limitms < NET_RESOLVETIMEOUTMS ? limitms : NET_RESOLVETIMEOUTMS;
    if (limit <= 0) {
        Failed(WSAETIMEDOUT);
        return 0;
    }
    alignas(hostent) char answer[MAXGETHOSTSTRUCT] = {};
    HANDLE task = WSAAsyncGetHostByName(nullptr, 0, host, answer, (int)sizeof(answer));
    if (!task) {
        Failed(WSAGetLastError());
        return 0;
    }
    int error = WSAETIMEDOUT;
    const unsigned start = NowMs();
    // The lookup's handle is polled every 10 ms, checking completion, the abort flag and the limit
    // in turn.
    for (;;) {
        if (WaitForSingleObject(task, 0) == WAIT_OBJECT_0) {
            error = 0;
            break;
        }
        if (abort && abort->load()) {
            error = WSAEINTR;
            break;
        }
        if (NowMs() - start >= (unsigned)limit)
            break;
        SleepMs(NET_RESOLVESLEEPMS);
    }
    // An unfinished lookup is cancelled before its handle is closed, so it cannot fill `answer`
    // after this function has returned.
    if (error != 0)
        WSACancelAsyncRequest(task);
    CloseHandle(task);
    if (error != 0) {
        Failed(error);
        return 0;
    }
    // A lookup that found nothing leaves the buffer as it was.
    const hostent* entry = (const hostent*)answer;
    if (!entry->h_addr_list || !entry->h_addr_list[0]) {
        Failed(WSAHOST_NOT_FOUND);
        return 0;
    }
    memcpy(&address, entry->h_addr_list[0], sizeof(address));
    return address;
}

// Returns 0 on success, otherwise the error code. The 10 s connect wait is measured from after the
// lookup, the caller's limit from entry. For example, with limitms 3000 and a lookup that took
// 1000 ms, the connect gets at most about 2000 ms.
int SNDX_Net_Connect(SNDX_SOCKET socket, const char* host, int port, const std::atomic<bool>* abort, int limitms)
{
    // With a limit, the lookup and the connect together end within it.
    const unsigned start = NowMs();
    const bool limited = limitms >= 0;
    if (limited && limitms == 0)
        return Failed(WSAETIMEDOUT);
    const ULONG address = SNDX_Net_Resolve(host, abort, limitms);
    // Resolve has already recorded why it failed.
    if (address == 0)
        return g_lastError;
    sockaddr_in target;
    memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons((USHORT)port);
    target.sin_addr.s_addr = address;
    u_long nonblocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonblocking) != 0)
        return Failed(WSAGetLastError());
    const unsigned connecting = NowMs();
    // A non-blocking connect usually reports would-block; an immediate success needs no wait.
    if (connect(socket, (const sockaddr*)&target, (int)sizeof(target)) == 0)
        return 0;
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return Failed(WSAGetLastError());
    // Wait until the socket becomes writable (connected) or fails.
    for (;;) {
        if (abort && abort->load())
            return Failed(WSAEINTR);
        const unsigned now = NowMs();
        if (now - connecting >= (unsigned)NET_CONNECTTIMEOUTMS || (limited && now - start >= (unsigned)limitms))
            break;
        fd_set writes;
        fd_set failures;
        FD_ZERO(&writes);
        FD_ZERO(&failures);
        FD_SET(socket, &writes);
        FD_SET(socket, &failures);
        const timeval timeout = {0, NET_SELECTMS * 1000};
        // Winsock reports a failed non-blocking connect in the failure set. SO_ERROR then gives
        // the cause, and connection refused is used when it reads as 0.
        const int ready = select(0, nullptr, &writes, &failures, &timeout);
        if (ready == SOCKET_ERROR)
            return Failed(WSAGetLastError());
        if (ready > 0) {
            if (FD_ISSET(socket, &writes))
                return 0;
            int error = 0;
            int length = (int)sizeof(error);
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, (char*)&error, &length) != 0)
                error = WSAGetLastError();
            return Failed(error != 0 ? error : WSAECONNREFUSED);
        }
    }
    return Failed(WSAETIMEDOUT);
}

void SNDX_Net_CloseSocket(SNDX_SOCKET socket)
{
    if (socket != INVALID_SOCKET)
        closesocket(socket);
}

// Takes the first free slot only. If either buffer cannot be allocated it returns null without
// trying other slots, and the slot stays free.
SNDX_NETCONNECTION* SNDX_Net_AddConnection(SNDX_SOCKET socket, int ringsize, int prebuffer, bool connecting)
{
    std::lock_guard<std::mutex> table(g_tableLock);
    for (SNDX_NETCONNECTION& c : g_connections) {
        if (c.inuse)
            continue;
        std::lock_guard<std::mutex> guard(c.lock);
        c.ring = (unsigned char*)SNDX_CALLOC(ringsize);
        c.send = (unsigned char*)SNDX_CALLOC(NET_SENDBUFFER);
        if (!c.ring || !c.send) {
            SNDX_MEMFREE(c.ring);
            SNDX_MEMFREE(c.send);
            c.ring = c.send = nullptr;
            return nullptr;
        }
        c.inuse = true;
        c.socket = socket;
        c.ringsize = ringsize;
        c.readpos = c.writepos = c.fill = 0;
        c.sendsize = NET_SENDBUFFER;
        c.sendfill = 0;
        // Capping the pre-buffer at the ring size lets pre-buffering finish. For example,
        // prebuffer 65536 with ringsize 32768 waits for 32768 bytes.
        c.prebuffer = prebuffer < ringsize ? prebuffer : ringsize;
        c.flags = (prebuffer > 0 ? (unsigned)SNDX_NETFLAG_PREBUFFERING : 0u)
                  | (connecting ? (unsigned)SNDX_NETFLAG_CONNECTING : 0u);
        // The stall clock starts at creation, so a server that never sends fails after the stall
        // time.
        c.lastdata = NowMs();
        c.timed = false;
        return &c;
    }
    return nullptr;
}

void SNDX_Net_Connected(SNDX_NETCONNECTION* connection)
{
    std::lock_guard<std::mutex> guard(connection->lock);
    connection->flags &= ~SNDX_NETFLAG_CONNECTING;
}

// Without the thread the connection is released here at once. With it running, only the closing
// flag is set, because the thread may still hold a pointer to the connection from its last select
// snapshot.
void SNDX_Net_FreeConnection(SNDX_NETCONNECTION* connection)
{
    if (!connection)
        return;
    std::lock_guard<std::mutex> threadguard(g_threadLock);
    std::lock_guard<std::mutex> table(g_tableLock);
    std::lock_guard<std::mutex> guard(connection->lock);
    if (g_thread.joinable())
        connection->flags |= SNDX_NETFLAG_CLOSING;
    else
        Release(connection);
}

bool SNDX_Net_Releasing()
{
    std::lock_guard<std::mutex> table(g_tableLock);
    for (SNDX_NETCONNECTION& c : g_connections) {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.inuse && (c.flags & SNDX_NETFLAG_CLOSING))
            return true;
    }
    return false;
}

// Each pass takes the lock, tries to serve, and otherwise sleeps 10 ms without the lock so the
// thread can fill the ring. The deadline check uses a signed difference, so it works across a
// clock wrap: deadline 0xFFFFFFF0 and clock 0x10 differ by +32, which counts as expired.
int SNDX_Net_Read(SNDX_NETCONNECTION* connection, void* destination, int bytes)
{
    if (!connection || !connection->inuse || bytes < 0)
        return -1;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(connection->lock);
            if (connection->flags & SNDX_NETFLAG_ABORT)
                return -1;
            // Past the deadline nothing more is taken, however much arrives.
            if (connection->timed && (int)(NowMs() - connection->deadline) >= 0) {
                TimedOut(connection);
                return -1;
            }
            // Pre-buffering with the wait flag falls through to the stall check and keeps waiting.
            if (connection->flags & SNDX_NETFLAG_PREBUFFERING) {
                if (!(connection->flags & SNDX_NETFLAG_WAIT))
                    return 0;
            } else if (connection->fill > 0) {
                int n = bytes < connection->fill ? bytes : connection->fill;
                unsigned char* out = (unsigned char*)destination;
                int done = 0;
                // At most two copies happen: up to the ring's end, then from its start. For
                // example, ringsize 100, readpos 90 and n 30 give 10 bytes, then 20.
                while (done < n) {
                    int run = connection->ringsize - connection->readpos;
                    if (run > n - done)
                        run = n - done;
                    memcpy(out + done, connection->ring + connection->readpos, (size_t)run);
                    connection->readpos = (connection->readpos + run) % connection->ringsize;
                    done += run;
                }
                connection->fill -= n;
                return n;
            } else if (Ended(connection)) {
                return -1;
            } else if (!(connection->flags & SNDX_NETFLAG_WAIT)) {
                return 0;
            }
            // A server that sends nothing for too long has failed.
            if (NowMs() - connection->lastdata > (unsigned)g_stallms.load()) {
                TimedOut(connection);
                return -1;
            }
        }
        SleepMs(10);
    }
}

// Without the wait flag, a read returning 0 is retried every 10 ms until the bytes come or the
// connection ends. With `bytes` at 0 it returns true at once.
bool SNDX_Net_ReadExact(SNDX_NETCONNECTION* connection, void* destination, int bytes)
{
    int done = 0;
    while (done < bytes) {
        const int got = SNDX_Net_Read(connection, (unsigned char*)destination + done, bytes - done);
        if (got < 0)
            return false;
        if (got == 0)
            SleepMs(10);
        done += got;
    }
    return true;
}

// Copies only what fits in the send buffer and returns that count, which is 0 when it is full. The
// thread sends it later.
int SNDX_Net_Write(SNDX_NETCONNECTION* connection, const void* source, int bytes)
{
    if (!connection || !connection->inuse || bytes < 0)
        return -1;
    std::lock_guard<std::mutex> guard(connection->lock);
    int n = connection->sendsize - connection->sendfill;
    if (n > bytes)
        n = bytes;
    memcpy(connection->send + connection->sendfill, source, (size_t)n);
    connection->sendfill += n;
    return n;
}

// Reads one byte at a time. Every CR is dropped, wherever it appears. A longer line leaves its
// rest for the next call, and text cut off by the end of the connection is returned as a line.
// `size` must be at least 1.
int SNDX_Net_ReadLine(SNDX_NETCONNECTION* connection, char* line, int size)
{
    int length = 0;
    bool any = false;
    while (length < size - 1) {
        char c = 0;
        if (!SNDX_Net_ReadExact(connection, &c, 1)) {
            if (!any)
                return -1;
            break;
        }
        any = true;
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        line[length++] = c;
    }
    line[length] = 0;
    return length;
}

int SNDX_Net_Printf(SNDX_NETCONNECTION* connection, const char* format, ...)
{
    char text[SNDX_NET_PRINTFBYTES];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the text needs, which exposes truncation.
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A line cut short would run into the next one.
    if (n < 0 || n > (int)sizeof(text) - 1)
        return -1;
    // The send buffer may still take fewer than `n` bytes; the count taken is returned.
    return SNDX_Net_Write(connection, text, n);
}

bool SNDX_Net_WaitPrebuffer(SNDX_NETCONNECTION* connection, const std::atomic<bool>* abort)
{
    for (int step = 0; step < NET_PREBUFFERSTEPS; step++) {
        {
            std::lock_guard<std::mutex> guard(connection->lock);
            if (connection->flags & (SNDX_NETFLAG_ERROR | SNDX_NETFLAG_ABORT))
                return false;
            if (connection->timed && (int)(NowMs() - connection->deadline) >= 0) {
                TimedOut(connection);
                return false;
            }
            if (!(connection->flags & SNDX_NETFLAG_PREBUFFERING))
                return true;
            // A server that stops sending ends the pre-buffering; the reads
            // then meet the stall.
            if (NowMs() - connection->lastdata > (unsigned)g_stallms.load()) {
                connection->flags &= ~SNDX_NETFLAG_PREBUFFERING;
                return true;
            }
        }
        if (abort && abort->load())
            return false;
        SleepMs(10);
    }
    g_lastError = WSAETIMEDOUT;
    return false;
}

void SNDX_Net_SetDeadline(SNDX_NETCONNECTION* connection, bool on, unsigned deadline)
{
    std::lock_guard<std::mutex> guard(connection->lock);
    connection->timed = on;
    connection->deadline = deadline;
}

unsigned SNDX_Net_Clock()
{
    return NowMs();
}

// The stop flag is cleared before the thread starts, so a thread started after a stop does not
// exit at once.
bool SNDX_Net_StartThread()
{
    std::lock_guard<std::mutex> guard(g_threadLock);
    if (g_thread.joinable())
        return true;
    g_stop.store(false);
    g_thread = std::thread(NetworkThread);
    return g_thread.joinable();
}

// After the join, no pass runs any more, so every slot still in use, including ones marked
// closing, is released here.
bool SNDX_Net_StopThread()
{
    std::lock_guard<std::mutex> guard(g_threadLock);
    if (g_thread.joinable()) {
        g_stop.store(true);
        g_thread.join();
    }
    std::lock_guard<std::mutex> table(g_tableLock);
    for (SNDX_NETCONNECTION& c : g_connections) {
        std::lock_guard<std::mutex> connection(c.lock);
        if (c.inuse)
            Release(&c);
    }
    return true;
}
