// The AIFF reader (extended-float rates, markers, the instrument loop, 8-bit
// sign), the sample-bank reader ("SXB2", "SXB3", short headers, sync
// blocks, embedded files, samples their headers contradict) and the IT
// sample decompressors, alone and unpacking a bank's compressed samples.
#include "soundlib/src/format_aiff.h"
#include "soundlib/src/format_sxb.h"
#include "soundlib/src/music.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

using namespace SoundTest;

namespace {

ByteVector Marker(int id, unsigned position, const char* name)
{
    Bytes m;
    m.u16be(id).u32be(position).u8((unsigned)strlen(name)).str(name);
    if ((strlen(name) & 1) == 0)
        m.u8(0);
    return m.b;
}

ByteVector Inst(int begin, int end)
{
    Bytes i;
    i.zeros(8).u16be(1).u16be((unsigned)begin).u16be((unsigned)end).zeros(6);
    return i.b;
}

class AiffReader : public MixFixture {};

TEST_F(AiffReader, ExtendedFloatConversion)
{
    const unsigned char rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SNDX_AIFF_ExtendedToFloat(rate44100), 44100.0f);
    EXPECT_EQ(SNDX_AIFF_ExtendedToFloat(Extended(22050.0).data()), 22050.0f);
    const unsigned char zero[10] = {};
    EXPECT_EQ(SNDX_AIFF_ExtendedToFloat(zero), 0.0f);
    const unsigned char infinite[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SNDX_AIFF_ExtendedToFloat(infinite), 0.0f);
    const unsigned char negative[10] = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SNDX_AIFF_ExtendedToFloat(negative), -44100.0f);
}

TEST_F(AiffReader, SixteenBitStereoIsSwappedToHostOrder)
{
    const std::vector<int16_t> frames = Signal(400, 2, 32000);
    SNDX_SAMPLE* sample = LoadMemory(Aiff(AiffPcm16(frames), 2, 16, 32000, 400));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 400u);
    EXPECT_EQ(sample->deffreq, 32000);
    EXPECT_EQ(sample->mode & (SNDX_16BITS | SNDX_STEREO), SNDX_16BITS | SNDX_STEREO);
    EXPECT_EQ(memcmp(sample->data, frames.data(), frames.size() * 2), 0);
}

TEST_F(AiffReader, EightBitDataIsSignedInSamplesAndStreams)
{
    Bytes data;
    for (int i = 0; i < 300; i++)
        data.u8((uint8_t)(int8_t)((i % 100) - 50));
    const ByteVector aiff = Aiff(data.b, 1, 8, 22050, 300);
    SNDX_SAMPLE* sample = LoadMemory(aiff);
    ASSERT_NE(sample, nullptr);
    SNDX_STREAM* stream = OpenMemory(aiff);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    // The stream's buffer holds the same signed values as the sample.
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(((int8_t*)sample->data)[i], (i % 100) - 50) << i;
        ASSERT_EQ(((int8_t*)stream->sample->data)[i], (i % 100) - 50) << i;
    }
    SNDX_Stream_Close(stream);
}

TEST_F(AiffReader, MarkersPadsAndTheInstrumentLoop)
{
    // "abc" (odd count) has no pad byte, "ab" has one; the INST begin marker
    // 0 selects markers 1 and end + 1.
    Bytes mark;
    mark.u16be(3).raw(Marker(1, 100, "abc")).raw(Marker(2, 250, "ab")).raw(Marker(3, 5000, "late"));
    const std::vector<ByteVector> extra = {AiffChunk("MARK", mark.b), AiffChunk("INST", Inst(0, 1))};
    const ByteVector aiff = Aiff(AiffPcm16(Ramp(1000)), 1, 16, 44100, 1000, extra);
    SNDX_SAMPLE* sample = LoadMemory(aiff);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->loopstart, 100u);
    EXPECT_EQ(sample->looplength, 151u);
    EXPECT_EQ(sample->mode & (SNDX_LOOP_OFF | SNDX_LOOP_NORMAL), SNDX_LOOP_NORMAL);

    SNDX_STREAM* stream = OpenMemory(aiff);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SNDX_SyncList_Count(&stream->synclist), 3);
    EXPECT_STREQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 1)->name, "abc");
    EXPECT_STREQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 2)->name, "ab");
    EXPECT_EQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 2)->offset, 250u);
    // A marker beyond the data points at its last frame.
    EXPECT_EQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 3)->offset, 999u);
    SNDX_Stream_Close(stream);
}

TEST_F(AiffReader, RefusedAndDamagedFiles)
{
    Bytes aifc;
    aifc.str("FORM").u32be(4).str("AIFC");
    Bytes nossnd;
    nossnd.str("FORM").u32be(30).str("AIFF").raw(AiffChunk("COMM", Bytes().u16be(1).u32be(0).u16be(16).raw(Extended(8000)).b));
    struct {
        const char* name;
        ByteVector bytes;
        int error;
    } cases[] = {
        {"AIFC", aifc.b, SNDX_ERR_FILE_FORMAT},
        {"no SSND", nossnd.b, SNDX_ERR_FILE_BAD},
        {"24-bit", Aiff(ByteVector(30, 0), 1, 24, 44100, 10), SNDX_ERR_FILE_FORMAT},
        {"truncated head", Bytes().str("FORM").u32be(4).b, SNDX_ERR_FILE_BAD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadMemory(c.bytes), nullptr) << c.name;
        EXPECT_EQ(SNDX_GetError(), c.error) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Sample banks

// A bank whose one sample is a whole file (bank flag 1) loaded by its own
// reader: a 16-bit mono file at 8000 Hz.
ByteVector EmbeddedBank(const ByteVector& file)
{
    Bytes h;
    h.u16le(64).fixed("inner", 30).u32le(64).u32le((unsigned)file.size()).u32le(0).u32le(0);
    h.u32le(SNDX_16BITS | SNDX_MONO).u32le(8000).u16le(255).u16le(128).u16le(255).u16le(1);
    Bytes bank;
    bank.str("SXB3").u32le(1).u32le(64).u32le(0).u32le(0x30000).u32le(1).raw(h.b).raw(file);
    return bank.b;
}

class SampleBank : public MixFixture {};

TEST_F(SampleBank, Sxb2HeadersBeginAtByte16)
{
    const BankSample s = {"kick", Ramp(500), SNDX_16BITS | SNDX_SIGNED | SNDX_MONO, 22050, {}};
    SNDX_SAMPLE* sample = LoadMemory(Bank("SXB2", 0, {s}));
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample->name, "kick");
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 500u);
    EXPECT_EQ(sample->deffreq, 22050);
    EXPECT_EQ(sample->defvol, 200);
    EXPECT_EQ(sample->defpan, 64);
    EXPECT_EQ(sample->defpri, 90);
    EXPECT_EQ(sample->loopstart, 10u);
    EXPECT_EQ(memcmp(sample->data, s.data.data(), 1000), 0);
}

TEST_F(SampleBank, Sxb3ShortHeadersTakeTheFirstSamplesFormat)
{
    const unsigned mode = SNDX_16BITS | SNDX_SIGNED | SNDX_MONO;
    std::vector<int16_t> second(300, 1111);
    std::vector<int16_t> third(200, -2222);
    const ByteVector bank = Bank("SXB3", 2, {{"one", Ramp(100), mode, 11025, {}}, {"", second, 0, 0, {}}, {"", third, 0, 0, {}}});
    SNDX_FILE* file = SNDX_File_Open(bank.data(), 1, (int)bank.size());
    ASSERT_NE(file, nullptr);
    unsigned outmode = FILE_MODE;
    int frequency = 0;
    int length = 0;
    int bytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    SNDX_SXBBANK* record = nullptr;
    ASSERT_TRUE(SNDX_SXB_Open(file, &outmode, &frequency, &length, &bytes, &record, &blocksize, &dataoffset, nullptr));
    ASSERT_EQ(record->count, 3);
    EXPECT_EQ(record->samples[2].mode, mode);
    EXPECT_EQ(record->samples[2].frequency, 11025);
    EXPECT_EQ(record->samples[1].length, 300u);
    EXPECT_EQ(record->samples[1].dataoffset, record->samples[0].dataoffset + 200);
    EXPECT_EQ(record->samples[2].dataoffset, record->samples[1].dataoffset + 600);
    EXPECT_EQ(blocksize, 16);
    SNDX_SXB_Free(record);
    SNDX_File_Close(file);

    // As a sample: a bank of several samples is not one sample.
    EXPECT_EQ(LoadMemory(bank), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);

    // As a stream: the third sample selected plays its own data.
    SNDX_STREAM* stream = OpenMemory(bank);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->lengthpcm, 100u);
    ASSERT_TRUE(SNDX_Stream_SetSubStream(stream, 2));
    EXPECT_EQ(stream->lengthpcm, 200u);
    EXPECT_EQ(((int16_t*)stream->sample->data)[0], -2222);
    EXPECT_EQ(((int16_t*)stream->sample->data)[199], -2222);
    EXPECT_FALSE(SNDX_Stream_SetSubStream(stream, 3));
    SNDX_Stream_Close(stream);
}

TEST_F(SampleBank, SyncBlocksBecomeStreamSyncPoints)
{
    const BankSample s = {"song", Ramp(3000), SNDX_16BITS | SNDX_SIGNED | SNDX_MONO, 44100,
                          {{2000, "second"}, {100, "first"}}};
    SNDX_STREAM* stream = OpenMemory(Bank("SXB3", 0, {s}));
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SNDX_SyncList_Count(&stream->synclist), 2);
    EXPECT_STREQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 1)->name, "first");
    EXPECT_EQ(SNDX_Stream_GetSyncPointAt(&stream->synclist, 2)->offset, 2000u);
    SNDX_Stream_Close(stream);
}

TEST_F(SampleBank, EmbeddedFilesLoadThroughTheirOwnReader)
{
    const ByteVector bank = EmbeddedBank(Wav16(Ramp(64), 1, 8000));
    SNDX_SAMPLE* sample = LoadMemory(bank);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 64u);
    EXPECT_EQ(sample->deffreq, 8000);
    EXPECT_EQ(((int16_t*)sample->data)[63], Ramp(64)[63]);
    SNDX_STREAM* stream = OpenMemory(bank);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->lengthpcm, 64u);
    SNDX_Stream_Close(stream);
}

TEST_F(SampleBank, ABanksSampleTakesTheIndexTheCallerAsked)
{
    // Like any other file's sample it lands in the sample table, where
    // shut-down frees it, whether the bank holds the data or a whole file.
    const BankSample s = {"kick", Ramp(500), SNDX_16BITS | SNDX_SIGNED | SNDX_MONO, 22050, {}};
    int index = 7;
    for (const ByteVector& bank : {Bank("SXB2", 0, {s}), EmbeddedBank(Wav16(Ramp(64), 1, 8000))}) {
        SNDX_SAMPLE* sample = SNDX_Sample_Load(index, (const char*)bank.data(), MEMORY_MODE, 0, (int)bank.size());
        ASSERT_NE(sample, nullptr) << index;
        EXPECT_EQ(sample->index, index);
        EXPECT_EQ(SNDX_State->samples[index], sample);
        index++;
    }
}

TEST_F(SampleBank, HeaderSizesAreCheckedAgainstTheFile)
{
    const BankSample s = {"x", Ramp(50), SNDX_16BITS | SNDX_MONO, 8000, {}};
    struct {
        const char* name;
        int headersize;     // -1: keep
        int count;          // -1: keep
        int headerbytes;    // -1: keep
    } cases[] = {
        {"header size 0", 0, -1, -1},
        {"header size below 64", 63, -1, -1},
        {"header size beyond the table", 400, -1, -1},
        {"no samples", -1, 0, -1},
        {"more samples than the table holds", -1, 100000, -1},
        {"header bytes beyond the file", -1, -1, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        ByteVector bank = Bank("SXB2", 0, {s});
        if (c.headersize >= 0) {
            bank[16] = (uint8_t)(c.headersize & 0xFF);
            bank[17] = (uint8_t)(c.headersize >> 8);
        }
        if (c.count >= 0)
            memcpy(&bank[4], &c.count, 4);
        if (c.headerbytes >= 0)
            memcpy(&bank[8], &c.headerbytes, 4);
        EXPECT_EQ(LoadMemory(bank), nullptr) << c.name;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD) << c.name;
    }
}

// ---------------------------------------------------------------------------
// IT sample decompression

// Writes values least significant bit first, in blocks with a byte count.
struct BitWriter {
    ByteVector bytes;
    int bit = 0;
    void Put(unsigned value, int width)
    {
        for (int i = 0; i < width; i++, bit++) {
            if (bit % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= (uint8_t)(1 << (bit % 8));
        }
    }
    ByteVector Block() const
    {
        Bytes b;
        b.u16le((unsigned)bytes.size()).raw(bytes);
        return b.b;
    }
};

TEST(ItDecompression, EightBitWidthChanges)
{
    BitWriter w;
    w.Put(5, 9);          // width 9: sample 5
    w.Put(0x103, 9);      // width 9, bit 8 set: new width (0x103 + 1) & 0xFF = 4
    w.Put(3, 4);          // sample 3
    w.Put(8, 4);          // width 4: the value 1 << 3 announces a width in 3 bits
    w.Put(6, 3);          // 6 + 1 = 7, not below 4: width 8
    w.Put(0xFE, 8);       // sample -2 (8 bits, sign extended)
    w.Put(124, 8);        // width 8: border 123, 124 - 123 = 1: width 1
    w.Put(1, 1);          // width 1: value 1 announces a width
    w.Put(5, 3);          // 5 + 1 = 6, not below 1: width 7
    w.Put(0x7E, 7);       // sample -2 (7 bits)
    w.Put(60, 7);         // width 7: border 59, 60 - 59 = 1: width 1
    const ByteVector block = w.Block();
    int8_t out[4];
    ASSERT_TRUE(SNDX_IT_Decompress8Ex(block.data(), (int)block.size(), out, 4, 0));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[3], 4);
    // IT 2.15 outputs the second delta: 5, 13, 19, 23.
    ASSERT_TRUE(SNDX_IT_Decompress8Ex(block.data(), (int)block.size(), out, 4, 1));
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[3], 23);
}

TEST(ItDecompression, SixteenBitWidthChanges)
{
    BitWriter w;
    w.Put(1000, 17);      // sample 1000
    w.Put(0x10004, 17);   // bit 16 set: width (0x10004 + 1) & 0xFF = 5
    w.Put(0x1D, 5);       // sample -3
    w.Put(16, 5);         // width 5: 1 << 4 announces a width in 4 bits
    w.Put(15, 4);         // 15 + 1 = 16, not below 5: width 17
    w.Put(0xFC18, 17);    // bit 16 clear: sample -1000 (16 bits, sign extended)
    const ByteVector block = w.Block();
    int16_t out[3];
    ASSERT_TRUE(SNDX_IT_Decompress16Ex(block.data(), (int)block.size(), out, 3, 0));
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 997);
    EXPECT_EQ(out[2], -3);
}

TEST(ItDecompression, DamagedBlocksFail)
{
    BitWriter wide;
    wide.Put(0x10F, 9);   // width (0x10F + 1) & 0xFF = 16: above 9
    wide.Put(0, 16);
    const ByteVector block = wide.Block();
    int8_t out[8];
    EXPECT_FALSE(SNDX_IT_Decompress8Ex(block.data(), (int)block.size(), out, 1, 0));
    // A block whose byte count runs past the source.
    const ByteVector shortsource = {0x40, 0x00, 1, 2, 3};
    EXPECT_FALSE(SNDX_IT_Decompress8Ex(shortsource.data(), (int)shortsource.size(), out, 8, 0));
    EXPECT_FALSE(SNDX_IT_Decompress16Ex(shortsource.data(), 1, out, 2, 0));
}

// ---------------------------------------------------------------------------
// Bank samples with headers of the test's own making

// One sample of a bank: its mode, length and channel count as given, the
// data size the data's own.
struct RawSample {
    unsigned mode;
    unsigned length;
    int channels;
    ByteVector data;
};

ByteVector RawBank(const std::vector<RawSample>& samples)
{
    Bytes headers;
    for (const RawSample& s : samples) {
        headers.u16le(64).fixed("raw", 30).u32le(s.length).u32le((unsigned)s.data.size()).u32le(0).u32le(0);
        headers.u32le(s.mode).u32le(22050).u16le(255).u16le(128).u16le(255).u16le((unsigned)s.channels);
    }
    Bytes file;
    file.str("SXB3").u32le((unsigned)samples.size()).u32le((unsigned)headers.b.size()).u32le(0);
    file.u32le(0x30000).u32le(0).raw(headers.b);
    for (const RawSample& s : samples)
        file.raw(s.data);
    return file.b;
}

// Loads a bank as a song; the error when it is refused.
int SongError(const ByteVector& bytes)
{
    SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)bytes.data(), SNDX_LOADMEMORY, 0,
                                                  (int)bytes.size(), nullptr, 0);
    if (!song)
        return SNDX_GetError();
    SNDX_Music_FreeSong(song);
    return SNDX_ERR_NONE;
}

// 16-bit IT compression at the full width of 17 bits: one block per 16384
// samples.
ByteVector ItCompressed16(const std::vector<int16_t>& data)
{
    ByteVector out;
    for (size_t at = 0; at < data.size(); at += 16384) {
        BitWriter w;
        int previous = 0;
        for (size_t i = at; i < data.size() && i < at + 16384; i++) {
            w.Put((unsigned)(data[i] - previous) & 0xFFFF, 17);
            previous = data[i];
        }
        const ByteVector block = w.Block();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

constexpr unsigned IT16 = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED | (SNDX_ITCOMPRESSED & ~SNDX_ITCOMPRESSED_VARIANT);
constexpr unsigned IT8 = SNDX_8BITS | SNDX_MONO | SNDX_SIGNED | (SNDX_ITCOMPRESSED & ~SNDX_ITCOMPRESSED_VARIANT);

TEST_F(SampleBank, ItCompressedSamplesUnpackWholeAtTheirOwnWidth)
{
    // 16-bit blocks that run past the first 32768 bytes of data, and whose
    // data is larger than the samples they unpack to.
    std::vector<int16_t> wave(20000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = (int16_t)(20000 * sin((double)i * 0.01) + (int)(i % 7) * 100);
    SNDX_SAMPLE* sample = LoadMemory(RawBank({{IT16, (unsigned)wave.size(), 1, ItCompressed16(wave)}}));
    ASSERT_NE(sample, nullptr) << SNDX_GetError();
    ASSERT_EQ(SNDX_Sample_GetLength(sample), 20000u);
    EXPECT_EQ(memcmp(sample->data, wave.data(), wave.size() * 2), 0);
    SNDX_Sample_Free(sample);

    // 8-bit blocks loaded as a 16-bit sample (the engine's mode) unpack as
    // 8-bit data and are widened.
    BitWriter w;
    for (int delta : {5, 3, -2, -2})
        w.Put((unsigned)delta & 0xFF, 9);
    sample = LoadMemory(RawBank({{IT8, 4, 1, w.Block()}}));
    ASSERT_NE(sample, nullptr) << SNDX_GetError();
    ASSERT_TRUE(sample->mode & SNDX_16BITS);
    const int16_t* data = (const int16_t*)sample->data;
    EXPECT_EQ(data[0], 5 * 256);
    EXPECT_EQ(data[1], 8 * 256);
    EXPECT_EQ(data[2], 6 * 256);
    EXPECT_EQ(data[3], 4 * 256);
    SNDX_Sample_Free(sample);
}

TEST_F(SampleBank, UploadedItCompressedDataIsReadWithinTheBytesTheUploadTakes)
{
    // 64 8-bit samples in 4-bit codes, uploaded into a 16-bit sample: the
    // 64 bytes an 8-bit upload of 64 samples takes hold them.
    BitWriter w;
    w.Put(0x103, 9);  // width 4
    for (int i = 0; i < 64; i++)
        w.Put(1, 4);  // each sample one above the last
    ByteVector source = w.Block();
    ASSERT_LE(source.size(), 64u);
    source.resize(64);
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 64, SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 8000, 255, 128, 255);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(SNDX_Sample_Upload(sample, source.data(), IT8));
    const int16_t* data = (const int16_t*)sample->data;
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(data[i], (i + 1) * 256) << i;

    // A block whose count runs past the 128 bytes of a 16-bit upload.
    ByteVector overlong = {0x00, 0x01};  // 256 bytes
    overlong.resize(128);
    EXPECT_FALSE(SNDX_Sample_Upload(sample, overlong.data(), IT16));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD);
    SNDX_Sample_Free(sample);
}

TEST_F(SampleBank, SamplesTheirHeadersContradictAreRefusedAsSamplesAndSongs)
{
    const RawSample good = {SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 4, 1, ByteVector(8, 1)};
    ByteVector runsover = {0xFF, 0xFF};  // a block of 65535 bytes in 20
    runsover.resize(20);
    const struct {
        const char* name;
        RawSample sample;
    } cases[] = {
        {"IT block running past the sample's data", {IT16, 10, 1, runsover}},
        {"IT data of fewer bits than samples", {IT16, 1000, 1, ItCompressed16(std::vector<int16_t>(4))}},
        {"multichannel sample of no channels", {SNDX_MULTICHANNEL | SNDX_16BITS | SNDX_SIGNED, 10, 0, ByteVector(20)}},
        {"multichannel sample of more channels than a piece holds",
         {SNDX_MULTICHANNEL | SNDX_8BITS | SNDX_SIGNED, 1, 2000, ByteVector(2000)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadMemory(RawBank({c.sample})), nullptr) << c.name;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD) << c.name;
        EXPECT_EQ(SongError(RawBank({c.sample})), SNDX_ERR_FILE_BAD) << c.name;
        // Only the first header is read when the bank opens: a song reads
        // every sample's.
        EXPECT_EQ(SongError(RawBank({good, c.sample})), SNDX_ERR_FILE_BAD) << c.name << ", second";
    }
    EXPECT_EQ(SongError(RawBank({good, good})), SNDX_ERR_NONE);
}

TEST_F(SampleBank, ALaterSamplesLengthIsCheckedAgainstItsDataBeforeAnythingIsAllocated)
{
    // 128M 16-bit samples in 2 bytes: refused before 256 MB are allocated
    // and cleared.
    const RawSample good = {SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 4, 1, ByteVector(8, 1)};
    const RawSample huge = {SNDX_16BITS | SNDX_MONO | SNDX_SIGNED, 0x8000000, 1, ByteVector(2)};
    SNDX_MEMPOOL& pool = SNDX_State->pool;
    pool.peakbytesinuse = pool.bytesinuse;
    const int before = pool.bytesinuse;
    EXPECT_EQ(SongError(RawBank({good, huge})), SNDX_ERR_FILE_BAD);
    EXPECT_LT(pool.peakbytesinuse - before, 1 << 20);
}

}  // namespace
