// CD audio on the layer's simulated drive, backed by a disc image the test
// writes: the player's play, pause, stop, status and track end, a disc taken
// out and another put in, and digital extraction through SCSI pass-through
// and ASPI (table of contents, tags, the overlap correction against a drive
// that lands off the asked sector).
#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"
#include "platform/user32/user32.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_cdda.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/support/CdImage.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSector = 2352;

using kb2test::FrameOf;

class CdAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
        ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    }
    void TearDown() override
    {
        Kb2CdSetJitter(0);
        SNDX_Close();
    }
    // Reads `frames` frames of the stream's decoder.
    static std::vector<int16_t> Decode(SNDX_STREAM* stream, int frames)
    {
        std::vector<int16_t> out((size_t)frames * 2);
        int produced = 0;
        stream->read(stream, out.data(), frames * 4, &produced);
        out.resize((size_t)produced / 2);
        return out;
    }
    // Whether `pcm` is the disc's audio from frame `first` on.
    static bool IsDisc(const std::vector<int16_t>& pcm, uint32_t first)
    {
        for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
            int16_t frame[2];
            FrameOf(first + (uint32_t)(i / 2), frame);
            if (pcm[i] != frame[0] || pcm[i + 1] != frame[1])
                return false;
        }
        return true;
    }
    static const SNDX_TAG* Tag(SNDX_STREAM* stream, const char* name)
    {
        for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
            if (strcmp(tag->name, name) == 0)
                return tag;
        return nullptr;
    }
    // Lets the notification window handle what the timer posted.
    static void Pump(int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 10) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            SDL_Delay(10);
        }
    }

    // Where drive D: plays: the track and the frame (1/75 s) within it; the
    // track is 0 when the drive does not answer.
    static std::pair<int, int> DrivePosition()
    {
        std::shared_ptr<CdDrive> drive = Kb2CdDriveFor('D');
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (!drive || drive->request(CDROMSUBCHNL, &sub) != 0)
            return {0, 0};
        const int frame = (sub.cdsc_reladdr.msf.minute * 60 + sub.cdsc_reladdr.msf.second) * 75
            + sub.cdsc_reladdr.msf.frame;
        return {sub.cdsc_trk, frame};
    }

    kb2test::CdImage disc;
};

TEST(CdNames, OnlyADriveLetterAndAColonWithOptionsIsACd)
{
    const struct {
        const char* name;
        bool cd;
    } cases[] = {{"D:", true},  {"d:*?", true}, {"E:*J!", true}, {"C:", true},
                 {"C:\\game\\music.ogg", false}, {"C:/music.ogg", false}, {"D:x", false}, {"CD:", false},
                 {"1:", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SNDX_CDDA_IsCDName(c.name), c.cd) << c.name;
}

TEST(CdNames, AddressesBecomeSectorsAndDeviceMasksLetters)
{
    const struct {
        uint8_t address[4];
        int sector;
    } cases[] = {{{0, 0, 2, 0}, 150}, {{0, 1, 0, 0}, 4500}, {{0, 2, 3, 4}, 9229}, {{1, 0, 0, 0}, 0x101400}};
    for (const auto& c : cases)
        EXPECT_EQ(SNDX_CDDA_AddressToSector(c.address), c.sector);
    EXPECT_EQ(SNDX_CD_DriveOfMask(1u << 3), 'D');
    EXPECT_EQ(SNDX_CD_DriveOfMask((1u << 25) | (1u << 5)), 'F');
    EXPECT_EQ(SNDX_CD_DriveOfMask(1u), 0);
}

TEST_F(CdAudio, ExtractionReadsTheTracksWithTheirTableOfContentsAndTags)
{
    SNDX_STREAM* stream = SNDX_Stream_Open("d:*?", 0, 0, 0);
    ASSERT_NE(stream, nullptr) << SNDX_GetError();
    const SNDX_TAG* toc = Tag(stream, "CD_TOC");
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(toc->type, 6);
    ASSERT_EQ(toc->valuelength, 1208u);
    SNDX_CDTOC record;
    memcpy(&record, toc->value, sizeof(record));
    EXPECT_EQ(record.numtracks, 3);
    EXPECT_EQ(record.track[0].start, 150);
    EXPECT_EQ(record.track[0].length, 300);
    EXPECT_EQ(record.track[1].start, 450);
    EXPECT_EQ(record.track[2].type, 1);
    const SNDX_TAG* info = Tag(stream, "CD_DEVICE_INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ((const char*)info->value, "NTSCSI\nKB2     Simulated CD    1.0 ");
    EXPECT_EQ(stream->frequency, 44100);
    EXPECT_EQ(stream->lengthpcm, 300u * 588u);
    EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), 4000);

    const std::vector<int16_t> pcm = Decode(stream, 300 * 588);
    ASSERT_EQ(pcm.size(), 300u * 588u * 2u);
    EXPECT_TRUE(IsDisc(pcm, 0));

    // A second track, and never a data track.
    ASSERT_TRUE(SNDX_Stream_SetSubStream(stream, 1));
    EXPECT_EQ(stream->lengthpcm, 150u * 588u);
    ASSERT_TRUE(stream->seek(stream, 0));  // the selection already filled the buffer
    EXPECT_TRUE(IsDisc(Decode(stream, 150 * 588), 300 * 588));
    EXPECT_FALSE(SNDX_Stream_SetSubStream(stream, 2));

    // The drive is in use until the stream closes.
    EXPECT_EQ(SNDX_Stream_Open("D:", 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);
    SNDX_Stream_Close(stream);
    stream = SNDX_Stream_Open("D:", 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    SNDX_Stream_Close(stream);
    // No drive at E:.
    EXPECT_EQ(SNDX_Stream_Open("E:", 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);
}

TEST_F(CdAudio, OverlapCorrectionMendsReadsThatLandOffTheirSector)
{
    Kb2CdSetJitter(37);
    SNDX_STREAM* corrected = SNDX_Stream_Open("D:", 0, 0, 0);
    ASSERT_NE(corrected, nullptr);
    EXPECT_TRUE(IsDisc(Decode(corrected, 300 * 588), 0));
    SNDX_Stream_Close(corrected);

    SNDX_STREAM* raw = SNDX_Stream_Open("D:*j", 0, 0, 0);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(IsDisc(Decode(raw, 300 * 588), 0));
    SNDX_Stream_Close(raw);

    // The search itself: the sector after the match, or none.
    std::vector<uint8_t> data(4 * kSector);
    uint32_t state = 12345;
    for (uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = (uint8_t)(state >> 16);
    }
    EXPECT_EQ(SNDX_CDDA_FindOverlap(data.data() + 1000, data.data(), (int)data.size(), 2 * kSector), 1000 + kSector);
    std::vector<uint8_t> other(kSector, 0xEE);
    EXPECT_EQ(SNDX_CDDA_FindOverlap(other.data(), data.data(), (int)data.size(), 2 * kSector), -1);
}

TEST_F(CdAudio, ExtractedTrackPlaysThroughTheMixer)
{
    SNDX_STREAM* stream = SNDX_Stream_Open("D:", 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    const int channel = SNDX_Stream_Play(SNDX_FREE, stream);
    ASSERT_GE(channel, 0) << SNDX_GetError();
    for (int i = 0; i < 40; i++)
        SNDX_Update();
    EXPECT_GT(SNDX_Stream_GetPosition(stream), 10000u);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    SNDX_Stream_Close(stream);
}

TEST_F(CdAudio, PlayerPlaysPausesStopsAndReportsTracks)
{
    EXPECT_FALSE(SNDX_CD_Play('D', 1, 0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);
    ASSERT_TRUE(SNDX_CD_Open('D')) << SNDX_GetError();
    EXPECT_EQ(SNDX_CD_GetNumTracks(0), 3);
    EXPECT_EQ(SNDX_CD_GetTrackLength('d', 1), 4000);
    EXPECT_EQ(SNDX_CD_GetTrackLength('D', 2), 2000);
    EXPECT_EQ(SNDX_CD_GetTrackLength('D', 3), 1000);
    EXPECT_FALSE(SNDX_CD_Play('1', 1, 0));
    // A track the disc does not have is a bad argument.
    for (int track : {0, 4, -1, 100}) {
        EXPECT_FALSE(SNDX_CD_Play('D', track, 0)) << track;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM) << track;
    }
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    EXPECT_FALSE(SNDX_CD_Play('F', 1, 0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);

    ASSERT_TRUE(SNDX_CD_Play('D', 2, 500));
    EXPECT_EQ(SNDX_CD_GetTrack('D'), 2);
    ASSERT_TRUE(SNDX_CD_SetPaused('D', true));
    EXPECT_TRUE(SNDX_CD_GetPaused('D'));
    ASSERT_TRUE(SNDX_CD_SetPaused('D', false));
    EXPECT_FALSE(SNDX_CD_GetPaused('D'));
    EXPECT_EQ(SNDX_CD_GetTrack('D'), 2);
    ASSERT_TRUE(SNDX_CD_Stop('D'));
    EXPECT_EQ(SNDX_CD_GetTrack('D'), 0);

    // Played once, a track ends and the drive says so; a data track is
    // never played in that mode.
    ASSERT_TRUE(SNDX_CD_SetPlayMode('D', SNDX_CD_PLAYONCE));
    EXPECT_FALSE(SNDX_CD_Play('D', 3, 0));
    ASSERT_TRUE(SNDX_CD_Play('D', 2, 1500));
    EXPECT_FALSE(SNDX_CD_IsFinished('D'));
    for (int i = 0; i < 300 && !SNDX_CD_IsFinished('D'); i++)
        Pump(10);
    EXPECT_TRUE(SNDX_CD_IsFinished('D'));

    // Looped, it starts again.
    ASSERT_TRUE(SNDX_CD_SetPlayMode('D', SNDX_CD_PLAYLOOPED));
    // Started 1.6 s into its 2 s, the track is seen to start again when the
    // drive is back in it at an earlier place than it was last seen at (or
    // back from a later track); the bound only guards against a loop that
    // never comes.
    ASSERT_TRUE(SNDX_CD_Play('D', 2, 1600));
    std::pair<int, int> last = DrivePosition();
    bool again = false;
    for (int i = 0; i < 3000 && !again; i++) {
        Pump(10);
        const std::pair<int, int> now = DrivePosition();
        again = now.first == 2 && (last.first != 2 || now.second < last.second);
        last = now;
    }
    EXPECT_TRUE(again);
    EXPECT_EQ(SNDX_CD_GetTrack('D'), 2);
    EXPECT_FALSE(SNDX_CD_IsFinished('D'));

    // The random order holds every track number 1..99 once.
    const uint16_t* order = SNDX_CD_RandomOrder('D');
    ASSERT_NE(order, nullptr);
    std::vector<int> seen(100, 0);
    for (int i = 0; i < 99; i++)
        seen[order[i]]++;
    for (int t = 1; t <= 99; t++)
        EXPECT_EQ(seen[(size_t)t], 1) << t;
    EXPECT_TRUE(SNDX_CD_Close('D'));
}

TEST_F(CdAudio, PlayerNoticesADiscTakenOutAndAnotherPutIn)
{
    ASSERT_TRUE(SNDX_CD_Open('D'));
    ASSERT_EQ(SNDX_CD_GetNumTracks('D'), 3);
    ASSERT_TRUE(SNDX_CD_Play('D', 1, 0));
    disc.eject();
    for (int i = 0; i < 500 && SNDX_CD_GetNumTracks('D') != 0; i++)
        Pump(10);
    EXPECT_EQ(SNDX_CD_GetNumTracks('D'), 0);
    EXPECT_EQ(SNDX_CD_GetTrack('D'), 0);
    EXPECT_FALSE(SNDX_CD_Play('D', 1, 0));

    // Another disc: two tracks of 1 and 3 seconds.
    kb2test::CdImage::write(disc.image, {{0, 75, false}, {75, 225, false}});
    for (int i = 0; i < 500 && SNDX_CD_GetNumTracks('D') == 0; i++)
        Pump(10);
    ASSERT_EQ(SNDX_CD_GetNumTracks('D'), 2);
    EXPECT_EQ(SNDX_CD_GetTrackLength('D', 2), 3000);
    EXPECT_TRUE(SNDX_CD_Play('D', 2, 0));
    EXPECT_TRUE(SNDX_CD_Stop('D'));
}

TEST_F(CdAudio, ExtractionThroughAspiGivesWhatPassThroughGives)
{
    // Track 1 starts the disc at sector 0, track 2 at sector 300. A drive
    // that lands off its sector is mended from the second read on, and the
    // first read of track 1 is always exact.
    const struct {
        const char* name;
        const char* info;
        int jitter;
        int track;
    } cases[] = {{"D:*?", "NTSCSI\nKB2     Simulated CD    1.0 ", 0, 2},
                 {"D:*A?", "ASPI\nKB2     Simulated CD    1.0 ", 0, 2},
                 {"D:*?a", "ASPI\nKB2     Simulated CD    1.0 ", 37, 1},
                 // Found through ASPI, the drive stays so until the library closes.
                 {"D:*?", "ASPI\nKB2     Simulated CD    1.0 ", 0, 1}};
    for (const auto& c : cases) {
        Kb2CdSetJitter(c.jitter);
        SNDX_STREAM* stream = SNDX_Stream_Open(c.name, 0, 0, 0);
        ASSERT_NE(stream, nullptr) << c.name;
        const SNDX_TAG* info = Tag(stream, "CD_DEVICE_INFO");
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ((const char*)info->value, c.info) << c.name;
        ASSERT_TRUE(SNDX_Stream_SetSubStream(stream, c.track - 1));
        ASSERT_TRUE(stream->seek(stream, 0));
        const uint32_t first = c.track == 1 ? 0 : 300 * 588;
        const int frames = c.track == 1 ? 300 * 588 : 150 * 588;
        EXPECT_TRUE(IsDisc(Decode(stream, frames), first)) << c.name;
        SNDX_Stream_Close(stream);
    }
}

TEST(CdAudioWithoutDrive, AspiForcedWithoutDrivesSaysWhy)
{
    setenv("KB2_CDROM", "", 1);
    Kb2CdDrivesReset();
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {{"D:*A", "ERROR: Failed to initialise ASPI  (No host adapters to manage)"},
                 {"D:", "ERROR: Failed to initialise both ASPI and NTSCSI - you probably need to install ASPI drivers "
                        "for your CD/DVD device!"}};
    for (const auto& c : cases) {
        SNDX_STREAM stream{};
        EXPECT_FALSE(SNDX_CDDA_OpenStream(&stream, c.name, 0));
        ASSERT_NE(stream.tags, nullptr);
        EXPECT_STREQ(stream.tags->name, "CD_ERROR");
        EXPECT_STREQ((const char*)stream.tags->value, c.error) << c.name;
        SNDX_Tag_FreeList(&stream.tags);
    }
    SNDX_Close();
    unsetenv("KB2_CDROM");
    Kb2CdDrivesReset();
}

TEST(CdAudioWithoutDrive, FailsWithTheCdErrorAndTheLibraryGoesOn)
{
    setenv("KB2_CDROM", "", 1);
    Kb2CdDrivesReset();
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    EXPECT_FALSE(SNDX_CD_Open(0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_UNINITIALIZED);
    ASSERT_TRUE(SNDX_Init(44100, 8, 0));
    EXPECT_FALSE(SNDX_CD_Open(0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);
    EXPECT_EQ(SNDX_Stream_Open("D:", 0, 0, 0), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_CDDEVICE);
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 100, SNDX_16BITS | SNDX_MONO, 44100, 255, 128, 255);
    EXPECT_NE(sample, nullptr);
    EXPECT_GE(SNDX_PlaySound(SNDX_FREE, sample), 0);
    SNDX_Close();
    unsetenv("KB2_CDROM");
    Kb2CdDrivesReset();
}

}  // namespace
