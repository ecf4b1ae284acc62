// The check an Ogg file passes before the system's decoder is handed it,
// on files laid out page by page: which first packets it judges, where
// their pages put them; the bounds on links and on the streams that begin
// a link; and the page search through pages that fail their checksums.
#include "soundlib/src/OggFirstPacketCheck.h"
#include "soundlib/src/OggLinkView.h"
#include "soundlib/src/sndx_file.h"
#include "tests/soundlib/FallbackFiles.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"

#include <cstdint>
#include <vector>

using namespace SoundTest;

namespace {

class OggCheckBeforeTheGraph : public MixFixture {
protected:
    static bool Passes(const ByteVector& bytes)
    {
        SNDX_FILE* file = SNDX_File_Open(bytes.data(), SNDX_FILE_MEMORY, (int)bytes.size());
        const bool passes = OggFirstPacketCheck(file).Passes();
        SNDX_File_Close(file);
        return passes;
    }

    struct Case {
        const char* what;
        ByteVector bytes;
        bool passes;
    };

    static void Expect(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Passes(c.bytes), c.passes) << c.what;
    }
};

// The page again with its checksum wrong.
ByteVector WithBadChecksum(ByteVector page)
{
    page[22] ^= 0x55;
    return page;
}

ByteVector Joined(const std::vector<ByteVector>& parts)
{
    ByteVector out;
    for (const ByteVector& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `links` links one after another, each begun by `streams` streams of an
// empty first page and one empty page more.
ByteVector ChainOfEmptyLinks(int links, int streams)
{
    const ByteVector link = EmptyOggStreams(streams, 1);
    ByteVector out;
    for (int i = 0; i < links; i++)
        out.insert(out.end(), link.begin(), link.end());
    return out;
}

// A stream's first packet is judged on the page where it begins, whichever
// that is: behind an empty first page, after hundreds of empty pages of its
// own among another stream's, behind the end of a packet the stream never
// began, in a later link. A page is one only when its checksum holds: a
// page inside a good page's body is no page, one inside a page that fails
// its checksum is.
TEST_F(OggCheckBeforeTheGraph, AStreamsFirstPacketIsJudgedOnThePageWhereItBegins)
{
    const ByteVector good = VorbisIdentification(44100);
    const ByteVector hostile = VorbisIdentification(2147483648u);
    const ByteVector emptyFirst = RawOggPage(7, 0, 2, {}, {});
    // Hundreds of empty pages of the stream, between pages of another.
    ByteVector amongAnother = Joined({emptyFirst, RawOggPage(8, 0, 2, {30}, good)});
    for (uint32_t i = 1; i <= 300; i++) {
        const ByteVector pages = Joined({RawOggPage(7, i, 0, {}, {}), RawOggPage(8, i, 0, {1}, {0})});
        amongAnother.insert(amongAnother.end(), pages.begin(), pages.end());
    }
    // A continued packet's end of 265 bytes that begins like a header at
    // 44,100 Hz, then the stream's first packet.
    ByteVector continuation = good;
    continuation.resize(255 + 10, 0);
    const ByteVector hidden = RawOggPage(7, 0, 2, {30}, hostile);
    // Ogg FLAC's first packet with its block typed as a comment block.
    Bytes flac;
    flac.u8(0x7F).str("FLAC").u8(1).u8(0).u16be(1).str("fLaC").u8(4).u8(0).u16be(34).raw(FlacStreamInfo(0, 2, 192));
    Expect({
        {"Vorbis at 44,100 Hz on its first page", RawOggPage(7, 0, 2, {30}, good), true},
        {"Vorbis at 2^31 Hz on its first page", RawOggPage(7, 0, 2, {30}, hostile), false},
        {"Vorbis at 2^31 Hz after an empty first page", Joined({emptyFirst, RawOggPage(7, 1, 0, {30}, hostile)}),
         false},
        {"Vorbis at 2^31 Hz after 300 empty pages among another stream's",
         Joined({amongAnother, RawOggPage(7, 301, 0, {30}, hostile)}), false},
        {"Vorbis at 2^31 Hz behind the end of a packet never begun",
         Joined({emptyFirst, RawOggPage(7, 1, 1, {255, 10, 30}, Joined({continuation, hostile}))}), false},
        {"Vorbis at 2^31 Hz as a later link", Joined({OggSpeex(8000, 1, 2), hidden}), false},
        {"Vorbis at 2^31 Hz on a first page failing its checksum", WithBadChecksum(hidden), true},
        {"Vorbis at 2^31 Hz inside a page's body", RawOggPage(9, 0, 2, {(uint8_t)hidden.size()}, hidden), true},
        {"Vorbis at 2^31 Hz inside the body of a page failing its checksum",
         WithBadChecksum(RawOggPage(9, 0, 2, {(uint8_t)hidden.size()}, hidden)), false},
        {"Ogg FLAC at 0 Hz, its STREAMINFO typed otherwise", RawOggPage(5, 0, 2, {(uint8_t)flac.b.size()}, flac.b),
         false},
    });
}

// An Ogg file is held to the bounds of a local open: every run of first
// pages that follows other pages begins a link, and each link may be begun
// by as many streams as a local open takes.
TEST_F(OggCheckBeforeTheGraph, AnOggFileIsHeldToTheBoundsOfALocalOpen)
{
    constexpr int streams = OggLinkView::MOSTSTREAMS;
    constexpr int links = OggLinkView::MOSTLINKS;
    Expect({
        {"a link begun by the most streams", EmptyOggStreams(streams, 1), true},
        {"a link begun by one stream more", EmptyOggStreams(streams + 1, 1), false},
        {"the most links", ChainOfEmptyLinks(links, 1), true},
        {"one link more", ChainOfEmptyLinks(links + 1, 1), false},
        {"two links, each begun by the most streams", ChainOfEmptyLinks(2, streams), true},
    });
}

// The search goes on through pages that fail their checksums as through a
// damaged file, however many, to the pages behind them; capture patterns
// laid one over another, each claiming a body that the next ones lie in,
// have the file refused before the checksums they cost outgrow the file.
TEST_F(OggCheckBeforeTheGraph, PagesFailingTheirChecksumsCostTheSearchNoMoreThanTheFile)
{
    // 40 pages of the largest body, each failing its checksum: 2.6 MB.
    ByteVector damaged;
    for (uint32_t i = 0; i < 40; i++) {
        const ByteVector page =
            WithBadChecksum(RawOggPage(3, i, i == 0 ? 2 : 0, ByteVector(255, 255), ByteVector(255 * 255, 0)));
        damaged.insert(damaged.end(), page.begin(), page.end());
    }
    ByteVector layered;
    for (int i = 0; i < 65536; i++)
        layered.insert(layered.end(), {'O', 'g', 'g', 'S'});
    Expect({
        {"Vorbis at 44,100 Hz behind damage", Joined({damaged, RawOggPage(7, 0, 2, {30}, VorbisIdentification(44100))}),
         true},
        {"Vorbis at 2^31 Hz behind damage",
         Joined({damaged, RawOggPage(7, 0, 2, {30}, VorbisIdentification(2147483648u))}), false},
        {"capture patterns laid one over another", layered, false},
    });
}

}  // namespace
