// Format probing while other threads call the library: a reader's "not my
// format" reaches the probe as the probing thread answered it, whatever
// another thread did to the shared last-error cell in between (the engine
// loads sounds on its loader threads while the main thread plays); and a
// stream open that fails passes on its own code likewise.
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/ProbeInterruption.h"

#include <functional>
#include <string>
#include <thread>

using namespace SoundTest;

namespace {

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

// Each code the opening thread sets is followed at once by another
// thread's failing call, which leaves error 14 in the shared cell before the
// open reads what its step answered.
class ErrorOverwrite {
public:
    ErrorOverwrite() { SNDX_SetErrorHook(Hook, nullptr); }
    ~ErrorOverwrite() { SNDX_SetErrorHook(nullptr, nullptr); }
    template <typename Open>
    void OpenHere(Open open)
    {
        s_opening = true;
        open();
        s_opening = false;
    }

private:
    static void Hook(int code, void*)
    {
        if (s_opening && code != SNDX_ERR_INVALID_PARAM)
            std::thread([] { SNDX_PlaySound(SNDX_FREE, nullptr); }).join();
    }
    inline static thread_local bool s_opening = false;
};

TEST_F(FormatProbing, AFailedStreamOpenPassesOnItsOwnCode)
{
    const ByteVector noise(4000, 0x5A);
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
    const struct {
        const char* label;
        const char* name;
        const void* memory;
        int error;
    } cases[] = {
        {"a missing file", "/nonexistent/folder/missing.wav", nullptr, SNDX_ERR_FILE_NOTFOUND},
        {"data of no known format", nullptr, noise.data(), SNDX_ERR_FILE_FORMAT},
        {"a refused internet stream", refused.c_str(), nullptr, SNDX_ERR_FILE_NOTFOUND},
        {"a drive letter without a drive", "Z:", nullptr, SNDX_ERR_CDDEVICE},
    };
    for (const auto& c : cases) {
        SNDX_STREAM* stream = nullptr;
        int error = 0;
        ErrorOverwrite overwrite;
        overwrite.OpenHere([&] {
            stream = c.memory ? SNDX_Stream_Open((const char*)c.memory, MEMORY_MODE, 0, (int)noise.size())
                              : SNDX_Stream_Open(c.name, 0, 0, 0);
            error = SNDX_GetThreadError();
        });
        EXPECT_EQ(stream, nullptr) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
        SNDX_Stream_Close(stream);
    }
}

}  // namespace
