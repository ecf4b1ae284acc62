// The music core and MOD songs: loading, tempo, voices, looping, callbacks
// and the MOD effects.
#include "soundlib/src/sndx_file.h"
#include "tests/soundlib/SongTestFixture.h"

namespace SoundTest {
namespace {

// Empty subclass so these MOD tests share the SongFixture setup under their own suite name.
class ModSongTest : public SongFixture {};

// Builds a module whose single sample is a 4000-sample square looped over its full length, and
// whose one pattern holds a single note on row 0 of channel 0; the orders keep TestModule's
// default of {0}.
TestModule OneNote(int channels = 4, int effect = 0, int parameter = 0, int note = 49)
{
    TestModule m;
    m.channels = channels;
    m.samples.push_back(SquareSample(4000));
    m.samples[0].loopstart = 0;
    m.samples[0].looplength = 4000;
    const int p = m.AddPattern();
    // Instrument 1 is the first entry of `samples`, and -1 leaves the volume column empty.
    m.At(p, 0, 0) = TestCell{note, 1, -1, effect, parameter};
    return m;
}

TEST_F(ModSongTest, TablesHoldTheirValues)
{
    // Entry 49 is 1712, four times the period 428 that the writer stores for note 49.
    EXPECT_EQ(SNDX_Music_PeriodTable[25], 6848);
    EXPECT_EQ(SNDX_Music_PeriodTable[49], 1712);
    EXPECT_EQ(SNDX_Music_PeriodTable[132], 14);
    // Rates for finetune 0..15. Entries 8 to 15 lie below 8363, so they act as the negative
    // finetunes.
    const int rates[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                           7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(SNDX_Music_FineTuneToHz(i), rates[i]) << i;
    // Each octave up halves the period, so entry 12k+n+1 equals entry n+1 shifted right by k. For
    // example, entry 49 (k 4, n 0) equals entry 1 >> 4.
    for (int k = 0; k <= 10; k++)
        for (int n = 0; n < 12; n++)
            EXPECT_EQ(SNDX_Music_PeriodTable[12 * k + n + 1], SNDX_Music_PeriodTable[n + 1] >> k);
}

TEST_F(ModSongTest, MarksGiveTheirChannelCounts)
{
    struct Case {
        const char* mark;
        int channels;  // 0: refused with "not my format"
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"16CH", 16},
                 {"32CH", 32}, {"2CHN", 2}, {"33CH", 0}, {"00CH", 0}, {"0CHN", 0}, {"WXYZ", 0}};
    for (const Case& c : cases) {
        // Marks that should be refused still get a 4-channel module, so the mark is the only thing
        // that differs.
        TestModule m = OneNote(c.channels ? c.channels : 4);
        const std::vector<uint8_t> bytes = WriteMOD(m, c.mark);
        SNDX_SONG* song = Load(bytes);
        if (c.channels) {
            ASSERT_NE(song, nullptr) << c.mark;
            EXPECT_EQ(song->format, SNDX_SONG_MOD);
            EXPECT_EQ(song->channelcount, c.channels) << c.mark;
        } else {
            EXPECT_EQ(song, nullptr) << c.mark;
            // A refused mark must report a format error rather than a damaged file, so the next
            // loader in the chain can try the file.
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.mark;
        }
    }
}

TEST_F(ModSongTest, LoaderFillsTheSongRecord)
{
    TestModule m = OneNote();
    m.name = "a little tune";
    m.samples[0].volume = 40;
    m.samples[0].finetune = 9;
    m.samples.push_back(SquareSample(100));
    // Loop start and length are in samples; WriteMOD halves them into the 16-bit words the MOD
    // header stores.
    m.samples[1].loopstart = 20;
    m.samples[1].looplength = 2;  // under 3 bytes: no loop
    m.samples.push_back(SquareSample(100));
    m.samples[2].loopstart = 60;
    m.samples[2].looplength = 80;  // cut to the sample's end
    m.AddPattern();
    // Order 1 names a second pattern, so patterncount is the highest order plus one, which is 2.
    m.orders = {1, 0, 1};
    SNDX_SONG* song = Load(WriteMOD(m));
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->name, "a little tune");
    EXPECT_EQ(song->ordercount, 3);
    EXPECT_EQ(song->patterncount, 2);
    EXPECT_EQ(song->defaultspeed, 6);
    EXPECT_EQ(song->defaulttempo, 125);
    EXPECT_EQ(song->masterscale, 256);
    // The MOD default panning runs left, right, right, left across each group of four channels.
    const unsigned char pans[4] = {0, 255, 255, 0};
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(song->defaultpan[c], pans[c]);
    EXPECT_EQ(song->samples[0].volume, 40);
    // Finetune 9 gives 7941, the same value as rates[9] in TablesHoldTheirValues.
    EXPECT_EQ(song->samples[0].c4rate, 7941);
    EXPECT_EQ(song->samples[0].loopmode, (unsigned)SNDX_LOOP_NORMAL);
    EXPECT_EQ(song->samples[1].loopmode, (unsigned)SNDX_LOOP_OFF);
    // The low three bits of the library sample's mode carry its loop mode, and they must agree
    // with the song record.
    EXPECT_EQ(song->samples[1].sample->mode & 7, (unsigned)SNDX_LOOP_OFF);
    EXPECT_EQ(song->samples[2].loopmode, (unsigned)SNDX_LOOP_NORMAL);
    EXPECT_EQ(song->samples[2].loopstart, 60u);
    // The loop of 60 + 80 = 140 is cut to the 100-sample length.
    EXPECT_EQ(song->samples[2].loopend, 100u);
    EXPECT_TRUE(song->samples[0].sample->songsample);
    const unsigned char* cell = song->patterns[0].cells;
    EXPECT_EQ(cell[0], 49);  // period 428 is the middle C
    // The second byte of a stored cell is the instrument number.
    EXPECT_EQ(cell[1], 1);
}

TEST_F(ModSongTest, TruncatedFileReadsSamplesFromItsEnd)
{
    // The orders name two patterns but the file holds one: the sample data
    // stands at the file's end.
    TestModule m = OneNote();
    // A half period of 3 with amplitude 9000 gives data that changes every three bytes, so a read
    // from the wrong offset would fail the comparison.
    m.samples[0] = SquareSample(3000, 3, 9000);
    // Pattern 1 is named by the orders but never written, so the file holds one pattern less than
    // the orders imply.
    m.orders = {0, 1};
    std::vector<uint8_t> bytes = WriteMOD(m);
    SNDX_SONG* song = Load(bytes);
    ASSERT_NE(song, nullptr);
    SNDX_SAMPLE* sample = song->samples[0].sample;
    ASSERT_NE(sample, nullptr);
    void* p1;
    void* p2;
    unsigned l1, l2;
    // Locks the 3000 bytes from offset 0. p1 gets the data, and p2/l2 receive any second span.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 3000, &p1, &p2, &l1, &l2));
    const int8_t* data = (const int8_t*)p1;
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(data[i], (int8_t)(m.samples[0].data[i] >> 8)) << i;
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
}

TEST_F(ModSongTest, DamagedFilesAreRefused)
{
    // For OneNote the file is laid out as follows: the header ends at 1080, the mark takes
    // 1080..1083, the one pattern of 64 × 4 × 4 bytes ends at 2108, and the 4000 sample bytes end
    // at 6108.
    const std::vector<uint8_t> good = WriteMOD(OneNote());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    } cases[] = {
        {"cut inside the patterns", std::vector<uint8_t>(good.begin(), good.begin() + 1500), SNDX_ERR_FILE_BAD},
        {"cut before the mark", std::vector<uint8_t>(good.begin(), good.begin() + 1082), SNDX_ERR_FILE_FORMAT},
        {"sample data missing", std::vector<uint8_t>(good.begin(), good.end() - 3000), SNDX_ERR_FILE_BAD},
    };
    // Cutting at 1500 lands inside the pattern, which is a damaged file. Cutting at 1082 lands
    // inside the mark, so the file is not a MOD at all. Removing 3000 bytes leaves only 1000 of
    // the 4000 sample bytes.
    for (const Case& c : cases)
        EXPECT_EQ(Refused(c.bytes), c.error) << c.what;
    std::vector<uint8_t> noorders = good;
    // Offset 950 (20 + 31 × 30) is the order count byte; a count of 0 makes the file damaged.
    noorders[950] = 0;
    EXPECT_EQ(Refused(noorders), SNDX_ERR_FILE_BAD);
}

TEST_F(ModSongTest, TempoGivesSamplesPerTick)
{
    SNDX_SONG* song = Load(WriteMOD(OneNote()));
    ASSERT_NE(song, nullptr);
    struct Case {
        int tempo;
        float factor;
        int samples;
        int stored;
    } cases[] = {{125, 1.0f, 882, 125}, {0, 1.0f, 110250, 1}, {-5, 1.0f, 110250, 1}, {250, 1.0f, 441, 250},
                 {125, 2.0f, 441, 125}};
    for (const Case& c : cases) {
        song->speedfactor = c.factor;
        SNDX_Music_SetBPM(song, c.tempo);
        EXPECT_EQ(song->samplespertick, c.samples) << c.tempo;
        EXPECT_EQ(song->tempo, c.stored);
    }
    // A speed factor too small leaves the samples per tick as they were.
    song->speedfactor = 0.0f;
    SNDX_Music_SetBPM(song, 125);
    // 441 is the value left by the last table case, which shows the call changed nothing.
    EXPECT_EQ(song->samplespertick, 441);
}

TEST_F(ModSongTest, NoteSetsFrequencyVolumeAndPan)
{
    TestModule m = OneNote();
    m.samples[0].volume = 48;
    // Channel 1 plays note 61, one octave above channel 0.
    m.At(0, 0, 1) = TestCell{61, 1, -1, 0, 0};
    SNDX_SONG* song = PlayTicks(WriteMOD(m), 1);
    ASSERT_NE(song, nullptr);
    SNDX_MUSIC_VOICE* voice = song->channels[0].voice;
    ASSERT_NE(voice, SNDX_Music_EmptyVoice());
    // 14317056 / 1712 in integers.
    EXPECT_EQ(SNDX_GetFrequency(voice->index), 8362);
    // The library volume is the channel's 48 scaled by 256 and shifted right by 7, which is 96.
    EXPECT_EQ(SNDX_GetVolume(voice->index), 48 * 256 >> 7);
    EXPECT_TRUE(SNDX_IsPlaying(voice->index));
    // Each voice takes its pan from the song's default pans: 0 for channel 0 and 255 for channel
    // 1.
    EXPECT_EQ(SNDX_Channel_Get(voice->index)->pan, 0);
    SNDX_MUSIC_VOICE* second = song->channels[1].voice;
    EXPECT_EQ(SNDX_GetFrequency(second->index), 14317056 / 856);
    EXPECT_EQ(SNDX_Channel_Get(second->index)->pan, 255);
    // While the song holds a library channel, that channel carries the reserved flag.
    EXPECT_TRUE(SNDX_Channel_Get(voice->index)->flags & SNDX_CHANNEL_RESERVED);
}

// Effects: a row sequence on channel 0 and what the channel holds after
// n tick calls (speed 6 unless the rows change it).
struct ModEffectCase {
    // Names the case in failure messages.
    const char* what;
    std::vector<TestCell> rows;  // channel 0, from row 0
    // The number of tick calls made by PlayTicks before the channel is read.
    int ticks;
    int period;                  // -1: not checked
    // -1 means the volume is not checked.
    int volume;
    int order, row;              // the position reached, -1 not checked
};

TEST_F(ModSongTest, EffectsTable)
{
    // Worked values, at speed 6 and with five slide ticks per row: 1xx with 0x10 subtracts 16 × 4
    // per tick, giving 1712 − 320; 2xx with 0x03 adds 12 per tick, giving 1712 + 60; volume 20
    // with A30 gives 20 + 5 × 3 = 35; EB5 gives 64 − 5; EA7 after C10 gives 10 + 7; E12 moves the
    // period by 2 × 4; Dxx reads its parameter as decimal, so 0x12 is row 12 and 0x70, past the
    // last row, becomes row 0; E58 sets finetune 8, whose rate 7895 scales the period.
    const ModEffectCase cases[] = {
        {"porta up", {{49, 1, -1, 1, 0x10}}, 6, 1712 - 5 * 64, 64, -1, -1},
        {"porta up stops at 56", {{97, 1, -1, 1, 0xFF}, {0, 0, -1, 1, 0xFF}}, 12, 56, 64, -1, -1},
        {"porta down", {{49, 1, -1, 2, 0x03}}, 6, 1712 + 5 * 12, 64, -1, -1},
        {"tone porta reaches its target", {{49, 1}, {61, 0, -1, 3, 0xFF}}, 12, 856, 64, -1, -1},
        {"tone porta slides", {{49, 1}, {61, 0, -1, 3, 0x10}}, 8, 1712 - 64, 64, -1, -1},
        {"volume slide up", {{49, 1, -1, 12, 20}, {0, 0, -1, 10, 0x30}}, 12, 1712, 35, -1, -1},
        {"volume slide down stops at 0", {{49, 1, -1, 10, 0x0F}}, 6, 1712, 0, -1, -1},
        {"set volume", {{49, 1, -1, 12, 33}}, 1, 1712, 33, -1, -1},
        {"set volume above 64", {{49, 1, -1, 12, 99}}, 1, 1712, 64, -1, -1},
        {"fine volume down", {{49, 1, -1, 14, 0xB5}}, 1, 1712, 59, -1, -1},
        {"fine volume up", {{49, 1, -1, 12, 10}, {0, 0, -1, 14, 0xA7}}, 7, 1712, 17, -1, -1},
        {"fine porta up", {{49, 1, -1, 14, 0x12}}, 1, 1712 - 8, 64, -1, -1},
        {"fine porta down", {{49, 1, -1, 14, 0x23}}, 1, 1712 + 12, 64, -1, -1},
        {"note cut", {{49, 1, -1, 14, 0xC3}}, 4, 1712, 0, -1, -1},
        {"pattern break 0x70 goes to row 0", {{49, 1, -1, 13, 0x70}}, 7, -1, -1, 1, 0},
        {"pattern break decimal", {{49, 1, -1, 13, 0x12}}, 7, -1, -1, 1, 12},
        {"position jump", {{49, 1, -1, 11, 2}}, 7, -1, -1, 2, 0},
        {"speed 3", {{49, 1, -1, 15, 3}}, 4, -1, -1, 0, 1},
        {"pattern delay", {{49, 1, -1, 14, 0xE1}}, 11, -1, -1, 0, 0},
        {"pattern delay ends", {{49, 1, -1, 14, 0xE1}}, 12, -1, -1, 0, 1},
        {"pattern loop", {{49, 1, -1, 14, 0x60}, {0, 0, -1, 14, 0x62}}, 12, -1, -1, 0, 0},
        {"pattern loop done", {{49, 1, -1, 14, 0x60}, {0, 0, -1, 14, 0x61}}, 24, -1, -1, 0, 2},
        {"set finetune", {{0, 1, -1, 14, 0x58}, {49, 0, -1, 0, 0}}, 7, 1712 * 8363 / 7895, 64, -1, -1},
    };
    for (const ModEffectCase& c : cases) {
        TestModule m = OneNote();
        // Clears OneNote's own note so that only the case's rows sound.
        m.At(0, 0, 0) = TestCell{};
        for (size_t r = 0; r < c.rows.size(); r++)
            m.At(0, (int)r, 0) = c.rows[r];
        // Two empty patterns give pattern breaks and position jumps orders 1 and 2 to land on.
        m.AddPattern();
        m.AddPattern();
        m.orders = {0, 1, 2};
        SNDX_SONG* song = PlayTicks(WriteMOD(m), c.ticks);
        ASSERT_NE(song, nullptr) << c.what;
        // Stopping frees the library voices before the next case. The channel's period and volume
        // fields are still read after the stop.
        SNDX_Music_StopSong(song);
        const SNDX_MUSIC_CHANNEL& ch = song->channels[0];
        if (c.period >= 0) {
            EXPECT_EQ(ch.period, c.period) << c.what;
        }
        if (c.volume >= 0) {
            EXPECT_EQ(ch.volume, c.volume) << c.what;
        }
        if (c.order >= 0) {
            // The position of the row that runs next.
            const int order = song->nextorder >= 0 ? song->nextorder : song->order;
            // A pending jump shows as nextorder or nextrow at 0 or above. The row form takes
            // nextrow only at tick 0, when that row is the next one to run.
            const int row = song->tick == 0 && song->nextrow >= 0 ? song->nextrow : song->row;
            EXPECT_EQ(order, c.order) << c.what;
            EXPECT_EQ(row, c.row) << c.what;
        }
    }
}

TEST_F(ModSongTest, ModulationStaysInRange)
{
    // Arpeggio: tick 1 plays note + x as a period delta, tick 3 the base note.
    {
        // Parameter 0x47 adds 4 semitones on one arpeggio tick and 7 on the next.
        SNDX_SONG* song = PlayTicks(WriteMOD(OneNote(4, 0, 0x47)), 2);
        ASSERT_NE(song, nullptr);
        // Note 49 + 4 gives entry 53; the delta is taken from the base period 1712.
        EXPECT_EQ(song->channels[0].perioddelta, SNDX_Music_PeriodTable[53] - 1712);
        song->tickroutine(song);
        EXPECT_EQ(song->channels[0].perioddelta, SNDX_Music_PeriodTable[56] - 1712);
        song->tickroutine(song);
        EXPECT_EQ(song->channels[0].perioddelta, 0);
    }
    // Vibrato: the delta follows the sine, a multiple of 4.
    {
        TestModule m = OneNote(4, 4, 0x4F);
        // Rows 1 to 63 repeat 4xx with parameter 0, so the vibrato keeps its speed and depth for
        // the whole pattern.
        for (int r = 1; r < 64; r++)
            m.At(0, r, 0) = TestCell{0, 0, -1, 4, 0};
        SNDX_SONG* song = PlayTicks(WriteMOD(m), 1);
        int low = 0, high = 0;
        for (int t = 0; t < 120; t++) {
            song->tickroutine(song);
            const int d = song->channels[0].perioddelta;
            EXPECT_EQ(d % 4, 0);
            low = std::min(low, d);
            high = std::max(high, d);
        }
        // At depth 15 the peak is 15 × 255 >> 5 = 119, rounded down to a multiple of 4, which is
        // 116.
        EXPECT_EQ(high, (15 * 255 >> 5) & ~3);
        EXPECT_EQ(low, -((15 * 255 >> 5) & ~3));
    }
    // Tremolo at depth 15 on volume 60 stays within 0..64.
    {
        // Tremolo with speed 8 and depth 15; the rows below keep it running with a zero parameter.
        TestModule m = OneNote(4, 7, 0x8F);
        m.samples[0].volume = 60;
        for (int r = 1; r < 64; r++)
            m.At(0, r, 0) = TestCell{0, 0, -1, 7, 0};
        SNDX_SONG* song = PlayTicks(WriteMOD(m), 1);
        int low = 64, high = 0;
        for (int t = 0; t < 200; t++) {
            song->tickroutine(song);
            const int v = song->channels[0].volume + song->channels[0].volumedelta;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // Volume 60 plus the upward swing is clamped at 64.
        EXPECT_EQ(high, 64);
        EXPECT_GE(low, 0);
        // A low below 30 shows that the downward swing is applied and not clamped away.
        EXPECT_LT(low, 30);
    }
}

TEST_F(ModSongTest, SampleOffsetRetriggerAndDelay)
{
    // 9xx starts the sample at xx * 256; past the loop end at its last sample.
    SNDX_SONG* song = PlayTicks(WriteMOD(OneNote(4, 9, 0x02)), 1);
    ASSERT_NE(song, nullptr);
    // Parameter 0x02 starts the sample at 2 × 256 = 512.
    EXPECT_EQ(SNDX_GetCurrentPosition(song->channels[0].voice->index), 512u);
    song = PlayTicks(WriteMOD(OneNote(4, 9, 0x40)), 1);
    // 0x40 × 256 = 16384 lies past the 4000-sample loop end, so playback starts at 3999.
    EXPECT_EQ(SNDX_GetCurrentPosition(song->channels[0].voice->index), 3999u);

    // ED2: nothing sounds until tick 2.
    song = PlayTicks(WriteMOD(OneNote(4, 14, 0xD2)), 2);
    // During the delay, the channel keeps the empty voice rather than a library voice.
    EXPECT_EQ(song->channels[0].voice, SNDX_Music_EmptyVoice());
    song->tickroutine(song);
    ASSERT_NE(song->channels[0].voice, SNDX_Music_EmptyVoice());
    EXPECT_TRUE(SNDX_IsPlaying(song->channels[0].voice->index));

    // E93: the sample restarts every 3 ticks.
    song = PlayTicks(WriteMOD(OneNote(4, 14, 0x93)), 3);
    const int index = song->channels[0].voice->index;
    // Moves the play position away from 0, so that a retrigger on the next tick shows as a return
    // to 0.
    SNDX_SetCurrentPosition(index, 100);
    song->tickroutine(song);
    EXPECT_EQ(SNDX_GetCurrentPosition(index), 0u);
}

TEST_F(ModSongTest, LoopOffPlaysOnceLoopNormalRestarts)
{
    TestModule m = OneNote();
    m.At(0, 0, 0).effect = 15;
    m.At(0, 0, 0).parameter = 1;  // one tick per row: the song is 64 ticks long
    m.AddPattern();
    m.orders = {0, 1};
    m.restart = 1;
    const std::vector<uint8_t> bytes = WriteMOD(m);

    SNDX_SONG* once = Load(bytes, SNDX_LOOP_OFF);
    ASSERT_NE(once, nullptr);
    EXPECT_FALSE(once->looping);
    SNDX_Music_PlaySong(once);
    int ticks = 0;
    while (once->playing && ticks < 1000) {
        once->tickroutine(once);
        ticks++;
    }
    // 129 is one call past the 128 one-tick rows of the two patterns.
    EXPECT_EQ(ticks, 129);
    EXPECT_TRUE(once->finished);
    EXPECT_FALSE(once->playing);
    // When a song finishes, its channels give their voices back.
    EXPECT_EQ(once->channels[0].voice, SNDX_Music_EmptyVoice());

    SNDX_SONG* looped = Load(bytes, SNDX_LOOP_NORMAL);
    ASSERT_NE(looped, nullptr);
    EXPECT_TRUE(looped->looping);
    SNDX_Music_PlaySong(looped);
    for (int t = 0; t < 129; t++)
        looped->tickroutine(looped);
    EXPECT_TRUE(looped->playing);
    EXPECT_EQ(looped->order, 0);  // the MOD restart order is 0
    EXPECT_EQ(looped->row, 0);
    // SetLooping returns 1 on success. It returns -1 for a null song and sets the
    // invalid-parameter error.
    EXPECT_EQ(SNDX_Music_SetLooping(looped, false), 1);
    EXPECT_EQ(SNDX_Music_SetLooping(nullptr, false), -1);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
}

TEST_F(ModSongTest, SpeedZeroEndsTheSong)
{
    // F00 sets speed 0, which ends the song on its first tick.
    SNDX_SONG* song = PlayTicks(WriteMOD(OneNote(4, 15, 0)), 1);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->finished);
    EXPECT_FALSE(song->playing);
}

TEST_F(ModSongTest, StopSongFreesVoicesButKeepsSoundingOnes)
{
    SNDX_SONG* song = PlayTicks(WriteMOD(OneNote()), 1);
    ASSERT_NE(song, nullptr);
    SNDX_MUSIC_VOICE* voice = song->channels[0].voice;
    const int index = voice->index;
    // Still sounding: FreeVoice keeps it.
    SNDX_Music_FreeVoice(voice);
    EXPECT_EQ(song->channels[0].voice, voice);
    EXPECT_TRUE(SNDX_Channel_Get(index)->flags & SNDX_CHANNEL_RESERVED);
    EXPECT_TRUE(SNDX_Music_StopSong(song));
    EXPECT_FALSE(SNDX_IsPlaying(index));
    EXPECT_FALSE(SNDX_Channel_Get(index)->flags & SNDX_CHANNEL_RESERVED);
    EXPECT_EQ(song->channels[0].voice, SNDX_Music_EmptyVoice());
    EXPECT_FALSE(SNDX_Music_StopSong(nullptr));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    // A zeroed song that was never loaded is refused by StopSong.
    SNDX_SONG stranger = {};
    EXPECT_FALSE(SNDX_Music_StopSong(&stranger));
}

TEST_F(ModSongTest, VoicesComeFromTheSoftwarePoolOnly)
{
    // 40 channels on a 32-channel library: the rest play through the empty voice.
    TestModule m;
    // Two 32-channel songs: the first takes every software channel, so the second gets only the
    // empty voice.
    m.channels = 32;
    m.samples.push_back(SquareSample(4000));
    m.samples[0].looplength = 4000;
    m.AddPattern();
    for (int c = 0; c < 32; c++)
        m.At(0, 0, c) = TestCell{49, 1};
    SNDX_SONG* first = PlayTicks(WriteMOD(m, "32CH"), 1);
    SNDX_SONG* second = PlayTicks(WriteMOD(m, "32CH"), 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int c = 0; c < 32; c++)
        EXPECT_NE(first->channels[c].voice, SNDX_Music_EmptyVoice());
    EXPECT_EQ(second->channels[0].voice, SNDX_Music_EmptyVoice());
    // Once the first song stops, the second gets voices.
    SNDX_Music_StopSong(first);
    // The second song must be started again and ticked once before it takes the channels freed by
    // the first.
    SNDX_Music_PlaySong(second);
    second->tickroutine(second);
    EXPECT_NE(second->channels[31].voice, SNDX_Music_EmptyVoice());
}

TEST_F(ModSongTest, MixedSongSoundsAndKeepsTickTime)
{
    // Speed 1 and a note every 8 rows: onsets every 8 ticks of 882 samples.
    TestModule m;
    // The sample does not loop, so each note ends and leaves a gap before the next onset.
    m.samples.push_back(SquareSample(300, 8, 20000));
    m.AddPattern();
    m.At(0, 0, 0) = TestCell{49, 1, -1, 15, 1};
    for (int r = 8; r < 64; r += 8)
        m.At(0, r, 0) = TestCell{49, 1};
    SNDX_SONG* song = Load(WriteMOD(m), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    SNDX_Music_PlaySong(song);
    Mix(882 * 40);
    std::vector<size_t> onsets;
    size_t silent = 0;
    for (size_t i = 0; i < capture.Count(); i++) {
        // A sample counts as a new onset only if it is loud and follows more than 500 quiet
        // samples, so one note is never counted twice.
        const bool loud = std::abs(capture.Left(i)) > 200;
        if (loud && (onsets.empty() || silent > 500))
            onsets.push_back(i);
        silent = loud ? 0 : silent + 1;
    }
    ASSERT_GE(onsets.size(), 4u);
    EXPECT_LT(onsets[0], 10u);
    for (size_t k = 1; k < 4; k++)
        EXPECT_NEAR((double)(onsets[k] - onsets[0]), (double)(k * 8 * 882), 2.0) << k;
}

// Global, because the callback is a plain function with no user data. Each test clears it before
// use.
std::vector<int> RowsSeen;
void RecordRow(SNDX_SONG*, int row)
{
    RowsSeen.push_back(row);
}
std::vector<int> OrdersSeen;
void RecordOrder(SNDX_SONG*, int order)
{
    OrdersSeen.push_back(order);
}

TEST_F(ModSongTest, RowAndOrderCallbacksFireWhenMixed)
{
    TestModule m = OneNote(4, 15, 1);
    m.AddPattern();
    m.orders = {0, 1};
    SNDX_SONG* song = Load(WriteMOD(m), SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr);
    // Row callback every 16 rows, so it fires for rows 0, 16, 32 and 48 of each pattern. The order
    // callback is set with 1, and the test expects it to fire only when order 1 is reached.
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ROW, 16, RecordRow));
    ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_ORDER, 1, RecordOrder));
    RowsSeen.clear();
    OrdersSeen.clear();
    SNDX_Music_PlaySong(song);
    // 140 ticks of 882 samples are more than the song's 128 one-tick rows, so the song ends within
    // the mix.
    Mix(882 * 140);
    EXPECT_EQ(RowsSeen, (std::vector<int>{0, 16, 32, 48, 0, 16, 32, 48}));
    EXPECT_EQ(OrdersSeen, (std::vector<int>{1}));
    EXPECT_FALSE(song->playing);
}

TEST_F(ModSongTest, LoaderChainRefusesWhatNoLoaderKnows)
{
    // A RIFF/WAVE header that no song loader claims.
    std::vector<uint8_t> wave(2000, 0);
    memcpy(wave.data(), "RIFF", 4);
    memcpy(wave.data() + 8, "WAVEfmt ", 8);
    EXPECT_EQ(Refused(wave), SNDX_ERR_FILE_FORMAT);
    // 3000 bytes of the same value match no format's header.
    EXPECT_EQ(Refused(std::vector<uint8_t>(3000, 7)), SNDX_ERR_FILE_FORMAT);
    // Shorter than the XM head: damaged.
    EXPECT_EQ(Refused(std::vector<uint8_t>(10, 7)), SNDX_ERR_FILE_BAD);
    // With the library closed, loading fails with the uninitialized error. StartLibrary brings it
    // back so later tests find it running.
    SNDX_Close();
    const std::vector<uint8_t> bytes = WriteMOD(OneNote());
    EXPECT_EQ(Load(bytes), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    StartLibrary();
}

}  // namespace
}  // namespace SoundTest
