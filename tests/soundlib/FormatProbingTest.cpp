// Format probing while other threads call the library: a reader's "not my
// format" reaches the probe as the probing thread answered it, whatever
// another thread did to the shared last-error cell in between (the engine
// loads sounds on its loader threads while the main thread plays); and a
// stream open that fails passes on its own code likewise.
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/ProbeInterruption.h"

#include <atomic>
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

// Stands in for the system's decoder, the last reader of a stream open,
// and counts the files handed to it.
class FallbackCounter {
public:
    FallbackCounter() : m_saved(SNDX_Readers[SNDX_READER_DIRECTSHOW].openStream)
    {
        s_calls = 0;
        SNDX_Readers[SNDX_READER_DIRECTSHOW].openStream = Count;
    }
    ~FallbackCounter() { SNDX_Readers[SNDX_READER_DIRECTSHOW].openStream = m_saved; }
    int Calls() const { return s_calls; }

private:
    static bool Count(SNDX_STREAM*, SNDX_FILE*, unsigned, int* error)
    {
        s_calls++;
        *error = SNDX_ERR_FILE_FORMAT;
        return false;
    }
    inline static std::atomic<int> s_calls{0};
    const SNDX_READER_OPENSTREAM m_saved;
};

// A file a reader knows as its own and refuses (a rate past what a channel
// plays, no channels, a later link of a chained Ogg Vorbis file that breaks
// the rules, more than two channels of Vorbis) fails with error 10 however
// it is opened, and no later reader, the system's decoder least of all, is
// handed it. Files the readers do not know as theirs still go on to it.
TEST_F(FormatProbing, AFileAReaderRefusesReachesNoLaterReader)
{
    const ByteVector ogg = EncodeOgg(Signal(4410, 2), 2, 44100, {}, 21);
    const ByteVector link = EncodeOgg(Signal(4410, 2), 2, 44100, {}, 22);
    auto chained = [&](int at, uint32_t value) { return Concat(ogg, WithIdentificationByte(link, at, value, 22)); };
    const ByteVector again = EncodeOgg(Signal(4410, 2), 2, 44100, {}, 21);
    const std::vector<int16_t> tone = Signal(4410);
    const struct {
        const char* what;
        ByteVector bytes;
        bool fallback;  // not the readers' own: the system's decoder is asked
    } cases[] = {
        {"Ogg Vorbis at 705,601 Hz", WithRate(ogg, 705601, 21), false},
        {"Ogg Vorbis at 1,000,000,000 Hz", WithRate(ogg, 1000000000, 21), false},
        {"Ogg Vorbis at 2^31 Hz", WithRate(ogg, 2147483648u, 21), false},
        {"Ogg Vorbis at 2^32 - 1 Hz", WithRate(ogg, 4294967295u, 21), false},
        {"Ogg Vorbis at 0 Hz", WithRate(ogg, 0, 21), false},
        {"six channels of Ogg Vorbis", EncodeOgg(Signal(4410, 6), 6, 44100), false},
        {"a chained Ogg file whose later link claims 0 Hz", chained(12, 0), false},
        {"a chained Ogg file whose later link has 6 channels", chained(11, 6), false},
        {"a chained Ogg file whose later link has no channels", chained(11, 0), false},
        {"a chained Ogg file whose later link is version 1", chained(7, 1), false},
        {"a chained Ogg file whose later link has no framing bit", chained(29, 0), false},
        {"a chained Ogg file whose later link under the first's serial number claims 0 Hz",
         Concat(ogg, WithIdentificationByte(again, 12, 0, 21)), false},
        {"WAV at 705,601 Hz", Wav16(tone, 1, 705601), false},
        {"WAV at 1,000,000,000 Hz", Wav16(tone, 1, 1000000000), false},
        {"WAV at 2^31 Hz", WavShape(1, 1, 2147483648u, 16), false},
        {"WAV at 2^32 - 1 Hz", WavShape(1, 1, 4294967295u, 16), false},
        {"WAV at 0 Hz", WavShape(1, 1, 0, 16), false},
        {"WAV of no channels", WavShape(1, 0, 44100, 16), false},
        {"24-bit WAV at 2^31 Hz", WavShape(1, 2, 2147483648u, 24), false},
        {"AIFF at 705,601 Hz", Aiff(Pcm16(tone), 1, 16, 705601, 4410), false},
        {"AIFF of no channels", Aiff(Pcm16(tone), 0, 16, 44100, 4410), false},
        {"a sample bank at 705,601 Hz",
         Bank("SXB2", 0, {{"s", tone, SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 705601, {}}}), false},
        {"Ogg Speex", OggSpeex(8000, 1), true},
        {"three channels of 16-bit WAV", Wav16(Signal(4410, 3), 3, 44100), true},
        {"24-bit WAV", WavShape(1, 2, 44100, 24), true},
    };
    TempFolder folder;
    FallbackCounter fallback;
    int number = 0;
    for (const auto& c : cases) {
        const std::string path = folder.Write("case" + std::to_string(number++) + ".snd", c.bytes);
        const int before = fallback.Calls();
        EXPECT_EQ(SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0), nullptr) << c.what;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.what;

        SNDX_STREAM* queued = SNDX_Stream_Open(path.c_str(), FILE_MODE | SNDX_NONBLOCKING, 0, 0);
        ASSERT_NE(queued, nullptr) << c.what;
        SNDX_Update();
        EXPECT_EQ(SNDX_Stream_GetOpenState(queued), 2) << c.what;
        SNDX_Stream_Close(queued);
        EXPECT_EQ(fallback.Calls() - before, c.fallback ? 2 : 0) << c.what;

        EXPECT_EQ(OpenMemory(c.bytes), nullptr) << c.what;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.what;
        EXPECT_EQ(LoadMemory(c.bytes), nullptr) << c.what;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.what;
    }

    // The highest rate a channel plays is every reader's own.
    const struct {
        const char* what;
        ByteVector bytes;
    } highest[] = {
        {"WAV", Wav16(tone, 1, 705600)},
        {"AIFF", Aiff(Pcm16(tone), 1, 16, 705600, 4410)},
        {"a sample bank", Bank("SXB2", 0, {{"s", tone, SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 705600, {}}})},
    };
    for (const auto& c : highest) {
        const std::string path = folder.Write("highest" + std::to_string(number++) + ".snd", c.bytes);
        SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0);
        ASSERT_NE(stream, nullptr) << c.what << ": " << SNDX_GetError();
        EXPECT_EQ(stream->frequency, 705600) << c.what;
        SNDX_Stream_Close(stream);
        SNDX_SAMPLE* sample = LoadMemory(c.bytes);
        ASSERT_NE(sample, nullptr) << c.what << ": " << SNDX_GetError();
        SNDX_Sample_Free(sample);
    }
}

}  // namespace
