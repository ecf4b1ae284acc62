// The Ogg Vorbis bridge on files encoded by the test: decoding against the
// encoder's input, modes, refusals, chained files (also of links under
// one serial number), comments, holes, and a stream played through the
// mixer.
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/StreamSound.h"
#include "tools/soundmaker/OggEncoder.h"

#include <vorbis/codec.h>

#include <algorithm>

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
