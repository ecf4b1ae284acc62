// What a caller of the library reaches through its one public header and
// nothing else: uploading part of a sample, playing on several channels at
// once, the sync-point list calls, and why an internet stream ended failed.
#include "soundlib/include/sndx.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HttpTestServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

void Ended(SNDX_STREAM*, const char*, unsigned, void* data)
{
    *(bool*)data = true;
}

// A body that ends short of its announced length ends its stream failed,
// one that comes whole does not: the end callback runs for both, and the
// caller tells them apart by the two public calls.
TEST_F(PublicHeader, ACallerTellsAFailedInternetStreamFromAWholeOne)
{
    static const SoundTest::ByteVector body = SoundTest::EncodeOgg(SoundTest::Signal(22050, 2), 2, 44100, {});
    using SoundTest::HttpTestServer;
    HttpTestServer server([](const SoundTest::HttpRequest& request, HttpTestServer&, int socket) {
        const size_t announced = body.size() + (request.path == "/short.ogg" ? 100000 : 0);
        HttpTestServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/ogg\r\nContent-Length: "
                                         + std::to_string(announced) + "\r\n\r\n");
        HttpTestServer::Send(socket, body.data(), body.size());
    });
    for (const char* path : {"/whole.ogg", "/short.ogg"}) {
        SCOPED_TRACE(path);
        const bool shortened = std::string(path) == "/short.ogg";
        SNDX_STREAM* stream = SNDX_Stream_Open(server.Url(path).c_str(), 0, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        bool ended = false;
        ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, Ended, &ended));
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        // Half a second of sound, and the output's own buffer after it.
        for (int i = 0; i < 1000000 && !ended; i++)
            SNDX_Update();
        EXPECT_TRUE(ended);
        EXPECT_EQ(SNDX_NetStream_Failed(stream), shortened);
        EXPECT_EQ(SNDX_NetStream_Failure(stream), shortened ? SNDX_NETFAIL_BROKEN : SNDX_NETFAIL_NONE);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

}  // namespace
