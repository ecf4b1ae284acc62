// Feeds arbitrary bytes as an internet Ogg body to the comment filter that
// stands in front of the stream's Vorbis decoder, in pieces of arbitrary
// size (reads of 0 bytes among them), and checks beyond crashes:
//   - what the filter holds never passes the most its header states;
//   - its output does not depend on how the input came in pieces, nor on
//     how much of it is asked for at a time;
//   - filtered again, its output comes out as it is;
//   - its output is whole pages and nothing else, and libogg, given those
//     pages as a streaming Vorbis decoder gives them, assembles no packet
//     (nor holds part of one) larger than the filter's bound, a comment
//     header none larger than the cut's; this needs no decoder that
//     accepts the headers;
//   - the decoder itself (libvorbisfile) reading the output never gathers
//     more of a packet of its Vorbis stream than the bound.
// The first byte is a set of switches: bits 0 and 1 the comments kept (0,
// 2, 8, 128), bits 2 and 3 the bytes kept of each (0, 16, 100, 1023),
// bits 4 to 7 the packet bound (256 bytes shifted left that many times).
// The next four bytes draw the sizes of the pieces. Its seeds are Ogg
// Vorbis bodies (SoundSeedWriter): a plain link, a comment header over
// many pages, a chained body, another logical stream interleaved, a
// comment header whose count lies, page headers forged to be pages once
// the filter has renumbered the bytes after them, a first link begun by
// as many logical streams as the filter takes, then a later link begun by
// one more, links that reuse serial numbers (Vorbis links and another
// codec's), and first pages alone under serial numbers that come again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "soundlib/src/OggCommentFilter.h"

namespace {

struct Body {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t draw = 0;  // the pieces' sizes; 0: as many bytes as are asked
};

uint32_t Next(uint32_t* state)
{
    // xorshift32
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

int Give(void* data, void* destination, int bytes)
{
    Body* body = (Body*)data;
    if (body->at >= body->size)
        return -1;
    size_t n = (size_t)bytes;
    if (body->draw != 0) {
        const uint32_t r = Next(&body->draw);
        // A quarter of the reads bring nothing yet; the rest up to 3 KB or,
        // now and then, as much as is asked.
        n = r % 4 == 0 ? 0 : r % 16 == 1 ? n : (r >> 4) % 3000 + 1;
    }
    if (n > (size_t)bytes)
        n = (size_t)bytes;
    if (n > body->size - body->at)
        n = body->size - body->at;
    memcpy(destination, body->data + body->at, n);
    body->at += n;
    return (int)n;
}

struct Output {
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
};

Output Filter(const uint8_t* data, size_t size, int comments, int text, int bound, uint32_t draw)
{
    Body body{data, size, 0, draw};
    OggCommentFilter filter(comments, text, bound, Give, &body);
    Output out;
    std::vector<uint8_t> block(9000);
    uint32_t asks = draw ^ 0x9E3779B9u;
    for (;;) {
        const int bytes = draw != 0 ? (int)(Next(&asks) % 9000) : 65536;
        if ((size_t)bytes > block.size())
            block.resize((size_t)bytes);
        const int got = filter.Read(block.data(), bytes);
        if (got < 0)
            break;
        if (bytes == 0 ? got != 0 : got < 1 || got > bytes)
            abort();
        out.bytes.insert(out.bytes.end(), block.begin(), block.begin() + got);
        if (filter.HeldBytes() > OggCommentFilter::MostHeld(comments, text))
            abort();
    }
    if (filter.OutOfMemory())
        abort();
    out.tooLarge = filter.TooLarge();
    return out;
}

// The output in pieces as the decoder gets them: each page whole, and the
// bytes between pages.
std::vector<std::pair<size_t, size_t>> Pieces(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<size_t, size_t>> pieces;
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    if (!bytes.empty()) {
        char* buffer = ogg_sync_buffer(&oy, (long)bytes.size());
        memcpy(buffer, bytes.data(), bytes.size());
        ogg_sync_wrote(&oy, (long)bytes.size());
    }
    size_t at = 0;
    for (;;) {
        ogg_page page;
        const long n = ogg_sync_pageseek(&oy, &page);
        if (n == 0)
            break;
        pieces.push_back({at, (size_t)(n < 0 ? -n : n)});
        at += (size_t)(n < 0 ? -n : n);
    }
    if (at < bytes.size())
        pieces.push_back({at, bytes.size() - at});
    ogg_sync_clear(&oy);
    return pieces;
}

// Follows what the decoder gathers: it is given one page at a time, and
// each page it took is gathered again into a stream state of our own
// (started afresh whenever the decoder's changes serial number), whose
// packets must be within the bound (a comment header within the cut's).
struct Decoding {
    const std::vector<uint8_t>* bytes;
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t next = 0;
    size_t given = 0;  // of the piece `next`
    const OggVorbis_File* vf = nullptr;
    long bound = 0;
    long commentBound = 0;
    ogg_stream_state shadow;
    bool shadowing = false;
    ogg_page last;
    bool lastIsPage = false;
};

void Gathered(Decoding* d)
{
    // Until it has found a Vorbis stream among the first pages of a link
    // the decoder tries each first page in its stream state: another
    // codec's, one page at most.
    if (d->vf->ready_state < STREAMSET)
        return;
    const ogg_stream_state& os = d->vf->os;
    // The packet the decoder is gathering.
    long open = 0;
    for (long i = os.lacing_packet; i < os.lacing_fill; i++)
        open += os.lacing_vals[i] & 0xff;
    if (open > d->bound)
        abort();
    if (!d->lastIsPage || os.serialno != ogg_page_serialno(&d->last) || os.pageno != ogg_page_pageno(&d->last) + 1)
        return;
    if (!d->shadowing || d->shadow.serialno != os.serialno) {
        if (d->shadowing)
            ogg_stream_clear(&d->shadow);
        ogg_stream_init(&d->shadow, (int)os.serialno);
        d->shadowing = true;
    }
    ogg_stream_pagein(&d->shadow, &d->last);
    ogg_packet packet;
    for (int got; (got = ogg_stream_packetout(&d->shadow, &packet)) != 0;) {
        if (got < 0)
            continue;
        const bool comment = packet.bytes >= 7 && memcmp(packet.packet, "\x03vorbis", 7) == 0;
        if (packet.bytes > (comment && d->commentBound > d->bound ? d->commentBound : d->bound))
            abort();
    }
    d->lastIsPage = false;
}

size_t DecoderRead(void* buffer, size_t size, size_t count, void* data)
{
    Decoding* d = (Decoding*)data;
    Gathered(d);
    if (d->next >= d->pieces.size() || size != 1)
        return 0;
    const auto piece = d->pieces[d->next];
    unsigned char* at = const_cast<unsigned char*>(d->bytes->data()) + piece.first;
    // A piece longer than asked for goes in parts; the decoder takes a
    // page once its last part has come.
    const size_t n = piece.second - d->given < count ? piece.second - d->given : count;
    memcpy(buffer, at + d->given, n);
    d->given += n;
    if (d->given < piece.second)
        return n;
    d->next++;
    d->given = 0;
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* copy = ogg_sync_buffer(&oy, (long)piece.second);
    memcpy(copy, at, piece.second);
    ogg_sync_wrote(&oy, (long)piece.second);
    ogg_page page;
    d->lastIsPage = ogg_sync_pageseek(&oy, &page) > 0;
    if (d->lastIsPage)
        d->last = {at, page.header_len, at + page.header_len, page.body_len};
    ogg_sync_clear(&oy);
    return n;
}

// The packet libogg holds unfinished in a stream state, and whether it is
// a comment header.
long Unfinished(const ogg_stream_state& os, bool* comment)
{
    long bytes = 0;
    for (long i = os.lacing_packet; i < os.lacing_fill; i++)
        bytes += os.lacing_vals[i] & 0xff;
    const unsigned char* start = os.body_data + os.body_fill - bytes;
    *comment = bytes >= 7 && memcmp(start, "\x03vorbis", 7) == 0;
    return bytes;
}

bool Within(long bytes, bool comment, long bound, long commentBound)
{
    return bytes <= (comment && commentBound > bound ? commentBound : bound);
}

// The output with libogg alone, as a streaming Vorbis decoder hands it
// pages: it must be whole pages and nothing else. Among the first pages of
// a link the first Vorbis stream is the one read (each first page is
// tried in a stream state started afresh); its pages go into that state
// (its headers' pages among other streams' first pages, and, once its
// three headers are out, any page of it, a first page of a chained link of
// the same serial number too) until a first page of another stream starts
// the next link. A gap in the headers ends the reading, as the decoder
// refuses them. Every packet the state gives, and what it holds of the
// packet it is gathering after each page, is within the bound.
void Assemble(const std::vector<uint8_t>& bytes, long bound, long commentBound)
{
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    if (!bytes.empty()) {
        char* buffer = ogg_sync_buffer(&oy, (long)bytes.size());
        memcpy(buffer, bytes.data(), bytes.size());
        ogg_sync_wrote(&oy, (long)bytes.size());
    }
    ogg_stream_state os;
    ogg_stream_init(&os, 0);
    enum { LOOK, HEADERS, SOUND, GIVENUP } phase = LOOK;
    int headers = 0;
    long serial = 0;
    size_t at = 0;
    for (;;) {
        ogg_page page;
        const long n = ogg_sync_pageseek(&oy, &page);
        if (n == 0)
            break;
        if (n < 0)
            abort();  // bytes that are no page
        at += (size_t)n;
        const bool first = ogg_page_bos(&page) != 0;
        const long number = ogg_page_serialno(&page);
        if (phase == GIVENUP)
            continue;
        if (phase == SOUND && first && number != serial)
            phase = LOOK;
        ogg_packet packet;
        if (phase == LOOK) {
            if (!first)
                continue;
            ogg_stream_reset_serialno(&os, (int)number);
            ogg_stream_pagein(&os, &page);
            if (ogg_stream_packetout(&os, &packet) <= 0 || !packet.b_o_s || packet.bytes < 7
                || memcmp(packet.packet, "\x01vorbis", 7) != 0)
                continue;
            if (packet.bytes > bound)
                abort();
            phase = HEADERS;
            headers = 1;
            serial = number;
        } else {
            if (number != serial)
                continue;
            ogg_stream_pagein(&os, &page);
        }
        for (int got; (got = ogg_stream_packetout(&os, &packet)) != 0;) {
            if (got < 0) {
                if (phase == HEADERS) {
                    phase = GIVENUP;
                    break;
                }
                continue;
            }
            const bool comment = packet.bytes >= 7 && memcmp(packet.packet, "\x03vorbis", 7) == 0;
            if (!Within(packet.bytes, comment, bound, commentBound))
                abort();
            if (phase == HEADERS && ++headers == 3)
                phase = SOUND;
        }
        bool comment = false;
        const long open = Unfinished(os, &comment);
        if (phase != GIVENUP && !Within(open, comment, bound, commentBound))
            abort();
    }
    if (at != bytes.size())
        abort();  // a page that never ends
    ogg_stream_clear(&os);
    ogg_sync_clear(&oy);
}

// Reads the output as an internet stream's decoder does, without seeking.
void Decode(const std::vector<uint8_t>& bytes, int bound, long commentBound)
{
    OggVorbis_File vf;
    Decoding d;
    d.bytes = &bytes;
    d.pieces = Pieces(bytes);
    d.vf = &vf;
    d.bound = bound;
    d.commentBound = commentBound;
    const ov_callbacks callbacks = {DecoderRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&d, &vf, nullptr, 0, callbacks) == 0) {
        std::vector<char> pcm(4096);
        for (int i = 0; i < 100000; i++) {
            int link = 0;
            const long got = ov_read(&vf, pcm.data(), (int)pcm.size(), 0, 2, 1, &link);
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                break;
        }
        Gathered(&d);
        ov_clear(&vf);
    }
    if (d.shadowing)
        ogg_stream_clear(&d.shadow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    static const int kComments[4] = {0, 2, 8, 128};
    static const int kText[4] = {0, 16, 100, 1023};
    const int comments = kComments[data[0] & 3];
    const int text = kText[(data[0] >> 2) & 3];
    const int bound = 256 << (data[0] >> 4);
    uint32_t draw = (uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24;
    if (draw == 0)
        draw = 1;
    data += 5;
    size -= 5;

    const Output pieces = Filter(data, size, comments, text, bound, draw);
    const Output whole = Filter(data, size, comments, text, bound, 0);
    if (pieces.bytes != whole.bytes || pieces.tooLarge != whole.tooLarge)
        abort();
    // The cut comment header at its largest.
    const long commentBound = 7 + 4 + text + 4 + (long)comments * (4 + text) + 1;
    Assemble(whole.bytes, bound, commentBound);
    Decode(whole.bytes, bound, commentBound);
    const Output again = Filter(whole.bytes.data(), whole.bytes.size(), comments, text, bound, draw * 2654435761u | 1);
    if (again.bytes != whole.bytes || again.tooLarge)
        abort();
    return 0;
}
