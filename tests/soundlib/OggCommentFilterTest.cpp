// The filter in front of an internet stream's Ogg decoder: what it passes
// on unchanged, how it cuts comment headers (many comments, one huge
// comment, a huge vendor string, on pages of every size, in chained links,
// with the same serial number too, beside another logical stream), that
// the decoder reads the same sound from what it passes on and refuses the
// headers it would refuse whole, that what the filter passes on comes out
// the same filtered again, that it holds little whatever the header's
// size, that no other packet the decoder gathers passes the bound, and
// that it passes on whole pages only: bytes that are no page (junk,
// capture patterns, a page cut short, page headers forged to be pages
// only once the filter has renumbered what follows them) never reach the
// decoder, which reads the same sound as from the body as it came; that a
// first link begun by more logical streams than the bound ends the stream
// before the first page past it (a later link is not bounded so); and that
// a link chained under the serial number of the one before goes on under
// another, so that the decoder reads it with its own headers, or takes a
// link of another codec as under a number of its own.
#include "soundlib/src/OggCommentFilter.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/OggPackets.h"
#include "tests/soundlib/VorbisCommentPacket.h"
#include "tests/soundlib/VorbisSetupHeader.h"

#include <gtest/gtest.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#undef OV_EXCLUDE_STATIC_CALLBACKS

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

// The filter's cut in these tests: 8 comments of at most 100 bytes.
constexpr int KEPT = 8;
constexpr int TEXT = 100;
// ... and its bound on every other packet.
constexpr int PACKET = 20000;

struct MemorySource {
    const ByteVector* bytes;
    size_t at = 0;
    size_t piece = 8192;  // most bytes given at a time
};

int ReadMemory(void* data, void* destination, int bytes)
{
    MemorySource* source = (MemorySource*)data;
    if (source->at >= source->bytes->size())
        return -1;
    const size_t n = std::min({(size_t)bytes, source->piece, source->bytes->size() - source->at});
    memcpy(destination, source->bytes->data() + source->at, n);
    source->at += n;
    return (int)n;
}

struct Filtered {
    ByteVector bytes;
    size_t held = 0;  // the most the filter held
    bool tooLarge = false;
};

Filtered Filter(const ByteVector& input, size_t piece = 8192, int readbytes = 4096, int kept = KEPT, int text = TEXT)
{
    MemorySource source{&input, 0, piece};
    OggCommentFilter filter(kept, text, PACKET, ReadMemory, &source);
    Filtered out;
    std::vector<unsigned char> block((size_t)readbytes);
    for (int got; (got = filter.Read(block.data(), readbytes)) > 0;) {
        out.bytes.insert(out.bytes.end(), block.begin(), block.begin() + got);
        out.held = std::max(out.held, filter.HeldBytes());
    }
    EXPECT_FALSE(filter.OutOfMemory());
    out.tooLarge = filter.TooLarge();
    return out;
}

struct Link {
    std::string vendor;
    std::vector<std::string> comments;
    bool operator==(const Link& o) const { return vendor == o.vendor && comments == o.comments; }
};

struct Decoded {
    bool opened = false;
    std::vector<int16_t> pcm;
    int holes = 0;  // gaps the decoder met
    std::vector<Link> links;  // the comments of each link, in order
    long most = 0;  // the most the decoder held of an unfinished packet
    long end = 0;   // the read that ended it: 0 at the body's end, else the decoder's error
};

struct DecoderSource : MemorySource {
    const OggVorbis_File* vf = nullptr;
    long most = 0;
};

size_t ReadDecoder(void* buffer, size_t size, size_t count, void* data)
{
    DecoderSource* source = (DecoderSource*)data;
    // It asks for more once it has taken every whole packet out: what its
    // stream state holds then is the packet it is gathering.
    source->most = std::max(source->most, source->vf->os.body_fill - source->vf->os.body_returned);
    const size_t left = source->bytes->size() - source->at;
    const size_t n = std::min(size * count, left);
    if (n > 0)
        memcpy(buffer, source->bytes->data() + source->at, n);
    source->at += n;
    return n / size;
}

Link LinkOf(OggVorbis_File* vf)
{
    Link link;
    const vorbis_comment* comment = ov_comment(vf, -1);
    if (!comment)
        return link;
    link.vendor = comment->vendor ? comment->vendor : "";
    for (int i = 0; i < comment->comments; i++)
        link.comments.emplace_back(comment->user_comments[i], (size_t)comment->comment_lengths[i]);
    return link;
}

// The body as the internet stream's decoder reads it: without seeking.
Decoded Decode(const ByteVector& bytes)
{
    Decoded out;
    DecoderSource source;
    source.bytes = &bytes;
    OggVorbis_File vf;
    source.vf = &vf;
    const ov_callbacks callbacks = {ReadDecoder, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) < 0) {
        out.most = source.most;
        return out;
    }
    out.opened = true;
    out.links.push_back(LinkOf(&vf));
    long serial = vf.current_serialno;
    std::vector<char> block(4096);
    for (;;) {
        int bitstream = 0;
        const long got = ov_read(&vf, block.data(), (int)block.size(), 0, 2, 1, &bitstream);
        if (got == OV_HOLE) {
            out.holes++;
            continue;
        }
        if (got <= 0) {
            out.end = got;
            break;
        }
        if (vf.current_serialno != serial) {
            serial = vf.current_serialno;
            out.links.push_back(LinkOf(&vf));
        }
        const int16_t* s = (const int16_t*)block.data();
        out.pcm.insert(out.pcm.end(), s, s + got / 2);
    }
    out.most = source.most;
    ov_clear(&vf);
    return out;
}

// What the filter keeps of a link's comments.
Link Cut(const Link& link)
{
    Link cut;
    cut.vendor = link.vendor.substr(0, TEXT);
    for (size_t i = 0; i < link.comments.size() && i < (size_t)KEPT; i++)
        cut.comments.push_back(link.comments[i].substr(0, TEXT));
    return cut;
}

ByteVector Join(const std::vector<ByteVector>& parts)
{
    ByteVector out;
    for (const ByteVector& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

ByteVector WithHeader(const ByteVector& packet, int serial = 1234, int frames = 44100, bool smallpages = false)
{
    return EncodeOgg(Signal(frames, 2, 44100), 2, 44100, {}, serial, smallpages, &packet);
}

TEST(OggCommentFilter, PassesOnABodyWhoseHeadersNeedNoCutAsItCame)
{
    const ByteVector plain = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {"ARTIST=Someone", "TITLE=Something"});
    const ByteVector small = EncodeOgg(Signal(44100, 1, 44100), 1, 44100, {"TITLE=t"}, 7, true);
    const ByteVector chained = Concat(plain, EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {"TITLE=second"}, 99));
    const struct {
        const char* name;
        const ByteVector& body;
    } cases[] = {
        {"plain", plain}, {"small pages", small}, {"chained", chained},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {(size_t)1, (size_t)13, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece, piece == 13 ? 1 : 4096);
            EXPECT_TRUE(out.bytes == c.body);
        }
    }
}

TEST(OggCommentFilter, CutsCommentHeadersToTheCommentsKeptAndTheDecoderReadsTheSameSound)
{
    const ByteVector many = ManyCommentsPacket(20000, 20, "Many Artist", "Many Song");
    const ByteVector large = OneCommentPacket("TITLE", 3000000, 'x');
    VorbisCommentPacket vendor(2, std::string(1000000, 'V'));
    vendor.Add("ARTIST=A");
    vendor.Add("TITLE=" + std::string(TEXT * 2, 't'));
    const ByteVector longvendor = vendor.Finish();
    VorbisCommentPacket exact(KEPT);
    for (int i = 0; i < KEPT; i++)
        exact.Add(std::string(i == 3 ? 0 : TEXT - 1 + i % 3, (char)('a' + i)));
    const ByteVector edges = exact.Finish();

    VorbisCommentPacket fits(KEPT - 2);
    for (int i = 0; i < KEPT - 2; i++)
        fits.Add("NAME" + std::to_string(i) + "=" + std::string(TEXT - 10, (char)('k' + i)));
    const ByteVector fitting = fits.Finish();

    const ByteVector manyBody = WithHeader(many);
    const std::vector<ByteVector> manyPages = Pages(manyBody);
    // Another codec's stream begins first, and its pages come between the
    // Vorbis stream's.
    std::vector<ByteVector> beside = ForeignOggPages(77, 6, 3000);
    std::vector<ByteVector> mixed = {beside[0]};
    for (size_t i = 0; i < manyPages.size(); i++) {
        mixed.push_back(manyPages[i]);
        if (i % 9 == 4 && beside.size() > 1 + i / 9)
            mixed.push_back(beside[1 + i / 9]);
    }
    const struct {
        const char* name;
        ByteVector body;
        bool cuts = true;  // the body comes out shorter
        // The body the decoder reads the same sound and comments from (when
        // not the body itself): its links under serial numbers of their own.
        ByteVector reference = {};
    } cases[] = {
        {"many comments", manyBody},
        {"one large comment", WithHeader(large)},
        {"a long vendor string", WithHeader(longvendor)},
        {"comments at the cut's edges", WithHeader(edges)},
        {"small pages", WithHeader(many, 5, 44100, true)},
        {"chained links", Concat(Concat(WithHeader(many, 1, 22050), WithHeader(large, 2, 22050)),
                                 WithHeader(edges, 3, 22050))},
        // The decoder, which starts a link only at a change of serial
        // number, would take the second link's pages on as the first's,
        // and its headers for packets that are no sound: the filter gives
        // the second link another serial number.
        {"chained links with one serial number", Concat(WithHeader(many, 4, 22050), WithHeader(large, 4, 22050)),
         true, Concat(WithHeader(many, 4, 22050), WithHeader(large, 5, 22050))},
        {"beside another stream", Join(mixed)},
        // No comment to cut, but the header over pages of a few segments:
        // it comes out on one page.
        {"comments that need no cut on pages of three segments", OggFile(OggPackets(WithHeader(fitting)), 6, 3),
         false},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.reference.empty() ? c.body : c.reference);
        ASSERT_TRUE(whole.opened) << c.name;
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece);
            const Decoded cut = Decode(out.bytes);
            ASSERT_TRUE(cut.opened);
            EXPECT_TRUE(cut.pcm == whole.pcm);
            EXPECT_EQ(cut.holes, whole.holes);
            ASSERT_EQ(cut.links.size(), whole.links.size());
            for (size_t i = 0; i < whole.links.size(); i++)
                EXPECT_TRUE(cut.links[i] == Cut(whole.links[i])) << "link " << i;
            // The decoder gathered no more of a packet than the cut header
            // or the bound.
            EXPECT_LE(cut.most, PACKET);
            // A page and the cut header, whatever the header's size.
            EXPECT_LT(out.held, 256u * 1024) << out.held;
            EXPECT_LE(out.held, OggCommentFilter::MostHeld(KEPT, TEXT));
            if (c.cuts)
                EXPECT_LT(out.bytes.size(), c.body.size());
            else
                EXPECT_FALSE(out.bytes == c.body);
            EXPECT_FALSE(out.tooLarge);
            // Laid out as the filter lays it out, it passes as it came.
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

// `bytes` bytes that are no page: capture patterns among them, some with
// a page header after them, begin none. (A page header claims at most
// about 1 KB, so that a page after the junk is found before the body ends.)
ByteVector NoPage(size_t bytes, uint32_t seed)
{
    ByteVector out;
    uint32_t x = seed * 2654435761u | 1;
    while (out.size() < bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x % 16 == 0 && out.size() + 27 <= bytes) {
            out.insert(out.end(), {'O', 'g', 'g', 'S', 0});
            for (int i = 0; i < 21; i++)
                out.push_back((uint8_t)(x >> (i % 24)));
            out.push_back((uint8_t)(1 + x % 4));
        } else {
            out.push_back(x % 4 == 1 ? 'O' : (uint8_t)(x >> 8));
        }
    }
    out.resize(bytes);
    return out;
}

// The body with `junk` before its page `at`.
ByteVector WithJunkBefore(const ByteVector& body, size_t at, const ByteVector& junk)
{
    std::vector<ByteVector> pages = Pages(body);
    pages.insert(pages.begin() + (long)at, junk);
    return Join(pages);
}

TEST(OggCommentFilter, PassesOnWholePagesOnlyAndTheDecoderReadsTheSameSoundFromThem)
{
    const ByteVector plain = EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {"ARTIST=Someone", "TITLE=Something"});
    const size_t plainPages = Pages(plain).size();
    const ByteVector chained = Concat(plain, EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {"TITLE=second"}, 99));
    // A comment header the filter cuts, so that it numbers the later pages
    // anew and gives them new checksums.
    const ByteVector cutHeader = WithHeader(ManyCommentsPacket(20000, 20, "Many Artist", "Many Song"));
    ByteVector everyPage;
    {
        const std::vector<ByteVector> pages = Pages(cutHeader);
        for (size_t i = 0; i < pages.size(); i++)
            everyPage = Concat(Concat(everyPage, NoPage(1 + i * 997 % 3000, (uint32_t)i)), pages[i]);
    }
    ByteVector beside;
    {
        const std::vector<ByteVector> pages = Pages(cutHeader);
        const std::vector<ByteVector> other = ForeignOggPages(77, 6, 3000);
        beside = other[0];
        for (size_t i = 0; i < pages.size(); i++) {
            beside = Concat(Concat(beside, NoPage(500, (uint32_t)i + 100)), pages[i]);
            if (i % 9 == 4 && other.size() > 1 + i / 9)
                beside = Concat(beside, other[1 + i / 9]);
        }
    }
    ByteVector corrupt = plain;
    {
        const std::vector<ByteVector> pages = Pages(plain);
        size_t at = 0;
        for (size_t i = 0; i < plainPages / 2; i++)
            at += pages[i].size();
        corrupt[at + pages[plainPages / 2].size() - 5] ^= 0x40;
    }
    // Page headers forged to be pages once the filter has renumbered what
    // follows them: the decoder would gather 64 KB of a packet from each.
    const ByteVector forged = WithForgedPageHeaders(cutHeader, 40, KEPT, TEXT, PACKET);
    ASSERT_FALSE(forged.empty());
    const struct {
        const char* name;
        ByteVector body;
        // While it looks for a link's headers the decoder gives up on 64 KB
        // that are no page; the filter passes on nothing after them.
        bool givesUp;
    } cases[] = {
        {"junk first", Concat(ByteVector(300, 'O'), plain), false},
        {"junk before every page", everyPage, false},
        {"junk and another stream's pages between the pages", beside, false},
        {"64 KB less a byte of junk first", WithJunkBefore(plain, 0, NoPage(65535, 1)), false},
        {"64 KB of junk first", WithJunkBefore(plain, 0, NoPage(65536, 2)), true},
        {"64 KB of junk between the headers' pages", WithJunkBefore(plain, 1, NoPage(65536, 3)), true},
        {"200 KB of junk between sound pages", WithJunkBefore(plain, plainPages / 2, NoPage(200000, 4)), false},
        {"70 KB of junk before a chained link", WithJunkBefore(chained, plainPages, NoPage(70000, 5)), false},
        {"70 KB of junk after a chained link's first page", WithJunkBefore(chained, plainPages + 1, NoPage(70000, 6)),
         true},
        {"a page whose checksum is wrong", corrupt, false},
        {"a last page cut short", ByteVector(plain.begin(), plain.begin() + (long)plain.size() / 2 + 11), false},
        {"forged page headers", forged, false},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.body);
        const Filtered pages = Filter(Join(WholeOggPages(c.body)));
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // In small pieces it is read a byte at a time.
            const Filtered out = Filter(c.body, piece, piece == 7 ? 1 : 4096);
            EXPECT_TRUE(Join(WholeOggPages(out.bytes)) == out.bytes);
            // What it passes on for the body's pages alone, or the start of it.
            if (c.givesUp) {
                EXPECT_LT(out.bytes.size(), pages.bytes.size());
                EXPECT_TRUE(out.bytes.size() < pages.bytes.size()
                            && std::equal(out.bytes.begin(), out.bytes.end(), pages.bytes.begin()));
            } else {
                EXPECT_TRUE(out.bytes == pages.bytes);
            }
            const Decoded cut = Decode(out.bytes);
            EXPECT_EQ(cut.opened, whole.opened);
            EXPECT_TRUE(cut.pcm == whole.pcm) << cut.pcm.size() << " samples, " << whole.pcm.size() << " from the body";
            EXPECT_EQ(cut.holes, whole.holes);
            ASSERT_EQ(cut.links.size(), whole.links.size());
            for (size_t i = 0; i < whole.links.size(); i++)
                EXPECT_TRUE(cut.links[i] == Cut(whole.links[i])) << "link " << i;
            EXPECT_LE(cut.most, PACKET);
            EXPECT_FALSE(out.tooLarge);
            EXPECT_LE(out.held, OggCommentFilter::MostHeld(KEPT, TEXT));
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

// A second of sound with header `at` (0 to 2) made `bytes` long, or (3)
// a sound packet of `bytes` zeros put in midway.
ByteVector WithPacket(int at, size_t bytes, int serial = 1234)
{
    return WithPacketOf(EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {"TITLE=t"}, serial), at, bytes, serial);
}

// The file's first two pages made one first page (the identification
// header's and the next: of a file as the encoder lays it out, a first page
// that holds all three headers).
ByteVector FirstTwoPagesAsOne(const ByteVector& file)
{
    std::vector<ByteVector> pages = Pages(file);
    ogg_page first{pages[0].data(), 27 + pages[0][26], pages[0].data() + 27 + pages[0][26],
                   (long)pages[0].size() - 27 - pages[0][26]};
    ogg_page second{pages[1].data(), 27 + pages[1][26], pages[1].data() + 27 + pages[1][26],
                    (long)pages[1].size() - 27 - pages[1][26]};
    ByteVector merged(first.header, first.header + 27);
    merged[26] = (uint8_t)(first.header[26] + second.header[26]);
    merged.insert(merged.end(), first.header + 27, first.header + first.header_len);
    merged.insert(merged.end(), second.header + 27, second.header + second.header_len);
    merged.insert(merged.end(), first.body, first.body + first.body_len);
    merged.insert(merged.end(), second.body, second.body + second.body_len);
    pages.erase(pages.begin(), pages.begin() + 2);
    for (ByteVector& page : pages) {
        page[18]--;
        ogg_page p{page.data(), 27 + page[26], page.data() + 27 + page[26], (long)page.size() - 27 - page[26]};
        ogg_page_checksum_set(&p);
    }
    ogg_page m{merged.data(), 27 + merged[26], merged.data() + 27 + merged[26], (long)merged.size() - 27 - merged[26]};
    ogg_page_checksum_set(&m);
    pages.insert(pages.begin(), merged);
    return Join(pages);
}

TEST(OggCommentFilter, APageThatWouldTakeAPacketPastTheBoundEndsTheStreamBeforeIt)
{
    const ByteVector sound = WithPacket(3, PACKET + 1);
    // A Vorbis stream whose headers lie on its first page, then the first
    // page of another Vorbis stream: the decoder reads the first one.
    ByteVector besideVorbis;
    {
        std::vector<ByteVector> first = Pages(FirstTwoPagesAsOne(WithPacket(3, PACKET + 1, 1)));
        const std::vector<ByteVector> second = Pages(EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {}, 2));
        first.insert(first.begin() + 1, second[0]);
        besideVorbis = Join(first);
    }
    const struct {
        const char* name;
        ByteVector body;
        bool opens;
        bool toolarge;
        // The body the decoder reads the same sound from (when not the
        // body itself): its links under serial numbers of their own.
        ByteVector reference = {};
    } cases[] = {
        {"a sound packet at the bound", WithPacket(3, PACKET), true, false},
        {"a sound packet past it", sound, true, true},
        {"an identification header past it", WithPacket(0, PACKET + 1), false, true},
        {"a setup header past it", WithPacket(2, PACKET + 1), false, true},
        {"a sound packet past it in a chained link of the same serial number",
         Concat(WithPacket(3, 300, 5), WithPacket(3, PACKET + 1, 5)), true, true,
         Concat(WithPacket(3, 300, 5), WithPacket(3, PACKET + 1, 6))},
        {"a sound packet past it beside another Vorbis stream begun after it", besideVorbis, true, true},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.reference.empty() ? c.body : c.reference);
        ASSERT_TRUE(whole.opened) << c.name;
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece);
            EXPECT_EQ(out.tooLarge, c.toolarge);
            const Decoded cut = Decode(out.bytes);
            EXPECT_EQ(cut.opened, c.opens);
            EXPECT_LE(cut.most, PACKET);
            // The sound up to the packet, as the whole body gives it.
            ASSERT_LE(cut.pcm.size(), whole.pcm.size());
            EXPECT_TRUE(std::equal(cut.pcm.begin(), cut.pcm.end(), whole.pcm.begin()));
            if (!c.toolarge) {
                EXPECT_EQ(cut.pcm.size(), whole.pcm.size());
            } else if (c.opens) {
                EXPECT_GT(cut.pcm.size(), 0u);
            }
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

// True when the pages of `part` are pages of `whole`, in the same order.
bool PagesAmong(const ByteVector& part, const ByteVector& whole)
{
    const std::vector<ByteVector> pages = WholeOggPages(whole);
    size_t at = 0;
    for (const ByteVector& page : WholeOggPages(part)) {
        while (at < pages.size() && pages[at] != page)
            at++;
        if (at == pages.size())
            return false;
        at++;
    }
    return true;
}

// First pages (of logical streams beginning a link) in the bytes.
size_t FirstPages(const ByteVector& bytes)
{
    size_t count = 0;
    for (const ByteVector& page : WholeOggPages(bytes))
        count += (page[5] & 2) != 0;
    return count;
}

// The first link may begin with the first pages of MAXSTREAMS logical
// streams, its Vorbis stream among them, before its first page or after
// it: the decoder lists their serial numbers while it opens and searches
// the list for each new one. One more ends the stream before its first
// page, and the open fails. (Before, the filter passed them all on: a
// million of them kept the decoder's open busy for minutes.) A later
// link's first pages the decoder lists nowhere: any number of them pass.
TEST(OggCommentFilter, ALinkBegunByMoreLogicalStreamsThanTheBoundEndsTheStreamBeforeThePagePastIt)
{
    const int most = OggCommentFilter::MAXSTREAMS;
    const ByteVector first = EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {"TITLE=first"}, 1);
    const ByteVector second = EncodeOgg(Signal(22050, 2, 44100), 2, 44100, {"TITLE=second"}, 2);
    // The first pages of other streams after the first page of a comment
    // header the filter cuts: the filter passes nothing on for that page
    // until the header has ended, so the decoder, reading what goes on, is
    // still among the link's first pages when they come.
    ByteVector amidHeader;
    {
        std::vector<ByteVector> pages = Pages(WithHeader(ManyCommentsPacket(20000, 20, "A", "T"), 3, 22050));
        pages.insert(pages.begin() + 2, OtherFirstPages(most, 5000));
        amidHeader = Join(pages);
    }
    const struct {
        const char* name;
        ByteVector body;
        bool tooLarge;
        size_t links;  // the decoder opens and reads this many (0: it does not open)
    } cases[] = {
        {"as many as may be, before the Vorbis stream", WithOtherFirstPages(first, most - 1, 0), false, 1},
        {"one more, before it", WithOtherFirstPages(first, most, 0), true, 0},
        {"as many, after it", WithOtherFirstPages(first, 0, most - 1), false, 1},
        {"one more, after it", WithOtherFirstPages(first, 0, most), true, 0},
        {"as many, around it", WithOtherFirstPages(first, most / 2, most / 2 - 1), false, 1},
        {"one more, around it", WithOtherFirstPages(first, most / 2, most / 2), true, 0},
        {"as many in each of two links",
         Concat(WithOtherFirstPages(first, most - 1, 0), WithOtherFirstPages(second, 0, most - 1, 6000)), false, 2},
        {"one more in a later link", Concat(first, WithOtherFirstPages(second, most / 2, most / 2, 6000)), false, 2},
        {"a thousand in a later link", Concat(first, WithOtherFirstPages(second, 500, 500, 6000)), false, 2},
        // (The decoder refuses the body as it came: it meets them among
        // the headers.)
        {"one more, after the start of a comment header", amidHeader, true, 0},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.body);
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece);
            EXPECT_EQ(out.tooLarge, c.tooLarge);
            const Decoded cut = Decode(out.bytes);
            EXPECT_EQ(cut.opened, c.links > 0);
            EXPECT_EQ(cut.links.size(), c.links);
            if (c.tooLarge) {
                // The body's pages up to the first page past the bound
                // (less those of a comment header that has not ended).
                EXPECT_LT(out.bytes.size(), c.body.size());
                EXPECT_TRUE(PagesAmong(out.bytes, c.body));
                EXPECT_EQ(FirstPages(out.bytes), (size_t)most + c.links);
                ASSERT_LE(cut.pcm.size(), whole.pcm.size());
                EXPECT_TRUE(std::equal(cut.pcm.begin(), cut.pcm.end(), whole.pcm.begin()));
                EXPECT_EQ(cut.pcm.size(), c.links * 22050 * 2);
            } else {
                ASSERT_TRUE(whole.opened);
                EXPECT_TRUE(out.bytes == c.body);
                EXPECT_TRUE(cut.pcm == whole.pcm);
            }
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

// A second of a tone as a link of its own: another encoder setting gives
// it other codebooks.
ByteVector ChainedLink(int serial, float quality, const std::string& title)
{
    const std::vector<int16_t> samples = Signal(44100, 2, 44100);
    std::vector<float> frames(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        frames[i] = samples[i] / 32768.0f;
    return SoundMaker::EncodeOgg(frames, 2, 44100, quality, {"TITLE=" + title}, serial);
}

// The link's pages with the pages of another stream among them: its first
// page (when `first`) before the link's, then one after every third page.
ByteVector AmongForeignPages(const ByteVector& link, const std::vector<ByteVector>& foreign, bool first)
{
    std::vector<ByteVector> out;
    size_t next = first ? 0 : 1;
    if (first)
        out.push_back(foreign[next++]);
    const std::vector<ByteVector> pages = Pages(link);
    for (size_t i = 0; i < pages.size(); i++) {
        out.push_back(pages[i]);
        if (i % 3 == 2 && next < foreign.size())
            out.push_back(foreign[next++]);
    }
    return Join(out);
}

// A link chained under the serial number of the link before (which the
// decoder, starting a link only at a change of serial number, would take
// on as that link's, reading its headers as sound and its sound with the
// other link's codebooks) goes on under another serial number: the
// decoder reads the sound and comments it reads from the links under
// numbers of their own. Pages of another stream under the number a link
// goes on under are left out, as the decoder would pass over them under
// their own.
TEST(OggCommentFilter, ALinkChainedUnderTheSerialNumberBeforeIsReadWithItsOwnHeaders)
{
    const std::vector<ByteVector> foreign = ForeignOggPages(5, 40, 2000);
    const std::vector<ByteVector> elsewhere = ForeignOggPages(9, 40, 2000);
    // The first pages of the foreign stream's half in each link.
    const std::vector<ByteVector> foreignLater(foreign.begin() + 20, foreign.end());
    const std::vector<ByteVector> elsewhereLater(elsewhere.begin() + 20, elsewhere.end());
    const struct {
        const char* name;
        ByteVector body;
        ByteVector reference;
    } cases[] = {
        {"another encoder setting", Concat(ChainedLink(4, 0.6f, "a"), ChainedLink(4, -0.1f, "b")),
         Concat(ChainedLink(4, 0.6f, "a"), ChainedLink(5, -0.1f, "b"))},
        {"three links", Join({ChainedLink(4, 0.6f, "a"), ChainedLink(4, -0.1f, "b"), ChainedLink(4, 0.3f, "c")}),
         Join({ChainedLink(4, 0.6f, "a"), ChainedLink(5, -0.1f, "b"), ChainedLink(6, 0.3f, "c")})},
        {"then a link under the number the one before went on under",
         Join({ChainedLink(4, 0.6f, "a"), ChainedLink(4, -0.1f, "b"), ChainedLink(5, 0.3f, "c")}),
         Join({ChainedLink(4, 0.6f, "a"), ChainedLink(6, -0.1f, "b"), ChainedLink(5, 0.3f, "c")})},
        {"another stream's pages under the number it goes on under",
         Concat(AmongForeignPages(ChainedLink(4, 0.6f, "a"), foreign, true),
                AmongForeignPages(ChainedLink(4, -0.1f, "b"), foreignLater, false)),
         Concat(AmongForeignPages(ChainedLink(4, 0.6f, "a"), elsewhere, true),
                AmongForeignPages(ChainedLink(6, -0.1f, "b"), elsewhereLater, false))},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.reference);
        ASSERT_TRUE(whole.opened) << c.name;
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece);
            EXPECT_FALSE(out.tooLarge);
            const Decoded cut = Decode(out.bytes);
            ASSERT_TRUE(cut.opened);
            EXPECT_TRUE(cut.pcm == whole.pcm);
            EXPECT_EQ(cut.holes, whole.holes);
            ASSERT_EQ(cut.links.size(), whole.links.size());
            for (size_t i = 0; i < whole.links.size(); i++)
                EXPECT_TRUE(cut.links[i] == whole.links[i]) << "link " << i;
            EXPECT_LE(cut.most, PACKET);
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

// A link of another codec chained under the serial number of the link
// before (which the decoder would take on as that link's, decoding its
// packets as Vorbis sound) goes on under another serial number too: the
// decoder takes it as under a number of its own, refusing it alone after
// the sound before, or playing the Vorbis stream begun beside it.
TEST(OggCommentFilter, ALinkOfAnotherCodecChainedUnderTheSerialNumberBeforeIsALinkOfItsOwn)
{
    const ByteVector first = ChainedLink(4, 0.6f, "a");
    const ByteVector second = ChainedLink(4, -0.1f, "b");
    const ByteVector speex = OggSpeex(8000, 1);
    // A stream of another codec whose first packet is longer than PACKET.
    ByteVector header(PACKET + 10000, 0x5A);
    std::copy_n("\x80theora", 7, header.begin());
    const ByteVector large = OggPagesOf({header, ByteVector(100, 0x5A)}, 1, 1);
    const struct {
        const char* name;
        ByteVector body;
        ByteVector reference;
        bool refused;  // the decoder ends at the link, refusing it
    } cases[] = {
        {"Ogg Speex", Concat(first, UnderSerial(speex, 4)), Concat(first, UnderSerial(speex, 7)), true},
        {"Ogg Opus", Concat(first, UnderSerial(OggOpus(48000, 2), 4)), Concat(first, UnderSerial(OggOpus(48000, 2), 7)),
         true},
        {"Ogg FLAC", Concat(first, UnderSerial(OggFlac(44100, 2), 4)), Concat(first, UnderSerial(OggFlac(44100, 2), 7)),
         true},
        {"Ogg Speex after a Vorbis link chained under the same number", Join({first, second, UnderSerial(speex, 4)}),
         Join({first, ChainedLink(5, -0.1f, "b"), UnderSerial(speex, 7)}), true},
        // A Vorbis link under the first's number again, after a link of
        // another codec under it (which goes on under the next): it goes
        // on under a number of neither's.
        {"Ogg Speex, then a Vorbis link under the same number", Join({first, UnderSerial(speex, 4), second}),
         Join({first, UnderSerial(speex, 7), ChainedLink(5, -0.1f, "b")}), true},
        {"an Ogg Speex first page alone, then a Vorbis link under the same number",
         Join({first, Pages(UnderSerial(speex, 4))[0], second}),
         Join({first, Pages(UnderSerial(speex, 7))[0], ChainedLink(5, -0.1f, "b")}), false},
        {"Ogg Speex beside a Vorbis link under the number it goes on under",
         Concat(first, BegunSideBySide({UnderSerial(speex, 4), ChainedLink(5, -0.1f, "b")})),
         Concat(first, BegunSideBySide({UnderSerial(speex, 7), ChainedLink(5, -0.1f, "b")})), false},
        // Its first packet is longer than the bound on a packet the
        // decoder reads: the decoder reads none of its packets.
        {"another codec's stream after another's first page, beside a Vorbis link",
         Concat(first, BegunSideBySide({UnderSerial(speex, 7), UnderSerial(large, 4), ChainedLink(5, -0.1f, "b")})),
         Concat(first, BegunSideBySide({UnderSerial(speex, 7), UnderSerial(large, 8), ChainedLink(5, -0.1f, "b")})),
         false},
    };
    for (const auto& c : cases) {
        const Decoded whole = Decode(c.reference);
        ASSERT_TRUE(whole.opened) << c.name;
        EXPECT_EQ(whole.end < 0, c.refused) << c.name;
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(c.body, piece);
            EXPECT_FALSE(out.tooLarge);
            const Decoded cut = Decode(out.bytes);
            ASSERT_TRUE(cut.opened);
            EXPECT_EQ(cut.pcm.size(), whole.pcm.size());
            EXPECT_TRUE(cut.pcm == whole.pcm);
            EXPECT_EQ(cut.end, whole.end);
            EXPECT_EQ(cut.holes, whole.holes);
            ASSERT_EQ(cut.links.size(), whole.links.size());
            for (size_t i = 0; i < whole.links.size(); i++)
                EXPECT_TRUE(cut.links[i] == whole.links[i]) << "link " << i;
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

TEST(OggCommentFilter, ASetupHeaderThatAsksTheDecoderForTooMuchEndsTheStreamBeforeItsEnd)
{
    // A codebook of 2^20 entries in a header of 4 KB: starting on it, the
    // decoder would overflow its stack.
    std::vector<OggPacket> packets = OggPackets(EncodeOgg(Signal(44100, 2, 44100), 2, 44100, {}, 1234));
    packets[2].bytes = WithBooks(packets[2].bytes, {{1, 1u << 20, 0}});
    ASSERT_LT(packets[2].bytes.size(), 5000u);
    const ByteVector body = OggFile(packets, 1234);
    for (const size_t piece : {(size_t)7, (size_t)8192}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Filtered out = Filter(body, piece);
        EXPECT_TRUE(out.tooLarge);
        EXPECT_FALSE(Decode(out.bytes).opened);
    }
}

// Bodies of first pages alone, each of one packet (a Vorbis or a Theora
// identification header), under serial numbers that come again. Two
// Vorbis pages under one number make a link the decoder refuses (it takes
// the second for the stream's next page), after which a first page under
// that number begins the next link. Each came out otherwise filtered
// again: the fuzz target's smallest body (the last Vorbis page went on
// under its own number, the first link's, and filtered again under the
// next, the Theora link's), and one where a Theora link went on under its
// own number after a Vorbis link given the next, and a Theora page under
// that next number then went on under it, and filtered again under the one
// after. `distinct`: pages (by their place) that must go on under numbers
// of their own.
TEST(OggCommentFilter, FirstPagesUnderSerialNumbersThatComeAgainComeOutTheSameFilteredAgain)
{
    const auto vorbis = [](uint32_t serial) {
        return Pages(EncodeOgg(Signal(4410, 2, 44100), 2, 44100, {}, (int)serial))[0];
    };
    const auto theora = [](uint32_t serial) { return ForeignOggPages((int)serial, 0, 42)[0]; };
    const auto serial = [](const ByteVector& page) {
        return (uint32_t)page[14] | (uint32_t)page[15] << 8 | (uint32_t)page[16] << 16 | (uint32_t)page[17] << 24;
    };
    const struct {
        const char* name;
        std::vector<ByteVector> pages;
        std::vector<std::pair<size_t, size_t>> distinct;
    } cases[] = {
        {"a Vorbis link under the numbers of a Theora link and of the Vorbis link before it",
         {vorbis(1000), vorbis(1000), theora(1000), vorbis(1000)},
         {{3, 0}, {3, 2}}},
        {"a Theora link under the number of a Vorbis link given another",
         {vorbis(2), vorbis(2), vorbis(2), vorbis(2), theora(2), theora(3)},
         {{2, 0}, {4, 2}}},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {(size_t)7, (size_t)8192}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Filtered out = Filter(Join(c.pages), piece);
            EXPECT_FALSE(out.tooLarge);
            const std::vector<ByteVector> pages = WholeOggPages(out.bytes);
            ASSERT_EQ(pages.size(), c.pages.size());
            for (const auto& pair : c.distinct)
                EXPECT_NE(serial(pages[pair.first]), serial(pages[pair.second])) << pair.first << ", " << pair.second;
            EXPECT_TRUE(Filter(out.bytes, piece).bytes == out.bytes);
        }
    }
}

TEST(OggCommentFilter, ACutHeaderOfManyPagesComesOutTheSameFilteredAgain)
{
    // Cut as an internet stream cuts: 128 comments of 1023 bytes, over
    // more than 255 segments. The header begins on the identification
    // header's page.
    const int kept = 128;
    const int text = 1023;
    VorbisCommentPacket header(300);
    for (int i = 0; i < 300; i++)
        header.Add("NAME" + std::to_string(i) + "=" + std::string(1100, (char)('a' + i % 26)));
    const ByteVector body = OggFile(OggPackets(WithHeader(header.Finish())), 1234, 200);
    const Decoded whole = Decode(body);
    ASSERT_TRUE(whole.opened);
    for (const size_t piece : {(size_t)7, (size_t)8192}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const Filtered out = Filter(body, piece, 4096, kept, text);
        const Decoded cut = Decode(out.bytes);
        EXPECT_TRUE(cut.pcm == whole.pcm);
        ASSERT_EQ(cut.links.size(), 1u);
        EXPECT_EQ(cut.links[0].comments.size(), (size_t)kept);
        EXPECT_TRUE(Filter(out.bytes, piece, 4096, kept, text).bytes == out.bytes);
        EXPECT_LE(out.held, OggCommentFilter::MostHeld(kept, text));
    }
}

TEST(OggCommentFilter, AHeaderTheDecoderRefusesWholeItRefusesCutToo)
{
    const auto packet = [](uint32_t count, int present, uint32_t length, uint8_t framing,
                           const char* signature = "\x03vorbis") {
        VorbisCommentPacket p(count);
        for (int i = 0; i < present; i++)
            p.Add("NAME" + std::to_string(i) + "=" + std::string(150, 'v'));
        if (length)
            p.Number(length);
        ByteVector bytes = p.Finish(framing);
        memcpy(bytes.data(), signature, 7);
        return bytes;
    };
    ByteVector lostPage;
    {
        // A comment header over several pages, one of them lost.
        std::vector<ByteVector> pages = Pages(WithHeader(ManyCommentsPacket(20000, 20, "A", "T")));
        pages.erase(pages.begin() + 3);
        lostPage = Join(pages);
    }
    const struct {
        const char* name;
        ByteVector body;
    } cases[] = {
        {"more comments named than there are", WithHeader(packet(50, 20, 0, 1))},
        {"a comment longer than the header", WithHeader(packet(21, 20, 5000, 1))},
        {"a length of 2^31", WithHeader(packet(21, 20, 0x80000000u, 1))},
        {"a count of 2^31", WithHeader(packet(0x80000000u, 20, 0, 1))},
        {"no framing bit", WithHeader(packet(20, 20, 0, 0))},
        {"another packet type", WithHeader(packet(20, 20, 0, 1, "\x05vorbis"))},
        {"another signature", WithHeader(packet(20, 20, 0, 1, "\x03vorbiz"))},
        {"an empty packet", WithHeader(ByteVector())},
        {"a lost page", lostPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(c.body).opened);
        EXPECT_FALSE(Decode(Filter(c.body).bytes).opened);
    }
}

}  // namespace
