// The socket layer's name lookup and connect: dotted addresses taken as they
// are, other names looked up by the system layer's asynchronous lookup
// within its time limit or until the open is aborted, and connects that
// report their fault.
#include "soundlib/src/sndx_net.h"
#include "tests/platform/ws2_32/TestResolver.h"
#include "tests/soundlib/LocalListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class NetResolve : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SNDX_Net_Init()); }

    void TearDown() override
    {
        EXPECT_TRUE(TestResolver::instance().uninstall());
        SNDX_Net_Close();
    }
};

TEST_F(NetResolve, DottedAddressesAreTakenAsTheyAreAndEverythingElseIsLookedUp)
{
    const ULONG answer = TestResolver::address(10, 9, 8, 7);
    struct Case {
        const char* host;
        int lookupcode;     // what the lookup answers, when there is one
        bool lookedup;
        ULONG address;
        int error;
    };
    const Case cases[] = {
        {"192.168.7.20", 0, false, TestResolver::address(192, 168, 7, 20), 0},
        {"0.0.0.0", 0, false, 0, WSAEADDRNOTAVAIL},
        {"10.0.0.1.radio.example", 0, true, answer, 0},
        {"256.1.1.1", 0, true, answer, 0},
        {"1.2.3", 0, true, answer, 0},
        {"1.2.3.4:80", 0, true, answer, 0},
        {"radio.example", WSAHOST_NOT_FOUND, true, 0, WSAHOST_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TestResolver::instance().install(c.lookupcode, answer, false);
        EXPECT_EQ(SNDX_Net_Resolve(c.host, nullptr), c.address);
        EXPECT_EQ(TestResolver::instance().calls(), c.lookedup ? 1 : 0);
        if (c.error != 0) {
            EXPECT_EQ(SNDX_Net_GetLastError(), c.error);
        }
    }
}

TEST_F(NetResolve, ANameThatNeverResolvesFailsWhenTheLookupIsAbandoned)
{
    TestResolver& resolver = TestResolver::instance();
    resolver.install(0, TestResolver::address(10, 9, 8, 7), true);
    // Waits out the lookup's whole limit (5 s).
    EXPECT_EQ(SNDX_Net_Resolve("silent.example", nullptr), 0u);
    EXPECT_EQ(SNDX_Net_GetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(resolver.calls(), 1);
    EXPECT_EQ(resolver.waiting(), 1) << "the call gave up before the lookup answered";
}

TEST_F(NetResolve, AnAbortedOpenStopsTheLookup)
{
    TestResolver& resolver = TestResolver::instance();
    resolver.install(0, TestResolver::address(10, 9, 8, 7), true);
    std::atomic<bool> abort(false);
    ULONG address = 1;
    int error = 0;
    std::thread opener([&] {
        address = SNDX_Net_Resolve("silent.example", &abort);
        error = SNDX_Net_GetLastError();
    });
    EXPECT_TRUE(resolver.waitForCalls(1));
    abort = true;
    opener.join();
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(error, WSAEINTR) << "stopped by the abort, not by the time limit";
}

TEST_F(NetResolve, ConnectReachesAListenerByNameOrNamesTheFault)
{
    SoundTest::LocalListener listener;
    int closedport = 0;
    {
        SoundTest::LocalListener gone;
        closedport = gone.Port();
    }
    struct Case {
        const char* host;
        int port;
        int result;
    };
    // "localhost" goes through the system's own resolver.
    const Case cases[] = {
        {"localhost", listener.Port(), 0},
        {"127.0.0.1", listener.Port(), 0},
        {"127.0.0.1", closedport, WSAECONNREFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        const SNDX_SOCKET socket = SNDX_Net_Socket(0);
        ASSERT_NE(socket, SNDX_NET_NOSOCKET);
        EXPECT_EQ(SNDX_Net_Connect(socket, c.host, c.port, nullptr), c.result);
        if (c.result != 0) {
            EXPECT_EQ(SNDX_Net_GetLastError(), c.result);
        }
        SNDX_Net_CloseSocket(socket);
    }

    // A name the lookup cannot find fails the connect with the lookup's code.
    TestResolver::instance().install(WSAHOST_NOT_FOUND, 0, false);
    const SNDX_SOCKET socket = SNDX_Net_Socket(0);
    EXPECT_EQ(SNDX_Net_Connect(socket, "radio.example", listener.Port(), nullptr), WSAHOST_NOT_FOUND);
    SNDX_Net_CloseSocket(socket);
}

} // namespace
