// State the Windows Sockets calls of this folder share: the start-up count,
// each thread's last error, and the codes of the system's errno values.
#pragma once

#include "platform/ws2_32/PosixSockets.h"
#include "platform/ws2_32/ws2_32.h"

namespace Ws2State {

// Counts a WSAStartup; a WSACleanup takes one back (false when none is left).
void addStart();
bool removeStart();
// True after WSAStartup; otherwise sets WSANOTINITIALISED and gives false.
bool started();

void setLastError(int code);
int lastError();
// The WSAE... code of an errno value of the system's sockets.
int codeOfErrno(int value);
// The WSA... code of a lookup's outcome (0 when resolved).
int codeOfResolve(Ws2Posix::ResolveResult result);
// Sets the last error to the code of `value` and gives SOCKET_ERROR.
int fail(int value);
// The descriptor of a socket; false (WSAENOTSOCK set) when `socket` cannot be one.
bool descriptorOf(SOCKET socket, int& fd);

} // namespace Ws2State
