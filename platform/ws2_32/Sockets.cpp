// Sockets of Windows Sockets: making, connecting, moving bytes, closing.
#include <cstring>

#include "platform/ws2_32/PosixSockets.h"
#include "platform/ws2_32/SocketState.h"
#include "platform/ws2_32/ws2_32.h"

static_assert(sizeof(struct sockaddr) == 16, "an IPv4 address fills a sockaddr");

SOCKET WINAPI socket(int family, int type, int protocol)
{
    if (!Ws2State::started())
        return INVALID_SOCKET;
    int error = 0;
    const int fd = Ws2Posix::openSocket(family, type, protocol, error);
    if (fd < 0) {
        Ws2State::fail(error);
        return INVALID_SOCKET;
    }
    return (SOCKET)fd;
}

int WINAPI closesocket(SOCKET socket)
{
    int fd = -1;
    if (!Ws2State::started() || !Ws2State::descriptorOf(socket, fd))
        return SOCKET_ERROR;
    int error = 0;
    return Ws2Posix::closeSocket(fd, error) ? 0 : Ws2State::fail(error);
}

int WINAPI ioctlsocket(SOCKET socket, long command, u_long* argument)
{
    int fd = -1;
    if (!Ws2State::started() || !Ws2State::descriptorOf(socket, fd))
        return SOCKET_ERROR;
    if (!argument) {
        Ws2State::setLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (command != FIONBIO) {
        Ws2State::setLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    int error = 0;
    return Ws2Posix::setNonBlocking(fd, *argument != 0, error) ? 0 : Ws2State::fail(error);
}

int WINAPI connect(SOCKET socket, const struct sockaddr* address, int length)
{
    int fd = -1;
    if (!Ws2State::started() || !Ws2State::descriptorOf(socket, fd))
        return SOCKET_ERROR;
    int error = 0;
    return Ws2Posix::connectSocket(fd, address, length, error) ? 0 : Ws2State::fail(error);
}

// What send and recv check before they move bytes: a started layer, one of
// its sockets, no flags, a length not below 0 and a buffer for it.
static bool transferAllowed(SOCKET socket, const void* buffer, int length, int flags, int& fd)
{
    if (!Ws2State::started() || !Ws2State::descriptorOf(socket, fd))
        return false;
    if (flags != 0 || length < 0) {
        Ws2State::setLastError(WSAEINVAL);
        return false;
    }
    if (!buffer && length > 0) {
        Ws2State::setLastError(WSAEFAULT);
        return false;
    }
    return true;
}

int WINAPI send(SOCKET socket, const char* buffer, int length, int flags)
{
    int fd = -1;
    if (!transferAllowed(socket, buffer, length, flags, fd))
        return SOCKET_ERROR;
    int error = 0;
    const long sent = Ws2Posix::sendBytes(fd, buffer, (size_t)length, error);
    return sent < 0 ? Ws2State::fail(error) : (int)sent;
}

int WINAPI recv(SOCKET socket, char* buffer, int length, int flags)
{
    int fd = -1;
    if (!transferAllowed(socket, buffer, length, flags, fd))
        return SOCKET_ERROR;
    int error = 0;
    const long got = Ws2Posix::receiveBytes(fd, buffer, (size_t)length, error);
    return got < 0 ? Ws2State::fail(error) : (int)got;
}

int WINAPI getsockopt(SOCKET socket, int level, int name, char* value, int* length)
{
    int fd = -1;
    if (!Ws2State::started() || !Ws2State::descriptorOf(socket, fd))
        return SOCKET_ERROR;
    if (!value || !length || *length < (int)sizeof(int)) {
        Ws2State::setLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (level != SOL_SOCKET || name != SO_ERROR) {
        Ws2State::setLastError(WSAENOPROTOOPT);
        return SOCKET_ERROR;
    }
    int error = 0;
    int pending = 0;
    if (!Ws2Posix::isSocket(fd, error) || !Ws2Posix::takePendingError(fd, pending, error))
        return Ws2State::fail(error);
    const int code = Ws2State::codeOfErrno(pending);
    memcpy(value, &code, sizeof(code));
    *length = (int)sizeof(code);
    return 0;
}
