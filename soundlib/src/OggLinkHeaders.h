// The three header packets of the Vorbis stream that begins a link of a
// local file, read from the stream's pages without gathering a packet: the
// identification header's channels, rate and block sizes, the comment
// header's size and its count of comments, and the setup header through
// VorbisSetupCheck. Each page that passes these checks is then read by
// libvorbis as the decoder reads it (OggHeaderCheck), so that headers the
// decoder refuses are refused here too. From all this it works out, from
// above, the memory the decoder holds for the link: Kept(), what it keeps
// until the file is closed (libvorbisfile keeps every link's headers, and
// after a link has played its decode tables in their place), and Live(),
// what it holds besides while it decodes the link. Both grow as the pages
// pass, before libogg gathers them.
//
// Headers past MOSTPACKET, an identification header past MOSTSOUNDPACKET,
// and headers whose pages do not follow one another (a page missing or out
// of order, a packet that goes on where no page continues one) are
// refused: the decoder would meet a hole among them and refuse the link.
// Once the headers have passed, the stream's later pages are followed by
// their lacing values alone, and a sound packet past MOSTSOUNDPACKET is
// refused: libogg gathers a packet whole into the decoder's buffer, which
// keeps its largest size until the file is closed.
#pragma once

#include "soundlib/src/OggHeaderCheck.h"
#include "soundlib/src/VorbisSetupCheck.h"

#include <cstdint>

class OggLinkHeaders {
public:
    enum Result { MORE, DONE, REFUSED };

    // What the decoder keeps for any link, whatever its headers: its codec
    // setup record (5,784 bytes in libvorbis 1.3), its place in the
    // decoder's lists of links (offsets, serial number, lengths, its
    // vorbis_info and comment records) and the allocator's bytes for the
    // comment's vendor and lists.
    static constexpr long long LINKBYTES = 6144;
    // The longest comment or setup header: libogg gathers a packet whole,
    // growing its buffer a page at a time (its time grows as the square of
    // the packet's pages), and the decoder keeps the comments.
    static constexpr long long MOSTPACKET = 4 * 1024 * 1024;
    // The longest identification header or sound packet, as over the
    // internet (libvorbisenc's longest are some tens of KB).
    static constexpr long long MOSTSOUNDPACKET = 1024 * 1024;

    // Awaits the headers of the stream of that serial number, whose first
    // page comes next.
    void Start(uint32_t serial);
    // A page of the stream (its header, lacing values and body). MORE
    // while headers are awaited, DONE once the three have passed (and for
    // any page after, whose body is not read), REFUSED when they break off
    // or a packet passes a bound.
    Result Page(const unsigned char* header, const unsigned char* body, long bodyBytes);
    bool Done() const { return m_packet >= 3; }
    uint32_t Serial() const { return m_serial; }
    int Channels() const { return m_id[11]; }
    uint32_t Rate() const;
    // Bytes the decoder keeps for the link once it has read its headers,
    // and once it has played it, at most, from what has passed.
    long long Kept() const;
    // Bytes the decoder holds besides while it decodes the link, at most.
    long long Live() const;

private:
    void Comment(const unsigned char* data, int bytes);
    long long HeaderBooks() const;
    long long DecodeBooks() const;

    uint32_t m_serial = 0;
    uint32_t m_sequence = 0;     // of the next page
    bool m_first = true;
    bool m_open = false;         // a packet goes on to the next page
    int m_packet = 0;            // 0 identification, 1 comment, 2 setup, 3 on sound
    long long m_packetBytes = 0; // of the identification header or a sound packet so far
    unsigned char m_id[30] = {};
    int m_idBytes = 0;
    long long m_commentBytes = 0;
    long long m_comments = 0;    // the count the comment header gives
    unsigned char m_field[4] = {};
    int m_fieldBytes = 0;
    int m_commentField = 0;      // 0 signature, 1 vendor length, 2 vendor, 3 count, 4 past it
    unsigned long long m_skip = 0;
    long long m_setupBytes = 0;
    VorbisSetupCheck m_setup;
    OggHeaderCheck m_check;
    long long m_records = 0;     // the setup's records, once libvorbis has read it
    long long m_looks = 0;       // what the decoder makes of them to decode
};
