// Passes an Ogg byte stream on with the comment header of each Vorbis
// logical stream cut down to what its reader keeps: the first `comments`
// comments, each (and the vendor string) to its first `textbytes` bytes.
// Only whole pages go on: bytes that are no page (whatever they hold,
// capture patterns too, and a last page that never ended) are left out,
// as the decoder would skip them. (Were they passed on, a page header
// among them could become a page to the decoder, with the bytes after it
// as its body, once those are renumbered below.) Every page goes on as it
// came, or renumbered, or made here, so a decoder reading the filtered
// bytes meets only pages the filter has measured, decodes the same sound
// and reads the same first comments, and accepts or refuses each header
// as it would the whole one, up to where the filter ends the stream.
// That holds for a body laid out as Ogg asks (a link's first pages before
// any other page of it, the identification header alone on its page);
// first pages of other streams that come later among the headers' pages,
// or after a first page that carries more, the decoder may take otherwise
// than in the body as it came, as the filter repages the headers. The
// filter ends the stream (passes on nothing more, and TooLarge says why)
// before the page that would have the decoder take more than a bound:
//   - a packet of the Vorbis stream the decoder reads past `packetbytes`
//     (the identification and setup headers and the sound packets alike;
//     the comment header is cut instead). The filter sees a packet's
//     length coming from the lacing values of its pages, so the decoder
//     gathers no more than `packetbytes` of any packet of that stream,
//     and no more of a comment header than the cut header;
//   - a setup header whose codebooks or residues would have the decoder
//     build tables past VorbisSetupCheck's bounds, read as it passes: the
//     stream ends before the page that ends the header;
//   - a first link begun by more than MAXSTREAMS logical streams: the
//     stream ends before the first page past them. (A later link may
//     begin with any number: the decoder lists them nowhere, and the
//     filter holds one page of them at a time and counts none.)
// While the decoder looks for a link's headers (at the start, and after
// the first page of another stream while it reads sound) it gives up on
// 64 KB that are no page before the next page; the filter gives up there
// too and passes on nothing more, so such a body fails as it would
// unfiltered, at once. Of the other streams the decoder holds one page at
// a time: the first page of each it tries while it looks for a Vorbis
// stream.
//
// The stream the decoder reads is followed from link to link as the
// decoder takes it: the first Vorbis stream among the first pages that
// begin a link. Every run of first pages that follows other pages begins
// a new link, whatever serial numbers it carries and whatever its codec:
// a first page of the stream being read, once its headers have passed,
// starts one too (a link chained under the same serial number), and a
// Vorbis stream it begins has its comment header cut as any other. The
// decoder starts a link only at a first page of another serial number,
// and would take such a link's pages on as the link before's (a Vorbis
// link's headers as sound and its sound with the other link's codebooks,
// another codec's packets as Vorbis sound): so the pages of a link begun,
// while the decoder reads sound, by a first page under the number the
// stream being read goes on under go on under another number (their
// checksums made again), and the decoder takes the link as it would under
// a number of its own: a Vorbis link with its own headers, or refusing
// them; a link of another codec alone ends the decoder's stream, refused,
// and one begun beside a Vorbis stream plays that stream. A Vorbis stream
// that begins a link under the number the last Vorbis link went on under,
// or under the one a stream of another codec was given, goes on under
// another too, wherever it comes among the link's first pages, so that
// the Vorbis links given follow one another under numbers of their own.
// A stream of another codec under the number of the Vorbis stream the
// decoder has left for another stream's first page keeps its number: the
// decoder only tries its first page. A number given is the next that is
// neither the last Vorbis link's nor the one the stream followed goes on
// under, so that filtered again the output keeps every number. (A link
// under an earlier link's serial number needs nothing: the decoder keeps
// no list of a later link's numbers.) Pages of other streams under the
// number the stream being read goes on under, which the decoder would
// pass over under their own, are left out; a first page among them goes
// on under the next number.
//
// The filter reads a page at a time and never holds a comment header
// whole: while a link's headers pass it holds at most MostHeld(comments,
// textbytes) bytes (one page being gathered, the cut header, and the pages
// that carry it on), 409,019 bytes for 128 comments of 1023 bytes, and
// after them only the page being gathered (at most 77,594 bytes). The
// pages that carried a header are replaced by as few as the cut header
// needs, and the later pages of that logical stream are numbered on from
// them (with their checksums made again). So a body comes out byte for
// byte as it came only when it is whole pages alone, laid out as the
// filter lays them out (each comment header well formed, its framing byte
// 1 and nothing after it, with no more comments than are kept and none
// longer, and whole on one page, and no sound packet on the page that
// ends the setup header, as libvorbis lays a stream out), and passes no
// bound above. Other bodies come out repaged, with the packets the decoder
// would take and their granule positions and nothing between the pages,
// up to where the stream ends; filtered again, what the filter gave comes
// out as it is.
#pragma once

#include "soundlib/src/VorbisSetupCheck.h"

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

class OggCommentFilter {
public:
    // Fills `destination` with up to `bytes` of the stream: the number
    // given, 0 when none has come yet (asked again), -1 at its end.
    typedef int (*Source)(void* data, void* destination, int bytes);
    // The most logical streams the first link may begin with, its Vorbis
    // stream among them. A file that multiplexes streams begins with a
    // handful (a Skeleton, a Theora video, the Vorbis sound, subtitles in
    // a few languages). While it opens, the decoder lists the serial
    // number of each first page at the first link's start and searches
    // the list for every new one, so that its time grows with the square
    // of their number, and keeps the list for the stream's life. A later
    // link's first pages it lists nowhere (reading without seeking it
    // keeps no such list), so a later link is not bounded so.
    static constexpr int MAXSTREAMS = 64;

    OggCommentFilter(int comments, int textbytes, int packetbytes, Source source, void* data);
    ~OggCommentFilter();
    OggCommentFilter(const OggCommentFilter&) = delete;
    OggCommentFilter& operator=(const OggCommentFilter&) = delete;

    // Up to `bytes` of the filtered stream: the number given (at least 1),
    // or -1 once the source has ended and everything was given, or when
    // memory ran out (OutOfMemory) or the stream passed a bound (TooLarge:
    // a packet, a setup header's tables, the logical streams beginning the
    // first link), or 64 KB that are no page came where the decoder looks for a
    // link's headers, and at every call after those.
    int Read(void* destination, int bytes);
    bool OutOfMemory() const { return m_outOfMemory; }
    bool TooLarge() const { return m_tooLarge; }
    // What the filter holds now, in bytes, and the most it holds with
    // these cuts: the page being gathered (its sync buffer grows to one
    // page less a byte, a read and libogg's 4096 spare bytes), and while a
    // link's headers pass the cut header and the pages it goes on in.
    size_t HeldBytes() const;
    static size_t MostHeld(int comments, int textbytes);

private:
    enum Part { SIGNATURE, VENDORLENGTH, VENDOR, COUNT, LENGTH, TEXT, FRAMING, DONE, BAD };
    // Where the decoder is, as it goes from link to link: looking for a
    // Vorbis stream among the first pages of a link (at the start, and at
    // a first page of another stream while it reads sound); found one, in
    // the same run of first pages (the other streams' first pages it
    // passes over); reading that stream's headers; reading its sound.
    enum Phase { SEARCH, FIRSTPAGES, HEADERS, SOUND };

    bool Next();
    bool Page(ogg_page* page);
    void FollowRun(bool started);
    bool StartLink(const ogg_page* page);
    void StartOther(bool restart);
    bool HeaderPage(ogg_page* page);
    void EndHeaders();
    void Renumber(ogg_page* page);
    // Follows the tracked stream's unfinished packet over a page passed on
    // as it came; false (TooLarge) when a packet would pass the bound.
    bool Measure(const ogg_page* page);
    bool Count(int lacing);
    static long long CutCapacity(int comments, int textbytes);
    static long long OutCapacity(long long cut);
    // The comment header, cut while it arrives.
    void CutBytes(const unsigned char* data, int bytes);
    void CutByte(unsigned char byte);
    void Keep(const void* data, int bytes);
    void KeepNumber(uint32_t value);
    int FinishCut();
    // Output pages of the logical stream being cut.
    void AddSegment(int lacing, const unsigned char* data, bool headerpacket);
    void AddPacket(const unsigned char* data, int bytes);
    void FlushPage(bool last);
    void FreeHeaderBuffers();

    const int m_comments;
    const int m_textbytes;
    const int m_packetbytes;
    const Source m_source;
    void* const m_data;
    ogg_sync_state m_sync;
    bool m_ended = false;
    long m_skipped = 0;           // bytes that are no page since the last page (counted up to 64 KB)
    int m_firstPages = 0;         // first pages in the run that begins the link being looked for
    bool m_outOfMemory = false;
    bool m_tooLarge = false;
    // What Read gives next: in the sync buffer or in m_out.
    const unsigned char* m_pending = nullptr;
    int m_pendingBytes = 0;

    // The Vorbis logical stream whose pages are renumbered (and, while its
    // headers come, rebuilt).
    bool m_tracking = false;
    Phase m_phase = SEARCH;
    long long m_run = 0;          // bytes of its packet the decoder gathers and has not ended
    bool m_vorbis = false;        // it is the Vorbis stream the decoder reads (else a
                                  // stream of another codec, its pages renamed only)
    bool m_headers = false;       // its three header packets are not all read
    uint32_t m_serial = 0;
    uint32_t m_outSerial = 0;     // the serial number its pages go on under
    uint32_t m_vorbisSerial = 0;  // the one the last Vorbis stream followed went on under
    bool m_laterLinks = false;    // the first link's first pages have passed
    int m_packet = 0;             // header packet being read: 0, 1 (comments), 2
    bool m_inOpen = false;        // the input's last segment continues its packet
    bool m_outOpen = false;       // the output's last segment continues its packet
    uint32_t m_inSequence = 0;    // page number the next input page should have
    uint32_t m_outSequence = 0;   // page number of the next output page
    uint32_t m_delta = 0;         // added to the page numbers after the headers
    VorbisSetupCheck m_setup;     // its setup header, as it passes

    // The cut comment header.
    unsigned char* m_cut = nullptr;
    int m_cutCapacity = 0;
    int m_cutBytes = 0;
    Part m_part = SIGNATURE;
    uint32_t m_number = 0;        // a length or count being read
    int m_numberBytes = 0;
    uint32_t m_left = 0;          // bytes left of the vendor string or comment
    uint32_t m_keepLeft = 0;      // of them, bytes still kept
    uint32_t m_count = 0;         // comments the header names
    uint32_t m_index = 0;         // comment being read
    int m_signatureBytes = 0;

    // Output pages of a header page.
    unsigned char* m_out = nullptr;
    int m_outCapacity = 0;
    int m_outBytes = 0;
    unsigned char m_lacing[255];
    const unsigned char* m_segmentData[255];
    int m_segments = 0;
    bool m_pageHasEnd = false;    // a packet ends on the page being built
    bool m_pageOnlyHeaders = true;
    bool m_firstOut = true;       // the next output page is the first of its input page
    const ogg_page* m_input = nullptr;
};
