// The non-blocking loader: opens queued with SNDX_NONBLOCKING, served by
// SNDX_Update on the update-driven output and by the loader thread on a
// real-time output; a stream being opened that a playing stream's sync or
// end callback closes.
#include "soundlib/src/sndx_nonblocking.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sndx_time.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

// A playing stream's callback closes `opening`, whose open the loader
// serves at that moment: the loader, holding the open, goes on only once
// the close has returned or waits for it.
struct CloseWhileOpening {
    std::atomic<SNDX_STREAM*> opening{nullptr};
    std::atomic<bool> taken{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> closedOk{false};
    std::atomic<int> callbacks{0};
    std::atomic<int> openCallbacks{0};

    static void Serving(SNDX_STREAM* stream, void* data)
    {
        CloseWhileOpening* round = (CloseWhileOpening*)data;
        if (stream != round->opening.load())
            return;
        round->taken = true;
        for (int i = 0; i < 4000 && !round->closing; i++)
            SNDX_Time_Sleep(5);
        for (int i = 0; i < 4000 && !round->returned && !SNDX_NonBlocking_CloseWaiting(stream); i++)
            SNDX_Time_Sleep(5);
    }
    // The sync or end callback of the playing stream; only its first call closes.
    static void Playing(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        CloseWhileOpening* round = (CloseWhileOpening*)data;
        if (round->callbacks++ > 0)
            return;
        round->closing = true;
        round->closedOk = SNDX_Stream_Close(round->opening.load());
        round->returned = true;
    }
    static void Opened(SNDX_STREAM*, const char*, unsigned, void* data)
    {
        ((CloseWhileOpening*)data)->openCallbacks++;
    }
};

TEST_F(NonBlocking, AStreamsCallbackClosesAStreamWhoseOpenIsUnderWay)
{
    SNDX_Close();
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    const ByteVector playing = Wav16(Ramp(4410));
    const ByteVector opening = Wav16(Ramp(44100));
    for (const bool end : {false, true}) {
        SCOPED_TRACE(end ? "end callback" : "sync callback");
        CloseWhileOpening round;
        struct Unhook {
            ~Unhook() { SNDX_NonBlocking_SetServeHook(nullptr, nullptr); }
        } unhook;
        SNDX_NonBlocking_SetServeHook(CloseWhileOpening::Serving, &round);
        SNDX_STREAM* stream = OpenMemory(playing);
        ASSERT_NE(stream, nullptr);
        if (end) {
            ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, CloseWhileOpening::Playing, &round));
        } else {
            ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 0, "start"), nullptr);
            ASSERT_TRUE(SNDX_Stream_SetSyncCallback(stream, CloseWhileOpening::Playing, &round));
        }
        round.opening = OpenMemory(opening, NONBLOCKING | SNDX_LOADMEMORY);
        ASSERT_NE(round.opening.load(), nullptr);
        SNDX_Stream_SetOpenCallback(round.opening, CloseWhileOpening::Opened, &round);
        for (int i = 0; i < 4000 && !round.taken; i++)
            SNDX_Time_Sleep(5);
        ASSERT_TRUE(round.taken);
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        // Bounded: a close that never returns holds the streamer and the
        // loader for good, and the library could not be shut down.
        for (int i = 0; i < 6000 && !round.returned; i++)
            SNDX_Time_Sleep(5);
        if (!round.returned) {
            ADD_FAILURE() << "the close made in the callback has not returned after 30 seconds";
            fflush(stdout);
            std::_Exit(1);
        }
        EXPECT_TRUE(round.closedOk);
        // The record is freed once its open has let go of it; its open never
        // calls back.
        for (int i = 0; i < 4000 && SNDX_Stream_IsLive(round.opening); i++)
            SNDX_Time_Sleep(5);
        EXPECT_FALSE(SNDX_Stream_IsLive(round.opening));
        EXPECT_TRUE(SNDX_Stream_Close(round.opening));
        EXPECT_EQ(round.openCallbacks.load(), 0);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

}  // namespace
