// Samples: mode normalisation, the table, loading raw data, conversions,
// loop guards, locks, defaults and bad input.
#include "tests/support/TempFolder.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <cstdio>
#include <string>

using namespace SoundTest;

namespace {

// Each test runs on the mixer set up by MixFixture.
class Samples : public MixFixture {};

TEST_F(Samples, ModeNormalisation)
{
    // Pairs of a mode given to SNDX_Sample_Alloc and the mode the sample keeps after
    // normalisation.
    struct {
        unsigned given;
        unsigned stored;
    } cases[] = {
        {0x130, 0x131},          // the engine's file mode: loop off added
        {0x18, 0x131},           // 16-bit wins over 8-bit
        {0x400000, 0x131},       // IMA ADPCM is kept as 16-bit signed
        {0x60, 0x149},           // stereo drops mono
        {0x80, 0x129},           // stored data is always signed
        {0x101000, 0x129},       // no hardware 3D: 3D and its effects go
        {0x100000, 0x106129},    // effects on a 2D sample, no hardware 2D here
        {0x4000000, 0x4000109},  // multichannel gets no mono bit
        {0x8134, 0x8134},        // a loop bit given is kept
    };
    for (const auto& c : cases) {
        SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 16, c.given, 44100, 255, 128, 255);
        ASSERT_NE(sample, nullptr) << std::hex << c.given;
        // The mode is printed in hex so a mismatch shows which bits differ.
        EXPECT_EQ(sample->mode, c.stored) << std::hex << c.given;
        SNDX_Sample_Free(sample);
    }
}

TEST_F(Samples, TableGrowsBy256AndSlotsAreReused)
{
    // The sample table starts with 256 slots.
    EXPECT_EQ(SNDX_State->samplecapacity, 256);
    SNDX_SAMPLE* far = MakeConstant(10, 1, SNDX_LOOP_OFF);
    SNDX_Sample_Free(far);
    // Slot 300 lies past the 256 slots, so the table grows by one step of 256 to 512 and the
    // sample sits at index 300.
    far = SNDX_Sample_Alloc(300, 10, SNDX_16BITS, 44100, 255, 128, 255);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(SNDX_State->samplecapacity, 512);
    EXPECT_EQ(SNDX_State->samples[300], far);
    // SNDX_FREE takes the lowest free slot; slot 0 was freed above, so it is reused.
    SNDX_SAMPLE* first = SNDX_Sample_Alloc(SNDX_FREE, 10, SNDX_16BITS, 44100, 255, 128, 255);
    EXPECT_EQ(first->index, 0);
    // A taken slot is freed first.
    SNDX_SAMPLE* again = SNDX_Sample_Alloc(300, 20, SNDX_16BITS, 44100, 255, 128, 255);
    EXPECT_EQ(SNDX_State->samples[300], again);
    EXPECT_EQ(SNDX_Sample_GetLength(again), 20u);
}

TEST_F(Samples, LoopPoints)
{
    SNDX_SAMPLE* sample = MakeConstant(50, 1);
    // A loop whose start equals its end is refused with INVALID_PARAM, as are a negative start and
    // a start at the length (50).
    EXPECT_FALSE(SNDX_Sample_SetLoopPoints(sample, 10, 10));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_FALSE(SNDX_Sample_SetLoopPoints(sample, -1, 10));
    EXPECT_FALSE(SNDX_Sample_SetLoopPoints(sample, 50, 60));
    // An end past the data is clamped: start 0, end 150 on 50 samples gives a loop length of 50.
    ASSERT_TRUE(SNDX_Sample_SetLoopPoints(sample, 0, 150));
    EXPECT_EQ(sample->loopstart, 0u);
    EXPECT_EQ(sample->looplength, 50u);
    // The end is inclusive: 5 to 9 gives 9 - 5 + 1 = 5 samples.
    ASSERT_TRUE(SNDX_Sample_SetLoopPoints(sample, 5, 9));
    EXPECT_EQ(sample->loopstart, 5u);
    EXPECT_EQ(sample->looplength, 5u);
}

TEST_F(Samples, Defaults)
{
    SNDX_SAMPLE* sample = MakeConstant(50, 1);
    int freq = 0;
    int vol = 0;
    int pan = 0;
    int pri = 0;
    // The call succeeds yet keeps the old value for anything out of range or -1: frequency 100 and
    // volume 300 leave 44100 and 255, pan stays 128 and priority 7 is stored.
    ASSERT_TRUE(SNDX_Sample_SetDefaultsEx(sample, 100, 300, -1, 7, 0, -1, 3));
    ASSERT_TRUE(SNDX_Sample_GetDefaults(sample, &freq, &vol, &pan, &pri));
    EXPECT_EQ(freq, 44100);
    EXPECT_EQ(vol, 255);
    EXPECT_EQ(pan, 128);
    EXPECT_EQ(pri, 7);
    // Frequency 101 is accepted where 100 was not.
    ASSERT_TRUE(SNDX_Sample_SetDefaultsEx(sample, 101, -1, -1, -1, -1, -1, -1));
    // Null out-pointers are skipped; only the frequency is read.
    ASSERT_TRUE(SNDX_Sample_GetDefaults(sample, &freq, nullptr, nullptr, nullptr));
    EXPECT_EQ(freq, 101);
    EXPECT_FALSE(SNDX_Sample_GetDefaults(nullptr, &freq, nullptr, nullptr, nullptr));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    // A null sample reports length 0 rather than failing.
    EXPECT_EQ(SNDX_Sample_GetLength(nullptr), 0u);

    // An equal minimum and maximum is accepted; a minimum above the maximum or below zero is
    // refused and leaves 2 and 2.
    EXPECT_TRUE(SNDX_Sample_SetMinMaxDistance(sample, 2.0f, 2.0f));
    EXPECT_FALSE(SNDX_Sample_SetMinMaxDistance(sample, 3.0f, 2.0f));
    EXPECT_FALSE(SNDX_Sample_SetMinMaxDistance(sample, -1.0f, 2.0f));
    float mn = 0.0f;
    float mx = 0.0f;
    ASSERT_TRUE(SNDX_Sample_GetMinMaxDistance(sample, &mn, &mx));
    EXPECT_EQ(mn, 2.0f);
    EXPECT_EQ(mx, 2.0f);
}

TEST_F(Samples, BadAllocations)
{
    // Zero and negative lengths give INVALID_PARAM; the compressed mode gives FILE_FORMAT.
    struct {
        int length;
        unsigned mode;
        int error;
    } cases[] = {{0, SNDX_16BITS, SNDX_ERR_INVALID_PARAM},
                 {-5, SNDX_16BITS, SNDX_ERR_INVALID_PARAM},
                 {100, SNDX_16BITS | SNDX_COMPRESSED_16_28, SNDX_ERR_FILE_FORMAT}};
    for (const auto& c : cases) {
        EXPECT_EQ(SNDX_Sample_Alloc(SNDX_FREE, c.length, c.mode, 44100, 255, 128, 255), nullptr);
        EXPECT_EQ(SNDX_GetError(), c.error) << c.length;
    }
    // A negative index other than SNDX_FREE is refused.
    EXPECT_EQ(SNDX_Sample_Alloc(-7, 10, SNDX_16BITS, 44100, 255, 128, 255), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    // None of the failed allocations left a sample in slot 0.
    EXPECT_EQ(SNDX_State->samples[0], nullptr);
}

// Interleaved test values: even indices rise from 0x1234 by 10·i, odd ones are -10·i (0x1234, -10,
// 0x1234 + 20, -30...), so two channels differ for the averaging and narrowing checks.
std::vector<int16_t> Frames(int count, int channels)
{
    std::vector<int16_t> data;
    for (int i = 0; i < count * channels; i++)
        data.push_back((int16_t)(i % 2 ? -(i * 10) : 0x1234 + i * 10));
    return data;
}

TEST_F(Samples, RawLoadFromMemory)
{
    const std::vector<int16_t> data = Frames(100, 2);
    const unsigned mode = SNDX_LOADMEMORY | SNDX_LOADRAW | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED;
    // 400 bytes are 100 stereo frames of 2 channels × 2 bytes.
    SNDX_SAMPLE* sample = SNDX_Sample_Load(SNDX_FREE, (const char*)data.data(), mode, 0, 400);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 100u);
    // A memory load is named "Memory file", gets pan -1 and frequency 44100, and has the loop off
    // bit added.
    EXPECT_STREQ(sample->name, "Memory file");
    EXPECT_EQ(sample->defpan, -1);
    EXPECT_EQ(sample->deffreq, 44100);
    EXPECT_EQ(sample->mode & SNDX_LOOP_OFF, (unsigned)SNDX_LOOP_OFF);
    EXPECT_EQ(memcmp(sample->data, data.data(), 400), 0);

    // An offset skips bytes; the length limits what is read.
    SNDX_SAMPLE* part = SNDX_Sample_Load(SNDX_FREE, (const char*)data.data(), mode, 40, 200);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(SNDX_Sample_GetLength(part), 40u);
    EXPECT_EQ(memcmp(part->data, data.data() + 20, 160), 0);
}

TEST_F(Samples, ForceMonoAndEightBitLoadsKeepTheSlot)
{
    const std::vector<int16_t> data = Frames(100, 2);
    const unsigned mode = SNDX_LOADMEMORY | SNDX_LOADRAW | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED;
    // Loads into fixed slot 5 with the stereo input folded to mono.
    SNDX_SAMPLE* mono = SNDX_Sample_Load(5, (const char*)data.data(), mode | SNDX_FORCEMONO, 0, 400);
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->mode & SNDX_MONO);
    EXPECT_FALSE(mono->mode & SNDX_STEREO);
    EXPECT_EQ(mono->index, 5);
    EXPECT_EQ(SNDX_State->samples[5], mono);
    EXPECT_STREQ(mono->name, "Memory file");
    const int16_t* m = (const int16_t*)mono->data;
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(m[i], (int16_t)((data[2 * i] + data[2 * i + 1]) >> 1)) << i;

    // The 8-bit target keeps stereo, so all 200 values are narrowed to their high byte.
    SNDX_SAMPLE* narrow = SNDX_Sample_Load(6, (const char*)data.data(), mode | SNDX_8BITS, 0, 400);
    ASSERT_NE(narrow, nullptr);
    EXPECT_TRUE(narrow->mode & SNDX_8BITS);
    EXPECT_EQ(SNDX_State->samples[6], narrow);
    const int8_t* n = (const int8_t*)narrow->data;
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(n[i], (int8_t)(data[i] >> 8)) << i;
    SNDX_Close();  // frees both from the table: nothing leaks
}

// A file of its own in a private folder: tests run in parallel processes.
class TempFile {
public:
    // Writes the bytes to a new file in the private folder; an empty vector gives an empty file,
    // and if fopen fails no file exists and the later load fails instead.
    explicit TempFile(const std::vector<char>& bytes) : path_(folder_.path() + "/sample.raw")
    {
        FILE* f = fopen(path_.c_str(), "wb");
        if (!f)
            return;
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    const std::string& Path() const { return path_; }

private:
    TestSupport::TempFolder folder_{"kb2-sample-"}; // made before the path that names a file in it
    std::string path_;
};

TEST_F(Samples, LoadErrors)
{
    // The rest of the 64-byte array is zero-filled, and the whole array matches no format, so the
    // result is FILE_FORMAT.
    const char garbage[64] = "neither a sample bank nor any other known format";
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, garbage, MEMORY_MODE, 0, sizeof(garbage)), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, "/no/such/file.wav", FILE_MODE, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);
    // A null name is refused with INVALID_PARAM.
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, nullptr, FILE_MODE, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    // A raw memory load of length 0 gives not found, as in the robustness test.
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, garbage, SNDX_LOADMEMORY | SNDX_LOADRAW, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_NOTFOUND);

    TempFile empty({});
    // On disk the empty raw file gives FILE_BAD instead, and no slot is taken.
    EXPECT_EQ(SNDX_Sample_Load(SNDX_FREE, empty.Path().c_str(), SNDX_LOADRAW | SNDX_16BITS, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_BAD);
    EXPECT_EQ(SNDX_State->samples[0], nullptr);
}

TEST_F(Samples, RawLoadFromDiskAcceptsBackslashes)
{
    // 64 bytes of 7, one per 8-bit mono sample.
    TempFile file(std::vector<char>(64, 7));
    std::string name = file.Path();
    const size_t slash = name.rfind('/');
    // The last '/' becomes a backslash; the load still finds the file and keeps the name exactly
    // as given.
    name[slash] = '\\';
    SNDX_SAMPLE* sample = SNDX_Sample_Load(SNDX_FREE, name.c_str(), SNDX_LOADRAW | SNDX_8BITS | SNDX_MONO, 0, 0);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(SNDX_Sample_GetLength(sample), 64u);
    EXPECT_EQ(std::string(sample->name), name);
    EXPECT_EQ(((int8_t*)sample->data)[10], 7);
}

TEST(SampleConvert, DeltaSignAndWidth)
{
    {
        // The target mode comes before the source mode. Unsigned delta to signed: 0x80 becomes 0,
        // then the running sums 0x81, 0x82 and 0x82 + 0xFF wrapping to 0x81 give 1, 2 and 1.
        const uint8_t source[] = {0x80, 1, 1, 0xFF};
        uint8_t dest[4] = {};
        SNDX_Sample_ConvertData(dest, source, 4, SNDX_8BITS | SNDX_SIGNED, SNDX_8BITS | SNDX_UNSIGNED | SNDX_DELTA, 1);
        const uint8_t expected[] = {0x00, 0x01, 0x02, 0x01};
        EXPECT_EQ(memcmp(dest, expected, 4), 0);
    }
    {
        // The 16-bit case: 0x8000 gives 0, 0x8001 gives 1, and 0x8001 + 0xFFFF wraps to 0x8000,
        // giving 0.
        const uint16_t source[] = {0x8000, 0x0001, 0xFFFF};
        uint16_t dest[3] = {};
        SNDX_Sample_ConvertData(dest, source, 6, SNDX_16BITS | SNDX_SIGNED,
                                SNDX_16BITS | SNDX_UNSIGNED | SNDX_DELTA, 1);
        EXPECT_EQ(dest[0], 0x0000);
        EXPECT_EQ(dest[1], 0x0001);
        EXPECT_EQ(dest[2], 0x0000);
    }
    {
        const int16_t source[] = {0x1234, -0x1234};
        int8_t dest[2] = {};
        // 16 to 8 bits keeps the high byte: 0x1234 gives 0x12.
        SNDX_Sample_ConvertData(dest, source, 4, SNDX_8BITS | SNDX_SIGNED, SNDX_16BITS | SNDX_SIGNED, 1);
        EXPECT_EQ(dest[0], 0x12);
        EXPECT_EQ(dest[1], (int8_t)(-0x1234 >> 8));
    }
    {
        const int8_t source[] = {-128, 127};
        int16_t dest[2] = {};
        // 8 to 16 bits shifts left by 8: -128 gives -32768 and 127 gives 32512.
        SNDX_Sample_ConvertData(dest, source, 2, SNDX_16BITS | SNDX_SIGNED, SNDX_8BITS | SNDX_SIGNED, 1);
        EXPECT_EQ(dest[0], -32768);
        EXPECT_EQ(dest[1], 127 * 256);
    }
}

TEST_F(Samples, LoopGuardFollowsTheLoopModeAndIsRestoredOnLock)
{
    // Values 100 to 109 looping over all ten; data[10] is the guard sample just past the end.
    SNDX_SAMPLE* sample = MakeSample16(10, false, SNDX_LOOP_NORMAL, [](int i, int) { return 100 + i; });
    const int16_t* data = (const int16_t*)sample->data;
    EXPECT_EQ(data[10], 100);  // normal loop: the loop start's value
    ASSERT_TRUE(SNDX_Sample_SetMode(sample, SNDX_LOOP_BIDI));
    EXPECT_EQ(data[10], 109);  // bidirectional: the last loop sample
    ASSERT_TRUE(SNDX_Sample_SetMode(sample, SNDX_LOOP_OFF));
    // With the loop off the guard holds silence.
    EXPECT_EQ(data[10], 0);
    ASSERT_TRUE(SNDX_Sample_SetMode(sample, SNDX_LOOP_NORMAL));
    // Loop 2 to 5: the guard after the loop end, data[6], holds the loop start's 102 instead of
    // its own 106.
    ASSERT_TRUE(SNDX_Sample_SetLoopPoints(sample, 2, 5));
    EXPECT_EQ(data[6], 102);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    // Locking puts the real value back for the caller; unlocking writes the guard again.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 20, &p1, &p2, &l1, &l2));
    EXPECT_EQ(data[6], 106);  // the real value is back while locked
    ASSERT_TRUE(SNDX_Sample_Unlock(sample, p1, p2, l1, l2));
    EXPECT_EQ(data[6], 102);
}

TEST_F(Samples, LockRanges)
{
    SNDX_SAMPLE* sample = MakeConstant(10, 5);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    // 20 bytes from offset 10 of a 20-byte sample wrap: 10 bytes from the offset, then 10 from the
    // start.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 10, 20, &p1, &p2, &l1, &l2));
    EXPECT_EQ(p1, (char*)sample->data + 10);
    EXPECT_EQ(l1, 10u);
    EXPECT_EQ(p2, sample->data);
    EXPECT_EQ(l2, 10u);
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    // An offset past the end, or at the end, is refused; the failed call sets p1 to null.
    EXPECT_FALSE(SNDX_Sample_Lock(sample, 21, 2, &p1, &p2, &l1, &l2));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_FALSE(SNDX_Sample_Lock(sample, 20, 2, &p1, &p2, &l1, &l2));
    EXPECT_EQ(p1, nullptr);
    // A negative length and a null sample are refused too.
    EXPECT_FALSE(SNDX_Sample_Lock(sample, 0, -1, &p1, &p2, &l1, &l2));
    EXPECT_FALSE(SNDX_Sample_Lock(nullptr, 0, 2, &p1, &p2, &l1, &l2));
}

TEST_F(Samples, FreeStopsEveryChannelPlayingIt)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 5);
    const int a = SNDX_PlaySound(SNDX_FREE, sample);
    const int b = SNDX_PlaySound(SNDX_FREE, sample);
    const int index = sample->index;
    // Freeing stops both channels and empties the slot; the update after it and the free of null
    // must both go through.
    SNDX_Sample_Free(sample);
    EXPECT_FALSE(SNDX_IsPlaying(a & 0xFFF));
    EXPECT_FALSE(SNDX_IsPlaying(b & 0xFFF));
    EXPECT_EQ(SNDX_State->samples[index], nullptr);
    SNDX_Update();
    SNDX_Sample_Free(nullptr);
}

TEST_F(Samples, MultichannelPlanesPlayOnLinkedChannels)
{
    const unsigned mode = SNDX_16BITS | SNDX_MULTICHANNEL | SNDX_LOOP_NORMAL;
    SNDX_SAMPLE* sample = SNDX_Sample_AllocEx(SNDX_FREE, 2048, mode, 44100, 255, 0, 128, 4);
    ASSERT_NE(sample, nullptr);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    // Locks the whole buffer: 2048 frames × 2 bytes × 4 planes.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 2048 * 2 * 4, &p1, &p2, &l1, &l2));
    int16_t* frames = (int16_t*)p1;
    for (int i = 0; i < 2048; i++)
        for (int c = 0; c < 4; c++)
            frames[i * 4 + c] = (int16_t)(1000 * (c + 1));
    ASSERT_TRUE(SNDX_Sample_Unlock(sample, p1, p2, l1, l2));
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(handle, 0);
    // One play takes a linked channel for each of the four planes.
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 4);
    Mix(1024);
    // Four planes at pan 0: 1000 + 2000 + 3000 + 4000 on the left.
    int expected = 0;
    for (int c = 1; c <= 4; c++)
        expected += Scaled(1000 * c, 255);
    EXPECT_EQ(capture.Left(600), expected);
    // Stopping the one handle frees all four linked channels.
    EXPECT_TRUE(SNDX_StopSound(handle));
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 0);
}

}  // namespace
