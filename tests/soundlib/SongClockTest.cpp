// The song clock: positions and row/order callbacks follow the blocks the
// output plays, not the blocks the mixer has written ahead of it.
#include "soundlib/src/sound_software.h"
#include "tests/soundlib/SongTestFixture.h"

namespace SoundTest {
namespace {

constexpr int TickSamples = 882;  // 125 BPM at 44100 Hz

// Two patterns of 64 rows at speed 2; a looping note on channel 0.
TestModule TwoPatterns()
{
    TestModule m;
    m.speed = 2;
    m.samples.push_back(SquareSample(4000));
    m.samples[0].looplength = 4000;
    m.AddPattern();
    m.AddPattern();
    m.At(0, 0, 0) = TestCell{49, 1};
    m.At(0, 0, 1) = TestCell{0, 0, -1, 15, 2};  // speed 2 (MOD keeps no speed in its header)
    m.orders = {0, 1};
    return m;
}

struct Call {
    int order, row;
    long long heard;  // song samples the output had played at the call
    int songrow;      // the song's own row at the call
};
std::vector<Call> Calls;
long long HeardNow = 0;

void OnRow(SNDX_SONG* song, int row)
{
    Calls.push_back({-1, row, HeardNow, song->row});
}
void OnOrder(SNDX_SONG* song, int order)
{
    Calls.push_back({order, -1, HeardNow, song->row});
}

// Rows start every speed x samples-per-tick samples; row g of the song
// (counted over both patterns) is order g / 64, row g % 64.
constexpr long long RowSamples = 2 * TickSamples;

TEST_F(SongFixture, OnTheUpdateDrivenOutputCallbacksRunFromTheTickThatPlaysTheRow)
{
    SNDX_SONG* song = Load(WriteMOD(TwoPatterns()), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ROW, 1, OnRow));
    Calls.clear();
    SNDX_Music_PlaySong(song);
    const int block = SNDX_State->blocklength;
    while (capture.Count() < (size_t)(RowSamples * 80)) {
        HeardNow = (long long)capture.Count();  // the capture runs after the music
        SNDX_Update();
    }
    ASSERT_GE(Calls.size(), 80u);
    for (size_t g = 0; g < Calls.size(); g++) {
        const long long start = (long long)g * RowSamples;
        EXPECT_EQ(Calls[g].row, (int)(g % 64)) << g;
        EXPECT_EQ(Calls[g].songrow, Calls[g].row) << g;
        // Called while mixing the block that holds the row's first sample.
        EXPECT_LE(Calls[g].heard, start) << g;
        EXPECT_GT(Calls[g].heard + block, start) << g;
    }
    SNDX_MUSIC_BLOCKPOS heard{};
    ASSERT_TRUE(SNDX_Music_GetHeardPosition(song, &heard));
    EXPECT_EQ(heard.order, song->order);
    EXPECT_EQ(heard.row, song->row);
}

void StopAtRowThree(SNDX_SONG* song, int row)
{
    if (row == 3)
        SNDX_Music_StopSong(song);
}

TEST_F(SongFixture, ACallbackThatStopsTheSongLeavesNoChannelTaken)
{
    TestModule m = TwoPatterns();
    m.At(0, 3, 2) = TestCell{49, 1};  // a note on the row whose callback stops the song
    SNDX_SONG* song = Load(WriteMOD(m), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ROW, 1, StopAtRowThree));
    SNDX_Music_PlaySong(song);
    Mix(RowSamples * 6);
    EXPECT_FALSE(song->playing);
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 0);
    for (int c = 0; c < song->channelcount; c++)
        EXPECT_EQ(song->channels[c].voice, SNDX_Music_EmptyVoice()) << c;
}

// A real-time output whose play position the test sets; the test does the
// mixer thread's passes itself.
class HeardClockTest : public SongFixture {
protected:
    static unsigned Position;
    static unsigned FakePosition(SNDX_CHANNEL*) { return Position; }

    void SetUp() override
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0));
        SNDX_Software_StopThread();
        SNDX_State->mixerquit = false;
        ASSERT_NE(SNDX_State->systemchannel, nullptr);
        SNDX_State->systemchannel->opGetPosition = FakePosition;
        Position = 0;
        blocks = SNDX_Software_BlockCount();
        block = SNDX_State->blocklength;
    }

    // Moves the output to block `d` (counted from the start, not wrapped)
    // plus `within` samples and lets the mixer catch up.
    void PlayAt(int d, int within = 0)
    {
        Position = (unsigned)((d % blocks) * block + within);
        HeardNow = (long long)(d - blocks) * block + within;
        SNDX_Software_MixToPlayingBlock();
    }

    int blocks = 0;
    int block = 0;
};
unsigned HeardClockTest::Position = 0;

TEST_F(HeardClockTest, PositionAndCallbacksFollowTheBlockBeingPlayed)
{
    ASSERT_GE(blocks, 2);
    SNDX_SONG* song = Load(WriteMOD(TwoPatterns()), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ROW, 1, OnRow));
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ORDER, 1, OnOrder));
    Calls.clear();
    PlayAt(0);
    SNDX_Music_PlaySong(song);
    const float blockms = SNDX_State->blockms;
    bool ahead = false;  // the mixer's row was ahead of the one heard at least once
    for (int d = 1; d < 200; d++) {
        PlayAt(d);
        SNDX_MUSIC_BLOCKPOS heard{};
        ASSERT_TRUE(SNDX_Music_GetHeardPosition(song, &heard));
        if (d < blocks) {
            // The song's first block is still ahead of the output.
            EXPECT_EQ(heard.order, 0) << d;
            EXPECT_EQ(heard.row, 0) << d;
            EXPECT_FLOAT_EQ(heard.clock, 0.0f) << d;
            EXPECT_TRUE(Calls.empty()) << d;
            continue;
        }
        // Song block k plays now: the position is the row of the last tick
        // that started in it.
        const long long k = d - blocks;
        const long long row = ((k + 1) * block - 1) / TickSamples / 2;
        EXPECT_EQ(heard.order, (int)(row / 64)) << d;
        EXPECT_EQ(heard.row, (int)(row % 64)) << d;
        EXPECT_NEAR(heard.clock, k * blockms, 0.05) << d;
        ahead = ahead || song->row != heard.row;
        // Half way through the block the clock has moved on, the row not.
        PlayAt(d, block / 2);
        ASSERT_TRUE(SNDX_Music_GetHeardPosition(song, &heard));
        EXPECT_NEAR(heard.clock, (k + 0.5) * blockms, 0.05) << d;
        EXPECT_EQ(heard.row, (int)(row % 64)) << d;
    }
    EXPECT_TRUE(ahead);

    // Every row and the second order called once, in order, in the first
    // mixer pass after the output reached the row's first sample.
    std::vector<Call> rows;
    std::vector<Call> orders;
    for (const Call& c : Calls)
        (c.row >= 0 ? rows : orders).push_back(c);
    const long long heardend = (long long)(199 - blocks) * block;
    ASSERT_EQ((long long)rows.size(), heardend / RowSamples + 1);
    for (size_t g = 0; g < rows.size(); g++) {
        const long long start = (long long)g * RowSamples;
        EXPECT_EQ(rows[g].row, (int)(g % 64)) << g;
        EXPECT_GE(rows[g].heard, start) << g;
        EXPECT_LT(rows[g].heard, start + block) << g;
    }
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].order, 1);
    EXPECT_GE(orders[0].heard, 64 * RowSamples);
    EXPECT_LT(orders[0].heard, 64 * RowSamples + block);

    // A new play starts the table and the rings anew: nothing of the first
    // play is heard or called.
    Calls.clear();
    PlayAt(200);
    SNDX_Music_PlaySong(song);
    for (int d = 201; d < 200 + blocks; d++)
        PlayAt(d);
    SNDX_MUSIC_BLOCKPOS heard{};
    ASSERT_TRUE(SNDX_Music_GetHeardPosition(song, &heard));
    EXPECT_EQ(heard.row, 0);
    EXPECT_TRUE(Calls.empty());
    PlayAt(200 + blocks);
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls[0].row, 0);
}

TEST_F(SongFixture, HeardPositionOfAnUnloadedSongIsRefused)
{
    SNDX_MUSIC_BLOCKPOS heard{};
    EXPECT_FALSE(SNDX_Music_GetHeardPosition(nullptr, &heard));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace SoundTest
