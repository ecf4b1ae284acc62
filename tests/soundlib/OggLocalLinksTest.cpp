// Local Ogg files whose later links reuse the serial numbers of earlier
// links or begin another codec, and the bounds of a local open: every link
// plays (or is refused) as under serial numbers of its own, by name, from
// memory, non-blocking and as a sample, a file past a bound is refused
// whatever its count of links, and a file at the bounds, decoded to its end
// and seeked over, grows the process by at most 64 MB.
#include "soundlib/src/OggLinkHeaders.h"
#include "soundlib/src/OggLinkView.h"
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/HeapInUse.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/OggPackets.h"
#include "tests/soundlib/StreamSound.h"
#include "tests/soundlib/VorbisCommentPacket.h"
#include "tests/soundlib/VorbisSetupHeader.h"
#include "tools/soundmaker/OggEncoder.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

class OggLocalLinks : public MixFixture {
protected:
    TempFolder folder;
};

// Every page of `file` under `serial`, its checksum made again.
ByteVector Serialed(const ByteVector& file, uint32_t serial)
{
    ByteVector out = file;
    size_t at = 0;
    while (at + 27 <= out.size()) {
        size_t length = 27 + out[at + 26];
        for (int i = 0; i < out[at + 26]; i++)
            length += out[at + 27 + (size_t)i];
        for (int b = 0; b < 4; b++)
            out[at + 14 + (size_t)b] = (uint8_t)(serial >> (8 * b));
        SetOggChecksum(out, at);
        at += length;
    }
    return out;
}

// The granule position a page tells.
int64_t OggGranule(const ByteVector& page)
{
    uint64_t granule = 0;
    for (int b = 7; b >= 0; b--)
        granule = granule << 8 | page[6 + (size_t)b];
    return (int64_t)granule;
}

// A link of `frames` of sound at an encoder setting.
ByteVector EncodedLink(int frames, int channels, float quality, bool smallpages, int rate = 44100)
{
    const std::vector<int16_t> samples = Signal(frames, channels, rate);
    std::vector<float> values(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        values[i] = samples[i] / 32768.0f;
    return SoundMaker::EncodeOgg(values, channels, rate, quality, {}, 1, smallpages);
}

// The links A (an ordinary setting), Q (another setup) and G (another
// setting on small pages), one second each.
const ByteVector& LinkA()
{
    static const ByteVector link = EncodedLink(44100, 2, 0.3f, false);
    return link;
}
const ByteVector& LinkQ()
{
    static const ByteVector link = EncodedLink(44100, 2, -0.1f, false);
    return link;
}
const ByteVector& LinkG()
{
    static const ByteVector link = EncodedLink(44100, 2, 0.9f, true);
    return link;
}

ByteVector ChainOf(const std::vector<const ByteVector*>& links, const std::vector<uint32_t>& serials)
{
    ByteVector out;
    for (size_t i = 0; i < links.size(); i++) {
        const ByteVector link = Serialed(*links[i], serials[i]);
        out.insert(out.end(), link.begin(), link.end());
    }
    return out;
}

// What a local open of `bytes` gives: its error, its length and sound.
struct LocalHeard {
    int error = 0;
    int lengthms = -1;
    std::vector<int16_t> sound;
};

LocalHeard Hear(SNDX_STREAM* stream)
{
    LocalHeard heard;
    if (!stream) {
        heard.error = SNDX_GetError();
        return heard;
    }
    heard.lengthms = SNDX_Stream_GetLengthMs(stream);
    heard.sound = StreamSoundToEnd(stream);
    EXPECT_TRUE(SNDX_Stream_Close(stream));
    return heard;
}

// The same file opened by name, from memory and non-blocking by name, and
// loaded as a sample (its frames and sound).
struct LocalOpens {
    LocalHeard name, memory, queued, sample;
};

LocalOpens OpenEveryWay(const std::string& path, const ByteVector& bytes)
{
    LocalOpens opens;
    opens.name = Hear(SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0));
    opens.memory = Hear(OpenMemory(bytes));
    SNDX_STREAM* queued = SNDX_Stream_Open(path.c_str(), FILE_MODE | SNDX_NONBLOCKING, 0, 0);
    if (queued) {
        SNDX_Update();
        if (SNDX_Stream_GetOpenState(queued) == 0) {
            opens.queued = Hear(queued);
        } else {
            opens.queued.error = SNDX_ERR_FILE_FORMAT;
            SNDX_Stream_Close(queued);
        }
    } else {
        opens.queued.error = SNDX_GetError();
    }
    SNDX_SAMPLE* sample = LoadMemory(bytes);
    if (sample) {
        const int16_t* data = (const int16_t*)sample->data;
        opens.sample.sound.assign(data, data + SNDX_Sample_GetLength(sample) * 2);
        SNDX_Sample_Free(sample);
    } else {
        opens.sample.error = SNDX_GetError();
    }
    return opens;
}

void ExpectSame(const LocalHeard& got, const LocalHeard& own, const char* how)
{
    SCOPED_TRACE(how);
    EXPECT_EQ(got.error, own.error);
    EXPECT_EQ(got.lengthms, own.lengthms);
    EXPECT_EQ(got.sound.size(), own.sound.size());
    EXPECT_TRUE(got.sound == own.sound);
}

// Links under the serial numbers of links before them (S, T, S and
// S, T, S, T, S) play and seek as the same links under numbers of their
// own, each with its own headers, however the file is opened.
TEST_F(OggLocalLinks, LinksUnderTheSerialNumbersOfEarlierLinksPlayAsUnderNumbersOfTheirOwn)
{
    const ByteVector &a = LinkA(), &q = LinkQ(), &g = LinkG();
    const struct {
        const char* name;
        std::vector<const ByteVector*> links;
        std::vector<uint32_t> serials;
    } cases[] = {
        {"A, Q, G as S, T, S", {&a, &q, &g}, {1000, 2000, 1000}},
        {"A, G, Q as S, T, S", {&a, &g, &q}, {1000, 2000, 1000}},
        {"A, Q, G, Q, A as S, T, S, T, S", {&a, &q, &g, &q, &a}, {1000, 2000, 1000, 2000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> distinct;
        for (size_t i = 0; i < c.links.size(); i++)
            distinct.push_back(3000 + (uint32_t)i);
        const ByteVector ownBytes = ChainOf(c.links, distinct);
        const ByteVector sameBytes = ChainOf(c.links, c.serials);
        const std::string index = std::to_string(&c - cases);
        const LocalOpens own = OpenEveryWay(folder.Write("own" + index + ".ogg", ownBytes), ownBytes);
        ASSERT_EQ(own.memory.error, 0);
        ASSERT_EQ(own.memory.sound.size(), c.links.size() * 44100 * 2);
        ASSERT_EQ(own.sample.sound.size(), 44100u * 2);
        const LocalOpens same = OpenEveryWay(folder.Write("same" + index + ".ogg", sameBytes), sameBytes);
        ExpectSame(same.name, own.memory, "by name");
        ExpectSame(same.memory, own.memory, "from memory");
        ExpectSame(same.queued, own.memory, "non-blocking");
        ExpectSame(same.sample, own.sample, "as a sample");

        // Seeks land in the same link at the same place.
        SNDX_STREAM* streams[2] = {OpenMemory(ownBytes), OpenMemory(sameBytes)};
        ASSERT_NE(streams[0], nullptr);
        ASSERT_NE(streams[1], nullptr);
        for (unsigned at : {50000u, 100000u, 130000u, 44100u * (unsigned)c.links.size() - 3000u, 20000u, 0u}) {
            SCOPED_TRACE(at);
            std::vector<int16_t> blocks[2];
            for (int i = 0; i < 2; i++) {
                ASSERT_TRUE(streams[i]->seek(streams[i], at));
                blocks[i].resize(4000);
                int produced = 0;
                streams[i]->read(streams[i], blocks[i].data(), (int)blocks[i].size() * 2, &produced);
                blocks[i].resize((size_t)produced / 2);
            }
            EXPECT_GT(blocks[0].size(), 1000u);
            EXPECT_TRUE(blocks[0] == blocks[1]);
        }
        SNDX_Stream_Close(streams[0]);
        SNDX_Stream_Close(streams[1]);
    }
}

// A later link of another codec under the serial number of the link before
// does what it does under a number of its own: the file is refused.
TEST_F(OggLocalLinks, ALaterLinkOfAnotherCodecUnderTheSerialNumberBeforeDoesAsUnderANumberOfItsOwn)
{
    const struct {
        const char* name;
        ByteVector link;
    } cases[] = {
        {"Speex", OggSpeex(44100, 2)},
        {"Opus", OggOpus(48000, 2)},
        {"Ogg FLAC", OggFlac(44100, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector first = Serialed(LinkA(), 1000);
        const ByteVector ownBytes = Concat(first, Serialed(c.link, 2000));
        const ByteVector sameBytes = Concat(first, Serialed(c.link, 1000));
        const std::string index = std::to_string(&c - cases);
        const LocalOpens own = OpenEveryWay(folder.Write("own" + index + ".ogg", ownBytes), ownBytes);
        EXPECT_EQ(own.memory.error, SNDX_ERR_FILE_FORMAT);
        const LocalOpens same = OpenEveryWay(folder.Write("same" + index + ".ogg", sameBytes), sameBytes);
        ExpectSame(same.name, own.name, "by name");
        ExpectSame(same.memory, own.memory, "from memory");
        ExpectSame(same.queued, own.queued, "non-blocking");
        ExpectSame(same.sample, own.sample, "as a sample");
    }
}


// A Vorbis link written by hand, of one codebook (one dimension, two
// entries), one floor (type 1, no partitions), one residue (type 0) and
// one mapping, under `serial`. Tiny, the smallest link the decoder opens:
// 8,000 Hz mono in blocks of 256 samples, one mode, two packets of
// silence (128 samples). Wide, the most a link has the decoder hold while
// it decodes (some 25 MB): 255 channels in long blocks of 8,192 samples,
// a residue over each long block's 4,096 values in partitions of one, and
// six long packets whose floors are all in use (20,480 samples).
ByteVector HandLink(uint32_t serial, bool wide = false)
{
    const int channels = wide ? 255 : 1;
    oggpack_buffer w;
    oggpack_writeinit(&w);
    oggpack_write(&w, 1, 8);
    for (const char* c = "vorbis"; *c; c++)
        oggpack_write(&w, (unsigned long)*c, 8);
    oggpack_write(&w, 0, 32);
    oggpack_write(&w, (unsigned long)channels, 8);
    oggpack_write(&w, wide ? 44100 : 8000, 32);
    for (int i = 0; i < 3; i++)
        oggpack_write(&w, 0, 32);
    oggpack_write(&w, 8, 4);
    oggpack_write(&w, wide ? 13 : 8, 4);
    oggpack_write(&w, 1, 1);
    const ByteVector identification(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    oggpack_reset(&w);
    oggpack_write(&w, 3, 8);
    for (const char* c = "vorbis"; *c; c++)
        oggpack_write(&w, (unsigned long)*c, 8);
    oggpack_write(&w, 0, 32);
    oggpack_write(&w, 0, 32);
    oggpack_write(&w, 1, 1);
    const ByteVector comment(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    oggpack_reset(&w);
    oggpack_write(&w, 5, 8);
    for (const char* c = "vorbis"; *c; c++)
        oggpack_write(&w, (unsigned long)*c, 8);
    oggpack_write(&w, 0, 8);           // one codebook
    oggpack_write(&w, 0x564342, 24);
    oggpack_write(&w, 1, 16);          // of one dimension
    oggpack_write(&w, 2, 24);          // and two entries
    oggpack_write(&w, 0, 1);
    oggpack_write(&w, 0, 1);
    oggpack_write(&w, 0, 5);
    oggpack_write(&w, 0, 5);
    oggpack_write(&w, 0, 4);
    oggpack_write(&w, 0, 6);           // one time slot
    oggpack_write(&w, 0, 16);
    oggpack_write(&w, 0, 6);           // one floor, of type 1, with no partitions
    oggpack_write(&w, 1, 16);
    oggpack_write(&w, 0, 5);
    oggpack_write(&w, 0, 2);
    oggpack_write(&w, 0, 4);
    oggpack_write(&w, 0, 6);           // one residue, of type 0
    oggpack_write(&w, 0, 16);
    oggpack_write(&w, 0, 24);
    oggpack_write(&w, wide ? 4096 : 0, 24);
    oggpack_write(&w, 0, 24);          // partitions of one sample
    oggpack_write(&w, 0, 6);
    oggpack_write(&w, 0, 8);
    oggpack_write(&w, 0, 3);
    oggpack_write(&w, 0, 1);
    oggpack_write(&w, 0, 6);           // one mapping
    oggpack_write(&w, 0, 16);
    oggpack_write(&w, 0, 1);
    oggpack_write(&w, 0, 1);
    oggpack_write(&w, 0, 2);
    oggpack_write(&w, 0, 8);
    oggpack_write(&w, 0, 8);
    oggpack_write(&w, 0, 8);
    const int modes = wide ? 2 : 1;    // short blocks, and long ones
    oggpack_write(&w, (unsigned long)modes - 1, 6);
    for (int mode = 0; mode < modes; mode++) {
        oggpack_write(&w, (unsigned long)mode, 1);
        oggpack_write(&w, 0, 16);
        oggpack_write(&w, 0, 16);
        oggpack_write(&w, 0, 8);
    }
    oggpack_write(&w, 1, 1);
    const ByteVector setup(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    std::vector<ByteVector> packets = {identification, comment, setup};
    for (int i = 0; i < (wide ? 6 : 2); i++) {
        oggpack_reset(&w);
        oggpack_write(&w, 0, 1);
        if (wide) {
            oggpack_write(&w, 1, 1);   // the long mode, between long blocks
            oggpack_write(&w, 1, 1);
            oggpack_write(&w, 1, 1);
            for (int c = 0; c < channels; c++) {
                oggpack_write(&w, 1, 1);
                oggpack_write(&w, 100, 8);
                oggpack_write(&w, 100, 8);
            }
            for (int bit = 0; bit < 2000; bit++)
                oggpack_write(&w, (unsigned long)((bit * 7 + i) % 3 == 0), 1);
        }
        packets.emplace_back(oggpack_get_buffer(&w), oggpack_get_buffer(&w) + oggpack_bytes(&w));
    }
    oggpack_writeclear(&w);
    ByteVector out;
    ogg_stream_state os;
    ogg_stream_init(&os, (int)serial);
    for (size_t i = 0; i < packets.size(); i++) {
        ogg_packet packet = {};
        packet.packet = packets[i].data();
        packet.bytes = (long)packets[i].size();
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        packet.granulepos = i < 3 ? 0 : wide ? (ogg_int64_t)(i - 3) * 4096 : 128;
        packet.packetno = (ogg_int64_t)i;
        ogg_stream_packetin(&os, &packet);
        ogg_page page;
        while ((i == 0 || i == 2 || i + 1 == packets.size()) && ogg_stream_flush(&os, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_stream_clear(&os);
    return out;
}

// `count` tiny links, all under one serial number or each under its own.
ByteVector TinyLinks(int count, bool oneSerial)
{
    const ByteVector link = HandLink(77);
    ByteVector out;
    out.reserve(link.size() * (size_t)count);
    for (int i = 0; i < count; i++) {
        const ByteVector serialed = oneSerial ? link : Serialed(link, 100 + (uint32_t)i);
        out.insert(out.end(), serialed.begin(), serialed.end());
    }
    return out;
}

// What the view over `bytes` finds: whether it refuses the file, its
// links and the bytes it counts the decoder keeping.
struct Walked {
    bool refused;
    int links;
    long long kept;
};

Walked Walk(const ByteVector& bytes)
{
    SNDX_FILE* file = SNDX_File_Open(bytes.data(), 1, (int)bytes.size());
    OggLinkView view(file);
    const Walked walked{view.Refused(), view.Links(), view.Kept()};
    SNDX_File_Close(file);
    return walked;
}

// A file at each bound of a local open opens and plays its links; one past
// it is refused with 10 however it is opened.
TEST_F(OggLocalLinks, AFileAtEachBoundOpensAndOnePastItIsRefused)
{
    const ByteVector& a = LinkA();
    // A link whose comment header holds `count` empty comments: each is
    // 4 bytes of the header and a record the decoder keeps.
    const auto withComments = [](uint32_t count) {
        Bytes packet;
        packet.u8(3).str("vorbis").u32le(0).u32le(count);
        packet.raw(ByteVector((size_t)count * 4, 0)).u8(1);
        return SoundMaker::EncodeOgg(std::vector<float>(2000, 0.0f), 1, 44100, 0.3f, {}, 1, false, &packet.b);
    };
    const Walked base = Walk(withComments(0));
    ASSERT_FALSE(base.refused);
    // As many as bring what the decoder keeps to the bound.
    const uint32_t most = (uint32_t)((OggLinkView::MOSTKEPT - base.kept) / 52);
    const struct {
        const char* name;
        ByteVector at;
        ByteVector past;
        int links;  // at the bound
    } cases[] = {
        {"links", TinyLinks(OggLinkView::MOSTLINKS, false), TinyLinks(OggLinkView::MOSTLINKS + 1, false),
         OggLinkView::MOSTLINKS},
        {"links under one serial number", TinyLinks(OggLinkView::MOSTLINKS, true),
         TinyLinks(OggLinkView::MOSTLINKS + 1, true), OggLinkView::MOSTLINKS},
        {"logical streams beginning the first link", WithOtherFirstPages(a, 0, OggLinkView::MOSTSTREAMS - 1),
         WithOtherFirstPages(a, 0, OggLinkView::MOSTSTREAMS), 1},
        {"logical streams beginning a later link",
         Concat(Serialed(a, 1000), WithOtherFirstPages(Serialed(a, 2000), 0, OggLinkView::MOSTSTREAMS - 1)),
         Concat(Serialed(a, 1000), WithOtherFirstPages(Serialed(a, 2000), 0, OggLinkView::MOSTSTREAMS)), 2},
        {"logical streams beginning a later link under the serial number before",
         Concat(Serialed(a, 1000), WithOtherFirstPages(Serialed(a, 1000), 0, OggLinkView::MOSTSTREAMS - 1)),
         Concat(Serialed(a, 1000), WithOtherFirstPages(Serialed(a, 1000), 0, OggLinkView::MOSTSTREAMS)), 2},
        {"header bytes the decoder keeps", withComments(most), withComments(most + 1), 1},
        {"a sound packet of a later link",
         Concat(Serialed(a, 1000), WithPacketOf(a, 3, OggLinkHeaders::MOSTSOUNDPACKET, 2000)),
         Concat(Serialed(a, 1000), WithPacketOf(a, 3, OggLinkHeaders::MOSTSOUNDPACKET + 1, 2000)), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked at = Walk(c.at);
        EXPECT_FALSE(at.refused);
        EXPECT_EQ(at.links, c.links);
        EXPECT_LE(at.kept, OggLinkView::MOSTKEPT);
        EXPECT_TRUE(Walk(c.past).refused);
        const std::string index = std::to_string(&c - cases);
        const std::string atPath = folder.Write("at" + index + ".ogg", c.at);
        SNDX_STREAM* stream = SNDX_Stream_Open(atPath.c_str(), FILE_MODE, 0, 0);
        ASSERT_NE(stream, nullptr) << SNDX_GetError();
        EXPECT_GT(StreamSoundToEnd(stream).size(), 0u);
        SNDX_Stream_Close(stream);
        const std::string pastPath = folder.Write("past" + index + ".ogg", c.past);
        EXPECT_EQ(SNDX_Stream_Open(pastPath.c_str(), FILE_MODE, 0, 0), nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
        EXPECT_EQ(OpenMemory(c.past), nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
        EXPECT_EQ(LoadMemory(c.past), nullptr);
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
    }
}

// The opens by name, from memory and as a sample of `bytes` (at `path`),
// on a thread of `stack` bytes of stack, and a non-blocking open by name:
// whether every one is refused with 10.
struct RefusalOpens {
    const std::string* path;
    const ByteVector* bytes;
    bool refused;
};

void* RefusedOnThisThread(void* data)
{
    RefusalOpens& opens = *(RefusalOpens*)data;
    SNDX_STREAM* byName = SNDX_Stream_Open(opens.path->c_str(), FILE_MODE, 0, 0);
    const int nameError = SNDX_GetError();
    SNDX_STREAM* fromMemory = OpenMemory(*opens.bytes);
    const int memoryError = SNDX_GetError();
    SNDX_SAMPLE* sample = LoadMemory(*opens.bytes);
    const int sampleError = SNDX_GetError();
    opens.refused = !byName && nameError == SNDX_ERR_FILE_FORMAT && !fromMemory
                    && memoryError == SNDX_ERR_FILE_FORMAT && !sample && sampleError == SNDX_ERR_FILE_FORMAT;
    return nullptr;
}

bool EveryOpenRefused(const std::string& path, const ByteVector& bytes, size_t stack)
{
    RefusalOpens opens{&path, &bytes, false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, RefusedOnThisThread, &opens) != 0)
        return false;
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    SNDX_STREAM* queued = SNDX_Stream_Open(path.c_str(), FILE_MODE | SNDX_NONBLOCKING, 0, 0);
    SNDX_Update();
    return opens.refused && SNDX_Stream_GetOpenState(queued) == 2;
}

// Files of more links than the bound are refused, however they are opened,
// before the decoder's search for links, which recurses once for each (320
// bytes of stack a link): tens of thousands of short links (more than the
// decoder may keep the headers of, too), and 3,000 (within what it may
// keep), opened on a thread of 512 KB of stack, which the search through
// them would overflow. Each in a program of its own, where a crash would
// end only it.
TEST_F(OggLocalLinks, AFileOfTensOfThousandsOfLinksIsRefusedNotACrash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        int links;
        bool oneSerial;
    } cases[] = {
        {"30,000 under one serial number", 30000, true},
        {"30,000 under serial numbers of their own", 30000, false},
        {"3,000", 3000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector bytes = TinyLinks(c.links, c.oneSerial);
        const std::string path = folder.Write("links" + std::to_string(&c - cases) + ".ogg", bytes);
        EXPECT_EXIT(std::_Exit(EveryOpenRefused(path, bytes, 512 * 1024) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

// A page of serial number 1000 whose body is `body`, its checksum made
// right or left wrong.
ByteVector PageHolding(const ByteVector& body, bool checksum)
{
    ByteVector page = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0, 99, 0, 0, 0, 1, 2, 3, 4};
    size_t left = body.size();
    ByteVector lacing;
    while (left >= 255 && lacing.size() < 254) {
        lacing.push_back(255);
        left -= 255;
    }
    lacing.push_back((uint8_t)left);
    page.push_back((uint8_t)lacing.size());
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    if (checksum)
        SetOggChecksum(page);
    return page;
}

// What an open of `bytes` from memory holds once its sound has been read to
// the end and it has been seeked all over (40 seeks spread over `frames`,
// the last into the last link, each followed by a read): its error, the
// frames read to the end, and the most the heap had grown by.
struct Held {
    int error = 0;
    long long frames = 0;
    long long grown = 0;
};

Held HoldOpen(const ByteVector& bytes, long long frames)
{
    Held held;
    const long long before = HeapInUse();
    SNDX_STREAM* stream = OpenMemory(bytes);
    if (!stream) {
        held.error = SNDX_GetError();
        return held;
    }
    held.grown = HeapInUse() - before;
    std::vector<int16_t> block(8192);
    EXPECT_TRUE(stream->seek(stream, 0));
    for (bool more = true; more;) {
        int produced = 0;
        more = stream->read(stream, block.data(), (int)block.size() * 2, &produced);
        held.frames += produced / stream->framebytes;
    }
    held.grown = std::max(held.grown, HeapInUse() - before);
    for (int i = 1; i <= 40; i++) {
        stream->seek(stream, (unsigned)(i == 40 ? frames - 2000 : frames * ((i * 17) % 40) / 40));
        int produced = 0;
        stream->read(stream, block.data(), (int)block.size() * 2, &produced);
    }
    held.grown = std::max(held.grown, HeapInUse() - before);
    SNDX_Stream_Close(stream);
    return held;
}

constexpr long long MB = 1024 * 1024;

// 512 links as libvorbisenc writes them, short ones (at quality 3,
// 44,100 Hz stereo and 8,000 Hz mono), play to their end, and the open
// stream, read to the end and seeked all over, grows the process by at
// most 64 MB.
TEST_F(OggLocalLinks, AChainOf512OfTheEncodersLinksPlaysWithin64MB)
{
    const struct {
        const char* name;
        int rate;
        int channels;
    } cases[] = {
        {"44,100 Hz stereo", 44100, 2},
        {"8,000 Hz mono", 8000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = c.rate / 20;
        const ByteVector link = EncodedLink(frames, c.channels, 0.3f, false, c.rate);
        ByteVector bytes;
        for (uint32_t i = 0; i < (uint32_t)OggLinkView::MOSTLINKS; i++) {
            const ByteVector serialed = Serialed(link, 1000 + i);
            bytes.insert(bytes.end(), serialed.begin(), serialed.end());
        }
        const long long all = (long long)frames * OggLinkView::MOSTLINKS;
        const Held held = HoldOpen(bytes, all);
        EXPECT_EQ(held.error, 0);
        EXPECT_EQ(held.frames, all);
        EXPECT_LE(held.grown, 64 * MB);
    }
}

// Links whose headers cost the decoder the most, after an ordinary first
// link, as many as the count of what the decoder keeps lets in: links of a
// comment of 256 KB; links of a setup header whose codebooks reach its
// bounds, then a last link that has the decoder hold the most while it
// decodes (the wide link written by hand). The open stream, read to the
// end and seeked all over, grows the process by at most 64 MB.
TEST_F(OggLocalLinks, HeadersThatCostTheDecoderMostStayWithin64MBAtTheBound)
{
    const ByteVector first = Serialed(LinkA(), 1000);
    const int frames = 4410;
    Bytes comment;
    comment.u8(3).str("vorbis").u32le(0).u32le(1).u32le((uint32_t)(MB / 4)).raw(ByteVector(MB / 4, 'c')).u8(1);
    const ByteVector commented =
        SoundMaker::EncodeOgg(std::vector<float>(2 * frames, 0.0f), 2, 44100, 0.3f, {}, 1, false, &comment.b);
    std::vector<OggPacket> packets = OggPackets(EncodedLink(frames, 2, 0.3f, false));
    packets[2].bytes = WithBooks(packets[2].bytes, {{1, 65536, 2}, {1, 32768, 2}, {1, 16384, 2}});
    const ByteVector books = OggFile(packets, 1);
    const ByteVector wide = HandLink(99, true);
    const struct {
        const char* name;
        const ByteVector* link;
        const ByteVector* last;
    } cases[] = {
        {"a comment of 256 KB", &commented, nullptr},
        {"codebooks to the setup header's bounds, then a wide link", &books, &wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chain = [&](int count) {
            ByteVector bytes = first;
            for (int i = 0; i < count; i++) {
                const ByteVector serialed = Serialed(*c.link, 2000 + (uint32_t)i);
                bytes.insert(bytes.end(), serialed.begin(), serialed.end());
            }
            if (c.last)
                bytes.insert(bytes.end(), c.last->begin(), c.last->end());
            return bytes;
        };
        // What one more link adds, from what one and two take.
        const Walked one = Walk(chain(1));
        const Walked two = Walk(chain(2));
        ASSERT_FALSE(two.refused);
        const long long each = two.kept - one.kept;
        ASSERT_GT(each, 0);
        const int count = (int)std::min(1 + (OggLinkView::MOSTKEPT - one.kept) / each, OggLinkView::MOSTLINKS - 2LL);
        const long long all = 44100 + (long long)count * frames;
        const Held held = HoldOpen(chain(count), all + (c.last ? 20480 : 0));
        EXPECT_EQ(held.error, 0);
        EXPECT_EQ(held.frames, all);
        EXPECT_LE(held.grown, 64 * MB);
    }
}

// LinkA under `serial` with a first sound packet of `bytes` zeros before
// its own, on pages of its own, laid out here (libogg lays a packet out in
// a time that grows as the square of its pages).
ByteVector WithFirstSoundPacketOf(size_t bytes, uint32_t serial)
{
    ByteVector out;
    uint32_t number = 0;
    bool put = false;
    const auto numbered = [&out, &number](const uint8_t* page, size_t size) {
        out.insert(out.end(), page, page + size);
        for (int b = 0; b < 4; b++)
            out[out.size() - size + 18 + (size_t)b] = (uint8_t)(number >> (8 * b));
        number++;
    };
    for (const ByteVector& page : WholeOggPages(LinkA())) {
        const bool headers = std::all_of(page.begin() + 6, page.begin() + 14, [](uint8_t v) { return v == 0; });
        for (size_t at = 0; !headers && !put; at += 255 * 255) {
            const size_t left = bytes - at;
            const size_t segments = std::min<size_t>(255, left / 255 + 1);
            ByteVector giant = {'O', 'g', 'g', 'S', 0, (uint8_t)(at > 0 ? 1 : 0)};
            giant.insert(giant.end(), 8, 0xFF);
            giant.insert(giant.end(), 8, 0);
            giant.insert(giant.end(), 4, 0);
            giant.push_back((uint8_t)segments);
            for (size_t i = 0; i < segments; i++)
                giant.push_back((uint8_t)(i * 255 + 255 <= left ? 255 : left - i * 255));
            giant.insert(giant.end(), std::min<size_t>(left, segments * 255), 0);
            numbered(giant.data(), giant.size());
            put = left / 255 + 1 <= 255;
        }
        numbered(page.data(), page.size());
    }
    return Serialed(out, serial);
}

// A sound packet of 96 MB, which libogg would gather whole into the
// decoder's buffer, has the walk refuse the file, before the decoder reads
// a page: the open grows the process by nothing near 64 MB.
TEST_F(OggLocalLinks, AGiantSoundPacketIsRefusedBeforeTheDecoderGathersIt)
{
    const ByteVector bytes = WithFirstSoundPacketOf(96 * MB, 1000);
    ASSERT_TRUE(Walk(bytes).refused);
    const Held held = HoldOpen(bytes, 44100);
    EXPECT_EQ(held.error, SNDX_ERR_FILE_FORMAT);
    EXPECT_LE(held.grown, 64 * MB);
}

// After the decoder's open, a view with no link to renumber keeps nothing
// of its walk and reads the file straight through; one with links to
// renumber goes on finding pages. A link inside the bytes of a page whose
// checksum holds, which the walk takes as one page and the decoder's
// search for links lands in, fails the decoder's open where the decoder
// meets it.
TEST_F(OggLocalLinks, AViewKeepsItsPageSearchOnlyForLinksToRenumber)
{
    const ByteVector plain = Serialed(LinkA(), 1000);
    const ByteVector chained = ChainOf({&LinkA(), &LinkQ(), &LinkA()}, {1000, 2000, 1000});
    const struct {
        const ByteVector* bytes;
        int renumbered;
    } cases[] = {{&plain, 0}, {&chained, 1}};
    for (const auto& c : cases) {
        SNDX_FILE* file = SNDX_File_Open(c.bytes->data(), 1, (int)c.bytes->size());
        OggLinkView view(file);
        EXPECT_FALSE(view.Refused());
        EXPECT_EQ(view.Renumbered(), c.renumbered);
        view.Opened();
        EXPECT_EQ(view.Searching(), c.renumbered > 0);
        ByteVector read(c.bytes->size() + 10);
        ASSERT_EQ(view.Seek(0, 0), 0);
        EXPECT_EQ(view.Read(read.data(), (int)read.size()), (int)c.bytes->size());
        SNDX_File_Close(file);
    }

    // Q at the end of a page of the first link of some 64 KB, then another
    // link: the decoder looks for where the first link ends by landing
    // halfway into the file, inside the page (libvorbisfile by itself then
    // searches for ever).
    ASSERT_LT(LinkQ().size(), 20000u);
    ByteVector body(254 * 255 - LinkQ().size(), 0);
    body.insert(body.end(), LinkQ().begin(), LinkQ().end());
    const ByteVector hidden = Concat(Concat(plain, PageHolding(body, true)), Serialed(LinkA(), 3000));
    EXPECT_EQ(Walk(hidden).links, 2);
    EXPECT_EQ(OpenMemory(hidden), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

// What libvorbisfile makes of the file at `path` by itself (ov_fopen): its
// sound to the end (holes passed over as the reader passes them), the
// time of its links, and as a sample its first link's length of it.
struct PeerHeard {
    LocalHeard stream;
    LocalHeard sample;
};

PeerHeard HearPeer(const std::string& path)
{
    PeerHeard peer;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0) {
        peer.stream.error = peer.sample.error = SNDX_ERR_FILE_FORMAT;
        return peer;
    }
    double seconds = 0.0;
    for (int link = 0; link < ov_streams(&vf); link++)
        seconds += ov_time_total(&vf, link);
    peer.stream.lengthms = (int)(seconds * 1000.0);
    const ogg_int64_t first = ov_pcm_total(&vf, 0);
    std::vector<char> block(16384);
    for (int holes = 0;;) {
        int bitstream = 0;
        const long got = ov_read(&vf, block.data(), (int)block.size(), 0, 2, 1, &bitstream);
        if (got == OV_HOLE && ++holes < 64)
            continue;
        if (got <= 0)
            break;
        holes = 0;
        const int16_t* sound = (const int16_t*)block.data();
        peer.stream.sound.insert(peer.stream.sound.end(), sound, sound + got / 2);
    }
    ov_clear(&vf);
    // A sample holds the first link's length, silent past the sound.
    const size_t values = (size_t)first * 2 < peer.stream.sound.size() ? (size_t)first * 2 : peer.stream.sound.size();
    peer.sample.sound.assign(peer.stream.sound.begin(), peer.stream.sound.begin() + (long)values);
    peer.sample.sound.resize((size_t)first * 2, 0);
    return peer;
}

// Damaged chains of A (here the link on small pages, which has many) then
// Q play as libvorbisfile plays the same bytes, however they are opened.
// Where a page just before Q claims more bytes than it holds (A cut short
// with Q joined on, its last page's segment count or a lacing value
// changed), or Q lies inside a page that fails its checksum, the decoder
// passes that page over and finds Q's first page in its bytes: the walk
// finds it there too, renumbering Q where it carries A's serial number
// (against libvorbisfile on the same links under numbers of their own). A
// damaged page of a link's headers, or one the file begins with, is passed
// over as the decoder passes it over.
TEST_F(OggLocalLinks, DamagedChainsPlayAsLibvorbisfilePlaysThem)
{
    const ByteVector a = Serialed(LinkG(), 1000), q = Serialed(LinkQ(), 2000), qAsA = Serialed(LinkQ(), 1000);
    const std::vector<ByteVector> pages = Pages(a);
    ASSERT_GE(pages.size(), 5u);
    // A up to the middle of its page `index`.
    const auto cutIn = [&](size_t index) {
        size_t at = 0;
        for (size_t i = 0; i < index; i++)
            at += pages[i].size();
        return ByteVector(a.begin(), a.begin() + (long)(at + pages[index].size() / 2));
    };
    const size_t last = pages.size() - 1;
    const size_t lastAt = a.size() - pages[last].size();
    ByteVector moreSegments = Concat(a, q);
    moreSegments[lastAt + 26]++;
    ByteVector longerLacing = Concat(a, q);
    longerLacing[lastAt + 26 + a[lastAt + 26]] = 255;
    // A's comment page written twice, the first time with its packet's
    // type damaged.
    ByteVector damaged = pages[1];
    damaged[27 + (size_t)damaged[26]] ^= 0x10;
    ByteVector twice = Concat(pages[0], damaged);
    twice.insert(twice.end(), a.begin() + (long)pages[0].size(), a.end());
    const struct {
        const char* name;
        ByteVector bytes;
        ByteVector peer;   // what libvorbisfile opens
    } cases[] = {
        {"A cut in its last page, then Q", Concat(cutIn(last), q), {}},
        {"A cut in an earlier page, then Q", Concat(cutIn(last - 1), q), {}},
        {"A's last page claiming a segment more", moreSegments, {}},
        {"A's last lacing value 255", longerLacing, {}},
        {"Q inside a page of A that fails its checksum", Concat(a, PageHolding(q, false)), {}},
        {"A cut in its last page, then Q under A's serial number", Concat(cutIn(last), qAsA),
         Concat(cutIn(last), q)},
        {"A's comment page damaged, then written again", Concat(twice, q), {}},
        {"a damaged page before A", Concat(damaged, Concat(a, q)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string index = std::to_string(&c - cases);
        const std::string path = folder.Write("damaged" + index + ".ogg", c.bytes);
        const PeerHeard peer = HearPeer(c.peer.empty() ? path : folder.Write("peer" + index + ".ogg", c.peer));
        ASSERT_EQ(peer.stream.error, 0);
        ASSERT_GT(peer.stream.sound.size(), 44100u * 2);   // some of A, and Q
        const Walked walked = Walk(c.bytes);
        EXPECT_EQ(walked.links, 2);
        EXPECT_FALSE(walked.refused);
        if (walked.refused)
            continue;   // (other readers, which do not decode alike, would be asked)
        const LocalOpens opens = OpenEveryWay(path, c.bytes);
        ExpectSame(opens.name, peer.stream, "by name");
        ExpectSame(opens.memory, peer.stream, "from memory");
        ExpectSame(opens.queued, peer.stream, "non-blocking");
        ExpectSame(opens.sample, peer.sample, "as a sample");
    }
}

// Bytes that hold no page, `bytes` of them: a capture pattern over and
// over, each claiming some 9 KB; page headers laid one over another, each
// claiming the 65,025 bytes after its lacing values; 'O's; pages whose
// checksums fail (as many as make `bytes` or more).
enum class Junk { CAPTURES, HEADERS, OS, FAILING };

ByteVector JunkOf(Junk kind, size_t bytes)
{
    if (kind == Junk::OS || kind == Junk::CAPTURES) {
        ByteVector out(bytes, 'O');
        for (size_t at = 0; kind == Junk::CAPTURES && at + 4 <= bytes; at += 4)
            memcpy(&out[at], "OggS", 4);
        return out;
    }
    // A header of 255 segments of 255 bytes, its checksum wrong, and its
    // body of zeros, or the next header.
    const uint8_t header[] = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 255};
    ByteVector page(sizeof(header) + 255 + (kind == Junk::FAILING ? 255 * 255 : 0), 0);
    memcpy(page.data(), header, sizeof(header));
    memset(&page[sizeof(header)], 255, 255);
    ByteVector out;
    out.reserve(bytes + page.size());
    while (out.size() < bytes)
        out.insert(out.end(), page.begin(), page.end());
    if (kind == Junk::HEADERS)
        out.resize(bytes);
    return out;
}

// What the decoder reads of the view over `bytes` while it opens them
// through it, as the reader does; -1 when the walk refuses them.
struct CountedView {
    OggLinkView* view;
    long long read;
};

size_t CountedRead(void* buffer, size_t size, size_t count, void* source)
{
    CountedView& counted = *(CountedView*)source;
    const int got = counted.view->Read(buffer, (int)(size * count));
    counted.read += got > 0 ? got : 0;
    return got > 0 ? (size_t)got / size : 0;
}

int CountedSeek(void* source, ogg_int64_t offset, int origin)
{
    return ((CountedView*)source)->view->Seek(offset, origin) < 0 ? -1 : 0;
}

long CountedTell(void* source)
{
    return (long)((CountedView*)source)->view->Tell();
}

long long DecoderReads(const ByteVector& bytes)
{
    SNDX_FILE* file = SNDX_File_Open(bytes.data(), 1, (int)bytes.size());
    long long read = -1;
    {
        OggLinkView view(file);
        if (!view.Refused()) {
            CountedView counted{&view, 0};
            OggVorbis_File vf;
            const ov_callbacks callbacks = {CountedRead, CountedSeek, nullptr, CountedTell};
            if (ov_open_callbacks(&counted, &vf, nullptr, 0, callbacks) == 0)
                ov_clear(&vf);
            read = counted.read;
        }
    }
    SNDX_File_Close(file);
    return read;
}

// Megabytes of bytes that hold no page after a link or between two, and a
// long link with 100 KB of its pages overwritten with zeros, open by name
// at once (the bound is for a busy machine and a checked build: well under
// a second in an optimised one), the decoder reading some tens of KB while
// it opens (it looks for a link's last page back from where the next link,
// or the file, ends, 64 KB further back each time it finds none: through
// a run of 1 MB it reads 9 MB); what they play, however opened and after
// seeks, is what libvorbisfile plays of the same links without them (of
// the long link, of the same bytes). Capture patterns and page headers
// over and over, which the decoder's searches checksum thousands of times
// over (for minutes through 4 MB), are refused, however opened. In a
// program of its own, which an alarm ends should the opens take minutes.
TEST_F(OggLocalLinks, BytesThatHoldNoPageOpenOrAreRefusedAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ByteVector a = Serialed(LinkG(), 1000), b = Serialed(LinkQ(), 2000);
    const ByteVector both = Concat(a, b);
    // Six seconds of noise, some 40 KB a second.
    std::vector<float> noise(44100 * 6 * 2);
    uint32_t seed = 1;
    for (float& value : noise) {
        seed = seed * 1664525u + 1013904223u;
        value = 0.5f * ((float)(seed >> 8) / 16777216.0f - 0.5f);
    }
    ByteVector holed = SoundMaker::EncodeOgg(noise, 2, 44100, 0.9f, {}, 3000, true);
    ASSERT_GT(holed.size(), 200000u);
    std::fill(holed.begin() + 60000, holed.begin() + 160000, 0);
    // Between them and the file's end or the next link, 4 MB of the junk
    // refused, 1 MB of 'O's, 2 MB of failing pages (a run longer than the
    // walk goes without a checksum).
    const ByteVector captures = JunkOf(Junk::CAPTURES, 4 * MB), headers = JunkOf(Junk::HEADERS, 4 * MB),
                     os = JunkOf(Junk::OS, MB), failing = JunkOf(Junk::FAILING, 2 * MB);
    const struct {
        const char* name;
        ByteVector bytes;
        const ByteVector* peer;   // what libvorbisfile plays; null: refused
    } cases[] = {
        {"capture patterns after a link", Concat(a, captures), nullptr},
        {"capture patterns between links", Concat(Concat(a, captures), b), nullptr},
        {"page headers after a link", Concat(a, headers), nullptr},
        {"page headers between links", Concat(Concat(a, headers), b), nullptr},
        {"'O's after a link", Concat(a, os), &a},
        {"'O's between links", Concat(Concat(a, os), b), &both},
        {"failing pages after a link", Concat(a, failing), &a},
        {"failing pages between links", Concat(Concat(a, failing), b), &both},
        {"a long link's pages overwritten with zeros", holed, &holed},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(folder.Write("junk" + std::to_string(&c - cases) + ".ogg", c.bytes));
    using Clock = std::chrono::steady_clock;
    EXPECT_EXIT(
        {
            alarm(60);
            SNDX_Close();
            SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
            SNDX_Init(44100, 8, 0);
            bool all = true;
            for (const auto& c : cases) {
                const Clock::time_point start = Clock::now();
                SNDX_STREAM* stream = SNDX_Stream_Open(paths[(size_t)(&c - cases)].c_str(), FILE_MODE, 0, 0);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const int error = stream ? 0 : SNDX_GetError();
                if (stream)
                    SNDX_Stream_Close(stream);
                const long long read = c.peer ? DecoderReads(c.bytes) : -1;
                const bool right = seconds < 5.0 && (c.peer ? error == 0 && read >= 0 && read < 1024 * 1024
                                                            : error == SNDX_ERR_FILE_FORMAT);
                fprintf(stderr, "%s: open %.2f s, error %d, the decoder reads %lld bytes%s\n", c.name, seconds,
                        error, read, right ? "" : " (wrong)");
                all = all && right;
            }
            std::_Exit(all ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (HasFailure())
        return;   // (the opens below would take as long)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t index = (size_t)(&c - cases);
        if (!c.peer) {
            EXPECT_TRUE(EveryOpenRefused(paths[index], c.bytes, 1024 * 1024));
            continue;
        }
        const std::string peerPath = folder.Write("peer" + std::to_string(index) + ".ogg", *c.peer);
        const PeerHeard peer = HearPeer(peerPath);
        ASSERT_GT(peer.stream.sound.size(), 44100u);
        const LocalOpens opens = OpenEveryWay(paths[index], c.bytes);
        ExpectSame(opens.name, peer.stream, "by name");
        ExpectSame(opens.memory, peer.stream, "from memory");
        ExpectSame(opens.queued, peer.stream, "non-blocking");
        ExpectSame(opens.sample, peer.sample, "as a sample");
        // Seeks land where they land in what libvorbisfile plays.
        SNDX_STREAM* stream = OpenMemory(c.bytes);
        ASSERT_NE(stream, nullptr);
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(peerPath.c_str(), &vf), 0);
        const long long frames = (long long)peer.stream.sound.size() / 2;
        for (const long long at : {frames / 5, frames * 3 / 5, frames * 9 / 10, 0LL, frames * 2 / 5}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(stream->seek(stream, (unsigned)at));
            std::vector<int16_t> ours(4000);
            int produced = 0;
            stream->read(stream, ours.data(), (int)ours.size() * 2, &produced);
            ours.resize((size_t)produced / 2);
            ASSERT_EQ(ov_pcm_seek(&vf, at), 0);
            std::vector<int16_t> theirs(4000);
            long have = 0;
            for (int holes = 0, bitstream = 0; have < 8000;) {
                const long got = ov_read(&vf, (char*)theirs.data() + have, 8000 - (int)have, 0, 2, 1, &bitstream);
                if (got == OV_HOLE && ++holes < 64)
                    continue;
                if (got <= 0)
                    break;
                have += got;
            }
            theirs.resize((size_t)have / 2);
            EXPECT_GT(ours.size(), 1000u);
            EXPECT_TRUE(ours == theirs);
        }
        ov_clear(&vf);
        SNDX_Stream_Close(stream);
    }
}

// Three links, where what follows the second fails the decoder's search for
// links one link deeper than the first (libvorbisfile keeps a later link's
// headers only once it has found every link after it, and loses them when
// the search fails past them): the third link's headers cut short by the
// end of the file, its first page written twice, 64 KB of bytes that are
// no page among its headers, a third link of another codec, a page under
// the first link's serial number among the second link's sound pages
// (which the decoder takes for where the second link ends), and a first
// page inside a page of the second link where the decoder's search lands.
// Each is refused, however it is opened, and leaves the heap as it was.
TEST_F(OggLocalLinks, AFileRefusedPastItsSecondLinkLeavesTheHeapAsItWas)
{
    const ByteVector a = Serialed(LinkA(), 1000), g = Serialed(LinkG(), 2000), third = Serialed(LinkA(), 3000);
    const std::vector<ByteVector> thirdPages = Pages(third), gPages = Pages(g);
    ASSERT_GE(gPages.size(), 6u);
    const ByteVector ag = Concat(a, g);
    ByteVector cut = Concat(ag, thirdPages[0]);
    cut.insert(cut.end(), thirdPages[1].begin(), thirdPages[1].begin() + (long)thirdPages[1].size() / 2);
    const ByteVector rest(third.begin() + (long)thirdPages[0].size(), third.end());
    ByteVector stray = a;
    for (size_t i = 0; i < gPages.size(); i++) {
        stray = Concat(stray, gPages[i]);
        if (i == gPages.size() / 2)
            stray = Concat(stray, Pages(a)[2]);
    }
    // A tiny link at the end of a page of G's, then 64 KB of G's pages: the
    // decoder, having found the third link, looks back 64 KB from it for
    // where G ends, and lands inside that page.
    const ByteVector tiny = HandLink(4000);
    ByteVector body(1800, 0);
    body.insert(body.end(), tiny.begin(), tiny.end());
    const ByteVector holding = Serialed(PageHolding(body, true), 2000);
    const size_t padding = 65536 + 93 - holding.size();
    size_t zeros = padding - 28;
    while (27 + zeros / 255 + 1 + zeros != padding)
        zeros--;
    const ByteVector pad = Serialed(PageHolding(ByteVector(zeros, 0), true), 2000);
    ASSERT_EQ(pad.size(), padding);
    // G's pages past its headers that tell a granule position, failing
    // their checksums or telling none: the decoder looks for where G's
    // sound begins in the third link.
    ByteVector failing, untimed;
    int packets = 0;
    for (ByteVector page : gPages) {
        ByteVector none = page;
        const bool sound = packets >= 3;
        for (int i = 0; i < page[26]; i++)
            packets += page[27 + (size_t)i] < 255;
        if (sound && OggGranule(page) != -1) {
            page[page.size() - 1] ^= 0x55;
            for (size_t b = 6; b < 14; b++)
                none[b] = 0xFF;
            SetOggChecksum(none);
        }
        failing = Concat(failing, page);
        untimed = Concat(untimed, none);
    }
    const struct {
        const char* name;
        ByteVector bytes;
    } cases[] = {
        {"the third link's headers cut short", cut},
        {"the third link's first page written twice", Concat(Concat(ag, thirdPages[0]), third)},
        {"64 KB that are no page among the third link's headers",
         Concat(Concat(Concat(ag, thirdPages[0]), ByteVector(65536, 0)), rest)},
        {"a third link of another codec", Concat(ag, Serialed(OggSpeex(44100, 2), 3000))},
        {"a page of the first link among the second link's", Concat(stray, third)},
        {"a first page inside a page of the second link", Concat(Concat(Concat(ag, holding), pad), third)},
        {"the second link's sound pages failing their checksums", Concat(Concat(a, failing), third)},
        {"the second link's pages telling no granule position", Concat(Concat(a, untimed), third)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("deeper" + std::to_string(&c - cases) + ".ogg", c.bytes);
        // A first round, then two more after which the heap is as before them.
        long long before = 0;
        for (int round = 0; round < 3; round++) {
            if (round == 1)
                before = HeapInUse();
            EXPECT_EQ(SNDX_Stream_Open(path.c_str(), FILE_MODE, 0, 0), nullptr);
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
            EXPECT_EQ(OpenMemory(c.bytes), nullptr);
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
            EXPECT_EQ(LoadMemory(c.bytes), nullptr);
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
        }
        EXPECT_EQ(HeapInUse() - before, 0);
    }
}

}  // namespace
