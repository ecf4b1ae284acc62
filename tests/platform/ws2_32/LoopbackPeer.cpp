/*
 * Plays the server side of the socket tests with the system's own calls. The constructor binds a
 * loopback port the system picks and listens on it; accept then waits for one connection and keeps
 * it, and sendText, receive and closeConnection act on that connection. A failed step leaves the
 * descriptor at -1, which accept, sendText, receive and closeConnection check before using it.
 */
#include "tests/platform/ws2_32/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int WAIT_MS = 5000;

// A socket bound to a free loopback port; -1 on failure.
int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    // The port stays 0 from the memset, so bind picks a free port and getsockname reads back which
    // one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, (const sockaddr*)&address, sizeof(address)) != 0
        || getsockname(fd, (sockaddr*)&address, &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool waitReadable(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    // True only when data or a close arrives within 5 s; a timeout or an error gives false.
    return poll(&p, 1, WAIT_MS) > 0;
}

} // namespace

LoopbackPeer::LoopbackPeer()
{
    m_listener = boundLoopbackSocket(m_port);
    if (m_listener >= 0 && listen(m_listener, 4) != 0) {
        close(m_listener);
        m_listener = -1;
    }
}

LoopbackPeer::~LoopbackPeer()
{
    closeConnection(false);
    if (m_listener >= 0)
        close(m_listener);
}

bool LoopbackPeer::listening() const
{
    return m_listener >= 0;
}

int LoopbackPeer::port() const
{
    return m_port;
}

bool LoopbackPeer::accept()
{
    if (m_listener < 0 || !waitReadable(m_listener))
        return false;
    m_connection = ::accept(m_listener, nullptr, nullptr);
    return m_connection >= 0;
}

bool LoopbackPeer::sendText(const std::string& text)
{
    // MSG_NOSIGNAL turns a send to a reset connection into an error instead of SIGPIPE, and a
    // partial send counts as failure.
    return m_connection >= 0 && ::send(m_connection, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size();
}

std::string LoopbackPeer::receive(size_t bytes)
{
    std::string text;
    while (m_connection >= 0 && text.size() < bytes && waitReadable(m_connection)) {
        char buffer[256];
        // Never reads past the requested count: for a request of 5 bytes it asks for 5, not 256.
        // The loop ends early when the peer closes or 5 s pass, returning what arrived so far.
        const ssize_t got = ::recv(m_connection, buffer, sizeof(buffer) < bytes - text.size() ? sizeof(buffer) : bytes - text.size(), 0);
        if (got <= 0)
            break;
        text.append(buffer, (size_t)got);
    }
    return text;
}

void LoopbackPeer::closeConnection(bool reset)
{
    if (m_connection < 0)
        return;
    if (reset) {
        // Linger switched on with a zero timeout makes close send a reset instead of an orderly
        // shutdown.
        const linger now = {1, 0};
        setsockopt(m_connection, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    }
    close(m_connection);
    m_connection = -1;
}

int LoopbackPeer::unusedPort()
{
    // The port is bound and released but never listened on, so a connect to it is refused; it
    // returns 0 when no socket could be bound.
    int port = 0;
    const int fd = boundLoopbackSocket(port);
    if (fd < 0)
        return 0;
    close(fd);
    return port;
}
