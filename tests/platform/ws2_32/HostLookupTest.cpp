// The asynchronous host lookup: the entry it writes, the message it posts
// to a window, its signalled task handle, cancelling, and what it refuses.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/ws2_32/ws2_32.h"
#include "tests/platform/ws2_32/TestResolver.h"

namespace {

// The message number handed to each windowed lookup; Record keeps only messages with this number
// and passes every other message to the default procedure.
constexpr UINT LOOKUP_DONE = WM_USER + 7;

struct Reply {
    WPARAM task;
    LPARAM reply;
};

// Every reply the window has received, in arrival order. It is global because the window procedure
// gets no context pointer; SetUp and each loop round clear it, so index 0 is always the current
// lookup's reply.
std::vector<Reply> g_replies;

// Records a reply: wParam is the lookup's task handle, and lParam packs the error and the buffer
// length that WSAGETASYNCERROR and WSAGETASYNCBUFLEN take apart.
LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LOOKUP_DONE) {
        g_replies.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class HostLookup : public ::testing::Test {
protected:
    // Each test starts Windows Sockets at version 2.0, because lookups are refused before
    // start-up, as the last test shows.
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
        g_replies.clear();
    }

    void TearDown() override
    {
        // Runs first so that lookups still held in the resolver are let go and have answered
        // before the window and the sockets go away. The check fails if one did not come back
        // within 5 s. In tests that never installed the resolver, nothing is waiting, so the call
        // only puts the system's resolver back.
        EXPECT_TRUE(TestResolver::instance().uninstall());
        // Only makeWindow creates a window. The class is unregistered so that the next test's
        // makeWindow can register the same class name again.
        if (window) {
            DestroyWindow(window);
            UnregisterClassA("HostLookupTest", nullptr);
        }
        // Balances SetUp's start-up; the last test does its own cleanup and restarts, so exactly
        // one start-up is left for this call.
        EXPECT_EQ(WSACleanup(), 0);
    }

    void makeWindow()
    {
        // Zero-initialised so that every field not set below is null or zero.
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Record;
        windowClass.lpszClassName = "HostLookupTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // A 1×1 popup that exists only to receive posted replies; they reach Record only when
        // pumpUntilReplies dispatches them.
        window = CreateWindowExA(0, "HostLookupTest", "lookup", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
    }

    // Dispatches messages until `count` replies arrived (at most about 5 s).
    static bool pumpUntilReplies(size_t count)
    {
        // 500 rounds with a 10 ms sleep give the 5 s limit. Each round drains the whole queue
        // before sleeping, so a reply that comes after about 30 ms is counted in the fourth round.
        for (int i = 0; i < 500 && g_replies.size() < count; i++) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            if (g_replies.size() < count)
                SDL_Delay(10);
        }
        // Returns true for at least `count` replies, so extra replies do not fail here; a caller
        // that needs exactly one checks the size itself.
        return g_replies.size() >= count;
    }

    HWND window = nullptr;
};

TEST_F(HostLookup, TheSystemsResolverWritesLocalhostsEntryAndSignalsTheTask)
{
    // Zeroed, and aligned for hostent because a misaligned buffer is refused.
    alignas(hostent) char buffer[MAXGETHOSTSTRUCT] = {};
    // With a null window and message 0 nothing is posted, so completion shows only in the task
    // handle becoming signalled.
    HANDLE task = WSAAsyncGetHostByName(nullptr, 0, "localhost", buffer, (int)sizeof(buffer));
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(WaitForSingleObject(task, 5000), WAIT_OBJECT_0);
    const hostent* entry = (const hostent*)buffer;
    ASSERT_NE(entry->h_addr_list, nullptr);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    // Checks only the first byte, so any 127.x.y.z loopback address passes.
    EXPECT_EQ((unsigned char)entry->h_addr_list[0][0], 127);
    EXPECT_STREQ(entry->h_name, "localhost");
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_aliases, nullptr);
    EXPECT_EQ(entry->h_aliases[0], nullptr);
    // Everything the entry points at lies in the caller's buffer.
    for (char** a = entry->h_addr_list; *a; a++) {
        EXPECT_GE(*a, buffer);
        EXPECT_LE(*a + 4, buffer + sizeof(buffer));
    }
    // Cancelling a lookup that has already finished fails with WSAEALREADY, and the handle still
    // has to be closed.
    EXPECT_EQ(WSACancelAsyncRequest(task), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);
    EXPECT_TRUE(CloseHandle(task));
}

TEST_F(HostLookup, AWindowIsToldTheOutcomeAndTheLengthTheAnswerNeeds)
{
    makeWindow();
    struct Case {
        const char* what;
        int code;
        int length;
        int error;      // in the reply
        bool written;
    };
    const Case cases[] = {
        {"found", 0, MAXGETHOSTSTRUCT, 0, true},
        {"not found", WSAHOST_NOT_FOUND, MAXGETHOSTSTRUCT, WSAHOST_NOT_FOUND, false},
        {"buffer too small", 0, 16, WSAENOBUFS, false},
    };
    const char* name = "radio.example";
    // Each case installs the resolver again with a fresh count and fills the buffer with 0x5A, so
    // any byte the lookup writes becomes visible.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestResolver::instance().install(c.code, TestResolver::address(10, 1, 2, 3), false);
        g_replies.clear();
        alignas(hostent) char buffer[MAXGETHOSTSTRUCT];
        memset(buffer, 0x5A, sizeof(buffer));
        // In the "buffer too small" case the length is 16 while the array holds MAXGETHOSTSTRUCT
        // bytes, so a write past byte 16 would show up in the 0x5A check.
        HANDLE task = WSAAsyncGetHostByName(window, LOOKUP_DONE, name, buffer, c.length);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(pumpUntilReplies(1));
        EXPECT_EQ(g_replies[0].task, (WPARAM)task);
        EXPECT_EQ(WSAGETASYNCERROR(g_replies[0].reply), c.error);
        // A wait of 0 succeeds because the task is already signalled by the time its reply is
        // dispatched.
        EXPECT_EQ(WaitForSingleObject(task, 0), WAIT_OBJECT_0);
        if (c.code == 0) {
            // The entry, two list ends, one address and the name.
            const int needed = (int)(sizeof(hostent) + 3 * sizeof(char*) + 4 + strlen(name) + 1);
            EXPECT_EQ(WSAGETASYNCBUFLEN(g_replies[0].reply), needed);
        }
        const hostent* entry = (const hostent*)buffer;
        if (c.written) {
            EXPECT_STREQ(entry->h_name, name);
            ASSERT_NE(entry->h_addr_list[0], nullptr);
            EXPECT_EQ(memcmp(entry->h_addr_list[0], "\x0a\x01\x02\x03", 4), 0);
            EXPECT_EQ(entry->h_addr_list[1], nullptr);
        } else {
            for (char byte : buffer)
                ASSERT_EQ(byte, 0x5A) << "nothing is written on failure";
        }
        EXPECT_TRUE(CloseHandle(task));
    }
}

TEST_F(HostLookup, ACancelledLookupEndsAtOnceAndNeitherWritesNorPosts)
{
    makeWindow();
    TestResolver& resolver = TestResolver::instance();
    // A held resolver keeps the lookup thread waiting inside it until uninstall lets it go.
    resolver.install(0, TestResolver::address(10, 1, 2, 3), true);
    std::vector<char> cancelled(MAXGETHOSTSTRUCT, 0x5A);
    HANDLE held = WSAAsyncGetHostByName(window, LOOKUP_DONE, "held.example", cancelled.data(), MAXGETHOSTSTRUCT);
    ASSERT_NE(held, nullptr);
    // Waits until the lookup has reached the resolver, so the cancel hits a lookup that is under
    // way rather than one not yet started.
    ASSERT_TRUE(resolver.waitForCalls(1));
    EXPECT_EQ(WaitForSingleObject(held, 0), (DWORD)WAIT_TIMEOUT);
    // The cancel signals the handle at once, without waiting for the held resolver to return.
    EXPECT_EQ(WSACancelAsyncRequest(held), 0);
    EXPECT_EQ(WaitForSingleObject(held, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WSACancelAsyncRequest(held), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEALREADY);

    // The held lookup answers after the cancel; a later lookup's reply is
    // the only one that arrives, and the cancelled buffer stays untouched.
    ASSERT_TRUE(resolver.uninstall());
    // uninstall let the held lookup go and waited for it to answer, so it has finished before the
    // later lookup starts; this one is not held.
    resolver.install(0, TestResolver::address(10, 1, 2, 3), false);
    alignas(hostent) char later[MAXGETHOSTSTRUCT];
    HANDLE next = WSAAsyncGetHostByName(window, LOOKUP_DONE, "later.example", later, (int)sizeof(later));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(pumpUntilReplies(1));
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(g_replies[0].task, (WPARAM)next);
    for (char byte : cancelled)
        ASSERT_EQ(byte, 0x5A);
    EXPECT_TRUE(CloseHandle(held));
    EXPECT_TRUE(CloseHandle(next));
}

TEST_F(HostLookup, RefusesMissingArgumentsAndForeignHandles)
{
    // One spare byte, so that buffer + 1 still has MAXGETHOSTSTRUCT bytes behind it and alignment
    // is the only fault in that case.
    alignas(hostent) char buffer[MAXGETHOSTSTRUCT + 1];
    struct Case {
        const char* what;
        const char* name;
        char* buffer;
    };
    const Case cases[] = {
        {"no name", nullptr, buffer},
        {"no buffer", "localhost", nullptr},
        {"a buffer not aligned for the entry", "localhost", buffer + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WSAAsyncGetHostByName(nullptr, 0, c.name, c.buffer, MAXGETHOSTSTRUCT), nullptr);
        EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    }
    // A real handle that is not a lookup task is refused with WSAEINVAL.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WSACancelAsyncRequest(event), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    CloseHandle(event);

    // Drops SetUp's start-up, so the next lookup is refused. The restart afterwards lets
    // TearDown's cleanup succeed.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSAAsyncGetHostByName(nullptr, 0, "localhost", buffer, MAXGETHOSTSTRUCT), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
}

} // namespace
