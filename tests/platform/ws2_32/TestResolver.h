// A resolver that tests install in place of the system's for the
// asynchronous host lookups (Kb2SetHostLookupHook): it answers every name
// with one code and address, counts the lookups that reached it and, while
// held, keeps them waiting until it is let go. One instance lives for the
// whole program, so a lookup thread that is still leaving it never outlives
// it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/ws2_32/ws2_32.h"

class TestResolver {
public:
    static TestResolver& instance()
    {
        static TestResolver resolver;
        return resolver;
    }

    // Installs the resolver with a fresh count, answering `code` (0 with `address`).
    void install(int code, ULONG address, bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_code = code;
            m_address = address;
            m_hold = hold;
            m_calls = 0;
        }
        Kb2SetHostLookupHook(&TestResolver::answer, this);
    }

    // Lets held lookups go, waits (at most 5 s) until they have answered and
    // puts the system's resolver back; false when one did not come back.
    bool uninstall()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
        const bool back = m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_waiting == 0; });
        lock.unlock();
        Kb2SetHostLookupHook(nullptr, nullptr);
        return back;
    }

    // Waits (at most 5 s) until `count` lookups reached the resolver.
    bool waitForCalls(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls >= count; });
    }

    // An IPv4 address in network order, from its four numbers.
    static ULONG address(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
    {
        const unsigned char bytes[4] = {a, b, c, d};
        ULONG value;
        memcpy(&value, bytes, sizeof(value));
        return value;
    }

    int calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    // Lookups held that have not answered.
    int waiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }

private:
    static int answer(const char*, ULONG* address, void* context)
    {
        TestResolver* self = static_cast<TestResolver*>(context);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_calls++;
        self->m_waiting++;
        self->m_changed.notify_all();
        self->m_changed.wait(lock, [self] { return !self->m_hold; });
        self->m_waiting--;
        self->m_changed.notify_all();
        *address = self->m_address;
        return self->m_code;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_code = 0;
    ULONG m_address = 0;
    bool m_hold = false;
    int m_calls = 0;
    int m_waiting = 0;
};
