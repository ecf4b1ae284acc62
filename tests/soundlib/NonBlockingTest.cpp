// The non-blocking loader: opens queued with SNDX_NONBLOCKING, served by
// SNDX_Update on the update-driven output and by the loader thread on a
// real-time output.
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sndx_time.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <atomic>

using namespace SoundTest;

namespace {

constexpr unsigned NONBLOCKING = SNDX_NONBLOCKING | FILE_MODE;

// Written by the open callback, which runs on the loader thread on a
// real-time output while the test reads it.
struct Opened {
    std::atomic<int> calls{0};
    std::atomic<SNDX_STREAM*> stream{nullptr};
};

void OnOpen(SNDX_STREAM* stream, const char* name, unsigned offset, void* userdata)
{
    Opened* opened = (Opened*)userdata;
    opened->calls++;
    opened->stream = stream;
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(offset, 0u);
}

class NonBlocking : public MixFixture {};

TEST_F(NonBlocking, MissingFileReturnsARecordThenFails)
{
    SNDX_STREAM* stream = SNDX_Stream_Open("/nonexistent/missing.ogg", NONBLOCKING, 0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 1);
    EXPECT_EQ(SNDX_Stream_Play(SNDX_FREE, stream), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    Opened opened;
    ASSERT_TRUE(SNDX_Stream_SetOpenCallback(stream, OnOpen, &opened));
    EXPECT_EQ(opened.calls.load(), 0);
    SNDX_Update();
    EXPECT_EQ(SNDX_Stream_GetOpenState(stream), 2);
    EXPECT_EQ(opened.calls.load(), 1);
    EXPECT_EQ(opened.stream.load(), stream);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(NonBlocking, QueuedOpenBecomesReadyAndPlays)
{
    const ByteVector wav = Wav16(Ramp(20000));
    SNDX_STREAM* stream = OpenMemory(wav, NONBLOCKING | SNDX_LOADMEMORY);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(SNDX_Stream_SetSubStream(stream, 0));  // kept for after the open
    SNDX_Update();
    ASSERT_EQ(SNDX_Stream_GetOpenState(stream), 0);
    // A callback set after the open finished runs at once.
    Opened opened;
    ASSERT_TRUE(SNDX_Stream_SetOpenCallback(stream, OnOpen, &opened));
    EXPECT_EQ(opened.calls.load(), 1);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    const size_t start = capture.Count();
    Mix(start + 5000);
    const std::vector<int16_t> data = Ramp(20000);
    for (size_t f = 128; f < 5000; f++)
        ASSERT_EQ(capture.Left(start + f), Scaled(data[f], 180)) << f;
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(NonBlocking, ClosingAPendingRecordIsSafe)
{
    Opened opened;
    SNDX_STREAM* stream = SNDX_Stream_Open("/nonexistent/a.wav", NONBLOCKING, 0, 0);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_SetOpenCallback(stream, OnOpen, &opened);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    SNDX_Update();
    EXPECT_EQ(opened.calls.load(), 0);
    // Records still queued at shut-down are freed by it.
    SNDX_STREAM* queued = SNDX_Stream_Open("/nonexistent/b.wav", NONBLOCKING, 0, 0);
    ASSERT_NE(queued, nullptr);
    SNDX_Close();
    EXPECT_TRUE(SNDX_Stream_Close(queued));
}

TEST_F(NonBlocking, LoaderThreadOnARealTimeOutput)
{
    SNDX_Close();
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    TempFolder folder;
    const std::string path = folder.Write("tune.wav", Wav16(Ramp(44100)));
    Opened opened;
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), NONBLOCKING, 0, 0);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_SetOpenCallback(stream, OnOpen, &opened);
    // Wait (bounded) for the loader; no time is measured.
    for (int i = 0; i < 1000 && SNDX_Stream_GetOpenState(stream) == 1; i++)
        SNDX_Time_Sleep(5);
    ASSERT_EQ(SNDX_Stream_GetOpenState(stream), 0);
    for (int i = 0; i < 1000 && opened.calls == 0; i++)
        SNDX_Time_Sleep(5);
    EXPECT_EQ(opened.calls.load(), 1);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    SNDX_Time_Sleep(30);
    EXPECT_TRUE(SNDX_Stream_Stop(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    // Shut-down while requests are still queued.
    for (int i = 0; i < 5; i++)
        ASSERT_NE(SNDX_Stream_Open(path.c_str(), NONBLOCKING, 0, 0), nullptr);
    SNDX_Close();
}

}  // namespace
