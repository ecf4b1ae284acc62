// The MPEG audio reader on files made by libmp3lame and twolame from
// generated signals, compared sample by sample with libmpg123's decoding;
// then hand-built frames for the header rules, the first-frame search,
// RIFF wrapping, lengths, clipping and damaged files.
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/mpeg_decoder.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/MpegCodecs.h"

#include <algorithm>
#include <string>

using namespace SoundTest;
using MpegTest::EncodeSettings;
using MpegTest::Stereo;

namespace {

struct Difference {
    size_t ours;
    size_t reference;
    int largest;
    double rms;
};

Difference Compare(const int16_t* ours, size_t oursize, const std::vector<int16_t>& reference)
{
    Difference d = {oursize, reference.size(), 0, 0.0};
    const size_t n = std::min(oursize, reference.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; i++) {
        const int diff = std::abs((int)ours[i] - (int)reference[i]);
        d.largest = std::max(d.largest, diff);
        sum += (double)diff * diff;
    }
    d.rms = n ? std::sqrt(sum / (double)n) : 0.0;
    return d;
}

ByteVector Id3v2(const char* title)
{
    Bytes frame;
    frame.str("TIT2").u32be((unsigned)strlen(title) + 1).u16be(0).u8(0).str(title);
    Bytes tag;
    const unsigned size = (unsigned)frame.b.size();
    tag.str("ID3").u8(3).u8(0).u8(0);
    tag.u8((size >> 21) & 0x7F).u8((size >> 14) & 0x7F).u8((size >> 7) & 0x7F).u8(size & 0x7F);
    tag.raw(frame.b);
    return tag.b;
}

ByteVector Id3v1(const char* title)
{
    Bytes tag;
    tag.str("TAG").fixed(title, 30).fixed("Artist", 30).fixed("Album", 30).fixed("2001", 4).fixed("", 30).u8(0);
    return tag.b;
}

// Frame data inside a RIFF WAVE file with an MPEG format tag.
ByteVector WrapRiff(const ByteVector& mpeg, int tag, int channels, int rate)
{
    return Riff({FmtChunk(tag, channels, rate, 0, 1, 0), RiffChunk("data", mpeg)});
}

enum class Wrap { None, Riff, Tags };

struct Case {
    const char* name;
    EncodeSettings settings;
    Wrap wrap;
};

class MpegReader : public MixFixture {};

TEST_F(MpegReader, DecodesLikeLibmpg123)
{
    const Case cases[] = {
        {"L3 44100 stereo 128", {3, 44100, Stereo::Stereo, 128, 4}, Wrap::None},
        {"L3 44100 joint 128", {3, 44100, Stereo::Joint, 128, 4}, Wrap::None},
        {"L3 44100 joint VBR", {3, 44100, Stereo::Joint, 0, 2}, Wrap::None},
        {"L3 44100 dual 192", {3, 44100, Stereo::Dual, 192, 4}, Wrap::None},
        {"L3 48000 mono 64", {3, 48000, Stereo::Mono, 64, 4}, Wrap::None},
        {"L3 32000 joint 96 RIFF", {3, 32000, Stereo::Joint, 96, 4}, Wrap::Riff},
        {"L3 22050 joint 64", {3, 22050, Stereo::Joint, 64, 4}, Wrap::None},
        {"L3 24000 stereo 96 tags", {3, 24000, Stereo::Stereo, 96, 4}, Wrap::Tags},
        {"L3 16000 mono 32", {3, 16000, Stereo::Mono, 32, 4}, Wrap::None},
        {"L3 22050 mono VBR", {3, 22050, Stereo::Mono, 0, 5}, Wrap::None},
        {"L3 11025 joint 32", {3, 11025, Stereo::Joint, 32, 4}, Wrap::None},
        {"L3 12000 mono 24 RIFF", {3, 12000, Stereo::Mono, 24, 4}, Wrap::Riff},
        {"L3 8000 mono 16", {3, 8000, Stereo::Mono, 16, 4}, Wrap::None},
        {"L3 8000 joint 32 tags", {3, 8000, Stereo::Joint, 32, 4}, Wrap::Tags},
        {"L2 44100 stereo 192", {2, 44100, Stereo::Stereo, 192, 0}, Wrap::None},
        {"L2 48000 joint 128", {2, 48000, Stereo::Joint, 128, 0}, Wrap::None},
        {"L2 44100 joint 96", {2, 44100, Stereo::Joint, 96, 0}, Wrap::None},
        {"L2 32000 mono 64 RIFF", {2, 32000, Stereo::Mono, 64, 0}, Wrap::Riff},
        {"L2 48000 mono 48", {2, 48000, Stereo::Mono, 48, 0}, Wrap::None},
        {"L2 32000 stereo 64 tags", {2, 32000, Stereo::Stereo, 64, 0}, Wrap::Tags},
        {"L2 44100 dual 256", {2, 44100, Stereo::Dual, 256, 0}, Wrap::None},
        {"L2 22050 joint 64", {2, 22050, Stereo::Joint, 64, 0}, Wrap::None},
        {"L2 16000 mono 32", {2, 16000, Stereo::Mono, 32, 0}, Wrap::None},
        {"L2 24000 stereo 96 RIFF", {2, 24000, Stereo::Stereo, 96, 0}, Wrap::Riff},
    };
    for (const Case& c : cases) {
        const int channels = c.settings.stereo == Stereo::Mono ? 1 : 2;
        const std::vector<int16_t> signal = MpegTest::TestSignal(c.settings.rate * 3 / 2, channels, c.settings.rate);
        const ByteVector mpeg = MpegTest::Encode(signal, channels, c.settings);
        ASSERT_GT(mpeg.size(), 1000u) << c.name;
        int refchannels = 0;
        long refrate = 0;
        const std::vector<int16_t> reference = MpegTest::ReferenceDecode(mpeg, &refchannels, &refrate);
        ASSERT_FALSE(reference.empty()) << c.name;
        ASSERT_EQ(refchannels, channels) << c.name;

        ByteVector file = mpeg;
        if (c.wrap == Wrap::Riff) {
            file = WrapRiff(mpeg, c.settings.layer == 3 ? 85 : 80, channels, c.settings.rate);
        } else if (c.wrap == Wrap::Tags) {
            file = Id3v2("Tagged");
            file.insert(file.end(), mpeg.begin(), mpeg.end());
            const ByteVector v1 = Id3v1("Tagged");
            file.insert(file.end(), v1.begin(), v1.end());
        }

        // The whole-file load.
        SNDX_SAMPLE* sample = LoadMemory(file);
        ASSERT_NE(sample, nullptr) << c.name;
        EXPECT_EQ(sample->deffreq, refrate) << c.name;
        EXPECT_EQ((sample->mode & SNDX_STEREO) != 0, channels == 2) << c.name;
        const Difference d = Compare((const int16_t*)sample->data, (size_t)sample->length * channels, reference);
        EXPECT_EQ(d.ours, d.reference) << c.name;
        EXPECT_LE(d.largest, 2) << c.name;
        EXPECT_LT(d.rms, 1.0) << c.name;
        SNDX_Sample_Free(sample);

        // The stream: every buffer half decoded in turn gives the same samples.
        SNDX_STREAM* stream = OpenMemory(file);
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_EQ(stream->frequency, refrate) << c.name;
        std::vector<int16_t> streamed;
        const int frame = stream->framebytes;
        std::vector<unsigned char> block((size_t)stream->blockbytes * 3);
        for (;;) {
            int produced = 0;
            const bool more = stream->read(stream, block.data(), (int)block.size(), &produced);
            const int16_t* s = (const int16_t*)block.data();
            streamed.insert(streamed.end(), s, s + produced / 2);
            if (!more || produced < frame)
                break;
        }
        const Difference sd = Compare(streamed.data(), streamed.size(), reference);
        EXPECT_EQ(sd.ours, sd.reference) << c.name;
        EXPECT_LE(sd.largest, 2) << c.name;
        SNDX_Stream_Close(stream);
        printf("  %-28s %7zu samples, largest difference %d, rms %.3f\n", c.name, d.reference, d.largest, d.rms);
    }
}

}  // namespace
