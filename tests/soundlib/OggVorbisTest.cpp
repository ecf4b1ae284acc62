// The Ogg Vorbis bridge on files encoded by the test: decoding against the
// encoder's input, modes, refusals, chained files (also of links under
// one serial number), comments (also hundreds of thousands of them), holes,
// and a stream played through the mixer.
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_nonblocking.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_tag.h"
#include "soundlib/src/sndx_time.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HeapInUse.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/StreamSound.h"
#include "tools/soundmaker/OggEncoder.h"

#include <vorbis/codec.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

using namespace SoundTest;

namespace {

class OggVorbis : public MixFixture {};

TEST_F(OggVorbis, DecodedSamplesMatchTheEncodersInput)
{
    for (int channels : {1, 2}) {
        const std::vector<int16_t> signal = Signal(44100, channels);
        const ByteVector ogg = EncodeOgg(signal, channels, 44100);
        ASSERT_FALSE(ogg.empty());
        SNDX_SAMPLE* sample = LoadMemory(ogg);
        ASSERT_NE(sample, nullptr) << channels;
        EXPECT_EQ(SNDX_Sample_GetLength(sample), 44100u);
        EXPECT_EQ(sample->deffreq, 44100);
        EXPECT_EQ(sample->mode & (SNDX_16BITS | SNDX_SIGNED | SNDX_MONO | SNDX_STEREO),
                  SNDX_16BITS | SNDX_SIGNED | (channels == 1 ? SNDX_MONO : SNDX_STEREO));
        EXPECT_EQ(sample->loopstart, 0u);
        EXPECT_EQ(sample->looplength, 44100u);
        const int16_t* data = (const int16_t*)sample->data;
        double error = 0.0;
        double power = 0.0;
        for (size_t i = 0; i < signal.size(); i++) {
            error += ((double)data[i] - signal[i]) * ((double)data[i] - signal[i]);
            power += (double)signal[i] * signal[i];
        }
        // The codec's error stays far below the signal (better than 20 dB).
        EXPECT_LT(error, power / 100.0) << channels;
        SNDX_Sample_Free(sample);
    }
}

TEST_F(OggVorbis, OpenReportsModeLengthsAndComments)
{
    const ByteVector ogg = EncodeOgg(Signal(22050, 2, 22050), 2, 22050,
                                     {"ARTIST=Someone", "TITLE=Song", "no equals sign", "Comment=a=b"});
    SNDX_FILE* file = SNDX_File_Open(ogg.data(), 1, (int)ogg.size());
    ASSERT_NE(file, nullptr);
    unsigned mode = 0x1C9;  // loop off, 8-bit, mono, unsigned, signed: the format bits are replaced
    int frequency = 0;
    int filesize = 0;
    int length = 0;
    int reserved = -1;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = nullptr;
    SNDX_TAG* tags = nullptr;
    ASSERT_TRUE(SNDX_OGG_Open(file, &mode, &frequency, &filesize, &length, &decoder, &reserved, &dataoffset,
                              &lengthms, &tags));
    EXPECT_EQ(mode, (unsigned)(SNDX_LOOP_OFF | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED));
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(filesize, (int)ogg.size());
    EXPECT_EQ(length, 22050);
    EXPECT_EQ(reserved, 0);
    EXPECT_GT(dataoffset, 0);
    EXPECT_EQ(lengthms, 1000);
    void* value = nullptr;
    unsigned valuelength = 0;
    ASSERT_TRUE(SNDX_Tag_Find(tags, "artist", SNDX_TAGTYPE_VORBISCOMMENT, &value, &valuelength));
    EXPECT_STREQ((const char*)value, "Someone");
    ASSERT_TRUE(SNDX_Tag_Find(tags, "COMMENT", -1, &value, nullptr));
    EXPECT_STREQ((const char*)value, "a=b");
    int count = 0;
    for (SNDX_TAG* t = tags; t; t = t->next)
        count++;
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(SNDX_OGG_Free(decoder));
    EXPECT_FALSE(SNDX_OGG_Free(nullptr));
    SNDX_Tag_FreeList(&tags);
    SNDX_File_Close(file);
}

TEST_F(OggVorbis, RefusesOtherFilesAndMoreThanTwoChannels)
{
    SNDX_FILE* file = SNDX_File_Open("RIFFxxxx", 1, 8);
    unsigned mode = 0;
    int frequency = 0;
    int filesize = 0;
    int length = 0;
    int reserved = 0;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = (void*)1;
    EXPECT_FALSE(SNDX_OGG_Open(file, &mode, &frequency, &filesize, &length, &decoder, &reserved, &dataoffset,
                               &lengthms, nullptr));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(filesize, 0);
    SNDX_File_Close(file);

    const ByteVector surround = EncodeOgg(Signal(4410, 3), 3, 44100);
    ASSERT_FALSE(surround.empty());
    EXPECT_EQ(LoadMemory(surround), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);

    // "OggS" that vorbisfile refuses.
    ByteVector broken = EncodeOgg(Signal(4410), 1, 44100);
    broken.resize(60);
    EXPECT_EQ(LoadMemory(broken), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

TEST_F(OggVorbis, ChainedFileHasTheFirstLinksSamplesAndEveryLinksTime)
{
    ByteVector chained = EncodeOgg(Signal(44100), 1, 44100, {}, 1);
    const ByteVector second = EncodeOgg(Signal(22050), 1, 44100, {}, 2);
    chained.insert(chained.end(), second.begin(), second.end());
    SNDX_STREAM* stream = OpenMemory(chained);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->lengthpcm, 44100u);
    EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), 1500);
    SNDX_Stream_Close(stream);
}

// A mono link of 4,410 frames whose comment header holds "ARTIST=Someone",
// "TITLE=Song", `count` comments "=" (5 bytes of the header each: an empty
// name and value) and "ALBUM=Late".
ByteVector ManyCommentsLink(uint32_t count)
{
    const auto comment = [](Bytes& packet, const char* text) { packet.u32le((unsigned)strlen(text)).str(text); };
    Bytes packet;
    packet.u8(3).str("vorbis").u32le(4).str("Test").u32le(count + 3);
    comment(packet, "ARTIST=Someone");
    comment(packet, "TITLE=Song");
    ByteVector empty((size_t)count * 5, 0);
    for (size_t at = 0; at < empty.size(); at += 5) {
        empty[at] = 1;
        empty[at + 4] = '=';
    }
    packet.raw(empty);
    comment(packet, "ALBUM=Late");
    packet.u8(1);
    return EncodeOgg(Signal(4410), 1, 44100, {}, 1234, false, &packet.b);
}

// Of 100,000 comments the first become tags until the tags hold
// SNDX_TAG_MOSTFILEBYTES of the heap, the rest are left out; the display
// name comes from the first, and the file plays, by name and from memory.
TEST_F(OggVorbis, CommentsPastTheTagsBoundAreLeftOut)
{
    const ByteVector ogg = ManyCommentsLink(100000);
    TempFolder folder;
    const std::string path = folder.Write("comments.ogg", ogg);
    for (const bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "from memory" : "by name");
        SNDX_STREAM* stream = memory ? OpenMemory(ogg) : SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_STREQ(stream->name, "Someone - Song");
        size_t kept = 0;
        for (const SNDX_TAG* tag = stream->tags; tag; tag = tag->next)
            kept++;
        EXPECT_GT(kept, 40000u);  // the tags fill their bound
        EXPECT_FALSE(SNDX_Tag_Find(stream->tags, "ALBUM", SNDX_TAGTYPE_ANY, nullptr, nullptr));
        EXPECT_LE(SNDX_Tag_Bytes(stream->tags), SNDX_TAG_MOSTFILEBYTES);
        const long long before = (long long)HeapInUse();
        SNDX_Tag_FreeList(&stream->tags);
        EXPECT_LE(before - (long long)HeapInUse(), (long long)SNDX_TAG_MOSTFILEBYTES);
        EXPECT_EQ(StreamSoundToEnd(stream).size(), 4410u);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

// The serve hook's note that the loader has taken the request.
void NoteTaken(SNDX_STREAM*, void* taken)
{
    *(std::atomic<bool>*)taken = true;
}

// A comment header of 760,000 comments (3.8 MB) opens, or is refused, at
// once (well under a second in an optimised build; the bound here is
// generous) and grows the heap by less than 64 MB, played to its end; a
// close made while a non-blocking open of it is under way waits no longer.
// In a program of its own, which an alarm ends should either take minutes.
TEST_F(OggVorbis, AHeaderOfHundredsOfThousandsOfCommentsOpensAtOnceAndSoDoesACloseDuringItsOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    const std::string path = folder.Write("comments.ogg", ManyCommentsLink(760000));
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    EXPECT_EXIT(
        {
            alarm(60);
            SNDX_Close();
            SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
            SNDX_Init(44100, 8, 0);
            const long long heap = (long long)HeapInUse();
            Clock::time_point start = Clock::now();
            SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0);
            const double opening = seconds(start);
            const bool opened = stream || SNDX_GetError() == SNDX_ERR_FILE_FORMAT;
            if (stream)
                StreamSoundToEnd(stream);
            const long long grown = (long long)HeapInUse() - heap;
            if (stream)
                SNDX_Stream_Close(stream);
            std::atomic<bool> taken{false};
            SNDX_NonBlocking_SetServeHook(NoteTaken, &taken);
            stream = SNDX_Stream_Open(path.c_str(), FILE_MODE | SNDX_NONBLOCKING, 0, 0);
            while (stream && !taken)
                SNDX_Time_Sleep(1);
            start = Clock::now();
            const bool closed = SNDX_Stream_Close(stream);
            const double closing = seconds(start);
            SNDX_NonBlocking_SetServeHook(nullptr, nullptr);
            fprintf(stderr, "open %.2f s, heap +%.1f MB, close %.2f s\n", opening, grown / 1048576.0, closing);
            std::_Exit(opened && opening < 15.0 && grown < 64LL * 1024 * 1024 && closed && closing < 15.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A mono link of `frames` at the encoder setting `quality`.
ByteVector MonoLink(int frames, float quality, int serial, bool smallpages)
{
    const std::vector<int16_t> samples = Signal(frames);
    std::vector<float> values(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        values[i] = samples[i] / 32768.0f;
    return SoundMaker::EncodeOgg(values, 1, 44100, quality, {}, serial, smallpages);
}

// Three links, each encoded otherwise (the second on small pages, with
// bytes that are no page between two of them, a page header that fails its
// checksum among those), under the serial numbers given.
ByteVector ThreeLinks(int first, int second, int third)
{
    ByteVector junk(3000, 'z');
    const unsigned char header[] = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    (unsigned char)second, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 1, 10};
    std::copy(header, header + sizeof(header), junk.begin() + 1000);
    ByteVector out = MonoLink(44100, 0.6f, first, false);
    const ByteVector middle = MonoLink(22050, -0.1f, second, true);
    const std::vector<ByteVector> pages = Pages(middle);
    for (size_t i = 0; i < pages.size(); i++) {
        out.insert(out.end(), pages[i].begin(), pages[i].end());
        if (i == pages.size() / 2)
            out.insert(out.end(), junk.begin(), junk.end());
    }
    const ByteVector last = MonoLink(22050, 0.3f, third, false);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

// Links chained under one serial number play, and seek, as they do under
// numbers of their own: each with its own headers.
TEST_F(OggVorbis, LinksChainedUnderOneSerialNumberPlayAndSeekAsUnderNumbersOfTheirOwn)
{
    const ByteVector numbered = ThreeLinks(7, 8, 9);
    const ByteVector chained = ThreeLinks(7, 7, 7);
    SNDX_STREAM* own = OpenMemory(numbered);
    ASSERT_NE(own, nullptr);
    const std::vector<int16_t> sound = StreamSoundToEnd(own);
    ASSERT_EQ(sound.size(), 88200u);
    SNDX_STREAM* stream = OpenMemory(chained);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(SNDX_Stream_GetLengthMs(stream), 2000);
    EXPECT_TRUE(StreamSoundToEnd(stream) == sound);
    for (const unsigned at : {30000u, 44100u + 5000u, 44100u + 22050u + 3000u, 44100u + 100u, 0u}) {
        SCOPED_TRACE(at);
        std::vector<int16_t> blocks[2];
        for (int i = 0; i < 2; i++) {
            SNDX_STREAM* s = i ? stream : own;
            ASSERT_TRUE(s->seek(s, at));
            blocks[i].resize(2000);
            int produced = 0;
            s->read(s, blocks[i].data(), (int)blocks[i].size() * 2, &produced);
            ASSERT_EQ(produced, (int)blocks[i].size() * 2);
        }
        EXPECT_TRUE(blocks[0] == blocks[1]);
    }
    SNDX_Stream_Close(stream);
    SNDX_Stream_Close(own);
}

TEST_F(OggVorbis, ASampleWithAGapHasNoNoiseAfterIt)
{
    const std::vector<int16_t> signal = Signal(44100 * 2);
    const ByteVector ogg = EncodeOgg(signal, 1, 44100, {}, 1, true);
    std::vector<ByteVector> pages = Pages(ogg);
    ASSERT_GT(pages.size(), 8u);
    // Drop an audio page in the middle: the decoder meets a hole.
    ByteVector gapped;
    for (size_t i = 0; i < pages.size(); i++)
        if (i != pages.size() / 2)
            gapped.insert(gapped.end(), pages[i].begin(), pages[i].end());
    SNDX_SAMPLE* sample = LoadMemory(gapped);
    ASSERT_NE(sample, nullptr);
    const unsigned length = SNDX_Sample_GetLength(sample);
    ASSERT_EQ(length, 88200u);
    const int16_t* data = (const int16_t*)sample->data;
    // Decoding went on after the hole: the last second still holds sound...
    double power = 0.0;
    for (unsigned i = 44100; i < 80000; i++)
        power += (double)data[i] * data[i];
    EXPECT_GT(power / 35900.0, 1e6);
    // ...and what the lost page leaves unfilled at the end is silent.
    unsigned silent = 0;
    for (unsigned i = length; i > 0 && data[i - 1] == 0; i--)
        silent++;
    EXPECT_GT(silent, 100u);
    SNDX_Sample_Free(sample);
}

TEST_F(OggVorbis, StreamThroughTheMixerIsTheDecodedSignal)
{
    const ByteVector ogg = EncodeOgg(Signal(44100 * 2), 1, 44100, {"ARTIST=Band", "TITLE=Tune"});
    SNDX_SAMPLE* reference = LoadMemory(ogg);
    ASSERT_NE(reference, nullptr);
    const std::vector<int16_t> decoded((const int16_t*)reference->data, (const int16_t*)reference->data + 88200);
    SNDX_STREAM* stream = OpenMemory(ogg);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->name, "Band - Tune");
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(60000);
    for (size_t f = 128; f < 60000; f++)
        ASSERT_EQ(capture.Left(f), Scaled(decoded[f], 180)) << f;

    // A seek to a PCM position plays the decoded samples from there.
    ASSERT_TRUE(SNDX_Stream_SetPosition(stream, 12345));
    EXPECT_EQ(SNDX_Stream_GetPosition(stream), 12345u);
    const size_t start = capture.Count();
    Mix(start + 30000);
    for (size_t f = start + 128; f < start + 30000; f++)
        ASSERT_EQ(capture.Left(f), Scaled(decoded[f - start + 12345], 180)) << f;
    const unsigned heard = SNDX_Stream_GetPosition(stream);
    EXPECT_EQ(heard, 12345u + 30720u);
    SNDX_Stream_Close(stream);
}

TEST_F(OggVorbis, ClosingADiskStreamReleasesTheDecoderAndTheFileOnce)
{
    TempFolder folder;
    const std::string path = folder.Write("music.ogg", EncodeOgg(Signal(30000), 1, 44100));
    for (int i = 0; i < 3; i++) {
        SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), FILE_MODE | SNDX_LOOP_NORMAL, 0, 0);
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
        Mix(capture.Count() + 40000);
        EXPECT_TRUE(SNDX_Stream_Close(stream));
    }
}

}  // namespace
