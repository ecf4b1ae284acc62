// Writes small tracker modules for the song tests: one description of a
// song (samples, patterns of note records, orders) and a writer per format.
#pragma once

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
    int effect = 0;
    int parameter = 0;
    bool rawvolume = false;
};

struct TestEnvelope {
    std::vector<std::pair<int, int>> points;  // (tick, value)
    int sustain = -1;
    int loopstart = -1, loopend = -1;
};

struct TestSample {
    std::vector<int16_t> data;  // written as 8-bit (value >> 8) unless sixteen
    bool sixteen = false;
    int volume = 64;
    int finetune = 0;           // MOD 0..15; XM -128..127
    int rate = 8363;            // S3M C-4 / IT C-5 rate
    int relativenote = 0;       // XM
    int loopstart = 0, looplength = 0;  // samples
    int pan = -1;
    std::string name = "sample";
};

struct TestModule {
    int channels = 4;
    int speed = 6;
    int tempo = 125;
    int globalvolume = 64;
    int restart = 0;
    std::vector<int> orders = {0};
    std::vector<std::vector<TestCell>> patterns;  // rows x channels, row-major
    std::vector<int> patternrows;                 // rows per pattern (default 64)
    std::vector<TestSample> samples;
    std::vector<TestEnvelope> volumeenvelopes;    // XM/IT: one per instrument (may be empty)
    std::vector<int> fadeouts;
    bool linear = true;                           // XM frequency table / IT linear slides
    bool itcompress = false;                      // IT: compressed sample data
    std::string name = "test song";

    // A pattern of `rows` empty rows; returns its index.
    int AddPattern(int rows = 64)
    {
        patterns.emplace_back((size_t)rows * channels);
        patternrows.push_back(rows);
        return (int)patterns.size() - 1;
    }
    TestCell& At(int pattern, int row, int channel) { return patterns.at(pattern).at((size_t)row * channels + channel); }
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
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}
inline void PutText(std::vector<uint8_t>& out, const std::string& text, size_t n)
{
    for (size_t i = 0; i < n; i++)
        out.push_back(i < text.size() ? (uint8_t)text[i] : 0);
}
inline void Set16LE(std::vector<uint8_t>& out, size_t at, int v)
{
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
        const int value = s.sixteen ? v : (v >> 8);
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
    for (int i = 0; i < 31; i++) {
        const TestSample* s = i < (int)m.samples.size() ? &m.samples[i] : nullptr;
        PutText(out, s ? s->name : "", 22);
        Put16BE(out, s ? (int)s->data.size() / 2 : 0);
        Put8(out, s ? s->finetune & 15 : 0);
        Put8(out, s ? s->volume : 0);
        Put16BE(out, s ? s->loopstart / 2 : 0);
        Put16BE(out, s ? (s->looplength ? s->looplength / 2 : 1) : 1);
    }
    Put8(out, (int)m.orders.size());
    Put8(out, 127);
    for (int i = 0; i < 128; i++)
        Put8(out, i < (int)m.orders.size() ? m.orders[i] : 0);
    std::string tag;
    if (mark)
        tag = mark;
    else if (m.channels == 4)
        tag = "M.K.";
    else if (m.channels < 10)
        tag = std::to_string(m.channels) + "CHN";
    else
        tag = std::to_string(m.channels) + "CH";
    PutText(out, tag, 4);
    for (const auto& pattern : m.patterns) {
        for (const TestCell& c : pattern) {
            const int period = c.note > 0 && c.note < 200 ? AmigaPeriod(c.note) : 0;
            Put8(out, (c.instrument & 0xF0) | ((period >> 8) & 0x0F));
            Put8(out, period & 0xFF);
            Put8(out, ((c.instrument & 0x0F) << 4) | (c.effect & 0x0F));
            Put8(out, c.parameter);
        }
    }
    for (const TestSample& s : m.samples) {
        TestSample eight = s;
        eight.sixteen = false;
        PutSampleData(out, eight, false);
    }
    return out;
}

}  // namespace SoundTest
