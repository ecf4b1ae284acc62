// The system mixer's line volumes, on the layer's fake mixer (no real
// card's mixer is ever changed by a test).
#include "platform/winmm/Mixer.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_systemmixer_win32.h"

#include <gtest/gtest.h>

namespace {

// Every case fits minimum + (maximum - minimum) * level / 255 with the division truncated: (10,
// 41, 128) gives 10 + 3968 / 255 = 10 + 15 = 25, level 128 on 0..65535 gives 128 * 257 = 32896,
// and an empty range (7, 7) always gives its minimum.
TEST(SystemMixer, LevelFormula)
{
    const struct {
        unsigned minimum;
        unsigned maximum;
        int level;
        unsigned value;
    } cases[] = {{0, 65535, 255, 65535}, {0, 65535, 0, 0}, {0, 65535, 128, 32896}, {10, 41, 128, 25}, {7, 7, 200, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(SNDX_SystemMixer_Value(c.minimum, c.maximum, c.level), c.value) << c.level;
}

// TearDown shuts the library down and then removes the fake cards, so the next test starts with
// neither. Read fails the current test when a card cannot be read and then returns a zeroed card.
class SystemMixerOnCards : public ::testing::Test {
protected:
    void TearDown() override
    {
        SNDX_Close();
        Kb2FakeMixerRemove();
    }
    static Kb2FakeMixerCard Read(int card)
    {
        Kb2FakeMixerCard out{};
        EXPECT_TRUE(Kb2FakeMixerRead(card, &out));
        return out;
    }
};

// Each line is given as {minimum, maximum, value}. Only lines the library sets change, and only
// while it is running.
TEST_F(SystemMixerOnCards, EveryCardWithTheLineFollowsTheLevel)
{
    // Card 1 has no CD line.
    const Kb2FakeMixerCard cards[2] = {{{0, 31, 20}, {0, 65535, 1000}}, {{1, 0, 0}, {5, 100, 50}}};
    Kb2FakeMixerInstall(cards, 2);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    // Starting up only reads the lines.
    EXPECT_EQ(Read(0).cd.value, 20);
    EXPECT_EQ(Read(1).synthesizer.value, 50);

    // Card 0's CD range is 0..31, so level 128 becomes 31 * 128 / 255 = 15. The synthesizer line
    // beside it keeps its 1000.
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_CD, 128);
    EXPECT_EQ(Read(0).cd.value, 15);
    EXPECT_EQ(Read(0).synthesizer.value, 1000);
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_SYNTH, 255);
    EXPECT_EQ(Read(0).synthesizer.value, 65535);
    // Card 1's synthesizer range is 5..100: level 255 reaches its maximum, and level 0 below gives
    // its minimum, 5.
    EXPECT_EQ(Read(1).synthesizer.value, 100);
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_SYNTH, 0);
    EXPECT_EQ(Read(1).synthesizer.value, 5);
    SNDX_SystemMixer_SetVolume(2, 255);  // no such line
    EXPECT_EQ(Read(0).cd.value, 15);

    // Closed, the library sets nothing.
    SNDX_Close();
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_CD, 255);
    EXPECT_EQ(Read(0).cd.value, 15);
}

// With no card installed, setting a line is a quiet no-op that leaves the last error at none.
TEST_F(SystemMixerOnCards, NoMixerDeviceIsNoFailure)
{
    Kb2FakeMixerInstall(nullptr, 0);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    SNDX_SystemMixer_SetVolume(SNDX_SYSTEMMIXER_CD, 255);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_NONE);
}

}  // namespace
