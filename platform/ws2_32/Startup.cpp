// Start-up, clean-up and the last error of Windows Sockets.
#include <cstring>

#include "platform/ws2_32/SocketState.h"
#include "platform/ws2_32/ws2_32.h"

namespace {

constexpr WORD HIGHEST_VERSION = MAKEWORD(2, 2);

} // namespace

int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data)
{
    const BYTE major = (BYTE)(versionRequested & 0xff);
    const BYTE minor = (BYTE)(versionRequested >> 8);
    // The version is checked before `data`, so WSAStartup(0, nullptr) gives WSAVERNOTSUPPORTED,
    // not WSAEFAULT.
    if (major == 0)
        return WSAVERNOTSUPPORTED;
    if (!data)
        return WSAEFAULT;
    memset(data, 0, sizeof(*data));
    // Asking for 3.0 (0x0003) gives back 2.2, while asking for 1.1 (0x0101) gives back 1.1. A
    // minor above 2 only lowers the version when the major is 2.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? HIGHEST_VERSION : versionRequested;
    data->wHighVersion = HIGHEST_VERSION;
    strcpy(data->szDescription, "WinSock 2.0");
    strcpy(data->szSystemStatus, "Running");
    // Each start is counted, so each one needs its own WSACleanup.
    Ws2State::addStart();
    return 0;
}

int WINAPI WSACleanup()
{
    if (!Ws2State::removeStart()) {
        // Unlike WSAStartup, this failure is left for WSAGetLastError instead of being returned.
        Ws2State::setLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WINAPI WSAGetLastError()
{
    return Ws2State::lastError();
}
