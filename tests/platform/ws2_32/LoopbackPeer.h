// The other end of the Windows Sockets tests: a TCP listener on 127.0.0.1
// made with the system's own calls, kept in its own file because the
// system's socket headers and ws2_32.h cannot share one.
#pragma once

#include <string>

class LoopbackPeer {
public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool listening() const;
    int port() const;
    // Takes the next connection (waits at most 5 s for it).
    bool accept();
    bool sendText(const std::string& text);
    // Waits (at most 5 s) for `bytes` bytes from the accepted connection.
    std::string receive(size_t bytes);
    // Closes the accepted connection, with a reset when `reset` is set.
    void closeConnection(bool reset);

    // A loopback port on which nothing listens.
    static int unusedPort();

private:
    int m_listener = -1;
    int m_connection = -1;
    int m_port = 0;
};
