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

// Result of Compare: both lengths in samples, the largest absolute difference and the root mean
// square difference over the common part.
struct Difference {
    size_t ours;
    size_t reference;
    int largest;
    double rms;
};

// Differences are taken only over the shorter length, so callers check the two sizes separately;
// with no common samples rms is 0. Example: differences 1, 0 and 2 give largest 2 and rms
// sqrt(5/3), about 1.29.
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

// An ID3v2.3 tag holding one TIT2 frame with the title.
ByteVector TitleId3v2(const char* title)
{
    Bytes frame;
    // Frame: id, a plain big-endian size counting the encoding byte and the text, two flag bytes,
    // encoding 0, then the text; for "Tagged" the size is 7 and the frame 17 bytes.
    frame.str("TIT2").u32be((unsigned)strlen(title) + 1).u16be(0).u8(0).str(title);
    Bytes tag;
    const unsigned size = (unsigned)frame.b.size();
    tag.str("ID3").u8(3).u8(0).u8(0);
    // The tag size is written seven bits per byte, so no size byte has its top bit set; 17 gives
    // bytes 0, 0, 0, 17.
    tag.u8((size >> 21) & 0x7F).u8((size >> 14) & 0x7F).u8((size >> 7) & 0x7F).u8(size & 0x7F);
    tag.raw(frame.b);
    return tag.b;
}

ByteVector TitleId3v1(const char* title)
{
    Bytes tag;
    // With every fixed field written at its given width, the tag is 3 + 30 + 30 + 30 + 4 + 30 + 1
    // = 128 bytes, the last byte being the genre.
    tag.str("TAG").fixed(title, 30).fixed("Artist", 30).fixed("Album", 30).fixed("2001", 4).fixed("", 30).u8(0);
    return tag.b;
}

// Frame data inside a RIFF WAVE file with an MPEG format tag.
ByteVector WrapRiff(const ByteVector& mpeg, int tag, int channels, int rate)
{
    return Riff({FmtChunk(tag, channels, rate, 0, 1, 0), RiffChunk("data", mpeg)});
}

// None is the bare frame data, Riff the data inside a RIFF file, and Tags an ID3v2 tag before the
// frames with an ID3v1 tag after them.
enum class Wrap { None, Riff, Tags };

struct Case {
    const char* name;
    EncodeSettings settings;
    Wrap wrap;
};

class MpegReader : public MixFixture {};

TEST_F(MpegReader, DecodesLikeLibmpg123)
{
    // Layer III is tried at all nine rates; layer II only at those it accepts here. The fifth
    // field, vbrquality, is unused by layer II and by fixed bitrates.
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
        // One and a half seconds: rate * 3 / 2 frames, 66150 at 44100 Hz.
        const std::vector<int16_t> signal = MpegTest::TestSignal(c.settings.rate * 3 / 2, channels, c.settings.rate);
        const ByteVector mpeg = MpegTest::Encode(signal, channels, c.settings);
        // An empty or tiny result means the encoder refused the settings, so the case stops before
        // decoding.
        ASSERT_GT(mpeg.size(), 1000u) << c.name;
        int refchannels = 0;
        long refrate = 0;
        const std::vector<int16_t> reference = MpegTest::ReferenceDecode(mpeg, &refchannels, &refrate);
        ASSERT_FALSE(reference.empty()) << c.name;
        ASSERT_EQ(refchannels, channels) << c.name;

        ByteVector file = mpeg;
        if (c.wrap == Wrap::Riff) {
            // Layer III files get format tag 85, layer II files tag 80.
            file = WrapRiff(mpeg, c.settings.layer == 3 ? 85 : 80, channels, c.settings.rate);
        } else if (c.wrap == Wrap::Tags) {
            // The reader has to step over the leading ID3v2 tag and stop before the trailing ID3v1
            // one to match the reference count.
            file = TitleId3v2("Tagged");
            file.insert(file.end(), mpeg.begin(), mpeg.end());
            const ByteVector v1 = TitleId3v1("Tagged");
            file.insert(file.end(), v1.begin(), v1.end());
        }

        // The whole-file load.
        SNDX_SAMPLE* sample = LoadMemory(file);
        ASSERT_NE(sample, nullptr) << c.name;
        EXPECT_EQ(sample->deffreq, refrate) << c.name;
        EXPECT_EQ((sample->mode & SNDX_STEREO) != 0, channels == 2) << c.name;
        // sample->length counts frames, so it is multiplied by channels to compare interleaved
        // samples.
        const Difference d = Compare((const int16_t*)sample->data, (size_t)sample->length * channels, reference);
        // Equal lengths hold because neither side trims the encoder's delay or padding.
        EXPECT_EQ(d.ours, d.reference) << c.name;
        EXPECT_LE(d.largest, 2) << c.name;
        EXPECT_LT(d.rms, 1.0) << c.name;
        SNDX_Sample_Free(sample);

        // The stream: every buffer half decoded in turn gives the same samples.
        SNDX_STREAM* stream = OpenMemory(file);
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_EQ(stream->frequency, refrate) << c.name;
        std::vector<int16_t> streamed;
        // A read giving fewer bytes than framebytes is taken as the end.
        const int frame = stream->framebytes;
        // Three times blockbytes per read, so each read spans more than one block of the stream.
        std::vector<unsigned char> block((size_t)stream->blockbytes * 3);
        for (;;) {
            int produced = 0;
            const bool more = stream->read(stream, block.data(), (int)block.size(), &produced);
            const int16_t* s = (const int16_t*)block.data();
            // produced is in bytes; produced / 2 samples are kept, including from the last read.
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

namespace {

// A silent MPEG-1 layer III frame (all side information zero):
// 128 kbit/s, 44100 Hz, stereo or mono, no padding: 413 body bytes.
ByteVector SilentFrame(bool mono = false)
{
    ByteVector frame = {0xFF, 0xFB, 0x90, (uint8_t)(mono ? 0xC0 : 0x00)};
    // Four header bytes plus 413 zero body bytes, 417 bytes in all.
    frame.resize(4 + 413, 0);
    return frame;
}

// count silent frames back to back; six frames are 2502 bytes.
ByteVector MpegFrames(int count, bool mono = false)
{
    ByteVector out;
    for (int i = 0; i < count; i++) {
        const ByteVector f = SilentFrame(mono);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// One header and what DecodeHeader must report for it; when valid is 0 the other fields are not
// checked.
struct HeaderCase {
    uint8_t bytes[4];
    int valid;
    int frequency;
    int channels;
    int body;
};

TEST(MpegHeader, DecodesTheStandardsFields)
{
    const HeaderCase cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 1, 44100, 2, 413},  // MPEG-1 L3 128 kbit/s
        {{0xFF, 0xFB, 0x92, 0xC0}, 1, 44100, 1, 414},  // padded, mono
        {{0xFF, 0xF3, 0x90, 0x00}, 1, 22050, 2, 257},  // MPEG-2 L3 80 kbit/s
        {{0xFF, 0xE3, 0x18, 0xC0}, 1, 8000, 1, 68},    // MPEG 2.5 L3 8 kbit/s
        {{0xFF, 0xFD, 0xC4, 0x00}, 1, 48000, 2, 764},  // MPEG-1 L2 256 kbit/s
        {{0xFF, 0xFF, 0x90, 0x00}, 0, 0, 0, 0},        // layer I
        {{0xFF, 0xF9, 0x90, 0x00}, 0, 0, 0, 0},        // reserved layer
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 0, 0, 0},        // free format
        {{0xFF, 0xFB, 0xF0, 0x00}, 0, 0, 0, 0},        // bitrate index 15
        {{0xFF, 0xFB, 0x9C, 0x00}, 0, 0, 0, 0},        // reserved rate
        {{0xFF, 0xEB, 0x90, 0x00}, 0, 0, 0, 0},        // reserved version
        {{0xFF, 0xE5, 0xE8, 0x00}, 0, 0, 0, 0},        // MPEG 2.5 L2 160 kbit/s at 8000 Hz: 2876 body bytes
        {{0xFF, 0x7B, 0x90, 0x00}, 0, 0, 0, 0},        // no sync
    };
    for (const HeaderCase& c : cases) {
        // Each case gets a new state, since a state keeps the layer of the first header it
        // accepts, as the end of this test shows.
        SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
        ASSERT_NE(state, nullptr);
        int frequency = 0;
        int channels = 0;
        int body = 0;
        const int valid = SNDX_MPEG_DecodeHeader(state, c.bytes, &frequency, &channels, &body);
        // On a failure the second and third header bytes are printed in hex to name the case.
        EXPECT_EQ(valid, c.valid) << std::hex << (int)c.bytes[1] << (int)c.bytes[2];
        if (c.valid) {
            EXPECT_EQ(frequency, c.frequency);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(body, c.body);
        }
        SNDX_MPEG_FreeState(state);
    }
    // The first accepted header locks its layer.
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    const uint8_t layer3[4] = {0xFF, 0xFB, 0x90, 0x00};
    const uint8_t layer2[4] = {0xFF, 0xFD, 0xC4, 0x00};
    // The output pointers may be null when only validity is wanted.
    EXPECT_EQ(SNDX_MPEG_DecodeHeader(state, layer3, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(SNDX_MPEG_DecodeHeader(state, layer2, nullptr, nullptr, nullptr), 0);
    // Clearing the lock lets the state take a header of the other layer.
    SNDX_MPEG_ClearLayerLock(state);
    EXPECT_EQ(SNDX_MPEG_DecodeHeader(state, layer2, nullptr, nullptr, nullptr), 1);
    SNDX_MPEG_FreeState(state);
}

// The AVX routines and the SSE ones sum in the same order: a file decodes
// to the same samples either way.
TEST_F(MpegReader, TheVectorRoutinesOfEveryWidthGiveTheSameSamples)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(44100 / 2, 2, 44100);
    for (const EncodeSettings& settings :
         {EncodeSettings{3, 44100, Stereo::Joint, 128, 4}, EncodeSettings{2, 44100, Stereo::Stereo, 192, 4},
          EncodeSettings{3, 22050, Stereo::Mono, 32, 4}}) {
        // For the mono case the stereo signal is read as one channel: 44100 samples, two seconds
        // at 22050 Hz.
        const ByteVector mpeg = MpegTest::Encode(signal, settings.stereo == Stereo::Mono ? 1 : 2, settings);
        std::vector<int16_t> decoded[2];
        for (int avx = 0; avx < 2; avx++) {
            MPEG_SetAvx(avx == 1);
            SNDX_SAMPLE* sample = LoadMemory(mpeg);
            ASSERT_NE(sample, nullptr);
            void* p1;
            void* p2;
            unsigned l1, l2;
            // The whole sample is locked and only the first region, p1 and l1, is read.
            ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, SNDX_Sample_ByteLength(sample), &p1, &p2, &l1, &l2));
            decoded[avx].assign((const int16_t*)p1, (const int16_t*)p1 + l1 / 2);
            SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
            SNDX_Sample_Free(sample);
        }
        // The wider routines are switched back on, so the tests after this one run with them.
        MPEG_SetAvx(true);
        ASSERT_GT(decoded[0].size(), 20000u) << settings.layer;
        // Exact equality, not a tolerance: both widths must sum in the same order.
        EXPECT_TRUE(decoded[0] == decoded[1]) << settings.layer << " " << settings.rate;
    }
}

TEST(MpegSynthesis, ClipsInsteadOfWrapping)
{
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    ASSERT_NE(state, nullptr);
    float loud[32] = {};
    // Both channels are fed the same slot each call; out holds 32 samples per channel,
    // interleaved.
    loud[0] = 8.0f;  // eight times full scale in the lowest subband
    const float* slots[2] = {loud, loud};
    short out[64];
    int highest = -40000;
    int lowest = 40000;
    // Twenty-four slots give the filter time to fill, so the output reaches its steady, clipped
    // level.
    for (int slot = 0; slot < 24; slot++) {
        MPEG_Synthesize(state, slots, 2, out);
        for (short v : out) {
            highest = std::max(highest, (int)v);
            lowest = std::min(lowest, (int)v);
        }
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_GE(lowest, -32768);
    // Once the filter has settled, the whole block stays at the top.
    for (short v : out)
        EXPECT_EQ(v, 32767);
    SNDX_MPEG_FreeState(state);
}

class MpegFiles : public MixFixture {};

// The false header at byte 100 would put the next header at byte 517, which is still junk, so the
// search must go on to byte 700.
TEST_F(MpegFiles, FindsTheFirstFrameAfterJunkAndRefusesFalseSyncs)
{
    // Junk with a false header whose follower is not a header, then frames.
    ByteVector file(700, 0x11);
    const ByteVector fake = SilentFrame();
    std::copy(fake.begin(), fake.begin() + 4, file.begin() + 100);
    const ByteVector frames = MpegFrames(6);
    file.insert(file.end(), frames.begin(), frames.end());
    SNDX_SAMPLE* sample = LoadMemory(file);
    ASSERT_NE(sample, nullptr);
    // Six frames of 1152 samples each, 6912 frames; the false sync adds none.
    EXPECT_EQ(sample->length, 6u * 1152u);
    SNDX_Sample_Free(sample);

    SNDX_FILE* f = SNDX_File_Open(file.data(), SNDX_FILE_MEMORY, (int)file.size());
    unsigned mode = 0;
    int frequency = 0, datalength = 0, decoded = 0, fixed = 0, offset = 0, ms = 0;
    SNDX_MPEG_STATE* state = nullptr;
    ASSERT_TRUE(SNDX_MPEG_Open(f, &mode, &frequency, &datalength, &decoded, &state, &fixed, &offset, &ms, nullptr,
                               nullptr, nullptr));
    // offset is where the first accepted frame begins, just after the 700 junk bytes.
    EXPECT_EQ(offset, 700);
    EXPECT_EQ(fixed, 5000);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(mode & (SNDX_16BITS | SNDX_SIGNED | SNDX_STEREO), (unsigned)(SNDX_16BITS | SNDX_SIGNED | SNDX_STEREO));
    SNDX_MPEG_FreeState(state);
    SNDX_File_Close(f);

    // A first frame more than 4096 positions in is not looked for.
    ByteVector far(5000, 0x22);
    far.insert(far.end(), frames.begin(), frames.end());
    EXPECT_EQ(LoadMemory(far), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

TEST_F(MpegFiles, RefusesLayerOneAndOtherCodecsInRiff)
{
    ByteVector layer1;
    for (int i = 0; i < 8; i++) {
        // Headers the header test marks as layer I, each followed by 412 zero bytes.
        ByteVector frame = {0xFF, 0xFF, 0x90, 0x00};
        frame.resize(4 + 412, 0);
        layer1.insert(layer1.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(LoadMemory(layer1), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
    // The stream must refuse the file as the whole-file load does, with the same error.
    EXPECT_EQ(OpenMemory(layer1), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);

    // RIFF with tag 85 decodes from the data chunk; tag 1 is not this reader's.
    const ByteVector frames = MpegFrames(5, true);
    SNDX_SAMPLE* sample = LoadMemory(WrapRiff(frames, 85, 1, 44100));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length, 5u * 1152u);
    SNDX_Sample_Free(sample);
    // A plain 16-bit PCM WAV; calling the MPEG loader on it directly must fail with a format
    // error.
    const ByteVector pcm = Wav16(Signal(2000), 1, 44100);
    SNDX_FILE* f = SNDX_File_Open(pcm.data(), SNDX_FILE_MEMORY, (int)pcm.size());
    int error = 0;
    EXPECT_EQ(SNDX_MPEG_LoadSample(SNDX_FREE, f, MEMORY_MODE, &error), nullptr);
    EXPECT_EQ(error, SNDX_ERR_FILE_FORMAT);
    SNDX_File_Close(f);
}

TEST_F(MpegFiles, LowRateMonoFramesGiveHalfTheSamples)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(22050, 1, 22050);
    const ByteVector mpeg = MpegTest::Encode(signal, 1, {3, 22050, Stereo::Mono, 32, 4});
    SNDX_FILE* f = SNDX_File_Open(mpeg.data(), SNDX_FILE_MEMORY, (int)mpeg.size());
    // SNDX_MPEG_ACCURATE asks for the frame list to be built while opening.
    unsigned mode = SNDX_MPEG_ACCURATE;
    int frequency = 0, datalength = 0, decoded = 0, fixed = 0, offset = 0, ms = 0;
    SNDX_MPEG_STATE* state = nullptr;
    SNDX_MPEG_FRAMELIST list = {};
    ASSERT_TRUE(SNDX_MPEG_Open(f, &mode, &frequency, &datalength, &decoded, &state, &fixed, &offset, &ms, &list,
                               nullptr, nullptr));
    // framepcm and decoded work out as bytes of 16-bit output: at 22050 Hz mono a frame gives 576
    // samples, 1152 bytes, which is why the loaded sample has half as many samples as decoded.
    EXPECT_EQ(state->framepcm, 1152);
    EXPECT_GT(list.count, 30);
    EXPECT_EQ(decoded, list.count * 1152);
    // ms halves decoded to samples before dividing by the rate; 40 frames give 46080 bytes, 23040
    // samples, 1044 ms.
    EXPECT_EQ(ms, decoded / 2 * 1000 / 22050);
    SNDX_MPEG_FreeFrameList(&list);
    SNDX_MPEG_FreeState(state);
    SNDX_File_Close(f);
    SNDX_SAMPLE* sample = LoadMemory(mpeg);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length * 2, (unsigned)decoded);
    SNDX_Sample_Free(sample);
}

TEST_F(MpegFiles, TruncatedCorruptAndGarbageFilesEndCleanly)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(44100, 2, 44100);
    for (int layer : {2, 3}) {
        const ByteVector mpeg = MpegTest::Encode(signal, 2, {layer, 44100, Stereo::Joint, 128, 4});
        // Cut in the middle of a frame: the frames before it load.
        const ByteVector cut(mpeg.begin(), mpeg.begin() + (long)mpeg.size() / 2 + 77);
        SNDX_SAMPLE* sample = LoadMemory(cut);
        ASSERT_NE(sample, nullptr) << layer;
        EXPECT_GT(sample->length, 15000u);
        EXPECT_LT(sample->length, 30000u);
        SNDX_Sample_Free(sample);
        // Damaged bytes everywhere but the first frames: it decodes, bounded.
        ByteVector damaged = mpeg;
        unsigned seed = 7;
        // From byte 2000 on, every 97th byte is replaced, so the first frames stay intact and the
        // file is still found.
        for (size_t i = 2000; i < damaged.size(); i += 97) {
            seed = seed * 1103515245u + 12345u;
            damaged[i] = (uint8_t)(seed >> 16);
        }
        sample = LoadMemory(damaged);
        ASSERT_NE(sample, nullptr) << layer;
        SNDX_Sample_Free(sample);
        SNDX_STREAM* stream = OpenMemory(damaged);
        ASSERT_NE(stream, nullptr) << layer;
        std::vector<unsigned char> block((size_t)stream->blockbytes * 4);
        int produced = 0;
        int rounds = 0;
        // At most 1000 reads; reaching that many means the stream never reported its end.
        while (stream->read(stream, block.data(), (int)block.size(), &produced) && ++rounds < 1000) {
        }
        EXPECT_LT(rounds, 1000);
        SNDX_Stream_Close(stream);
    }
    // Bytes that hold no frame at all are not this reader's.
    ByteVector garbage(20000);
    unsigned seed = 99;
    for (auto& b : garbage) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    EXPECT_EQ(LoadMemory(garbage), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

// A file whose first frame holds the encoder's Xing/Info tag: that frame
// is decoded like any other, as one frame of silence before the music
// (libmpg123 leaves it out).
TEST_F(MpegFiles, TheInfoTagFrameDecodesAsOneFrameOfSilence)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(44100 / 2, 2, 44100);
    // Bitrate 0 makes it VBR, whose tag is the Xing form checked below.
    EncodeSettings settings{3, 44100, Stereo::Joint, 0, 4};
    settings.infotag = true;
    const ByteVector mpeg = MpegTest::Encode(signal, 2, settings);
    ASSERT_EQ(memcmp(mpeg.data() + 4 + 32, "Xing", 4), 0);
    const std::vector<int16_t> reference = MpegTest::ReferenceDecode(mpeg);
    SNDX_SAMPLE* sample = LoadMemory(mpeg);
    ASSERT_NE(sample, nullptr);
    // The reference leaves out the tag frame, so the reader has 1152 more frames than
    // reference.size() / 2.
    ASSERT_EQ(sample->length, reference.size() / 2 + 1152);
    void* p1;
    void* p2;
    unsigned l1, l2;
    // Four bytes per frame: two channels of 16 bits.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, (int)sample->length * 4, &p1, &p2, &l1, &l2));
    const int16_t* pcm = (const int16_t*)p1;
    for (int i = 0; i < 1152 * 2; i++)
        ASSERT_EQ(pcm[i], 0) << i;
    // The first 2304 samples are the silent tag frame; the music is compared after them.
    const Difference d = Compare(pcm + 1152 * 2, reference.size(), reference);
    EXPECT_LE(d.largest, 1);
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    SNDX_Sample_Free(sample);
}

// A false sync in junk or in a cut tail is not a frame, and a frame of
// another shape gives nothing: the whole-file load holds exactly what the
// stream of the same file plays, and no silence after it.
TEST_F(MpegFiles, ALoadedSampleIsWhatTheStreamDecodes)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(44100 / 2, 2, 44100);
    const ByteVector a = MpegTest::Encode(signal, 2, {3, 44100, Stereo::Joint, 128, 4});
    const ByteVector b = MpegTest::Encode(signal, 2, {2, 44100, Stereo::Joint, 192, 4});
    // Junk bytes with a frame header of a body that fits but is not
    // followed by another header.
    const auto junk = [](size_t bytes) {
        ByteVector j(bytes, 0x11);
        const uint8_t fake[4] = {0xFF, 0xFB, 0x90, 0x00};
        std::copy(fake, fake + 4, j.begin() + 20);
        return j;
    };
    const auto join = [](std::initializer_list<ByteVector> parts) {
        ByteVector out;
        for (const ByteVector& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const struct {
        const char* name;
        ByteVector file;
    } cases[] = {
        {"false sync in the tail", join({a, junk(20 + 4 + 413 + 30)})},
        {"false sync in junk mid-file", join({a, junk(700), a})},
        {"false sync in junk between layers", join({b, junk(1000), b})},
        {"tail cut inside a frame", ByteVector(a.begin(), a.end() - 100)},
        {"mono frames after stereo ones", join({a, MpegFrames(3, true)})},
    };
    for (const auto& c : cases) {
        SNDX_STREAM* stream = OpenMemory(c.file);
        ASSERT_NE(stream, nullptr) << c.name;
        std::vector<int16_t> played;
        std::vector<unsigned char> block((size_t)stream->blockbytes * 4);
        int produced = 0;
        // Reads go on until read returns false; the bytes of that last read are kept too.
        for (bool more = true; more;) {
            more = stream->read(stream, block.data(), (int)block.size(), &produced);
            played.insert(played.end(), (const int16_t*)block.data(), (const int16_t*)(block.data() + produced));
        }
        SNDX_Stream_Close(stream);
        // More than 44100 samples: at least one copy of the half-second stereo file.
        ASSERT_GT(played.size(), 44100u) << c.name;

        SNDX_SAMPLE* sample = LoadMemory(c.file);
        ASSERT_NE(sample, nullptr) << c.name;
        EXPECT_EQ(sample->length * 2, played.size()) << c.name;
        void* p1;
        void* p2;
        unsigned l1, l2;
        ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, (int)sample->length * 4, &p1, &p2, &l1, &l2));
        // The locked region and the played samples are compared over the shorter of the two.
        const size_t n = std::min((size_t)l1 / 2, played.size());
        EXPECT_TRUE(std::equal(played.begin(), played.begin() + (long)n, (const int16_t*)p1)) << c.name;
        SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
        SNDX_Sample_Free(sample);

        SNDX_FILE* f = SNDX_File_Open(c.file.data(), SNDX_FILE_MEMORY, (int)c.file.size());
        unsigned mode = SNDX_MPEG_ACCURATE;
        int frequency = 0, datalength = 0, decoded = 0, fixed = 0, offset = 0, ms = 0;
        SNDX_MPEG_STATE* state = nullptr;
        ASSERT_TRUE(SNDX_MPEG_Open(f, &mode, &frequency, &datalength, &decoded, &state, &fixed, &offset, &ms, nullptr,
                                   nullptr, nullptr));
        // The accurate length counts the same frames (a frame of another
        // shape is counted, as the decoder alone can tell it).
        if (c.name[0] != 'm') {
            // decoded is in bytes, two per played sample.
            EXPECT_EQ((size_t)decoded, played.size() * 2) << c.name;
        }
        SNDX_MPEG_FreeState(state);
        SNDX_File_Close(f);
    }
}

}  // namespace

namespace {

TEST_F(MpegFiles, AccurateStreamSeeksLandOnTheSameSamples)
{
    const std::vector<int16_t> signal = MpegTest::TestSignal(44100 * 2, 2, 44100);
    const ByteVector mpeg = MpegTest::Encode(signal, 2, {3, 44100, Stereo::Joint, 128, 4});
    const std::vector<int16_t> reference = MpegTest::ReferenceDecode(mpeg);
    // The same seeks without and with the frame table; only the accurate mode's samples are
    // checked.
    for (unsigned mode : {0u, (unsigned)SNDX_MPEG_ACCURATE}) {
        SNDX_STREAM* stream = OpenMemory(mpeg, MEMORY_MODE | mode);
        ASSERT_NE(stream, nullptr);
        // The second target lies before the first, so a backward seek is tried.
        for (unsigned target : {30000u, 5000u, 61234u}) {
            ASSERT_TRUE(stream->seek(stream, target));
            std::vector<unsigned char> block((size_t)stream->blockbytes * 8);
            int produced = 0;
            stream->read(stream, block.data(), (int)block.size(), &produced);
            // The first skipbytes bytes of the block lie before the target; the test steps past
            // them itself and clears the field.
            const int skip = stream->skipbytes;
            stream->skipbytes = 0;
            // 4000 bytes after the skip are needed for the 2000 samples compared.
            ASSERT_GT(produced, skip + 4000);
            const int16_t* got = (const int16_t*)(block.data() + skip);
            int largest = 0;
            for (int i = 0; i < 2000; i++)
                largest = std::max(largest, std::abs((int)got[i] - (int)reference[target * 2 + i]));
            // Without the frame table the position is estimated from the
            // average frame length: near the target, not on it.
            if (mode & SNDX_MPEG_ACCURATE) {
                EXPECT_LE(largest, 2) << target;
            }
        }
        SNDX_Stream_Close(stream);
    }
}

}  // namespace
