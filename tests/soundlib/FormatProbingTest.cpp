// Format probing while other threads call the library: a reader's "not my
// format" reaches the probe as the probing thread answered it, whatever
// another thread did to the shared last-error cell in between (the engine
// loads sounds on its loader threads while the main thread plays).
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include "soundlib/src/sndx_system.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace SoundTest;

namespace {

thread_local bool t_probing = false;

// Stops the probing thread right after the first reader that answers "not
// my format" has set its answer, and has another thread call the library
// before the probe reads it: the owning thread (which clears the shared
// cell at a call's entry) or a further thread.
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
        t_probing = true;
        probe();
        t_probing = false;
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
        if (code != SNDX_ERR_FILE_FORMAT || !t_probing || self->m_fired)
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

    const bool m_onOwner;
    const std::function<void()> m_call;
    bool m_fired = false;  // written and read by the probing thread only
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_asked = false;
    bool m_answered = false;
    bool m_proberDone = false;
};

class FormatProbing : public MixFixture {};

// A WAV file is the fifth reader's of a sample load and the second's of a
// stream open: the sample-bank reader answers "not my format" first.
TEST_F(FormatProbing, AReaderAnswerIsNotChangedByAnotherThreadsCall)
{
    const ByteVector wav = Wav16(Signal(4410));
    struct Case {
        const char* label;
        bool stream;         // a stream open, else a sample load
        bool probeOnOwner;   // the owning thread probes, else another does
        bool callOnOwner;    // the owning thread calls in between, else a further thread
        std::function<void()> call;
    } cases[] = {
        {"a load beside the owning thread's call, which clears the error", false, false, true,
         [] { SNDX_GetChannelsPlaying(); }},
        {"a load beside the owning thread's failing call", false, false, true,
         [] { SNDX_PlaySound(SNDX_FREE, nullptr); }},
        {"a load beside another load that succeeds", false, false, false,
         [&wav] { SNDX_Sample_Free(LoadMemory(wav)); }},
        {"the owning thread's stream open beside another thread's failing call", true, true, false,
         [] { SNDX_PlaySound(SNDX_FREE, nullptr); }},
    };
    for (const Case& c : cases) {
        SNDX_SAMPLE* sample = nullptr;
        SNDX_STREAM* stream = nullptr;
        auto probe = [&] {
            if (c.stream)
                stream = OpenMemory(wav);
            else
                sample = LoadMemory(wav);
        };
        Interruption interruption(c.callOnOwner, c.call);
        if (c.probeOnOwner)
            interruption.ProbeHere(probe);
        else
            interruption.ProbeOnAnotherThread(probe);
        EXPECT_TRUE(interruption.Fired()) << c.label;
        if (c.stream) {
            EXPECT_NE(stream, nullptr) << c.label;
            if (stream) {
                EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), 100) << c.label;
            }
            SNDX_Stream_Close(stream);
        } else {
            EXPECT_NE(sample, nullptr) << c.label;
            if (sample) {
                EXPECT_EQ(SNDX_Sample_GetLength(sample), 4410u) << c.label;
            }
            SNDX_Sample_Free(sample);
        }
    }
}

}  // namespace
