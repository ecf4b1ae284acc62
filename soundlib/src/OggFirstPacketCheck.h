// The check an Ogg file passes before the system's decoder is handed it:
// the first packet of every logical stream, gathered as a demultiplexer
// gathers it and judged by the graph's own reader of codec headers
// (AudioHeaderCheck::Judge: Vorbis, Speex, Opus, Ogg FLAC), and the bounds
// a local open holds an Ogg file to (OggLinkView's): at most MOSTLINKS
// links, where every run of first pages that follows other pages begins a
// link, and at most MOSTSTREAMS logical streams beginning a link.
//
// The file is read once, from its start, and its pages are found as
// libogg's page search finds them: a page is taken only when its checksum
// holds; where one fails, the search goes on from the byte after its
// capture pattern, so that a page lying inside another page's body is
// taken only when that page was none. Checksums computed in vain cost up
// to a page each: a file that has the search spend more bytes on them
// than it has read, and FAILEDBYTES more, is refused (no damage does
// that; only capture patterns laid one over another do, where each
// costs what its header claims).
//
// Each stream that begins a link is followed on its pages until its first
// packet begins: on the first of them that has a segment other than the
// end of a packet the stream never began (libogg's stream reader passes
// such an end over, as the demultiplexer then does). That page holds the
// packet's first HEADBYTES bytes, or its end: a packet goes on to the next
// page only after a segment of 255 bytes. They are judged there: no
// header the judge reads lies further in. A stream is followed only while
// its link lasts: when the next link begins, or the file ends, before its
// first packet does, it passes (the graph judges its header again, should
// a decoder ever be given it). Following costs nothing but a look at each
// page, which the search reads anyway.
#pragma once

#include "soundlib/src/OggLinkView.h"
#include "soundlib/src/sndx_file.h"

#include <ogg/ogg.h>

#include <cstdint>

class OggFirstPacketCheck {
public:
    // The bytes of a first packet judged.
    static constexpr int HEADBYTES = 64;
    // The bytes checksummed in vain past those read.
    static constexpr long long FAILEDBYTES = 1 << 20;

    // Checks `file` (which stays the caller's).
    explicit OggFirstPacketCheck(SNDX_FILE* file) : m_file(file) {}
    OggFirstPacketCheck(const OggFirstPacketCheck&) = delete;
    OggFirstPacketCheck& operator=(const OggFirstPacketCheck&) = delete;

    // Reads the file from its start: false when a stream's first packet
    // claims a rate or channel count the graph refuses, when the file
    // passes a bound above, or when memory runs out.
    bool Passes();
    // Whether the file read holds more than one link: a run of first pages
    // follows other pages (only what Passes read is known).
    bool Chained() const { return m_links > 1; }

private:
    struct Stream {
        uint32_t serial;
        bool pending;     // followed: its first packet has not begun
    };

    bool Search(unsigned char* window);
    bool Take(const ogg_page* page);
    bool Follow(Stream& stream, const ogg_page* page);

    SNDX_FILE* const m_file;
    int m_links = 0;
    bool m_inRun = false;   // the last page taken was a first page
    // The streams that begin the last link.
    Stream m_streams[OggLinkView::MOSTSTREAMS];
    int m_count = 0;
};
