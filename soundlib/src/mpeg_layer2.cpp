// MPEG audio layer II: bit allocation, scale-factor selection and scale
// factors, grouped and plain samples, dequantisation and the synthesis of
// three time slots per granule. The work areas live in each decoder state,
// so that two layer II decoders may run at the same time.
#include "soundlib/src/mpeg_decoder.h"

#include <cmath>
#include <cstring>

namespace {

// Quantisation classes: levels, bits of a code, grouped (three samples in
// one code).
const int kLevels[17] = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Classes 0, 1 and 3 read one code word for three samples (5, 7 and 10 bits, since 3^3 = 27 ≤ 32,
// 5^3 = 125 ≤ 128 and 9^3 = 729 ≤ 1024). Every other class reads one code of its width per sample;
// for example, class 2 takes 3 bits for its 7 levels.
const int kClassBits[17] = {5, 7, 3, 10, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const bool kGrouped[17] = {true, true, false, true, false, false, false, false, false,
                           false, false, false, false, false, false, false, false};

// A run of subbands that share an allocation field width and the classes
// its values select (value 0: no allocation).
struct AllocationRun {
    int subbands;
    int bits;
    // Looked up with the allocation value minus one, so value 1 selects classes[0]. A field of
    // `bits` width reaches at most index 2^bits - 2, so a 3-bit run uses only its first 7 entries.
    signed char classes[15];
};

// Each table lists runs from subband 0 upwards and ends with a zero run, where
// MPEG_BuildLayer2Tables stops. The run sizes add up to kLimits; for example, 3 + 8 + 12 + 4 = 27
// here.
const AllocationRun kTableA[] = {
    {3, 4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
    {12, 3, {0, 1, 2, 3, 4, 5, 16}},
    {4, 2, {0, 1, 16}},
    {0, 0, {}},
};
const AllocationRun kTableB[] = {
    {3, 4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    {8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
    {12, 3, {0, 1, 2, 3, 4, 5, 16}},
    {7, 2, {0, 1, 16}},
    {0, 0, {}},
};
const AllocationRun kTableC[] = {
    {2, 4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {6, 3, {0, 1, 3, 4, 5, 6, 7}},
    {0, 0, {}},
};
const AllocationRun kTableD[] = {
    {2, 4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {10, 3, {0, 1, 3, 4, 5, 6, 7}},
    {0, 0, {}},
};
const AllocationRun kTableLsf[] = {
    {4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {7, 3, {0, 1, 3, 4, 5, 6, 7}},
    {19, 2, {0, 1, 3}},
    {0, 0, {}},
};
// Indexed by SNDX_MPEG_HEADER::table: 0 to 3 come from kSelect for MPEG-1, and 4 serves every LSF
// stream.
const AllocationRun* const kTables[5] = {kTableA, kTableB, kTableC, kTableD, kTableLsf};
// Subbands each table codes, the sum of its runs; MPEG_Layer2Select copies the entry to sblimit,
// e.g. 8 for table 2 (2 + 6).
const int kLimits[5] = {27, 30, 8, 12, 30};

// MPEG-1 table by rate (44100, 48000, 32000), stereo or mono, bitrate index.
const unsigned char kSelect[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};

// Per table and subband: the allocation field width and the classes.
struct SubbandAllocation {
    int bits;
    const signed char* classes;
};
// Filled by MPEG_BuildLayer2Tables, which spreads each run over its subbands. Subbands past a
// table's limit keep width 0 and null classes; the decoder never reaches them, since it stops at
// sblimit.
SubbandAllocation g_allocation[5][32];
// Scale factor index i gives 2^(1 - i/3). Index 3 gives 1.0, each further three halve it, and
// index 63 gives 0.
float g_scale[64];
// (2c - (n - 1)) / n for the classes' codes, by class.
float g_step[17];
// With g_step (2/n), a code c becomes c * 2/n - (n - 1)/n. For example, with 3 levels the codes 0,
// 1 and 2 give -2/3, 0 and 2/3.
float g_offset[17];
// The three codes of every grouped code word (by its class: 3, 5 or 9
// levels), so that no code needs a division.
unsigned char g_split3[32][3];
unsigned char g_split5[128][3];
unsigned char g_split9[1024][3];
// Indexed by class: the grouped classes 0, 1 and 3 land on the 3-, 5- and 9-level tables. Slot 2
// is never used, because class 2 is not grouped.
const unsigned char (*const kSplits[4])[3] = {g_split3, g_split5, nullptr, g_split9};

// Splits each word w into base-`levels` digits, lowest first; with 3 levels, word 5 gives 2, 1, 0.
void FillSplit(unsigned char (*split)[3], int words, unsigned levels)
{
    for (int w = 0; w < words; w++) {
        unsigned code = (unsigned)w;
        for (int t = 0; t < 3; t++) {
            split[w][t] = (unsigned char)(code % levels);
            code /= levels;
        }
    }
}

// Big-endian bit reader over the body, with limit in bits. Running past the limit sets pos one
// beyond it, so this and every later Get gives 0 and Overrun stays true.
struct Reader {
    const unsigned char* data;
    int pos;
    int limit;

    unsigned Get(int bits)
    {
        if (bits <= 0)
            return 0;
        // A read that would cross the limit consumes nothing and gives 0.
        if (pos + bits > limit) {
            pos = limit + 1;
            return 0;
        }
        const unsigned char* p = data + (pos >> 3);
        const unsigned word = ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
        pos += bits;
        // The four bytes from the current byte hold any field of up to 25 bits. The left shift by
        // the bit offset drops bits already read, and the right shift keeps the top `bits`.
        return (word << ((pos - bits) & 7)) >> (32 - bits);
    }
    bool Overrun() const { return pos > limit; }
};

}  // namespace

// Called once from MPEG_BuildTables before any layer II frame is decoded; the tables are only read
// afterwards.
void MPEG_BuildLayer2Tables()
{
    for (int t = 0; t < 5; t++) {
        int sb = 0;
        for (const AllocationRun* run = kTables[t]; run->subbands; run++)
            for (int i = 0; i < run->subbands; i++, sb++)
                g_allocation[t][sb] = {run->bits, run->classes};
    }
    for (int i = 0; i < 64; i++)
        g_scale[i] = i < 63 ? (float)pow(2.0, 1.0 - i / 3.0) : 0.0f;
    FillSplit(g_split3, 32, 3);
    FillSplit(g_split5, 128, 5);
    FillSplit(g_split9, 1024, 9);
    for (int c = 0; c < 17; c++) {
        g_step[c] = 2.0f / (float)kLevels[c];
        g_offset[c] = -(float)(kLevels[c] - 1) / (float)kLevels[c];
    }
}

void MPEG_Layer2Select(SNDX_MPEG_HEADER* header, int bitrate)
{
    (void)bitrate;
    int table;
    if (header->lsf)
        table = 4;
    else
        table = kSelect[header->rateindex % 3][header->channels == 1 ? 1 : 0][header->bitrateindex];
    header->table = table;
    header->sblimit = kLimits[table];
    // Joint stereo codes 4, 8, 12 or 16 subbands per channel for mode extension 0 to 3. The bound
    // never passes sblimit; for example, table 2 (8 subbands) with extension 3 keeps 8.
    header->jsbound = header->mode == 1 ? header->modeext * 4 + 4 : header->sblimit;
    if (header->jsbound > header->sblimit)
        header->jsbound = header->sblimit;
}

int MPEG_DecodeLayer2(SNDX_MPEG_STATE* s, const unsigned char* body, int bodybytes, short* output)
{
    const SNDX_MPEG_HEADER& h = s->header;
    const int channels = h.channels;
    const int sblimit = h.sblimit;
    const int bound = h.jsbound;
    // h.table, h.sblimit and h.jsbound must come from MPEG_Layer2Select for this header.
    const SubbandAllocation* allocation = g_allocation[h.table];
    Reader r = {body, 0, bodybytes * 8};

    // Allocation fields come subband by subband, with the channels interleaved below the bound.
    // Above it one field is read and copied to channel 1, which therefore also reads scale factors
    // there.
    for (int sb = 0; sb < sblimit; sb++) {
        const int bits = allocation[sb].bits;
        if (sb < bound) {
            for (int ch = 0; ch < channels; ch++)
                s->allocation[ch][sb] = (unsigned char)r.Get(bits);
        } else {
            s->allocation[0][sb] = (unsigned char)r.Get(bits);
            s->allocation[1][sb] = s->allocation[0][sb];
        }
    }
    // Selection info (2 bits) is read only for allocated subbands; unallocated entries are never
    // read later.
    unsigned char scfsi[2][32];
    for (int sb = 0; sb < sblimit; sb++)
        for (int ch = 0; ch < channels; ch++)
            if (s->allocation[ch][sb])
                scfsi[ch][sb] = (unsigned char)r.Get(2);
    for (int sb = 0; sb < sblimit; sb++) {
        for (int ch = 0; ch < channels; ch++) {
            if (!s->allocation[ch][sb])
                continue;
            unsigned char* f = s->scfindex[ch][sb];
            // Which of the three parts share a scale factor: 0 none, 1 the first two, 2 all three,
            // 3 the last two.
            switch (scfsi[ch][sb]) {
            case 0:
                f[0] = (unsigned char)r.Get(6);
                f[1] = (unsigned char)r.Get(6);
                f[2] = (unsigned char)r.Get(6);
                break;
            case 1:
                f[0] = f[1] = (unsigned char)r.Get(6);
                f[2] = (unsigned char)r.Get(6);
                break;
            case 2:
                f[0] = f[1] = f[2] = (unsigned char)r.Get(6);
                break;
            default:
                f[0] = (unsigned char)r.Get(6);
                f[1] = f[2] = (unsigned char)r.Get(6);
                break;
            }
        }
    }
    // Broken allocation or scale factors silence the whole frame without running the synthesis.
    // The answer is still the full 1152 samples per channel.
    if (r.Overrun()) {
        memset(output, 0, (size_t)1152 * 2 * channels);
        return 1152 * 2 * channels;
    }

    // What each allocated subband reads, and its three scales.
    struct Plan {
        int bits;
        const unsigned char (*split)[3];
        float step;
        float offset;
    } plans[2][32];
    float scales[2][32][3];
    for (int sb = 0; sb < sblimit; sb++) {
        for (int ch = 0; ch < channels; ch++) {
            const int value = s->allocation[ch][sb];
            if (!value)
                continue;
            // Allocation value v selects class classes[v - 1]; the cap at 14 keeps the index
            // inside the 15 entries.
            const int cls = allocation[sb].classes[value - 1 < 15 ? value - 1 : 14];
            Plan& p = plans[ch][sb];
            p.bits = kClassBits[cls];
            p.split = kGrouped[cls] ? kSplits[cls] : nullptr;
            p.step = g_step[cls];
            p.offset = g_offset[cls];
            for (int part = 0; part < 3; part++)
                scales[ch][sb][part] = g_scale[s->scfindex[ch][sb][part] & 63];
        }
    }
    // Subbands above the limit stay silent.
    for (int ch = 0; ch < channels; ch++)
        for (int t = 0; t < 3; t++)
            for (int sb = sblimit; sb < 32; sb++)
                s->fraction[ch][t][sb] = 0.0f;

    // Twelve granules of three time slots make the 1152 samples per channel. Granules 0-3 use each
    // subband's first scale factor, 4-7 the second and 8-11 the third (part = gr / 4).
    for (int gr = 0; gr < 12; gr++) {
        const int part = gr >> 2;
        for (int sb = 0; sb < sblimit; sb++) {
            const bool shared = sb >= bound;
            // Above the bound, only channel 0's pass reads codes; its values are written to every
            // channel.
            for (int ch = 0; ch < (shared ? 1 : channels); ch++) {
                if (!s->allocation[ch][sb]) {
                    for (int c = ch; c < (shared ? channels : ch + 1); c++)
                        for (int t = 0; t < 3; t++)
                            s->fraction[c][t][sb] = 0.0f;
                    continue;
                }
                const Plan& p = plans[ch][sb];
                int codes[3];
                if (p.split) {
                    // One grouped word yields the three samples' codes through the split table;
                    // for example, class 1 reads 7 bits for a 5-level triple.
                    const unsigned char* split = p.split[r.Get(p.bits)];
                    for (int t = 0; t < 3; t++)
                        codes[t] = split[t];
                } else {
                    for (int t = 0; t < 3; t++)
                        codes[t] = (int)r.Get(p.bits);
                }
                for (int t = 0; t < 3; t++) {
                    const float fraction = codes[t] * p.step + p.offset;
                    // Above the joint-stereo bound both channels share the
                    // samples, each with its own scale factors.
                    for (int c = ch; c < (shared ? channels : ch + 1); c++)
                        s->fraction[c][t][sb] = fraction * scales[c][sb][part];
                }
            }
        }
        // A granule that ran out of bits is silenced but still synthesised, so the output keeps
        // its length and the filter history moves on.
        if (r.Overrun()) {
            for (int ch = 0; ch < channels; ch++)
                for (int t = 0; t < 3; t++)
                    memset(s->fraction[ch][t], 0, sizeof(s->fraction[ch][t]));
        }
        for (int t = 0; t < 3; t++) {
            const float* slots[2] = {s->fraction[0][t], s->fraction[1][t]};
            // Each time slot writes 32 interleaved samples per channel, at (gr * 3 + t) * 32 *
            // channels samples from the start.
            MPEG_Synthesize(s, slots, channels, output + (gr * 3 + t) * 32 * channels);
        }
    }
    // Bytes written: 1152 samples of 2 bytes per channel, e.g. 4608 for stereo.
    return 1152 * 2 * channels;
}
