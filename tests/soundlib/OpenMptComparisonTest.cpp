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

enum Format { MOD, S3M, XM, IT };

struct FormatEffects {
    Format format;
    const char* name;
    int speed, tempo, brk;  // effect numbers
};

const FormatEffects Formats[] = {
    {MOD, "MOD", 15, 15, 13}, {S3M, "S3M", 1, 20, 3}, {XM, "XM", 15, 15, 13}, {IT, "IT", 1, 20, 3}};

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
                if (f.format == MOD && cell.volume >= 0) {
                    cell.effect = 12;
                    cell.parameter = cell.volume;
                    cell.volume = -1;
                }
            }
        }
    }
    if (f.format == XM)
        m.linear = false;
    return m;
}

std::vector<uint8_t> Write(Format format, const TestModule& m)
{
    switch (format) {
    case MOD: return WriteMOD(m);
    case S3M: return WriteS3M(m);
    case XM: return WriteXM(m);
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
            const std::vector<uint8_t> bytes = Write(f.format, ModuleFor(f, solo));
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

}  // namespace
}  // namespace SoundTest
