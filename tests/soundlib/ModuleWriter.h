// Writes small tracker modules for the song tests: one description of a
// song (samples, patterns of note records, orders) and a writer per format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SoundTest {

// One note record. `note` counts semitones with the middle C at 49 (the
// MOD, S3M and XM form; the IT writer moves it by an octave so the same
// number sounds the same); 0 none, 255 key off. `volume` is the volume
// column: -1 none, else the format's plain volume 0..64 (or a raw XM/IT
// volume byte when `rawvolume` is set).
struct TestCell {
    int note = 0;
    int instrument = 0;
    int volume = -1;
    // WriteMOD keeps only the low 4 bits, so extended effects carry their subcommand in
    // `parameter`. The S3M, XM and IT writers write the whole value.
    int effect = 0;
    int parameter = 0;
    bool rawvolume = false;
};

struct TestEnvelope {
    // Each writer reads the points in order. The MOD writer ignores envelopes, and the XM writer
    // writes at most 12 points.
    std::vector<std::pair<int, int>> points;  // (tick, value)
    // Index into `points`; -1 leaves the sustain flag clear in every writer.
    int sustain = -1;
    int sustainend = -1;  // IT: the end of a sustain loop (-1: the sustain point alone)
    // Indices into `points`; the loop flag follows loopstart alone.
    int loopstart = -1, loopend = -1;
};

struct TestSample {
    std::vector<int16_t> data;  // written as 8-bit (value >> 8) unless sixteen
    bool sixteen = false;
    int volume = 64;
    // WriteMOD masks with 15, so a MOD finetune of -1 would be written as 15.
    int finetune = 0;           // MOD 0..15; XM -128..127
    int rate = 8363;            // S3M C-4 / IT C-5 rate
    int relativenote = 0;       // XM
    // Counted in samples; a looplength of 0 means no loop in every writer. WriteMOD halves these
    // values into words, and WriteXM multiplies them by the byte width.
    int loopstart = 0, looplength = 0;  // samples
    int sustainstart = 0, sustainlength = 0;  // IT: sustain loop (samples)
    // -1 leaves the pan unset: WriteXM writes 128, and WriteIT writes 32 without the pan flag.
    int pan = -1;
    std::string name = "sample";
    std::vector<uint8_t> stored;  // XM: written as the sample's data in place of `data`
    bool nosamples = false;       // XM: its instrument is written with no samples at all
};

struct TestModule {
    int channels = 4;
    int speed = 6;
    int tempo = 125;
    int globalvolume = 64;
    // Written by WriteXM only.
    int restart = 0;
    std::vector<int> orders = {0};
    // Cells are indexed by row × channels + channel with the `channels` value current when the
    // pattern was added, so changing `channels` afterwards breaks At.
    std::vector<std::vector<TestCell>> patterns;  // rows x channels, row-major
    // WriteXM and WriteIT read this through Rows; WriteS3M always writes 64 rows.
    std::vector<int> patternrows;                 // rows per pattern (default 64)
    std::vector<TestSample> samples;
    std::vector<TestEnvelope> volumeenvelopes;    // XM/IT: one per instrument (may be empty)
    std::vector<int> fadeouts;
    std::vector<TestEnvelope> pitchenvelopes;     // IT: one per instrument (may be empty)
    bool pitchfilter = false;                     // IT: the pitch envelopes drive the filter
    bool itoldinstruments = false;                // IT: instruments in the old format
    // Every copy gets the same header and data; the key map sends all keys to sample 0.
    int xmcopies = 1;                             // XM: samples per instrument (copies of its sample; keys play the first)
    bool linear = true;                           // XM frequency table / IT linear slides
    bool itcompress = false;                      // IT: compressed sample data
    std::string name = "test song";

    // A pattern of `rows` empty rows; returns its index.
    int AddPattern(int rows = 64)
    {
        // Value-initialised cells: no note, no instrument, volume -1 and no effect.
        patterns.emplace_back((size_t)rows * channels);
        patternrows.push_back(rows);
        return (int)patterns.size() - 1;
    }
    // std::vector::at throws std::out_of_range for a pattern, row or channel past the end.
    TestCell& At(int pattern, int row, int channel) { return patterns.at(pattern).at((size_t)row * channels + channel); }
    // Patterns beyond `patternrows` count as 64 rows.
    int Rows(int pattern) const { return pattern < (int)patternrows.size() ? patternrows[pattern] : 64; }
};

// A square wave of `length` samples, loud enough to find in a mix.
inline TestSample SquareSample(int length = 2000, int half = 16, int amplitude = 24000)
{
    TestSample s;
    s.data.resize(length);
    for (int i = 0; i < length; i++)
        s.data[i] = (int16_t)(((i / half) & 1) ? -amplitude : amplitude);
    return s;
}

namespace detail {

inline void Put8(std::vector<uint8_t>& out, int v)
{
    out.push_back((uint8_t)v);
}
inline void Put16LE(std::vector<uint8_t>& out, int v)
{
    // Little-endian, low byte first, as used by S3M, XM and IT.
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
inline void Put32LE(std::vector<uint8_t>& out, unsigned v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}
inline void Put16BE(std::vector<uint8_t>& out, int v)
{
    // Big-endian, as used by the MOD header words.
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}
inline void PutText(std::vector<uint8_t>& out, const std::string& text, size_t n)
{
    // Pads with zeros up to n and cuts text longer than n, so a full-length name has no
    // terminating zero.
    for (size_t i = 0; i < n; i++)
        out.push_back(i < text.size() ? (uint8_t)text[i] : 0);
}
inline void Set16LE(std::vector<uint8_t>& out, size_t at, int v)
{
    // Overwrites bytes already written; used to patch pointers and lengths once they are known.
    // `at` throws if the bytes were never written.
    out.at(at) = (uint8_t)v;
    out.at(at + 1) = (uint8_t)(v >> 8);
}
inline void Set32LE(std::vector<uint8_t>& out, size_t at, unsigned v)
{
    for (int i = 0; i < 4; i++)
        out.at(at + i) = (uint8_t)(v >> (8 * i));
}
inline void PutSampleData(std::vector<uint8_t>& out, const TestSample& s, bool delta)
{
    int previous = 0;
    for (int16_t v : s.data) {
        // Eight-bit data keeps the high byte: with an arithmetic shift, +24000 becomes 93 and
        // -24000 becomes -94.
        const int value = s.sixteen ? v : (v >> 8);
        // Delta form stores the difference from the previous value, starting from 0. For the
        // default square this gives 93, then zeros, then -187 at the first sign flip.
        const int stored = delta ? value - previous : value;
        previous = value;
        if (s.sixteen)
            Put16LE(out, stored);
        else
            Put8(out, stored);
    }
}

// Amiga period of a note number (middle C 49 = 428).
inline int AmigaPeriod(int note)
{
    static const int first[12] = {27392, 25856, 24384, 23040, 21696, 20480,
                                  19328, 18240, 17216, 16256, 15360, 14496};
    // Note 49 gives index 72, which is entry 0 shifted right by 6: 27392 >> 6 = 428. Note 61 gives
    // index 84, so 27392 >> 7 = 214.
    const int index = note + 24 - 1;
    return first[index % 12] >> (index / 12);
}

}  // namespace detail

// MOD with the given mark at 1080 (channel count from the module).
inline std::vector<uint8_t> WriteMOD(const TestModule& m, const char* mark = nullptr)
{
    using namespace detail;
    std::vector<uint8_t> out;
    PutText(out, m.name, 20);
    // There are always 31 sample headers of 30 bytes each; slots with no sample get an empty name,
    // zero length and a one-word loop.
    for (int i = 0; i < 31; i++) {
        const TestSample* s = i < (int)m.samples.size() ? &m.samples[i] : nullptr;
        PutText(out, s ? s->name : "", 22);
        // The MOD header counts lengths in 16-bit words, so 4000 samples are written as 2000.
        Put16BE(out, s ? (int)s->data.size() / 2 : 0);
        Put8(out, s ? s->finetune & 15 : 0);
        Put8(out, s ? s->volume : 0);
        Put16BE(out, s ? s->loopstart / 2 : 0);
        // A loop length of 0 is written as one word.
        Put16BE(out, s ? (s->looplength ? s->looplength / 2 : 1) : 1);
    }
    Put8(out, (int)m.orders.size());
    // This byte is always written as 127.
    Put8(out, 127);
    // Always 128 order bytes; entries past the order count are 0.
    for (int i = 0; i < 128; i++)
        Put8(out, i < (int)m.orders.size() ? m.orders[i] : 0);
    std::string tag;
    // An explicit mark wins even if it disagrees with m.channels; otherwise 4 gives "M.K.", 6
    // gives "6CHN" and 16 gives "16CH".
    if (mark)
        tag = mark;
    else if (m.channels == 4)
        tag = "M.K.";
    else if (m.channels < 10)
        tag = std::to_string(m.channels) + "CHN";
    else
        tag = std::to_string(m.channels) + "CH";
    // After 20 + 31 × 30 + 2 + 128 bytes, the mark lands at offset 1080.
    PutText(out, tag, 4);
    for (const auto& pattern : m.patterns) {
        for (const TestCell& c : pattern) {
            // Note 0 and the key-off value 255 both give period 0, an empty note.
            const int period = c.note > 0 && c.note < 200 ? AmigaPeriod(c.note) : 0;
            // Instrument 1 with note 49 (period 428 = 0x1AC) writes the bytes 0x01, 0xAC, then
            // 0x10 ORed with the effect, then the parameter.
            Put8(out, (c.instrument & 0xF0) | ((period >> 8) & 0x0F));
            Put8(out, period & 0xFF);
            Put8(out, ((c.instrument & 0x0F) << 4) | (c.effect & 0x0F));
            Put8(out, c.parameter);
        }
    }
    for (const TestSample& s : m.samples) {
        // The copy forces 8-bit output, because MOD sample data is always 8-bit signed, stored raw
        // after all patterns.
        TestSample eight = s;
        eight.sixteen = false;
        PutSampleData(out, eight, false);
    }
    return out;
}

namespace detail {

inline void Pad16(std::vector<uint8_t>& out)
{
    // S3M addresses instruments, patterns and data in 16-byte paragraphs, so each block must start
    // on a multiple of 16.
    while (out.size() % 16)
        out.push_back(0);
}

inline int XMVolume(const TestCell& c)
{
    // 0 means no volume column; WriteXM leaves the field out when it sees 0.
    if (c.volume < 0)
        return 0;
    // A plain volume v becomes v + 0x10, so 0..64 maps to 0x10..0x50. A raw byte is passed through
    // unchanged.
    return c.rawvolume ? c.volume : c.volume + 0x10;
}

}  // namespace detail

// S3M: channels alternate left and right; unsigned 8-bit sample data.
inline std::vector<uint8_t> WriteS3M(const TestModule& m)
{
    using namespace detail;
    std::vector<uint8_t> out;
    // The order count is rounded up to even, for example 3 to 4; the extra entry is written as
    // 255.
    const int orders = (int)m.orders.size() + ((int)m.orders.size() & 1);
    const int instruments = (int)m.samples.size();
    const int patterns = (int)m.patterns.size();
    PutText(out, m.name, 28);
    Put8(out, 0x1A);
    Put8(out, 16);
    Put16LE(out, 0);
    Put16LE(out, orders);
    Put16LE(out, instruments);
    Put16LE(out, patterns);
    Put16LE(out, 0);       // flags
    Put16LE(out, 0x1320);  // tracker version
    Put16LE(out, 2);       // unsigned samples
    PutText(out, "SCRM", 4);
    Put8(out, m.globalvolume);
    Put8(out, m.speed);
    Put8(out, m.tempo);
    Put8(out, 0xB0);  // stereo
    Put8(out, 0);
    Put8(out, 0);
    // Pads the header to 64 bytes, where the 32 channel settings begin.
    while (out.size() < 64)
        Put8(out, 0);
    for (int c = 0; c < 32; c++)
        Put8(out, c < m.channels ? ((c & 1) ? 8 + c / 2 : c / 2) : 255);
    for (int i = 0; i < orders; i++)
        Put8(out, i < (int)m.orders.size() ? m.orders[i] : 255);
    // Instrument parapointers come first, then pattern parapointers. They are zeroed here and
    // patched once each block's place is known.
    const size_t pointers = out.size();
    for (int i = 0; i < instruments + patterns; i++)
        Put16LE(out, 0);
    Pad16(out);
    std::vector<size_t> instrumentat;
    for (int i = 0; i < instruments; i++) {
        const TestSample& s = m.samples[i];
        Pad16(out);
        instrumentat.push_back(out.size());
        // The parapointer is the offset divided by 16, which is exact because Pad16 has just run.
        Set16LE(out, pointers + 2 * i, (int)(out.size() / 16));
        Put8(out, 1);
        PutText(out, "", 12);
        Put8(out, 0);
        // Patched to the data paragraph once the sample data is placed.
        Put16LE(out, 0);  // data segment, set below
        Put32LE(out, (unsigned)s.data.size());
        Put32LE(out, (unsigned)s.loopstart);
        // S3M stores the loop end, not its length.
        Put32LE(out, (unsigned)(s.loopstart + s.looplength));
        Put8(out, s.volume);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, s.looplength ? 1 : 0);
        Put32LE(out, (unsigned)s.rate);
        PutText(out, "", 12);
        PutText(out, s.name, 28);
        PutText(out, "SCRS", 4);
    }
    for (int p = 0; p < patterns; p++) {
        Pad16(out);
        Set16LE(out, pointers + 2 * (instruments + p), (int)(out.size() / 16));
        const size_t start = out.size();
        // The packed length is patched after the rows and counts these two bytes as well.
        Put16LE(out, 0);
        for (int row = 0; row < 64; row++) {
            for (int c = 0; c < m.channels; c++) {
                const TestCell& cell = m.patterns[p][(size_t)row * m.channels + c];
                // Bit 32 marks note and instrument, 64 the volume and 128 the effect; the low five
                // bits hold the channel. Empty cells are skipped, and each row ends with a zero
                // byte.
                int what = 0;
                if (cell.note || cell.instrument)
                    what |= 32;
                if (cell.volume >= 0)
                    what |= 64;
                if (cell.effect || cell.parameter)
                    what |= 128;
                if (!what)
                    continue;
                Put8(out, what | c);
                if (what & 32) {
                    // 255 means no note and 254 means key off. Otherwise the octave goes in the
                    // high nibble: note 49 gives 4 << 4 | 0 = 0x40.
                    int note = 255;
                    if (cell.note == 255)
                        note = 254;
                    else if (cell.note > 0)
                        note = (((cell.note - 1) / 12) << 4) | ((cell.note - 1) % 12);
                    Put8(out, note);
                    Put8(out, cell.instrument);
                }
                if (what & 64)
                    Put8(out, cell.volume);
                if (what & 128) {
                    Put8(out, cell.effect);
                    Put8(out, cell.parameter);
                }
            }
            Put8(out, 0);
        }
        Set16LE(out, start, (int)(out.size() - start));
    }
    for (int i = 0; i < instruments; i++) {
        Pad16(out);
        // The data pointer spans three bytes: the high byte at +13, then a little-endian word at
        // +14.
        const size_t segment = out.size() / 16;
        out.at(instrumentat[i] + 13) = (uint8_t)(segment >> 16);
        Set16LE(out, instrumentat[i] + 14, (int)(segment & 0xFFFF));
        for (int16_t v : m.samples[i].data)
            Put8(out, (v >> 8) + 128);
    }
    return out;
}

// XM: instrument i plays sample i over all keys, with its volume envelope
// and fade-out when given.
inline std::vector<uint8_t> WriteXM(const TestModule& m, const std::vector<int>& packedsizes = {})
{
    using namespace detail;
    std::vector<uint8_t> out;
    PutText(out, "Extended Module: ", 17);
    PutText(out, m.name, 20);
    Put8(out, 0x1A);
    PutText(out, "test writer", 20);
    Put16LE(out, 0x0104);
    // The header size counts from this field: 20 bytes of fields plus 256 order bytes.
    Put32LE(out, 276);
    Put16LE(out, (int)m.orders.size());
    Put16LE(out, m.restart);
    Put16LE(out, m.channels);
    Put16LE(out, (int)m.patterns.size());
    Put16LE(out, (int)m.samples.size());
    Put16LE(out, m.linear ? 1 : 0);
    Put16LE(out, m.speed);
    Put16LE(out, m.tempo);
    for (int i = 0; i < 256; i++)
        Put8(out, i < (int)m.orders.size() ? m.orders[i] : 0);
    for (size_t p = 0; p < m.patterns.size(); p++) {
        std::vector<uint8_t> packed;
        // Every cell, empty or not, gets a mask byte with bit 0x80 set, so an empty cell costs one
        // byte.
        for (const TestCell& c : m.patterns[p]) {
            int mask = 0;
            // Key off 255 is written as 97.
            const int note = c.note == 255 ? 97 : c.note;
            const int volume = XMVolume(c);
            if (note)
                mask |= 1;
            if (c.instrument)
                mask |= 2;
            if (volume)
                mask |= 4;
            if (c.effect)
                mask |= 8;
            if (c.parameter)
                mask |= 16;
            Put8(packed, 0x80 | mask);
            if (mask & 1)
                Put8(packed, note);
            if (mask & 2)
                Put8(packed, c.instrument);
            if (mask & 4)
                Put8(packed, volume);
            if (mask & 8)
                Put8(packed, c.effect);
            if (mask & 16)
                Put8(packed, c.parameter);
        }
        // Only a 0 entry has an effect: it writes that pattern with packed size 0 and no data.
        // Other values are ignored.
        const bool empty = p < packedsizes.size() && packedsizes[p] == 0;
        // The pattern header is 9 bytes: this length, the packing type, the row count and the
        // packed size.
        Put32LE(out, 9);
        Put8(out, 0);
        Put16LE(out, m.Rows((int)p));
        Put16LE(out, empty ? 0 : (int)packed.size());
        if (!empty)
            out.insert(out.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < m.samples.size(); i++) {
        const TestSample& s = m.samples[i];
        // A bare 29-byte instrument header (4 + 22 + 1 + 2) with a sample count of 0, and nothing
        // after it.
        if (s.nosamples) {
            Put32LE(out, 29);
            PutText(out, "empty", 22);
            Put8(out, 0);
            Put16LE(out, 0);
            continue;
        }
        const size_t start = out.size();
        // The instrument header size is 263; the loop at the end of this block pads the header up
        // to that size.
        Put32LE(out, 263);
        PutText(out, "instrument", 22);
        Put8(out, 0);
        Put16LE(out, m.xmcopies);
        // Each sample header is 40 bytes: three 32-bit fields, six single bytes and a 22-byte
        // name.
        Put32LE(out, 40);
        // An all-zero key map sends every key to the instrument's sample 0.
        for (int k = 0; k < 96; k++)
            Put8(out, 0);
        const TestEnvelope* env = i < m.volumeenvelopes.size() ? &m.volumeenvelopes[i] : nullptr;
        // 12 volume points of (tick, value), each field 16-bit; unused points are written as zero.
        for (int k = 0; k < 12; k++) {
            const bool has = env && k < (int)env->points.size();
            Put16LE(out, has ? env->points[k].first : 0);
            Put16LE(out, has ? env->points[k].second : 0);
        }
        for (int k = 0; k < 48; k++)
            Put8(out, 0);  // pan envelope
        Put8(out, env ? (int)env->points.size() : 0);
        Put8(out, 0);
        Put8(out, env && env->sustain >= 0 ? env->sustain : 0);
        Put8(out, env && env->loopstart >= 0 ? env->loopstart : 0);
        Put8(out, env && env->loopend >= 0 ? env->loopend : 0);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, 0);
        // 1 turns the envelope on, 2 adds sustain and 4 adds the loop. An envelope with no points
        // stays off.
        Put8(out, env && !env->points.empty() ? 1 | (env->sustain >= 0 ? 2 : 0) | (env->loopstart >= 0 ? 4 : 0) : 0);
        Put8(out, 0);
        for (int k = 0; k < 4; k++)
            Put8(out, 0);  // auto-vibrato
        Put16LE(out, i < m.fadeouts.size() ? m.fadeouts[i] : 0);
        while (out.size() < start + 263)
            Put8(out, 0);
        const int width = s.sixteen ? 2 : 1;
        for (int copy = 0; copy < m.xmcopies; copy++) {
            // Length in bytes; `stored`, when set, replaces the data and sets the length.
            Put32LE(out, (unsigned)(s.stored.empty() ? s.data.size() * width : s.stored.size()));
            Put32LE(out, (unsigned)(s.loopstart * width));
            Put32LE(out, (unsigned)(s.looplength * width));
            Put8(out, s.volume);
            // A negative finetune is written as its low byte in two's complement.
            Put8(out, s.finetune);
            // Type bit 1 is a forward loop and bit 16 marks 16-bit data.
            Put8(out, (s.looplength ? 1 : 0) | (s.sixteen ? 16 : 0));
            Put8(out, s.pan < 0 ? 128 : s.pan);
            Put8(out, s.relativenote);
            Put8(out, 0);
            PutText(out, s.name, 22);
        }
        // Data follows all sample headers of the instrument, delta-coded, once per copy.
        for (int copy = 0; copy < m.xmcopies; copy++) {
            if (s.stored.empty())
                PutSampleData(out, s, true);
            else
                out.insert(out.end(), s.stored.begin(), s.stored.end());
        }
    }
    return out;
}

namespace detail {

// IT 2.14 compression at a fixed width of 9 bits: one block per 32768 samples.
inline void PutITCompressed(std::vector<uint8_t>& out, const TestSample& s)
{
    size_t at = 0;
    while (at < s.data.size()) {
        // Blocks of at most 32768 samples. `previous` restarts at 0 in each block, so each block
        // decodes on its own.
        const size_t count = std::min<size_t>(32768, s.data.size() - at);
        std::vector<uint8_t> bits;
        int bit = 0;
        int previous = 0;
        for (size_t i = 0; i < count; i++) {
            const int value = s.data[at + i] >> 8;
            // An 8-bit delta fits in 9 bits, so the ninth bit of every code is 0. A full block of
            // 32768 samples packs into 36864 bytes.
            const unsigned code = (unsigned)(value - previous) & 0xFF;
            previous = value;
            // Bits are packed low bit first, across byte boundaries.
            for (int k = 0; k < 9; k++, bit++) {
                if (bit % 8 == 0)
                    bits.push_back(0);
                if ((code >> k) & 1)
                    bits.back() |= (uint8_t)(1 << (bit % 8));
            }
        }
        // Each block is preceded by its byte count as a 16-bit word.
        Put16LE(out, (int)bits.size());
        out.insert(out.end(), bits.begin(), bits.end());
        at += count;
    }
}

}  // namespace detail

// IT: instrument mode (instrument i plays sample i) when envelopes are
// given, sample mode otherwise. Note numbers are moved by 11 so that the
// test's 49 plays at the sample's rate.
inline std::vector<uint8_t> WriteIT(const TestModule& m)
{
    using namespace detail;
    // In instrument mode, `volumeenvelopes` is indexed by sample number, so it must hold one entry
    // per sample.
    const bool instruments = !m.volumeenvelopes.empty();
    const int insnum = instruments ? (int)m.samples.size() : 0;
    const int smpnum = (int)m.samples.size();
    const int patnum = (int)m.patterns.size();
    std::vector<uint8_t> out;
    PutText(out, "IMPM", 4);
    PutText(out, m.name, 26);
    Put16LE(out, 0x1004);
    Put16LE(out, (int)m.orders.size());
    Put16LE(out, insnum);
    Put16LE(out, smpnum);
    Put16LE(out, patnum);
    Put16LE(out, 0x0214);
    // Old-format instruments are marked by writing 0x0100 here in place of 0x0214.
    Put16LE(out, m.itoldinstruments ? 0x0100 : 0x0214);
    // Bit 1 is always set; 4 is added in instrument mode and 8 with linear slides.
    Put16LE(out, 1 | (instruments ? 4 : 0) | (m.linear ? 8 : 0));
    Put16LE(out, 0);
    // Doubled, so the test scale of 64 is written as 128.
    Put8(out, m.globalvolume * 2);
    Put8(out, 128);
    Put8(out, m.speed);
    Put8(out, m.tempo);
    Put8(out, 128);
    Put8(out, 0);
    Put16LE(out, 0);
    Put32LE(out, 0);
    Put32LE(out, 0);
    // All 64 channels get pan 32 and volume 64.
    for (int c = 0; c < 64; c++)
        Put8(out, 32);
    for (int c = 0; c < 64; c++)
        Put8(out, 64);
    for (int o : m.orders)
        Put8(out, o);
    // Offsets for instruments, then samples, then patterns, 4 bytes each, zeroed here and patched
    // as each block is written.
    const size_t offsets = out.size();
    for (int i = 0; i < insnum + smpnum + patnum; i++)
        Put32LE(out, 0);
    for (int i = 0; i < insnum && m.itoldinstruments; i++) {
        Set32LE(out, offsets + 4 * i, (unsigned)out.size());
        const size_t start = out.size();
        const TestEnvelope& env = m.volumeenvelopes[i];
        const int count = (int)env.points.size();
        PutText(out, "IMPI", 4);
        PutText(out, "", 12);
        Put8(out, 0);
        // Old-format flags: 1 on, 2 loop, 4 sustain.
        Put8(out, (count ? 1 : 0) | (env.loopstart >= 0 ? 2 : 0) | (env.sustain >= 0 ? 4 : 0));
        Put8(out, env.loopstart >= 0 ? env.loopstart : 0);
        Put8(out, env.loopend >= 0 ? env.loopend : 0);
        Put8(out, env.sustain >= 0 ? env.sustain : 0);
        // Without its own end, the sustain loop ends at the sustain point itself.
        Put8(out, env.sustainend >= 0 ? env.sustainend : (env.sustain >= 0 ? env.sustain : 0));
        Put16LE(out, 0);
        Put16LE(out, i < (int)m.fadeouts.size() ? m.fadeouts[i] : 0);
        Put8(out, 0);  // new-note action: cut
        Put8(out, 0);
        Put16LE(out, 0x0100);
        Put8(out, 1);
        Put8(out, 0);
        PutText(out, "old instrument", 26);
        for (int k = 0; k < 6; k++)
            Put8(out, 0);
        // 120 keyboard entries, each pairing a note with sample i + 1, so every note plays the
        // instrument's own sample at its own pitch.
        for (int k = 0; k < 120; k++) {
            Put8(out, k);
            Put8(out, i + 1);
        }
        for (int k = 0; k < 200; k++)
            Put8(out, 0);  // the tracker's own tick table, not read
        // 25 (tick, value) nodes; a tick of 0xFF ends the list.
        for (int k = 0; k < 25; k++) {
            Put8(out, k < count ? env.points[k].first : 0xFF);
            Put8(out, k < count ? env.points[k].second : 0);
        }
        // Both instrument forms take 554 bytes.
        while (out.size() < start + 554)
            Put8(out, 0);
    }
    for (int i = 0; i < insnum && !m.itoldinstruments; i++) {
        Set32LE(out, offsets + 4 * i, (unsigned)out.size());
        const size_t start = out.size();
        PutText(out, "IMPI", 4);
        PutText(out, "", 12);
        Put8(out, 0);
        Put8(out, 0);  // new-note action: cut
        Put8(out, 0);
        Put8(out, 0);
        Put16LE(out, i < (int)m.fadeouts.size() ? m.fadeouts[i] : 0);
        Put8(out, 0);
        Put8(out, 60);
        Put8(out, 128);
        Put8(out, 0x80 | 32);
        Put8(out, 0);
        Put8(out, 0);
        Put16LE(out, 0x0214);
        Put8(out, 1);
        Put8(out, 0);
        PutText(out, "instrument", 26);
        for (int k = 0; k < 6; k++)
            Put8(out, 0);
        for (int k = 0; k < 120; k++) {
            Put8(out, k);
            Put8(out, i + 1);
        }
        const TestEnvelope none;
        // Volume, then an empty pan envelope, then the pitch envelope or an empty one.
        const TestEnvelope* envelopes[3] = {&m.volumeenvelopes[i], &none,
                                            i < (int)m.pitchenvelopes.size() ? &m.pitchenvelopes[i] : &none};
        for (int e = 0; e < 3; e++) {
            const TestEnvelope& env = *envelopes[e];
            const int count = (int)env.points.size();
            // Flags: 1 on, 2 loop, 4 sustain, plus 0x80 on the pitch envelope when `pitchfilter`
            // is set.
            Put8(out, (count ? 1 : 0) | (env.loopstart >= 0 ? 2 : 0) | (env.sustain >= 0 ? 4 : 0)
                          | (e == 2 && m.pitchfilter ? 0x80 : 0));
            Put8(out, count);
            Put8(out, env.loopstart >= 0 ? env.loopstart : 0);
            Put8(out, env.loopend >= 0 ? env.loopend : 0);
            Put8(out, env.sustain >= 0 ? env.sustain : 0);
            Put8(out, env.sustainend >= 0 ? env.sustainend : (env.sustain >= 0 ? env.sustain : 0));
            // 25 nodes: a value byte, then a 16-bit tick.
            for (int k = 0; k < 25; k++) {
                Put8(out, k < count ? env.points[k].second : 0);
                Put16LE(out, k < count ? env.points[k].first : 0);
            }
            Put8(out, 0);
        }
        while (out.size() < start + 554)
            Put8(out, 0);
    }
    std::vector<size_t> sampleat;
    for (int i = 0; i < smpnum; i++) {
        const TestSample& s = m.samples[i];
        Set32LE(out, offsets + 4 * (insnum + i), (unsigned)out.size());
        sampleat.push_back(out.size());
        PutText(out, "IMPS", 4);
        PutText(out, "", 12);
        Put8(out, 0);
        Put8(out, 64);
        // Flags: 1 header, 2 16-bit, 8 compressed, 16 loop, 32 sustain loop.
        Put8(out, 1 | (s.sixteen ? 2 : 0) | (m.itcompress ? 8 : 0) | (s.looplength ? 16 : 0)
                      | (s.sustainlength ? 32 : 0));
        Put8(out, s.volume);
        PutText(out, s.name, 26);
        Put8(out, 1);
        // Without a pan the byte is 32. A set pan is quartered and flagged with 0x80, so 255
        // becomes 0x80 | 63.
        Put8(out, s.pan < 0 ? 32 : 0x80 | (s.pan / 4));
        Put32LE(out, (unsigned)s.data.size());
        Put32LE(out, (unsigned)s.loopstart);
        Put32LE(out, (unsigned)(s.loopstart + s.looplength));
        Put32LE(out, (unsigned)s.rate);
        Put32LE(out, (unsigned)s.sustainstart);
        Put32LE(out, (unsigned)(s.sustainstart + s.sustainlength));
        Put32LE(out, 0);  // data pointer, set below
        Put32LE(out, 0);
    }
    for (int i = 0; i < smpnum; i++) {
        // 0x48 is the data pointer's offset in the sample header: 48 bytes of text and bytes come
        // first, followed by six 32-bit fields.
        Set32LE(out, sampleat[i] + 0x48, (unsigned)out.size());
        const TestSample& s = m.samples[i];
        // Only 8-bit samples are compressed; 16-bit data is written raw even with `itcompress`.
        if (m.itcompress && !s.sixteen) {
            PutITCompressed(out, s);
        } else {
            for (int16_t v : s.data) {
                if (s.sixteen)
                    Put16LE(out, v);
                else
                    Put8(out, v >> 8);
            }
        }
    }
    for (int p = 0; p < patnum; p++) {
        Set32LE(out, offsets + 4 * (insnum + smpnum + p), (unsigned)out.size());
        std::vector<uint8_t> packed;
        const int rows = m.Rows(p);
        for (int row = 0; row < rows; row++) {
            for (int c = 0; c < m.channels; c++) {
                const TestCell& cell = m.patterns[p][(size_t)row * m.channels + c];
                int mask = 0;
                if (cell.note)
                    mask |= 1;
                if (cell.instrument)
                    mask |= 2;
                if (cell.volume >= 0)
                    mask |= 4;
                if (cell.effect || cell.parameter)
                    mask |= 8;
                if (!mask)
                    continue;
                // The channel number + 1, with 128 meaning a mask byte follows. The mask is
                // written for every cell, never reused from the previous one.
                Put8(packed, (c + 1) | 128);
                Put8(packed, mask);
                if (mask & 1)
                    Put8(packed, cell.note == 255 ? 255 : cell.note + 11);
                if (mask & 2)
                    Put8(packed, cell.instrument);
                if (mask & 4)
                    Put8(packed, cell.volume);
                if (mask & 8) {
                    Put8(packed, cell.effect);
                    Put8(packed, cell.parameter);
                }
            }
            Put8(packed, 0);
        }
        // The pattern header holds the packed size, the row count and 4 zero bytes.
        Put16LE(out, (int)packed.size());
        Put16LE(out, rows);
        Put32LE(out, 0);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace SoundTest
