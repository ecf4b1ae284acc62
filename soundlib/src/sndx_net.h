// The socket layer of internet streams: at most 32 connections, each with a
// receive ring and a send buffer, moved by one network thread ("SNDX network
// socket thread") that waits in select for 100 ms at a time. Windows Sockets
// of the system layer: IPv4, names looked up asynchronously, non-blocking
// connects.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/kernel32/WinTypes.h"

// A SOCKET of platform/ws2_32/ws2_32.h, which this header leaves out so that
// its callers may include the system's own socket headers.
typedef UINT_PTR SNDX_SOCKET;
constexpr SNDX_SOCKET SNDX_NET_NOSOCKET = ~(SNDX_SOCKET)0;

constexpr int SNDX_NET_MAXCONNECTIONS = 32;
// Text fields of a split URL, terminator included.
constexpr int SNDX_NET_FIELD = 1024;

enum : unsigned {
    SNDX_NETFLAG_CLOSING = 0x1,
    SNDX_NETFLAG_PREBUFFERING = 0x2,
    SNDX_NETFLAG_ERROR = 0x4,
    SNDX_NETFLAG_WAIT = 0x20,          // reads wait for data
    SNDX_NETFLAG_REMOTECLOSED = 0x40,
    SNDX_NETFLAG_ABORT = 0x800,
    SNDX_NETFLAG_CONNECTING = 0x1000   // its socket is still to be connected
};

struct SNDX_NETCONNECTION {
    unsigned flags;
    SNDX_SOCKET socket;
    unsigned char* ring;
    int ringsize;
    int readpos;
    int writepos;
    int fill;
    unsigned char* send;
    int sendsize;
    int sendfill;
    int prebuffer;            // bytes to hold before reads are served
    unsigned lastdata;        // ms clock of the last bytes received
    bool timed;               // reads fail once the ms clock reaches `deadline`
    unsigned deadline;
    bool inuse;
    std::mutex lock;
};

bool SNDX_Net_Init();
bool SNDX_Net_Close();
// Splits "http://[user:password@]host[:port][/path]". The credentials come
// out Base64-encoded in `auth` (empty without them). URLs with spaces or
// control characters are refused.
bool SNDX_Net_SplitURL(const char* url, char* host, int* port, int defaultport, char* path, char* auth);
// Standard Base64 with "=" padding, into `out` of `size` bytes; false when it does not fit.
bool SNDX_Net_Base64(const char* text, char* out, int size);
// An IPv4 socket: a datagram one for kind 1, else a stream one; or
// SNDX_NET_NOSOCKET.
SNDX_SOCKET SNDX_Net_Socket(int kind);
// The IPv4 address (network order) of a host: one written as four dotted
// numbers is taken as it is, any other name is looked up, waiting at most
// 5000 ms, or `limitms` when that is shorter (-1: no limit of the caller's).
// 0 when there is none, when the wait ran out (time-out code) or when
// *abort became true (WSAEINTR); SNDX_Net_GetLastError names the fault.
ULONG SNDX_Net_Resolve(const char* host, const std::atomic<bool>* abort, int limitms = -1);
// Connects the socket (made non-blocking) to host:port and waits at most
// 10 s for the connection after the lookup; with `limitms` (-1: none) the
// lookup and the connect together end within that. 0, or the error code
// (also given by SNDX_Net_GetLastError). Gives up when *abort becomes true.
int SNDX_Net_Connect(SNDX_SOCKET socket, const char* host, int port, const std::atomic<bool>* abort,
                     int limitms = -1);
void SNDX_Net_CloseSocket(SNDX_SOCKET socket);
// The platform's last socket error. A connect that times out, and reads
// that fail for a stall, a deadline or the end of the pre-buffer wait, leave
// the time-out code (10060).
int SNDX_Net_GetLastError();

// A connection over a connected socket, with a receive ring of `ringsize`
// bytes that holds reads back until `prebuffer` bytes arrived (0: none).
// With `connecting` the socket is still to be connected (SNDX_Net_Connect):
// the network thread leaves the connection alone until SNDX_Net_Connected.
// Taken before the connect, a connection that cannot be had costs no
// connection to the server.
SNDX_NETCONNECTION* SNDX_Net_AddConnection(SNDX_SOCKET socket, int ringsize, int prebuffer, bool connecting = false);
void SNDX_Net_Connected(SNDX_NETCONNECTION* connection);
// Hands the connection to the network thread, which closes and frees it.
void SNDX_Net_FreeConnection(SNDX_NETCONNECTION* connection);
// True while a connection handed back waits for the network thread, which
// frees it within one pass.
bool SNDX_Net_Releasing();
// Bytes read (0 while pre-buffering or, without the wait flag, when none
// arrived yet); -1 once the connection has ended and nothing is left.
int SNDX_Net_Read(SNDX_NETCONNECTION* connection, void* destination, int bytes);
// Reads exactly `bytes` (waiting); false when the connection ends first.
bool SNDX_Net_ReadExact(SNDX_NETCONNECTION* connection, void* destination, int bytes);
int SNDX_Net_Write(SNDX_NETCONNECTION* connection, const void* source, int bytes);
// A line without its CR and LF, cut at `size` - 1 characters; the length,
// or -1 when the connection ended before a line.
int SNDX_Net_ReadLine(SNDX_NETCONNECTION* connection, char* line, int size);
// Formats at most SNDX_NET_PRINTFBYTES - 1 characters, room for a line of
// a request with a split URL's longest field in it (the first design had
// 1023, which cut a request line whose path was near that long: the line
// ran into the next one); -1, and nothing written, for a longer text.
constexpr int SNDX_NET_PRINTFBYTES = 2 * SNDX_NET_FIELD;
int SNDX_Net_Printf(SNDX_NETCONNECTION* connection, const char* format, ...);
// Waits in 10 ms steps (at most 10000) while the connection pre-buffers;
// false on an error, at the connection's deadline (time-out code) or when
// *abort becomes true.
bool SNDX_Net_WaitPrebuffer(SNDX_NETCONNECTION* connection, const std::atomic<bool>* abort);
bool SNDX_Net_StartThread();
bool SNDX_Net_StopThread();
// How long a waiting read waits for bytes before the connection counts as
// failed (10 s unless changed); also how long a playing internet stream
// may go without sound.
void SNDX_Net_SetStallTimeout(int ms);
int SNDX_Net_GetStallTimeout();
// With `on`, reads of the connection and its pre-buffer wait fail with a
// time-out once the ms clock (SNDX_Net_Clock) reaches `deadline`, even
// while bytes keep arriving; without, no such limit.
void SNDX_Net_SetDeadline(SNDX_NETCONNECTION* connection, bool on, unsigned deadline);
// The millisecond clock of the stalls and deadlines (it wraps).
unsigned SNDX_Net_Clock();
