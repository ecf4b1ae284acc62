// Audio files made by the tests themselves: RIFF WAVE, AIFF and sample-bank
// bytes built field by field, Ogg Vorbis through the soundmaker's encoder,
// an IMA ADPCM encoder, and a temporary folder for files on disk.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "soundlib/include/sndx.h"
#include "tests/support/TempFolder.h"
#include "tools/soundmaker/OggEncoder.h"

namespace SoundTest {

using ByteVector = std::vector<uint8_t>;

struct Bytes {
    ByteVector b;

    Bytes& u8(unsigned v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16le(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32le(unsigned v) { return u16le(v & 0xFFFF).u16le(v >> 16); }
    Bytes& u16be(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes& u32be(unsigned v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    Bytes& str(const char* s)
    {
        b.insert(b.end(), s, s + strlen(s));
        return *this;
    }
    Bytes& fixed(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            u8(i < strlen(s) ? (unsigned char)s[i] : 0);
        return *this;
    }
    Bytes& raw(const ByteVector& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// A chunk: identifier, 32-bit size and body, padded to an even size.
inline ByteVector RiffChunk(const char* id, const ByteVector& body, bool pad = true)
{
    Bytes c;
    c.str(id).u32le((unsigned)body.size()).raw(body);
    if (pad && (body.size() & 1))
        c.u8(0);
    return c.b;
}

inline ByteVector AiffChunk(const char* id, const ByteVector& body)
{
    Bytes c;
    c.str(id).u32be((unsigned)body.size()).raw(body);
    if (body.size() & 1)
        c.u8(0);
    return c.b;
}

inline ByteVector Riff(const std::vector<ByteVector>& chunks)
{
    Bytes body;
    body.str("WAVE");
    for (const auto& c : chunks)
        body.raw(c);
    Bytes file;
    file.str("RIFF").u32le((unsigned)body.b.size()).raw(body.b);
    return file.b;
}

inline ByteVector FmtChunk(int tag, int channels, int rate, int bits, int blockalign, int samplesperblock = 0)
{
    Bytes f;
    f.u16le(tag).u16le(channels).u32le(rate).u32le(rate * blockalign).u16le(blockalign).u16le(bits);
    if (tag != 1)
        f.u16le(2).u16le(samplesperblock);
    return RiffChunk("fmt ", f.b);
}

inline ByteVector Pcm16(const std::vector<int16_t>& samples)
{
    Bytes d;
    for (int16_t s : samples)
        d.u16le((uint16_t)s);
    return d.b;
}

// A 16-bit PCM WAV of interleaved samples, with extra chunks before "data".
inline ByteVector Wav16(const std::vector<int16_t>& samples, int channels = 1, int rate = 44100,
                        const std::vector<ByteVector>& extra = {})
{
    std::vector<ByteVector> chunks = {FmtChunk(1, channels, rate, 16, channels * 2)};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back(RiffChunk("data", Pcm16(samples)));
    return Riff(chunks);
}

inline ByteVector SmplChunk(unsigned start, unsigned end, unsigned loops = 1)
{
    Bytes s;
    s.zeros(28).u32le(loops).u32le(0).u32le(0).u32le(0).u32le(start).u32le(end).u32le(0).u32le(0);
    return RiffChunk("smpl", s.b);
}

// A test signal: a mix of two tones with distinct values sample by sample.
inline std::vector<int16_t> Signal(int frames, int channels = 1, int rate = 44100, double amplitude = 12000.0)
{
    std::vector<int16_t> out((size_t)frames * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) {
            const double t = (double)i / rate;
            const double v = amplitude * (0.6 * sin(2 * M_PI * (440.0 + 110.0 * c) * t) + 0.4 * sin(2 * M_PI * 1234.5 * t));
            out[(size_t)i * channels + c] = (int16_t)lrint(v);
        }
    return out;
}

// A ramp that never repeats within 60000 frames: shows every skip or repeat.
inline std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> out((size_t)frames);
    for (int i = 0; i < frames; i++)
        out[(size_t)i] = (int16_t)((i % 60000) - 30000);
    return out;
}

inline ByteVector Extended(double value)
{
    // 80-bit IEEE extended, big-endian.
    Bytes b;
    if (value == 0.0) {
        b.zeros(10);
        return b.b;
    }
    int exponent = 0;
    double mantissa = frexp(value, &exponent);  // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
    const uint64_t bits = (uint64_t)ldexp(mantissa, 64);
    b.u16be((unsigned)(exponent - 1 + 16383)).u32be((unsigned)(bits >> 32)).u32be((unsigned)bits);
    return b.b;
}

// An AIFF file of big-endian frames with optional extra chunks.
inline ByteVector Aiff(const ByteVector& data, int channels, int bits, int rate, unsigned frames,
                       const std::vector<ByteVector>& extra = {})
{
    Bytes comm;
    comm.u16be(channels).u32be(frames).u16be(bits).raw(Extended(rate));
    Bytes ssnd;
    ssnd.u32be(0).u32be(0).raw(data);
    Bytes body;
    body.str("AIFF").raw(AiffChunk("COMM", comm.b));
    for (const auto& c : extra)
        body.raw(c);
    body.raw(AiffChunk("SSND", ssnd.b));
    Bytes file;
    file.str("FORM").u32be((unsigned)body.b.size()).raw(body.b);
    return file.b;
}

inline ByteVector AiffPcm16(const std::vector<int16_t>& samples)
{
    Bytes d;
    for (int16_t s : samples)
        d.u16be((uint16_t)s);
    return d.b;
}

// IMA ADPCM encoder (the standard algorithm), mono blocks of `blockalign`
// bytes holding (blockalign - 4) * 2 + 1 samples.
inline ByteVector ImaEncodeMono(const std::vector<int16_t>& samples, int blockalign, int* samplesperblock)
{
    static const int steps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,
                                  23,    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,
                                  73,    80,    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,
                                  230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
                                  724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
                                  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,
                                  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
                                  22385, 24623, 27086, 29794, 32767};
    static const int indexes[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    const int spb = (blockalign - 4) * 2 + 1;
    *samplesperblock = spb;
    ByteVector out;
    int index = 0;
    for (size_t start = 0; start + spb <= samples.size(); start += spb) {
        int predictor = samples[start];
        out.push_back((uint8_t)(predictor & 0xFF));
        out.push_back((uint8_t)((predictor >> 8) & 0xFF));
        out.push_back((uint8_t)index);
        out.push_back(0);
        uint8_t pending = 0;
        for (int n = 1; n < spb; n++) {
            const int step = steps[index];
            int diff = samples[start + n] - predictor;
            int code = 0;
            if (diff < 0) {
                code = 8;
                diff = -diff;
            }
            int delta = step >> 3;
            if (diff >= step) {
                code |= 4;
                diff -= step;
                delta += step;
            }
            if (diff >= step >> 1) {
                code |= 2;
                diff -= step >> 1;
                delta += step >> 1;
            }
            if (diff >= step >> 2) {
                code |= 1;
                delta += step >> 2;
            }
            predictor += (code & 8) ? -delta : delta;
            predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
            index += indexes[code];
            index = index < 0 ? 0 : (index > 88 ? 88 : index);
            if (n & 1) {
                pending = (uint8_t)code;
            } else {
                out.push_back((uint8_t)(pending | (code << 4)));
            }
        }
        if ((spb - 1) & 1)
            out.push_back(pending);
    }
    return out;
}

// Encodes interleaved 16-bit frames to Ogg Vorbis (quality 0.6). Comments
// are "NAME=value" texts; `serial` tells apart the logical streams of a
// chained file; `smallpages` puts every few packets on a page of their own;
// `commentheader` is a comment header packet to write instead of one made
// from `comments`.
inline ByteVector EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate,
                            const std::vector<std::string>& comments = {}, int serial = 1234,
                            bool smallpages = false, const ByteVector* commentheader = nullptr)
{
    std::vector<float> frames(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        frames[i] = samples[i] / 32768.0f;
    return SoundMaker::EncodeOgg(frames, channels, rate, 0.6f, comments, serial, smallpages, commentheader);
}

// The bytes of a followed by those of b.
inline ByteVector Concat(const ByteVector& a, const ByteVector& b)
{
    ByteVector out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Splits an Ogg file into its pages.
inline std::vector<ByteVector> Pages(const ByteVector& file)
{
    std::vector<ByteVector> pages;
    size_t at = 0;
    while (at + 27 <= file.size()) {
        const int segments = file[at + 26];
        size_t body = 0;
        for (int s = 0; s < segments; s++)
            body += file[at + 27 + s];
        const size_t length = 27 + segments + body;
        pages.emplace_back(file.begin() + (long)at, file.begin() + (long)(at + length));
        at += length;
    }
    return pages;
}

// The mode files are loaded and opened from memory with: SNDX_LOADMEMORY
// and the engine's sample mode (16-bit, mono, signed).
// The engine's modes: 16-bit signed mono, from memory.
constexpr unsigned FILE_MODE = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;
constexpr unsigned MEMORY_MODE = SNDX_LOADMEMORY | FILE_MODE;

// A sample bank ("SXB2", or "SXB3" with its flags; flag 2: the samples
// after the first have short headers) of 16-bit samples.
struct BankSample {
    const char* name;
    std::vector<int16_t> data;
    unsigned mode;
    int frequency;
    std::vector<std::pair<unsigned, std::string>> syncs;
};

inline ByteVector FullHeader(const BankSample& s, unsigned loopstart = 0, unsigned loopend = 0)
{
    Bytes syncblock;
    if (!s.syncs.empty()) {
        syncblock.str("SYNC").u32le((unsigned)s.syncs.size());
        for (const auto& p : s.syncs)
            syncblock.u32le(p.first).fixed(p.second.c_str(), 256);
    }
    Bytes h;
    h.u16le((unsigned)(64 + syncblock.b.size())).fixed(s.name, 30);
    h.u32le((unsigned)s.data.size()).u32le((unsigned)s.data.size() * 2).u32le(loopstart).u32le(loopend);
    h.u32le(s.mode | (s.syncs.empty() ? 0u : 0x80000000u)).u32le((unsigned)s.frequency);
    h.u16le(200).u16le(64).u16le(90).u16le(1);
    h.raw(syncblock.b);
    return h.b;
}

inline ByteVector Bank(const char* magic, unsigned flags, const std::vector<BankSample>& samples)
{
    Bytes headers;
    for (size_t i = 0; i < samples.size(); i++) {
        if (i > 0 && (flags & 2))
            headers.u32le((unsigned)samples[i].data.size()).u32le((unsigned)samples[i].data.size() * 2);
        else
            headers.raw(FullHeader(samples[i], 10, 20));
    }
    Bytes file;
    file.str(magic).u32le((unsigned)samples.size()).u32le((unsigned)headers.b.size()).u32le(0);
    if (std::string(magic) == "SXB3")
        file.u32le(0x30000).u32le(flags);
    file.raw(headers.b);
    for (const auto& s : samples)
        file.raw(Pcm16(s.data));
    return file.b;
}

inline SNDX_SAMPLE* LoadMemory(const ByteVector& bytes, unsigned mode = MEMORY_MODE)
{
    return SNDX_Sample_Load(SNDX_FREE, (const char*)bytes.data(), mode, 0, (int)bytes.size());
}

inline SNDX_STREAM* OpenMemory(const ByteVector& bytes, unsigned mode = MEMORY_MODE)
{
    return SNDX_Stream_Open((const char*)bytes.data(), mode, 0, (int)bytes.size());
}

// A fresh folder under the system's temporary folder, removed afterwards,
// that writes byte files into itself.
class TempFolder : public TestSupport::TempFolder {
public:
    TempFolder() : TestSupport::TempFolder("kb2sound") {}

    std::string Write(const std::string& name, const ByteVector& bytes) const
    {
        const std::string full = *this / name;
        FILE* f = fopen(full.c_str(), "wb");
        if (f) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return full;
    }
};

}  // namespace SoundTest
