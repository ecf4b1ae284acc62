// Windows Sockets of the system layer where they differ from the system's
// own sockets: start-up, error codes, non-blocking connects, select's sets,
// closing, and the address families' numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ws2_32/ws2_32.h"
#include "tests/platform/ws2_32/LoopbackPeer.h"

namespace {

// Each test runs between one start-up and its cleanup.
class WindowsSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(WSACleanup(), 0);
    }

    // A non-blocking stream socket whose connect to 127.0.0.1:port is under way.
    SOCKET startConnect(int port)
    {
        ADDRINFOA hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        const std::string service = std::to_string(port);
        ADDRINFOA* found = nullptr;
        if (getaddrinfo("127.0.0.1", service.c_str(), &hints, &found) != 0)
            return INVALID_SOCKET;
        const SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        u_long on = 1;
        // Non-blocking, so connect returns at once instead of waiting for the outcome.
        EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
        EXPECT_EQ(connect(s, found->ai_addr, (int)found->ai_addrlen), SOCKET_ERROR);
        // The system says "in progress"; Windows Sockets says "would block".
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        freeaddrinfo(found);
        return s;
    }

    // Waits (at most 5 s) for the connect; the sockets in the write and except sets.
    void waitConnect(SOCKET s, bool& writable, bool& failed)
    {
        fd_set writes;
        fd_set excepts;
        FD_ZERO(&writes);
        FD_ZERO(&excepts);
        FD_SET(s, &writes);
        FD_SET(s, &excepts);
        // The first argument, 0, is ignored by Windows Sockets; the sets alone name the sockets. A
        // finished connect appears in exactly one of the two sets, so the call expects a count of
        // 1.
        const timeval wait = {5, 0};
        EXPECT_EQ(select(0, nullptr, &writes, &excepts, &wait), 1);
        writable = FD_ISSET(s, &writes) != 0;
        failed = FD_ISSET(s, &excepts) != 0;
    }
};

// Uses no fixture, so the start-up count begins at zero. Version 0.1 is refused, 2.0 is granted
// with 2.2 as the highest version, and 3.1 is capped at 2.2. Each of the two start-ups needs its
// own cleanup, and a third cleanup fails.
TEST(WindowsSocketsStartup, NothingWorksBeforeStartupAndEachStartupNeedsItsCleanup)
{
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    ADDRINFOA* found = nullptr;
    // getaddrinfo returns the error code itself rather than SOCKET_ERROR.
    EXPECT_EQ(getaddrinfo("127.0.0.1", "80", nullptr, &found), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 1), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));

    // After this cleanup one start-up is still counted.
    EXPECT_EQ(WSACleanup(), 0);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET) << "one start-up is still counted";
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(WindowsSockets, ANonBlockingConnectCompletesInTheWriteSetAndCarriesBytesBothWays)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.listening());
    const SOCKET s = startConnect(peer.port());
    ASSERT_NE(s, INVALID_SOCKET);
    bool writable = false;
    bool failed = false;
    waitConnect(s, writable, failed);
    EXPECT_TRUE(writable);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(peer.accept());

    // Nothing arrived yet: not ready, the set emptied, and recv would block.
    fd_set reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    const timeval none = {0, 0};
    EXPECT_EQ(select(0, &reads, nullptr, nullptr, &none), 0);
    // select rewrites each set to hold only ready sockets, so a count of 0 means the socket was
    // removed.
    EXPECT_EQ(reads.fd_count, 0u);
    char buffer[16] = {};
    EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(send(s, "hello", 5, 0), 5);
    EXPECT_EQ(peer.receive(5), "hello");

    ASSERT_TRUE(peer.sendText("world"));
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    const timeval wait = {5, 0};
    ASSERT_EQ(select(0, &reads, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");

    // The other side closes: readable, and recv gives 0.
    peer.closeConnection(false);
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    ASSERT_EQ(select(0, &reads, nullptr, nullptr, &wait), 1);
    // An orderly close by the peer makes the socket readable and recv return 0.
    EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(WindowsSockets, ARefusedConnectShowsInTheExceptSetWithItsError)
{
    const int port = LoopbackPeer::unusedPort();
    ASSERT_NE(port, 0);
    const SOCKET s = startConnect(port);
    ASSERT_NE(s, INVALID_SOCKET);
    // Starts at true, so the expectation proves that waitConnect cleared it.
    bool writable = true;
    bool failed = false;
    waitConnect(s, writable, failed);
    EXPECT_FALSE(writable) << "the system reports a failed connect as writable";
    EXPECT_TRUE(failed);
    int error = 0;
    int length = (int)sizeof(error);
    // SO_ERROR gives the failed connect's error as a Windows code.
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&error, &length), 0);
    EXPECT_EQ(error, WSAECONNREFUSED);
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(WindowsSockets, SendingToAResetConnectionFailsWithACodeAndNoSignal)
{
    LoopbackPeer peer;
    ASSERT_TRUE(peer.listening());
    const SOCKET s = startConnect(peer.port());
    bool writable = false;
    bool failed = false;
    waitConnect(s, writable, failed);
    ASSERT_TRUE(writable);
    ASSERT_TRUE(peer.accept());
    // Closes with a reset, not an orderly shutdown.
    peer.closeConnection(true);

    fd_set reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    const timeval wait = {5, 0};
    ASSERT_EQ(select(0, &reads, nullptr, nullptr, &wait), 1);
    char buffer[4];
    EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    // The system would raise SIGPIPE here and end the program.
    EXPECT_EQ(send(s, "late", 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(WindowsSockets, ClosingAndSelectingTakeOnlyOpenSockets)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // An open descriptor that is not a socket.
    const SOCKET notASocket = (SOCKET)pipeEnds[0];
    EXPECT_EQ(closesocket(notASocket), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // F_GETFD succeeds only on an open descriptor, so this proves the pipe is still open.
    EXPECT_NE(fcntl(pipeEnds[0], F_GETFD), -1) << "closesocket closed a pipe";

    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    const timeval none = {0, 0};
    fd_set set;
    struct Case {
        const char* what;
        SOCKET socket;
        int expected;
    };
    const Case cases[] = {
        {"a pipe", notASocket, WSAENOTSOCK},
        {"INVALID_SOCKET", INVALID_SOCKET, WSAENOTSOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FD_ZERO(&set);
        FD_SET(c.socket, &set);
        // A single non-socket in a set makes the whole select fail.
        EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.expected);
        EXPECT_EQ(closesocket(c.socket), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), c.expected);
    }
    FD_ZERO(&set);
    // A select with only empty sets fails with WSAEINVAL instead of waiting for the timeout.
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &none), SOCKET_ERROR) << "select is no sleep";
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);


    EXPECT_EQ(closesocket(s), 0);
    // Once a socket is closed, closing it again and recv both fail with WSAENOTSOCK.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    char byte;
    EXPECT_EQ(recv(s, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(WindowsSockets, AddressesCarryTheWindowsFamilyNumbers)
{
    struct Case {
        const char* host;
        int family;
        size_t length;
    };
    // The system numbers IPv6 10; Windows Sockets 23.
    const Case cases[] = {{"127.0.0.1", AF_INET, 16}, {"::1", AF_INET6, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ADDRINFOA hints;
        memset(&hints, 0, sizeof(hints));
        // No family hint is given, so the family follows the host string.
        hints.ai_socktype = SOCK_STREAM;
        ADDRINFOA* found = nullptr;
        ASSERT_EQ(getaddrinfo(c.host, "8000", &hints, &found), 0);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->ai_family, c.family);
        EXPECT_EQ(found->ai_addr->sa_family, c.family);
        EXPECT_EQ(found->ai_addrlen, c.length);
        // The port follows the family, in network order.
        EXPECT_EQ((unsigned char)found->ai_addr->sa_data[0], 8000 >> 8);
        EXPECT_EQ((unsigned char)found->ai_addr->sa_data[1], 8000 & 0xff);
        freeaddrinfo(found);
    }
    ADDRINFOA hints;
    memset(&hints, 0, sizeof(hints));
    // A family number that nothing supports: getaddrinfo returns the error, sets it as the last
    // error and leaves `found` null.
    hints.ai_family = 99;
    ADDRINFOA* found = nullptr;
    EXPECT_EQ(getaddrinfo("127.0.0.1", "80", &hints, &found), WSAEAFNOSUPPORT);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(socket(99, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

} // namespace
