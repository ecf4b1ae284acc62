// The DirectShow bridge over the system layer's filter graph (a GStreamer
// playbin playing to no device in tests): volume and balance mapping, a
// graph that renders an Ogg Vorbis file, runs, pauses, seeks in media time
// and in samples, reports its position, plays again, and the refusals.
#include "platform/quartz/GstreamerFunctions.h"
#include "platform/quartz/quartz.h"
#include "soundlib/src/OggLinkView.h"
#include "soundlib/src/format_dshow.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_format.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace SoundTest;

namespace {

class DirectShow : public MixFixture {
protected:
    using Clock = std::chrono::steady_clock;

    // How much less than its length a play may seem to last. The graph
    // plays on the system's clock and ends only once its last sample's
    // time has come, so however busy the machine, a play that reaches its
    // end takes its length at least; a play cut short, or one that plays
    // nothing, takes less.
    static constexpr double PLAY_SLACK = 0.015;

    static double Seconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double>(to - from).count();
    }

    // The ends a stream's end callback saw: when each came, and the
    // stream's position then.
    struct EndsSeen {
        std::vector<Clock::time_point> at;
        std::vector<unsigned> positions;

        static void Note(SNDX_STREAM* stream, const char*, unsigned, void* data)
        {
            EndsSeen* seen = (EndsSeen*)data;
            seen->at.push_back(Clock::now());
            seen->positions.push_back(SNDX_Stream_GetPosition(stream));
        }
    };

    // Waits (at most 10 s) until `done` holds; the graph plays on its own clock.
    template <typename F>
    static bool WaitFor(F done)
    {
        for (int i = 0; i < 1000; i++) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    // Like WaitFor, and drives the library's updates meanwhile.
    template <typename F>
    static bool UpdateUntil(F done)
    {
        return WaitFor([&] {
            SNDX_Update();
            return done();
        });
    }

    // The root mean square of each channel of a 16-bit stereo WAV file the
    // graph wrote, skipping its first and last tenth.
    static bool ChannelLevels(const std::string& path, double* left, double* right)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 12;
        while (at + 8 <= bytes.size() && std::string(&bytes[at], 4) != "data")
            at += 8 + (size_t)(unsigned char)bytes[at + 4] + ((size_t)(unsigned char)bytes[at + 5] << 8);
        if (at + 8 > bytes.size())
            return false;
        const int16_t* samples = (const int16_t*)&bytes[at + 8];
        const size_t frames = (bytes.size() - at - 8) / 4;
        double sums[2] = {0, 0};
        size_t counted = 0;
        for (size_t i = frames / 10; i < frames - frames / 10; i++, counted++)
            for (int c = 0; c < 2; c++)
                sums[c] += (double)samples[i * 2 + c] * samples[i * 2 + c];
        if (counted == 0)
            return false;
        *left = std::sqrt(sums[0] / counted);
        *right = std::sqrt(sums[1] / counted);
        return true;
    }

    // A file written by a GStreamer pipeline whose last element is a file
    // sink named "out"; false when GStreamer cannot write it.
    static bool WriteWithGstreamer(const std::string& path, const char* description)
    {
        if (!Gstreamer::library().load() || !Gstreamer::gst_init_check(nullptr, nullptr, nullptr))
            return false;
        GstElement* pipeline = Gstreamer::gst_parse_launch(description, nullptr);
        if (!pipeline)
            return false;
        GstElement* out = Gstreamer::gst_bin_get_by_name(GST_BIN_CAST(pipeline), "out");
        Gstreamer::g_object_set(out, "location", path.c_str(), nullptr);
        Gstreamer::gst_object_unref(out);
        Gstreamer::gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = Gstreamer::gst_element_get_bus(pipeline);
        GstMessage* done = Gstreamer::gst_bus_timed_pop_filtered(
            bus, 30 * GST_SECOND, (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool written = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
        if (done)
            Gstreamer::gst_message_unref(done);
        Gstreamer::gst_object_unref(bus);
        Gstreamer::gst_element_set_state(pipeline, GST_STATE_NULL);
        Gstreamer::gst_object_unref(pipeline);
        return written;
    }

    // Two seconds of stereo Opus at 48,000 Hz in Matroska, as GStreamer's own
    // encoder and muxer write them; false when GStreamer cannot.
    static bool WriteOpusInMatroska(const std::string& path)
    {
        return WriteWithGstreamer(path, "audiotestsrc num-buffers=100 samplesperbuffer=960"
                                        " ! audio/x-raw,rate=48000,channels=2 ! opusenc ! matroskamux"
                                        " ! filesink name=out");
    }

    // Half a second of stereo sound at `rate` Hz encoded by `encoder` (the
    // GStreamer elements that follow the source), as the file holds it;
    // empty when GStreamer cannot write it.
    ByteVector Encoded(const char* encoder, int rate = 44100)
    {
        const std::string path = folder / "encoded.tmp";
        const std::string description = "audiotestsrc num-buffers=10 samplesperbuffer=" + std::to_string(rate / 20)
                                        + " ! audio/x-raw,rate=" + std::to_string(rate)
                                        + ",channels=2 ! audioconvert ! " + encoder + " ! filesink name=out";
        if (!WriteWithGstreamer(path, description.c_str()))
            return {};
        std::ifstream in(path, std::ios::binary);
        return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempFolder folder;
};

TEST_F(DirectShow, VolumeAndPanMapToHundredthsOfADecibel)
{
    const struct {
        int volume;
        int value;
    } volumes[] = {{0, -10000}, {1, -7678}, {2, -6830}, {4, -5912},  {8, -4955}, {16, -3977},
                   {32, -2988}, {64, -1994}, {128, -997}, {192, -413}, {254, -5},  {255, 0}};
    for (const auto& c : volumes)
        EXPECT_EQ(SNDX_DShow_Volume(c.volume), c.value) << c.volume;
    for (int v = 1; v < 256; v++)
        EXPECT_GT(SNDX_DShow_Volume(v), SNDX_DShow_Volume(v - 1)) << v;
    const struct {
        int pan;
        int balance;
    } pans[] = {{-1, 0},    {128, 0},  {0, -10000},
                {255, 7678}, {64, -997}, {127, -5},
                {129, -SNDX_DShow_Volume(253)}, {192, -SNDX_DShow_Volume(127)}};
    for (const auto& c : pans)
        EXPECT_EQ(SNDX_DShow_Balance(c.pan), c.balance) << c.pan;
    // Left of centre is negative, right positive, growing toward the sides.
    for (int pan = 1; pan < 256; pan++)
        EXPECT_GE(SNDX_DShow_Balance(pan), SNDX_DShow_Balance(pan - 1)) << pan;
}

TEST_F(DirectShow, GraphPlaysPausesSeeksAndFollowsTheChannel)
{
    const std::string path = folder.Write("tune.ogg", EncodeOgg(Signal(44100 * 2, 2), 2, 44100));
    const std::string given = path;
    SNDX_DSHOW_STATE* state = nullptr;
    int lengthms = 0;
    int filesize = 0;
    ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), &filesize, &lengthms, &state));
    ASSERT_NE(state, nullptr);
    // The caller's name keeps its separators.
    EXPECT_EQ(path, given);
    EXPECT_NEAR(lengthms, 2000, 5);
    SNDX_CHANNEL* channel = state->channel;
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->index, SNDX_State->totalchannels);
    EXPECT_TRUE(channel->flags & SNDX_CHANNEL_DRIVERBIT);

    EXPECT_EQ(SNDX_DShow_Play(state, true), channel->index);
    EXPECT_EQ(SNDX_DShow_GetTime(state), 0u);
    EXPECT_TRUE(SNDX_DShow_IsPlaying(channel));
    EXPECT_TRUE(SNDX_DShow_SetPaused(channel, false));
    EXPECT_TRUE(WaitFor([&] { return SNDX_DShow_GetTime(state) >= 50; }));

    // Paused, the position holds.
    EXPECT_TRUE(SNDX_DShow_SetPaused(channel, true));
    const unsigned held = SNDX_DShow_GetTime(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(SNDX_DShow_GetTime(state), held);

    // Seeks in media time and in samples (table of positions).
    const struct {
        bool samples;
        unsigned position;
        unsigned ms;
    } seeks[] = {{false, 1000, 1000}, {false, 250, 250}, {true, 22050, 500}, {true, 66150, 1500}, {false, 0, 0}};
    for (const auto& s : seeks) {
        ASSERT_TRUE(s.samples ? SNDX_DShow_SetPCMPosition(state, s.position) : SNDX_DShow_SetTime(state, s.position));
        EXPECT_NEAR((int)SNDX_DShow_GetTime(state), (int)s.ms, 2) << s.position;
    }

    // The channel's routines reach the graph.
    long value = 1;
    ASSERT_NE(state->audio, nullptr);
    EXPECT_TRUE(SNDX_SetVolume(channel->index, 128));
    state->audio->get_Volume(&value);
    EXPECT_EQ(value, -997);
    EXPECT_TRUE(SNDX_SetPan(channel->index, 255));
    state->audio->get_Balance(&value);
    EXPECT_EQ(value, 7678);
    EXPECT_TRUE(SNDX_SetPan(channel->index, 0));
    state->audio->get_Balance(&value);
    EXPECT_EQ(value, -10000);

    // At the stop position it no longer plays.
    ASSERT_TRUE(SNDX_DShow_SetTime(state, 1990));
    EXPECT_TRUE(SNDX_DShow_SetPaused(channel, false));
    EXPECT_TRUE(WaitFor([&] { return !SNDX_DShow_IsPlaying(channel); }));
    EXPECT_TRUE(SNDX_DShow_Stop(channel));

    EXPECT_TRUE(SNDX_DShow_Free(state));
    EXPECT_FALSE(channel->flags & SNDX_CHANNEL_DRIVERBIT);
    EXPECT_EQ(channel->mediaplayer, nullptr);
}

TEST_F(DirectShow, TheBalanceIsHeard)
{
    // Both channels of the source have the same level.
    const std::string path = folder.Write("tone.ogg", EncodeOgg(Signal(48000 / 2, 2, 48000), 2, 48000));
    // The far side is lowered by the balance in hundredths of a decibel;
    // at the sides it falls below what 16 bits can hold.
    const struct {
        int pan;
        double rightOverLeftDb;  // -100: the right channel silent, +100: the left
    } cases[] = {{128, 0.0}, {64, -9.97}, {192, SNDX_DShow_Balance(192) / 100.0}, {0, -100.0}, {255, 100.0}};
    for (const auto& c : cases) {
        const std::string heard = folder / ("heard" + std::to_string(c.pan) + ".wav");
        setenv("KB2_GRAPH_AUDIO_FILE", heard.c_str(), 1);
        SNDX_DSHOW_STATE* state = nullptr;
        int lengthms = 0;
        const bool opened = SNDX_DShow_Open(nullptr, path.c_str(), nullptr, &lengthms, &state);
        unsetenv("KB2_GRAPH_AUDIO_FILE");
        ASSERT_TRUE(opened) << c.pan;
        SNDX_CHANNEL* channel = state->channel;
        EXPECT_TRUE(SNDX_SetPan(channel->index, c.pan));
        EXPECT_EQ(SNDX_DShow_Play(state, false), channel->index);
        EXPECT_TRUE(WaitFor([&] { return !SNDX_DShow_IsPlaying(channel); })) << c.pan;
        EXPECT_TRUE(SNDX_DShow_Free(state));
        double left = 0;
        double right = 0;
        ASSERT_TRUE(ChannelLevels(heard, &left, &right)) << c.pan;
        if (c.rightOverLeftDb <= -100.0) {
            EXPECT_GT(left, 2000.0) << c.pan;
            EXPECT_LT(right, left / 300) << c.pan;
        } else if (c.rightOverLeftDb >= 100.0) {
            EXPECT_GT(right, 2000.0) << c.pan;
            EXPECT_LT(left, right / 300) << c.pan;
        } else {
            EXPECT_NEAR(20 * std::log10(right / left), c.rightOverLeftDb, 0.5) << c.pan;
        }
    }
}

TEST_F(DirectShow, AStreamThroughTheGraphKeepsItsRateSyncPointsAndEnd)
{
    // 48000 Hz, six channels of PCM: only the graph plays it.
    const std::string path = folder.Write("rate.wav", Wav16(Signal(48000, 6, 48000), 6, 48000));
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(stream->frequency, 48000);
    EXPECT_NEAR((int)stream->lengthpcm, 48000, 48);

    struct Heard {
        std::vector<std::string> points;
        int ends = 0;
    } heard;
    ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 12000, "quarter"), nullptr);
    ASSERT_NE(SNDX_Stream_AddSyncPoint(stream, 36000, "three quarters"), nullptr);
    SNDX_Stream_SetSyncCallback(
        stream, [](SNDX_STREAM*, const char* name, unsigned, void* data) { ((Heard*)data)->points.push_back(name); },
        &heard);
    SNDX_Stream_SetEndCallback(stream, [](SNDX_STREAM*, const char*, unsigned, void* data) { ((Heard*)data)->ends++; },
                               &heard);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    ASSERT_TRUE(UpdateUntil([&] { return heard.ends > 0; }));
    EXPECT_EQ(heard.points, (std::vector<std::string>{"quarter", "three quarters"}));
    EXPECT_EQ(heard.ends, 1);

    // Played again after its end, it starts from the beginning.
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    EXPECT_LT(SNDX_Stream_GetPosition(stream), 24000u);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// A stream the system decoder plays ends when the decoder reaches the end of
// its data, however its length in whole frames comes out: Opus in Matroska
// (whose length the muxer rounds), an AU file and WAV files whose data ends
// in a partial frame. Its end callback runs once, its channel stops, and its
// position is at its end (Matroska's length grows to what the data holds);
// each play, the first and one after the end, plays its whole length. The
// rate is the decoded stream's own.
TEST_F(DirectShow, EveryStreamTheGraphPlaysEnds)
{
    const std::string matroska = folder / "speech.mka";
    ASSERT_TRUE(WriteOpusInMatroska(matroska));
    const struct {
        const char* what;
        std::string path;
        int rate;
        unsigned frames;  // 0: not checked
    } cases[] = {
        {"Opus in Matroska", matroska, 48000, 0},
        {"16-bit stereo AU of 10,000 frames", folder.Write("tune.au", Au16(2, 44100, 10000)), 44100, 10000},
        {"24-bit stereo WAV, a partial last frame", folder.Write("deep.wav", WavWithPartialFrame(2, 24, 11025, 4)),
         44100, 0},
        {"6-channel 16-bit WAV, a partial last frame",
         folder.Write("surround.wav", WavWithPartialFrame(6, 16, 11025, 6)), 44100, 0},
    };
    for (const auto& c : cases) {
        SNDX_STREAM* stream = SNDX_Stream_Open(c.path.c_str(), 0x130, 0, 0);
        ASSERT_NE(stream, nullptr) << c.what << ": " << SNDX_GetError();
        EXPECT_EQ(stream->reader, SNDX_READER_DIRECTSHOW) << c.what;
        EXPECT_EQ(stream->frequency, c.rate) << c.what;
        if (c.frames) {
            EXPECT_EQ(stream->lengthpcm, c.frames) << c.what;
        }
        const double seconds = (double)stream->lengthpcm / stream->frequency;
        EndsSeen seen;
        SNDX_Stream_SetEndCallback(stream, EndsSeen::Note, &seen);
        for (int round = 1; round <= 2; round++) {
            // The second time it starts paused: back at its beginning, it
            // plays again.
            Clock::time_point start = Clock::now();
            const int handle = SNDX_Stream_PlayEx(SNDX_FREE, stream, nullptr, round == 2);
            ASSERT_GE(handle, 0) << c.what;
            if (round == 2) {
                EXPECT_TRUE(SNDX_IsPlaying(handle)) << c.what;
                EXPECT_LT(SNDX_Stream_GetPosition(stream), stream->lengthpcm) << c.what;
                start = Clock::now();
                EXPECT_TRUE(SNDX_SetPaused(handle, false)) << c.what;
            }
            const int ends = round;
            ASSERT_TRUE(UpdateUntil([&] { return (int)seen.at.size() >= ends; })) << c.what << ", round " << round;
            EXPECT_EQ((int)seen.at.size(), round) << c.what;
            EXPECT_GE(Seconds(start, seen.at.back()), seconds - PLAY_SLACK) << c.what << ", round " << round;
            EXPECT_FALSE(SNDX_IsPlaying(handle)) << c.what;
            EXPECT_GE(SNDX_Stream_GetPosition(stream), stream->lengthpcm) << c.what;
        }
        EXPECT_TRUE(SNDX_Stream_Close(stream)) << c.what;
    }
}

// Whatever its container, a stream the system decoder plays plays its whole
// length each time it is played: again after its end, moved to its start
// while it plays, and from its end callback, played again or moved to its
// start and played (GStreamer cannot seek a chained Ogg file or an AU file,
// nor any file reliably after its end: the graph is built again). A move
// elsewhere that the file does not allow fails and leaves the stream where
// it was. At each end the position is the length, in frames of the first
// link's rate.
TEST_F(DirectShow, AStreamPlaysItsLengthEachTimeItIsPlayedAgain)
{
    const struct {
        const char* what;
        std::string path;
        bool moves;  // whether the stream moves elsewhere than to its start
    } cases[] = {
        {"Ogg Speex at 8,000 Hz, then Ogg Vorbis at 44,100 Hz",
         folder.Write("chain.ogg", Concat(OggSpeex(8000, 1, 3), EncodeOgg(Signal(4410, 2), 2, 44100, {}, 31))), false},
        {"AU", folder.Write("tune.au", Au16(2, 44100, 13230)), false},
        {"Ogg Opus", folder.Write("tune.opus", OggOpus(48000, 2, 15)), true},
    };
    for (const auto& c : cases) {
        SNDX_STREAM* stream = SNDX_Stream_Open(c.path.c_str(), 0x130, 0, 0);
        ASSERT_NE(stream, nullptr) << c.what << ": " << SNDX_GetError();
        ASSERT_EQ(stream->reader, SNDX_READER_DIRECTSHOW) << c.what;
        const unsigned length = stream->lengthpcm;
        const double seconds = (double)length / stream->frequency;
        // The end callback plays the stream again after its second end, and
        // moves it to its start and plays it after its third.
        struct Replays {
            EndsSeen seen;
            std::vector<bool> done;
        } replays;
        SNDX_Stream_SetEndCallback(
            stream,
            [](SNDX_STREAM* s, const char* name, unsigned at, void* data) {
                Replays* r = (Replays*)data;
                EndsSeen::Note(s, name, at, &r->seen);
                if (r->seen.at.size() == 3)
                    r->done.push_back(SNDX_Stream_SetPosition(s, 0));
                if (r->seen.at.size() == 2 || r->seen.at.size() == 3)
                    r->done.push_back(SNDX_Stream_Play(SNDX_FREE, s) >= 0);
            },
            &replays);
        auto endsSeen = [&](size_t count) { return UpdateUntil([&] { return replays.seen.at.size() >= count; }); };
        auto positionReaches = [&](unsigned position) {
            return UpdateUntil([&] { return SNDX_Stream_GetPosition(stream) >= position; });
        };

        // Moved a quarter in before it plays, and three quarters in once it
        // has played half of it, where the file allows. A file that does not
        // allow it is first moved while it plays: the move fails, and it
        // plays on from where it was (rather than from its start, as after
        // a move the graph tried and found GStreamer could not make).
        if (c.moves) {
            EXPECT_TRUE(SNDX_Stream_SetPosition(stream, length / 4)) << c.what;
        }
        const Clock::time_point start = Clock::now();
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0) << c.what;
        ASSERT_TRUE(positionReaches(length / 2)) << c.what;
        const unsigned before = SNDX_Stream_GetPosition(stream);
        const Clock::time_point moved = Clock::now();
        EXPECT_EQ(SNDX_Stream_SetPosition(stream, length * 3 / 4), c.moves) << c.what;
        EXPECT_GE(SNDX_Stream_GetPosition(stream), c.moves ? length * 3 / 4 : before) << c.what;
        ASSERT_TRUE(endsSeen(1)) << c.what;
        EXPECT_GE(Seconds(c.moves ? moved : start, replays.seen.at[0]), seconds / (c.moves ? 4 : 1) - PLAY_SLACK)
            << c.what;

        // Moved a quarter in after its end, where the file allows; played
        // again, and moved to its start a quarter in.
        EXPECT_EQ(SNDX_Stream_SetPosition(stream, length / 4), c.moves) << c.what;
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0) << c.what;
        ASSERT_TRUE(positionReaches(length / 4)) << c.what;
        const Clock::time_point restarted = Clock::now();
        EXPECT_TRUE(SNDX_Stream_SetPosition(stream, 0)) << c.what;
        ASSERT_TRUE(endsSeen(2)) << c.what;
        EXPECT_GE(Seconds(restarted, replays.seen.at[1]), seconds - PLAY_SLACK) << c.what;

        // From the end callback: played again, then moved to its start and
        // played.
        ASSERT_TRUE(endsSeen(4)) << c.what;
        EXPECT_EQ(replays.done, (std::vector<bool>{true, true, true})) << c.what;
        for (size_t k = 2; k < 4; k++)
            EXPECT_GE(Seconds(replays.seen.at[k - 1], replays.seen.at[k]), seconds - PLAY_SLACK) << c.what << ", " << k;
        for (unsigned position : replays.seen.positions)
            EXPECT_NEAR(position, length, stream->frequency / 100) << c.what;
        EXPECT_TRUE(SNDX_Stream_Close(stream)) << c.what;
    }
}

// A move the graph finds GStreamer cannot make (an AU file's parser goes to
// its end, where it reports its start) fails, through the bridge alone,
// with no check before the graph: the graph plays on from its start,
// its whole length, and refuses every later move but to its start.
TEST_F(DirectShow, AMoveTheGraphCannotMakeFails)
{
    const std::string path = folder.Write("tune.au", Au16(2, 44100, 13230));
    SNDX_DSHOW_STATE* state = nullptr;
    int length = 0;
    ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, &length, &state));
    SNDX_CHANNEL* channel = state->channel;
    EXPECT_EQ(SNDX_DShow_Play(state, false), channel->index);
    EXPECT_TRUE(WaitFor([&] { return SNDX_DShow_GetTime(state) >= 50; }));
    const Clock::time_point moved = Clock::now();
    EXPECT_FALSE(SNDX_DShow_SetTime(state, length / 3));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_MEDIAPLAYER);
    EXPECT_TRUE(SNDX_DShow_IsPlaying(channel));
    EXPECT_FALSE(SNDX_DShow_SetTime(state, length / 3));
    EXPECT_TRUE(WaitFor([&] { return !SNDX_DShow_IsPlaying(channel); }));
    EXPECT_GE(Seconds(moved, Clock::now()), length / 1000.0 - PLAY_SLACK);
    EXPECT_TRUE(SNDX_DShow_SetTime(state, 0));
    EXPECT_TRUE(SNDX_DShow_Free(state));
}

// A graph moved to its start while it runs builds its playbin anew and runs
// on, each time; channel calls made meanwhile on another thread find the
// old playbin or the new one, and are answered as before: it plays, within
// its length.
TEST_F(DirectShow, AGraphMovedToItsStartRunsOn)
{
    const std::string path = folder.Write("tune.opus", OggOpus(48000, 2, 25));
    SNDX_DSHOW_STATE* state = nullptr;
    int length = 0;
    ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, &length, &state));
    SNDX_CHANNEL* channel = state->channel;
    EXPECT_EQ(SNDX_DShow_Play(state, false), channel->index);
    std::atomic<bool> done{false};
    std::atomic<int> stopped{0};
    std::atomic<int> astray{0};
    std::thread caller([&] {
        while (!done) {
            stopped += !SNDX_DShow_IsPlaying(channel);
            astray += SNDX_DShow_GetTime(state) > (unsigned)length;
            SNDX_DShow_SetVolume(channel, 128);
            SNDX_DShow_SetPan(channel, 64, 0);
        }
    });
    for (int i = 0; i < 10; i++) {
        EXPECT_TRUE(WaitFor([&] { return SNDX_DShow_GetTime(state) >= 20; })) << i;
        EXPECT_TRUE(SNDX_DShow_SetTime(state, 0)) << i;
    }
    EXPECT_TRUE(WaitFor([&] { return SNDX_DShow_GetTime(state) >= 20; }));
    done = true;
    caller.join();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(astray, 0);
    EXPECT_TRUE(SNDX_DShow_Free(state));
}

// A graph paused and resumed on one thread while another moves it to its
// start again and again: every call succeeds (a change of state one thread
// makes cuts short the other's wait for its own, which is no failure), and
// no call starts again a playbin the graph has let go, which would then
// live on with its streaming threads: each one let go is finalized.
TEST_F(DirectShow, PausedAndResumedWhileMovedToItsStartAGraphKeepsNoPlaybinItLetGo)
{
    const std::string path = folder.Write("tune.opus", OggOpus(48000, 2, 25));
    SNDX_DSHOW_STATE* state = nullptr;
    ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &state));
    SNDX_CHANNEL* channel = state->channel;
    const long alive = quartzTestPlaybinsAlive();
    EXPECT_EQ(SNDX_DShow_Play(state, false), channel->index);
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::thread caller([&] {
        for (bool paused = true; !done; paused = !paused)
            failed += !SNDX_DShow_SetPaused(channel, paused);
    });
    for (int i = 0; i < 60; i++)
        EXPECT_TRUE(SNDX_DShow_SetTime(state, 0)) << i;
    done = true;
    caller.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(WaitFor([&] { return quartzTestPlaybinsAlive() == alive; }))
        << quartzTestPlaybinsAlive() - alive << " let go and kept";
    EXPECT_TRUE(SNDX_DShow_Free(state));
}

// Whether a stream's channel plays tells the same through the graph as for
// the library's own stream: not before its first play, nor once it is
// stopped (also when every channel is then resumed), has ended, or has been
// moved to its start after its end and not played; paused, it still plays.
TEST_F(DirectShow, AStreamThroughTheGraphPlaysAsTheLibrarysOwnDoes)
{
    const struct {
        const char* what;
        std::string path;
        bool graph;
    } cases[] = {
        {"the library's own Ogg Vorbis", folder.Write("own.ogg", EncodeOgg(Signal(8820, 2), 2, 44100)), false},
        {"Ogg Opus through the graph", folder.Write("tune.opus", OggOpus(48000, 2, 10)), true},
    };
    for (const auto& c : cases) {
        SNDX_STREAM* stream = SNDX_Stream_Open(c.path.c_str(), 0x130, 0, 0);
        ASSERT_NE(stream, nullptr) << c.what << ": " << SNDX_GetError();
        ASSERT_EQ(stream->reader == SNDX_READER_DIRECTSHOW, c.graph) << c.what;
        if (c.graph) {
            EXPECT_FALSE(SNDX_IsPlaying(SNDX_State->totalchannels)) << c.what << ", never played";
        }
        EndsSeen seen;
        SNDX_Stream_SetEndCallback(stream, EndsSeen::Note, &seen);
        int handle = SNDX_Stream_Play(SNDX_FREE, stream);
        ASSERT_GE(handle, 0) << c.what;
        EXPECT_TRUE(SNDX_IsPlaying(handle)) << c.what;
        EXPECT_TRUE(SNDX_SetPaused(handle, true)) << c.what;
        EXPECT_TRUE(SNDX_IsPlaying(handle)) << c.what << ", paused";
        EXPECT_TRUE(SNDX_SetPaused(handle, false)) << c.what;
        EXPECT_TRUE(SNDX_Stream_Stop(stream)) << c.what;
        EXPECT_FALSE(SNDX_IsPlaying(handle)) << c.what << ", stopped";
        EXPECT_TRUE(SNDX_SetPaused(SNDX_ALL, false)) << c.what;
        EXPECT_FALSE(SNDX_IsPlaying(handle)) << c.what << ", stopped, every channel resumed";
        handle = SNDX_Stream_Play(SNDX_FREE, stream);
        ASSERT_GE(handle, 0) << c.what;
        ASSERT_TRUE(UpdateUntil([&] { return !seen.at.empty(); })) << c.what;
        EXPECT_FALSE(SNDX_IsPlaying(handle)) << c.what << ", ended";
        EXPECT_TRUE(SNDX_Stream_SetPosition(stream, 0)) << c.what;
        EXPECT_FALSE(SNDX_IsPlaying(handle)) << c.what << ", moved to its start after its end";
        EXPECT_TRUE(SNDX_Stream_Close(stream)) << c.what;
    }
}

TEST_F(DirectShow, WithEveryExtraRecordTakenAnotherOpenFailsWithError8)
{
    const std::string path = folder.Write("short.ogg", EncodeOgg(Signal(4410, 2), 2, 44100));
    std::vector<SNDX_DSHOW_STATE*> graphs;
    for (int i = 0; i < SNDX_State->extrachannels; i++) {
        SNDX_DSHOW_STATE* state = nullptr;
        ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &state)) << i;
        graphs.push_back(state);
    }
    SNDX_DSHOW_STATE* state = nullptr;
    EXPECT_FALSE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &state));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CREATEBUFFER);
    EXPECT_EQ(state, nullptr);
    // One freed, the next open takes its record.
    SNDX_CHANNEL* freed = graphs[3]->channel;
    EXPECT_TRUE(SNDX_DShow_Free(graphs[3]));
    ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &graphs[3]));
    EXPECT_EQ(graphs[3]->channel, freed);
    for (SNDX_DSHOW_STATE* graph : graphs)
        EXPECT_TRUE(SNDX_DShow_Free(graph));
}

// Run in a program of its own (the death-test runner starts one), so that
// GStreamer starts there with no plug-ins to find.
TEST_F(DirectShow, WithoutGStreamersPluginsAStreamIsNotMyFormat)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = folder.Write("plain.wav", Wav16(Signal(4410, 6), 6, 44100));
    const std::string registry = folder / "registry.bin";
    EXPECT_EXIT(
        {
            setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "/nonexistent", 1);
            setenv("GST_PLUGIN_PATH_1_0", "/nonexistent", 1);
            setenv("GST_REGISTRY_1_0", registry.c_str(), 1);
            SNDX_DSHOW_STATE* state = nullptr;
            const bool opened = SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &state);
            const int error = SNDX_GetError();
            SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
            std::_Exit(!opened && !state && error == SNDX_ERR_FILE_FORMAT && !stream
                               && SNDX_GetError() == SNDX_ERR_FILE_FORMAT
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DirectShow, RefusedAndBrokenFilesFailCleanly)
{
    const std::string text = folder.Write("notes.txt", ByteVector(2000, 'x'));
    const struct {
        const char* what;
        std::string name;
        int error;
    } cases[] = {
        {"an MP3 name", folder / "song.MP3", SNDX_ERR_FILE_FORMAT},
        {"a missing file", folder / "missing.ogg", SNDX_ERR_FILE_FORMAT},
        {"a file with no sound", text, SNDX_ERR_FILE_FORMAT},
    };
    for (const auto& c : cases) {
        SNDX_DSHOW_STATE* state = nullptr;
        int lengthms = -1;
        EXPECT_FALSE(SNDX_DShow_Open(nullptr, c.name.c_str(), nullptr, &lengthms, &state)) << c.what;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.what;
        EXPECT_EQ(state, nullptr) << c.what;
    }
    // No extra channel record stays taken.
    for (int i = SNDX_State->totalchannels; i < SNDX_State->totalchannels + SNDX_State->extrachannels; i++)
        EXPECT_FALSE(SNDX_State->channels[i].flags & SNDX_CHANNEL_DRIVERBIT) << i;

    // Without a record, play answers the failure value.
    EXPECT_EQ(SNDX_DShow_Play(nullptr, false), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_MEDIAPLAYER);
    EXPECT_FALSE(SNDX_DShow_Free(nullptr));
    EXPECT_FALSE(SNDX_DShow_SetTime(nullptr, 10));
    EXPECT_EQ(SNDX_DShow_GetTime(nullptr), 0u);
}

// A graph lets its GStreamer playbin go, and GStreamer finalizes it, once
// its stream is closed, once its open has failed inside the graph (a
// header refused as the graph is built, a file with no audio stream), and
// each time the graph builds its playbin anew (a move to the start). Kept,
// each playbin holds its elements, pads, buses and messages for the
// process's life.
TEST_F(DirectShow, NoPlaybinOutlivesItsGraph)
{
    const std::string played = folder.Write("played.wav", Wav16(Signal(22050, 6), 6, 44100));
    const std::string refused =
        folder.Write("refused.ogg", WithRate(EncodeOgg(Signal(4410, 2), 2, 44100, {}, 31), 705601, 31));
    const std::string silent = folder / "silent.mkv";
    ASSERT_TRUE(WriteWithGstreamer(silent, "videotestsrc num-buffers=5 ! video/x-raw,width=16,height=16,framerate=25/1"
                                           " ! matroskamux ! filesink name=out"));
    {
        const long before = quartzTestPlaybinsAlive();
        SNDX_STREAM* stream = SNDX_Stream_Open(played.c_str(), 0x130, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        ASSERT_EQ(stream->reader, SNDX_READER_DIRECTSHOW);
        EXPECT_EQ(quartzTestPlaybinsAlive(), before + 1);
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        for (int move = 0; move < 2; move++) {
            EXPECT_TRUE(WaitFor([&] { return SNDX_Stream_GetPosition(stream) > 0; }));
            EXPECT_TRUE(SNDX_Stream_SetPosition(stream, 0));
        }
        EXPECT_TRUE(WaitFor([&] { return quartzTestPlaybinsAlive() == before + 1; })) << "built anew twice";
        EXPECT_TRUE(SNDX_Stream_Close(stream));
        EXPECT_TRUE(WaitFor([&] { return quartzTestPlaybinsAlive() == before; })) << "a stream played and closed";
    }
    const struct {
        const char* what;
        std::string path;
    } failed[] = {
        {"Ogg Vorbis at 705,601 Hz, refused as the graph is built", refused},
        {"a file with no audio stream", silent},
    };
    for (const auto& c : failed) {
        const long before = quartzTestPlaybinsAlive();
        SNDX_DSHOW_STATE* state = nullptr;
        EXPECT_FALSE(SNDX_DShow_Open(nullptr, c.path.c_str(), nullptr, nullptr, &state)) << c.what;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.what;
        EXPECT_TRUE(WaitFor([&] { return quartzTestPlaybinsAlive() == before; })) << c.what;
    }
}

// The end callback closes its own stream, whose graph the streamer then
// frees after its update, while the caller closes the library (which stops
// every channel, the graph's too), stops every channel, or closes the
// library as the stream reaches its end. A channel call must never find a
// graph being freed, nor GStreamer's threads a graph that is gone. Busy
// threads on every core make the free and the caller's calls overlap.
TEST_F(DirectShow, ClosesInAnyOrderNeverReachAFreedGraph)
{
    const std::string path = folder.Write("blip.wav", Wav16(Signal(2205, 6), 6, 44100));
    struct Spinners {
        std::atomic<bool> spin{true};
        std::vector<std::thread> threads;
        ~Spinners()
        {
            spin = false;
            for (std::thread& t : threads)
                t.join();
        }
    } spinners;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); i++)
        spinners.threads.emplace_back([&spinners] {
            while (spinners.spin)
                ;
        });
    struct Ended {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
    };
    enum Order { CLOSE_AFTER_CALLBACK, STOP_ALL_AFTER_CALLBACK, CLOSE_AT_THE_END };
    for (int round = 0; round < 8; round++) {
        for (Order order : {CLOSE_AFTER_CALLBACK, STOP_ALL_AFTER_CALLBACK, CLOSE_AT_THE_END}) {
            SNDX_Close();
            ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
            ASSERT_TRUE(SNDX_Init(44100, 32, 0));
            SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
            ASSERT_NE(stream, nullptr) << SNDX_GetError();
            Ended ended;
            SNDX_Stream_SetEndCallback(
                stream,
                [](SNDX_STREAM* closing, const char*, unsigned, void* data) {
                    Ended* e = (Ended*)data;
                    SNDX_Stream_Close(closing);
                    std::lock_guard<std::mutex> lock(e->lock);
                    e->count++;
                    e->changed.notify_all();
                },
                &ended);
            const int handle = SNDX_Stream_Play(SNDX_FREE, stream);
            ASSERT_GE(handle, 0);
            if (order == CLOSE_AT_THE_END) {
                // The graph has reached its end; the streamer's callback may
                // come during the close. (The time limit only guards against
                // a graph that never ends.)
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (SNDX_IsPlaying(handle) && std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
                SNDX_Close();
                continue;
            }
            {
                std::unique_lock<std::mutex> lock(ended.lock);
                ended.changed.wait(lock, [&] { return ended.count > 0; });
            }
            if (order == STOP_ALL_AFTER_CALLBACK) {
                for (int i = 0; i < 20; i++) {
                    SNDX_StopSound(SNDX_ALL);
                    SNDX_IsPlaying(handle);
                }
            }
            SNDX_Close();
            EXPECT_EQ(ended.count, 1) << "round " << round << ", order " << order;
        }
    }
}

TEST_F(DirectShow, AStreamNoReaderKnowsPlaysThroughTheGraph)
{
    // Six channels of PCM: the library's own WAV reader does not play them.
    const std::string path = folder.Write("surround.wav", Wav16(Signal(44100, 6), 6, 44100));
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(stream->reader, SNDX_READER_DIRECTSHOW);
    EXPECT_NEAR(SNDX_Stream_GetLengthMs(stream), 1000, 5);
    const int handle = SNDX_Stream_Play(SNDX_FREE, stream);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(handle & 0xFFF, SNDX_State->totalchannels);
    EXPECT_TRUE(WaitFor([&] { return SNDX_Stream_GetPosition(stream) > 2205; }));
    ASSERT_TRUE(SNDX_Stream_SetPosition(stream, 22050));
    EXPECT_GE(SNDX_Stream_GetPosition(stream), 22050u - 100);
    EXPECT_TRUE(SNDX_Stream_Stop(stream));
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    EXPECT_FALSE(SNDX_State->channels[SNDX_State->totalchannels].flags & SNDX_CHANNEL_DRIVERBIT);

    // Memory holds no file name for the graph: no reader takes it.
    EXPECT_EQ(OpenMemory(Wav16(Signal(4410, 6), 6, 44100)), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

// A file of a kind the graph is there for whose headers claim a rate or a
// channel count no channel plays is refused with error 10 before the graph
// sees it: Vorbis at 2^31 Hz sends GStreamer's decoder thread into a
// division by zero that ends the process (also as a later link, behind
// another stream's first page or after an empty first page, where the
// library's Vorbis reader does not take the file). So is an Ogg file past
// the bounds of a local open (more links, or more streams beginning a
// link), which GStreamer takes a minute to refuse: a thousand streams of
// empty pages, with or without a Vorbis stream at 2^31 Hz after them. Each
// open is refused within a second (the check reads the file once, in
// milliseconds; the rest is room for sanitizers on a busy machine). The
// opens run in a program of their own, which such a division would end,
// and where GStreamer, had any open loaded it, would be among the
// program's mappings.
TEST_F(DirectShow, HeadersNoChannelPlaysNeverReachTheGraph)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ByteVector link = EncodeOgg(Signal(4410, 2), 2, 44100, {}, 31);
    const ByteVector thousand = EmptyOggStreams(1000, 255);
    ByteVector links;
    for (uint32_t i = 0; i <= (uint32_t)OggLinkView::MOSTLINKS; i++)
        links = Concat(links, UnderSerial(OggSpeex(8000, 1, 1), 100 + i));
    const struct {
        const char* what;
        ByteVector bytes;
    } cases[] = {
        {"Ogg Speex at 0 Hz", OggSpeex(0, 1)},
        {"Ogg Speex at 705,601 Hz", OggSpeex(705601, 1)},
        {"Ogg Speex at 2^31 Hz", OggSpeex(2147483648u, 1)},
        {"Ogg Speex at 2^32 - 1 Hz", OggSpeex(4294967295u, 1)},
        {"Ogg Speex of no channels", OggSpeex(8000, 0)},
        {"Ogg Speex of 255 channels", OggSpeex(8000, 255)},
        {"Ogg FLAC at 0 Hz", OggFlac(0, 2)},
        {"Ogg FLAC at 705,601 Hz", OggFlac(705601, 2)},
        {"FLAC at 0 Hz", NativeFlac(0, 2)},
        {"FLAC at 1,048,575 Hz", NativeFlac(1048575, 2)},
        {"Ogg Opus of no channels", OggOpus(48000, 0)},
        {"Ogg Opus of 255 channels", OggOpus(48000, 255)},
        {"16-bit WAV of 255 channels", WavShape(1, 255, 44100, 16)},
        {"24-bit WAV of 255 channels", WavShape(1, 255, 44100, 24)},
        {"Ogg Speex, then a Vorbis link at 2^31 Hz", Concat(OggSpeex(8000, 1, 20), WithRate(link, 2147483648u, 31))},
        {"Ogg Speex, then a Vorbis link at 705,601 Hz", Concat(OggSpeex(8000, 1, 20), WithRate(link, 705601, 31))},
        {"Vorbis at 2^31 Hz behind another stream's first page",
         WithOtherFirstPages(WithRate(link, 2147483648u, 31), 1, 0)},
        {"Ogg Vorbis at 2^31 Hz after an empty first page", WithEmptyFirstPage(WithRate(link, 2147483648u, 31))},
        {"Ogg Vorbis at 705,601 Hz after an empty first page", WithEmptyFirstPage(WithRate(link, 705601, 31))},
        {"1,000 streams of empty pages", thousand},
        {"1,000 streams of empty pages, then Vorbis at 2^31 Hz",
         Concat(thousand, RawOggPage(7, 0, 2, {30}, VorbisIdentification(2147483648u)))},
        {"one Ogg Speex link more than a local open takes", links},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(folder.Write("case" + std::to_string(paths.size()) + ".snd", c.bytes));
    EXPECT_EXIT(
        {
            std::string failed;
            for (size_t i = 0; i < paths.size(); i++) {
                const auto start = std::chrono::steady_clock::now();
                SNDX_STREAM* stream = SNDX_Stream_Open(paths[i].c_str(), 0x130, 0, 0);
                const auto took = std::chrono::steady_clock::now() - start;
                const int error = SNDX_GetError();
                if (stream || error != SNDX_ERR_FILE_FORMAT)
                    failed += std::string(cases[i].what) + ": opened, or error " + std::to_string(error) + "; ";
                if (took > std::chrono::seconds(1))
                    failed += std::string(cases[i].what) + ": refused after a second; ";
                SNDX_Stream_Close(stream);
            }
            std::ifstream maps("/proc/self/maps");
            const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
            if (mapped.find("libgstreamer-1.0") != std::string::npos)
                failed += "GStreamer was loaded";
            std::fprintf(stderr, "%s\n", failed.c_str());
            std::_Exit(failed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // What the graph plays passes: Speex at 8000 Hz, one channel.
    const std::string speex = folder.Write("speech.spx", OggSpeex(8000, 1));
    SNDX_STREAM* stream = SNDX_Stream_Open(speex.c_str(), 0x130, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    EXPECT_EQ(stream->reader, SNDX_READER_DIRECTSHOW);
    EXPECT_EQ(stream->frequency, 8000);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

// Headers the check before the graph does not read reach the graph's
// decoders: a Vorbis track of Matroska or WebM whose identification header
// claims 2^31 Hz, or 65 channels (the track's own fields right), an Ogg
// Vorbis stream whose first page holds no segments (through the graph
// alone, as the check before it refuses it), QuickTime PCM of 65 or
// 255 channels, WavPack blocks claiming 705,601 or 2^32 - 1 Hz (the
// parser's caps right). Each is refused with error 10 as the graph is built; left
// to GStreamer's decoder, an assertion and then a division by zero end the
// process. Each open runs in a program of its own, so that one ending
// cannot hide the others; `graph` opens through the bridge alone, with no
// check before the graph.
TEST_F(DirectShow, HeadersTheGraphsDecodersReadAreRefusedThere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ByteVector tune = EncodeOgg(Signal(4410, 2), 2, 44100, {}, 31);
    const ByteVector wide = EncodeOgg(Signal(2205, 65), 65, 44100, {}, 32);
    // Off its table, WavPack's rate is in every block.
    const ByteVector wavpack = Encoded("wavpackenc", 44120);
    ASSERT_FALSE(wavpack.empty());
    const struct {
        const char* what;
        ByteVector bytes;
        bool graph;
    } cases[] = {
        {"Matroska Vorbis at 2^31 Hz", MatroskaVorbis(WithRate(tune, 2147483648u, 31), "matroska", 44100, 2), false},
        {"Matroska Vorbis at 2^32 - 1 Hz", MatroskaVorbis(WithRate(tune, 4294967295u, 31), "matroska", 44100, 2),
         false},
        {"WebM Vorbis at 2^31 Hz", MatroskaVorbis(WithRate(tune, 2147483648u, 31), "webm", 44100, 2), false},
        {"Matroska Vorbis of 65 channels", MatroskaVorbis(wide, "matroska", 44100, 65), false},
        {"Matroska Vorbis of 65 channels, the track claiming 2", MatroskaVorbis(wide, "matroska", 44100, 2), false},
        {"Ogg Vorbis at 2^31 Hz after an empty first page, through the graph",
         WithEmptyFirstPage(WithRate(tune, 2147483648u, 31)), true},
        {"Ogg Vorbis at 705,601 Hz after an empty first page, through the graph",
         WithEmptyFirstPage(WithRate(tune, 705601, 31)), true},
        {"Ogg Vorbis at 2^31 Hz, through the graph", WithRate(tune, 2147483648u, 31), true},
        {"Ogg Vorbis at 705,601 Hz, through the graph", WithRate(tune, 705601, 31), true},
        {"QuickTime PCM of 65 channels", QuickTimePcm(65, 44100, 4410), false},
        {"QuickTime PCM of 255 channels", QuickTimePcm(255, 44100, 4410), false},
        {"WavPack at 705,601 Hz", WavPackWithRate(wavpack, 705601), false},
        {"WavPack at 2^32 - 1 Hz", WavPackWithRate(wavpack, 4294967295u), false},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string path = folder.Write("shape" + std::to_string(i) + ".snd", cases[i].bytes);
        EXPECT_EXIT(
            {
                int error = 0;
                bool opened = false;
                if (cases[i].graph) {
                    SNDX_DSHOW_STATE* state = nullptr;
                    opened = SNDX_DShow_Open(nullptr, path.c_str(), nullptr, nullptr, &state);
                    error = SNDX_GetError();
                    SNDX_DShow_Free(state);
                } else {
                    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
                    error = SNDX_GetError();
                    opened = stream != nullptr;
                    SNDX_Stream_Close(stream);
                }
                std::fprintf(stderr, "%s: opened %d, error %d\n", cases[i].what, opened, error);
                std::_Exit(!opened && error == SNDX_ERR_FILE_FORMAT ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << cases[i].what;
    }
}

// A chained Ogg file whose later link's identification header claims
// 2^31 Hz, behind a good Speex, Opus or FLAC link, and an Ogg Speex stream
// with such a header half-way: the graph opens it (the bridge alone, with
// no check before the graph), plays what comes before the refused header
// to its end and ends the stream there, where its position then stands.
// Left to GStreamer, the decoder's division by zero ends the process while
// playing.
TEST_F(DirectShow, ALaterLinkTheGraphRefusesEndsTheStream)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ByteVector link = WithRate(EncodeOgg(Signal(4410, 2), 2, 44100, {}, 31), 2147483648u, 31);
    std::vector<ByteVector> halfway = {SpeexHeader(8000, 1), CommentPacket("")};
    for (int i = 0; i < 21; i++)
        halfway.push_back(i == 10 ? SpeexHeader(2147483648u, 1) : ByteVector(38, 0));
    const ByteVector flac = Encoded("flacenc ! oggmux");
    const ByteVector opus = OggOpus(48000, 2, 200);
    const struct {
        const char* what;
        ByteVector first;  // what plays
        ByteVector file;
    } cases[] = {
        {"Speex", OggSpeex(8000, 1, 4), Concat(OggSpeex(8000, 1, 4), link)},
        // Opus links of a second or less, whatever follows, leave the
        // graph's open and its position query unsure while the links
        // switch during pre-roll.
        {"Opus", opus, Concat(opus, link)},
        {"FLAC", flac, Concat(flac, link)},
        {"Speex with another header half-way", OggSpeex(8000, 1, 10), OggPagesOf(halfway, 0x5e3e, 640)},
    };
    ASSERT_FALSE(flac.empty());
    for (size_t i = 0; i < std::size(cases); i++) {
        // How long what comes before the refused header lasts alone.
        const std::string alone = folder.Write("first" + std::to_string(i) + ".ogg", cases[i].first);
        SNDX_DSHOW_STATE* state = nullptr;
        int first = 0;
        ASSERT_TRUE(SNDX_DShow_Open(nullptr, alone.c_str(), nullptr, &first, &state)) << cases[i].what;
        SNDX_DShow_Free(state);
        const std::string path = folder.Write("chain" + std::to_string(i) + ".ogg", cases[i].file);
        EXPECT_EXIT(
            {
                SNDX_DSHOW_STATE* state = nullptr;
                int length = 0;
                if (!SNDX_DShow_Open(nullptr, path.c_str(), nullptr, &length, &state))
                    std::_Exit(2);
                SNDX_CHANNEL* channel = state->channel;
                const Clock::time_point start = Clock::now();
                if (SNDX_DShow_Play(state, false) != channel->index)
                    std::_Exit(3);
                const bool ended = WaitFor([&] { return !SNDX_DShow_IsPlaying(channel); });
                const double took = Seconds(start, Clock::now());
                const int at = (int)SNDX_DShow_GetTime(state);
                SNDX_DShow_Free(state);
                std::fprintf(stderr, "%s: ended %d after %.3f s at %d ms of %d; what plays lasts %d ms\n",
                             cases[i].what, ended, took, at, length, first);
                if (!ended)
                    std::_Exit(4);
                if (took < first / 1000.0 - PLAY_SLACK)
                    std::_Exit(5);
                std::_Exit(std::abs(at - first) <= 15 ? 0 : 6);
            },
            ::testing::ExitedWithCode(0), "")
            << cases[i].what;
    }
}

// Real files of every container the graph is there for open and play to
// their end (AVI, WavPack and FLAC as GStreamer's own encoders write them):
// each stops playing only once its position has reached its length, a
// chained file's too, whose position GStreamer cannot tell for a moment as
// it switches links, and each plays its whole length (of 0.4 s or more, so
// that a tenth left out shows).
TEST_F(DirectShow, RealFilesOfEveryContainerPlayToTheirEnd)
{
    const ByteVector tune = EncodeOgg(Signal(17640, 2), 2, 44100, {}, 31);
    const ByteVector avi = Encoded("audio/x-raw,format=S16LE ! avimux");
    const ByteVector wavpack = Encoded("wavpackenc");
    const ByteVector flac = Encoded("flacenc");
    const ByteVector oggFlac = Encoded("flacenc ! oggmux");
    for (const ByteVector* file : {&avi, &wavpack, &flac, &oggFlac})
        ASSERT_FALSE(file->empty());
    const struct {
        const char* what;
        ByteVector bytes;
    } cases[] = {
        {"Ogg Vorbis", tune},
        {"Ogg Vorbis after an empty first page", WithEmptyFirstPage(tune)},
        {"Matroska Vorbis", MatroskaVorbis(tune, "matroska", 44100, 2)},
        {"WebM Vorbis", MatroskaVorbis(tune, "webm", 44100, 2)},
        {"Matroska Vorbis of 8 channels",
         MatroskaVorbis(EncodeOgg(Signal(17640, 8), 8, 44100), "matroska", 44100, 8)},
        {"QuickTime PCM", QuickTimePcm(2, 44100, 17640)},
        {"WAV", Wav16(Signal(17640, 6), 6, 44100)},
        {"RF64", Rf64Pcm(44100, 2, 17640)},
        {"AU", AuPcm(44100, 2, 17640)},
        {"Ogg Opus", OggOpus(48000, 2, 20)},
        {"Ogg Speex", OggSpeex(8000, 1, 5)},
        {"Ogg Speex, then Ogg Vorbis", Concat(OggSpeex(8000, 1, 4), tune)},
        {"AVI PCM", avi},
        {"WavPack", wavpack},
        {"FLAC", flac},
        {"Ogg FLAC", oggFlac},
        {"Ogg Opus of a second, then Ogg Vorbis", Concat(OggOpus(48000, 2, 50), tune)},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string path = folder.Write("real" + std::to_string(i) + ".snd", cases[i].bytes);
        SNDX_DSHOW_STATE* state = nullptr;
        int length = 0;
        ASSERT_TRUE(SNDX_DShow_Open(nullptr, path.c_str(), nullptr, &length, &state)) << cases[i].what;
        SNDX_CHANNEL* channel = state->channel;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(SNDX_DShow_Play(state, false), channel->index) << cases[i].what;
        EXPECT_TRUE(WaitFor([&] { return SNDX_DShow_GetTime(state) > 0; })) << cases[i].what;
        EXPECT_TRUE(WaitFor([&] { return !SNDX_DShow_IsPlaying(channel); })) << cases[i].what;
        EXPECT_GE(Seconds(start, Clock::now()), length / 1000.0 - PLAY_SLACK) << cases[i].what;
        EXPECT_GE(SNDX_DShow_GetTime(state), length * 9 / 10) << cases[i].what;
        EXPECT_TRUE(SNDX_DShow_Free(state));
    }
}

}  // namespace
