// Bad input for every reader: truncated, zero-length, lying sizes and
// random bytes end in a reader's error (or a valid object), never a crash.
// Runs under AddressSanitizer like every test.
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/MpegCodecs.h"
#include "tests/soundlib/ReaderFuzzInput.h"

#include <random>

using namespace SoundTest;

namespace {

// One valid input: the name is printed with every failed expectation and the bytes are the file
// the mutations start from.
struct Fixture {
    const char* name;
    ByteVector bytes;
};

// Builds one valid file for each reader path; the truncation and mutation tests derive all their
// bad inputs from this list, so a format added here gets that coverage as well.
std::vector<Fixture> ValidFiles()
{
    Bytes cue;
    cue.u32le(1).u32le(1).u32le(0).str("data").u32le(0).u32le(0).u32le(10);
    Bytes adtl;
    adtl.str("adtl").raw(RiffChunk("labl", Bytes().u32le(1).str("cue").u8(0).b));
    int spb = 0;
    // The encoder reports its samples per block through spb, and FmtChunk repeats it so the header
    // agrees with the 256-byte blocks.
    const ByteVector ima = ImaEncodeMono(Signal(505 * 2), 256, &spb);
    Bytes mark;
    mark.u16be(1).u16be(1).u32be(5).u8(2).str("ab").u8(0);
    Bytes bank;
    bank.str("SXB3").u32le(1).u32le(64).u32le(0).u32le(0x30000).u32le(0);
    bank.u16le(64).fixed("s", 30).u32le(100).u32le(200).u32le(0).u32le(0).u32le(0x110 | 0x20).u32le(8000);
    bank.u16le(255).u16le(128).u16le(1).u16le(1).raw(Pcm16(Ramp(100)));
    Bytes id3;
    // The ID3v2 size is 17: a 10-byte TIT2 frame header (id, size, flags) plus 7 bytes of frame
    // body (one encoding byte and the six characters of the title).
    id3.str("ID3").u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).u8(17).str("TIT2").u32be(7).u16be(0).u8(0).str("Title!");
    Bytes tagged;
    // An ID3v2 tag before the WAV and a 128-byte ID3v1 tag ("TAG" plus 125 zeros) after it, so
    // readers must skip both ends.
    tagged.raw(id3.b).raw(Wav16(Ramp(200))).str("TAG").zeros(125);
    return {
        {"WAV 16-bit with loop, cue and label",
         Wav16(Ramp(300), 1, 44100, {SmplChunk(10, 200), RiffChunk("cue ", cue.b), RiffChunk("LIST", adtl.b)})},
        {"WAV 8-bit stereo", Riff({FmtChunk(1, 2, 8000, 8, 2), RiffChunk("data", ByteVector(400, 0x90))})},
        {"WAV IMA ADPCM", Riff({FmtChunk(17, 1, 22050, 4, 256, spb), RiffChunk("data", ima)})},
        {"AIFF with markers and loop",
         Aiff(AiffPcm16(Ramp(300)), 1, 16, 22050, 300,
              {AiffChunk("MARK", mark.b), AiffChunk("INST", Bytes().zeros(10).u16be(1).u16be(1).zeros(6).b)})},
        {"sample bank", bank.b},
        {"tagged WAV", tagged.b},
        {"Ogg Vorbis", EncodeOgg(Signal(8000), 1, 8000, {"TITLE=t"})},
        {"MPEG layer II", MpegTest::Encode(Signal(1600, 1, 16000), 1, {2, 16000, MpegTest::Stereo::Mono, 32, 0})},
        {"MPEG layer III in RIFF",
         Riff({FmtChunk(85, 1, 8000, 0, 1, 0),
               RiffChunk("data", MpegTest::Encode(Signal(1000, 1, 8000), 1, {3, 8000, MpegTest::Stereo::Mono, 16, 4}))})},
    };
}

class ReaderRobustness : public MixFixture {};

TEST_F(ReaderRobustness, ValidFixturesLoad)
{
    for (const Fixture& f : ValidFiles()) {
        // Each fixture must load as a sample on its own before it is fed to every reader, and
        // FeedReaders must then report only readers' errors.
        SNDX_SAMPLE* sample = LoadMemory(f.bytes);
        EXPECT_NE(sample, nullptr) << f.name;
        // Runs even when the load failed; SNDX_Sample_Free(nullptr) is accepted, as the free test
        // also checks.
        SNDX_Sample_Free(sample);
        EXPECT_TRUE(FeedReaders(f.bytes.data(), f.bytes.size())) << f.name;
    }
}

TEST_F(ReaderRobustness, TruncatedFilesEndInAReaderError)
{
    for (const Fixture& f : ValidFiles()) {
        // Every prefix of the first 300 bytes, then larger steps.
        for (size_t n = 0; n < f.bytes.size(); n += n < 300 ? 1 : 97) {
            // The first n bytes; at n = 0 the copy is empty.
            ByteVector cut(f.bytes.begin(), f.bytes.begin() + (long)n);
            // Gives the copy storage even at n = 0, so data() is a real allocation rather than
            // possibly null.
            cut.reserve(cut.size() + 1);
            EXPECT_TRUE(FeedReaders(cut.data(), cut.size())) << f.name << " cut at " << n;
        }
    }
}

TEST_F(ReaderRobustness, LyingSizesAndRandomBytes)
{
    // A fixed seed makes every run mutate the same bytes, so a failure can be repeated.
    std::mt19937 random(20240611u);
    for (const Fixture& f : ValidFiles()) {
        // Each 32-bit field in the first 200 bytes set to huge, zero and
        // off-by-one values in turn.
        for (size_t at = 0; at + 4 <= f.bytes.size() && at < 200; at += 2) {
            // All ones, the largest signed value, zero, the sign bit alone and one in each 16-bit
            // half; the step of 2 puts every 16-bit-aligned offset under each value.
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0u, 0x80000000u, 0x00010001u}) {
                ByteVector bad = f.bytes;
                // Stores in host byte order, so big-endian fields read the bytes reversed; all
                // ones and zero stay the same either way.
                memcpy(&bad[at], &value, 4);
                ASSERT_TRUE(FeedReaders(bad.data(), bad.size())) << f.name << " at " << at;
            }
        }
        // Random bytes flipped.
        for (int round = 0; round < 40; round++) {
            ByteVector bad = f.bytes;
            for (int k = 0; k < 8; k++)
                bad[random() % bad.size()] = (uint8_t)random();
            ASSERT_TRUE(FeedReaders(bad.data(), bad.size())) << f.name << " round " << round;
        }
    }
    // Wholly random files, some behind a valid magic.
    const char* magics[] = {"", "RIFF", "FORM", "SXB2", "SXB3", "OggS", "ID3", "TAG", "\xFF\xFB\x90", "\xFF\xF5\x18"};
    for (int round = 0; round < 500; round++) {
        // Sizes from 0 to 599, so empty and very short files are among them.
        ByteVector bytes((size_t)(random() % 600));
        for (auto& b : bytes)
            b = (uint8_t)random();
        // Cycles through the magics; the empty one leaves the file wholly random.
        const char* magic = magics[round % 10];
        // Stops at the magic's end or the file's end, so a short file gets a cut magic.
        for (size_t i = 0; magic[i] && i < bytes.size(); i++)
            bytes[i] = (uint8_t)magic[i];
        // Round % 10 == 2 is "FORM": "AIFF" at offset 8 makes an IFF header whose size field at
        // offset 4 stays random.
        if (bytes.size() >= 12 && round % 10 == 2)
            memcpy(&bytes[8], "AIFF", 4);
        ASSERT_TRUE(FeedReaders(bytes.data(), bytes.size())) << "round " << round;
    }
}

TEST_F(ReaderRobustness, ZeroLengthInput)
{
    const uint8_t none[1] = {0};
    // A memory load of length 0 must fail with not found.
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, (const char*)none, MEMORY_MODE, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    TempFolder folder;
    const std::string empty = folder.Write("empty.wav", {});
    // The same empty input as a file on disk only has to end in one of the readers' errors.
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, empty.c_str(), FILE_MODE, 0, 0), nullptr);
    EXPECT_TRUE(IsReaderError(SNDX_GetError()));
    // The stream open on the empty file must fail the same way.
    EXPECT_EQ(SNDX_Stream_Open(empty.c_str(), FILE_MODE, 0, 0), nullptr);
    EXPECT_TRUE(IsReaderError(SNDX_GetError()));
}

}  // namespace
