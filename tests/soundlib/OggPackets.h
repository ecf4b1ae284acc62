// The packets of an Ogg Vorbis file, and a file made again from packets,
// for bodies whose packets are changed (a sound packet of megabytes put
// in, a setup header padded) or laid out on pages of a few segments each;
// a body with page headers forged against the comment filter; a link
// begun beside the first pages of other logical streams; and a stream put
// under another serial number or begun beside another.
#pragma once

#include "soundlib/src/OggCommentFilter.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SoundTest {

struct OggPacket {
    std::vector<uint8_t> bytes;
    int64_t granule = -1;
    bool pageEnd = false;  // its page ends with it
};

// The packets of the file's first logical stream, in order.
inline std::vector<OggPacket> OggPackets(const std::vector<uint8_t>& file)
{
    std::vector<OggPacket> out;
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* buffer = ogg_sync_buffer(&oy, (long)file.size());
    std::copy(file.begin(), file.end(), buffer);
    ogg_sync_wrote(&oy, (long)file.size());
    ogg_stream_state os;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&oy, &page) == 1) {
        if (!started) {
            ogg_stream_init(&os, ogg_page_serialno(&page));
            started = true;
        }
        if (ogg_stream_pagein(&os, &page) != 0)
            continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&os, &packet) == 1)
            out.push_back({std::vector<uint8_t>(packet.packet, packet.packet + packet.bytes), packet.granulepos});
    }
    if (started)
        ogg_stream_clear(&os);
    ogg_sync_clear(&oy);
    return out;
}

// A logical stream of the packets (the first three its headers), laid out
// as the encoder lays them out: the identification header on a page of
// its own, then the other two headers, then the sound packets on pages of
// about 4 KB (and a page ending after each packet marked `pageEnd`); or,
// when `segments` is given, on pages of that many segments each, whatever
// packets they end or begin.
inline std::vector<uint8_t> OggFile(const std::vector<OggPacket>& packets, int serial, int segments = 0)
{
    std::vector<uint8_t> out;
    if (segments > 0) {
        std::vector<uint8_t> lacing;
        std::vector<int64_t> granules;  // of the packet a segment ends, else -2
        std::vector<uint8_t> data;
        for (size_t i = 0; i < packets.size(); i++) {
            const size_t n = packets[i].bytes.size();
            for (size_t at = 0;; at += 255) {
                lacing.push_back((uint8_t)(n - at < 255 ? n - at : 255));
                granules.push_back(n - at < 255 ? (i < 3 ? 0 : packets[i].granule) : -2);
                if (n - at < 255)
                    break;
            }
            data.insert(data.end(), packets[i].bytes.begin(), packets[i].bytes.end());
        }
        size_t body = 0;
        for (size_t first = 0, number = 0; first < lacing.size(); first += (size_t)segments, number++) {
            const size_t count = std::min((size_t)segments, lacing.size() - first);
            std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, 0};
            page[5] = (uint8_t)((first > 0 && lacing[first - 1] == 255 ? 1 : 0) | (first == 0 ? 2 : 0)
                                | (first + count == lacing.size() ? 4 : 0));
            int64_t granule = -1;
            size_t bytes = 0;
            for (size_t i = first; i < first + count; i++) {
                if (granules[i] != -2)
                    granule = granules[i];
                bytes += lacing[i];
            }
            for (int b = 0; b < 8; b++)
                page.push_back((uint8_t)((uint64_t)granule >> (8 * b)));
            for (int b = 0; b < 4; b++)
                page.push_back((uint8_t)((uint32_t)serial >> (8 * b)));
            for (int b = 0; b < 4; b++)
                page.push_back((uint8_t)(number >> (8 * b)));
            page.insert(page.end(), {0, 0, 0, 0, (uint8_t)count});
            page.insert(page.end(), lacing.begin() + (long)first, lacing.begin() + (long)(first + count));
            page.insert(page.end(), data.begin() + (long)body, data.begin() + (long)(body + bytes));
            body += bytes;
            ogg_page p{page.data(), 27 + (long)count, page.data() + 27 + count, (long)bytes};
            ogg_page_checksum_set(&p);
            out.insert(out.end(), page.begin(), page.end());
        }
        return out;
    }
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    auto put = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    for (size_t i = 0; i < packets.size(); i++) {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(packets[i].bytes.data());
        packet.bytes = (long)packets[i].bytes.size();
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        packet.granulepos = i < 3 ? 0 : packets[i].granule;
        packet.packetno = (ogg_int64_t)i;
        ogg_stream_packetin(&os, &packet);
        const bool last = i + 1 == packets.size() || packets[i].pageEnd;
        if (i == 0 || i == 2) {
            while (ogg_stream_flush(&os, &page))
                put();
        } else {
            while (last ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page))
                put();
        }
    }
    ogg_stream_clear(&os);
    return out;
}

// Sets the rate an identification header claims (its 32 bits, whatever
// the sound).
inline void SetRate(std::vector<uint8_t>& identification, uint32_t rate)
{
    for (size_t b = 0; b < 4; b++)
        identification[12 + b] = (uint8_t)(rate >> (8 * b));
}

// The file's first logical stream again with its identification header
// claiming `rate`.
inline std::vector<uint8_t> WithRate(const std::vector<uint8_t>& file, uint32_t rate, int serial)
{
    std::vector<OggPacket> packets = OggPackets(file);
    SetRate(packets[0].bytes, rate);
    return OggFile(packets, serial);
}

// The file's first logical stream again with header `at` (0 to 2) made
// `bytes` long, padded with zeros, or (3) a sound packet of `bytes` zeros
// put in midway, on pages of its own after the pages of the sound before.
inline std::vector<uint8_t> WithPacketOf(const std::vector<uint8_t>& file, int at, size_t bytes, int serial)
{
    std::vector<OggPacket> packets = OggPackets(file);
    if (at < 3) {
        packets[(size_t)at].bytes.resize(bytes, 0);
    } else {
        const size_t middle = packets.size() / 2;
        packets[middle - 1].pageEnd = true;
        OggPacket packet;
        packet.bytes.assign(bytes, 0);
        packet.pageEnd = true;
        packets.insert(packets.begin() + (long)middle, packet);
    }
    return OggFile(packets, serial);
}

// The pages of a logical stream that is not Vorbis: a first packet of
// another codec (Theora's), then `pages` packets of `bytes` bytes each,
// every packet on pages of its own.
inline std::vector<std::vector<uint8_t>> ForeignOggPages(int serial, int pages, size_t bytes)
{
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    std::vector<std::vector<uint8_t>> out;
    std::vector<unsigned char> data(std::max<size_t>(bytes, 42), 0x5A);
    std::copy_n("\x80theora", 7, data.begin());
    for (int i = 0; i <= pages; i++) {
        ogg_packet packet = {};
        packet.packet = data.data();
        packet.bytes = i == 0 ? 42 : (long)bytes;
        packet.b_o_s = i == 0;
        packet.granulepos = i;
        packet.packetno = i;
        ogg_stream_packetin(&os, &packet);
        ogg_page page;
        while (ogg_stream_flush(&os, &page)) {
            std::vector<uint8_t> whole(page.header, page.header + page.header_len);
            whole.insert(whole.end(), page.body, page.body + page.body_len);
            out.push_back(whole);
        }
    }
    ogg_stream_clear(&os);
    return out;
}

// The first pages of `count` logical streams of another codec (serial
// numbers `serial` on), each holding its identification packet alone, as
// a multiplexed file begins the streams beside its Vorbis stream.
inline std::vector<uint8_t> OtherFirstPages(int count, int serial)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; i++) {
        const std::vector<uint8_t> page = ForeignOggPages(serial + i, 0, 42)[0];
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// A Vorbis link (one logical stream) begun with the first pages of
// `before` other streams before its own first page and `after` after it.
inline std::vector<uint8_t> WithOtherFirstPages(const std::vector<uint8_t>& link, int before, int after,
                                                int serial = 5000)
{
    const std::vector<uint8_t> first = OtherFirstPages(before, serial);
    const std::vector<uint8_t> second = OtherFirstPages(after, serial + before);
    size_t firstPage = 27 + (size_t)link[26];
    for (int i = 0; i < link[26]; i++)
        firstPage += link[27 + (size_t)i];
    std::vector<uint8_t> out = first;
    out.insert(out.end(), link.begin(), link.begin() + (long)firstPage);
    out.insert(out.end(), second.begin(), second.end());
    out.insert(out.end(), link.begin() + (long)firstPage, link.end());
    return out;
}

inline uint32_t OggPageNumber(const std::vector<uint8_t>& page)
{
    return (uint32_t)page[18] | (uint32_t)page[19] << 8 | (uint32_t)page[20] << 16 | (uint32_t)page[21] << 24;
}

// Gives a whole page (header and body in one) its checksum.
inline void SetOggChecksum(std::vector<uint8_t>& page, size_t at = 0)
{
    std::fill_n(page.begin() + (long)at + 22, 4, 0);
    const long header = 27 + page[at + 26];
    long body = 0;
    for (size_t i = at + 27; i < at + (size_t)header && i < page.size(); i++)
        body += page[i];
    ogg_page p{page.data() + at, header, page.data() + at + header, body};
    ogg_page_checksum_set(&p);
}

inline void SetOggPageNumber(std::vector<uint8_t>& page, uint32_t number)
{
    for (int b = 0; b < 4; b++)
        page[18 + (size_t)b] = (uint8_t)(number >> (8 * b));
    SetOggChecksum(page);
}

// The whole pages of a body, and what lies between and after them left out.
inline std::vector<std::vector<uint8_t>> WholeOggPages(const std::vector<uint8_t>& body)
{
    std::vector<std::vector<uint8_t>> pages;
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* buffer = ogg_sync_buffer(&oy, (long)body.size());
    std::copy(body.begin(), body.end(), buffer);
    ogg_sync_wrote(&oy, (long)body.size());
    ogg_page page;
    for (long n; (n = ogg_sync_pageseek(&oy, &page)) != 0;) {
        if (n > 0) {
            std::vector<uint8_t> whole(page.header, page.header + page.header_len);
            whole.insert(whole.end(), page.body, page.body + page.body_len);
            pages.push_back(whole);
        }
    }
    ogg_sync_clear(&oy);
    return pages;
}

// A body of one logical stream (whatever its codec) with every page under
// `serial`.
inline std::vector<uint8_t> UnderSerial(const std::vector<uint8_t>& body, uint32_t serial)
{
    std::vector<uint8_t> out;
    for (std::vector<uint8_t> page : WholeOggPages(body)) {
        for (int b = 0; b < 4; b++)
            page[14 + (size_t)b] = (uint8_t)(serial >> (8 * b));
        SetOggChecksum(page);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// Logical streams begun side by side as one link: the first page of
// each, then the other pages of each in turn.
inline std::vector<uint8_t> BegunSideBySide(const std::vector<std::vector<uint8_t>>& streams)
{
    std::vector<std::vector<std::vector<uint8_t>>> pages;
    for (const std::vector<uint8_t>& stream : streams)
        pages.push_back(WholeOggPages(stream));
    std::vector<uint8_t> out;
    for (const auto& each : pages)
        if (!each.empty())
            out.insert(out.end(), each.front().begin(), each.front().end());
    for (const auto& each : pages)
        for (size_t i = 1; i < each.size(); i++)
            out.insert(out.end(), each[i].begin(), each[i].end());
    return out;
}

struct OggMemorySource {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

inline int ReadOggMemorySource(void* data, void* destination, int bytes)
{
    OggMemorySource* source = (OggMemorySource*)data;
    if (source->at >= source->bytes->size())
        return -1;
    const size_t n = std::min((size_t)bytes, source->bytes->size() - source->at);
    std::copy_n(source->bytes->begin() + (long)source->at, n, (uint8_t*)destination);
    source->at += n;
    return (int)n;
}

// The file (one logical stream) with `count` page headers forged against
// a comment filter with these cuts, put in after its headers. Each is a
// page header of `segments` segments of 255 bytes on the file's serial
// number, continuing a packet, whose checksum is right over it and the
// bytes after it as the filter passes them on: a page of that size behind
// it, renumbered as the filter numbers the pages after a comment header it
// has cut. Over the bytes as they come here the checksum is wrong, so that
// the header is no page to the filter. A decoder reading the pages behind
// the forged headers as pages finds in each `segments` packets that are
// no sound. Empty when the filter numbers the file's pages as they come (a
// comment header that needs no new pages).
inline std::vector<uint8_t> WithForgedPageHeaders(const std::vector<uint8_t>& file, int count, int comments,
                                                  int textbytes, int packetbytes, int segments = 253)
{
    std::vector<std::vector<uint8_t>> pages = WholeOggPages(file);
    // How the filter numbers the pages after the headers: the file's last
    // page, as it comes and as the filter passes it on.
    std::vector<uint8_t> filtered;
    {
        OggMemorySource source{&file};
        OggCommentFilter filter(comments, textbytes, packetbytes, ReadOggMemorySource, &source);
        std::vector<uint8_t> block(65536);
        for (int got; (got = filter.Read(block.data(), (int)block.size())) > 0;)
            filtered.insert(filtered.end(), block.begin(), block.begin() + got);
    }
    const std::vector<std::vector<uint8_t>> out = WholeOggPages(filtered);
    if (segments < 1 || segments > 255 || pages.size() < 3 || out.empty())
        return {};
    const uint32_t delta = OggPageNumber(out.back()) - OggPageNumber(pages.back());
    if (delta == 0)
        return {};
    // After the page that ends the setup header, or the first after it
    // that ends its last packet.
    size_t at = 0;
    for (int ended = 0; at < pages.size(); at++) {
        const std::vector<uint8_t>& page = pages[at];
        for (int i = 0; i < page[26]; i++)
            ended += page[27 + (size_t)i] < 255;
        if (ended >= 3 && page[26] > 0 && page[27 + page[26] - 1] < 255)
            break;
    }
    if (at + 1 >= pages.size())
        return {};
    const uint32_t number = OggPageNumber(pages[at]);
    std::vector<uint8_t> body;
    for (size_t i = 0; i <= at; i++)
        body.insert(body.end(), pages[i].begin(), pages[i].end());
    for (int i = 0; i < count; i++) {
        // The page behind, `segments` x 255 bytes in all: as many packets
        // of 254 bytes (the last of 227), all ones (no sound packet begins
        // with a bit 1).
        std::vector<uint8_t> page(pages[at].begin(), pages[at].begin() + 27);
        page[5] = 0;
        std::fill_n(page.begin() + 6, 8, 0xFF);
        page[26] = (uint8_t)segments;
        for (int s = 0; s < segments; s++)
            page.push_back(s + 1 < segments ? 254 : 227);
        page.resize(page.size() + (size_t)(segments * 254 - 27), 0xFF);
        SetOggPageNumber(page, number + 1 + (uint32_t)i);
        std::vector<uint8_t> passed = page;
        SetOggPageNumber(passed, number + 1 + (uint32_t)i + delta);
        // The forged header, its checksum over the page as passed on.
        std::vector<uint8_t> forged(page.begin(), page.begin() + 27);
        forged[5] = i == 0 ? 0 : 1;
        for (int b = 0; b < 4; b++)
            forged[18 + (size_t)b] = (uint8_t)((number + delta + 1 + (uint32_t)i) >> (8 * b));
        forged.resize(27 + (size_t)segments, 255);
        forged.insert(forged.end(), passed.begin(), passed.end());
        SetOggChecksum(forged);
        body.insert(body.end(), forged.begin(), forged.begin() + 27 + segments);
        body.insert(body.end(), page.begin(), page.end());
    }
    for (size_t i = at + 1; i < pages.size(); i++) {
        std::vector<uint8_t> page = pages[i];
        SetOggPageNumber(page, OggPageNumber(page) + (uint32_t)count);
        body.insert(body.end(), page.begin(), page.end());
    }
    return body;
}

}  // namespace SoundTest
