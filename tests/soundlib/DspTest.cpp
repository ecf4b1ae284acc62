// DSP units, 3D attributes, recording and the processor answers.
#include "tests/soundlib/MixFixture.h"

#include "soundlib/src/sound_software.h"

#include <string>

using namespace SoundTest;

namespace {

class Dsp : public MixFixture {};

std::string g_order;

// Appends the unit's tag to g_order and passes the buffer through unchanged, so g_order records
// the run order.
void* Mark(void*, void* buffer, int, void* userdata)
{
    g_order += (const char*)userdata;
    return buffer;
}

TEST_F(Dsp, UnitsRunByPriorityWithTiesInCreationOrder)
{
    SNDX_DSPUNIT* a = SNDX_DSP_Create(Mark, 505, (void*)"a");
    SNDX_DSPUNIT* b = SNDX_DSP_Create(Mark, 501, (void*)"b");
    SNDX_DSPUNIT* c = SNDX_DSP_Create(Mark, 505, (void*)"c");
    for (SNDX_DSPUNIT* u : {a, b, c})
        SNDX_DSP_SetActive(u, true);
    g_order.clear();
    SNDX_Update();
    // A lower priority value runs earlier: b at 501 comes before a and c at 505. The tie is broken
    // by creation order, so a runs before c.
    EXPECT_EQ(g_order, "bac");

    SNDX_DSP_SetActive(b, false);
    SNDX_DSP_SetPriority(a, 900);
    g_order.clear();
    SNDX_Update();
    // b is inactive and no longer runs. a, moved to 900, now runs after c.
    EXPECT_EQ(g_order, "ca");

    SNDX_DSPUNIT* low = SNDX_DSP_Create(Mark, -3, (void*)"z");
    // A negative priority is raised to 0.
    EXPECT_EQ(low->priority, 0);
    SNDX_DSP_Free(b);
    EXPECT_FALSE(SNDX_DSP_IsValid(b));  // compared, never read
    // A null unit counts as valid. The null calls below must simply return.
    EXPECT_TRUE(SNDX_DSP_IsValid(nullptr));
    EXPECT_TRUE(SNDX_DSP_IsValid(a));
    SNDX_DSP_Free(nullptr);
    SNDX_DSP_SetActive(nullptr, true);
    SNDX_DSP_SetPriority(nullptr, 3);
}

TEST_F(Dsp, ChannelsOfAFreedUnitMoveToTheEffectsUnit)
{
    SNDX_DSPUNIT* own = SNDX_DSP_Create(Mark, 150, (void*)"o");
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, own, false);
    ASSERT_GE(handle, 0);
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    EXPECT_EQ(channel->dspunit, own);
    // The channel is linked into its unit's item list. Freeing the unit moves it to the effects
    // unit, which still mixes it.
    EXPECT_EQ(channel->link.next, &own->items);
    SNDX_DSP_Free(own);
    EXPECT_EQ(channel->dspunit, SNDX_State->unitsfx);
    Mix(1024);
    EXPECT_NE(capture.Left(500), 0);  // now mixed by the effects unit
}

int g_3dCalls = 0;
bool Counting3D(SNDX_CHANNEL*, int, int, int)
{
    g_3dCalls++;
    return true;
}

TEST_F(Dsp, Same3DAttributesDoNotReachTheDriver)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 1000);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    // Counting3D stands in for the driver's 3D update so calls can be counted. Repeating the same
    // position, or passing nulls, must not reach it.
    SNDX_Channel_Get(handle)->op3DUpdate = Counting3D;
    g_3dCalls = 0;
    const float pos[3] = {1.0f, 2.0f, 3.0f};
    const float vel[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(SNDX_3D_SetAttributes(handle, pos, vel));
    EXPECT_EQ(g_3dCalls, 1);
    EXPECT_TRUE(SNDX_3D_SetAttributes(handle, pos, vel));
    EXPECT_TRUE(SNDX_3D_SetAttributes(handle, nullptr, nullptr));
    EXPECT_EQ(g_3dCalls, 1);
}

TEST_F(Dsp, PlayAndUpdateKeepVolumeAndPanOfSoundsAtTheListener)
{
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 4096, SNDX_16BITS | SNDX_MONO | SNDX_SIGNED | SNDX_LOOP_NORMAL, 44100, 255, 128, 128);
    // No SNDX_2D flag, so the channel takes the 3D path, at the listener with volume3d 255.
    ASSERT_FALSE(sample->mode & SNDX_2D);  // the engine's effects get the 3D update
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    EXPECT_EQ(channel->volume3d, 255);
    EXPECT_FLOAT_EQ(channel->floatscale, 1.0f);
    // At the centre pan the two sides are 180 and 181. Pan 0 becomes 255 and 0 once Update runs.
    EXPECT_EQ(channel->targetleft, 180);
    EXPECT_EQ(channel->targetright, 181);
    SNDX_SetPan(handle, 0);
    SNDX_Update();
    EXPECT_EQ(channel->targetleft, 255);
    EXPECT_EQ(channel->targetright, 0);

    // Away from the listener the level falls and the side follows.
    const float right[3] = {10.0f, 0.0f, 0.0f};
    // A source 10 units along +x is quieter, louder on the right, and 10 units from the listener.
    ASSERT_TRUE(SNDX_3D_SetAttributes(handle, right, nullptr));
    EXPECT_LT(channel->volume3d, 255);
    EXPECT_GT(channel->targetright, channel->targetleft);
    EXPECT_FLOAT_EQ(SNDX_3D_NearestListenerDistance(channel), 10.0f);
}

TEST_F(Dsp, RecordingIsNotAvailable)
{
    SNDX_SAMPLE* target = MakeConstant(4096, 0);
    // Recording fails with SNDX_ERR_RECORD on this output. Stop always succeeds, even when
    // repeated, and a null target is a parameter error.
    EXPECT_FALSE(SNDX_Record_StartSample(target, true));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_RECORD);
    EXPECT_TRUE(SNDX_Record_Stop());
    EXPECT_TRUE(SNDX_Record_Stop());
    EXPECT_FALSE(SNDX_Record_StartSample(nullptr, false));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
}

TEST_F(Dsp, ReverbPropertiesAreCopied)
{
    int properties[SNDX_REVERBWORDS];
    // Distinct values in every word show that all SNDX_REVERBWORDS words are kept, not just the
    // first.
    for (int i = 0; i < SNDX_REVERBWORDS; i++)
        properties[i] = i * 3;
    EXPECT_TRUE(SNDX_State->driver->setReverb(properties));
    int back[SNDX_REVERBWORDS] = {};
    EXPECT_TRUE(SNDX_State->driver->getReverb(back));
    EXPECT_EQ(memcmp(properties, back, sizeof(back)), 0);
    EXPECT_FALSE(SNDX_State->driver->setReverb(nullptr));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
}

TEST(Processor, AnswersSelectTheSaturatingMixer)
{
    // Each of the three processor queries answers true here.
    EXPECT_TRUE(SNDX_CPU_HasCPUID());
    EXPECT_TRUE(SNDX_CPU_HasMMX());
    EXPECT_TRUE(SNDX_CPU_IsP6());
}

}  // namespace
