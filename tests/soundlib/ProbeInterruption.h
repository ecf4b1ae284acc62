// A window forced open in format probing: the probing thread stops right
// after the first reader that answers "not my format" has set its answer,
// and another thread calls the library before the probe reads it.
#pragma once

#include "soundlib/src/sndx_system.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace SoundTest {

// The call runs on the owning thread (which clears the shared cell at a
// call's entry) or on a further thread.
class Interruption {
public:
    Interruption(bool onOwner, std::function<void()> call) : m_onOwner(onOwner), m_call(std::move(call))
    {
        SNDX_SetErrorHook(Hook, this);
    }
    ~Interruption() { SNDX_SetErrorHook(nullptr, nullptr); }

    // Runs the probe on this thread, which must not be the owning one when
    // the call is to run there.
    template <typename Probe>
    void ProbeHere(Probe probe)
    {
        s_probing = true;
        probe();
        s_probing = false;
    }

    // Runs the probe on a thread of its own while this (owning) thread waits
    // to make its call when asked.
    template <typename Probe>
    void ProbeOnAnotherThread(Probe probe)
    {
        std::thread prober([&] {
            ProbeHere(probe);
            std::lock_guard<std::mutex> guard(m_lock);
            m_proberDone = true;
            m_changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_asked || m_proberDone; });
        if (m_asked) {
            guard.unlock();
            m_call();
            guard.lock();
            m_answered = true;
            m_changed.notify_all();
        }
        guard.unlock();
        prober.join();
    }

    bool Fired() const { return m_fired; }

private:
    static void Hook(int code, void* data)
    {
        Interruption* self = static_cast<Interruption*>(data);
        if (code != SNDX_ERR_FILE_FORMAT || !s_probing || self->m_fired)
            return;
        self->m_fired = true;
        if (!self->m_onOwner) {
            std::thread(self->m_call).join();
            return;
        }
        std::unique_lock<std::mutex> guard(self->m_lock);
        self->m_asked = true;
        self->m_changed.notify_all();
        self->m_changed.wait(guard, [self] { return self->m_answered; });
    }

    // Set on the probing thread while it probes.
    inline static thread_local bool s_probing = false;
    const bool m_onOwner;
    const std::function<void()> m_call;
    bool m_fired = false;  // written and read by the probing thread only
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_asked = false;
    bool m_answered = false;
    bool m_proberDone = false;
};

}  // namespace SoundTest
