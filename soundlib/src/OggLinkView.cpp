#include "soundlib/src/OggLinkView.h"

#include "soundlib/src/OggHeaderCheck.h"
#include "soundlib/src/OggPage.h"
#include "soundlib/src/sndx_memory.h"

#include <cstring>

namespace {

// Bytes read from the file at a time.
constexpr int READBYTES = 65536;
// The most links given serial numbers of their own: one for each value
// above the low 16 bits.
constexpr int MOSTRESTARTS = 65536;

}  // namespace

OggLinkView::OggLinkView(SNDX_FILE* file) : m_file(file)
{
    ogg_sync_init(&m_sync);
    const int size = SNDX_File_Seek(file, 0, 2);
    m_end = size > 0 ? size : 0;
    Scan();
    ogg_sync_reset(&m_sync);
    SNDX_File_Seek(file, 0, 0);
}

OggLinkView::~OggLinkView()
{
    ogg_sync_clear(&m_sync);
    SNDX_MEMFREE(m_list);
}

// Reads the file's pages in order, as the decoder reads them from its
// start, and notes where a link chained under the serial number of the
// link before begins and ends, and which low 16 bits of serial numbers no
// page has.
void OggLinkView::Scan()
{
    unsigned char* taken = (unsigned char*)SNDX_CALLOC(65536 / 8);
    if (!taken) {
        m_valid = false;
        return;
    }
    SNDX_File_Seek(m_file, 0, 0);
    long long offset = 0;    // of the next byte the sync gives
    bool run = false;        // the last page was a first page
    bool looking = true;     // looking for a Vorbis stream among the run's first pages
    bool tracking = false;   // a Vorbis stream is being read
    bool sound = false;      // a page of it that is no first page has passed
    uint32_t serial = 0;
    OggHeaderCheck check;    // the headers of the link chained last
    for (;;) {
        ogg_page page;
        const long n = ogg_sync_pageseek(&m_sync, &page);
        if (n < 0) {
            offset -= n;
            continue;
        }
        if (n == 0) {
            char* buffer = ogg_sync_buffer(&m_sync, READBYTES);
            if (!buffer) {
                m_valid = false;
                break;
            }
            const int got = SNDX_File_Read(buffer, 1, READBYTES, m_file);
            if (got <= 0)
                break;
            ogg_sync_wrote(&m_sync, got);
            continue;
        }
        const uint32_t number = (uint32_t)ogg_page_serialno(&page);
        const bool vorbis = OggPage_BeginsVorbis(&page);
        if (ogg_page_bos(&page)) {
            // A run of first pages after other pages begins a link, but a
            // first page of the stream being read that begins no Vorbis
            // stream the decoder takes on as that stream's.
            if (!run && (!tracking || number != serial || vorbis)) {
                if (m_restarts > 0 && m_list[m_restarts - 1].end == 0)
                    m_list[m_restarts - 1].end = (uint32_t)offset;
                looking = true;
            }
            run = true;
            if (looking && vorbis) {
                looking = false;
                if (tracking && sound && number == serial) {
                    if (check.Checking()) {
                        // The link chained last ends before its headers
                        // have: the decoder refuses it.
                        check.Stop();
                        m_end = m_list[--m_restarts].start;
                        m_refused = true;
                        break;
                    }
                    if (m_restarts == MOSTRESTARTS) {
                        m_end = offset;
                        break;
                    }
                    if (!AddRestart((uint32_t)offset, number))
                        break;
                    check.Start(number);
                }
                tracking = true;
                sound = false;
                serial = number;
            }
        } else {
            run = false;
            looking = false;
            sound = sound || (tracking && number == serial);
        }
        if (check.Checking() && number == serial && !check.Page(&page)) {
            // The decoder refuses the link, and so the file.
            check.Stop();
            m_end = m_list[--m_restarts].start;
            m_refused = true;
            break;
        }
        taken[(number & 0xFFFF) >> 3] |= (unsigned char)(1 << (number & 7));
        offset += n;
    }
    if (check.Checking()) {
        // The file ended before the link's headers.
        m_end = m_list[--m_restarts].start;
        m_refused = true;
    }
    if (m_restarts > 0 && m_list[m_restarts - 1].end == 0)
        m_list[m_restarts - 1].end = (uint32_t)m_end;
    int low = 0;
    while (low < 65536 && (taken[low >> 3] & (1 << (low & 7))))
        low++;
    SNDX_MEMFREE(taken);
    if (m_restarts > 0 && low == 65536) {
        m_end = m_list[0].start;
        m_restarts = 0;
    }
    m_freeLow = (uint32_t)low;
}

bool OggLinkView::AddRestart(uint32_t start, uint32_t serial)
{
    if (m_restarts == m_capacity) {
        const int capacity = m_capacity ? m_capacity * 2 : 16;
        Restart* list = (Restart*)SNDX_CALLOC(sizeof(Restart) * (size_t)capacity);
        if (!list) {
            m_valid = false;
            return false;
        }
        if (m_restarts > 0)
            memcpy(list, m_list, sizeof(Restart) * (size_t)m_restarts);
        SNDX_MEMFREE(m_list);
        m_list = list;
        m_capacity = capacity;
    }
    if (m_restarts > 0 && m_list[m_restarts - 1].end == 0)
        m_list[m_restarts - 1].end = start;
    m_list[m_restarts++] = {start, 0, serial};
    return true;
}

const OggLinkView::Restart* OggLinkView::RestartAt(long long offset) const
{
    int low = 0;
    int high = m_restarts;
    while (low < high) {
        const int middle = (low + high) / 2;
        if ((long long)m_list[middle].start <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0 || offset >= (long long)m_list[low - 1].end)
        return nullptr;
    return &m_list[low - 1];
}

int OggLinkView::Read(void* buffer, int bytes)
{
    if (bytes <= 0 || m_pos >= m_end)
        return 0;
    if (m_restarts == 0) {
        const int wanted = m_end - m_pos < bytes ? (int)(m_end - m_pos) : bytes;
        const int got = SNDX_File_Read(buffer, 1, wanted, m_file);
        if (got <= 0)
            return 0;
        m_pos += got;
        return got;
    }
    int done = 0;
    while (done < bytes) {
        if (m_pendingBytes == 0 && !Produce())
            break;
        const int n = bytes - done < m_pendingBytes ? bytes - done : m_pendingBytes;
        memcpy((unsigned char*)buffer + done, m_pending, (size_t)n);
        m_pending += n;
        m_pendingBytes -= n;
        m_pos += n;
        done += n;
    }
    return done;
}

// Finds the next piece of the file as the decoder will, from the last
// seek: bytes that are no page, as they are, or a page, under a serial
// number of its own when it is one of a link chained under the number of
// the link before. False at the end.
bool OggLinkView::Produce()
{
    if (m_tail) {
        ogg_sync_reset(&m_sync);
        m_tail = false;
        return false;
    }
    for (;;) {
        unsigned char* at = m_sync.data + m_sync.returned;
        ogg_page page;
        const long n = ogg_sync_pageseek(&m_sync, &page);
        if (n < 0) {
            m_pending = at;
            m_pendingBytes = (int)-n;
            return true;
        }
        if (n > 0) {
            const Restart* restart = RestartAt(m_pos);
            if (restart && (uint32_t)ogg_page_serialno(&page) == restart->serial) {
                OggPage_Put32(page.header + 14, m_freeLow | (uint32_t)(restart - m_list) << 16);
                ogg_page_checksum_set(&page);
            }
            m_pending = at;
            m_pendingBytes = (int)n;
            return true;
        }
        if (m_fed >= m_end) {
            // What is left is no whole page: it goes as it is.
            m_pending = at;
            m_pendingBytes = m_sync.fill - m_sync.returned;
            m_tail = true;
            return m_pendingBytes > 0;
        }
        char* buffer = ogg_sync_buffer(&m_sync, READBYTES);
        if (!buffer)
            return false;
        const int wanted = m_end - m_fed < READBYTES ? (int)(m_end - m_fed) : READBYTES;
        const int got = SNDX_File_Read(buffer, 1, wanted, m_file);
        if (got <= 0) {
            m_end = m_fed;
            continue;
        }
        ogg_sync_wrote(&m_sync, got);
        m_fed += got;
    }
}

int OggLinkView::Seek(long long offset, int origin)
{
    const long long base = origin == 0 ? 0 : origin == 1 ? m_pos : origin == 2 ? m_end : -1;
    if (base < 0 || base + offset < 0 || base + offset > m_end)
        return -1;
    const long long target = base + offset;
    if (SNDX_File_Seek(m_file, (int)target, 0) < 0)
        return -1;
    m_pos = target;
    m_fed = target;
    ogg_sync_reset(&m_sync);
    m_pending = nullptr;
    m_pendingBytes = 0;
    m_tail = false;
    return 0;
}
