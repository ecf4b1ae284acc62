// An Ogg file as its Vorbis decoder reads it, seeking: the file's bytes as
// they are, except that a link whose serial numbers collide with those of
// an earlier link carries serial numbers of its own on its pages (their
// checksums made again). Every run of first pages that follows other pages
// begins a link, whatever serial numbers it carries, whichever earlier
// link used them and whatever its codec. The decoder (libvorbisfile) finds
// a file's links by serial numbers: it takes a page for one of a link's
// when the link began with a stream of that number, and it bisects the
// file for where a link's numbers end. A later link under an earlier
// link's number would be taken on as that link (its headers as sound, its
// sound with the other link's codebooks, the links after it lost); through
// the view each link has numbers no other link has, and the decoder reads
// it with its own headers, refuses it, or ends the sound at a change of
// format (the reader checks each link's) as it would under numbers of its
// own; a link of another codec does what it does under a number of its
// own (the file is refused).
//
// The open walks the file's pages by their headers: each next page is
// found from the length of the one before, and a page's other bytes are
// only looked over for a capture pattern ("OggS"). The decoder takes a page
// only when its checksum holds; it passes over one that fails and looks
// for pages from the byte after its start. The walk checks the checksum of
// the pages it reads whole (those that begin links, those of a link's
// Vorbis headers and, in a later link, every page until they have
// passed), of the page the file begins with, of every page whose bytes
// hold a capture pattern after its start and of the first page 1 MB past
// the last page it saw hold its own, and from a page that fails it, as
// where bytes that are no page follow a page, searches on as the decoder
// does (every checksum checked). So a link whose first page lies in the
// bytes a damaged page claims (a page cut short with the next link joined
// on, a segment count or a lacing value claiming more bytes than the page
// holds) is found where the decoder finds it; any other page that fails
// its checksum leads the decoder, as the walk, to the page after it. The
// decoder's search for links also lands amid pages: a link inside the
// bytes of a page whose checksum holds (a file made so) the walk does not
// see.
//
// The decoder looks for a link's last page back from where the next link
// (or the file) ends, reading on to there from 64 KB further back each
// time it finds none: bytes that hold no page (junk, a hole, pages that
// fail their checksums) cost it time that grows with the square of their
// length, and every capture pattern among them costs a checksum of the
// bytes its header claims (up to 65,307) each time it is read. The view
// has the decoder read no such run it can leave out: the file it reads
// ends with the last page (the pages after it failing their checksums,
// from the one after the last page seen to hold its own), and leaves out
// every run of 64 KB or more the walk's search passed over between a
// link's last header page and the next page. A run of 64 KB among a
// link's first pages and headers it keeps: there the decoder gives up on
// the link (the first link's the decoder refuses; a later link's the walk
// refuses, below). The runs it keeps are short, but for pages not checked
// (a run of failing pages among them lasts at most some 1 MB). Everything
// the view gives the decoder, the pages it hides from it below included,
// lies at its offset in the file so shortened.
// Such a file is never a crash, nor a decoder searching it for ever (as
// libvorbisfile by itself may), nor memory lost: libvorbisfile keeps the
// headers of a link after the first only once its search has found every
// link after it, and loses them when the search fails further on. While
// the decoder opens the file, the view reads as the decoder does and
// follows every page the decoder meets, and gives it a page outside the
// walk's links (a first page that begins no link of the walk's or, in a
// file of more than one link, a page of a stream its link does not begin)
// as bytes that are no page, its first byte changed: the decoder's search
// meets only the links the walk found, where it fails on nothing (the
// walk refuses that first, below). The reader refuses such a file once
// the decoder's open is over (Hid), freeing all the decoder keeps. Such a
// file plays from no link the walk did not see, and a page of a renumbered
// link hidden so is left as it is; after its open the decoder keeps no
// more links than it found in it.
//
// The walk refuses the file (Refused: the reader refuses it) as soon as it
// passes what the decoder would refuse or a bound of a local open:
//   - the first link's headers as the decoder reads them, its channels and
//     its rate (SNDX_OGG_Playable), its setup header's tables
//     (VorbisSetupCheck), before any later page is read; a file that does
//     not begin with a first page, a first link without a Vorbis stream;
//   - more than MOSTLINKS links: the decoder finds links by a search that
//     recurses once for each (320 bytes of stack each, 160 KB for
//     MOSTLINKS), and a stream may be opened on the caller's thread or on
//     a thread of the library's (default stack: 8 MB);
//   - a link begun by more than MOSTSTREAMS logical streams (the decoder
//     lists their serial numbers and searches the list for each);
//   - a later link's setup header past VorbisSetupCheck's bounds, any
//     link's headers whose pages break off, and a packet of a link's
//     Vorbis stream past OggLinkHeaders' bounds (4 MB a comment or setup
//     header, 1 MB any other: libogg gathers a packet whole into the
//     decoder's buffer, which keeps its largest size);
//   - a file on which the walk's search checksums in vain (pages that fail
//     their checksums, capture patterns that begin none) MOSTFAILED bytes
//     more than it has passed of the file: only capture patterns laid one
//     over another do that (the decoder's searches would checksum them
//     over and over), never damage, whose failing pages the search passes
//     once;
//   - what would have the decoder's search for links fail at a later
//     link: a link that begins no Vorbis stream, or a stream twice, whose
//     headers do not end before the next link or the file's last page, or
//     among whose first pages and headers lie 64 KB that are no page (the
//     decoder looks no further for the next) or a page of a stream the
//     link does not begin (the view would hide it), or, when another link
//     follows, no page of its Vorbis stream after its headers that tells
//     a granule position and whose checksum holds (the decoder looks for
//     where the link's sound begins into the next link, and past its
//     first page);
//   - links that together would have the decoder hold more than MOSTKEPT
//     bytes: every link's headers and, once played, its decode tables
//     (OggLinkHeaders::Kept), and what it holds besides while it decodes
//     the link that asks the most (OggLinkHeaders::Live). With the largest
//     packet (4 MB) and the first link's tags (4 MB at most), an open
//     stream, decoded to its end and seeked over, grows the process by at
//     most 64 MB.
// A later link's headers the decoder refuses (OggLinkHeaders reads them as
// libvorbis does) are refused so too.
//
// When no link is renumbered the view keeps nothing of the walk but the
// runs it leaves out once the decoder's open is over (Opened): the file is
// read straight through, past those.
// Otherwise it keeps where each renumbered link lies and its numbers, and
// reads as the decoder does (a page and a read at most held), rewriting
// the numbers and checksums of those links' pages as they pass. The
// numbers given are numbers no page of the file has: low 16 bits that no
// page's number has, and above them the stream's place in the walk's list
// of the streams that begin every link. A file in which every value of
// those 16 bits is taken is refused.
#pragma once

#include "soundlib/src/sndx_file.h"

#include <ogg/ogg.h>

#include <cstdint>

class OggLinkView {
public:
    static constexpr int MOSTLINKS = 512;
    static constexpr int MOSTSTREAMS = 64;
    static constexpr long long MOSTKEPT = 48LL * 1024 * 1024;
    static constexpr long long MOSTFAILED = 1 << 20;

    // Walks `file` (which stays the caller's), and leaves it at its start.
    explicit OggLinkView(SNDX_FILE* file);
    ~OggLinkView();
    OggLinkView(const OggLinkView&) = delete;
    OggLinkView& operator=(const OggLinkView&) = delete;

    // False when memory ran out during the walk.
    bool Valid() const { return m_valid; }
    // The file is refused: the decoder would refuse it, or it passes a
    // bound above.
    bool Refused() const { return m_refused; }
    // The links the walk found (up to where it stopped), and those given
    // serial numbers of their own.
    int Links() const { return m_links; }
    int Renumbered() const { return m_renumbered; }
    // Bytes the decoder holds for the links at most (those the walk went
    // through).
    long long Kept() const { return m_kept; }
    // Bytes the decoder reads: the file's up to the end of its last page,
    // less the runs left out.
    long long Size() const { return m_end; }
    // The decoder's open is over: from now on a first page where the walk
    // saw none is the decoder's to pass over, and nothing of the walk but
    // the runs left out is kept unless pages are to be rewritten.
    void Opened();
    // Whether the view reads through a page search (pages to rewrite, or
    // the decoder's open still under way).
    bool Searching() const { return m_searching; }
    // The decoder's open met a page outside the walk's links, which it was
    // given as bytes that are no page: the file is to be refused.
    bool Hid() const { return m_hidden; }

    // The decoder's file calls: bytes read; 0 or -1; the position.
    int Read(void* buffer, int bytes);
    int Seek(long long offset, int origin);
    long long Tell() const { return m_pos; }

private:
    // A link, at its offsets in what the decoder reads.
    struct Link {
        long long start;    // offset of its first page
        long long runEnd;   // offset past its first pages
        long long end;      // offset past its last page
        int first;          // its serial numbers, in m_serials
        int count;
        bool renumbered;
    };

    void Walk();
    const unsigned char* Window(long long offset, int bytes);
    bool Fetch(long long offset, unsigned char* to, int bytes);
    bool HoldsCapture(long long offset, long long length);
    bool PageAt(long long offset, ogg_page* page);
    bool HeaderAt(long long offset, ogg_page* page);
    bool Holds(long long offset, ogg_page* page);
    long long FailingFrom(long long from, long long to);
    long long Search(long long offset, ogg_page* page);
    bool Take(long long offset, ogg_page* page);
    bool Leave(long long from, long long to);
    bool BeginLink(long long offset);
    bool EndRun(long long offset);
    bool Refuse();
    bool Count();
    bool AddSerial(uint32_t serial);
    bool Reading() const;
    bool Begins(const Link& link, uint32_t serial) const;
    bool Seen(uint32_t serial) const;
    bool Remember(uint32_t serial);
    int LinksFrom(long long offset) const;
    const Link* LinkAt(long long offset) const;
    bool Known(long long offset) const;
    bool Outside(long long offset, const ogg_page* page) const;
    bool Produce();
    int Source(long long offset, void* buffer, int bytes);

    SNDX_FILE* const m_file;
    bool m_valid = true;
    bool m_refused = false;
    long long m_end = 0;
    long long m_kept = 0;
    int m_links = 0;
    int m_renumbered = 0;
    uint32_t m_freeLow = 0;   // low 16 bits of the serial numbers given

    // The walk's links and the serial numbers that begin them.
    Link* m_list = nullptr;
    int m_capacity = 0;
    uint32_t* m_serials = nullptr;
    int m_serialCount = 0;
    int m_serialCapacity = 0;
    // The runs of the file left out: from `at` in what the decoder reads on,
    // the file's bytes lie `shift` further. In the order of the file.
    struct Gap {
        long long at;
        long long shift;
    };
    Gap* m_gaps = nullptr;
    int m_gapCount = 0;
    int m_gapCapacity = 0;
    long long m_shift = 0;    // the bytes left out so far (during the walk)
    long long m_fileAt = -1;  // the file's position, where known

    // The walk's state (freed when it ends).
    struct WalkState;
    WalkState* m_walk = nullptr;

    // Reading: the position, whether through the page search, the sync
    // state fed from the file from the last seek, and the bytes found and
    // not yet given.
    long long m_pos = 0;
    bool m_searching = true;
    bool m_opening = true;
    bool m_hidden = false;    // the decoder's open met a page outside the walk's links
    unsigned char m_passed = 0;   // given in place of such a page's first byte
    long long m_fed = 0;
    ogg_sync_state m_sync;
    unsigned char* m_pending = nullptr;
    int m_pendingBytes = 0;
    bool m_tail = false;      // the pending bytes are what the sync held at the end
};
