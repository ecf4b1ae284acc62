// Format probing while other threads call the library: a reader's "not my
// format" reaches the probe as the probing thread answered it, whatever
// another thread did to the shared last-error cell in between (the engine
// loads sounds on its loader threads while the main thread plays).
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/ProbeInterruption.h"

#include <functional>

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

}  // namespace
