// MPEG audio layer III: side information, the bit reservoir, scale factors,
// Huffman decoding, requantisation, mid/side and intensity stereo, the
// anti-alias butterflies, the hybrid filter (IMDCT and overlap-add) and the
// hand-over to the polyphase synthesis. The Huffman pairs are read from one
// 64-bit load each, most of them by a single look-up of 8 bits that gives
// both signed values; on x86 the anti-alias butterflies and the hand-over run
// on SSE vectors, the long-block IMDCT on AVX where the processor has it.
#include "soundlib/src/mpeg_decoder.h"
#include "soundlib/src/mpeg_tables.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#if defined(__SSE2__) || (defined(__x86_64__) && defined(__GNUC__))
#include <immintrin.h>
#endif
#include <vector>

// Built and switched by MPEG_BuildTables and applyAvx below.
void MPEG_BuildSynthesisTables();
void MPEG_SetSynthesisAvx(bool on);
void MPEG_BuildLayer2Tables();

namespace {

// Scale-factor band boundaries per rate index: 23 long, 14 short.
const short kBandsLong[9][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
};
// 14 boundaries of 13 short bands in the lines of one window, so 192 x 3 windows = 576. Code that
// counts lines of all windows multiplies these by 3.
const short kBandsShort[9][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192},
};

// Added to long-band scale factors 0 to 21 when preflag is set, as Requantise does.
const unsigned char kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
// Scale factor widths by sfcompress: row 0 for long bands 0-10 and short bands 0-5, row 1 for the
// rest. For example, sfcompress 9 gives 2 and 2 bits.
const unsigned char kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// LSF: scale factors per partition, [table][long, short, mixed][partition].
const unsigned char kLsfPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},  {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// Huffman decoding tables: a root table indexed by the next bits, whose
// entries are leaves (value << 8 | bits used) or links to sub-tables
// (-(offset << 5 | bits) - 1).
struct HuffTable {
    // root indexes g_huff, or is -1 for a book without codes, and bits is the root's width (at
    // most 8). Links inside are offsets from the table holding them, so the tables survive g_huff
    // growing.
    int root;   // offset in g_huff
    int bits;
    int linbits;
};
// Every root table and sub-table of every codebook, appended by BuildHuff. Indices are kept rather
// than pointers, because resizing moves the storage.
std::vector<int> g_huff;
HuffTable g_books[32];
// Per table: the pairs whose code and signs fit in the next 8 bits, by
// those bits: the signed values (bits 8-15 and 16-23) and the bits taken
// (low 8; 0: not here, decode the long way).
int g_quick[32][256];
// Count1 quadruple table A; table B needs none, since ReadSpectrum inverts 4 raw bits.
HuffTable g_count1a;

// Exponents in quarter steps that Gain covers; anything outside is clamped. For example,
// globalgain 255 gives 45 before scale factors and subgain lower it.
constexpr int GAIN_MIN = -420;
constexpr int GAIN_MAX = 64;
float g_gain[GAIN_MAX - GAIN_MIN + 1];  // 2^(q/4)
// |i|^(4/3) for i up to 8206: a big value of 15 plus a linbits field of at most 13 bits (8191).
float g_pow43[8207];
float g_aliasCs[8];
float g_aliasCa[8];
float g_imdct18[18][18];   // DCT-IV of the long blocks, [k][n]
// alignas(32) with 24 floats (96 bytes) per row keeps every row start 32-byte aligned for
// _mm256_load_ps. The 6 extra columns stay zero, as a global.
alignas(32) float g_imdct24[18][24];  // the same, rows padded with zeros
// Read once per Hybrid call with relaxed order; it only picks between two routines that give the
// same samples.
std::atomic<bool> g_avx(false);
float g_imdct6[6][12];     // short blocks, [k][i]
// Type 0 normal, 1 start (long slope, flat, short slope, zeros) and 3 stop (its mirror); type 2
// holds only the 12-point short window.
float g_window[4][36];     // long windows by block type (2: short window in 0..11)
// Position p gives left sin/(sin+cos) and right cos/(sin+cos) at p * 15 degrees. p 0 puts
// everything right, and p 3 splits 0.5 / 0.5; 7 has no entry.
float g_isRatio[7][2];     // MPEG-1 intensity positions: left, right
// By intensity scale (sfcompress bit 0): odd p lowers left by io^((p+1)/2), even non-zero p lowers
// right by io^(p/2), and p 0 keeps both. io is 2^-0.25 or sqrt(0.5); for example, scale 1, p 3
// gives left 0.5.
float g_lsfRatio[2][32][2];

struct Code {
    int value;
    unsigned code;
    int length;
};

// Builds one table for the codes' bits after the first `depth` and answers its index. The width is
// the longest remaining code, capped at 8 bits at the root and 4 below. Shorter codes fill every
// entry they prefix; for example, 3 remaining bits fill 32 entries of an 8-bit table. Longer codes
// are grouped by their first `bits` bits into sub-tables built recursively.
int BuildHuff(const std::vector<Code>& codes, int depth, int* bitsout)
{
    int longest = 0;
    for (const Code& c : codes)
        if (c.length - depth > longest)
            longest = c.length - depth;
    const int widest = depth == 0 ? 8 : 4;
    const int bits = longest < widest ? longest : widest;
    const int base = (int)g_huff.size();
    g_huff.resize((size_t)(base + (1 << bits)), 0);
    // One group per entry of the widest (8-bit) table.
    std::vector<Code> groups[1 << 8];
    for (const Code& c : codes) {
        const int rest = c.length - depth;
        // Only the bits below this depth; the ones above are the path that led here.
        const unsigned suffix = c.code & ((1u << rest) - 1);
        if (rest <= bits) {
            const int first = (int)(suffix << (bits - rest));
            for (int i = 0; i < (1 << (bits - rest)); i++)
                g_huff[(size_t)(base + first + i)] = (c.value << 8) | rest;
        } else {
            groups[suffix >> (rest - bits)].push_back(c);
        }
    }
    for (int i = 0; i < (1 << bits); i++) {
        if (groups[i].empty())
            continue;
        int subbits = 0;
        const int sub = BuildHuff(groups[i], depth + bits, &subbits);
        // The link holds the sub-table's offset from this table (shifted left 5) and its width
        // (low 5). It is stored negative so leaves stay non-negative; DecodeTop recovers it as -e
        // - 1.
        g_huff[(size_t)(base + i)] = -(((sub - base) << 5) | subbits) - 1;
    }
    *bitsout = bits;
    return base;
}

// entries pack a code's length in the top 8 bits and the code in the low 24. For pairs, entry i
// stands for x = i / size and y = i % size, stored as x << 4 | y.
HuffTable MakeTable(const unsigned* entries, int count, bool pairs, int size)
{
    std::vector<Code> codes;
    for (int i = 0; i < count; i++) {
        Code c;
        c.value = pairs ? (((i / size) << 4) | (i % size)) : i;
        c.length = (int)(entries[i] >> 24);
        c.code = entries[i] & 0xFFFFFF;
        codes.push_back(c);
    }
    HuffTable table;
    table.root = BuildHuff(codes, 0, &table.bits);
    table.linbits = 0;
    return table;
}

void FillQuick(int t);

// Fills every layer III table; runs once under MPEG_BuildTables' call_once.
void BuildLayer3Tables()
{
    g_huff.reserve(40000);
    for (int t = 0; t < 32; t++) {
        const MPEG_CODEBOOK& book = MPEG_CodeBooks[t];
        if (!book.codes) {
            g_books[t].root = -1;
            continue;
        }
        // Books pointing at the same codes share one decoding table. Only linbits differs per
        // book, so it is written after the copy and before FillQuick reads it.
        bool shared = false;
        for (int u = 0; u < t; u++) {
            if (MPEG_CodeBooks[u].codes == book.codes) {
                g_books[t] = g_books[u];
                shared = true;
                break;
            }
        }
        if (!shared)
            g_books[t] = MakeTable(book.codes, book.size * book.size, true, book.size);
        g_books[t].linbits = book.linbits;
        FillQuick(t);
    }
    g_count1a = MakeTable(MPEG_Count1A, 16, false, 0);

    // g_gain[q + 420] = 2^(q/4).
    for (int q = GAIN_MIN; q <= GAIN_MAX; q++)
        g_gain[q - GAIN_MIN] = (float)pow(2.0, q / 4.0);
    for (int i = 0; i < 8207; i++)
        g_pow43[i] = (float)pow((double)i, 4.0 / 3.0);
    for (int i = 0; i < 8; i++) {
        const double s = sqrt(1.0 + kAliasC[i] * kAliasC[i]);
        g_aliasCs[i] = (float)(1.0 / s);
        g_aliasCa[i] = (float)(kAliasC[i] / s);
    }
    // DCT-IV kernel of the 18 long-block lines, cos(pi/72 (2n+1)(2k+1)); g_imdct24 gets the same
    // values in its first 18 columns.
    for (int n = 0; n < 18; n++)
        for (int k = 0; k < 18; k++)
            g_imdct18[k][n] = g_imdct24[k][n] = (float)cos(M_PI / 72.0 * (2 * n + 1) * (2 * k + 1));
    // 12-point IMDCT kernel of the short windows: cos(pi/24 (2i + 1 + 6)(2k + 1)).
    for (int i = 0; i < 12; i++)
        for (int k = 0; k < 6; k++)
            g_imdct6[k][i] = (float)cos(M_PI / 24.0 * (2 * i + 7) * (2 * k + 1));
    for (int i = 0; i < 36; i++) {
        const double longwin = sin(M_PI / 36.0 * (i + 0.5));
        g_window[0][i] = (float)longwin;
        g_window[1][i] = (float)(i < 18 ? longwin : i < 24 ? 1.0 : i < 30 ? sin(M_PI / 12.0 * (i - 18 + 0.5)) : 0.0);
        g_window[3][i] = (float)(i < 6 ? 0.0 : i < 12 ? sin(M_PI / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longwin);
        g_window[2][i] = i < 12 ? (float)sin(M_PI / 12.0 * (i + 0.5)) : 0.0f;
    }
    for (int p = 0; p < 7; p++) {
        const double angle = p * M_PI / 12.0;
        const double s = sin(angle);
        const double c = cos(angle);
        g_isRatio[p][0] = (float)(s / (s + c));
        g_isRatio[p][1] = (float)(c / (s + c));
    }
    for (int scale = 0; scale < 2; scale++) {
        const double io = scale ? sqrt(0.5) : pow(2.0, -0.25);
        for (int p = 0; p < 32; p++) {
            double l = 1.0;
            double r = 1.0;
            if (p & 1)
                l = pow(io, (p + 1) / 2);
            else if (p)
                r = pow(io, p / 2);
            g_lsfRatio[scale][p][0] = (float)l;
            g_lsfRatio[scale][p][1] = (float)r;
        }
    }
}

// ---------------------------------------------------------------------------
// Bits

inline unsigned Peek(const unsigned char* data, int pos, int bits)
{
    // Big-endian read of 1 to 25 bits at bit `pos`; a width of 0 would shift by 32, which Get
    // keeps out.
    const unsigned char* p = data + (pos >> 3);
    const unsigned word = ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
    return (word << (pos & 7)) >> (32 - bits);
}

inline unsigned Get(const unsigned char* data, int& pos, int bits)
{
    // Zero-width fields, such as scale factors of slen 0, read nothing and give 0.
    if (bits <= 0)
        return 0;
    const unsigned value = Peek(data, pos, bits);
    pos += bits;
    return value;
}

// ---------------------------------------------------------------------------
// Side information

int SideInfoBytes(const SNDX_MPEG_HEADER& h)
{
    // Side information bytes after the header: LSF 9 mono / 17 stereo, MPEG-1 17 / 32.
    if (h.lsf)
        return h.channels == 1 ? 9 : 17;
    return h.channels == 1 ? 17 : 32;
}

// Fills scfsi and the granule records from the side information. Answers false for more than 288
// big-value pairs (576 lines) or a window-switched block of type 0.
bool ReadSideInfo(SNDX_MPEG_STATE* s, const unsigned char* data, int* maindatabegin)
{
    const SNDX_MPEG_HEADER& h = s->header;
    int pos = 0;
    const int channels = h.channels;
    const int granules = h.lsf ? 1 : 2;
    if (h.lsf) {
        *maindatabegin = (int)Get(data, pos, 8);
        // Private bits, skipped.
        pos += channels == 1 ? 1 : 2;
    } else {
        *maindatabegin = (int)Get(data, pos, 9);
        // Private bits, skipped; then 4 scfsi flags per channel.
        pos += channels == 1 ? 5 : 3;
        for (int ch = 0; ch < channels; ch++)
            for (int b = 0; b < 4; b++)
                s->scfsi[ch][b] = (int)Get(data, pos, 1);
    }
    const short* longbands = kBandsLong[h.rateindex];
    for (int gr = 0; gr < granules; gr++) {
        for (int ch = 0; ch < channels; ch++) {
            MPEG_GRANULE& g = s->granule[gr][ch];
            g.part23 = (int)Get(data, pos, 12);
            g.bigvalues = (int)Get(data, pos, 9);
            g.globalgain = (int)Get(data, pos, 8);
            g.sfcompress = (int)Get(data, pos, h.lsf ? 9 : 4);
            g.winswitch = (int)Get(data, pos, 1);
            if (g.bigvalues > 288)
                return false;
            int region0;
            int region1;
            if (g.winswitch) {
                g.blocktype = (int)Get(data, pos, 2);
                g.mixed = (int)Get(data, pos, 1);
                g.table[0] = (int)Get(data, pos, 5);
                g.table[1] = (int)Get(data, pos, 5);
                g.table[2] = 0;
                for (int w = 0; w < 3; w++)
                    g.subgain[w] = (int)Get(data, pos, 3);
                if (g.blocktype == 0)
                    return false;
                // Window-switched long blocks (types 1 and 3) split at long band 7 + 1 = 8, and
                // region 2 starts at band 7 + 13 + 2 = 22, the end.
                region0 = 7;
                region1 = 13;
            } else {
                g.blocktype = 0;
                g.mixed = 0;
                for (int r = 0; r < 3; r++)
                    g.table[r] = (int)Get(data, pos, 5);
                g.subgain[0] = g.subgain[1] = g.subgain[2] = 0;
                region0 = (int)Get(data, pos, 4);
                region1 = (int)Get(data, pos, 3);
            }
            if (g.winswitch && g.blocktype == 2) {
                // The first three short bands (36 lines; 72 at 8000 Hz).
                g.region1 = 3 * kBandsShort[h.rateindex][3];
                g.region2 = 576;
            } else {
                const int r1 = region0 + 1 < 22 ? region0 + 1 : 22;
                const int r2 = region0 + region1 + 2 < 22 ? region0 + region1 + 2 : 22;
                g.region1 = longbands[r1];
                g.region2 = longbands[r2];
            }
            // LSF has no preflag field; ReadScaleFactorsLsf sets it from sfcompress.
            g.preflag = h.lsf ? 0 : (int)Get(data, pos, 1);
            g.sfscale = (int)Get(data, pos, 1);
            g.count1table = (int)Get(data, pos, 1);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scale factors. Long bands go to sf[0..21], short ones to sf[22 + 3 * band + window]
// (bands 0..12, 39 values); `limit` holds the LSF illegal intensity position.

constexpr int SHORTBASE = 22;

// MPEG-1 scale factors into sf. With scfsi, a granule-1 group is not read and keeps granule 0's
// values, because sf is the state's scalefac array, which persists between granules.
void ReadScaleFactors1(SNDX_MPEG_STATE* s, const unsigned char* data, int& pos, int gr, int ch, int* sf)
{
    const MPEG_GRANULE& g = s->granule[gr][ch];
    const int slen1 = kSlen[0][g.sfcompress];
    const int slen2 = kSlen[1][g.sfcompress];
    if (g.winswitch && g.blocktype == 2) {
        int band = 0;
        // Mixed blocks: 8 long bands, then short bands from 3 on, all below short band 6 with
        // slen1.
        if (g.mixed) {
            for (; band < 8; band++)
                sf[band] = (int)Get(data, pos, slen1);
            band = 3;
        }
        for (; band < 12; band++)
            for (int w = 0; w < 3; w++)
                sf[SHORTBASE + band * 3 + w] = (int)Get(data, pos, band < 6 ? slen1 : slen2);
        // Short band 12 has no coded factors: they are 0.
        for (int w = 0; w < 3; w++)
            sf[SHORTBASE + 36 + w] = 0;
        return;
    }
    static const int kGroups[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; group++) {
        const bool reuse = gr == 1 && s->scfsi[ch][group];
        for (int band = kGroups[group]; band < kGroups[group + 1]; band++)
            if (!reuse)
                sf[band] = (int)Get(data, pos, group < 2 ? slen1 : slen2);
    }
    // Long band 21 has no coded factor.
    sf[21] = 0;
}

// sfcompress picks four slen widths and one of six partition tables; the right channel under
// intensity stereo uses the halved value and tables 3-5. limit receives each field's largest
// value, which Stereo treats as the illegal position.
void ReadScaleFactorsLsf(SNDX_MPEG_STATE* s, const unsigned char* data, int& pos, int ch, int* sf, int* limit)
{
    const MPEG_GRANULE& g = s->granule[0][ch];
    const bool intensityright = ch == 1 && s->header.mode == 1 && (s->header.modeext & 1);
    int slen[4] = {0, 0, 0, 0};
    int table;
    int preflag = 0;
    if (!intensityright) {
        int c = g.sfcompress;
        if (c < 400) {
            // For example, sfcompress 100: 100 >> 4 = 6 gives slen 1 and 1, 100 & 15 = 4 gives 1,
            // and 100 & 3 gives 0.
            slen[0] = (c >> 4) / 5;
            slen[1] = (c >> 4) % 5;
            slen[2] = (c & 15) >> 2;
            slen[3] = c & 3;
            table = 0;
        } else if (c < 500) {
            c -= 400;
            slen[0] = (c >> 2) / 5;
            slen[1] = (c >> 2) % 5;
            slen[2] = c & 3;
            table = 1;
        } else {
            c -= 500;
            slen[0] = c / 3;
            slen[1] = c % 3;
            preflag = 1;
            table = 2;
        }
    } else {
        // Bit 0 is the intensity scale that Stereo reads; the rest is split here.
        int c = g.sfcompress >> 1;
        if (c < 180) {
            slen[0] = c / 36;
            slen[1] = (c % 36) / 6;
            slen[2] = (c % 36) % 6;
            table = 3;
        } else if (c < 244) {
            c -= 180;
            slen[0] = (c & 63) >> 4;
            slen[1] = (c & 15) >> 2;
            slen[2] = c & 3;
            table = 4;
        } else {
            c -= 244;
            slen[0] = c / 3;
            slen[1] = c % 3;
            table = 5;
        }
    }
    // Written into the granule record so Requantise adds the pretab for table 2 only.
    s->granule[0][ch].preflag = preflag;
    const int kind = (g.winswitch && g.blocktype == 2) ? (g.mixed ? 2 : 1) : 0;
    int slot = 0;
    for (int part = 0; part < 4; part++) {
        const int count = kLsfPartitions[table][kind][part];
        for (int i = 0; i < count; i++, slot++) {
            int index;
            if (kind == 0)
                index = slot;
            else if (kind == 1)
                index = SHORTBASE + slot;
            else
                index = slot < 6 ? slot : SHORTBASE + 9 + (slot - 6);
            if (index >= SHORTBASE + 39)
                continue;
            sf[index] = (int)Get(data, pos, slen[part]);
            // For example, 7 for a 3-bit field, or 0 for a zero-width one.
            limit[index] = (1 << slen[part]) - 1;
        }
    }
    // Bands past the coded ones.
    if (kind == 0) {
        // Limit 0 matches factor 0, so intensity leaves these uncoded bands as they are.
        for (int band = slot; band < 22; band++) {
            sf[band] = 0;
            limit[band] = 0;
        }
    } else {
        const int first = kind == 1 ? SHORTBASE + slot : SHORTBASE + 9 + (slot - 6);
        for (int index = first; index < SHORTBASE + 39; index++) {
            sf[index] = 0;
            limit[index] = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Huffman decoding into quantised values; answers the line after the last
// non-zero one, or -1 when the data is broken.

// 64 bits from `p`, the first byte highest. The bodies have zeroed padding
// after them, so that this may read past the main data.
inline uint64_t Load64(const unsigned char* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return __builtin_bswap64(v);
}

// A Huffman code at the top of `w` (at least 19 valid bits): its value;
// `w` and `used` move past it.
inline int DecodeTop(const int* t, int bits, uint64_t& w, int& used)
{
    // A leaf consumes its code's bits and gives the value. A link consumes this level's whole
    // width and continues in the sub-table at the stored offset from this table.
    for (;;) {
        const int e = t[(unsigned)(w >> (64 - bits))];
        if (e >= 0) {
            w <<= e & 0xFF;
            used += e & 0xFF;
            return e >> 8;
        }
        w <<= bits;
        used += bits;
        const int link = -e - 1;
        t += link >> 5;
        bits = link & 31;
    }
}

// A value's linbits and sign from the top of `w`.
inline int Finish(int x, int linbits, uint64_t& w, int& used)
{
    // 15 with linbits is an escape that adds the next linbits bits; for example, 4 linbits of 0101
    // make 20. Only non-zero values carry a sign bit, where 1 means negative.
    if (x == 15 && linbits) {
        x += (int)(w >> (64 - linbits));
        w <<= linbits;
        used += linbits;
    }
    if (x) {
        if (w >> 63)
            x = -x;
        w <<= 1;
        used++;
    }
    return x;
}

// Decodes each 8-bit pattern followed by zero bits, and packs an entry where the code and its
// signs fit in the 8 bits. A hit uses at least one bit, so 0 is free to mean a miss. With linbits,
// pairs holding 15 are left out, since their extra bits follow.
void FillQuick(int t)
{
    const HuffTable& table = g_books[t];
    for (int bits = 0; bits < 256; bits++) {
        g_quick[t][bits] = 0;
        if (table.root < 0)
            continue;
        uint64_t w = (uint64_t)bits << 56;
        int used = 0;
        const int v = DecodeTop(g_huff.data() + table.root, table.bits, w, used);
        int x = v >> 4;
        int y = v & 15;
        if (table.linbits && (x == 15 || y == 15))
            continue;
        // A code needing more than the 8 bits has read the zeros after them, so it also fails this
        // count.
        if (used + (x != 0) + (y != 0) > 8)
            continue;
        x = Finish(x, 0, w, used);
        y = Finish(y, 0, w, used);
        g_quick[t][bits] = (int)((unsigned)(unsigned char)(signed char)x << 8 | (unsigned)(unsigned char)(signed char)y << 16
                                 | (unsigned)used);
    }
}

int ReadSpectrum(const MPEG_GRANULE& g, const unsigned char* data, int& pos, int end, int* q)
{
    const int bigend = g.bigvalues * 2;
    int i = 0;
    for (int region = 0; region < 3 && i < bigend; region++) {
        const int regionend = region == 0 ? g.region1 : region == 1 ? g.region2 : 576;
        const int stop = regionend < bigend ? regionend : bigend;
        const HuffTable& table = g_books[g.table[region]];
        // Books without codes give zero lines.
        if (table.root < 0) {
            for (; i < stop; i++)
                q[i] = 0;
            continue;
        }
        // Locals: the stores to q could otherwise alias the table record.
        const int linbits = table.linbits;
        const int rootbits = table.bits;
        const int* root = g_huff.data() + table.root;
        const int* quick = g_quick[g.table[region]];
        // One load of 57 bits or more holds a pair: a code of at most 19
        // bits, two linbits fields of at most 13 and two signs.
        for (; i < stop; i += 2) {
            // A pair may start at most at `end`; one running past it is caught after the loop.
            if (pos > end)
                return -1;
            uint64_t w = Load64(data + (pos >> 3)) << (pos & 7);
            const int hit = quick[w >> 56];
            if (hit) {
                // The casts sign-extend the stored bytes.
                q[i] = (signed char)(hit >> 8);
                q[i + 1] = (signed char)(hit >> 16);
                pos += hit & 0xFF;
                continue;
            }
            int used = 0;
            const int v = DecodeTop(root, rootbits, w, used);
            q[i] = Finish(v >> 4, linbits, w, used);
            q[i + 1] = Finish(v & 15, linbits, w, used);
            pos += used;
        }
    }
    if (pos > end)
        return -1;
    int last = i;
    const int* count1 = g_huff.data() + g_count1a.root;
    while (i + 4 <= 576 && pos < end) {
        uint64_t w = Load64(data + (pos >> 3)) << (pos & 7);
        int used = 0;
        int v;
        if (g.count1table) {
            // Table B: 4 bits per quadruple, inverted, so 1111 is all zero.
            v = 15 - (int)(w >> 60);
            w <<= 4;
            used = 4;
        } else {
            v = DecodeTop(count1, g_count1a.bits, w, used);
        }
        // v's four bits, highest first, are the magnitudes 0 or 1; each non-zero one then takes a
        // sign bit.
        int vals[4] = {(v >> 3) & 1, (v >> 2) & 1, (v >> 1) & 1, v & 1};
        for (int k = 0; k < 4; k++)
            vals[k] = Finish(vals[k], 0, w, used);
        pos += used;
        if (pos > end)
            break;  // the last quadruple ran past the granule: dropped
        for (int k = 0; k < 4; k++)
            q[i + k] = vals[k];
        i += 4;
    }
    for (int k = i; k < 576; k++)
        q[k] = 0;
    // The coded lines count even if zero, then trailing zeros are trimmed; q ending 3, 0, 0
    // answers the line after the 3.
    if (i > last)
        last = i;
    while (last > 0 && q[last - 1] == 0)
        last--;
    return last;
}

// sign(value) |value|^(4/3) gain, without branches.
inline float Dequantise(int value, float gain)
{
    // sign is -1 for negative values and 0 otherwise. (value ^ sign) - sign is the magnitude,
    // whose float gets the sign bit back; for example, -3 gives -(3^(4/3) x gain).
    const int sign = value >> 31;
    const float magnitude = g_pow43[(value ^ sign) - sign] * gain;
    unsigned bits;
    memcpy(&bits, &magnitude, sizeof(bits));
    bits ^= (unsigned)sign & 0x80000000u;
    float result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}

inline float Gain(int quarter)
{
    if (quarter < GAIN_MIN)
        quarter = GAIN_MIN;
    if (quarter > GAIN_MAX)
        quarter = GAIN_MAX;
    return g_gain[quarter - GAIN_MIN];
}

// Each value is scaled by 2^(e/4). e is globalgain - 210, minus the scale factor (plus pretab)
// times 2 or 4, and for short blocks minus 8 per subgain step. For example, globalgain 210, factor
// 1 and sfscale 0 give 2^-0.5.
void Requantise(const MPEG_GRANULE& g, int rateindex, const int* sf, const int* q, int lines, float* xr)
{
    const int shift = g.sfscale ? 4 : 2;
    const int base = g.globalgain - 210;
    const short* longbands = kBandsLong[rateindex];
    const short* shortbands = kBandsShort[rateindex];
    const bool shortblocks = g.winswitch && g.blocktype == 2;
    // Lines past the last non-zero one stay zero; the bands below are
    // written line by line (zero values give zero).
    int line = 0;
    int band = 0;
    if (!shortblocks || g.mixed) {
        const int longend = shortblocks ? 36 : 576;
        for (band = 0; band < 22 && line < lines && line < longend; band++) {
            const int end = longbands[band + 1] < longend ? longbands[band + 1] : longend;
            const float gain = Gain(base - shift * (sf[band] + (g.preflag ? kPretab[band] : 0)));
            for (; line < end; line++)
                xr[line] = Dequantise(q[line], gain);
        }
        if (!shortblocks) {
            memset(xr + line, 0, sizeof(float) * (size_t)(576 - line));
            return;
        }
        for (; line < 36; line++)
            xr[line] = 0.0f;
    }
    // Short lines come band by band, each band holding its three windows in turn, and each window
    // has its own subgain and factor.
    for (band = g.mixed ? 3 : 0; band < 13 && line < lines; band++) {
        const int width = shortbands[band + 1] - shortbands[band];
        for (int w = 0; w < 3; w++) {
            const float gain = Gain(base - 8 * g.subgain[w] - shift * sf[SHORTBASE + band * 3 + w]);
            for (int k = 0; k < width && line < 576; k++, line++)
                xr[line] = Dequantise(q[line], gain);
        }
    }
    if (line < 576)
        memset(xr + line, 0, sizeof(float) * (size_t)(576 - line));
}

// ---------------------------------------------------------------------------
// Stereo

void Stereo(SNDX_MPEG_STATE* s, int gr, const int* sfright, const int* limitright)
{
    const SNDX_MPEG_HEADER& h = s->header;
    float* l = s->spectrum[0];
    float* r = s->spectrum[1];
    // Mode extension bit 1 turns on mid/side, bit 0 intensity.
    const bool ms = h.mode == 1 && (h.modeext & 2);
    const bool intensity = h.mode == 1 && (h.modeext & 1);
    // Both channels are processed up to the longer non-zero run.
    int lines = s->nonzero[0] > s->nonzero[1] ? s->nonzero[0] : s->nonzero[1];
    const float root = (float)M_SQRT1_2;
    // Lines that intensity stereo codes are marked; mid/side handles the rest.
    unsigned char isline[576];
    memset(isline, 0, sizeof(isline));
    if (intensity) {
        const MPEG_GRANULE& g = s->granule[gr][1];
        const short* longbands = kBandsLong[h.rateindex];
        const short* shortbands = kBandsShort[h.rateindex];
        const int scale = g.sfcompress & 1;
        auto apply = [&](int from, int to, int position, int illegal) {
            // The illegal position (7 for MPEG-1, the field's largest value for LSF) leaves the
            // band untouched and unmarked, so mid/side still treats it.
            if (position == illegal)
                return;
            float kl;
            float kr;
            if (h.lsf) {
                kl = g_lsfRatio[scale][position & 31][0];
                kr = g_lsfRatio[scale][position & 31][1];
            } else {
                if (position > 6)
                    return;
                kl = g_isRatio[position][0];
                kr = g_isRatio[position][1];
            }
            // Intensity spreads the left line into both channels by the position's ratios.
            for (int i = from; i < to; i++) {
                const float v = l[i];
                l[i] = v * kl;
                r[i] = v * kr;
                isline[i] = 1;
            }
        };
        const bool shortblocks = g.winswitch && g.blocktype == 2;
        if (!shortblocks) {
            int band = 0;
            while (band < 22 && longbands[band + 1] <= s->nonzero[1])
                band++;
            if (s->nonzero[1] > longbands[band])
                band++;
            for (; band < 22; band++) {
                // Band 21 has no factor of its own, so it takes band 20's position.
                const int index = band < 21 ? band : 20;
                apply(longbands[band], longbands[band + 1], sfright[index],
                      h.lsf ? limitright[index] : 7);
            }
        } else {
            const short* sb = shortbands;
            const int firstband = g.mixed ? 3 : 0;
            // Each window finds its own bound. Lines are still in Requantise's order (band, then
            // window), hence start = 3 * band start + w * width.
            for (int w = 0; w < 3; w++) {
                // The last band of this window that holds a non-zero line.
                int bound = firstband;
                for (int band = firstband; band < 13; band++) {
                    const int width = sb[band + 1] - sb[band];
                    const int start = sb[band] * 3 + w * width;
                    for (int k = 0; k < width; k++)
                        if (start + k < 576 && r[start + k] != 0.0f)
                            bound = band + 1;
                }
                for (int band = bound; band < 13; band++) {
                    const int width = sb[band + 1] - sb[band];
                    const int start = sb[band] * 3 + w * width;
                    // Band 12 likewise takes band 11's position.
                    const int index = SHORTBASE + (band < 12 ? band : 11) * 3 + w;
                    apply(start, start + width, sfright[index], h.lsf ? limitright[index] : 7);
                }
            }
        }
        // Intensity may fill lines past both runs, so the run is measured again from the top.
        lines = 576;
        for (int i = 575; i >= 0; i--) {
            if (l[i] != 0.0f || r[i] != 0.0f)
                break;
            lines = i;
        }
    }
    if (ms) {
        for (int i = 0; i < lines; i++) {
            if (isline[i])
                continue;
            const float m = l[i];
            const float d = r[i];
            // (m + d) / sqrt 2 and (m - d) / sqrt 2 give left and right.
            l[i] = (m + d) * root;
            r[i] = (m - d) * root;
        }
    }
    // Both channels now share one run for Hybrid.
    s->nonzero[0] = s->nonzero[1] = lines;
}

// ---------------------------------------------------------------------------
// Reorder, anti-alias, hybrid filter

void Reorder(float* xr, int rateindex, bool mixed)
{
    const short* sb = kBandsShort[rateindex];
    float temp[576];
    const int first = mixed ? 3 : 0;
    const int start = sb[first] * 3;
    int line = start;
    for (int band = first; band < 13; band++) {
        const int width = sb[band + 1] - sb[band];
        for (int w = 0; w < 3; w++)
            for (int k = 0; k < width; k++)
                temp[3 * (sb[band] + k) + w] = xr[line++];
    }
    memcpy(xr + start, temp + start, sizeof(float) * (size_t)(576 - start));
}

void AntiAlias(float* xr, int subbands)
{
#if defined(__SSE2__)
    // Four butterflies at a time: the lines below the boundary read and
    // written in reverse.
    const __m128 cs[2] = {_mm_loadu_ps(g_aliasCs), _mm_loadu_ps(g_aliasCs + 4)};
    const __m128 ca[2] = {_mm_loadu_ps(g_aliasCa), _mm_loadu_ps(g_aliasCa + 4)};
    for (int sb = 1; sb < subbands; sb++) {
        float* edge = xr + 18 * sb;
        for (int half = 0; half < 2; half++) {
            // half 0 takes i 0-3 and half 1 i 4-7. The lines below are loaded and stored reversed,
            // so lane i pairs edge - 1 - i with edge + i.
            float* below = edge - 4 - 4 * half;
            float* above = edge + 4 * half;
            const __m128 down = _mm_loadu_ps(below);
            const __m128 a = _mm_shuffle_ps(down, down, _MM_SHUFFLE(0, 1, 2, 3));
            const __m128 b = _mm_loadu_ps(above);
            const __m128 lo = _mm_sub_ps(_mm_mul_ps(a, cs[half]), _mm_mul_ps(b, ca[half]));
            const __m128 hi = _mm_add_ps(_mm_mul_ps(b, cs[half]), _mm_mul_ps(a, ca[half]));
            _mm_storeu_ps(below, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 1, 2, 3)));
            _mm_storeu_ps(above, hi);
        }
    }
#else
    for (int sb = 1; sb < subbands; sb++) {
        float* lo = xr + 18 * sb - 1;
        float* hi = xr + 18 * sb;
        for (int i = 0; i < 8; i++) {
            const float a = lo[-i];
            const float b = hi[i];
            lo[-i] = a * g_aliasCs[i] - b * g_aliasCa[i];
            hi[i] = b * g_aliasCs[i] + a * g_aliasCa[i];
        }
    }
#endif
}

// Lines past a subband's last non-zero one add nothing.
inline int Count(const float* in)
{
    int count = 18;
    while (count > 1 && in[count - 1] == 0.0f)
        count--;
    return count;
}

// The 36 outputs from the DCT-IV sums, windowed and overlap-added.
inline void Unfold(const float* y, float* overlap, int blocktype, float* out)
{
    // IMDCT symmetry: the 36 outputs are y[9..17], then -y[17..0], then -y[0..8].
    float x[36];
    for (int i = 0; i < 9; i++)
        x[i] = y[i + 9];
    for (int i = 9; i < 27; i++)
        x[i] = -y[26 - i];
    for (int i = 27; i < 36; i++)
        x[i] = -y[i - 27];
    const float* win = g_window[blocktype];
    // The windowed first half plus the previous tail is this granule's output; the windowed second
    // half is the next tail.
    for (int i = 0; i < 18; i++) {
        out[i] = x[i] * win[i] + overlap[i];
        overlap[i] = x[i + 18] * win[i + 18];
    }
}

// 36-point IMDCT through an 18-point DCT-IV, windowed, overlap-added.
void ImdctLong(const float* in, float* overlap, int blocktype, float* out)
{
    // Summed across the outputs, so that the loop runs on vectors.
    const int count = Count(in);
    float y[18];
    for (int n = 0; n < 18; n++)
        y[n] = in[0] * g_imdct18[0][n];
    for (int k = 1; k < count; k++) {
        const float v = in[k];
        const float* c = g_imdct18[k];
        for (int n = 0; n < 18; n++)
            y[n] += v * c[n];
    }
    Unfold(y, overlap, blocktype, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums in the same order on eight lanes, for processors with AVX
// (the rows padded to 24 columns).
__attribute__((target("avx"))) void ImdctLongAvx(const float* in, float* overlap, int blocktype, float* out)
{
    const int count = Count(in);
    __m256 y[3];
    const __m256 first = _mm256_set1_ps(in[0]);
    for (int j = 0; j < 3; j++)
        y[j] = _mm256_mul_ps(first, _mm256_load_ps(g_imdct24[0] + 8 * j));
    for (int k = 1; k < count; k++) {
        const __m256 v = _mm256_set1_ps(in[k]);
        for (int j = 0; j < 3; j++)
            y[j] = _mm256_add_ps(y[j], _mm256_mul_ps(v, _mm256_load_ps(g_imdct24[k] + 8 * j)));
    }
    alignas(32) float sums[24];
    for (int j = 0; j < 3; j++)
        _mm256_store_ps(sums + 8 * j, y[j]);
    Unfold(sums, overlap, blocktype, out);
}
#endif

void ImdctShort(const float* in, float* overlap, float* out)
{
    // Three 12-point IMDCTs placed at 6, 12 and 18, overlapping by 6; z 0-5 and 30-35 stay zero.
    float z[36];
    memset(z, 0, sizeof(z));
    const float* win = g_window[2];
    for (int w = 0; w < 3; w++) {
        float y[12] = {};
        for (int k = 0; k < 6; k++) {
            const float v = in[3 * k + w];
            const float* c = g_imdct6[k];
            for (int i = 0; i < 12; i++)
                y[i] += v * c[i];
        }
        for (int i = 0; i < 12; i++)
            z[6 + 6 * w + i] += y[i] * win[i];
    }
    for (int i = 0; i < 18; i++) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[i + 18];
    }
}

// Turns one channel's 576 lines into s->hybrid, 18 time slots by 32 subbands, for MPEG_Synthesize.
// It needs nonzero[ch] from decoding or Stereo and carries s->overlap[ch] across granules.
void Hybrid(SNDX_MPEG_STATE* s, int ch, const MPEG_GRANULE& g)
{
    float* xr = s->spectrum[ch];
    const bool shortblocks = g.winswitch && g.blocktype == 2;
    if (shortblocks)
        Reorder(xr, s->header.rateindex, g.mixed != 0);
    int lines = s->nonzero[ch];
    if (shortblocks) {
        // Reordering moves lines within their band.
        const short* sb = kBandsShort[s->header.rateindex];
        for (int band = 0; band < 13; band++) {
            // Rounds up to the end of the band holding the last line, in all windows; for example,
            // 40 lines in row 0 become 48 (3 x 16).
            if (3 * sb[band + 1] >= lines) {
                lines = lines > 0 ? 3 * sb[band + 1] : 0;
                break;
            }
        }
    }
    // Rounded up: 40 lines need 3 subbands.
    int subbands = (lines + 17) / 18;
    if (!shortblocks)
        AntiAlias(xr, subbands + 1 < 32 ? subbands + 1 : 32);
    else if (g.mixed)
        AntiAlias(xr, 2);
    // Aliasing reaches 8 lines into the next subband.
    if (!shortblocks || g.mixed)
        subbands = (lines + 8 + 17) / 18;
    if (subbands > 32)
        subbands = 32;
#if defined(__x86_64__) && defined(__GNUC__)
    const bool avx = g_avx.load(std::memory_order_relaxed);
#endif
    // Four subbands' outputs at a time (padded to 20), then handed to the
    // synthesis by time slot, every odd slot of an odd subband negated.
    alignas(16) float outs[4][20];
    // Rows of 20 floats (80 bytes) keep each row 16-byte aligned for _mm_load_ps.
    for (int sb = 0; sb < 32; sb++) {
        float* out = outs[sb & 3];
        float* overlap = s->overlap[ch] + sb * 18;
        // An IMDCT of zeros gives zeros, so the output is just the held tail, which is then
        // cleared.
        if (sb >= subbands) {
            for (int t = 0; t < 18; t++) {
                out[t] = overlap[t];
                overlap[t] = 0.0f;
            }
        } else if (shortblocks && !(g.mixed && sb < 2)) {
            // Mixed blocks keep their first two subbands long, with the normal window.
            ImdctShort(xr + sb * 18, overlap, out);
        } else {
#if defined(__x86_64__) && defined(__GNUC__)
            if (avx)
                ImdctLongAvx(xr + sb * 18, overlap, shortblocks ? 0 : g.blocktype, out);
            else
#endif
                ImdctLong(xr + sb * 18, overlap, shortblocks ? 0 : g.blocktype, out);
        }
        // Every fourth subband, the four held outputs are transposed into time slots.
        if ((sb & 3) != 3)
            continue;
        const int first = sb - 3;
#if defined(__SSE2__)
        // Sign bits in lanes 1 and 3: with t a multiple of 4 these are the odd slots, applied to
        // rows 1 and 3, the odd subbands of the group.
        const __m128 odd = _mm_castsi128_ps(_mm_set_epi32((int)0x80000000, 0, (int)0x80000000, 0));
        for (int t = 0; t < 16; t += 4) {
            __m128 r0 = _mm_load_ps(outs[0] + t);
            __m128 r1 = _mm_xor_ps(_mm_load_ps(outs[1] + t), odd);
            __m128 r2 = _mm_load_ps(outs[2] + t);
            __m128 r3 = _mm_xor_ps(_mm_load_ps(outs[3] + t), odd);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(&s->hybrid[ch][t][first], r0);
            _mm_storeu_ps(&s->hybrid[ch][t + 1][first], r1);
            _mm_storeu_ps(&s->hybrid[ch][t + 2][first], r2);
            _mm_storeu_ps(&s->hybrid[ch][t + 3][first], r3);
        }
        // Slots 16 and 17 don't fill a vector.
        for (int k = 0; k < 4; k++)
            for (int t = 16; t < 18; t++)
                s->hybrid[ch][t][first + k] = ((k & t & 1) ? -outs[k][t] : outs[k][t]);
#else
        for (int k = 0; k < 4; k++)
            for (int t = 0; t < 18; t++)
                s->hybrid[ch][t][first + k] = ((k & t & 1) ? -outs[k][t] : outs[k][t]);
#endif
    }
}

}  // namespace

namespace {

// AVX for the long IMDCT only when asked and when the processor reports it; the request also goes
// to the synthesis.
void applyAvx(bool on)
{
#if defined(__x86_64__) && defined(__GNUC__)
    g_avx.store(on && __builtin_cpu_supports("avx"), std::memory_order_relaxed);
#endif
    MPEG_SetSynthesisAvx(on);
}

}  // namespace

void MPEG_BuildTables()
{
    static std::once_flag once;
    // Threads calling at the same time wait until the tables are complete; applyAvx(true) sets the
    // default last.
    std::call_once(once, [] {
        BuildLayer3Tables();
        MPEG_BuildSynthesisTables();
        MPEG_BuildLayer2Tables();
        applyAvx(true);
    });
}

void MPEG_SetAvx(bool on)
{
    // After the tables, which may still be being built, and which choose
    // the default when they are done.
    MPEG_BuildTables();
    applyAvx(on);
}

// Decodes 2 granules (MPEG-1) or 1 (LSF) of 576 samples per channel, e.g. 4608 bytes for MPEG-1
// stereo. body needs maindatabegin bytes of room in front, because the reservoir is copied there
// to put the main data in one run.
int MPEG_DecodeLayer3(SNDX_MPEG_STATE* s, const unsigned char* body, int bodybytes, short* output)
{
    const SNDX_MPEG_HEADER& h = s->header;
    const int channels = h.channels;
    const int granules = h.lsf ? 1 : 2;
    const int pcmbytes = granules * 576 * 2 * channels;
    const int sidebytes = SideInfoBytes(h);
    int maindatabegin = 0;
    // usable: the body holds valid side information.
    bool usable = bodybytes >= sidebytes && ReadSideInfo(s, body, &maindatabegin);
    const int mainbytes = bodybytes > sidebytes ? bodybytes - sidebytes : 0;
    // The main data: the reservoir's tail in front of this frame's own.
    unsigned char* main = const_cast<unsigned char*>(body) + sidebytes;
    // A frame reaching back past the stored bytes (say maindatabegin 10 with an empty reservoir)
    // gives silence, but its main data still feeds the reservoir.
    if (usable && maindatabegin > s->reservoirbytes)
        usable = false;
    unsigned char* data = main - (usable ? maindatabegin : 0);
    // Keep the tail of this frame's main data for the frames to come.
    unsigned char saved[MPEG_RESERVOIR];
    int savedbytes = 0;
    {
        // Keeps 511 bytes, the largest 9-bit maindatabegin: the tail of this frame's main data,
        // topped up from the old reservoir's tail. For example, 300 bytes of main data keep all
        // 300 after up to 211 old bytes.
        const int keep = MPEG_RESERVOIR - 1;
        const int fromframe = mainbytes < keep ? mainbytes : keep;
        int fromold = keep - fromframe;
        if (fromold > s->reservoirbytes)
            fromold = s->reservoirbytes;
        // Built before the old reservoir is copied in front of the body and replaced, since both
        // read it.
        memcpy(saved, s->reservoir + s->reservoirbytes - fromold, (size_t)fromold);
        memcpy(saved + fromold, main + mainbytes - fromframe, (size_t)fromframe);
        savedbytes = fromold + fromframe;
    }
    if (usable && maindatabegin > 0)
        memcpy(data, s->reservoir + s->reservoirbytes - maindatabegin, (size_t)maindatabegin);
    memcpy(s->reservoir, saved, (size_t)savedbytes);
    s->reservoirbytes = savedbytes;

    // Bits from the copied reservoir bytes through the end of this frame.
    const int end = (maindatabegin + mainbytes) * 8;
    int pos = 0;
    int q[576];
    int limits[2][SHORTBASE + 39];
    for (int gr = 0; gr < granules; gr++) {
        bool good = usable;
        for (int ch = 0; ch < channels && good; ch++) {
            const MPEG_GRANULE& g = s->granule[gr][ch];
            const int start = pos;
            // Each granule and channel owns part23 bits; reads stop at the smaller of that and the
            // end.
            const int stop = start + g.part23 < end ? start + g.part23 : end;
            if (h.lsf)
                ReadScaleFactorsLsf(s, data, pos, ch, s->scalefac[ch], limits[ch]);
            else
                ReadScaleFactors1(s, data, pos, gr, ch, s->scalefac[ch]);
            int lines = -1;
            if (pos <= stop)
                lines = ReadSpectrum(g, data, pos, stop, q);
            // part23 reaching past the data also breaks the granule.
            if (lines < 0 || start + g.part23 > end) {
                good = false;
                break;
            }
            // The next channel starts after part23 bits, however many were read.
            pos = start + g.part23;
            s->nonzero[ch] = lines;
            Requantise(g, h.rateindex, s->scalefac[ch], q, lines, s->spectrum[ch]);
        }
        if (!good) {
            // A broken granule is silent; the filters keep running.
            memset(s->spectrum, 0, sizeof(s->spectrum));
            s->nonzero[0] = s->nonzero[1] = 0;
            // This also silences the frame's later granules.
            usable = false;
        } else if (channels == 2 && h.mode == 1 && h.modeext) {
            // limits[1] is filled only for LSF, the only case where Stereo reads it.
            Stereo(s, gr, s->scalefac[1], limits[1]);
        }
        // Hybrid and synthesis run for every granule, broken or not, so the overlaps and synthesis
        // history carry on.
        for (int ch = 0; ch < channels; ch++)
            Hybrid(s, ch, s->granule[gr][ch]);
        short* out = output + gr * 576 * channels;
        // 18 time slots of 32 give the granule's 576 samples per channel, interleaved.
        for (int t = 0; t < 18; t++) {
            const float* slots[2] = {s->hybrid[0][t], s->hybrid[1][t]};
            MPEG_Synthesize(s, slots, channels, out + t * 32 * channels);
        }
    }
    return pcmbytes;
}
