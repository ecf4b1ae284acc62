#include "soundlib/src/OggCommentFilter.h"

#include "soundlib/src/OggPage.h"
#include "soundlib/src/sndx_memory.h"

#include <cstring>

namespace {

// Bytes asked of the source at a time.
constexpr int READBYTES = 8192;
// A page: its fixed header, a segment table of up to 255 entries and up to
// 255 segments of 255 bytes.
constexpr int MAXPAGE = OGG_PAGEHEADER + 255 + 255 * 255;
// The most libogg's sync buffer grows to: a page less a byte waiting for
// the rest, a read, and the 4096 bytes it adds to every growth.
constexpr int MAXSYNC = MAXPAGE - 1 + READBYTES + 4096;
// While it looks for a link's headers the decoder gives up on this many
// bytes that are no page before the next page.
constexpr long SEARCHBYTES = 65536;

}  // namespace

OggCommentFilter::OggCommentFilter(int comments, int textbytes, int packetbytes, Source source, void* data)
    : m_comments(comments), m_textbytes(textbytes), m_packetbytes(packetbytes), m_source(source), m_data(data)
{
    ogg_sync_init(&m_sync);
}

OggCommentFilter::~OggCommentFilter()
{
    FreeHeaderBuffers();
    ogg_sync_clear(&m_sync);
}

int OggCommentFilter::Read(void* destination, int bytes)
{
    if (m_outOfMemory || m_tooLarge)
        return -1;
    if (bytes <= 0)
        return 0;
    while (m_pendingBytes == 0) {
        if (!Next())
            return -1;
    }
    const int n = bytes < m_pendingBytes ? bytes : m_pendingBytes;
    memcpy(destination, m_pending, (size_t)n);
    m_pending += n;
    m_pendingBytes -= n;
    return n;
}

size_t OggCommentFilter::HeldBytes() const
{
    return (size_t)m_sync.storage + (size_t)m_cutCapacity + (size_t)m_outCapacity;
}

// The cut comment header at its largest: signature, vendor string, count,
// the comments kept and the framing byte.
long long OggCommentFilter::CutCapacity(int comments, int textbytes)
{
    return 7 + 4 + (long long)textbytes + 4 + (long long)comments * (4 + textbytes) + 1;
}

// The pages made of one input page: its other segments (at most a page's
// body) and the cut header, on pages of at most 255 segments, with up to
// two pages that end early (before the sound packets, at the input page's
// end).
long long OggCommentFilter::OutCapacity(long long cut)
{
    const long long pages = (cut / 255 + 1 + 255) / 255 + 2;
    return cut + 255 * 255 + pages * (OGG_PAGEHEADER + 255);
}

size_t OggCommentFilter::MostHeld(int comments, int textbytes)
{
    const long long cut = CutCapacity(comments, textbytes);
    return (size_t)(MAXSYNC + cut + OutCapacity(cut));
}

// Makes the next piece of output pending; false at the end.
bool OggCommentFilter::Next()
{
    m_outBytes = 0;
    if (!m_headers)
        FreeHeaderBuffers();
    for (;;) {
        ogg_page page;
        const long n = ogg_sync_pageseek(&m_sync, &page);
        if (n < 0) {
            // Bytes that are no page: the decoder would skip them, and
            // meets only the pages measured here. Looking for a link's
            // headers it gives up after SEARCHBYTES of them; so does the
            // filter, which passes on nothing more, and the decoder gives
            // up at the end instead.
            if (m_skipped < SEARCHBYTES)
                m_skipped += -n;
            if (m_phase != SOUND && m_skipped >= SEARCHBYTES) {
                m_ended = true;
                ogg_sync_reset(&m_sync);
                return false;
            }
            continue;
        }
        if (n > 0) {
            m_skipped = 0;
            if (!Page(&page))
                return false;
            if (m_pendingBytes > 0)
                return true;
            continue;
        }
        if (m_ended) {
            // What is left is a page that never ended, which the decoder
            // would never take either.
            ogg_sync_reset(&m_sync);
            return false;
        }
        char* buffer = ogg_sync_buffer(&m_sync, READBYTES);
        if (!buffer) {
            m_outOfMemory = true;
            return false;
        }
        const int got = m_source(m_data, buffer, READBYTES);
        if (got < 0)
            m_ended = true;
        else
            ogg_sync_wrote(&m_sync, got);
    }
}

bool OggCommentFilter::Page(ogg_page* page)
{
    const unsigned char* header = page->header;
    const bool first = ogg_page_bos(page) != 0;
    const uint32_t serial = (uint32_t)ogg_page_serialno(page);
    const bool ours = m_tracking && serial == m_serial;
    // Reading sound, the decoder takes a first page of another stream for
    // the start of the next link, and looks among its first pages for a
    // Vorbis stream; the first it finds is the one it reads. A first page
    // of the stream it reads (the same serial number chained, in whatever
    // codec) begins a new link too, once that stream's headers have
    // passed: its pages go on under another serial number (StartLink for
    // a Vorbis stream, StartOther for another codec's), so that the
    // decoder, which starts a link only at a change of serial number,
    // takes the link as it would under a number of its own.
    const bool restart = first && ours && m_phase == SOUND;
    if ((first && !ours && m_phase == SOUND) || restart) {
        m_phase = SEARCH;
        m_firstPages = 0;
    }
    // While it opens, the decoder lists the serial number of every first
    // page in the run that begins the first link, searching the list
    // again for each, and keeps the list for the stream's life: past
    // MAXSTREAMS of them the stream ends before the page. (Pages of other
    // streams go on as they came, so those it lists are those counted
    // here.) A later link's first pages it lists nowhere, and the filter
    // holds one of them at a time, so a later link is not bounded so.
    if (m_phase == SEARCH && !first)
        m_firstPages = 0;
    if (!m_laterLinks && first && (m_phase == SEARCH || (m_phase == FIRSTPAGES && !ours))) {
        if (m_firstPages >= MAXSTREAMS) {
            m_tooLarge = true;
            return false;
        }
        m_firstPages++;
    }
    const bool starts = first && OggPage_BeginsVorbis(page) && m_phase == SEARCH;
    // The decoder has left the Vorbis stream it read for a new link's
    // first pages (this one, or another stream's before it): a first page
    // of that stream's serial number begins a stream of the new link.
    if (first && ours && !starts && m_vorbis && m_phase == SEARCH)
        StartOther(restart);
    if (!starts && !ours && m_outSerial != m_serial && serial == m_outSerial) {
        // A page of another stream under the serial number the stream
        // being read goes on under. The decoder would pass over it, or,
        // a first page, take it for the start of a link: so it is left
        // out, or goes on under another serial number.
        if (!first)
            return true;
        OggPage_Put32(page->header + 14, m_outSerial + 1);
        ogg_page_checksum_set(page);
    }
    if (starts) {
        if (!StartLink(page) || !HeaderPage(page))
            return false;
    } else if (ours && header[4] == 0 && m_headers) {
        if (!HeaderPage(page))
            return false;
    } else {
        if (ours && (header[4] == 0 || !m_vorbis)) {
            if (m_vorbis && !Measure(page))
                return false;
            Renumber(page);
        }
        m_pending = page->header;
        m_pendingBytes = (int)(page->header_len + page->body_len);
    }
    if (m_phase == FIRSTPAGES)
        FollowRun(starts);
    return true;
}

// The run of first pages ends, as the decoder reads what goes on, at a
// page of the stream found or at a page that is no first page. A page of
// that stream's headers may go on as none (the pages of a comment header
// that has not ended) or as several (a first page that also carries
// other packets): so the pages that go on are looked at, not those that
// came. `started`: the first of them is the link's first page.
void OggCommentFilter::FollowRun(bool started)
{
    const unsigned char* at = m_pending;
    const unsigned char* const end = m_pending + m_pendingBytes;
    for (bool link = started; end - at >= OGG_PAGEHEADER; link = false) {
        const int segments = at[26];
        long body = 0;
        for (int i = 0; i < segments; i++)
            body += at[OGG_PAGEHEADER + i];
        if (!link && (!(at[5] & 0x02) || OggPage_Get32(at + 14) == m_outSerial)) {
            m_phase = m_headers ? HEADERS : SOUND;
            m_firstPages = 0;
            m_laterLinks = true;
            return;
        }
        at += OGG_PAGEHEADER + segments + body;
    }
}

bool OggCommentFilter::Count(int lacing)
{
    m_run += lacing;
    if (m_run > m_packetbytes) {
        m_tooLarge = true;
        return false;
    }
    if (lacing < 255)
        m_run = 0;
    return true;
}

bool OggCommentFilter::Measure(const ogg_page* page)
{
    const int segments = page->header[26];
    const unsigned char* lacing = page->header + OGG_PAGEHEADER;
    int i = 0;
    if (ogg_page_continued(page) && m_run == 0) {
        // Continues no packet: the decoder drops the segments up to the
        // first packet that begins here.
        while (i < segments && lacing[i++] == 255) {
        }
    }
    for (; i < segments; i++) {
        if (!Count(lacing[i]))
            return false;
    }
    return true;
}

// The first page of a Vorbis stream (of the first one when several begin
// together, as the decoder takes): its headers are cut from here on.
bool OggCommentFilter::StartLink(const ogg_page* page)
{
    FreeHeaderBuffers();
    const long long cut = CutCapacity(m_comments, m_textbytes);
    const long long out = OutCapacity(cut);
    m_cut = (unsigned char*)SNDX_CALLOC(cut);
    m_out = (unsigned char*)SNDX_CALLOC(out);
    if (!m_cut || !m_out) {
        FreeHeaderBuffers();
        m_outOfMemory = true;
        return false;
    }
    m_cutCapacity = (int)cut;
    m_outCapacity = (int)out;
    // The link's stream goes on under its own serial number, unless that
    // is the one the last Vorbis stream went on under (the same serial
    // number chained, or that of a stream renumbered before) or the one
    // the stream followed goes on under (a stream of another codec begun
    // under that Vorbis stream's number): then under the next number that
    // is neither, so that the decoder meets a change of serial number and
    // starts a link whose number clashes with neither stream's. Filtered
    // again, the output keeps the number, which is neither of the two the
    // filter meets then. (Pages of other streams under that number are
    // left out or renumbered as they come, in Page.)
    const uint32_t serial = (uint32_t)ogg_page_serialno(page);
    uint32_t number = serial;
    if (m_tracking) {
        while (number == m_vorbisSerial || number == m_outSerial)
            number++;
    }
    m_outSerial = number;
    m_vorbisSerial = number;
    m_run = 0;
    if (m_phase == SEARCH)
        m_phase = FIRSTPAGES;
    m_tracking = true;
    m_vorbis = true;
    m_headers = true;
    m_serial = serial;
    m_packet = 0;
    m_setup.Start();
    m_inOpen = false;
    m_outOpen = false;
    m_inSequence = OggPage_Get32(page->header + 18);
    m_outSequence = m_inSequence;
    m_delta = 0;
    m_cutBytes = 0;
    m_part = SIGNATURE;
    m_signatureBytes = 0;
    m_numberBytes = 0;
    m_number = 0;
    return true;
}

// A first page under the serial number of the Vorbis stream being read
// (or just left for a new link's first pages) that begins no Vorbis stream
// (a stream of another codec, or one the decoder refuses to take for
// Vorbis): the stream it begins goes on as under a number of its own, and
// is followed instead of the Vorbis stream, its packets measured against
// no bound (the decoder gathers none of them). Coming while the decoder
// reads that Vorbis stream's sound under this number (`restart`), its
// pages go on under the next number, so that the decoder meets a change
// of serial number and looks among the link's first pages for a Vorbis
// stream (passing over this one's pages after it, or failing when none
// begins there) instead of decoding its packets as Vorbis sound. Else
// they go on under their own number, which the decoder does not take for
// the Vorbis stream's: it has left that stream for another stream's first
// page, or that stream went on under another number. Its pages are at
// most renamed, whatever they hold.
void OggCommentFilter::StartOther(bool restart)
{
    m_outSerial = restart && m_serial == m_outSerial ? m_serial + 1 : m_serial;
    m_vorbis = false;
    m_headers = false;
    m_delta = 0;
    m_run = 0;
}

// A page of the Vorbis stream while its headers come: its segments go on
// into pages of their own, except those of the comment header, which is
// cut and goes on once it has ended.
bool OggCommentFilter::HeaderPage(ogg_page* page)
{
    const unsigned char* header = page->header;
    const uint32_t number = OggPage_Get32(header + 18);
    if (number != m_inSequence) {
        // A page was lost: the decoder refuses headers with a gap, and
        // still finds one after the pages that follow are numbered on.
        EndHeaders();
        if (!Measure(page))
            return false;
        Renumber(page);
        m_pending = page->header;
        m_pendingBytes = (int)(page->header_len + page->body_len);
        return true;
    }
    m_inSequence = number + 1;
    m_input = page;
    m_firstOut = true;
    m_outBytes = 0;
    m_segments = 0;
    m_pageHasEnd = false;
    m_pageOnlyHeaders = true;
    const int segments = header[26];
    const unsigned char* lacing = header + OGG_PAGEHEADER;
    const unsigned char* data = page->body;
    int i = 0;
    if (ogg_page_continued(page) && !m_inOpen) {
        // Continues no packet: the decoder drops the segments up to the
        // first packet that begins here.
        for (; i < segments; i++) {
            data += lacing[i];
            if (lacing[i] < 255) {
                i++;
                break;
            }
        }
    }
    for (; i < segments; i++) {
        const int length = lacing[i];
        if (m_packet == 1) {
            CutBytes(data, length);
            if (length < 255) {
                AddPacket(m_cut, FinishCut());
                m_packet = 2;
            }
        } else {
            if (!Count(length))
                return false;
            if (m_packet == 2 && !m_setup.Add(data, length)) {
                m_tooLarge = true;
                return false;
            }
            AddSegment(length, data, m_packet <= 2);
            if (length < 255 && ++m_packet == 3 && i + 1 < segments) {
                // Sound packets start a page of their own, which keeps the
                // page's granule position.
                FlushPage(false);
            }
        }
        m_inOpen = length == 255;
        data += length;
    }
    FlushPage(true);
    if (m_packet >= 3)
        EndHeaders();
    m_input = nullptr;
    m_pending = m_out;
    m_pendingBytes = m_outBytes;
    return true;
}

void OggCommentFilter::EndHeaders()
{
    m_headers = false;
    if (m_phase == HEADERS)
        m_phase = SOUND;
    m_delta = m_outSequence - m_inSequence;
    SNDX_MEMFREE(m_cut);
    m_cut = nullptr;
    m_cutCapacity = 0;
}

void OggCommentFilter::Renumber(ogg_page* page)
{
    if (m_delta == 0 && m_outSerial == m_serial)
        return;
    OggPage_Put32(page->header + 14, m_outSerial);
    OggPage_Put32(page->header + 18, OggPage_Get32(page->header + 18) + m_delta);
    ogg_page_checksum_set(page);
}

void OggCommentFilter::AddSegment(int lacing, const unsigned char* data, bool headerpacket)
{
    if (m_segments == 255)
        FlushPage(false);
    m_lacing[m_segments] = (unsigned char)lacing;
    m_segmentData[m_segments] = data;
    m_segments++;
    if (lacing < 255) {
        m_pageHasEnd = true;
        if (!headerpacket)
            m_pageOnlyHeaders = false;
    }
}

void OggCommentFilter::AddPacket(const unsigned char* data, int bytes)
{
    for (int at = 0;;) {
        const int length = bytes - at < 255 ? bytes - at : 255;
        AddSegment(length, data + at, true);
        at += length;
        if (length < 255)
            break;
    }
}

// Writes the segments gathered into an output page. The last page made of
// an input page keeps its flags and granule position; pages before it end
// header packets only (granule position 0) or none (-1).
void OggCommentFilter::FlushPage(bool last)
{
    if (m_segments == 0)
        return;
    const unsigned char* in = m_input->header;
    unsigned char* header = m_out + m_outBytes;
    memcpy(header, "OggS", 4);
    header[4] = 0;
    header[5] = (unsigned char)((m_outOpen ? 0x01 : 0) | (m_firstOut ? in[5] & 0x02 : 0) | (last ? in[5] & 0x04 : 0));
    ogg_int64_t granule = -1;
    if (m_pageHasEnd)
        granule = last ? ogg_page_granulepos(m_input) : (m_pageOnlyHeaders ? 0 : -1);
    for (int i = 0; i < 8; i++)
        header[6 + i] = (unsigned char)((unsigned long long)granule >> (8 * i));
    OggPage_Put32(header + 14, m_outSerial);
    OggPage_Put32(header + 18, m_outSequence++);
    OggPage_Put32(header + 22, 0);
    header[26] = (unsigned char)m_segments;
    memcpy(header + OGG_PAGEHEADER, m_lacing, (size_t)m_segments);
    unsigned char* body = header + OGG_PAGEHEADER + m_segments;
    long bodybytes = 0;
    for (int i = 0; i < m_segments; i++) {
        memcpy(body + bodybytes, m_segmentData[i], m_lacing[i]);
        bodybytes += m_lacing[i];
    }
    ogg_page page;
    page.header = header;
    page.header_len = OGG_PAGEHEADER + m_segments;
    page.body = body;
    page.body_len = bodybytes;
    ogg_page_checksum_set(&page);
    m_outBytes += (int)(page.header_len + page.body_len);
    m_outOpen = m_lacing[m_segments - 1] == 255;
    m_segments = 0;
    m_pageHasEnd = false;
    m_pageOnlyHeaders = true;
    m_firstOut = false;
}

void OggCommentFilter::FreeHeaderBuffers()
{
    SNDX_MEMFREE(m_cut);
    m_cut = nullptr;
    m_cutCapacity = 0;
    SNDX_MEMFREE(m_out);
    m_out = nullptr;
    m_outCapacity = 0;
}

void OggCommentFilter::Keep(const void* data, int bytes)
{
    memcpy(m_cut + m_cutBytes, data, (size_t)bytes);
    m_cutBytes += bytes;
}

void OggCommentFilter::KeepNumber(uint32_t value)
{
    unsigned char bytes[4];
    OggPage_Put32(bytes, value);
    Keep(bytes, 4);
}

// The comment header as it arrives: the signature, the vendor string's
// length and text, the number of comments, each comment's length and text,
// and the framing bit. Lengths and counts are kept as cut; a length or
// count of 2^31 or more, which the decoder refuses, makes the header bad.
void OggCommentFilter::CutBytes(const unsigned char* data, int bytes)
{
    while (bytes > 0) {
        if (m_part == VENDOR || m_part == TEXT) {
            const int n = (uint32_t)bytes < m_left ? bytes : (int)m_left;
            const int kept = (uint32_t)n < m_keepLeft ? n : (int)m_keepLeft;
            Keep(data, kept);
            m_keepLeft -= (uint32_t)kept;
            m_left -= (uint32_t)n;
            data += n;
            bytes -= n;
            if (m_left == 0) {
                if (m_part == VENDOR) {
                    m_part = COUNT;
                } else if (++m_index == m_count) {
                    m_part = FRAMING;
                } else {
                    m_part = LENGTH;
                }
            }
            continue;
        }
        if (m_part == DONE || m_part == BAD)
            return;
        CutByte(*data++);
        bytes--;
    }
}

void OggCommentFilter::CutByte(unsigned char byte)
{
    if (m_part == SIGNATURE) {
        Keep(&byte, 1);
        if (++m_signatureBytes == 7)
            m_part = memcmp(m_cut, "\x03vorbis", 7) == 0 ? VENDORLENGTH : BAD;
        return;
    }
    if (m_part == FRAMING) {
        const unsigned char framing = 1;
        if (byte & 1) {
            Keep(&framing, 1);
            m_part = DONE;
        } else {
            m_part = BAD;
        }
        return;
    }
    m_number |= (uint32_t)byte << (8 * m_numberBytes);
    if (++m_numberBytes < 4)
        return;
    const uint32_t value = m_number;
    m_number = 0;
    m_numberBytes = 0;
    if (value >= 0x80000000u) {
        m_part = BAD;
        return;
    }
    if (m_part == VENDORLENGTH || m_part == LENGTH) {
        const bool kept = m_part == VENDORLENGTH || m_index < (uint32_t)m_comments;
        m_left = value;
        m_keepLeft = kept ? (value < (uint32_t)m_textbytes ? value : (uint32_t)m_textbytes) : 0;
        if (kept)
            KeepNumber(m_keepLeft);
        const bool vendor = m_part == VENDORLENGTH;
        m_part = vendor ? VENDOR : TEXT;
        if (value == 0) {
            // An empty string: on to what follows it.
            m_part = vendor ? COUNT : (++m_index == m_count ? FRAMING : LENGTH);
        }
        return;
    }
    // COUNT
    m_count = value;
    m_index = 0;
    KeepNumber(value < (uint32_t)m_comments ? value : (uint32_t)m_comments);
    m_part = value == 0 ? FRAMING : LENGTH;
}

// The cut header: whole when the header was well formed, else only as much
// of its signature as came, which the decoder refuses as it would the
// whole header.
int OggCommentFilter::FinishCut()
{
    const int bytes = m_part == DONE ? m_cutBytes : (m_cutBytes < 7 ? m_cutBytes : 7);
    m_part = SIGNATURE;
    m_signatureBytes = 0;
    m_numberBytes = 0;
    m_number = 0;
    return bytes;
}
