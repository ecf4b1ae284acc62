// Damaged modules and MIDI files: every prefix, lying sizes and random
// bytes end in a loader's error (or a song that plays), never a crash or a
// read out of bounds. Runs under AddressSanitizer like every test.
#include "tests/soundlib/ReaderFuzzInput.h"
#include "tests/soundlib/SongTestFixture.h"

#include <random>

namespace SoundTest {
namespace {

struct SongFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<SongFile> ValidSongs()
{
    TestModule m;
    m.samples.push_back(SquareSample(300));
    m.samples[0].looplength = 100;
    m.samples[0].loopstart = 50;
    m.samples.push_back(SquareSample(200, 3));
    m.AddPattern();  // MOD and S3M patterns have 64 rows
    m.At(0, 0, 0) = TestCell{49, 1, 40, 0, 0};
    m.At(0, 1, 1) = TestCell{53, 2, -1, 4, 0x44};
    m.At(0, 2, 2) = TestCell{255, 0};
    m.volumeenvelopes.resize(2);
    m.volumeenvelopes[0].points = {{0, 64}, {3, 20}, {6, 40}};
    m.volumeenvelopes[0].loopstart = 1;
    m.volumeenvelopes[0].loopend = 2;
    TestModule compressed = m;
    compressed.itcompress = true;
    TestModule plain = m;
    plain.volumeenvelopes.clear();
    const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                                       0, 0, 0, 12, 0, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    return {{"MOD", WriteMOD(m)},          {"S3M", WriteS3M(m)},         {"XM", WriteXM(m)},
            {"IT with instruments", WriteIT(m)}, {"IT compressed", WriteIT(compressed)}, {"IT samples", WriteIT(plain)},
            {"MIDI", midi}};
}

class SongRobustness : public SongFixture {};

TEST_F(SongRobustness, ValidSongsLoadAndPlay)
{
    for (const SongFile& f : ValidSongs()) {
        SNDX_SONG* song = Load(f.bytes);
        EXPECT_NE(song, nullptr) << f.name;
        EXPECT_TRUE(FeedReaders(f.bytes.data(), f.bytes.size())) << f.name;
    }
}

TEST_F(SongRobustness, TruncatedSongsEndInALoaderError)
{
    for (const SongFile& f : ValidSongs()) {
        for (size_t n = 0; n < f.bytes.size(); n += n < 400 ? 1 : 53) {
            std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + (long)n);
            cut.shrink_to_fit();
            ASSERT_TRUE(FeedSongLoaders(cut.data(), cut.size())) << f.name << " cut at " << n;
        }
    }
}

// A module cut short is refused, but for a MOD whose patterns are whole and
// whose sample data alone runs past the file's end: its samples are then
// read from the end of the file.
TEST_F(SongRobustness, OnlyAModWhoseSampleDataIsCutShortLoads)
{
    for (const SongFile& f : ValidSongs()) {
        const std::string name = f.name;
        if (name == "MIDI")
            continue;
        const size_t modsamples = 300 + 200;
        const size_t modpatterns = 1084 + 64 * 4 * 4;
        for (size_t n = f.bytes.size() / 2; n < f.bytes.size(); n++) {
            const std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + (long)n);
            SNDX_SONG* song = Load(cut);
            if (name == "MOD" && n >= modpatterns) {
                ASSERT_NE(song, nullptr) << name << " cut at " << n;
                void* p1;
                void* p2;
                unsigned l1, l2;
                ASSERT_TRUE(SNDX_Sample_Lock(song->samples[1].sample, 0, 200, &p1, &p2, &l1, &l2));
                EXPECT_EQ(memcmp(p1, &cut[n - 200], 200), 0) << name << " cut at " << n;
                SNDX_Sample_Unlock(song->samples[1].sample, p1, p2, l1, l2);
                ASSERT_GE(n, modsamples + 1081);
            } else {
                ASSERT_EQ(song, nullptr) << name << " cut at " << n;
                const int error = SNDX_GetError();
                EXPECT_TRUE(error == SNDX_ERR_FILE_BAD || error == SNDX_ERR_FILE_FORMAT) << name << " cut at " << n;
            }
        }
    }
}

TEST_F(SongRobustness, LyingSizesAndRandomBytes)
{
    std::mt19937 random(20261213u);
    for (const SongFile& f : ValidSongs()) {
        // 16- and 32-bit fields set to huge, zero and odd values everywhere
        // in the headers.
        for (size_t at = 0; at + 4 <= f.bytes.size() && at < 1200; at += at < 256 ? 1 : 9) {
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFu, 0u, 0x00010001u}) {
                std::vector<uint8_t> bad = f.bytes;
                memcpy(&bad[at], &value, 4);
                ASSERT_TRUE(FeedSongLoaders(bad.data(), bad.size())) << f.name << " at " << at;
            }
        }
        for (int round = 0; round < 60; round++) {
            std::vector<uint8_t> bad = f.bytes;
            for (int k = 0; k < 12; k++)
                bad[random() % bad.size()] = (uint8_t)random();
            ASSERT_TRUE(FeedSongLoaders(bad.data(), bad.size())) << f.name << " round " << round;
        }
    }
}

// A loader that gives up part way must leave nothing behind for the next
// one in the probe chain. Each input below makes one loader fail with "not
// my format" after it filled in counts and arrays, and carries the mark of a
// later loader that fails again after setting counts of its own: before,
// the later loader's counts met the earlier loader's arrays (a read past
// them when the song was freed) and those arrays were lost.
TEST_F(SongRobustness, AFailedLoaderLeavesTheSongAsItFoundIt)
{
    // A MOD mark whose order list asks for six patterns, far more than the
    // file holds.
    auto withmodtail = [](std::vector<uint8_t> bytes) {
        if (bytes.size() < 1100)
            bytes.resize(1100, 0);
        bytes[950] = 1;
        bytes[952] = 5;
        memcpy(&bytes[1080], "M.K.", 4);
        return bytes;
    };
    // An IT header with one instrument whose block is not an instrument.
    std::vector<uint8_t> it(1100, 0);
    memcpy(&it[0], "IMPM", 4);
    detail::Set16LE(it, 32, 1);    // orders
    detail::Set16LE(it, 34, 1);    // instruments
    detail::Set16LE(it, 44, 4);    // instruments used
    detail::Set32LE(it, 193, 600); // the instrument: zeros, not "IMPI"
    // A whole IT song with an instrument, its instrument mark spoilt.
    TestModule m;
    m.samples.push_back(SquareSample(300));
    m.AddPattern();
    m.volumeenvelopes.resize(1);
    m.volumeenvelopes[0].points = {{0, 64}, {3, 20}};
    std::vector<uint8_t> song = WriteIT(m);
    const size_t offsets = 192 + m.orders.size();
    const size_t instrument = song[offsets] | (song[offsets + 1] << 8);
    memcpy(&song[instrument], "IMPX", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"IT header, instrument block of zeros", withmodtail(it)},
        {"IT song, instrument mark spoilt", withmodtail(song)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Refused(c.bytes), SNDX_ERR_FILE_BAD) << c.name;
        EXPECT_TRUE(FeedReaders(c.bytes.data(), c.bytes.size())) << c.name;
    }
}

}  // namespace
}  // namespace SoundTest
