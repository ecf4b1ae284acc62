#include "soundlib/src/OggLinkHeaders.h"

#include "soundlib/src/OggPage.h"

#include <cstring>

namespace {

// Bytes libvorbis allocates for each comment beyond its text: its pointer
// and length, and the allocator's own.
constexpr long long COMMENTBYTES = 48;
// Bytes of decode tables for each codebook entry (its code, its index and
// length, the static book's length) and for each value (a float when
// decoding, a long in the static book before).
constexpr long long ENTRYBYTES = 10;
constexpr long long VALUEBYTES = 8;

}  // namespace

void OggLinkHeaders::Start(uint32_t serial)
{
    m_serial = serial;
    m_sequence = 0;
    m_first = true;
    m_open = false;
    m_packet = 0;
    memset(m_id, 0, sizeof(m_id));
    m_idBytes = 0;
    m_commentBytes = 0;
    m_comments = 0;
    m_fieldBytes = 0;
    m_commentField = 0;
    m_skip = 0;
    m_setupBytes = 0;
    m_tables = 0;
    m_setup.Start();
    m_check.Start(serial);
}

uint32_t OggLinkHeaders::Rate() const
{
    return OggPage_Get32(m_id + 12);
}

long long OggLinkHeaders::Kept() const
{
    const long long counted = m_commentBytes / 4 + 1;
    const long long comments = m_comments < counted ? m_comments : counted;
    return LINKBYTES + (long long)sizeof(m_id) + m_commentBytes + comments * COMMENTBYTES + m_setupBytes
           + m_setup.Entries() * ENTRYBYTES + m_setup.Values() * VALUEBYTES + m_tables;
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
    if (Done())
        return DONE;
    const uint32_t sequence = OggPage_Get32(header + 18);
    const bool continued = (header[5] & 1) != 0;
    if ((m_first && continued) || (!m_first && (sequence != m_sequence || continued != m_open)))
        return REFUSED;
    m_first = false;
    m_sequence = sequence + 1;
    const int segments = header[26];
    const unsigned char* lacing = header + OGG_PAGEHEADER;
    long at = 0;
    for (int i = 0; i < segments && m_packet < 3; i++) {
        const int length = lacing[i];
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
    ogg_page page{const_cast<unsigned char*>(header), OGG_PAGEHEADER + segments, const_cast<unsigned char*>(body),
                  bodyBytes};
    if (!m_check.Page(&page))
        return REFUSED;
    if (m_packet < 3)
        return MORE;
    if (m_check.Checking())
        return REFUSED;
    m_tables = m_check.SetupRecords();
    return DONE;
}
