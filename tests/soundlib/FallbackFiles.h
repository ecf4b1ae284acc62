// Files of the kinds a stream that no reader of the library takes is handed
// to the system's decoder for, with the rate and channel count their headers
// claim chosen by the caller: Ogg Speex, Ogg FLAC, native FLAC, Ogg Opus and
// RIFF WAVE of a coding the WAV reader does not play; Sun AU; WAV files
// whose data ends in a partial frame; Ogg Vorbis files with one field of an
// identification header changed or their first page left empty; Ogg pages
// laid out by hand, streams of empty pages among them; and the
// other containers the system's decoder opens (Matroska and WebM with a
// Vorbis track, QuickTime with big-endian PCM, RF64); WavPack files with
// the rate of every block changed.
#pragma once

#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/OggPackets.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <vector>

namespace SoundTest {

// One Ogg logical stream: every packet on a page of its own, the first
// marked as the stream's beginning and the last as its end.
inline ByteVector OggPagesOf(const std::vector<ByteVector>& packets, int serial, int64_t granulestep)
{
    ByteVector out;
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page page;
    int64_t granule = 0;
    for (size_t i = 0; i < packets.size(); i++) {
        ogg_packet packet = {};
        packet.packet = const_cast<unsigned char*>(packets[i].data());
        packet.bytes = (long)packets[i].size();
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets.size();
        if (i >= 2)
            granule += granulestep;
        packet.granulepos = granule;
        packet.packetno = (ogg_int64_t)i;
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_flush(&os, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_stream_clear(&os);
    return out;
}

// A comment packet of the Vorbis-comment layout (Speex and Opus use it):
// an optional magic, a vendor text and no comments.
inline ByteVector CommentPacket(const char* magic)
{
    Bytes b;
    b.str(magic).u32le(4).str("test").u32le(0);
    return b.b;
}

inline ByteVector SpeexHeader(uint32_t rate, uint32_t channels)
{
    Bytes b;
    b.fixed("Speex   ", 8).fixed("1.2", 20).u32le(1).u32le(80).u32le(rate).u32le(2).u32le(4).u32le(channels);
    b.u32le(0xFFFFFFFF).u32le(640).u32le(0).u32le(1).u32le(0).u32le(0).u32le(0);
    return b.b;
}

// Ogg Speex: its header, comments and `packets` packets of zeros.
inline ByteVector OggSpeex(uint32_t rate, uint32_t channels, int packets = 100)
{
    std::vector<ByteVector> all = {SpeexHeader(rate, channels), CommentPacket("")};
    for (int i = 0; i < packets; i++)
        all.push_back(ByteVector(38, 0));
    return OggPagesOf(all, 0x5e3e, 640);
}

// Ogg Opus: its head (the rate is the input's, for information), tags and
// `packets` packets of 20 ms of silence.
inline ByteVector OggOpus(uint32_t rate, unsigned channels, int packets = 100)
{
    Bytes head;
    head.str("OpusHead").u8(1).u8(channels).u16le(312).u32le(rate).u16le(0);
    if (channels <= 2) {
        head.u8(0);
    } else {
        // Mapping family 255: every channel a stream of its own.
        head.u8(255).u8(channels).u8(0);
        for (unsigned c = 0; c < channels; c++)
            head.u8(c);
    }
    std::vector<ByteVector> all = {head.b, CommentPacket("OpusTags")};
    for (int i = 0; i < packets; i++) {
        if (channels <= 2) {
            all.push_back({0xF8, 0xFF, 0xFE});
        } else {
            // Self-delimited frames for every stream but the last.
            ByteVector packet;
            for (unsigned c = 0; c + 1 < channels; c++)
                packet.insert(packet.end(), {0xF8, 0x02, 0xFF, 0xFE});
            packet.insert(packet.end(), {0xF8, 0xFF, 0xFE});
            all.push_back(packet);
        }
    }
    return OggPagesOf(all, 0x0905, 960);
}

// FLAC's STREAMINFO: blocks of 192 frames, 16 bits; the rate has 20 bits
// and the channel count 3 (1 to 8).
inline ByteVector FlacStreamInfo(uint32_t rate, unsigned channels, uint64_t frames)
{
    Bytes b;
    b.u16be(192).u16be(192).u8(0).u16be(0).u8(0).u16be(0);
    const uint64_t packed = ((uint64_t)(rate & 0xFFFFF) << 44) | ((uint64_t)((channels - 1) & 7) << 41)
                            | ((uint64_t)15 << 36) | (frames & 0xFFFFFFFFFull);
    for (int i = 7; i >= 0; i--)
        b.u8((unsigned)(packed >> (8 * i)) & 0xFF);
    b.zeros(16);
    return b.b;
}

// One FLAC frame of 192 frames of silence (every channel's samples stored
// verbatim), its rate and sample size those of STREAMINFO.
inline ByteVector FlacSilentFrame(unsigned channels, unsigned number)
{
    auto crc8 = [](const ByteVector& d) {
        unsigned crc = 0;
        for (uint8_t byte : d) {
            crc ^= byte;
            for (int i = 0; i < 8; i++)
                crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
        }
        return crc;
    };
    auto crc16 = [](const ByteVector& d) {
        unsigned crc = 0;
        for (uint8_t byte : d) {
            crc ^= (unsigned)byte << 8;
            for (int i = 0; i < 8; i++)
                crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
        }
        return crc;
    };
    ByteVector f = {0xFF, 0xF8, 0x10, (uint8_t)(((channels - 1) & 7) << 4), (uint8_t)(number & 0x7F)};
    f.push_back((uint8_t)crc8(f));
    for (unsigned c = 0; c < channels; c++) {
        f.push_back(0x02);
        f.insert(f.end(), 192 * 2, 0);
    }
    const unsigned crc = crc16(f);
    f.push_back((uint8_t)(crc >> 8));
    f.push_back((uint8_t)(crc & 0xFF));
    return f;
}

// Native FLAC ("fLaC", STREAMINFO, frames) of `blocks` silent blocks.
inline ByteVector NativeFlac(uint32_t rate, unsigned channels, int blocks = 100)
{
    Bytes b;
    b.str("fLaC").u8(0x80).u8(0).u16be(34).raw(FlacStreamInfo(rate, channels, (uint64_t)blocks * 192));
    for (int i = 0; i < blocks; i++)
        b.raw(FlacSilentFrame(channels, (unsigned)i));
    return b.b;
}

// Ogg FLAC: the mapping's first packet (with STREAMINFO), a comment block,
// then one frame a packet.
inline ByteVector OggFlac(uint32_t rate, unsigned channels, int blocks = 100)
{
    Bytes first;
    first.u8(0x7F).str("FLAC").u8(1).u8(0).u16be(1).str("fLaC").u8(0x00).u8(0).u16be(34);
    first.raw(FlacStreamInfo(rate, channels, (uint64_t)blocks * 192));
    Bytes comments;
    comments.u8(0x84).u8(0).u16be(8).u32le(0).u32le(0);
    std::vector<ByteVector> all = {first.b, comments.b};
    for (int i = 0; i < blocks; i++)
        all.push_back(FlacSilentFrame(channels, (unsigned)i));
    return OggPagesOf(all, 0xF1AC, 192);
}

// A RIFF WAVE of format tag `tag` (1 PCM, 3 float, 0xFFFE extensible) whose
// "fmt " claims `channels`, `rate` and `bits`, with `bytes` of zero data.
inline ByteVector WavShape(int tag, unsigned channels, uint32_t rate, unsigned bits, size_t bytes = 88200)
{
    const unsigned align = channels * ((bits + 7) / 8);
    Bytes f;
    f.u16le((unsigned)tag).u16le(channels).u32le(rate).u32le(rate * align).u16le(align).u16le(bits);
    if (tag == 0xFFFE) {
        f.u16le(22).u16le(bits).u32le(0);
        // KSDATAFORMAT_SUBTYPE_PCM.
        f.u32le(1).u16le(0).u16le(0x10).u8(0x80).u8(0).u8(0).u8(0xAA).u8(0).u8(0x38).u8(0x9B).u8(0x71);
    }
    return Riff({RiffChunk("fmt ", f.b), RiffChunk("data", ByteVector(bytes - bytes % (align ? align : 1), 0))});
}

// Sun AU: `frames` frames of 16-bit big-endian linear PCM (a rising ramp).
inline ByteVector Au16(unsigned channels, uint32_t rate, uint32_t frames)
{
    Bytes b;
    b.str(".snd").u32be(24).u32be(frames * channels * 2).u32be(3).u32be(rate).u32be(channels);
    for (uint32_t i = 0; i < frames * channels; i++)
        b.u16be((i * 7) & 0x3FFF);
    return b.b;
}

// A PCM WAV at 44,100 Hz of `frames` silent frames and then `partial` bytes
// of a frame that is not whole (fewer than a frame holds).
inline ByteVector WavWithPartialFrame(unsigned channels, unsigned bits, uint32_t frames, size_t partial)
{
    const unsigned align = channels * (bits / 8);
    return Riff({FmtChunk(1, (int)channels, 44100, (int)bits, (int)align),
                 RiffChunk("data", ByteVector((size_t)frames * align + partial, 0))});
}

// The Ogg Vorbis file again with one byte of its identification header
// (0 to 29) set to `value`, or with its rate (`at` 12) set to `value`.
inline ByteVector WithIdentificationByte(const ByteVector& file, int at, uint32_t value, int serial)
{
    std::vector<OggPacket> packets = OggPackets(file);
    if (at == 12)
        SetRate(packets[0].bytes, value);
    else
        packets[0].bytes[(size_t)at] = (uint8_t)value;
    return OggFile(packets, serial);
}

// The Ogg file (one logical stream) begun with a page of no segments: the
// identification header comes on the stream's next page.
inline ByteVector WithEmptyFirstPage(const ByteVector& file)
{
    std::vector<std::vector<uint8_t>> pages = WholeOggPages(file);
    std::vector<uint8_t> empty(pages[0].begin(), pages[0].begin() + 27);
    empty[26] = 0;
    std::fill_n(empty.begin() + 6, 8, 0);
    SetOggPageNumber(empty, 0);
    ByteVector out = empty;
    for (size_t i = 0; i < pages.size(); i++) {
        std::vector<uint8_t> page = pages[i];
        page[5] &= (uint8_t)~0x02;
        SetOggPageNumber(page, (uint32_t)i + 1);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// One Ogg page of `serial` numbered `number`, `flags` (1 continued, 2 first,
// 4 last) in its header, with the lacing values and body given as they
// are, whatever packets they make; its checksum right.
inline ByteVector RawOggPage(uint32_t serial, uint32_t number, int flags, const ByteVector& lacing,
                             const ByteVector& body)
{
    Bytes b;
    b.str("OggS").u8(0).u8((unsigned)flags).u32le(0).u32le(0).u32le(serial).u32le(number).u32le(0);
    b.u8((unsigned)lacing.size()).raw(lacing).raw(body);
    ogg_page page{b.b.data(), 27 + (long)lacing.size(), b.b.data() + 27 + lacing.size(), (long)body.size()};
    ogg_page_checksum_set(&page);
    return b.b;
}

// A Vorbis identification header of two channels claiming `rate`.
inline ByteVector VorbisIdentification(uint32_t rate)
{
    Bytes b;
    b.u8(1).str("vorbis").u32le(0).u8(2).u32le(rate).u32le(0).u32le(128000).u32le(0).u8(0xB8).u8(1);
    return b.b;
}

// `streams` logical streams (serial numbers 1000 on), each begun by a first
// page with no segments and followed by `pages` more empty pages, the
// streams interleaved page by page: every stream's first page, then every
// stream's second, and so on.
inline ByteVector EmptyOggStreams(int streams, int pages)
{
    ByteVector out((size_t)streams * (size_t)(pages + 1) * 27);
    const ByteVector first = RawOggPage(0, 0, 2, {}, {});
    for (int page = 0, at = 0; page <= pages; page++)
        for (int i = 0; i < streams; i++, at += 27) {
            unsigned char* p = &out[(size_t)at];
            std::copy(first.begin(), first.end(), p);
            p[5] = page == 0 ? 2 : 0;
            for (int b = 0; b < 4; b++) {
                p[14 + b] = (uint8_t)((1000u + (uint32_t)i) >> (8 * b));
                p[18 + b] = (uint8_t)((uint32_t)page >> (8 * b));
            }
            std::fill_n(p + 22, 4, 0);
            ogg_page empty{p, 27, p + 27, 0};
            ogg_page_checksum_set(&empty);
        }
    return out;
}

// One EBML element: its ID, its size in eight bytes, its body.
inline ByteVector Ebml(uint32_t id, const ByteVector& body)
{
    Bytes b;
    for (int shift = id > 0xFFFFFF ? 24 : id > 0xFFFF ? 16 : id > 0xFF ? 8 : 0; shift >= 0; shift -= 8)
        b.u8((id >> shift) & 0xFF);
    b.u8(0x01);
    for (int i = 6; i >= 0; i--)
        b.u8((unsigned)((uint64_t)body.size() >> (8 * i)) & 0xFF);
    return b.raw(body).b;
}

inline ByteVector EbmlUint(uint32_t id, uint64_t value)
{
    Bytes b;
    for (int i = 7; i >= 0; i--)
        b.u8((unsigned)(value >> (8 * i)) & 0xFF);
    return Ebml(id, b.b);
}

inline ByteVector EbmlFloat(uint32_t id, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Bytes b;
    for (int i = 7; i >= 0; i--)
        b.u8((unsigned)(bits >> (8 * i)) & 0xFF);
    return Ebml(id, b.b);
}

inline ByteVector EbmlText(uint32_t id, const char* text)
{
    return Ebml(id, ByteVector(text, text + std::strlen(text)));
}

// The Ogg Vorbis file's packets as one Vorbis track of a Matroska file
// (`doctype` "matroska" or "webm"): the three headers, Xiph-laced, are the
// track's codec data; the track's own fields claim `rate` and `channels`
// whatever the headers do. Every sound packet a block of one cluster.
inline ByteVector MatroskaVorbis(const ByteVector& ogg, const char* doctype, double rate, unsigned channels)
{
    const std::vector<OggPacket> packets = OggPackets(ogg);
    Bytes codec;
    codec.u8(2);
    for (int h = 0; h < 2; h++) {
        size_t size = packets[(size_t)h].bytes.size();
        for (; size >= 255; size -= 255)
            codec.u8(255);
        codec.u8((unsigned)size);
    }
    for (int h = 0; h < 3; h++)
        codec.raw(packets[(size_t)h].bytes);
    const ByteVector audio = Concat(EbmlFloat(0xB5, rate), EbmlUint(0x9F, channels));
    ByteVector track = Concat(EbmlUint(0xD7, 1), EbmlUint(0x73C5, 1));
    track = Concat(track, Concat(EbmlUint(0x83, 2), EbmlText(0x86, "A_VORBIS")));
    track = Concat(track, Concat(Ebml(0x63A2, codec.b), Ebml(0xE1, audio)));
    ByteVector cluster = EbmlUint(0xE7, 0);
    int64_t before = 0;
    for (size_t i = 3; i < packets.size(); i++) {
        const int64_t ms = before * 1000 / (rate > 0 ? (int64_t)rate : 44100);
        Bytes block;
        block.u8(0x81).u16be((unsigned)ms & 0xFFFF).u8(0x80).raw(packets[i].bytes);
        cluster = Concat(cluster, Ebml(0xA3, block.b));
        if (packets[i].granule >= 0)
            before = packets[i].granule;
    }
    ByteVector head = Concat(EbmlUint(0x4286, 1), EbmlUint(0x42F7, 1));
    head = Concat(head, Concat(EbmlUint(0x42F2, 4), EbmlUint(0x42F3, 8)));
    head = Concat(head, Concat(EbmlText(0x4282, doctype), Concat(EbmlUint(0x4287, 2), EbmlUint(0x4285, 2))));
    const ByteVector info = Concat(EbmlUint(0x2AD7B1, 1000000), EbmlText(0x4D80, "test"));
    ByteVector segment = Concat(Ebml(0x1549A966, Concat(info, EbmlText(0x5741, "test"))),
                                Ebml(0x1654AE6B, Ebml(0xAE, track)));
    segment = Concat(segment, Ebml(0x1F43B675, cluster));
    return Concat(Ebml(0x1A45DFA3, head), Ebml(0x18538067, segment));
}

// One QuickTime atom: its size, type and body.
inline ByteVector Atom(const char* type, const ByteVector& body)
{
    Bytes b;
    return b.u32be((unsigned)body.size() + 8).fixed(type, 4).raw(body).b;
}

// A QuickTime file with one sound track of 16-bit big-endian PCM ("twos")
// whose sample description claims `channels` at `rate` Hz (16.16, below
// 65536), `frames` frames of silence.
inline ByteVector QuickTimePcm(unsigned channels, unsigned rate, unsigned frames)
{
    const unsigned frameBytes = channels * 2;
    Bytes matrix;
    matrix.u32be(0x10000).u32be(0).u32be(0).u32be(0).u32be(0x10000).u32be(0).u32be(0).u32be(0).u32be(0x40000000);
    Bytes mvhd;
    mvhd.u32be(0).u32be(0).u32be(0).u32be(rate).u32be(frames).u32be(0x10000).u16be(0x100).zeros(10);
    mvhd.raw(matrix.b).zeros(24).u32be(2);
    Bytes tkhd;
    tkhd.u32be(7).u32be(0).u32be(0).u32be(1).u32be(0).u32be(frames).zeros(8).u16be(0).u16be(0).u16be(0x100);
    tkhd.u16be(0).raw(matrix.b).u32be(0).u32be(0);
    Bytes mdhd;
    mdhd.u32be(0).u32be(0).u32be(0).u32be(rate).u32be(frames).u16be(0).u16be(0);
    Bytes hdlr;
    hdlr.u32be(0).str("mhlr").str("soun").zeros(12).u8(0);
    Bytes smhd;
    smhd.u32be(0).u16be(0).u16be(0);
    Bytes dref;
    dref.u32be(0).u32be(1).u32be(12).str("alis").u32be(1);
    Bytes entry;
    entry.zeros(6).u16be(1).u16be(0).u16be(0).u32be(0).u16be(channels).u16be(16).u16be(0).u16be(0).u32be(rate << 16);
    Bytes stsd;
    stsd.u32be(0).u32be(1).u32be((unsigned)entry.b.size() + 8).str("twos").raw(entry.b);
    Bytes stts;
    stts.u32be(0).u32be(1).u32be(frames).u32be(1);
    Bytes stsc;
    stsc.u32be(0).u32be(1).u32be(1).u32be(frames).u32be(1);
    Bytes stsz;
    stsz.u32be(0).u32be(1).u32be(frames);
    const ByteVector ftyp = Atom("ftyp", ByteVector{'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '});
    auto moovWith = [&](unsigned offset) {
        Bytes stco;
        stco.u32be(0).u32be(1).u32be(offset);
        ByteVector stbl = Concat(Atom("stsd", stsd.b), Atom("stts", stts.b));
        stbl = Concat(stbl, Concat(Atom("stsc", stsc.b), Concat(Atom("stsz", stsz.b), Atom("stco", stco.b))));
        ByteVector minf = Concat(Atom("smhd", smhd.b), Atom("dinf", Atom("dref", dref.b)));
        minf = Concat(minf, Atom("stbl", stbl));
        const ByteVector mdia = Concat(Concat(Atom("mdhd", mdhd.b), Atom("hdlr", hdlr.b)), Atom("minf", minf));
        return Atom("moov", Concat(Atom("mvhd", mvhd.b), Atom("trak", Concat(Atom("tkhd", tkhd.b), Atom("mdia", mdia)))));
    };
    const unsigned offset = (unsigned)(ftyp.size() + moovWith(0).size() + 8);
    return Concat(Concat(ftyp, moovWith(offset)), Atom("mdat", ByteVector((size_t)frames * frameBytes, 0)));
}

// A Sun AU file of 16-bit big-endian PCM: `frames` frames of silence.
inline ByteVector AuPcm(uint32_t rate, uint32_t channels, unsigned frames)
{
    const size_t bytes = (size_t)frames * channels * 2;
    Bytes b;
    b.str(".snd").u32be(24).u32be((unsigned)bytes).u32be(3).u32be(rate).u32be(channels).zeros(bytes);
    return b.b;
}

// An RF64 file (RIFF's 64-bit form, sizes in its "ds64" chunk) of 16-bit
// PCM: `frames` frames of silence.
inline ByteVector Rf64Pcm(uint32_t rate, unsigned channels, unsigned frames)
{
    const unsigned align = channels * 2;
    const uint64_t data = (uint64_t)frames * align;
    Bytes b;
    b.str("RF64").u32le(0xFFFFFFFF).str("WAVE").str("ds64").u32le(28);
    b.u32le((unsigned)(data + 72)).u32le(0).u32le((unsigned)data).u32le(0).u32le(frames).u32le(0).u32le(0);
    b.str("fmt ").u32le(16).u16le(1).u16le(channels).u32le(rate).u32le(rate * align).u16le(align).u16le(16);
    b.str("data").u32le(0xFFFFFFFF).zeros((size_t)data);
    return b.b;
}

// Each block of a WavPack file (a "wvpk" header of 32 bytes, then metadata
// sub-blocks) changed by `change`, which gets the block and may grow it;
// the block's size is set anew.
template <typename F>
inline ByteVector WithEveryWavPackBlock(const ByteVector& file, F change)
{
    ByteVector out;
    size_t at = 0;
    while (at + 32 <= file.size() && std::memcmp(&file[at], "wvpk", 4) == 0) {
        const size_t size = 8 + (file[at + 4] | file[at + 5] << 8 | (size_t)file[at + 6] << 16
                                 | (size_t)file[at + 7] << 24);
        ByteVector block(file.begin() + (long)at, file.begin() + (long)std::min(at + size, file.size()));
        change(block);
        const size_t body = block.size() - 8;
        for (int i = 0; i < 4; i++)
            block[4 + i] = (uint8_t)(body >> (8 * i));
        out.insert(out.end(), block.begin(), block.end());
        at += size;
    }
    return out;
}

// A WavPack file of a rate outside its table (its blocks carry the rate in
// a 3-byte sub-block) with that rate written as the 4-byte form.
inline ByteVector WavPackWithRate(const ByteVector& file, uint32_t rate)
{
    return WithEveryWavPackBlock(file, [rate](ByteVector& block) {
        for (size_t at = 32; at + 4 <= block.size();) {
            // The sample rate's id with the odd-size flag, two words.
            if (block[at] == 0x67 && block[at + 1] == 2) {
                block[at] = 0x27;
                for (int i = 0; i < 4; i++)
                    block[at + 2 + i] = (uint8_t)(rate >> (8 * i));
                return;
            }
            const bool large = block[at] & 0x80;
            const size_t words = large ? block[at + 1] | block[at + 2] << 8 | (size_t)block[at + 3] << 16
                                       : block[at + 1];
            at += (large ? 4 : 2) + 2 * words;
        }
    });
}

}  // namespace SoundTest
