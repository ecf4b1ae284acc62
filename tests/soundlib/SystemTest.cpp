// Start-up, shut-down, the selection calls, the engine's block and ring
// sizes, and the last-error rules.
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sndx_time.h"
#include "soundlib/src/sound_software.h"

#include <atomic>
#include <thread>

using namespace SoundTest;

namespace {

// SetUp ends any earlier start-up and picks the no-sound non-realtime output with the automatic
// mixer. TearDown puts pan separation, driver and window back to 1.0, -1 and null so no setting
// leaks into a later test.
class System : public ::testing::Test {
protected:
    void SetUp() override
    {
        SNDX_Close();
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
        SNDX_SetMixer(SNDX_MIXER_QUALITY_AUTODETECT);
    }
    void TearDown() override
    {
        SNDX_Close();
        SNDX_SetPanSeparation(1.0f);
        SNDX_SetDriver(-1);
        SNDX_SetHWND(nullptr);
    }
};

// Rates 4000..65535 and channel counts 0..1024 are accepted; each bound is tried on both sides.
// Every case closes, so the next init starts fresh.
TEST_F(System, InitArgumentRanges)
{
    struct {
        int rate;
        int channels;
        bool accepted;
    } cases[] = {{3999, 32, false}, {65536, 32, false}, {44100, 1025, false}, {44100, -1, false},
                 {4000, 32, true},  {65535, 32, true},  {44100, 1024, true},  {22050, 0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(SNDX_Init(c.rate, c.channels, 0), c.accepted) << c.rate << " " << c.channels;
        if (!c.accepted)
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
        else
            EXPECT_EQ(SNDX_GetOutputRate(), c.rate);
        SNDX_Close();
    }
}

// Before init the mixer choice is checked only for range. After init, output, mixer, window and
// driver calls all fail with busy and leave the state as chosen before; after close the driver can
// be set again.
TEST_F(System, SelectionCallsBeforeAndAfterInit)
{
    EXPECT_FALSE(SNDX_SetMixer(3));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_FALSE(SNDX_SetMixer(8));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_TRUE(SNDX_SetMixer(SNDX_MIXER_QUALITY_MMXP6));

    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    EXPECT_FALSE(SNDX_SetOutput(SNDX_OUTPUT_WINMM));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_BUSY);
    EXPECT_FALSE(SNDX_SetMixer(SNDX_MIXER_QUALITY_FPU));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_BUSY);
    int window = 0;
    EXPECT_FALSE(SNDX_SetHWND(&window));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_BUSY);
    EXPECT_FALSE(SNDX_SetDriver(2));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_BUSY);
    EXPECT_EQ(SNDX_State->outputtype, SNDX_OUTPUT_NOSOUND_NONREALTIME);
    EXPECT_EQ(SNDX_GetMixer(), SNDX_MIXER_QUALITY_MMXP6);
    EXPECT_EQ(SNDX_State->window, nullptr);
    EXPECT_EQ(SNDX_State->deviceindex, -1);

    SNDX_Close();
    EXPECT_TRUE(SNDX_SetDriver(0));
    EXPECT_EQ(SNDX_State->deviceindex, 0);
}

// Pan separation is clamped to 0..1.
TEST_F(System, PanSeparationIsClamped)
{
    struct {
        float given;
        float stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        SNDX_SetPanSeparation(c.given);
        EXPECT_FLOAT_EQ(SNDX_State->panseparation, c.stored);
    }
}

TEST_F(System, EngineMixerChoiceResolvesToTheSaturatingMixer)
{
    ASSERT_TRUE(SNDX_SetMixer(SNDX_MIXER_QUALITY_AUTODETECT));
    ASSERT_TRUE(SNDX_Init(44100, 32, 2));
    EXPECT_EQ(SNDX_GetMixer(), SNDX_MIXER_QUALITY_MMXP6);
    EXPECT_STREQ(SNDX_State->mixer->name, "SNDX_MIXER_QUALITY_MMXP6");
    EXPECT_EQ(SNDX_State->mixer->bits, 16);
}

// Ramp lengths fit rate * 128 / 44100 truncated: 8000 Hz gives 23 and 48000 Hz gives 139.
TEST_F(System, BlockRampAndRingSizes)
{
    struct {
        int rate;
        int block;
        int ramp;
    } cases[] = {{44100, 1024, 128}, {22050, 512, 64}, {8000, 256, 23}, {48000, 1024, 139}, {4000, 256, 11}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SNDX_Init(c.rate, 4, 0));
        EXPECT_EQ(SNDX_State->blocklength, c.block) << c.rate;
        EXPECT_EQ(SNDX_Mixer_RampLength, c.ramp) << c.rate;
        // No-sound output: 50 ms, doubled, in whole blocks and at least two
        // (at 4000 Hz one block would fit).
        int ring = 100 * c.rate / 1000;
        ring -= ring % c.block;
        if (ring < 2 * c.block)
            ring = 2 * c.block;
        EXPECT_EQ(SNDX_State->buffersamples, ring) << c.rate;
        EXPECT_EQ((int)SNDX_State->primarybuffer->length, ring) << c.rate;
        SNDX_Close();
        // Closing resets the block length to zero.
        EXPECT_EQ(SNDX_State->blocklength, 0);
    }
}

// With no software channels there is neither a system channel nor a primary buffer. An update
// still runs, and playing a sound fails for want of a channel.
TEST_F(System, ZeroSoftwareChannelsMeansNoSystemChannel)
{
    ASSERT_TRUE(SNDX_Init(44100, 0, 0));
    EXPECT_EQ(SNDX_State->systemchannel, nullptr);
    EXPECT_EQ(SNDX_State->primarybuffer, nullptr);
    EXPECT_EQ(SNDX_GetMaxChannels(), 0);
    SNDX_Update();
    SNDX_SAMPLE* sample = MakeConstant(100, 1);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, sample), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CHANNEL_ALLOC);
}

namespace {

// The counter is atomic because the test polls it between sleeps while the stream plays on the
// realtime output.
void CountEnd(SNDX_STREAM*, const char*, unsigned, void* userdata)
{
    ++*(std::atomic<int>*)userdata;
}

}  // namespace

// With zero channels the streamer records its pass time: the loop waits at most 1000 polls of 5 ms
// for a first value. The sample count is the whole milliseconds times 48, so a 10.4 ms pass gives
// 480.
TEST_F(System, TheStreamerKeepsItsPassTimeOnlyWithoutASystemChannel)
{
    // Waits are bounded polls; no time is measured.
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
    SNDX_State->streamerms = 0.0f;
    SNDX_State->streamersamples = 0;
    ASSERT_TRUE(SNDX_Init(44100, 0, 0));
    ASSERT_EQ(SNDX_State->systemchannel, nullptr);
    for (int i = 0; i < 1000 && SNDX_State->streamerms == 0.0f; i++)
        SNDX_Time_Sleep(5);
    SNDX_Close();
    const float pass = SNDX_State->streamerms.load();
    EXPECT_GE(pass, 1.0f);
    EXPECT_LE(pass, 19.0f);
    EXPECT_EQ(SNDX_State->streamersamples.load(), (int)pass * 48) << "counted at 48000 Hz";

    // With a system channel the streamer plays a stream to its end and
    // keeps no pass time.
    SNDX_State->streamerms = 0.0f;
    SNDX_State->streamersamples = 0;
    // A 441-sample stream lasts 10 ms at 44100 Hz; the wait for its end callback is bounded at
    // 2000 polls of 5 ms.
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    ASSERT_NE(SNDX_State->systemchannel, nullptr);
    const ByteVector wav = Wav16(Ramp(441));
    SNDX_STREAM* stream = OpenMemory(wav);
    ASSERT_NE(stream, nullptr);
    std::atomic<int> ends{0};
    ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, CountEnd, &ends));
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    for (int i = 0; i < 2000 && ends == 0; i++)
        SNDX_Time_Sleep(5);
    EXPECT_EQ(ends, 1);
    SNDX_Close();
    EXPECT_EQ(SNDX_State->streamerms.load(), 0.0f);
    EXPECT_EQ(SNDX_State->streamersamples.load(), 0);
}

// A second init replaces the first, with its own channel count. Nothing from the first start-up
// plays on, and its sample slot is empty.
TEST_F(System, SecondInitClosesTheFirst)
{
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    SNDX_SAMPLE* first = MakeConstant(100, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_GE(SNDX_PlaySound(SNDX_FREE, first), 0);
    ASSERT_TRUE(SNDX_Init(22050, 16, 0));
    EXPECT_EQ(SNDX_GetMaxChannels(), 16);
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 0);
    EXPECT_EQ(SNDX_State->samples[0], nullptr);  // freed with the first start-up
}

// After close the handle and the sample pointer are stale. Each call either reports uninitialised
// or does nothing, and a second close is harmless.
TEST_F(System, CallsAfterCloseAreHarmless)
{
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    SNDX_SAMPLE* sample = MakeConstant(100, 1);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    SNDX_Close();
    SNDX_Sample_Free(sample);  // already freed by the close: ignored
    EXPECT_FALSE(SNDX_StopSound(handle));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 0u);
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, "x", SNDX_LOADRAW, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    SNDX_Update();
    SNDX_Close();
}

// The non-realtime output lists one driver and runs by update, with no mixer lock or thread.
// Critical sections and events are then null, and entering or leaving a null one is harmless.
TEST_F(System, NonRealtimeOutputHasOneDeviceAndNoLocks)
{
    EXPECT_EQ(SNDX_GetNumDrivers(), 1);
    EXPECT_STREQ(SNDX_State->drivernames[0], "No Sound Driver");
    ASSERT_TRUE(SNDX_Init(44100, 4, 0));
    EXPECT_TRUE(SNDX_State->initflags & SNDX_INIT_USEUPDATE);
    EXPECT_EQ(SNDX_State->mixer->lock, nullptr);
    EXPECT_EQ(SNDX_State->mixerthread, nullptr);
    EXPECT_EQ(SNDX_CriticalSection_Create(), nullptr);
    SNDX_CriticalSection_Enter(nullptr);
    SNDX_CriticalSection_Leave(nullptr);
    EXPECT_EQ(SNDX_Event_Create(), nullptr);
}

// A call on another thread leaves this thread's error as it was; only a call on the initialising
// thread clears it to none.
TEST_F(System, LastErrorIsClearedOnlyOnTheInitialisingThread)
{
    ASSERT_TRUE(SNDX_Init(44100, 4, 0));
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, nullptr), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    std::thread other([] { SNDX_GetChannelsPlaying(); });
    other.join();
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    SNDX_GetChannelsPlaying();
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_NONE);
}

// The automatic output resolves to DirectSound. Each explicit choice points the driver at its own
// output table.
TEST_F(System, VersionAndOutputChoice)
{
    EXPECT_FLOAT_EQ(SNDX_GetVersion(), 3.75f);
    // The automatic choice is DirectSound.
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_AUTODETECT));
    EXPECT_EQ(SNDX_State->outputtype, SNDX_OUTPUT_DSOUND);
    EXPECT_EQ(SNDX_State->driver, &SNDX_Output_DSound);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
    EXPECT_EQ(SNDX_State->driver, &SNDX_Output_ASIO);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_WINMM));
    EXPECT_EQ(SNDX_State->driver, &SNDX_Output_WinMM);
}

}  // namespace
