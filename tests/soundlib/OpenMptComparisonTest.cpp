// The module player against libopenmpt: the same modules rendered by both,
// one channel at a time. Note onsets must land on the same rows within a
// millisecond, and the level of each note, relative to the song's other
// notes, within 1.5 dB.
#include "tests/soundlib/OpenMptPeer.h"
#include "tests/soundlib/SongTestFixture.h"

#include <algorithm>
#include <cmath>

namespace SoundTest {
namespace {

enum class ModuleFormat { MOD, S3M, XM, IT };

struct FormatEffects {
    ModuleFormat format;
    const char* name;
    int speed, tempo, brk;  // effect numbers
};

const FormatEffects Formats[] = {{ModuleFormat::MOD, "MOD", 15, 15, 13},
                                  {ModuleFormat::S3M, "S3M", 1, 20, 3},
                                  {ModuleFormat::XM, "XM", 15, 15, 13},
                                  {ModuleFormat::IT, "IT", 1, 20, 3}};

TestModule ModuleFor(const FormatEffects& f, int solo)
{
    TestModule m = ComparisonModule();
    for (int p = 0; p < 2; p++) {
        m.At(p, 16, 3).effect = f.speed;
        m.At(p, 16, 3).parameter = 4;
        m.At(p, 32, 3).effect = f.tempo;
        m.At(p, 32, 3).parameter = 150;
        m.At(p, 48, 3).effect = f.brk;
        m.At(p, 48, 3).parameter = 0;
        for (int row = 0; row < 64; row++) {
            for (int c = 0; c < 4; c++) {
                TestCell& cell = m.At(p, row, c);
                if (c != solo) {
                    cell.note = cell.instrument = 0;
                    cell.volume = -1;
                }
                if (f.format == ModuleFormat::MOD && cell.volume >= 0) {
                    cell.effect = 12;
                    cell.parameter = cell.volume;
                    cell.volume = -1;
                }
            }
        }
    }
    if (f.format == ModuleFormat::XM)
        m.linear = false;
    return m;
}

std::vector<uint8_t> WriteAs(ModuleFormat format, const TestModule& m)
{
    switch (format) {
    case ModuleFormat::MOD: return WriteMOD(m);
    case ModuleFormat::S3M: return WriteS3M(m);
    case ModuleFormat::XM: return WriteXM(m);
    default: return WriteIT(m);
    }
}

// Onsets: the first frame above a tenth of the peak after at least 400
// quiet frames. Levels: the RMS of the 800 frames after each onset.
struct Notes {
    std::vector<size_t> onsets;
    std::vector<double> levels;
};

Notes FindNotes(const std::vector<int>& mono)
{
    Notes notes;
    int peak = 1;
    for (int v : mono)
        peak = std::max(peak, std::abs(v));
    const int threshold = peak / 10;
    size_t quiet = 1000;
    for (size_t i = 0; i < mono.size(); i++) {
        const bool loud = std::abs(mono[i]) > threshold;
        if (loud && quiet >= 400) {
            notes.onsets.push_back(i);
            double sum = 0;
            size_t n = 0;
            for (size_t k = i; k < i + 800 && k < mono.size(); k++, n++)
                sum += (double)mono[k] * mono[k];
            notes.levels.push_back(std::sqrt(sum / (double)std::max<size_t>(n, 1)));
        }
        quiet = loud ? 0 : quiet + 1;
    }
    return notes;
}

class OpenMptComparisonTest : public SongFixture {};

TEST_F(OpenMptComparisonTest, OnsetsAndLevelsAgreeChannelByChannel)
{
    const size_t frames = 44100 * 9;
    for (const FormatEffects& f : Formats) {
        for (int solo = 0; solo < 4; solo++) {
            const std::vector<uint8_t> bytes = WriteAs(f.format, ModuleFor(f, solo));
            const std::vector<int16_t> theirs = RenderWithOpenMpt(bytes, frames);
            ASSERT_EQ(theirs.size(), frames * 2) << f.name;

            SNDX_SONG* song = Load(bytes, SNDX_LOOP_OFF);
            ASSERT_NE(song, nullptr) << f.name;
            capture.frames.clear();
            ASSERT_TRUE(SNDX_Music_PlaySong(song));
            Mix(frames);
            SNDX_Music_StopSong(song);

            std::vector<int> ours(frames), peer(frames);
            for (size_t i = 0; i < frames; i++) {
                ours[i] = capture.Left(i) + capture.Right(i);
                peer[i] = theirs[2 * i] + theirs[2 * i + 1];
            }
            const Notes a = FindNotes(ours);
            const Notes b = FindNotes(peer);
            ASSERT_GT(b.onsets.size(), 20u) << f.name << " channel " << solo;
            ASSERT_EQ(a.onsets.size(), b.onsets.size()) << f.name << " channel " << solo;
            // Onsets within a millisecond (the tick grid is 882 frames or more).
            for (size_t k = 0; k < a.onsets.size(); k++)
                EXPECT_NEAR((double)a.onsets[k], (double)b.onsets[k], 44.0)
                    << f.name << " channel " << solo << " note " << k;
            // Levels relative to the loudest note, within 1.5 dB.
            const double loudest = *std::max_element(a.levels.begin(), a.levels.end());
            const double peerloudest = *std::max_element(b.levels.begin(), b.levels.end());
            for (size_t k = 0; k < a.levels.size(); k++) {
                const double ratio = (a.levels[k] / loudest) / (b.levels[k] / peerloudest);
                EXPECT_NEAR(20.0 * std::log10(ratio), 0.0, 1.5) << f.name << " channel " << solo << " note " << k;
            }
        }
    }
}

// The length of a song played once, tick by tick without mixing: the
// ticks heard (the one that finds the song's end is not).
double PlayedSeconds(SNDX_SONG* song)
{
    if (!SNDX_Music_PlaySong(song))
        return -1.0;
    long long frames = 0;
    for (int i = 0; i < 1000000 && song->playing; i++) {
        const int ticklength = song->samplespertick;
        song->tickroutine(song);
        if (song->playing)
            frames += ticklength;
    }
    return (double)frames / SNDX_GetOutputRate();
}

// A pattern delay and a speed change in the last row of a song: the delay
// counts rows at the speed the row sets, whichever of its channels sets it
// and in either order, in every format; the song is as long as libopenmpt
// makes it, within a tick.
TEST_F(OpenMptComparisonTest, APatternDelayCountsRowsAtTheSpeedOfItsOwnRow)
{
    struct Delay {
        ModuleFormat format;
        const char* name;
        int delay, speed;  // effect numbers: the pattern delay (parameter 0xEy) and the speed
    };
    const Delay formats[] = {{ModuleFormat::MOD, "MOD", 14, 15},
                             {ModuleFormat::S3M, "S3M", 19, 1},
                             {ModuleFormat::XM, "XM", 14, 15},
                             {ModuleFormat::IT, "IT", 19, 1}};
    const struct {
        int delaychannel, rows, speedchannel, speed;  // speed channel -1: no speed change
    } rows[] = {
        {0, 15, 3, 1},   // a delay of 15 rows at speed 1: 16 ticks, not 91
        {3, 15, 0, 1},   // the speed first
        {0, 7, 3, 31},   // a slower speed after the delay: 8 x 31 ticks
        {2, 4, -1, 0},   // no speed change: the song's speed of 6
    };
    for (const Delay& f : formats) {
        for (const auto& r : rows) {
            TestModule m;
            m.samples.push_back(SquareSample());
            m.AddPattern();
            m.At(0, 0, 0).note = 49;
            m.At(0, 0, 0).instrument = 1;
            m.At(0, 63, r.delaychannel).effect = f.delay;
            m.At(0, 63, r.delaychannel).parameter = 0xE0 | r.rows;
            if (r.speedchannel >= 0) {
                m.At(0, 63, r.speedchannel).effect = f.speed;
                m.At(0, 63, r.speedchannel).parameter = r.speed;
            }
            const std::vector<uint8_t> bytes = WriteAs(f.format, m);
            const double theirs = OpenMptSeconds(bytes);
            const int lastspeed = r.speedchannel >= 0 ? r.speed : 6;
            ASSERT_NEAR(theirs, 0.02 * (63 * 6 + (1 + r.rows) * lastspeed), 0.02) << f.name;
            SNDX_SONG* song = Load(bytes, SNDX_LOOP_OFF);
            ASSERT_NE(song, nullptr) << f.name;
            EXPECT_NEAR(PlayedSeconds(song), theirs, 0.021)
                << f.name << ": delay of " << r.rows << " rows in channel " << r.delaychannel << ", speed "
                << r.speed << " in channel " << r.speedchannel;
        }
    }
}

// The level at the end of each tick (882 frames): the last 254 frames, two
// periods of the test's square wave, relative to the loudest. (libopenmpt
// ramps a volume step over the whole tick, the library over 128 frames:
// by the tick's end both have arrived.)
std::vector<double> TickLevels(const std::vector<int>& mono)
{
    std::vector<double> levels;
    for (size_t at = 0; at + 882 <= mono.size(); at += 882) {
        double sum = 0;
        for (size_t k = at + 882 - 254; k < at + 882; k++)
            sum += (double)mono[k] * mono[k];
        levels.push_back(std::sqrt(sum / 254.0));
    }
    const double loudest = std::max(1.0, *std::max_element(levels.begin(), levels.end()));
    for (double& v : levels)
        v /= loudest;
    return levels;
}

// IT instruments: volume envelopes with sustain loops in the new and the
// old instrument format, a looping envelope, and a sample's sustain loop,
// each released by a note-off. The level at the end of every tick agrees
// within a tenth of the loudest.
TEST_F(OpenMptComparisonTest, ITEnvelopesAndSustainLoopsAgreeTickByTick)
{
    struct Case {
        const char* name;
        bool old;
        TestEnvelope envelope;  // no points: sample mode
        int fadeout;
        bool samplesustain;
    };
    TestEnvelope sustained;
    sustained.points = {{0, 64}, {6, 40}, {12, 16}, {30, 8}, {40, 0}};
    sustained.sustain = 1;
    sustained.sustainend = 2;
    TestEnvelope looped;
    looped.points = {{0, 64}, {8, 24}, {16, 48}};
    looped.loopstart = 1;
    looped.loopend = 2;
    const Case cases[] = {
        {"sustain loop", false, sustained, 64, false},
        {"sustain loop, old format", true, sustained, 32, false},
        {"looping envelope, fade", false, looped, 48, false},
        {"looping envelope, fade, old format", true, looped, 24, false},
        {"sample sustain loop", false, TestEnvelope{}, 0, true},
    };
    const size_t frames = 44100 * 3;
    for (const Case& c : cases) {
        TestModule m;
        m.channels = 1;
        m.itoldinstruments = c.old;
        m.samples.push_back(SquareSample(4000, 12, 20000));
        if (c.samplesustain) {
            m.samples[0].sustainstart = 1000;
            m.samples[0].sustainlength = 1000;
        } else {
            m.samples[0].looplength = 4000;
            m.volumeenvelopes = {c.envelope};
            m.fadeouts = {c.fadeout};
        }
        m.AddPattern();
        m.At(0, 0, 0) = TestCell{49, 1};
        m.At(0, 16, 0) = TestCell{255, 0};  // note-off after 96 ticks
        const std::vector<uint8_t> bytes = WriteIT(m);
        const std::vector<int16_t> theirs = RenderWithOpenMpt(bytes, frames);
        ASSERT_EQ(theirs.size(), frames * 2) << c.name;

        SNDX_SONG* song = Load(bytes, SNDX_LOOP_OFF);
        ASSERT_NE(song, nullptr) << c.name;
        capture.frames.clear();
        ASSERT_TRUE(SNDX_Music_PlaySong(song));
        Mix(frames);
        SNDX_Music_StopSong(song);
        std::vector<int> ours(frames), peer(frames);
        for (size_t i = 0; i < frames; i++) {
            ours[i] = capture.Left(i) + capture.Right(i);
            peer[i] = theirs[2 * i] + theirs[2 * i + 1];
        }
        const std::vector<double> a = TickLevels(ours);
        const std::vector<double> b = TickLevels(peer);
        ASSERT_EQ(a.size(), b.size());
        // The sound ends on the same tick or the next (libopenmpt plays a
        // one-shot sample some 150 samples past its data, with or without a
        // sustain loop); until then every tick agrees.
        auto lastsounding = [](const std::vector<double>& v) {
            size_t last = 0;
            for (size_t t = 0; t < v.size(); t++)
                if (v[t] > 0.02)
                    last = t;
            return last;
        };
        const size_t enda = lastsounding(a);
        const size_t endb = lastsounding(b);
        EXPECT_LE(enda, endb + 1) << c.name;
        EXPECT_LE(endb, enda + 1) << c.name;
        int off = 0;
        for (size_t t = 0; t < std::min(enda, endb); t++) {
            if (std::fabs(a[t] - b[t]) > 0.1 && off++ < 5)
                ADD_FAILURE() << c.name << " tick " << t << ": ours " << a[t] << ", libopenmpt " << b[t];
        }
        EXPECT_EQ(off, 0) << c.name;
    }
}

// The whole mix's level against libopenmpt's sits at one offset per format,
// whatever sets a note's level: the sample's volume, the volume column, the
// global volume, an envelope, the channel count. The offsets come from the
// mix levels of the two players (libopenmpt's defaults, full stereo
// separation); a centred note adds 3 dB in XM and IT, where the library's
// equal-power pan law keeps a centred note as loud as a hard-panned one and
// libopenmpt halves each side. (libopenmpt gives files whose tracker field
// names FastTracker 2 a further gain that grows with the channel count; the
// library plays every XM alike.)
TEST_F(OpenMptComparisonTest, TheMixLevelSitsAtOneOffsetPerFormat)
{
    struct Variant {
        const char* name;
        int samplevolume;
        int columnvolume;
        int globalvolume;  // through the format's global-volume effect; -1 none
        int envelope;      // sustained envelope level (XM, IT); -1 none
        int channels;
        int pan;           // -1: the channel's own
    };
    const Variant variants[] = {
        {"full", 64, -1, -1, -1, 4, 0},          {"sample volume 20", 20, -1, -1, -1, 4, 0},
        {"volume column 24", 64, 24, -1, -1, 4, 0}, {"global volume 16", 64, -1, 16, -1, 4, 0},
        {"envelope at 24", 64, -1, -1, 24, 4, 0},  {"16 channels", 48, -1, -1, -1, 16, 255},
        {"centred", 64, -1, -1, -1, 4, 128},
    };
    const struct {
        ModuleFormat format;
        const char* name;
        int globaleffect;
        double offset;  // dB, ours against libopenmpt's, hard-panned
        double centred; // dB added by a centred note
    } formats[] = {{ModuleFormat::MOD, "MOD", -1, 1.78, 0.0},
                   {ModuleFormat::S3M, "S3M", 22, 3.85, 0.0},
                   {ModuleFormat::XM, "XM", 16, 2.24, 2.96},
                   {ModuleFormat::IT, "IT", 22, -6.28, 2.96}};
    const size_t frames = 44100;
    for (const auto& f : formats) {
        for (const Variant& v : variants) {
            if (f.format == ModuleFormat::MOD && (v.channels != 4 || v.envelope >= 0))
                continue;
            if ((f.format == ModuleFormat::MOD || f.format == ModuleFormat::S3M) && v.pan != 0)
                continue;  // the channels' own pans
            TestModule m;
            m.channels = v.channels;
            TestSample sample = SquareSample(4000, 12, 8000);
            sample.looplength = 4000;
            sample.volume = v.samplevolume;
            sample.pan = v.pan;
            m.samples.push_back(sample);
            if (v.envelope >= 0) {
                TestEnvelope e;
                e.points = {{0, v.envelope}, {10, v.envelope}};
                e.sustain = 1;
                m.volumeenvelopes = {e};
                m.fadeouts = {0};
            }
            m.AddPattern();
            TestCell& cell = m.At(0, 0, 0);
            cell = TestCell{49, 1, v.columnvolume};
            if (f.format == ModuleFormat::MOD && v.columnvolume >= 0) {
                cell.effect = 12;
                cell.parameter = v.columnvolume;
                cell.volume = -1;
            }
            if (v.globalvolume >= 0) {
                cell.effect = f.globaleffect;
                cell.parameter = f.format == ModuleFormat::IT ? v.globalvolume * 2 : v.globalvolume;
            }
            const std::vector<uint8_t> bytes = WriteAs(f.format, m);
            const std::vector<int16_t> theirs = RenderWithOpenMpt(bytes, frames);
            ASSERT_EQ(theirs.size(), frames * 2) << f.name << " " << v.name;
            SNDX_SONG* song = Load(bytes, SNDX_LOOP_OFF);
            ASSERT_NE(song, nullptr) << f.name << " " << v.name;
            capture.frames.clear();
            ASSERT_TRUE(SNDX_Music_PlaySong(song));
            Mix(frames);
            SNDX_Music_StopSong(song);
            double ours = 0, peer = 0;
            for (size_t i = 0; i < frames; i++) {
                ours += (double)capture.Left(i) * capture.Left(i) + (double)capture.Right(i) * capture.Right(i);
                peer += (double)theirs[2 * i] * theirs[2 * i] + (double)theirs[2 * i + 1] * theirs[2 * i + 1];
            }
            ASSERT_GT(peer, 0.0) << f.name << " " << v.name;
            const double expected = f.offset + (v.pan == 128 ? f.centred : 0.0);
            EXPECT_NEAR(10.0 * std::log10(ours / peer), expected, 0.3) << f.name << " " << v.name;
        }
    }
}

}  // namespace
}  // namespace SoundTest
