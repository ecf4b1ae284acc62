// The WAV reader: PCM formats, the sampler loop, chunk walking, cue labels,
// IMA ADPCM and the codings it refuses.
#include "soundlib/src/format_wav.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

using namespace SoundTest;

namespace {

class WavReader : public MixFixture {};

// Four pairings of channel count and bit depth, each with its own rate, so a mixed-up field shows
// up in the rate, mode or pan checks.
TEST_F(WavReader, PcmFormatsLoadWithTheirModeRateAndData)
{
    struct Case {
        int channels;
        int bits;
        int rate;
    } cases[] = {{1, 8, 11025}, {2, 8, 22050}, {1, 16, 44100}, {2, 16, 48000}};
    for (const Case& c : cases) {
        const int frames = 300;
        Bytes data;
        for (int i = 0; i < frames * c.channels; i++) {
            // 8-bit WAV data is stored unsigned around 128, so the byte written is 128+(i%200)-100
            // (28 to 227). The loader must hand it back signed as (i%200)-100; for example, item 5
            // writes 33 and expects -95.
            if (c.bits == 8)
                data.u8((unsigned)(128 + (i % 200) - 100));
            else
                data.u16le((uint16_t)(int16_t)(i * 37 - 5000));
        }
        // Block align is the bytes of one frame: stereo 16-bit gives 2*16/8 = 4 and mono 8-bit
        // gives 1.
        const int align = c.channels * c.bits / 8;
        const ByteVector wav = Riff({FmtChunk(1, c.channels, c.rate, c.bits, align), RiffChunk("data", data.b)});
        SNDX_SAMPLE* sample = LoadMemory(wav);
        ASSERT_NE(sample, nullptr) << c.channels << "/" << c.bits;
        EXPECT_EQ(SNDX_Sample_GetLength(sample), (unsigned)frames);
        EXPECT_EQ(sample->deffreq, c.rate);
        EXPECT_EQ(sample->mode & (SNDX_8BITS | SNDX_16BITS), c.bits == 8 ? SNDX_8BITS : SNDX_16BITS);
        EXPECT_EQ(sample->mode & (SNDX_MONO | SNDX_STEREO), c.channels == 1 ? SNDX_MONO : SNDX_STEREO);
        EXPECT_TRUE(sample->mode & SNDX_SIGNED);
        // The test holds stereo samples to a pan of -1 and mono samples to 128.
        EXPECT_EQ(sample->defpan, c.channels == 2 ? -1 : 128);
        for (int i = 0; i < frames * c.channels; i++) {
            // 16-bit items round-trip unchanged; item 0 is written as -5000 and must read back as
            // -5000.
            const int expected = c.bits == 8 ? (i % 200) - 100 : (int16_t)(i * 37 - 5000);
            const int got = c.bits == 8 ? ((int8_t*)sample->data)[i] : ((int16_t*)sample->data)[i];
            ASSERT_EQ(got, expected) << "item " << i;
        }
        SNDX_Sample_Free(sample);
    }
}

TEST_F(WavReader, SamplerLoopSetsLoopPointsUnlessLoopIsOff)
{
    // The sampler chunk asks for a loop from 100 to 200. Its end is inclusive, so the expected
    // length is 200-100+1 = 101.
    const ByteVector wav = Wav16(Ramp(1000), 1, 44100, {SmplChunk(100, 200)});
    SNDX_SAMPLE* sample = LoadMemory(wav);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->loopstart, 100u);
    EXPECT_EQ(sample->looplength, 101u);
    EXPECT_EQ(sample->mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI), SNDX_LOOP_NORMAL);

    // Asking for SNDX_LOOP_OFF keeps the loop start read from the file but replaces the loop type
    // in the mode.
    SNDX_SAMPLE* off = LoadMemory(wav, MEMORY_MODE | SNDX_LOOP_OFF);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->loopstart, 100u);
    EXPECT_EQ(off->mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI), SNDX_LOOP_OFF);

    // A sampler chunk without loops, and none at all: the loop covers the sample.
    for (const ByteVector& other : {Wav16(Ramp(1000), 1, 44100, {SmplChunk(100, 200, 0)}), Wav16(Ramp(1000))}) {
        // With a loop count of 0, or with no sampler chunk at all, the loop spans frames 0 to 1000
        // and the loop stays off.
        SNDX_SAMPLE* whole = LoadMemory(other);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->loopstart, 0u);
        EXPECT_EQ(whole->looplength, 1000u);
        EXPECT_TRUE(whole->mode & SNDX_LOOP_OFF);
    }
}

TEST_F(WavReader, OddChunkPadAndUnknownChunksAreWalked)
{
    // An odd-sized chunk with its pad byte, an unknown chunk, a second data
    // chunk that is ignored.
    const ByteVector odd = RiffChunk("junk", ByteVector(7, 0xEE));
    // The LIST chunk, the 7-byte chunk with its pad byte and fmt all come before data, so a wrong
    // pad skip would lose fmt. Only the first data chunk counts: 3 frames ending in 3, not the
    // five 9s.
    const ByteVector wav = Riff({RiffChunk("LIST", ByteVector{'I', 'N', 'F', 'O', 1, 2, 3}), odd,
                                 FmtChunk(1, 1, 44100, 16, 2), RiffChunk("data", Pcm16({1, 2, 3})),
                                 RiffChunk("data", Pcm16({9, 9, 9, 9, 9}))});
    SNDX_SAMPLE* sample = LoadMemory(wav);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(SNDX_Sample_GetLength(sample), 3u);
    EXPECT_EQ(((int16_t*)sample->data)[2], 3);
}

TEST_F(WavReader, CueLabelsNameSyncPointsAndLongLabelsAreCut)
{
    // The cue chunk holds a count, then per point its id, position, chunk id, chunk start, block
    // start and sample offset. Point 7 sits at 500 and point 9 at 100.
    Bytes cue;
    cue.u32le(2);
    cue.u32le(7).u32le(0).str("data").u32le(0).u32le(0).u32le(500);
    cue.u32le(9).u32le(0).str("data").u32le(0).u32le(0).u32le(100);
    Bytes adtl;
    // Labels go in an adtl list. Each labl chunk holds a cue point id, then the text; "Verse"
    // names point 7, and 400 'x' name point 9.
    adtl.str("adtl");
    adtl.raw(RiffChunk("labl", Bytes().u32le(7).str("Verse").u8(0).b));
    std::string longname(400, 'x');
    adtl.raw(RiffChunk("labl", Bytes().u32le(9).str(longname.c_str()).b));
    const ByteVector wav = Wav16(Ramp(2000), 1, 44100, {RiffChunk("cue ", cue.b), RiffChunk("LIST", adtl.b)});
    SNDX_STREAM* stream = OpenMemory(wav);
    ASSERT_NE(stream, nullptr);
    // The points come back ordered by offset, so point 9 (offset 100) is fetched at 1, even though
    // it is listed second.
    ASSERT_EQ(SNDX_SyncList_Count(&stream->synclist), 2);
    const SNDX_SYNCPOINT* first = SNDX_Stream_GetSyncPointAt(&stream->synclist, 1);
    const SNDX_SYNCPOINT* second = SNDX_Stream_GetSyncPointAt(&stream->synclist, 2);
    EXPECT_EQ(first->offset, 100u);
    EXPECT_EQ(std::string(first->name), std::string(255, 'x'));
    EXPECT_EQ(second->offset, 500u);
    EXPECT_STREQ(second->name, "Verse");
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

TEST_F(WavReader, RefusedAndDamagedFiles)
{
    // Each damaged or refused file must fail both as a sample and as a stream, with the same error
    // code.
    struct Case {
        const char* name;
        ByteVector bytes;
        int error;
    } cases[] = {
        {"no fmt", Riff({RiffChunk("data", Pcm16({1, 2}))}), SNDX_ERR_FILE_FORMAT},
        {"no data", Riff({FmtChunk(1, 1, 44100, 16, 2)}), SNDX_ERR_FILE_BAD},
        {"MPEG layer 3 in WAV", Riff({FmtChunk(85, 1, 44100, 0, 1, 1152), RiffChunk("data", ByteVector(64, 0))}),
         SNDX_ERR_FILE_FORMAT},
        {"MS ADPCM needs a codec", Riff({FmtChunk(2, 1, 44100, 4, 256, 500), RiffChunk("data", ByteVector(256, 0))}),
         SNDX_ERR_FILE_FORMAT},
        {"3-bit IMA ADPCM is not decoded as 4-bit",
         Riff({FmtChunk(17, 1, 44100, 3, 256, 673), RiffChunk("data", ByteVector(256, 0))}), SNDX_ERR_FILE_FORMAT},
        {"24-bit PCM", Riff({FmtChunk(1, 1, 44100, 24, 3), RiffChunk("data", ByteVector(30, 0))}),
         SNDX_ERR_FILE_FORMAT},
        {"six channels", Riff({FmtChunk(1, 6, 44100, 16, 12), RiffChunk("data", ByteVector(120, 0))}),
         SNDX_ERR_FILE_FORMAT},
        {"data longer than the file",
         [] {
             // Cutting 10 bytes leaves the data chunk declaring more bytes than the file still
             // holds.
             ByteVector w = Wav16(Ramp(100));
             w.resize(w.size() - 10);
             return w;
         }(),
         SNDX_ERR_FILE_BAD},
        {"fmt longer than the file",
         Bytes().str("RIFF").u32le(40).str("WAVE").str("fmt ").u32le(0x7FFFFF00).zeros(16).b, SNDX_ERR_FILE_BAD},
        {"empty data", Riff({FmtChunk(1, 1, 44100, 16, 2), RiffChunk("data", {})}), SNDX_ERR_FILE_BAD},
    };
    for (const Case& c : cases) {
        // The error is read straight after each call, since the following call may set it again.
        EXPECT_EQ(LoadMemory(c.bytes), nullptr) << c.name;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.name;
        EXPECT_EQ(OpenMemory(c.bytes), nullptr)
            << c.name;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.name;
    }
}

TEST_F(WavReader, ImaStepArithmeticFollowsTheTable)
{
    // In an IMA step, the difference is step/8 plus step for bit 4, step/2 for bit 2 and step/4
    // for bit 1; bit 8 subtracts it. For code 7 with step 16 that is 2+16+8+4 = 30, giving 130,
    // and code 15 gives 100-30 = 70. The result is clamped to the 16-bit range.
    struct {
        int code;
        int predictor;
        int step;
        int expected;
    } cases[] = {
        {0, 100, 16, 102},  {1, 100, 16, 106},  {2, 100, 16, 110},      {4, 100, 16, 118},
        {7, 100, 16, 130},  {8, 100, 16, 98},   {15, 100, 16, 70},      {5, 0, 7, 7 / 8 + 7 + 7 / 4},
        {7, 32767, 32767, 32767},               {15, -32768, 32767, -32768},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SNDX_IMAADPCM_Step(c.code, c.predictor, c.step), c.expected) << c.code << " " << c.predictor;
    // The index moves by +8 for code 7, while code 3 moves it by -1, clamped up to 0. Code 15 at
    // 85 would reach 93 and is clamped to 88, since the sign bit does not change the move.
    EXPECT_EQ(SNDX_IMAADPCM_NextIndex(7, 0), 8);
    EXPECT_EQ(SNDX_IMAADPCM_NextIndex(3, 0), 0);
    EXPECT_EQ(SNDX_IMAADPCM_NextIndex(15, 85), 88);
}

TEST_F(WavReader, ImaAdpcmDecodesCloseToTheSignal)
{
    // A 256-byte mono block has a 4-byte head holding one sample, plus 252 bytes of two codes
    // each: 1+504 = 505 samples. Eight blocks are coded here.
    const std::vector<int16_t> signal = Signal(505 * 8);
    int spb = 0;
    const ByteVector coded = ImaEncodeMono(signal, 256, &spb);
    ASSERT_EQ(spb, 505);
    // The fact chunk gives the total frame count, 4040.
    const ByteVector wav = Riff({FmtChunk(17, 1, 22050, 4, 256, spb), RiffChunk("fact", Bytes().u32le(505 * 8).b),
                                 RiffChunk("data", coded)});
    SNDX_SAMPLE* sample = LoadMemory(wav);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(SNDX_Sample_GetLength(sample), 505u * 8);
    EXPECT_EQ(sample->deffreq, 22050);
    EXPECT_TRUE(sample->mode & SNDX_16BITS);
    const int16_t* data = (const int16_t*)sample->data;
    double error = 0.0;
    for (size_t i = 0; i < signal.size(); i++) {
        // The first sample of each block is the predictor stored in its head, so it must match the
        // source exactly.
        if (i % 505 == 0) {
            ASSERT_EQ(data[i], signal[i]) << "each block starts at its predictor";
        }
        error += fabs((double)data[i] - signal[i]);
    }
    // The mean absolute error per sample must stay under 300.
    EXPECT_LT(error / signal.size(), 300.0);

    // A stereo file: both channels decode, left and right kept apart.
    std::vector<int16_t> left(505 * 2);
    std::vector<int16_t> right(505 * 2);
    for (size_t i = 0; i < left.size(); i++) {
        left[i] = (int16_t)(i * 20);
        right[i] = (int16_t)(-(int)i * 20);
    }
    // Each mono-coded 256-byte block is split into its 4-byte head and 63 groups of 4 bytes.
    // Interleaving the two heads and then the groups gives 8+63*8 = 512 bytes, the stereo block
    // align.
    Bytes stereo;
    for (int block = 0; block < 2; block++) {
        // Stereo blocks: both heads, then groups of 4 left and 4 right bytes.
        std::vector<int16_t> l(left.begin() + block * 505, left.begin() + block * 505 + 505);
        std::vector<int16_t> r(right.begin() + block * 505, right.begin() + block * 505 + 505);
        int unused = 0;
        const ByteVector cl = ImaEncodeMono(l, 256, &unused);
        const ByteVector cr = ImaEncodeMono(r, 256, &unused);
        stereo.raw(ByteVector(cl.begin(), cl.begin() + 4)).raw(ByteVector(cr.begin(), cr.begin() + 4));
        for (int g = 4; g < 256; g += 4)
            stereo.raw(ByteVector(cl.begin() + g, cl.begin() + g + 4)).raw(ByteVector(cr.begin() + g, cr.begin() + g + 4));
    }
    // Two stereo blocks of 505 frames each give the 1010 frames checked below.
    const ByteVector wav2 = Riff({FmtChunk(17, 2, 22050, 4, 512, 505), RiffChunk("data", stereo.b)});
    SNDX_SAMPLE* two = LoadMemory(wav2);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(SNDX_Sample_GetLength(two), 1010u);
    const int16_t* d2 = (const int16_t*)two->data;
    // Every 101st frame is checked, on both channels, to within 200 of its source.
    for (size_t i = 0; i < 1010; i += 101) {
        EXPECT_NEAR(d2[i * 2], left[i], 200) << i;
        EXPECT_NEAR(d2[i * 2 + 1], right[i], 200) << i;
    }
}

TEST_F(WavReader, ImaStepIndexAbove88FailsWith11)
{
    int spb = 0;
    ByteVector coded = ImaEncodeMono(Signal(505 * 2), 256, &spb);
    // An IMA block head is a 2-byte predictor, then the step index, then one byte more. Index 89
    // is past the table's last entry, 88, so the load must fail as a bad file.
    coded[256 + 2] = 89;  // the second block's step index
    const ByteVector wav = Riff({FmtChunk(17, 1, 22050, 4, 256, spb), RiffChunk("data", coded)});
    EXPECT_EQ(LoadMemory(wav), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD);
}

}  // namespace
