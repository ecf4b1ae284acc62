// What a caller of the library reaches through its one public header and
// nothing else: uploading part of a sample, playing on several channels at
// once, and the sync-point list calls.
#include "soundlib/include/sndx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class PublicHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        SNDX_Close();
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
        ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    }
    void TearDown() override { SNDX_Close(); }
};

TEST_F(PublicHeader, UploadARangeAndPlayItOnAChannelList)
{
    const unsigned mode = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 64, mode, 44100, 255, 128, 128);
    ASSERT_NE(sample, nullptr);
    std::vector<int16_t> data(16);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (int16_t)(1000 + i);
    // Sixteen samples placed 32 samples into the sample.
    ASSERT_TRUE(SNDX_Sample_UploadRange(sample, data.data(), 64, (int)(data.size() * 2), mode));
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 128, &p1, &p2, &l1, &l2));
    ASSERT_GE(l1, 128u);
    const int16_t* held = (const int16_t*)p1;
    EXPECT_EQ(held[31], 0);
    EXPECT_EQ(held[32], 1000);
    EXPECT_EQ(held[47], 1015);
    EXPECT_EQ(held[48], 0);
    ASSERT_TRUE(SNDX_Sample_Unlock(sample, p1, p2, l1, l2));

    int handles[16];
    for (int& h : handles)
        h = -1;
    handles[0] = SNDX_FREE;
    const int channel = SNDX_PlaySoundMulti(handles, 1, sample, nullptr, false);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    EXPECT_EQ(SNDX_GetCurrentSample(channel), sample);
    EXPECT_EQ(SNDX_PlaySoundMulti(handles, 16, sample, nullptr, false), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);

    // The list calls answer a missing list without harm.
    EXPECT_EQ(SNDX_Stream_GetSyncPointAt(nullptr, 1), nullptr);
    SNDX_Stream_FreeSyncPoints(nullptr);
}

}  // namespace
