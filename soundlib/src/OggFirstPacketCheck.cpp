#include "soundlib/src/OggFirstPacketCheck.h"

#include "platform/quartz/AudioHeaderCheck.h"
#include "soundlib/src/OggPage.h"
#include "soundlib/src/sndx_memory.h"

#include <cstring>

namespace {

// The largest page: its header, 255 lacing values, 255 segments of 255.
constexpr int MOSTPAGE = OGG_PAGEHEADER + 255 + 255 * 255;
// The file's bytes held at once: a whole page and a read behind it.
constexpr int WINDOW = 2 * 65536;

}  // namespace

bool OggFirstPacketCheck::Passes()
{
    unsigned char* window = (unsigned char*)SNDX_CALLOC(WINDOW);
    if (!window)
        return false;
    const bool passes = Search(window);
    SNDX_MEMFREE(window);
    return passes;
}

// The page search, as libogg's: a capture pattern, a whole page behind
// it, its checksum; else on from the next byte that may begin one.
bool OggFirstPacketCheck::Search(unsigned char* window)
{
    if (SNDX_File_Seek(m_file, 0, 0) < 0)
        return true;
    long long read = 0;
    long long failed = 0;
    int at = 0;
    int fill = 0;
    bool end = false;
    for (;;) {
        const int have = fill - at;
        const unsigned char* p = window + at;
        int bytes = MOSTPAGE + 1;
        if (have >= OGG_PAGEHEADER && memcmp(p, "OggS", 4) != 0) {
            const void* next = memchr(p + 1, 'O', (size_t)have - 1);
            at = next ? (int)((const unsigned char*)next - window) : fill;
            continue;
        }
        if (have >= OGG_PAGEHEADER && have >= OGG_PAGEHEADER + p[26]) {
            bytes = OGG_PAGEHEADER + p[26];
            for (int i = 0; i < p[26]; i++)
                bytes += p[OGG_PAGEHEADER + i];
        }
        if (have < bytes) {
            // More of the file, behind what is left.
            if (end)
                return true;
            memmove(window, p, (size_t)have);
            at = 0;
            fill = have;
            const int got = SNDX_File_Read(window + fill, 1, WINDOW - fill, m_file);
            if (got > 0) {
                fill += got;
                read += got;
            } else {
                end = true;
            }
            continue;
        }
        // The checksum, over the page with its own field zero.
        unsigned char header[OGG_PAGEHEADER + 255];
        const int headerBytes = OGG_PAGEHEADER + p[26];
        memcpy(header, p, (size_t)headerBytes);
        memset(header + 22, 0, 4);
        ogg_page page = {header, headerBytes, const_cast<unsigned char*>(p) + headerBytes, bytes - headerBytes};
        ogg_page_checksum_set(&page);
        if (memcmp(header + 22, p + 22, 4) != 0) {
            failed += bytes;
            if (failed > read + FAILEDBYTES)
                return false;
            const void* next = memchr(p + 1, 'O', (size_t)have - 1);
            at = next ? (int)((const unsigned char*)next - window) : fill;
            continue;
        }
        memcpy(header + 22, p + 22, 4);
        if (!Take(&page))
            return false;
        at += bytes;
    }
}

// One page whose checksum holds; false when the file is refused there.
bool OggFirstPacketCheck::Take(const ogg_page* page)
{
    // A page of another version no stream reader takes.
    if (ogg_page_version(page) != 0)
        return true;
    const uint32_t serial = (uint32_t)ogg_page_serialno(page);
    Stream* stream = nullptr;
    for (int i = 0; i < m_count && !stream; i++) {
        if (m_streams[i].serial == serial)
            stream = &m_streams[i];
    }
    if (ogg_page_bos(page)) {
        if (!m_inRun) {
            if (m_links == OggLinkView::MOSTLINKS)
                return false;
            m_links++;
            m_count = 0;
            stream = nullptr;
        }
        m_inRun = true;
        if (!stream) {
            if (m_count == OggLinkView::MOSTSTREAMS)
                return false;
            stream = &m_streams[m_count++];
            *stream = {serial, true};
        }
    } else {
        m_inRun = false;
    }
    return !stream || !stream->pending || Follow(*stream, page);
}

// A page of a stream whose first packet has not begun yet.
bool OggFirstPacketCheck::Follow(Stream& stream, const ogg_page* page)
{
    const unsigned char* lacing = page->header + OGG_PAGEHEADER;
    const int segments = page->header[26];
    const unsigned char* body = page->body;
    int k = 0;
    if (ogg_page_continued(page)) {
        // The end of a packet the stream never began.
        while (k < segments && lacing[k] == 255)
            body += lacing[k++];
        if (k < segments)
            body += lacing[k++];
    }
    if (k == segments)
        return true;
    // The first packet begins here.
    int bytes = 0;
    for (int i = k; i < segments && bytes < HEADBYTES; i++) {
        bytes += lacing[i];
        if (lacing[i] < 255)
            break;
    }
    stream.pending = false;
    return AudioHeaderCheck::Judge(body, (unsigned long)(bytes < HEADBYTES ? bytes : HEADBYTES), false)
           != AudioHeaderCheck::Verdict::Refused;
}
