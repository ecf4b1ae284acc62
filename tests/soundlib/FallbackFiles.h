// Files of the kinds a stream that no reader of the library takes is handed
// to the system's decoder for, with the rate and channel count their headers
// claim chosen by the caller: Ogg Speex, Ogg FLAC, native FLAC, Ogg Opus and
// RIFF WAVE of a coding the WAV reader does not play; Sun AU; WAV files whose
// data ends in a partial frame; and Ogg Vorbis files with one field of
// an identification header changed.
#pragma once

#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/OggPackets.h"

#include <ogg/ogg.h>

#include <cstdint>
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

}  // namespace SoundTest
