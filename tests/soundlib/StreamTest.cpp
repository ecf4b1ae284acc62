// Streams on the update-driven output: what reaches the mix when a stream
// plays once, loops, is stopped and resumed at a saved position, passes
// its sync points, ends; the buffer channel's priority; closing.
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <algorithm>
#include <string>

using namespace SoundTest;

namespace {

constexpr unsigned LOOP_MODE = MEMORY_MODE | SNDX_LOOP_NORMAL;

struct Event {
    std::string name;
    unsigned offset;
    size_t heard;  // frames mixed when the callback ran
};

class Streams : public MixFixture {
protected:
    SNDX_STREAM* Open(const ByteVector& bytes, unsigned mode = MEMORY_MODE)
    {
        file_ = bytes;
        return SNDX_Stream_Open((const char*)file_.data(), mode, 0, (int)file_.size());
    }

    // Checks that mixed frames [from, to) are the mono data at the centre
    // pan, frame f holding data[index(f)]; the first 128 frames after a
    // start ramp up and are skipped.
    template <class Index>
    void ExpectHeard(const std::vector<int16_t>& data, size_t from, size_t to, Index index)
    {
        for (size_t f = from; f < to; f++) {
            const int expected = Scaled(data[index(f)], 180);
            ASSERT_EQ(capture.Left(f), expected) << "frame " << f << " data " << index(f);
        }
    }

    static void Record(SNDX_STREAM*, const char* name, unsigned offset, void* userdata)
    {
        Streams* self = (Streams*)userdata;
        self->events.push_back({name ? name : "(end)", offset, self->capture.Count()});
    }

    ByteVector file_;
    std::vector<Event> events;
    int closes_ = 0;
};

TEST_F(Streams, PlaysOnceThenSilenceAndStopsWithTheEndCallback)
{
    const std::vector<int16_t> data = Ramp(30011);
    SNDX_STREAM* stream = Open(Wav16(data));
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->sample->name, "Streamer Sample");
    EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), 681);  // 30011 samples at 44100 Hz, rounded up
    ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, Record, this));
    const int channel = SNDX_Stream_Play(SNDX_FREE, stream);
    ASSERT_GE(channel, 0);
    Mix(30011 + 44100);
    ExpectHeard(data, 128, 30011, [](size_t f) { return f; });
    for (size_t f = 30011; f < capture.Count(); f++)
        ASSERT_EQ(capture.Left(f), 0) << f;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "(end)");
    EXPECT_GE(events[0].heard, 30011u);
    EXPECT_FALSE(SNDX_IsPlaying(channel));

    // Played again, it starts from the beginning.
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), 0u);
    const size_t restart = capture.Count();
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(restart + 20000);
    ExpectHeard(data, restart + 128, restart + 20000, [restart](size_t f) { return f - restart; });
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(Streams, AStreamThatEndsInItsFirstFillIsHeardToTheEnd)
{
    // The data ends in the second half while the first play fills both:
    // the first half is still to be heard before the end is reported.
    SNDX_STREAM* probe = Open(Wav16(Ramp(64)));
    ASSERT_NE(probe, nullptr);
    const int half = probe->halfsamples;
    SNDX_Stream_Close(probe);
    ASSERT_GT(half, 256);
    const std::vector<int16_t> data = Ramp(half + half / 2);
    const size_t length = data.size();
    SNDX_STREAM* stream = Open(Wav16(data));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(SNDX_Stream_SetEndCallback(stream, Record, this));
    const int channel = SNDX_Stream_Play(SNDX_FREE, stream);
    ASSERT_GE(channel, 0);
    Mix(length + 44100);
    ExpectHeard(data, 128, length, [](size_t f) { return f; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GE(events[0].heard, length);
    EXPECT_FALSE(SNDX_IsPlaying(channel));
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, LoopingStreamWrapsWithoutAGap)
{
    // Longer than a buffer half, and much shorter than one (many wraps in a fill).
    for (int length : {30011, 1000}) {
        const std::vector<int16_t> data = Ramp(length);
        SNDX_STREAM* stream = Open(Wav16(data), LOOP_MODE);
        ASSERT_NE(stream, nullptr);
        capture.frames.clear();
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        Mix((size_t)length * 3 + 1000);
        ExpectHeard(data, 128, capture.Count(), [length](size_t f) { return f % (size_t)length; });
        // The position heard wraps with the data.
        const size_t heard = capture.Count();
        EXPECT_NEAR((double)SNDX_Stream_GetPosition(stream), (double)(heard % (size_t)length), 1.0) << length;
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

TEST_F(Streams, PositionSavedAndRestoredResumesAtTheSameSample)
{
    const std::vector<int16_t> data = Ramp(60000);
    SNDX_STREAM* stream = Open(Wav16(data), LOOP_MODE);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(25000);
    // The position is the sample being heard: what the mix reached.
    const unsigned saved = SNDX_Stream_GetPosition(stream);
    EXPECT_EQ(saved, capture.Count());
    ASSERT_TRUE(SNDX_Stream_Stop(stream));
    Mix(capture.Count() + 5000);  // silence while stopped

    // The engine's resume: the saved position handed back, then play.
    ASSERT_TRUE(SNDX_Stream_SetPosition(stream, saved));
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), saved);
    size_t start = capture.Count();
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(start + 30000);
    ExpectHeard(data, start + 128, start + 30000, [start, saved](size_t f) { return (f - start + saved) % 60000; });

    // A stop and a play without a seek resume too.
    const unsigned again = SNDX_Stream_GetPosition(stream);
    ASSERT_TRUE(SNDX_Stream_Stop(stream));
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), again);
    start = capture.Count();
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(start + 5000);
    ExpectHeard(data, start + 128, start + 5000, [start, again](size_t f) { return (f - start + again) % 60000; });

    // A seek while playing jumps there at once.
    ASSERT_TRUE(SNDX_Stream_SetPosition(stream, 123));
    start = capture.Count();
    Mix(start + 3000);
    ExpectHeard(data, start + 128, start + 3000, [start](size_t f) { return f - start + 123; });
    SNDX_Stream_Close(stream);
}

// A decoder that takes so long that the mixer plays on into the half being
// filled: once armed, its read moves the cursor 100 frames into that half.
struct LateRead {
    SNDX_STREAM_READOP read = nullptr;
    bool armed = false;
    int half = -1;                // the half the cursor was moved into
    std::vector<int16_t> held;    // what it held then
    size_t heard = 0;             // frames mixed by then
};
LateRead g_late;

TEST_F(Streams, AFillThatComesLateLeavesTheHalfBeingPlayedAloneAndLosesNoSound)
{
    const std::vector<int16_t> data = Ramp(100000);
    SNDX_STREAM* stream = Open(Wav16(data));
    ASSERT_NE(stream, nullptr);
    const int half = stream->halfsamples;
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    // The first refill comes in time, as the cursor enters the second half.
    while (stream->currenthalf == 0)
        SNDX_Update();
    g_late = LateRead();
    g_late.read = stream->read;
    g_late.armed = true;
    g_late.heard = capture.Count();
    stream->read = [](SNDX_STREAM* s, void* destination, int bytes, int* produced) {
        if (g_late.armed) {
            g_late.armed = false;
            g_late.half = s->currenthalf;
            const int16_t* at = (const int16_t*)s->sample->data + g_late.half * s->halfsamples;
            g_late.held.assign(at, at + s->halfsamples);
            EXPECT_TRUE(SNDX_SetCurrentPosition(s->channel, (unsigned)(g_late.half * s->halfsamples + 100)));
        }
        return g_late.read(s, destination, bytes, produced);
    };
    unsigned last = 0;
    while (g_late.half < 0) {
        g_late.heard = capture.Count();
        SNDX_Update();
        const unsigned position = SNDX_Stream_GetPosition(stream);
        ASSERT_GE(position, last);
        last = position;
    }
    ASSERT_EQ(g_late.half, 1);
    const int16_t* buffer = (const int16_t*)stream->sample->data;
    EXPECT_TRUE(std::equal(g_late.held.begin(), g_late.held.end(), buffer + half)) << "the half being played was written";
    // The sound that follows went to the half the cursor left, and is heard
    // after the half it plays again; what is heard never goes back.
    EXPECT_TRUE(std::equal(buffer, buffer + half, data.begin() + 3 * half));
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), (unsigned)(3 * half));
    const size_t from = g_late.heard;
    const size_t stale = (size_t)half - 100;
    while (capture.Count() < from + stale + 2 * (size_t)half) {
        SNDX_Update();
        const unsigned position = SNDX_Stream_GetPosition(stream);
        ASSERT_GE(position, last);
        last = position;
    }
    ExpectHeard(data, from, from + stale, [from, half](size_t f) { return f - from + (size_t)half + 100; });
    ExpectHeard(data, from + stale, from + stale + 2 * (size_t)half,
                [from, stale, half](size_t f) { return f - from - stale + 3 * (size_t)half; });
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, PositionAndSyncOffsetsMustLieInTheStream)
{
    SNDX_STREAM* stream = Open(Wav16(Ramp(5000)));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(SNDX_Stream_SetPosition(stream, 5000));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_TRUE(SNDX_Stream_SetPosition(stream, 4999));
    EXPECT_EQ(SNDX_Stream_AddSyncPoint(stream, 5000, "late"), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_NE(SNDX_Stream_AddSyncPoint(stream, 4999, "last"), nullptr);
    EXPECT_FALSE(SNDX_Stream_SetPosition(nullptr, 0));
    EXPECT_EQ(SNDX_Stream_Play(SNDX_FREE, nullptr), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, SyncPointsFireInListOrderWhenHeard)
{
    SNDX_STREAM* stream = Open(Wav16(Ramp(60000)));
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 50000, "d"), nullptr);
    ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 1000, "a"), nullptr);
    ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 30000, "b"), nullptr);
    // A new point goes before the points of the same offset.
    SNDX_SYNCPOINT* c = SNDX_Stream_AddSyncPoint(stream, 30000, "c");
    ASSERT_NE(c, nullptr);
    SNDX_SYNCPOINT* gone = SNDX_Stream_AddSyncPoint(stream, 40000, "deleted");
    ASSERT_TRUE(SNDX_Stream_DeleteSyncPoint(gone));
    EXPECT_FALSE(SNDX_Stream_DeleteSyncPoint(nullptr));
    ASSERT_TRUE(SNDX_Stream_SetSyncCallback(stream, Record, this));
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(55000);
    ASSERT_EQ(events.size(), 4u);
    const char* order[] = {"a", "c", "b", "d"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(events[i].name, order[i]);
        // Reported once heard, within a mixing block of it.
        EXPECT_GE(events[i].heard, events[i].offset) << order[i];
        EXPECT_LE(events[i].heard, events[i].offset + (size_t)Block()) << order[i];
    }
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, SyncPointsFireAgainOnEveryLoop)
{
    SNDX_STREAM* stream = Open(Wav16(Ramp(20000)), LOOP_MODE);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_AddSyncPoint(stream, 0, "start");
    SNDX_Stream_AddSyncPoint(stream, 19990, "end");
    SNDX_Stream_SetSyncCallback(stream, Record, this);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(61000);
    std::string names;
    for (const Event& e : events)
        names += e.name + " ";
    EXPECT_EQ(names, "start end start end start end start ");
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, ACallbackMayCloseItsOwnStream)
{
    SNDX_STREAM* stream = Open(Wav16(Ramp(30000)));
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_AddSyncPoint(stream, 2000, "close");
    SNDX_Stream_AddSyncPoint(stream, 2000, "first");
    SNDX_Stream_SetSyncCallback(
        stream,
        [](SNDX_STREAM* s, const char*, unsigned, void* userdata) {
            ++*(int*)userdata;
            EXPECT_TRUE(SNDX_Stream_Close(s));
            EXPECT_TRUE(SNDX_Stream_Close(s));
        },
        &closes_);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(10000);
    // The second point is not reported once the stream is closed.
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_FALSE(SNDX_Stream_IsLive(stream));
}

TEST_F(Streams, ClosingTwiceIsHarmless)
{
    SNDX_STREAM* stream = Open(Wav16(Ramp(5000)));
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_FALSE(SNDX_Stream_Close(nullptr));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    int never = 0;
    EXPECT_FALSE(SNDX_Stream_Close((SNDX_STREAM*)&never));
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), 0u);
    EXPECT_EQ(SNDX_Stream_Play(SNDX_FREE, stream), -1);
    // Streams still open at shut-down are closed by it; closing later is harmless.
    SNDX_STREAM* open = Open(Wav16(Ramp(5000)));
    ASSERT_NE(open, nullptr);
    SNDX_Close();
    EXPECT_TRUE(SNDX_Stream_Close(open));
}

// The update looks at every open stream, each under the lock of its own
// turn: its work grows with the number of streams, not with its square.
// The steps counted are the update's gather over the list and the look-up
// that finds each stream still open at its turn.
TEST_F(Streams, AnUpdatesWorkGrowsInProportionToTheOpenStreams)
{
    const ByteVector wav = Wav16(Ramp(2000), 1, 8000);
    std::vector<SNDX_STREAM*> streams;
    unsigned steps[2] = {};
    const size_t counts[2] = {50, 200};
    for (int round = 0; round < 2; round++) {
        while (streams.size() < counts[round]) {
            streams.push_back(OpenMemory(wav));
            ASSERT_NE(streams.back(), nullptr);
        }
        SNDX_Update();
        steps[round] = SNDX_Stream_UpdateSteps();
    }
    // Each stream is gathered once and looked up once at its turn.
    EXPECT_GE(steps[0], 2 * counts[0]);
    EXPECT_LE(steps[1], steps[0] * 4) << steps[0] << " steps for " << counts[0] << " streams, " << steps[1] << " for "
                                      << counts[1];
    for (SNDX_STREAM* stream : streams)
        EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(Streams, BufferChannelIsNeverTakenByEffects)
{
    SNDX_Close();
    StartLibrary(SNDX_MIXER_QUALITY_AUTODETECT, 2);
    SNDX_STREAM* stream = Open(Wav16(Ramp(20000)), LOOP_MODE);
    ASSERT_NE(stream, nullptr);
    const int channel = SNDX_Stream_Play(SNDX_FREE, stream);
    ASSERT_GE(channel, 0);
    SNDX_SAMPLE* effect = MakeConstant(1000, 100);
    for (int i = 0; i < 6; i++)
        SNDX_PlaySound(SNDX_FREE, effect);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    EXPECT_EQ(SNDX_GetCurrentSample(channel), stream->sample);
    SNDX_Stream_Close(stream);
}

TEST_F(Streams, OpenErrors)
{
    EXPECT_EQ(SNDX_Stream_Open("/nonexistent/music.ogg", FILE_MODE, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    const ByteVector noise(5000, 0x5A);
    EXPECT_EQ(Open(noise), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
    // Nothing listens on the loopback's port 1.
    EXPECT_EQ(SNDX_Stream_Open("http://127.0.0.1:1/stream", FILE_MODE, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    SNDX_Close();
    EXPECT_EQ(Open(Wav16(Ramp(100))), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
}

TEST_F(Streams, DiskFilesOpenByPathWithAFileUrlAndAWindow)
{
    TempFolder folder;
    const std::vector<int16_t> data = Ramp(8000);
    ByteVector bytes(100, 0xAB);
    const ByteVector wav = Wav16(data);
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    const std::string path = folder.Write("music.bin", bytes);
    SNDX_STREAM* stream = SNDX_Stream_Open(("file://" + path).c_str(), FILE_MODE, 100, (int)wav.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->lengthpcm, 8000u);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(6000);
    ExpectHeard(data, 128, 6000, [](size_t f) { return f; });
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(Streams, DisplayNameFromTagsAndAudioAfterALeadingTag)
{
    Bytes frames;
    frames.str("TPE1").u32be(7).u16be(0).u8(0).str("Artist");
    frames.str("TIT2").u32be(6).u16be(0).u8(3).str("Title");
    Bytes id3;
    id3.str("ID3").u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).u8((unsigned)frames.b.size()).raw(frames.b);
    const std::vector<int16_t> data = Ramp(3000);
    Bytes tagged;
    tagged.raw(id3.b).raw(Wav16(data)).str("TAG").zeros(60).fixed("Album", 30).zeros(4 + 30).u8(1);
    SNDX_STREAM* stream = Open(tagged.b);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->name, "Artist - Title");
    EXPECT_EQ(stream->lengthpcm, 3000u);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(2000);
    ExpectHeard(data, 128, 2000, [](size_t f) { return f; });
    SNDX_Stream_Close(stream);

    // Without tags the name is the file's.
    SNDX_STREAM* plain = Open(Wav16(data));
    EXPECT_STREQ(plain->name, "Memory file");
    SNDX_Stream_Close(plain);
}

}  // namespace
