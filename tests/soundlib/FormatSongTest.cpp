// S3M, XM, IT and sample-bank songs: loaders, damaged files, effects and
// volume columns, envelopes.
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/SongTestFixture.h"

namespace SoundTest {
namespace {

// Each test builds a TestModule and writes it to S3M, XM or IT bytes, or assembles a bank by hand,
// then loads it and checks the resulting song record or what it plays.
class FormatSongTest : public SongFixture {};

enum Format { S3M, XM, IT };

// The default branch takes IT, so any Format value other than S3M or XM is written as IT.
std::vector<uint8_t> Write(Format format, const TestModule& m)
{
    switch (format) {
    case S3M: return WriteS3M(m);
    case XM: return WriteXM(m);
    default: return WriteIT(m);
    }
}

// The shared starting song has two square samples. Sample 0 is 3000 long, loops over all 3000 and
// has volume 50; sample 1 is 500 long. One pattern holds note 49 with instrument 1 at row 0 on
// channel 0, and note 61 with instrument 2 at row 4 on channel 1.
TestModule Basic(int channels = 4)
{
    TestModule m;
    m.channels = channels;
    m.samples.push_back(SquareSample(3000));
    m.samples[0].looplength = 3000;
    m.samples[0].volume = 50;
    m.samples.push_back(SquareSample(500, 5));
    m.AddPattern();
    m.At(0, 0, 0) = TestCell{49, 1};
    m.At(0, 4, 1) = TestCell{61, 2};
    return m;
}

// Copies out a loaded sample's data, or returns an empty vector when the sample is null or the
// lock fails.
std::vector<int8_t> SampleBytes(SNDX_SAMPLE* sample)
{
    std::vector<int8_t> bytes;
    void* p1;
    void* p2;
    unsigned l1, l2;
    // The lock spans sample->length in bytes, as the 16-bit test below locks 6000 bytes for 3000
    // frames. So this covers the whole sample only for 8-bit data, and only the first locked
    // segment (p1, l1) is copied.
    if (!sample || !SNDX_Sample_Lock(sample, 0, (int)sample->length, &p1, &p2, &l1, &l2))
        return bytes;
    bytes.assign((const int8_t*)p1, (const int8_t*)p1 + l1);
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    return bytes;
}

TEST_F(FormatSongTest, EachFormatLoadsItsSongRecord)
{
    struct Case {
        Format format;
        int type;
        int loopmode;
    } cases[] = {{S3M, SNDX_SONG_S3M, SNDX_LOOP_NORMAL}, {XM, SNDX_SONG_XM, SNDX_LOOP_NORMAL},
                 {IT, SNDX_SONG_IT, SNDX_LOOP_NORMAL}};
    for (const Case& c : cases) {
        // Basic(6) declares six channels, though only channels 0 and 1 carry notes. That is why
        // IT, which counts the channels its patterns use, reports 2 channels while S3M and XM
        // report 6.
        TestModule m = Basic(6);
        m.speed = 4;
        m.tempo = 140;
        m.name = "format song";
        m.AddPattern();
        // The orders start at the second pattern, so orders[0] must read back as 1, not 0.
        m.orders = {1, 0};
        SNDX_SONG* song = Load(Write(c.format, m));
        ASSERT_NE(song, nullptr) << c.type;
        EXPECT_EQ(song->format, c.type);
        EXPECT_STREQ(song->name, "format song");
        EXPECT_EQ(song->channelcount, c.format == IT ? 2 : 6) << "IT counts the channels its patterns use";
        EXPECT_EQ(song->defaultspeed, 4);
        EXPECT_EQ(song->defaulttempo, 140);
        EXPECT_EQ(song->ordercount, 2);
        EXPECT_EQ(song->orders[0], 1);
        EXPECT_EQ(song->samplecount, 2);
        EXPECT_EQ(song->samples[0].volume, 50);
        EXPECT_EQ(song->samples[0].loopmode, (unsigned)c.loopmode);
        EXPECT_EQ(song->samples[1].loopmode, (unsigned)SNDX_LOOP_OFF);
        const std::vector<int8_t> data = SampleBytes(song->samples[1].sample);
        ASSERT_EQ(data.size(), 500u);
        // The loaded sample is 8-bit, so each byte must equal the high byte (data >> 8) of the
        // fixture's 16-bit source value.
        for (int i = 0; i < 500; i++)
            ASSERT_EQ(data[i], (int8_t)(m.samples[1].data[i] >> 8)) << c.type << " " << i;
        // The first row's note, in the format's own numbering.
        const unsigned char* cell = song->patterns[0].cells;
        // The same written note reads back 12 higher in IT's cell than in S3M's or XM's.
        EXPECT_EQ(cell[0], c.format == IT ? 61 : 49);
        EXPECT_EQ(cell[1], 1);
    }
}

TEST_F(FormatSongTest, S3MIsTriedBeforeMOD)
{
    TestModule m = Basic();
    std::vector<uint8_t> bytes = WriteS3M(m);
    // The file is padded to 1084 bytes so that the four-byte MOD signature "M.K." can be placed at
    // offset 1080. The file carries both S3M's marks and MOD's, and the loader must still report
    // S3M.
    if (bytes.size() < 1084)
        bytes.resize(1084);
    memcpy(bytes.data() + 1080, "M.K.", 4);
    SNDX_SONG* song = Load(bytes);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->format, SNDX_SONG_S3M);
}

TEST_F(FormatSongTest, S3MOrderMarkersAndPans)
{
    TestModule m = Basic();
    m.AddPattern();
    // 254 is a skip marker and 255 ends the list, so only the 0 and the 1 before 255 count:
    // ordercount 2, with orders[1] == 1.
    m.orders = {0, 254, 1, 255, 0};
    SNDX_SONG* song = Load(WriteS3M(m));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->ordercount, 2);
    EXPECT_EQ(song->orders[1], 1);
    EXPECT_EQ(song->defaultpan[0], 48);
    EXPECT_EQ(song->defaultpan[1], 208);
    EXPECT_EQ(song->samples[0].c4rate, 8363);
}

// Trackers wrote S3M files whose stored packed pattern lengths fall short of
// the rows: the rows are read by their own structure, up to the next pattern.
TEST_F(FormatSongTest, S3MPatternsAreReadByTheirRowsNotTheirStoredLength)
{
    TestModule m = Basic();
    m.AddPattern();
    for (int row : {10, 40, 62, 63}) {
        // Notes with full cells (instrument, volume, effect) sit at rows 10, 40, 62 and 63 in
        // pattern 0, and key-offs in pattern 1, on channels that rotate by row. Row 63 is included
        // so that the last row is known to be reached.
        m.At(0, row, row % 4) = TestCell{37 + row % 12, 2, 30, 4, 0x12};
        m.At(1, row, 3 - row % 4) = TestCell{255, 0};
    }
    m.orders = {0, 1};
    const std::vector<uint8_t> s3m = WriteS3M(m);
    // 96 header bytes, then one byte per order (two), then one two-byte pointer per instrument
    // (two). This lands on the first pattern pointer.
    const size_t pointers = 96 + 2 + 2 * 2;  // two orders, two instruments
    // Pattern pointers are stored in 16-byte units, so the little-endian value times 16 gives the
    // byte offset. Each pattern begins with its two-byte stored packed length.
    const size_t first = (size_t)(s3m[pointers] | (s3m[pointers + 1] << 8)) * 16;
    const size_t second = (size_t)(s3m[pointers + 2] | (s3m[pointers + 3] << 8)) * 16;
    const int length = s3m[first] | (s3m[first + 1] << 8);
    // The stored length must exceed 40 so that the shortened values tried below (length - 33 among
    // them) stay positive.
    ASSERT_GT(length, 40);

    SNDX_SONG* whole = Load(s3m);
    ASSERT_NE(whole, nullptr);
    const size_t bytes = 64 * 4 * SNDX_MUSIC_CELLBYTES;
    const std::vector<unsigned char> cells0(whole->patterns[0].cells, whole->patterns[0].cells + bytes);
    const std::vector<unsigned char> cells1(whole->patterns[1].cells, whole->patterns[1].cells + bytes);
    // Row 63, channel 3 of pattern 0 must be non-zero. This confirms that the last row was read,
    // so matching the copies below really tests reading to the end.
    EXPECT_NE(cells0[(63 * 4 + 3) * SNDX_MUSIC_CELLBYTES], 0);

    // Every stored length tried is shorter than the real packed data, down to 2 and 0. Each is
    // written into both patterns' length fields, and the cells must still match the untouched load
    // exactly.
    for (int stored : {length - 4, length - 33, 2, 0}) {
        std::vector<uint8_t> b = s3m;
        for (size_t at : {first, second}) {
            b[at] = (uint8_t)stored;
            b[at + 1] = (uint8_t)(stored >> 8);
        }
        SNDX_SONG* song = Load(b);
        ASSERT_NE(song, nullptr) << stored << " error " << SNDX_GetError();
        EXPECT_TRUE(std::equal(cells0.begin(), cells0.end(), song->patterns[0].cells)) << stored;
        EXPECT_TRUE(std::equal(cells1.begin(), cells1.end(), song->patterns[1].cells)) << stored;
    }

    // A pattern whose rows would run into the next pattern ends there.
    std::vector<uint8_t> b = s3m;
    // Moves the second pattern to start just 32 bytes after the first one begins. The first
    // pattern's packed rows then run into it and must stop at that boundary.
    b[pointers + 2] = (uint8_t)(first / 16 + 2);
    b[pointers + 3] = (uint8_t)((first / 16 + 2) >> 8);
    SNDX_SONG* song = Load(b);
    ASSERT_NE(song, nullptr);
    // Only rows 0 to 10 of pattern 0 fit in those bytes: they must match the whole load, and every
    // byte after them must be zero.
    const size_t row11 = 11 * 4 * SNDX_MUSIC_CELLBYTES;
    EXPECT_TRUE(std::equal(cells0.begin(), cells0.begin() + row11, song->patterns[0].cells));
    for (size_t i = row11; i < bytes; i++)
        ASSERT_EQ(song->patterns[0].cells[i], 0) << i;
}

TEST_F(FormatSongTest, XMPackedSizeZeroGivesEmptyRows)
{
    TestModule m = Basic();
    // Pattern 1 gets 32 rows and a note at row 3. Yet, with the size list passed to WriteXM, it
    // must load as 64 empty rows.
    m.AddPattern(32);
    m.At(1, 3, 0) = TestCell{49, 1};
    // Pattern 3 is never added and appears only in the order list. The loader must still create
    // patterns up to it, giving patterncount 4, and fill the missing one with 64 empty rows.
    m.orders = {1, 0, 3};  // pattern 3 is named only by the orders
    SNDX_SONG* song = Load(WriteXM(m, {1, 0}));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterncount, 4);
    EXPECT_EQ(song->patterns[1].rows, 64);
    EXPECT_EQ(song->patterns[3].rows, 64);
    for (int p : {1, 3})
        for (int i = 0; i < 64 * 4 * SNDX_MUSIC_CELLBYTES; i++)
            ASSERT_EQ(song->patterns[p].cells[i], 0) << p;
}

TEST_F(FormatSongTest, XMDeltaSixteenBitAndEnvelopes)
{
    TestModule m = Basic();
    m.samples[0].sixteen = true;
    // A sudden jump to -30000 in the middle of a square wave gives the delta-coded 16-bit data a
    // large step to reproduce exactly.
    m.samples[0].data[7] = -30000;
    m.volumeenvelopes.resize(2);
    m.volumeenvelopes[0].points = {{0, 64}, {10, 32}, {20, 0}};
    m.volumeenvelopes[0].sustain = 1;
    m.fadeouts = {512, 0};
    SNDX_SONG* song = Load(WriteXM(m));
    ASSERT_NE(song, nullptr);
    void* p1;
    void* p2;
    unsigned l1, l2;
    SNDX_SAMPLE* sample = song->samples[0].sample;
    ASSERT_TRUE(sample->mode & SNDX_16BITS);
    // 6000 bytes cover the 3000 16-bit frames.
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 6000, &p1, &p2, &l1, &l2));
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(((int16_t*)p1)[i], m.samples[0].data[i]) << i;
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    const SNDX_MUSIC_INSTRUMENT& inst = song->instruments[0];
    EXPECT_EQ(inst.volenv.count, 3);
    // With a sustain point set, the expected flags are 1 | 4, against 1 | 2 for a looped envelope
    // in the IT test below.
    EXPECT_EQ(inst.volenv.flags, 1u | 4u);
    EXPECT_EQ(inst.volenv.ticks[1], 10);
    EXPECT_EQ(inst.volenv.values[1], 32);
    // A stored fadeout of 512 reads back as 1024.
    EXPECT_EQ(inst.fadeout, 1024);
    // Sample maps hold 1-based sample numbers: instrument 0 maps note 48 to sample 1, and
    // instrument 1 to sample 2.
    EXPECT_EQ(inst.samplemap[48], 1);
    EXPECT_EQ(song->instruments[1].samplemap[48], 2);
}

// A channel counts as sounding only when its voice is not the shared empty voice, has a mixer
// channel, and that channel holds a sample.
bool Sounding(SNDX_SONG* song, int channel)
{
    SNDX_MUSIC_VOICE* voice = song->channels[channel].voice;
    return voice != SNDX_Music_EmptyVoice() && voice->channel && voice->channel->sample;
}

TEST_F(FormatSongTest, XMInstrumentsWithoutSamplesAndMissingInstrumentsPlayNothing)
{
    TestModule m = Basic();
    TestSample none;
    none.nosamples = true;
    // Inserting the sample-less instrument at position 1 pushes the second square sample to
    // instrument 3. That is why the cells below use 2 and 3.
    m.samples.insert(m.samples.begin() + 1, none);  // instrument 2: no samples
    // Clears Basic's row 4 note on channel 1, so channel 1 holds only the row 0 note with the
    // empty instrument.
    m.At(0, 4, 1) = TestCell{};
    m.At(0, 0, 1) = TestCell{49, 2};
    m.At(0, 0, 2) = TestCell{49, 3};
    m.At(0, 0, 3) = TestCell{49, 9};  // past the last instrument
    m.At(0, 1, 0) = TestCell{61, 9};  // a playing channel given a missing instrument
    SNDX_SONG* song = Load(WriteXM(m));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->instrumentcount, 3);
    ASSERT_EQ(song->samplecount, 3);
    // The sample-less instrument still takes a sample slot, named "Invalid Sample" and with no
    // data. Its sample map points every note at that slot, checked here at notes 0 and 48.
    EXPECT_STREQ(song->samples[1].name, "Invalid Sample");
    EXPECT_EQ(song->samples[1].sample, nullptr);
    EXPECT_EQ(song->instruments[1].samplemap[48], 2);
    EXPECT_EQ(song->instruments[1].samplemap[0], 2);
    EXPECT_EQ(song->instruments[2].samplemap[48], 3);  // the samples after it keep their own
    EXPECT_STREQ(song->samples[2].name, "sample");

    // The missing ones play on the shared empty voice: no channel is taken.
    SNDX_Music_PlaySong(song);
    song->tickroutine(song);
    EXPECT_TRUE(Sounding(song, 0));
    EXPECT_EQ(song->channels[1].voice, SNDX_Music_EmptyVoice());
    EXPECT_TRUE(Sounding(song, 2));
    EXPECT_EQ(song->channels[3].voice, SNDX_Music_EmptyVoice());
    // Only channels 0 and 2 took mixer channels. The empty instrument and instrument 9 took none.
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 2);
    // Six more ticks reach row 1 at speed 6, where channel 0 is given the missing instrument 9 and
    // falls back to the empty voice. That leaves one mixer channel playing.
    for (int t = 0; t < 6; t++)
        song->tickroutine(song);
    EXPECT_EQ(song->channels[0].voice, SNDX_Music_EmptyVoice());
    EXPECT_TRUE(Sounding(song, 2));
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 1);
}

TEST_F(FormatSongTest, XMSongsHoldMoreThan255Samples)
{
    // 20 instruments of 16 samples: the last instrument's first sample is
    // the song's 305th.
    TestModule m;
    // Each instrument carries 16 copies of its sample, so 20 instruments give 320 samples.
    // Instrument 19 (0-based) starts at 19 * 16 + 1 = 305 in 1-based numbering, which is
    // samples[304].
    m.xmcopies = 16;
    for (int i = 0; i < 20; i++)
        m.samples.push_back(SquareSample(200 + i));
    m.AddPattern();
    m.At(0, 0, 0) = TestCell{49, 20};
    SNDX_SONG* song = Load(WriteXM(m));
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->samplecount, 320);
    EXPECT_EQ(song->instruments[19].samplemap[48], 305);
    SNDX_Music_PlaySong(song);
    song->tickroutine(song);
    ASSERT_TRUE(Sounding(song, 0));
    EXPECT_EQ(song->channels[0].voice->channel->sample, song->samples[304].sample);
    // The twentieth square sample was made with length 200 + 19 = 219, proving the right one of
    // the 320 was played.
    EXPECT_EQ(song->samples[304].sample->length, 219u);
}

TEST_F(FormatSongTest, XMOggCompressedSample)
{
    // Four bytes, then an Ogg Vorbis stream: loaded through the sample
    // loader, with the header's volume, loop and relative note.
    TestModule m = Basic();
    const std::vector<int16_t> pcm = Signal(6000, 1, 22050);
    // The four zero bytes go before the Ogg data that the sample loader decodes.
    m.samples[0].stored = {0, 0, 0, 0};
    const ByteVector ogg = EncodeOgg(pcm, 1, 22050, {});
    m.samples[0].stored.insert(m.samples[0].stored.end(), ogg.begin(), ogg.end());
    m.samples[0].volume = 33;
    m.samples[0].relativenote = 12;
    m.samples[0].loopstart = 1000;
    m.samples[0].looplength = 3000;
    SNDX_SONG* song = Load(WriteXM(m));
    ASSERT_NE(song, nullptr) << SNDX_GetError();
    const SNDX_MUSIC_SAMPLE& s = song->samples[0];
    ASSERT_NE(s.sample, nullptr);
    EXPECT_EQ(s.sample->length, 6000u);
    EXPECT_TRUE(s.sample->mode & SNDX_16BITS);
    EXPECT_EQ(s.volume, 33);
    EXPECT_EQ(s.relativenote, 12);
    EXPECT_EQ(s.loopmode, (unsigned)SNDX_LOOP_NORMAL);
    EXPECT_EQ(s.sample->loopstart, 1000u);
    // The decoded sample must come out 16-bit and carry the XM header's volume, relative note and
    // loop. It must also be flagged as belonging to a song.
    EXPECT_TRUE(s.sample->songsample);
    // A damaged stream behind the mark refuses the module.
    m.samples[0].stored.resize(40);
    EXPECT_EQ(Refused(WriteXM(m)), SNDX_ERR_FILE_BAD);
}

TEST_F(FormatSongTest, ITCompressedSamplesAndInstruments)
{
    TestModule m = Basic();
    m.itcompress = true;
    m.samples[1] = SquareSample(40000, 7, 12000);  // two compressed blocks
    m.volumeenvelopes.resize(2);
    m.volumeenvelopes[0].points = {{0, 64}, {4, 16}};
    SNDX_SONG* song = Load(WriteIT(m));
    ASSERT_NE(song, nullptr);
    const std::vector<int8_t> data = SampleBytes(song->samples[1].sample);
    ASSERT_EQ(data.size(), 40000u);
    for (int i = 0; i < 40000; i++)
        ASSERT_EQ(data[i], (int8_t)(m.samples[1].data[i] >> 8)) << i;
    ASSERT_EQ(song->instrumentcount, 2);
    EXPECT_EQ(song->instruments[0].volenv.count, 2);
    EXPECT_TRUE(song->instruments[0].volenv.flags & 1);
    // Instrument 1 maps note 60 to sample 2 (1-based).
    EXPECT_EQ(song->instruments[1].samplemap[60], 2);
}

TEST_F(FormatSongTest, ITOldAndNewInstrumentsKeepTheirVolumeEnvelopes)
{
    // Runs once with the old instrument layout and once with the new one. Every expected value is
    // the same for both.
    for (bool old : {false, true}) {
        TestModule m = Basic();
        m.itoldinstruments = old;
        m.volumeenvelopes.resize(2);
        TestEnvelope& held = m.volumeenvelopes[0];
        held.points = {{0, 64}, {2, 48}, {4, 16}, {6, 0}};
        held.sustain = 1;
        held.sustainend = 2;
        TestEnvelope& looped = m.volumeenvelopes[1];
        looped.points = {{0, 40}, {3, 20}};
        looped.loopstart = 0;
        looped.loopend = 1;
        // 32 in the old 512 scale and 64 in the new 1024 scale both read back as a fadeout of
        // 4096.
        m.fadeouts = {old ? 32 : 64, 0};  // the same fade in either scale (of 512, of 1024)
        m.At(0, 2, 0) = TestCell{255, 0};  // key off at tick 12
        SNDX_SONG* song = Load(WriteIT(m));
        ASSERT_NE(song, nullptr) << old;
        // Envelope a has a sustain loop over points 1 to 2 (flags 1 | 4). Envelope b loops over
        // points 0 to 1 (flags 1 | 2).
        const SNDX_MUSIC_ENVELOPE& a = song->instruments[0].volenv;
        EXPECT_EQ(a.count, 4) << old;
        EXPECT_EQ(a.flags, 1u | 4u) << old;
        EXPECT_EQ(a.ticks[2], 4) << old;
        EXPECT_EQ(a.values[2], 16) << old;
        EXPECT_EQ(a.sustainstart, 1) << old;
        EXPECT_EQ(a.sustainend, 2) << old;
        EXPECT_EQ(song->instruments[0].fadeout, 4096) << old;
        const SNDX_MUSIC_ENVELOPE& b = song->instruments[1].volenv;
        EXPECT_EQ(b.count, 2) << old;
        EXPECT_EQ(b.flags, 1u | 2u) << old;
        EXPECT_EQ(b.loopend, 1) << old;

        // Held: the sustain loop runs 48, 32, 16 over and over; released:
        // on to the end (0) and silence.
        SNDX_Music_PlaySong(song);
        std::vector<int> values;
        for (int t = 0; t < 20; t++) {
            song->tickroutine(song);
            // envvolume is read in 16.16 fixed point, so >> 16 gives the 0..64 value.
            values.push_back(song->channels[0].voice->envvolume >> 16);
        }
        // Ticks 0 to 4 walk the points (64, 56 halfway to tick 2, 48, 32, 16), then the sustain
        // loop returns to 48 again and again. The key-off arrives on tick 12 in the middle of a
        // pass. The envelope finishes that pass (32, 16), then leaves the loop: 8 halfway from 16
        // toward 0 at tick 6, then 0 to the end.
        const std::vector<int> expected = {64, 56, 48, 32, 16, 48, 32, 16, 48, 32, 16, 48, 32, 16, 8, 0, 0, 0, 0, 0};
        EXPECT_EQ(values, expected) << old;
        SNDX_MUSIC_VOICE* voice = song->channels[0].voice;
        EXPECT_TRUE(voice->keyoff);
        // By tick 20 the fadeout must have run down to 0, with the key-off recorded on the voice.
        EXPECT_EQ(voice->fadeout, 0) << old;
    }
}

TEST_F(FormatSongTest, ITPitchEnvelopeBendsUnlessItIsAFilterEnvelope)
{
    const struct {
        bool filter;
        int end;       // the envelope's last value (half-semitone steps)
        double ratio;  // the frequency after it, against the note's
    } cases[] = {{false, 24, 2.0}, {false, -24, 0.5}, {true, 24, 1.0}};
    for (const auto& c : cases) {
        const bool filter = c.filter;
        TestModule m = Basic();
        m.volumeenvelopes.resize(2);
        m.pitchenvelopes.resize(1);
        m.pitchenvelopes[0].points = {{0, 0}, {4, c.end}};  // an octave up or down
        m.pitchfilter = filter;
        SNDX_SONG* song = PlayTicks(WriteIT(m), 1);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->instruments[0].pitchenv.flags, filter ? 9u : 1u);
        const int before = SNDX_GetFrequency(song->channels[0].voice->index);
        for (int t = 0; t < 5; t++)
            song->tickroutine(song);
        const int after = SNDX_GetFrequency(song->channels[0].voice->index);
        // The frequency after the five ticks must be within 1% of the note's starting frequency
        // times the ratio.
        EXPECT_NEAR(after, before * c.ratio, before / 100) << "filter " << filter << ", to " << c.end;
    }
}

TEST_F(FormatSongTest, ITSampleSustainLoopHoldsUntilTheNoteOff)
{
    // Plain samples (no instruments) at 8363 Hz: 4000 samples with a
    // sustain loop over 1000..2000 and no other loop.
    const int release = 8 * 6 * 882;  // the key off on row 8
    for (bool keyoff : {false, true}) {
        TestModule m = Basic();
        m.samples[0] = SquareSample(4000);
        m.samples[0].sustainstart = 1000;
        m.samples[0].sustainlength = 1000;
        m.At(0, 4, 1) = TestCell{};
        if (keyoff)
            m.At(0, 8, 0) = TestCell{255, 0};
        // Sample 0 with a sustain loop must load as two forms: s.sample looping over 1000 to 2000,
        // and s.release with no loop. Sample 1 has no sustain loop and gets no release form.
        SNDX_SONG* song = Load(WriteIT(m), SNDX_LOOP_OFF);
        ASSERT_NE(song, nullptr);
        const SNDX_MUSIC_SAMPLE& s = song->samples[0];
        ASSERT_NE(s.sample, nullptr);
        ASSERT_NE(s.release, nullptr);
        EXPECT_EQ(s.sample->loopstart, 1000u);
        EXPECT_EQ(s.sample->looplength, 1000u);
        EXPECT_TRUE(s.release->mode & SNDX_LOOP_OFF);
        EXPECT_EQ(song->samples[1].release, nullptr);  // no sustain loop, one form

        SNDX_Music_PlaySong(song);
        // Mixes up to 2000 frames before the key-off point. The channel must be inside the sustain
        // loop whether or not a key-off will follow.
        Mix(capture.Count() + release - 2000);  // twice the sample's length in
        SNDX_CHANNEL* channel = song->channels[0].voice->channel;
        ASSERT_EQ(channel->sample, s.sample) << keyoff;
        EXPECT_GE(channel->positionwhole, 1000u);
        EXPECT_LT(channel->positionwhole, 2000u);
        Mix(capture.Count() + 3000);
        // Released: the same place in the sample, now without a loop.
        EXPECT_EQ(channel->sample, keyoff ? s.release : s.sample);
        EXPECT_GE(channel->positionwhole, 1000u) << keyoff;
        // In 3000 output frames at 44100 Hz, a sample played at 8363 Hz moves about 3000 * 8363 /
        // 44100 = 568 frames past 2000 at most, plus one for rounding.
        EXPECT_LT(channel->positionwhole, 2000u + 3000u * 8363 / 44100 + 1) << keyoff;
        // 3000 samples at most are left after the release: 0.36 s.
        Mix(capture.Count() + 20000);
        // After 20000 more frames the released form has run off its end and freed the channel's
        // sample. The held note still has one.
        EXPECT_EQ(channel->sample != nullptr, !keyoff);
        SNDX_Music_StopSong(song);
    }
}

// Writes v little-endian. The checked at() throws instead of writing past the end of the buffer.
void Poke32(std::vector<uint8_t>& b, size_t at, unsigned v)
{
    for (int i = 0; i < 4; i++)
        b.at(at + i) = (uint8_t)(v >> (8 * i));
}

TEST_F(FormatSongTest, DamagedModulesAreRefused)
{
    const TestModule m = Basic();
    const std::vector<uint8_t> s3m = WriteS3M(m);
    const std::vector<uint8_t> xm = WriteXM(m);
    const std::vector<uint8_t> it = WriteIT(m);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = s3m;  // instrument pointer past the end
        // After the 96-byte header and Basic's two order bytes come the instrument pointers.
        // pointers + 4 is the first pattern pointer, past the two instrument pointers.
        const size_t pointers = 96 + 2;
        b[pointers] = 0xFF;
        b[pointers + 1] = 0xFF;
        cases.push_back({"S3M instrument pointer", b, SNDX_ERR_FILE_BAD});
        b = s3m;  // sample data cut off
        b.resize(b.size() - 100);
        cases.push_back({"S3M sample data", b, SNDX_ERR_FILE_BAD});
        b = s3m;  // pattern starts past the end
        b[pointers + 4] = 0xFF;
        b[pointers + 5] = 0xFF;
        cases.push_back({"S3M pattern pointer", b, SNDX_ERR_FILE_BAD});
        b = s3m;
        // 0x0140 is 320 orders, more than the file's bytes can hold.
        b[32] = 0x40;  // 320 orders
        b[33] = 0x01;
        cases.push_back({"S3M order count", b, SNDX_ERR_FILE_BAD});
    }
    {
        std::vector<uint8_t> b = xm;
        // Offset 60 is the XM header-size field. A size near 2^31 points far past the file.
        Poke32(b, 60, 0x7FFFFFF0);
        cases.push_back({"XM header size", b, SNDX_ERR_FILE_BAD});
        b = xm;
        // 60 + 276 is the first pattern header, and +7 and +8 are its packed-size bytes.
        b[60 + 276 + 7] = 0xFF;  // packed size past the end
        b[60 + 276 + 8] = 0xFF;
        cases.push_back({"XM packed size", b, SNDX_ERR_FILE_BAD});
        b = xm;
        b.resize(b.size() - 10);
        cases.push_back({"XM sample length", b, SNDX_ERR_FILE_BAD});
        cases.push_back({"XM head cut short", std::vector<uint8_t>(xm.begin(), xm.begin() + 12), SNDX_ERR_FILE_BAD});
        b = xm;
        b[37] = 0;
        // Only this case and "IT without IMPI" expect SNDX_ERR_FILE_FORMAT (not recognised)
        // instead of SNDX_ERR_FILE_BAD (recognised but damaged).
        cases.push_back({"XM without its 0x1A", b, SNDX_ERR_FILE_FORMAT});
        b = xm;
        b[68] = 0;  // no channels
        cases.push_back({"XM channel count", b, SNDX_ERR_FILE_BAD});
    }
    {
        // After IT's 192-byte header and one order byte come the offset tables. With no
        // instruments, the first offset is sample 1's, offsets + 8 is the first pattern's, and
        // three bytes of each offset are read back here.
        const size_t offsets = 192 + 1;
        std::vector<uint8_t> b = it;
        Poke32(b, offsets, 0x7FFFFFF0);  // first sample offset
        cases.push_back({"IT sample offset", b, SNDX_ERR_FILE_BAD});
        b = it;
        Poke32(b, offsets + 8, (unsigned)b.size() - 4);  // pattern offset near the end
        cases.push_back({"IT pattern offset", b, SNDX_ERR_FILE_BAD});
        b = it;
        const size_t sample = b[offsets] | (b[offsets + 1] << 8) | (b[offsets + 2] << 16);
        // 0x30 into the sample header is its length field. 0x100000 frames is far more data than
        // the file holds.
        Poke32(b, sample + 0x30, 0x100000);  // length past the data
        cases.push_back({"IT sample length", b, SNDX_ERR_FILE_BAD});
        b = it;
        memcpy(b.data() + sample, "XXXX", 4);
        cases.push_back({"IT without IMPS", b, SNDX_ERR_FILE_BAD});
        // With envelopes the module gets instruments, so the first offset now points at an
        // instrument header instead of a sample header.
        TestModule withinstruments = Basic();
        withinstruments.volumeenvelopes.resize(2);
        b = WriteIT(withinstruments);
        const size_t instrument = b[offsets] | (b[offsets + 1] << 8) | (b[offsets + 2] << 16);
        memcpy(b.data() + instrument, "XXXX", 4);
        cases.push_back({"IT without IMPI", b, SNDX_ERR_FILE_FORMAT});
    }
    for (const Case& c : cases)
        EXPECT_EQ(Refused(c.bytes), c.error) << c.what;
}

// Effects: rows on channel 0 (speed 6), and the channel's period, volume
// or pan, or the song's global volume or tempo, after n ticks.
struct EffectCase {
    const char* what;
    Format format;
    std::vector<TestCell> rows;
    int ticks;
    // Any of these set to -1 is skipped in the check loop.
    int period, volume, pan, global, tempo;  // -1: not checked
};

const int C4 = 1712;

TEST_F(FormatSongTest, EffectsTable)
{
    const int linearC4 = 4608;
    const EffectCase cases[] = {
        // S3M
        {"S3M A speed", S3M, {{49, 1, -1, 1, 3}, {0, 0, -1, 12 + 0, 0}}, 4, -1, -1, -1, -1, -1},
        {"S3M D fine up", S3M, {{49, 1, 10, 4, 0x3F}}, 6, C4, 13, -1, -1, -1},
        {"S3M D fine down", S3M, {{49, 1, -1, 4, 0xF4}}, 6, C4, 46, -1, -1, -1},
        {"S3M D slide", S3M, {{49, 1, -1, 4, 0x02}}, 6, C4, 40, -1, -1, -1},
        {"S3M D memory", S3M, {{49, 1, -1, 4, 0x02}, {0, 0, -1, 4, 0}}, 12, C4, 30, -1, -1, -1},
        {"S3M E porta down", S3M, {{49, 1, -1, 5, 0x02}}, 6, C4 + 40, -1, -1, -1, -1},
        {"S3M E fine", S3M, {{49, 1, -1, 5, 0xF3}}, 6, C4 + 12, -1, -1, -1, -1},
        {"S3M E extra fine", S3M, {{49, 1, -1, 5, 0xE3}}, 6, C4 + 3, -1, -1, -1, -1},
        {"S3M F porta up", S3M, {{49, 1, -1, 6, 0x02}}, 6, C4 - 40, -1, -1, -1, -1},
        {"S3M volume column", S3M, {{49, 1, 20}}, 1, C4, 20, -1, -1, -1},
        {"S3M T tempo", S3M, {{49, 1, -1, 20, 150}}, 1, -1, -1, -1, -1, 150},
        {"S3M T below 32 ignored", S3M, {{49, 1, -1, 20, 20}}, 1, -1, -1, -1, -1, 125},
        {"S3M V global volume", S3M, {{49, 1, -1, 22, 99}}, 1, -1, -1, -1, 64, -1},
        {"S3M X pan", S3M, {{49, 1, -1, 24, 0x40}}, 1, -1, -1, 128, -1, -1},
        {"S3M S8 pan", S3M, {{49, 1, -1, 19, 0x83}}, 1, -1, -1, 48, -1, -1},
        {"S3M SA pan", S3M, {{49, 1, -1, 19, 0xA2}}, 1, -1, -1, 160, -1, -1},
        {"S3M Q retrigger halves", S3M, {{49, 1, -1, 17, 0x72}}, 6, -1, 12, -1, -1, -1},
        {"S3M Q retrigger sets 0", S3M, {{49, 1, -1, 17, 0x62}}, 3, -1, 0, -1, -1, -1},
        {"S3M Q retrigger adds", S3M, {{49, 1, 10, 17, 0xB2}}, 6, -1, 18, -1, -1, -1},
        {"S3M SC cut", S3M, {{49, 1, -1, 19, 0xC2}}, 3, -1, 0, -1, -1, -1},
        // XM
        {"XM C-4 period", XM, {{49, 1}}, 1, linearC4, 50, -1, -1, -1},
        {"XM 1 memory", XM, {{49, 1, -1, 1, 0x02}, {0, 0, -1, 1, 0}}, 12, linearC4 - 80, -1, -1, -1, -1},
        {"XM volume column set", XM, {{49, 1, 33}}, 1, -1, 33, -1, -1, -1},
        {"XM volume column slide down", XM, {{49, 1, 0x62, 0, 0, true}}, 6, -1, 40, -1, -1, -1},
        {"XM volume column fine up", XM, {{49, 1, 0x93, 0, 0, true}}, 1, -1, 53, -1, -1, -1},
        {"XM volume column pan", XM, {{49, 1, 0xC4, 0, 0, true}}, 1, -1, -1, 64, -1, -1},
        {"XM 8 pan is the parameter", XM, {{49, 1, -1, 8, 0x33}}, 1, -1, -1, 0x33, -1, -1},
        {"XM A and 5 share memory", XM, {{49, 1, -1, 10, 0x01}, {0, 0, -1, 5, 0}}, 12, -1, 40, -1, -1, -1},
        {"XM G global", XM, {{49, 1, -1, 16, 20}}, 1, -1, -1, -1, 20, -1},
        {"XM H global slide", XM, {{49, 1, -1, 16, 20}, {0, 0, -1, 17, 0x20}}, 12, -1, -1, -1, 30, -1},
        {"XM P pan slide", XM, {{49, 1, -1, 25, 0x03}}, 6, -1, -1, 128 - 15, -1, -1},
        {"XM X extra fine", XM, {{49, 1, -1, 33, 0x13}}, 1, linearC4 - 3, -1, -1, -1, -1},
        {"XM R multi retrigger", XM, {{49, 1, -1, 27, 0x32}}, 6, -1, 50 - 4 * 2, -1, -1, -1},
        {"XM T tremor on", XM, {{49, 1, -1, 29, 0x11}}, 3, -1, 50, -1, -1, -1},
        {"XM T tremor off", XM, {{49, 1, -1, 29, 0x11}}, 4, -1, 0, -1, -1, -1},
        {"XM key off without envelope", XM, {{49, 1}, {255, 0}}, 7, -1, 0, -1, -1, -1},
        // IT
        {"IT C-5 period", IT, {{49, 1}}, 1, C4, 50, -1, -1, -1},
        {"IT M channel volume", IT, {{49, 1, -1, 13, 20}}, 1, -1, -1, -1, -1, -1},
        {"IT volume column", IT, {{49, 1, 12}}, 1, -1, 12, -1, -1, -1},
        {"IT volume column pan", IT, {{49, 1, 160, 0, 0, true}}, 1, -1, -1, 128, -1, -1},
        {"IT V global volume up to 128", IT, {{49, 1, -1, 22, 100}}, 1, -1, -1, -1, 100, -1},
        {"IT X pan is the parameter", IT, {{49, 1, -1, 24, 0x40}}, 1, -1, -1, 0x40, -1, -1},
        {"IT D slide", IT, {{49, 1, -1, 4, 0x02}}, 6, -1, 40, -1, -1, -1},
    };
    for (const EffectCase& c : cases) {
        TestModule m = Basic();
        // Linear frequencies are turned on only for XM, so S3M and IT cases use the Amiga periods
        // checked against C4.
        m.linear = c.format == XM;
        // Clears Basic's row 4 note on channel 1, so each case's rows on channel 0 are the only
        // notes.
        m.At(0, 4, 1) = TestCell{};
        for (size_t r = 0; r < c.rows.size(); r++)
            m.At(0, (int)r, 0) = c.rows[r];
        SNDX_SONG* song = PlayTicks(Write(c.format, m), c.ticks);
        ASSERT_NE(song, nullptr) << c.what;
        const SNDX_MUSIC_CHANNEL& ch = song->channels[0];
        if (c.period >= 0) {
            EXPECT_EQ(ch.period, c.period) << c.what;
        }
        if (c.volume >= 0) {
            // The checked volume is the base volume plus the per-tick delta that effects such as
            // retrigger and tremor apply.
            EXPECT_EQ(ch.volume + ch.volumedelta, c.volume) << c.what;
        }
        if (c.pan >= 0) {
            EXPECT_EQ(ch.pan, c.pan) << c.what;
        }
        if (c.global >= 0) {
            EXPECT_EQ(song->globalvolume, c.global) << c.what;
        }
        if (c.tempo >= 0) {
            EXPECT_EQ(song->tempo, c.tempo) << c.what;
        }
        // This case leaves the mixed volume unchecked and checks the channel's own volume field
        // here.
        if (!strcmp(c.what, "IT M channel volume")) {
            EXPECT_EQ(ch.channelvolume, 20);
        }
        // Speed 3 from A03 means the four ticks reach row 1.
        if (!strcmp(c.what, "S3M A speed")) {
            EXPECT_EQ(song->speed, 3);
            EXPECT_EQ(song->row, 1);
        }
        // Stopping each song returns its voices before the next case loads another.
        SNDX_Music_StopSong(song);  // its voices go back for the next case
    }
}

TEST_F(FormatSongTest, LinearAndAmigaFrequencies)
{
    // XM linear: C-4 is 8363 Hz and an octave up doubles it.
    TestModule m = Basic();
    m.At(0, 0, 1) = TestCell{61, 1};
    SNDX_SONG* song = PlayTicks(WriteXM(m), 1);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(SNDX_GetFrequency(song->channels[0].voice->index), 8363);
    // Note 61 on channel 1 is an octave above note 49 and must play at exactly twice the
    // frequency: 2 * 8363 = 16726.
    EXPECT_EQ(SNDX_GetFrequency(song->channels[1].voice->index), 16726);
    // IT sample at 22050 Hz: C-5 plays at the sample's rate (within the
    // rounding of the period).
    m.samples[0].rate = 22050;
    song = PlayTicks(WriteIT(m), 1);
    // The same song written as IT with sample 0 at 22050 Hz must play note 49 within 60 Hz of
    // 22050.
    EXPECT_NEAR(SNDX_GetFrequency(song->channels[0].voice->index), 22050, 60);
    // XM Amiga frequencies: finetune moves toward the next note.
    m.linear = false;
    m.samples[0].finetune = 64;
    song = PlayTicks(WriteXM(m), 1);
    // Finetune 64 of 128 moves the period halfway toward the next note's: 1712 + (1616 - 1712) *
    // 64 / 128 = 1712 - 48 = 1664.
    EXPECT_EQ(song->channels[0].period, 1712 + (1616 - 1712) * 64 / 128);
}

TEST_F(FormatSongTest, VolumeEnvelopeSustainAndFade)
{
    TestModule m = Basic();
    m.volumeenvelopes.resize(2);
    m.volumeenvelopes[0].points = {{0, 64}, {4, 32}, {8, 0}};
    m.volumeenvelopes[0].sustain = 1;
    m.fadeouts = {0x1000, 0};
    m.At(0, 2, 0) = TestCell{255, 0};  // key off on row 2 (tick 12)
    for (Format format : {XM, IT}) {
        // After 8 ticks the envelope has passed its sustain point at tick 4 (value 32) and must be
        // held there.
        SNDX_SONG* song = PlayTicks(Write(format, m), 8);
        ASSERT_NE(song, nullptr);
        SNDX_MUSIC_VOICE* voice = song->channels[0].voice;
        ASSERT_NE(voice, SNDX_Music_EmptyVoice());
        // Held at the sustain point.
        EXPECT_EQ(voice->envvolume >> 16, 32) << format;
        // Released on tick 12; XM fades from there, IT from the envelope's
        // end (tick 16).
        for (int t = 0; t < 10; t++)
            song->tickroutine(song);
        EXPECT_TRUE(voice->keyoff);
        EXPECT_LT(voice->envvolume >> 16, 32) << format;
        EXPECT_LT(voice->fadeout, 65536) << format;
    }
}

TEST_F(FormatSongTest, SampleBankPlaysItsSamplesInTurn)
{
    // Two 16-bit mono samples at 8000 Hz: 2000 frames (250 ms) and 800 (100 ms).
    Bytes bank;
    // The bank header is followed by one record per sample, then the raw 16-bit data of each in
    // the same order. Each sample becomes its own order, giving ordercount 2.
    bank.str("SXB3").u32le(2).u32le(128).u32le(0).u32le(0x30000).u32le(0);
    const int lengths[2] = {2000, 800};
    for (int length : lengths)
        bank.u16le(64).fixed("part", 30).u32le(length).u32le(length * 2).u32le(0).u32le(0).u32le(0x110 | 0x20)
            .u32le(8000).u16le(255).u16le(128).u16le(1).u16le(1);
    for (int length : lengths)
        bank.raw(Pcm16(std::vector<int16_t>(length, 9000)));
    SNDX_SONG* song = Load(bank.b, SNDX_LOOP_OFF);
    ASSERT_NE(song, nullptr) << SNDX_GetError();
    EXPECT_EQ(song->format, SNDX_SONG_SAMPLEBANK);
    EXPECT_STREQ(song->name, "SNDX Sample Bank");
    EXPECT_EQ(song->ordercount, 2);
    EXPECT_EQ(song->samples[1].length, 800u);
    ASSERT_TRUE(SNDX_Music_PlaySong(song));
    // Mix is given a total frame count at 44100 Hz: 4410 is 100 ms in, inside the first sample's
    // 250 ms.
    Mix(4410);  // 100 ms: the first sample plays
    EXPECT_EQ(song->order, 0);
    ASSERT_GE(song->bankchannel, 0);
    EXPECT_EQ(SNDX_GetCurrentSample(song->bankchannel), song->samples[0].sample);
    // At 300 ms in, past 250 ms, the bank must have moved to order 1 and the second sample on the
    // same channel.
    Mix(4410 * 3);  // 300 ms: the second
    EXPECT_EQ(song->order, 1);
    EXPECT_EQ(SNDX_GetCurrentSample(song->bankchannel), song->samples[1].sample);
    // At 600 ms in, past the 350 ms both samples take, the song must be marked finished and no
    // longer playing.
    Mix(4410 * 6);  // both have played: the song ends
    EXPECT_TRUE(song->finished);
    EXPECT_FALSE(song->playing);
}

// Shared across the loop below: each song's SNDX_MUSIC_SETVALUE callback appends the value it is
// given.
std::vector<int> Values;
void OnValue(SNDX_SONG*, int value)
{
    Values.push_back(value);
}

TEST_F(FormatSongTest, SetValueCallbackFromZ)
{
    Values.clear();
    for (Format format : {S3M, XM}) {
        TestModule m = Basic();
        // Row 1 carries the Z effect (number 26 in the S3M cell, 35 in the XM cell) with parameter
        // 0x42.
        m.At(0, 1, 0) = TestCell{0, 0, -1, format == XM ? 35 : 26, 0x42};
        SNDX_SONG* song = Load(Write(format, m), SNDX_LOOP_OFF);
        ASSERT_NE(song, nullptr);
        ASSERT_TRUE(SNDX_Music_SetCallback(song, SNDX_MUSIC_SETVALUE, 0, OnValue));
        SNDX_Music_PlaySong(song);
        // 20 ticks of 882 frames cover row 1, which starts at tick 6. One callback per format
        // gives the two 0x42 values expected.
        Mix(capture.Count() + 882 * 20);
        SNDX_Music_StopSong(song);
    }
    EXPECT_EQ(Values, (std::vector<int>{0x42, 0x42}));
}

}  // namespace
}  // namespace SoundTest
