/*
 * Reads and writes little-endian 32-bit page fields, and tests whether a first page opens a Vorbis
 * stream by adding up its lacing values until the first packet ends.
 */
#include "soundlib/src/OggPage.h"

#include <cstring>

uint32_t OggPage_Get32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void OggPage_Put32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(value >> (8 * i));
}

bool OggPage_BeginsVorbis(const ogg_page* page)
{
    const unsigned char* header = page->header;
    if (!ogg_page_bos(page) || ogg_page_continued(page) || header[4] != 0)
        return false;
    const int segments = header[26];
    long first = 0;
    // The first packet ends at the first lacing value below 255. For example, values 255 then 30
    // give a 285-byte packet.
    for (int i = 0; i < segments; i++) {
        first += header[OGG_PAGEHEADER + i];
        if (header[OGG_PAGEHEADER + i] < 255)
            return first >= 7 && page->body_len >= 7 && memcmp(page->body, "\x01vorbis", 7) == 0;
    }
    return false;
}
