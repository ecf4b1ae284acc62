// Small reads and writes of Ogg pages shared by the readers that look into
// a body's pages before its decoder does.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>

// Bytes of a page header before its lacing values.
constexpr int OGG_PAGEHEADER = 27;

uint32_t OggPage_Get32(const unsigned char* p);
void OggPage_Put32(unsigned char* p, uint32_t value);

// Whether the page is a first page that begins a Vorbis stream: its
// identification header whole as the page's first packet (a page that
// continues a packet begins none).
bool OggPage_BeginsVorbis(const ogg_page* page);
