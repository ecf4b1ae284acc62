// Channel handles, the free search with priority stealing, and the channel
// calls' answers to bad input.
#include "tests/soundlib/MixFixture.h"

#include "soundlib/src/sound_software.h"

using namespace SoundTest;

namespace {

class Channels : public MixFixture {};

// A handle above 0xFFF keeps the channel index in its low 12 bits and a serial above them.
// Stopping the sound makes that handle stale, so volume and stop on it fail with INVALID_PARAM. A
// replay on the same index gets a new serial, so the old handle stays dead.
TEST_F(Channels, HandlesCarryASerialThatDiesWithStopAndReplay)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int first = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GT(first, 0xFFF);
    const int index = first & 0xFFF;
    EXPECT_TRUE(SNDX_IsPlaying(first));

    ASSERT_TRUE(SNDX_StopSound(first));
    EXPECT_FALSE(SNDX_SetVolume(first, 10));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_FALSE(SNDX_StopSound(first));

    const int second = SNDX_PlaySound(index, sample);
    ASSERT_GT(second, 0xFFF);
    EXPECT_EQ(second & 0xFFF, index);
    EXPECT_NE(second, first);
    EXPECT_FALSE(SNDX_SetPan(first, 0));
    EXPECT_TRUE(SNDX_SetPan(second, 0));
    // A plain index carries no serial and is always accepted.
    EXPECT_TRUE(SNDX_SetPan(index, 10));
    EXPECT_TRUE(SNDX_IsPlaying(index));
}

TEST_F(Channels, SerialWrapsFromItsMaximumToOne)
{
    SNDX_CHANNEL* channel = &SNDX_State->channels[3];
    channel->serial = SNDX_CHANNEL_SERIALMAX;
    // NewHandle returns the channel's current serial and then advances it. From SERIALMAX it first
    // gives (MAX << 12) | 3, then wraps to serial 1, not 0.
    EXPECT_EQ(SNDX_Channel_NewHandle(3), (SNDX_CHANNEL_SERIALMAX << 12) | 3);
    EXPECT_EQ(SNDX_Channel_NewHandle(3), (1 << 12) | 3);
    // The system channel's handle carries no serial, and an index past the channels gives -1.
    EXPECT_EQ(SNDX_Channel_NewHandle(SNDX_SYSTEMCHANNEL), SNDX_SYSTEMCHANNEL);
    EXPECT_EQ(SNDX_Channel_NewHandle(5000), -1);
}

TEST_F(Channels, FreeSearchStealsOnlyAtEqualOrLowerPriorityAndTakesTheQuietest)
{
    SNDX_SAMPLE* loud = MakeConstant(4096, 20000);
    SNDX_SAMPLE* quiet = MakeConstant(4096, 100);
    // Thirty-two plays; the 18th play, on index 17, is the quiet one that a steal should pick.
    for (int i = 0; i < 32; i++)
        ASSERT_GE(SNDX_PlaySound(SNDX_FREE, i == 17 ? quiet : loud), 0);

    SNDX_SAMPLE* lower = MakeConstant(4096, 5000);
    // The priority of 127 set here ranks below that of the playing sounds, so no channel may be
    // stolen and the play fails with CHANNEL_ALLOC.
    ASSERT_TRUE(SNDX_Sample_SetDefaultsEx(lower, -1, -1, -1, 127, -1, -1, -1));
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, lower), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CHANNEL_ALLOC);

    // At the default priority a steal is allowed, and it takes channel 17, the quietest of the 32.
    SNDX_SAMPLE* same = MakeConstant(4096, 5000);
    const int stolen = SNDX_PlaySound(SNDX_FREE, same);
    ASSERT_GE(stolen, 0);
    EXPECT_EQ(stolen & 0xFFF, 17);
    EXPECT_EQ(SNDX_GetCurrentSample(stolen), same);
}

TEST_F(Channels, StreamBufferPriorityIsNeverStolen)
{
    SNDX_SAMPLE* buffer = MakeConstant(4096, 1000);
    for (int i = 0; i < 32; i++) {
        ASSERT_GE(SNDX_PlaySound(SNDX_FREE, buffer), 0);
        // 256 is above the 255 that a sample's priority is given here, so even the
        // highest-priority effect cannot take these channels.
        SNDX_State->channels[i].priority = 256;
    }
    SNDX_SAMPLE* effect = MakeConstant(4096, 1000);
    ASSERT_TRUE(SNDX_Sample_SetDefaultsEx(effect, -1, -1, -1, 255, -1, -1, -1));
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, effect), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CHANNEL_ALLOC);
}

TEST_F(Channels, ReservedChannelsAreSkipped)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    // Channel 0 is reserved, so the free search must hand out some other index.
    ASSERT_TRUE(SNDX_SetReserved(0, true));
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    EXPECT_NE(handle & 0xFFF, 0);
}

TEST_F(Channels, MaximumPlaybacksLimitsTheSample)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    // With two playbacks allowed, the third play of the same sample fails, and only two channels
    // end up playing.
    sample->maxplaybacks = 2;
    EXPECT_GE(SNDX_PlaySound(SNDX_FREE, sample), 0);
    EXPECT_GE(SNDX_PlaySound(SNDX_FREE, sample), 0);
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, sample), -1);
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 2);
}

int g_frequencyCalls = 0;
// Stands in for the channel's driver routine and counts how often a frequency change reaches it.
bool CountingSetFrequency(SNDX_CHANNEL*, int)
{
    g_frequencyCalls++;
    return true;
}

TEST_F(Channels, SameFrequencyDoesNotReachTheDriver)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    ASSERT_NE(channel, nullptr);
    channel->opSetFrequency = CountingSetFrequency;
    g_frequencyCalls = 0;
    // The channel already plays at 44100, so setting that same rate must not call the driver.
    EXPECT_TRUE(SNDX_SetFrequency(handle, 44100));
    EXPECT_EQ(g_frequencyCalls, 0);
    EXPECT_TRUE(SNDX_SetFrequency(handle, 22050));
    EXPECT_EQ(g_frequencyCalls, 1);
    EXPECT_EQ(SNDX_GetFrequency(handle), 22050);
}

struct FrequencyCase {
    int hz;
    unsigned played;  // Hz the channel really plays
    // 1 plays forward, 2 plays backward.
    int direction;
};

TEST_F(Channels, FrequenciesBecomeSpeedAndDirection)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    // Magnitudes below 200 are raised to 200, and 0 becomes 200 forward. A negative rate plays
    // backward at its magnitude, so -30000 gives 30000 with direction 2.
    const FrequencyCase cases[] = {
        {44100, 44100, 1}, {22050, 22050, 1}, {705600, 705600, 1}, {50, 200, 1},  {0, 200, 1},
        {-50, 200, 2},     {-199, 200, 2},    {-30000, 30000, 2},  {100, 200, 1}, {88200, 88200, 1},
    };
    for (const FrequencyCase& c : cases) {
        ASSERT_TRUE(SNDX_SetFrequency(handle, c.hz));
        // Speed is a 32.32 fixed-point step, played rate over the 44100 mix rate. For example,
        // 22050 gives whole 0 and fraction 0x80000000.
        const unsigned long long speed = ((unsigned long long)channel->speedwhole << 32) | channel->speedfraction;
        const unsigned long long expected = ((unsigned long long)c.played << 32) / 44100;
        // The low 8 bits are dropped so that rounding in the division does not fail the
        // comparison.
        EXPECT_EQ(speed >> 8, expected >> 8) << c.hz;
        EXPECT_EQ(channel->direction, c.direction) << c.hz;
    }
}

TEST_F(Channels, PanLawAndMutedTargets)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    struct {
        int pan;
        int left;
        int right;
    } cases[] = {{128, 180, 181}, {0, 255, 0}, {255, 0, 255}, {-1, 255, 255}, {-20, 255, 0}, {300, 0, 255}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SNDX_SetPan(handle, c.pan));
        EXPECT_EQ(channel->targetleft, c.left) << c.pan;
        EXPECT_EQ(channel->targetright, c.right) << c.pan;
    }
    SNDX_SetPan(handle, 0);
    // With the muted flag set, a volume change zeroes both targets and the software pan.
    channel->flags |= SNDX_CHANNEL_MUTED;
    EXPECT_TRUE(SNDX_GetMute(handle));
    SNDX_Software_ChannelSetVolume(channel, 255);
    EXPECT_EQ(channel->swpan, 0);
    EXPECT_EQ(channel->targetleft, 0);
    EXPECT_EQ(channel->targetright, 0);
}

TEST_F(Channels, MasterVolumeReachesOnlyScaledChannels)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int scaled = SNDX_PlaySound(SNDX_FREE, sample);
    const int absolute = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_TRUE(SNDX_SetPan(scaled, -1));
    ASSERT_TRUE(SNDX_SetPan(absolute, -1));
    // An absolute volume bypasses the SFX master volume, so this channel stays at 200 while the
    // scaled one drops to 255 × 128 / 255 = 128.
    ASSERT_TRUE(SNDX_SetVolumeAbsolute(absolute, 200));
    ASSERT_TRUE(SNDX_SetSFXMasterVolume(128));
    EXPECT_EQ(SNDX_Channel_Get(scaled)->targetleft, 128);
    EXPECT_EQ(SNDX_Channel_Get(absolute)->targetleft, 200);
    // GetVolume reports the channel's own 255, not the scaled target.
    EXPECT_EQ(SNDX_GetVolume(scaled), 255);
    // A master volume of 999 acts as 255.
    ASSERT_TRUE(SNDX_SetSFXMasterVolume(999));
    EXPECT_EQ(SNDX_Channel_Get(scaled)->targetleft, 255);
}

TEST_F(Channels, PositionCalls)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    // Valid positions run from 0 to length - 1, so 4095 is accepted and 4096 is refused.
    EXPECT_TRUE(SNDX_SetCurrentPosition(handle, 4095));
    EXPECT_EQ(SNDX_GetCurrentPosition(handle), 4095u);
    EXPECT_FALSE(SNDX_SetCurrentPosition(handle, 4096));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_TRUE(SNDX_SetLoopMode(handle, SNDX_LOOP_OFF));
    EXPECT_EQ(SNDX_Channel_Get(handle)->loopmode, (unsigned)SNDX_LOOP_OFF);
}

TEST_F(Channels, BadInputGetsTheErrorCodes)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    struct Call {
        const char* name;
        std::function<bool()> call;
        int error;
    } calls[] = {
        {"play null sample", [] { return SNDX_PlaySound(SNDX_FREE, nullptr) != -1; }, SNDX_ERR_INVALID_PARAM},
        {"play on channel 5000", [&] { return SNDX_PlaySound(5000, sample) != -1; }, SNDX_ERR_INVALID_PARAM},
        {"play on -7", [&] { return SNDX_PlaySound(-7, sample) != -1; }, SNDX_ERR_INVALID_PARAM},
        {"stop 4000", [] { return SNDX_StopSound(4000); }, SNDX_ERR_INVALID_PARAM},
        {"volume on -5", [] { return SNDX_SetVolume(-5, 10); }, SNDX_ERR_INVALID_PARAM},
        {"frequency on 48", [] { return SNDX_SetFrequency(48, 22050); }, SNDX_ERR_INVALID_PARAM},
        {"pan on a stale serial", [] { return SNDX_SetPan((77 << 12) | 2, 0); }, SNDX_ERR_INVALID_PARAM},
        {"get volume of 999", [] { return SNDX_GetVolume(999) != 0; }, SNDX_ERR_INVALID_PARAM},
        {"position of a silent channel", [] { return SNDX_SetCurrentPosition(4, 0); }, SNDX_ERR_INVALID_PARAM},
        {"multi with 16 channels",
         [&] {
             // Sixteen handles is more than the multi call accepts. Only the first element is -1;
             // the rest are 0.
             int handles[16] = {-1};
             return SNDX_PlaySoundMulti(handles, 16, sample, nullptr, false) != -1;
         },
         SNDX_ERR_INVALID_PARAM},
        {"multi with an unknown unit",
         [&] {
             int handles[16] = {-1};
             // The pointer aims into this stack array, so it is no unit the library created.
             SNDX_DSPUNIT* bogus = (SNDX_DSPUNIT*)&handles[8];
             return SNDX_PlaySoundMulti(handles, 1, sample, bogus, false) != -1;
         },
         SNDX_ERR_INVALID_PARAM},
        {"3D on 999", [] { return SNDX_3D_SetAttributes(999, nullptr, nullptr); }, SNDX_ERR_INVALID_PARAM},
    };
    for (const Call& c : calls) {
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.name;
    }
    // None of the refused calls left a channel playing.
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 0);
}

TEST_F(Channels, SystemChannelIsReservedAndPlaysThePrimaryBuffer)
{
    // The system channel plays the primary mix buffer from init on and is flagged as reserved.
    EXPECT_TRUE(SNDX_IsPlaying(SNDX_SYSTEMCHANNEL));
    SNDX_SAMPLE* primary = SNDX_GetCurrentSample(SNDX_SYSTEMCHANNEL);
    ASSERT_NE(primary, nullptr);
    EXPECT_STREQ(primary->name, "SNDX Primary MixBuffer");
    EXPECT_EQ(primary->index, SNDX_SYSTEMSAMPLE);
    EXPECT_TRUE(SNDX_State->systemchannel->flags & SNDX_CHANNEL_RESERVED);
}

TEST(ChannelsBeforeInit, CallsFailWithErrorTwo)
{
    // After the library is closed, channel calls fail with UNINITIALIZED instead of touching freed
    // state.
    SNDX_Close();
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, nullptr), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    EXPECT_FALSE(SNDX_StopSound(0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    EXPECT_FALSE(SNDX_SetVolume(0, 1));
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 0);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
}

}  // namespace
