#include "soundlib/src/OggLinkHeaders.h"

#include "soundlib/src/OggPage.h"

#include <cstring>

namespace {

// Bytes libvorbis allocates for each comment beyond its text and its
// length's 4 bytes in the header: its pointer and length, and the
// allocator's own.
constexpr long long COMMENTBYTES = 48;
// What the decoder holds while it decodes a link, besides its headers and
// tables: its state's records and the transforms and windows of its two
// block sizes; and for each channel, for each sample of a long block, a
// float of the decoder's buffer, one of the block being decoded and a
// residue's partition word.
constexpr long long LIVEBYTES = 256 * 1024;
constexpr long long SAMPLEBYTES = 12;
// A cell of a residue's partition map: a pointer, and a block of its
// numbers with the allocator's bytes (beyond 4 bytes a number).
constexpr long long PARTVALBYTES = 40;

}  // namespace

void OggLinkHeaders::Start(uint32_t serial)
{
    m_serial = serial;
    m_sequence = 0;
    m_first = true;
    m_open = false;
    m_packet = 0;
    m_packetBytes = 0;
    memset(m_id, 0, sizeof(m_id));
    m_idBytes = 0;
    m_commentBytes = 0;
    m_comments = 0;
    m_fieldBytes = 0;
    m_commentField = 0;
    m_skip = 0;
    m_setupBytes = 0;
    m_records = 0;
    m_looks = 0;
    m_setup.Start();
    m_check.Start(serial);
}

uint32_t OggLinkHeaders::Rate() const
{
    return OggPage_Get32(m_id + 12);
}

// The codebooks as libvorbis reads them from the header: a byte for each
// entry's length, a long for each value listed.
long long OggLinkHeaders::HeaderBooks() const
{
    return m_setup.Entries() + 8 * m_setup.Built().listed;
}

// The codebooks as libvorbis decodes with them, in place of the above once
// the link has played: for each entry with a codeword its code, its index
// and its length (9 bytes), a float for each of its values, and the first
// lookup table's cells.
long long OggLinkHeaders::DecodeBooks() const
{
    const VorbisSetupCheck::Tables& built = m_setup.Built();
    return 9 * built.used + 4 * built.mapped + 4 * built.firstCells;
}

long long OggLinkHeaders::Kept() const
{
    const long long counted = m_commentBytes / 4 + 1;
    const long long comments = m_comments < counted ? m_comments : counted;
    const long long header = HeaderBooks();
    const long long decode = DecodeBooks();
    return LINKBYTES + m_commentBytes + comments * COMMENTBYTES + m_records + (header > decode ? header : decode);
}

long long OggLinkHeaders::Live() const
{
    // Until the identification header has passed, its largest.
    const int channels = m_idBytes == (int)sizeof(m_id) ? m_id[11] : 255;
    const int bits = m_idBytes == (int)sizeof(m_id) ? m_id[28] >> 4 : 13;
    const long long block = 1LL << (bits < 13 ? bits : 13);
    const VorbisSetupCheck::Tables& built = m_setup.Built();
    const long long header = HeaderBooks();
    const long long decode = DecodeBooks();
    // As it starts decoding, libvorbis builds each codebook's tables
    // (through a word for each codeword) before it frees the book as read.
    return LIVEBYTES + SAMPLEBYTES * channels * block + m_looks + (header < decode ? header : decode)
           + 4 * built.used + PARTVALBYTES * built.partvals + 4 * built.partvalNumbers;
}

// Follows the comment header's fields far enough to read its count of
// comments: the signature, the vendor string's length and the string.
void OggLinkHeaders::Comment(const unsigned char* data, int bytes)
{
    static const int widths[] = {7, 4, 0, 4};
    for (int i = 0; i < bytes && m_commentField < 4;) {
        if (m_commentField == 2) {
            const unsigned long long n = m_skip < (unsigned long long)(bytes - i) ? m_skip : (unsigned long long)(bytes - i);
            m_skip -= n;
            i += (int)n;
            if (m_skip == 0)
                m_commentField = 3;
            continue;
        }
        m_field[m_fieldBytes < 4 ? m_fieldBytes : 3] = data[i++];
        if (++m_fieldBytes < widths[m_commentField])
            continue;
        m_fieldBytes = 0;
        if (m_commentField == 1) {
            m_skip = OggPage_Get32(m_field);
            m_commentField = m_skip > 0 ? 2 : 3;
        } else if (m_commentField == 3) {
            m_comments = OggPage_Get32(m_field);
            m_commentField = 4;
        } else {
            m_commentField = 1;
        }
    }
}

OggLinkHeaders::Result OggLinkHeaders::Page(const unsigned char* header, const unsigned char* body, long bodyBytes)
{
    const int segments = header[26];
    const unsigned char* lacing = header + OGG_PAGEHEADER;
    if (!Done()) {
        const uint32_t sequence = OggPage_Get32(header + 18);
        const bool continued = (header[5] & 1) != 0;
        if ((m_first && continued) || (!m_first && (sequence != m_sequence || continued != m_open)))
            return REFUSED;
        m_first = false;
        m_sequence = sequence + 1;
    }
    const bool headers = !Done();
    long at = 0;
    for (int i = 0; i < segments; i++) {
        const int length = lacing[i];
        if (m_packet >= 3 || m_packet == 0) {
            // The identification header or a sound packet: its length.
            m_packetBytes += length;
            if (m_packetBytes > MOSTSOUNDPACKET)
                return REFUSED;
            if (length < 255)
                m_packetBytes = 0;
        }
        if (m_packet >= 3)
            continue;
        if (at + length > bodyBytes)
            return REFUSED;
        const unsigned char* data = body + at;
        at += length;
        if (m_packet == 0) {
            const int n = length < (int)sizeof(m_id) - m_idBytes ? length : (int)sizeof(m_id) - m_idBytes;
            memcpy(m_id + m_idBytes, data, (size_t)n);
            m_idBytes += n;
        } else if (m_packet == 1) {
            m_commentBytes += length;
            if (m_commentBytes > MOSTPACKET)
                return REFUSED;
            Comment(data, length);
        } else {
            m_setupBytes += length;
            if (m_setupBytes > MOSTPACKET || !m_setup.Add(data, length))
                return REFUSED;
        }
        if (length < 255) {
            if (++m_packet == 1 && (m_idBytes < (int)sizeof(m_id) || memcmp(m_id, "\x01vorbis", 7) != 0))
                return REFUSED;
        }
        m_open = length == 255;
    }
    if (!headers)
        return DONE;
    ogg_page page{const_cast<unsigned char*>(header), OGG_PAGEHEADER + segments, const_cast<unsigned char*>(body),
                  bodyBytes};
    if (!m_check.Page(&page))
        return REFUSED;
    if (m_packet < 3)
        return MORE;
    if (m_check.Checking())
        return REFUSED;
    m_records = m_check.SetupRecords();
    m_looks = m_check.SetupLooks();
    return DONE;
}
