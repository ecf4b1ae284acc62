#include "platform/d3d9/SoftSpans.h"

#include "platform/d3d9/SoftSpansAvx512.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <immintrin.h>
#define SOFTD3D_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SOFTD3D_AVX2 1
#endif

namespace SoftD3D {

namespace {

// The widest vectors the loops may use, in bits (tests narrow it).
std::atomic<int> g_vectorBits{512};

bool hasAvx2()
{
#if SOFTD3D_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_vectorBits.load(std::memory_order_relaxed) >= 256;
#else
    return false;
#endif
}

bool hasAvx512()
{
    return processorHasAvx512() && hasAvx2() && g_vectorBits.load(std::memory_order_relaxed) >= 512;
}

// ---------------------------------------------------------------------------
// Sampling.

template <SampleAddress A>
inline int address(int i, int size)
{
    if (A == AddressClamp)
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    int r = i % size;
    return r < 0 ? r + size : r;
}

// A packed pixel spread over four 16-bit lanes (blue, red, green, alpha), so
// that one 64-bit multiplication scales all four channels.
inline uint64_t spread(uint32_t p)
{
    return (p & 0x00FF00FFu) | (static_cast<uint64_t>(p & 0xFF00FF00u) << 24);
}

inline uint32_t gather(uint64_t lanes)
{
    return static_cast<uint32_t>((lanes & 0x00FF00FFu) | ((lanes >> 24) & 0xFF00FF00u));
}

// Weighs four packed pixels channel by channel; the weights add up to 256.
inline uint32_t weighPixels(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t w00, uint32_t w01,
                            uint32_t w10, uint32_t w11)
{
    uint64_t sum = spread(p00) * w00 + spread(p01) * w01 + spread(p10) * w10 + spread(p11) * w11 +
                   0x0080008000800080ull;
    return gather(sum >> 8);
}

#if SOFTD3D_SSE2
// The bilinear weights of four pixels, each pixel's in its 32-bit lane:
// `top` holds w00 | w01 << 16, `bottom` w10 | w11 << 16 (the weights of
// weighPixels). `fracU`/`fracV` are the low 32 bits of the coordinates, whose
// top 8 bits are the fractions. Every product stays below 2^16, so 16-bit
// multiplies in lanes whose upper halves are zero give them exactly.
inline void bilinearWeights4(__m128i fracU, __m128i fracV, __m128i& top, __m128i& bottom)
{
    const __m128i full = _mm_set1_epi32(256);
    const __m128i fx = _mm_srli_epi32(fracU, 24);
    const __m128i fy = _mm_srli_epi32(fracV, 24);
    const __m128i w11 = _mm_srli_epi32(_mm_mullo_epi16(fx, fy), 8);
    const __m128i w01 = _mm_srli_epi32(_mm_mullo_epi16(fx, _mm_sub_epi32(full, fy)), 8);
    const __m128i w10 = _mm_srli_epi32(_mm_mullo_epi16(_mm_sub_epi32(full, fx), fy), 8);
    const __m128i w00 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(full, w01), w10), w11);
    top = _mm_or_si128(w00, _mm_slli_epi32(w01, 16));
    bottom = _mm_or_si128(w10, _mm_slli_epi32(w11, 16));
}

// One pixel's two texel pairs (at p and a row below) weighed: lanes 0-3 the
// left texels' share per channel, 4-7 the right ones'.
inline __m128i weighPairs(const uint32_t* p, int pitch, __m128i topWeights, __m128i bottomWeights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)), zero);
    return _mm_add_epi16(_mm_mullo_epi16(top, topWeights), _mm_mullo_epi16(bottom, bottomWeights));
}

// Two pixels' weighed pairs summed and rounded: their channels in 16-bit
// lanes, the first pixel's in lanes 0-3.
inline __m128i sumPairs(__m128i first, __m128i second)
{
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}
#endif

// Bilinear samples of a run whose every 2 x 2 block lies inside the texture.
void sampleInsideSpan(uint32_t* out, int count, const TextureView& t, int64_t u, int64_t du, int64_t v, int64_t dv)
{
    const uint32_t alphaOr = t.alphaOr;
    const int pitch = t.pitch;
    int i = 0;
#if SOFTD3D_SSE2
    // Four pixels at a time: their weights side by side, each pixel's texel
    // pairs weighed in 16-bit lanes, the same sums as weighPixels.
    const __m128i alphaOrs = _mm_set1_epi32(static_cast<int>(alphaOr));
    const uint32_t du32 = static_cast<uint32_t>(du), dv32 = static_cast<uint32_t>(dv);
    __m128i fracU = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(u))),
                                  _mm_set_epi32(static_cast<int>(3 * du32), static_cast<int>(2 * du32),
                                                static_cast<int>(du32), 0));
    __m128i fracV = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(v))),
                                  _mm_set_epi32(static_cast<int>(3 * dv32), static_cast<int>(2 * dv32),
                                                static_cast<int>(dv32), 0));
    const __m128i stepU = _mm_set1_epi32(static_cast<int>(4 * du32));
    const __m128i stepV = _mm_set1_epi32(static_cast<int>(4 * dv32));
    for (; i + 4 <= count; i += 4) {
        __m128i top, bottom;
        bilinearWeights4(fracU, fracV, top, bottom);
        fracU = _mm_add_epi32(fracU, stepU);
        fracV = _mm_add_epi32(fracV, stepV);
        const __m128i topLow = _mm_unpacklo_epi16(top, top), topHigh = _mm_unpackhi_epi16(top, top);
        const __m128i bottomLow = _mm_unpacklo_epi16(bottom, bottom), bottomHigh = _mm_unpackhi_epi16(bottom, bottom);
        const uint32_t* p[4];
        for (int k = 0; k < 4; ++k, u += du, v += dv)
            p[k] = t.pixels + static_cast<int>(v >> 32) * pitch + static_cast<int>(u >> 32);
        const __m128i s0 = weighPairs(p[0], pitch, _mm_unpacklo_epi32(topLow, topLow),
                                      _mm_unpacklo_epi32(bottomLow, bottomLow));
        const __m128i s1 = weighPairs(p[1], pitch, _mm_unpackhi_epi32(topLow, topLow),
                                      _mm_unpackhi_epi32(bottomLow, bottomLow));
        const __m128i s2 = weighPairs(p[2], pitch, _mm_unpacklo_epi32(topHigh, topHigh),
                                      _mm_unpacklo_epi32(bottomHigh, bottomHigh));
        const __m128i s3 = weighPairs(p[3], pitch, _mm_unpackhi_epi32(topHigh, topHigh),
                                      _mm_unpackhi_epi32(bottomHigh, bottomHigh));
        const __m128i pixels = _mm_packus_epi16(sumPairs(s0, s1), sumPairs(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(pixels, alphaOrs));
    }
#endif
    for (; i < count; ++i, u += du, v += dv) {
        const uint32_t* p = t.pixels + static_cast<int>(v >> 32) * pitch + static_cast<int>(u >> 32);
        uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
        uint32_t fy = static_cast<uint32_t>(v >> 24) & 0xFF;
        uint32_t w11 = (fx * fy) >> 8;
        uint32_t w01 = (fx * (256 - fy)) >> 8;
        uint32_t w10 = ((256 - fx) * fy) >> 8;
        uint32_t w00 = 256 - w01 - w10 - w11;
        out[i] = weighPixels(p[0], p[1], p[pitch], p[pitch + 1], w00, w01, w10, w11) | alphaOr;
    }
}

#if SOFTD3D_AVX2
// Two texel pairs (a row apart) weighed channel by channel, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i weigh(__m256i topPairs, __m256i bottomPairs, __m256i topWeights,
                                                     __m256i bottomWeights)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(topPairs, topWeights), _mm256_mullo_epi16(bottomPairs, bottomWeights));
}

// The texel pairs at a and b (in the low half) and at c and d (in the high
// half), each two packed pixels.
__attribute__((target("avx2"))) inline __m256i pairs4(const uint32_t* a, const uint32_t* b, const uint32_t* c,
                                                      const uint32_t* d)
{
    const __m128i ab = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))), reinterpret_cast<const double*>(b)));
    const __m128i cd = _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c))), reinterpret_cast<const double*>(d)));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(ab), cd, 1);
}

// The byte shuffle that spreads the 32-bit lane k of each 128-bit half (a
// left weight in its low 16 bits, a right one in its high) over that half:
// the left weight four times, then the right four times.
__attribute__((target("avx2"))) inline __m256i spreadWeights(int k)
{
    const char l = static_cast<char>(4 * k), h = static_cast<char>(4 * k + 1);
    const char r = static_cast<char>(4 * k + 2), q = static_cast<char>(4 * k + 3);
    return _mm256_setr_epi8(l, h, l, h, l, h, l, h, r, q, r, q, r, q, r, q, l, h, l, h, l, h, l, h, r, q, r, q, r, q,
                            r, q);
}

// The coordinates c + k * dc of pixels k = 0..7 (64-bit, wrapping) split into
// their low halves (the fractions) and high halves (the whole texels).
__attribute__((target("avx2"))) inline void splitCoordinates(uint64_t c, uint64_t dc, __m256i& low, __m256i& high)
{
    const __m256i first = _mm256_setr_epi64x(static_cast<long long>(c), static_cast<long long>(c + dc),
                                             static_cast<long long>(c + 2 * dc), static_cast<long long>(c + 3 * dc));
    const __m256i second = _mm256_add_epi64(first, _mm256_set1_epi64x(static_cast<long long>(4 * dc)));
    // Low halves to the lower 128 bits, high halves to the upper.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i a = _mm256_permutevar8x32_epi32(first, order), b = _mm256_permutevar8x32_epi32(second, order);
    low = _mm256_permute2x128_si256(a, b, 0x20);
    high = _mm256_permute2x128_si256(a, b, 0x31);
}

// Eight pixels' weighed texel pairs (pixels k and k + 4 in the halves of
// `sk(k+4)`, each half the left texel's four channels, then the right's)
// summed, rounded and stored: all eight, or the first n.
__attribute__((target("avx2"))) inline void storeWeighed(uint32_t* out, int n, __m256i s04, __m256i s15, __m256i s26,
                                                          __m256i s37, __m256i alphaOrs)
{
    const __m256i half = _mm256_set1_epi16(128);
    __m256i first = _mm256_add_epi16(_mm256_unpacklo_epi64(s04, s15), _mm256_unpackhi_epi64(s04, s15));
    __m256i second = _mm256_add_epi16(_mm256_unpacklo_epi64(s26, s37), _mm256_unpackhi_epi64(s26, s37));
    first = _mm256_srli_epi16(_mm256_add_epi16(first, half), 8);
    second = _mm256_srli_epi16(_mm256_add_epi16(second, half), 8);
    const __m256i pixels = _mm256_or_si256(_mm256_packus_epi16(first, second), alphaOrs);
    if (n == 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                               pixels);
}

// sampleInsideSpan eight pixels at a time, for processors with AVX2. The
// coordinates of the eight pixels ride in vectors as whole texels and 32-bit
// fractions (a 64-bit add with its carry), their texel pairs are gathered
// straight from the rows, and the 128-bit halves hold pixels k and k + 4 for
// k = 0..3, so that the in-half unpacks of the weights meet the pairs.
__attribute__((target("avx2"))) void sampleInsideSpanAvx2(uint32_t* out, int count, const TextureView& t, int64_t u,
                                                          int64_t du, int64_t v, int64_t dv)
{
    if (count <= 0)
        return;
    const uint32_t* row0 = t.pixels;
    const uint32_t* row1 = t.pixels + t.pitch;
    const __m256i alphaOrs = _mm256_set1_epi32(static_cast<int>(t.alphaOr));
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i fracU, wholeU, fracV, wholeV;
    splitCoordinates(static_cast<uint64_t>(u), static_cast<uint64_t>(du), fracU, wholeU);
    splitCoordinates(static_cast<uint64_t>(v), static_cast<uint64_t>(dv), fracV, wholeV);
    const uint64_t stepU = static_cast<uint64_t>(du) * 8, stepV = static_cast<uint64_t>(dv) * 8;
    const __m256i stepLowU = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU)));
    const __m256i stepHighU = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU >> 32)));
    const __m256i stepLowV = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV)));
    const __m256i stepHighV = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV >> 32)));
    const __m256i stepLowUSigned = _mm256_xor_si256(stepLowU, sign);
    const __m256i stepLowVSigned = _mm256_xor_si256(stepLowV, sign);
    for (int i = 0; i < count; i += 8) {
        const int n = std::min(8, count - i);
        __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(wholeV, pitch), wholeU);
        if (n < 8) {
            // The missing pixels of a short last group read the last one's
            // texels again and are not stored.
            index = _mm256_permutevar8x32_epi32(index, _mm256_min_epi32(lanes, _mm256_set1_epi32(n - 1)));
        }
        const __m256i fx = _mm256_srli_epi32(fracU, 24);
        const __m256i fy = _mm256_srli_epi32(fracV, 24);
        // The next eight pixels' coordinates: the fractions' carry goes into
        // the whole texels.
        fracU = _mm256_add_epi32(fracU, stepLowU);
        fracV = _mm256_add_epi32(fracV, stepLowV);
        wholeU = _mm256_sub_epi32(_mm256_add_epi32(wholeU, stepHighU),
                                  _mm256_cmpgt_epi32(stepLowUSigned, _mm256_xor_si256(fracU, sign)));
        wholeV = _mm256_sub_epi32(_mm256_add_epi32(wholeV, stepHighV),
                                  _mm256_cmpgt_epi32(stepLowVSigned, _mm256_xor_si256(fracV, sign)));
        // Pixels 0, 1, 4, 5 in one vector, 2, 3, 6, 7 in the other.
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        const __m256i top0145 = pairs4(row0 + at[0], row0 + at[1], row0 + at[4], row0 + at[5]);
        const __m256i top2367 = pairs4(row0 + at[2], row0 + at[3], row0 + at[6], row0 + at[7]);
        const __m256i bottom0145 = pairs4(row1 + at[0], row1 + at[1], row1 + at[4], row1 + at[5]);
        const __m256i bottom2367 = pairs4(row1 + at[2], row1 + at[3], row1 + at[6], row1 + at[7]);
        const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, fy), 8);
        const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, _mm256_sub_epi32(full, fy)), 8);
        const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(full, fx), fy), 8);
        const __m256i w00 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(full, w01), w10), w11);
        const __m256i top = _mm256_or_si256(w00, _mm256_slli_epi32(w01, 16));
        const __m256i bottom = _mm256_or_si256(w10, _mm256_slli_epi32(w11, 16));
        const __m256i topLow = _mm256_unpacklo_epi16(top, top), topHigh = _mm256_unpackhi_epi16(top, top);
        const __m256i bottomLow = _mm256_unpacklo_epi16(bottom, bottom);
        const __m256i bottomHigh = _mm256_unpackhi_epi16(bottom, bottom);
        const __m256i s04 = weigh(_mm256_unpacklo_epi8(top0145, zero), _mm256_unpacklo_epi8(bottom0145, zero),
                                  _mm256_unpacklo_epi32(topLow, topLow), _mm256_unpacklo_epi32(bottomLow, bottomLow));
        const __m256i s15 = weigh(_mm256_unpackhi_epi8(top0145, zero), _mm256_unpackhi_epi8(bottom0145, zero),
                                  _mm256_unpackhi_epi32(topLow, topLow), _mm256_unpackhi_epi32(bottomLow, bottomLow));
        const __m256i s26 = weigh(_mm256_unpacklo_epi8(top2367, zero), _mm256_unpacklo_epi8(bottom2367, zero),
                                  _mm256_unpacklo_epi32(topHigh, topHigh),
                                  _mm256_unpacklo_epi32(bottomHigh, bottomHigh));
        const __m256i s37 = weigh(_mm256_unpackhi_epi8(top2367, zero), _mm256_unpackhi_epi8(bottom2367, zero),
                                  _mm256_unpackhi_epi32(topHigh, topHigh),
                                  _mm256_unpackhi_epi32(bottomHigh, bottomHigh));
        storeWeighed(out + i, n, s04, s15, s26, s37, alphaOrs);
    }
}

// Bilinear samples of any run with clamped addressing, for processors with
// AVX2, as sampleEdgeSpan<FilterLinear, AddressClamp, AddressClamp> gives
// them (the texture at least 2 x 2). Each pixel's two rows are clamped
// apart; a pair that would start before the first column or reach past the
// last is read at the nearest pair inside instead, with both its weights on
// the one texel the clamp picks: the same sums, term for term.
__attribute__((target("avx2"))) void sampleClampedSpanAvx2(uint32_t* out, int count, const TextureView& t, int64_t u,
                                                           int64_t du, int64_t v, int64_t dv)
{
    if (count <= 0)
        return;
    const uint32_t* const pixels = t.pixels;
    const __m256i alphaOrs = _mm256_set1_epi32(static_cast<int>(t.alphaOr));
    const __m256i full = _mm256_set1_epi32(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const __m256i lastPair = _mm256_set1_epi32(t.width - 2);
    const __m256i lastRow = _mm256_set1_epi32(t.height - 1);
    const __m256i rowBeforeLast = _mm256_set1_epi32(t.height - 2);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    // Pixel k's left weight over its first four 16-bit lanes, its right
    // weight over the next four, in each 128-bit half.
    const __m256i spread0 = spreadWeights(0), spread1 = spreadWeights(1);
    const __m256i spread2 = spreadWeights(2), spread3 = spreadWeights(3);
    __m256i fracU, wholeU, fracV, wholeV;
    splitCoordinates(static_cast<uint64_t>(u), static_cast<uint64_t>(du), fracU, wholeU);
    splitCoordinates(static_cast<uint64_t>(v), static_cast<uint64_t>(dv), fracV, wholeV);
    const uint64_t stepU = static_cast<uint64_t>(du) * 8, stepV = static_cast<uint64_t>(dv) * 8;
    const __m256i stepLowU = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU)));
    // The high halves' steps, plus one: a fraction that did not carry takes
    // the one back.
    const __m256i stepHighU = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU >> 32) + 1));
    const __m256i stepLowV = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV)));
    const __m256i stepHighV = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV >> 32) + 1));
    for (int i = 0; i < count; i += 8) {
        const int n = std::min(8, count - i);
        // Rows clamp(y) and clamp(y + 1) (without overflowing y + 1), the
        // pair's first column, and whether x lies before or past the pairs.
        const __m256i y0 = _mm256_max_epi32(_mm256_min_epi32(wholeV, lastRow), zero);
        const __m256i y1 = _mm256_sub_epi32(_mm256_max_epi32(_mm256_min_epi32(wholeV, rowBeforeLast), minusOne),
                                            minusOne);
        const __m256i x = _mm256_max_epi32(_mm256_min_epi32(wholeU, lastPair), zero);
        const __m256i before = _mm256_cmpgt_epi32(zero, wholeU);
        const __m256i past = _mm256_cmpgt_epi32(wholeU, lastPair);
        // Clamped, the offsets are never negative: unsigned, they widen to
        // addresses without sign extension.
        alignas(32) uint32_t top[8], bottom[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(top), _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), x));
        _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), _mm256_add_epi32(_mm256_mullo_epi32(y1, pitch), x));
        const __m256i fx = _mm256_srli_epi32(fracU, 24);
        const __m256i fy = _mm256_srli_epi32(fracV, 24);
        fracU = _mm256_add_epi32(fracU, stepLowU);
        fracV = _mm256_add_epi32(fracV, stepLowV);
        wholeU = _mm256_add_epi32(_mm256_add_epi32(wholeU, stepHighU),
                                  _mm256_cmpeq_epi32(_mm256_max_epu32(fracU, stepLowU), fracU));
        wholeV = _mm256_add_epi32(_mm256_add_epi32(wholeV, stepHighV),
                                  _mm256_cmpeq_epi32(_mm256_max_epu32(fracV, stepLowV), fracV));
        const __m256i top0145 = pairs4(pixels + top[0], pixels + top[1], pixels + top[4], pixels + top[5]);
        const __m256i top2367 = pairs4(pixels + top[2], pixels + top[3], pixels + top[6], pixels + top[7]);
        const __m256i bottom0145 =
            pairs4(pixels + bottom[0], pixels + bottom[1], pixels + bottom[4], pixels + bottom[5]);
        const __m256i bottom2367 =
            pairs4(pixels + bottom[2], pixels + bottom[3], pixels + bottom[6], pixels + bottom[7]);
        const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, fy), 8);
        const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, _mm256_sub_epi32(full, fy)), 8);
        const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_sub_epi32(full, fx), fy), 8);
        const __m256i w00 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(full, w01), w10), w11);
        // Each row's left weight in the low word, right in the high; moved
        // wholly onto the texel the clamp reads.
        __m256i topWeights = _mm256_or_si256(w00, _mm256_slli_epi32(w01, 16));
        __m256i bottomWeights = _mm256_or_si256(w10, _mm256_slli_epi32(w11, 16));
        const __m256i clamped = _mm256_or_si256(before, past);
        if (!_mm256_testz_si256(clamped, clamped)) {
            const __m256i topSum = _mm256_add_epi32(w00, w01), bottomSum = _mm256_add_epi32(w10, w11);
            topWeights = _mm256_blendv_epi8(_mm256_blendv_epi8(topWeights, topSum, before),
                                            _mm256_slli_epi32(topSum, 16), past);
            bottomWeights = _mm256_blendv_epi8(_mm256_blendv_epi8(bottomWeights, bottomSum, before),
                                               _mm256_slli_epi32(bottomSum, 16), past);
        }
        const __m256i s04 = weigh(_mm256_unpacklo_epi8(top0145, zero), _mm256_unpacklo_epi8(bottom0145, zero),
                                  _mm256_shuffle_epi8(topWeights, spread0), _mm256_shuffle_epi8(bottomWeights, spread0));
        const __m256i s15 = weigh(_mm256_unpackhi_epi8(top0145, zero), _mm256_unpackhi_epi8(bottom0145, zero),
                                  _mm256_shuffle_epi8(topWeights, spread1), _mm256_shuffle_epi8(bottomWeights, spread1));
        const __m256i s26 = weigh(_mm256_unpacklo_epi8(top2367, zero), _mm256_unpacklo_epi8(bottom2367, zero),
                                  _mm256_shuffle_epi8(topWeights, spread2), _mm256_shuffle_epi8(bottomWeights, spread2));
        const __m256i s37 = weigh(_mm256_unpackhi_epi8(top2367, zero), _mm256_unpackhi_epi8(bottom2367, zero),
                                  _mm256_shuffle_epi8(topWeights, spread3), _mm256_shuffle_epi8(bottomWeights, spread3));
        storeWeighed(out + i, n, s04, s15, s26, s37, alphaOrs);
    }
}

// Bytes a and b averaged, rounding up: (a * 128 + b * 128 + 128) >> 8.
__attribute__((target("avx2"))) inline __m256i halfWay(__m256i a, __m256i b)
{
    return _mm256_avg_epu8(a, b);
}

// A run along a texture row, a texel per pixel, whose fractions are each 0
// or a half: the column blend's weights are 256 and 0 or 128 and 128, so
// every step of it is a copy or an average rounding up, done 32 bytes at a
// time where the columns lie inside the texture; the columns at its edges
// take the column blend's own arithmetic.
template <SampleAddress A>
__attribute__((target("avx2"))) void halfTexelRun(uint32_t* out, int count, const uint32_t* row0,
                                                  const uint32_t* row1, int x0, int width, uint32_t fx, uint32_t fy,
                                                  uint32_t alphaOr)
{
    // Pixels first .. end - 1 read columns inside the texture only.
    const int64_t reach = fx != 0 ? 1 : 0;
    const int first = static_cast<int>(std::min<int64_t>(count, std::max<int64_t>(0, -static_cast<int64_t>(x0))));
    const int end = static_cast<int>(
        std::max<int64_t>(first, std::min<int64_t>(count, static_cast<int64_t>(width) - reach - x0)));
    // The column blend's arithmetic on the two columns' channels side by
    // side in 16-bit lanes (the left column's in lanes 0-3).
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i rowWeight0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    const __m128i rowWeight1 = _mm_set1_epi16(static_cast<short>(fy));
    const __m128i columnWeights = _mm_set_epi16(static_cast<short>(fx), static_cast<short>(fx), static_cast<short>(fx),
                                                static_cast<short>(fx), static_cast<short>(256 - fx),
                                                static_cast<short>(256 - fx), static_cast<short>(256 - fx),
                                                static_cast<short>(256 - fx));
    auto edge = [&](int i) {
        const int left = address<A>(x0 + i, width), right = address<A>(x0 + i + 1, width);
        const __m128i top = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row0[left])),
                               _mm_cvtsi32_si128(static_cast<int>(row0[right]))), zero);
        const __m128i bottom = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row1[left])),
                               _mm_cvtsi32_si128(static_cast<int>(row1[right]))), zero);
        __m128i columns = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(top, rowWeight0), _mm_mullo_epi16(bottom, rowWeight1)), half);
        columns = _mm_srli_epi16(columns, 8);
        __m128i pixel = _mm_mullo_epi16(columns, columnWeights);
        pixel = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pixel, _mm_unpackhi_epi64(pixel, pixel)), half), 8);
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pixel, pixel))) | alphaOr;
    };
    for (int i = 0; i < first; ++i)
        edge(i);
    const __m256i alphaOrs = _mm256_set1_epi32(static_cast<int>(alphaOr));
    int i = first;
    if (hasAvx512()) {
        halfTexelRunAvx512(out + i, end - i, row0 + x0 + i, row1 + x0 + i, fx != 0, fy != 0, alphaOr);
        i = end;
    }
    for (; i + 8 <= end; i += 8) {
        const int x = x0 + i;
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + x));
        if (fy != 0)
            c = halfWay(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + x)));
        if (fx != 0) {
            __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + x + 1));
            if (fy != 0)
                next = halfWay(next, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + x + 1)));
            c = halfWay(c, next);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(c, alphaOrs));
    }
    for (; i < count; ++i)
        edge(i);
}
#endif


// The bilinear sampler of runs inside the texture this processor runs best.
void sampleInside(uint32_t* out, int count, const TextureView& t, int64_t u, int64_t du, int64_t v, int64_t dv)
{
#if SOFTD3D_AVX2
    if (hasAvx2()) {
        sampleInsideSpanAvx2(out, count, t, u, du, v, dv);
        return;
    }
#endif
    sampleInsideSpan(out, count, t, u, du, v, dv);
}

#if SOFTD3D_AVX2
// The two texel rows blended per column (see sampleSpan), four columns at a
// time while they lie inside the texture; returns the first column left.
__attribute__((target("avx2"))) int blendColumnsAvx2(uint64_t* blended, int k, int columns, int xMin, int width,
                                                     const uint32_t* row0, const uint32_t* row1, uint32_t fy)
{
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i weight0 = _mm256_set1_epi16(static_cast<short>(256 - fy));
    const __m256i weight1 = _mm256_set1_epi16(static_cast<short>(fy));
    for (; k + 3 < columns && xMin + k + 3 < width; k += 4) {
        const int x = xMin + k;
        const __m256i top = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + x)));
        const __m256i bottom = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + x)));
        const __m256i c =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top, weight0), _mm256_mullo_epi16(bottom, weight1)),
                             half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blended + k), _mm256_srli_epi16(c, 8));
    }
    return k;
}

// Each pixel of a row run weighs its two blended columns by its fraction,
// eight pixels at a time (the halves hold pixels 0-3 and 4-7, as in
// sampleInsideSpanAvx2); the sums of the SSE2 form.
// Two columns at a and two at b in the halves of a vector.
__attribute__((target("avx2"))) inline __m256i columnPairs(const uint64_t* a, const uint64_t* b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}

__attribute__((target("avx2"))) void weighColumnsAvx2(uint32_t* out, int count, const uint64_t* blended, int xMin,
                                                      int64_t u, int64_t du, uint32_t alphaOr)
{
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i alphaOrs = _mm256_set1_epi32(static_cast<int>(alphaOr));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    if (du == (int64_t(1) << 32)) {
        // A texel per pixel: pixel k weighs columns at + k and at + k + 1,
        // all with the same weights, so neighbouring columns are loaded as
        // they lie.
        const int at = static_cast<int>(u >> 32) - xMin;
        const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
        const __m256i weight0 = _mm256_set1_epi16(static_cast<short>(256 - fx));
        const __m256i weight1 = _mm256_set1_epi16(static_cast<short>(fx));
        for (; i + 8 <= count; i += 8) {
            const uint64_t* c = blended + at + i;
            const __m256i* columns = reinterpret_cast<const __m256i*>(c);
            const __m256i* next = reinterpret_cast<const __m256i*>(c + 1);
            __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_loadu_si256(columns), weight0),
                                           _mm256_mullo_epi16(_mm256_loadu_si256(next), weight1));
            __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_loadu_si256(columns + 1), weight0),
                                            _mm256_mullo_epi16(_mm256_loadu_si256(next + 1), weight1));
            low = _mm256_srli_epi16(_mm256_add_epi16(low, half), 8);
            high = _mm256_srli_epi16(_mm256_add_epi16(high, half), 8);
            // packus interleaves the halves: pixels 0-1, 4-5 | 2-3, 6-7.
            const __m256i pixels = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(pixels, alphaOrs));
        }
        u += du * i;
    }
    const uint32_t du32 = static_cast<uint32_t>(du);
    __m256i fracU = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(u))),
                                     _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(du32))));
    const __m256i stepU = _mm256_set1_epi32(static_cast<int>(8 * du32));
    const __m256i full = _mm256_set1_epi32(256);
    for (; i < count; i += 8) {
        const int n = std::min(8, count - i);
        const __m256i fx = _mm256_srli_epi32(fracU, 24);
        fracU = _mm256_add_epi32(fracU, stepU);
        const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
        const __m256i low = _mm256_unpacklo_epi16(weights, weights), high = _mm256_unpackhi_epi16(weights, weights);
        const uint64_t* p[8];
        int k = 0;
        for (; k < n; ++k, u += du)
            p[k] = blended + (static_cast<int>(u >> 32) - xMin);
        for (; k < 8; ++k)
            p[k] = p[n - 1];
        const __m256i s04 = _mm256_mullo_epi16(columnPairs(p[0], p[4]), _mm256_unpacklo_epi32(low, low));
        const __m256i s15 = _mm256_mullo_epi16(columnPairs(p[1], p[5]), _mm256_unpackhi_epi32(low, low));
        const __m256i s26 = _mm256_mullo_epi16(columnPairs(p[2], p[6]), _mm256_unpacklo_epi32(high, high));
        const __m256i s37 = _mm256_mullo_epi16(columnPairs(p[3], p[7]), _mm256_unpackhi_epi32(high, high));
        storeWeighed(out + i, n, s04, s15, s26, s37, alphaOrs);
    }
}
#endif

// Samples with every texel address clamped or wrapped.
template <SampleFilter F, SampleAddress AU, SampleAddress AV>
void sampleEdgeSpan(uint32_t* out, int count, const TextureView& t, int64_t u, int64_t du, int64_t v, int64_t dv)
{
    const uint32_t alphaOr = t.alphaOr;
    for (int i = 0; i < count; ++i, u += du, v += dv) {
        int x = static_cast<int>(u >> 32);
        int y = static_cast<int>(v >> 32);
        if (F == FilterPoint) {
            out[i] = t.pixels[address<AV>(y, t.height) * t.pitch + address<AU>(x, t.width)] | alphaOr;
            continue;
        }
        uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
        uint32_t fy = static_cast<uint32_t>(v >> 24) & 0xFF;
        const uint32_t* row0 = t.pixels + address<AV>(y, t.height) * t.pitch;
        const uint32_t* row1 = t.pixels + address<AV>(y + 1, t.height) * t.pitch;
        int x0 = address<AU>(x, t.width);
        int x1 = address<AU>(x + 1, t.width);
        uint32_t w11 = (fx * fy) >> 8;
        uint32_t w01 = ((fx * (256 - fy)) >> 8);
        uint32_t w10 = (((256 - fx) * fy) >> 8);
        uint32_t w00 = 256 - w01 - w10 - w11;
        out[i] = weighPixels(row0[x0], row0[x1], row1[x0], row1[x1], w00, w01, w10, w11) | alphaOr;
    }
}

// Narrows [first, end) (within 0 .. count) to the pixels i whose coordinate
// c + i * dc has its texel and the next one inside 0 .. size - 1; false when
// the ends found do not check out (the caller then clamps every texel).
// Integer is wide enough for c, dc * count and (size << 32) with room to add.
template <class Integer>
bool insideRunIn(int64_t c, int64_t dc, int size, int count, int& first, int& end)
{
    const Integer low = 0, high = static_cast<Integer>(size - 1) << 32; // low <= c < high
    const Integer start = c;
    Integer lo = 0, hi = count;
    if (dc == 0) {
        if (start < low || start >= high)
            hi = 0;
    } else if (dc > 0) {
        if (start < low)
            lo = (low - start + dc - 1) / dc;
        hi = start < high ? (high - start + dc - 1) / dc : 0;
    } else {
        const Integer step = -static_cast<Integer>(dc);
        if (start >= high)
            lo = (start - high) / step + 1;
        hi = start >= low ? (start - low) / step + 1 : 0;
    }
    if (lo > first)
        first = static_cast<int>(lo < count ? lo : count);
    if (hi < end)
        end = static_cast<int>(hi > 0 ? hi : 0);
    if (first >= end)
        return true;
    // The ends checked directly: a run is straight, so its inside is too.
    const Integer a = start + static_cast<Integer>(dc) * first;
    const Integer b = start + static_cast<Integer>(dc) * (end - 1);
    return a >= low && a < high && b >= low && b < high;
}

bool insideRun(int64_t c, int64_t dc, int size, int count, int& first, int& end)
{
    // Coordinates as the rasterizer makes them (below 2^62, steps below
    // 2^52, runs of at most 2^8) leave 64 bits room enough.
    const int64_t limit = int64_t(1) << 62, stepLimit = int64_t(1) << 52;
    if (c > -limit && c < limit && dc > -stepLimit && dc < stepLimit && count <= 256 && size <= (1 << 24))
        return insideRunIn<int64_t>(c, dc, size, count, first, end);
    return insideRunIn<__int128>(c, dc, size, count, first, end);
}

// The pixels of a run whose 2 x 2 block lies inside the texture: [first,
// end), an interval since the run is straight. Its ends usually lie within a
// pixel or two of the run's, so they are looked for there first; false when
// the ends found do not check out.
bool insideSpan(int64_t u, int64_t du, int64_t v, int64_t dv, int width, int height, int count, int& first, int& end)
{
    const int64_t limit = int64_t(1) << 62, stepLimit = int64_t(1) << 52;
    if (u > -limit && u < limit && v > -limit && v < limit && du > -stepLimit && du < stepLimit &&
        dv > -stepLimit && dv < stepLimit && count <= 256 && width <= (1 << 24) && height <= (1 << 24)) {
        const int64_t highU = static_cast<int64_t>(width - 1) << 32, highV = static_cast<int64_t>(height - 1) << 32;
        auto inside = [&](int i) {
            const int64_t cu = u + du * i, cv = v + dv * i;
            return cu >= 0 && cu < highU && cv >= 0 && cv < highV;
        };
        const int kNear = 4;
        int f = 0;
        while (f < count && f < kNear && !inside(f))
            ++f;
        if (f < count && inside(f)) {
            int e = count - 1;
            while (e > f && count - 1 - e < kNear && !inside(e))
                --e;
            if (inside(e)) {
                first = f;
                end = e + 1;
                return true;
            }
        }
    }
    return insideRun(u, du, width, count, first, end) && insideRun(v, dv, height, count, first, end);
}

template <SampleFilter F, SampleAddress AU, SampleAddress AV>
void sampleSpan(uint32_t* out, int count, const TextureView& t, int64_t u, int64_t du, int64_t v, int64_t dv)
{
    const uint32_t alphaOr = t.alphaOr;
    if (F == FilterPoint && du == (int64_t(1) << 32) && dv == 0) {
        // One texel per pixel along a row: copy the run, clamped or wrapped
        // only where it leaves the texture.
        int x = static_cast<int>(u >> 32);
        const uint32_t* row = t.pixels + address<AV>(static_cast<int>(v >> 32), t.height) * t.pitch;
        int i = 0;
        while (i < count) {
            if (x >= 0 && x < t.width) {
                int run = std::min(count - i, t.width - x);
                if (hasAvx512())
                    copyPixelsAvx512(out + i, row + x, run, alphaOr);
                else
                    for (int k = 0; k < run; ++k)
                        out[i + k] = row[x + k] | alphaOr;
                i += run;
                x += run;
            } else {
                out[i++] = row[address<AU>(x++, t.width)] | alphaOr;
            }
        }
        return;
    }
    if (F == FilterLinear) {
        const int64_t uLast = u + du * (count - 1);
        const int xMin = static_cast<int>(std::min(u, uLast) >> 32), xMax = static_cast<int>(std::max(u, uLast) >> 32);
        const int columns = xMax + 2 - xMin;
        if (dv == 0 && columns <= count + 2) {
            // Along a texture row (no rotation), at most one texel per
            // pixel: blend the two texel rows once per column, then each
            // pixel from two columns.
            uint64_t blended[SpanChunk + 2];
            const uint32_t fy = static_cast<uint32_t>(v >> 24) & 0xFF;
            const int y = static_cast<int>(v >> 32);
            const uint32_t* row0 = t.pixels + address<AV>(y, t.height) * t.pitch;
            const uint32_t* row1 = t.pixels + address<AV>(y + 1, t.height) * t.pitch;
#if SOFTD3D_AVX2
            const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
            if (du == (int64_t(1) << 32) && (fx == 0 || fx == 128) && (fy == 0 || fy == 128) && hasAvx2()) {
                halfTexelRun<AU>(out, count, row0, row1, static_cast<int>(u >> 32), t.width, fx, fy, alphaOr);
                return;
            }
#endif
            int k = 0;
#if SOFTD3D_SSE2
            // Each column's channels in 16-bit lanes in memory order (blue,
            // green, red, alpha), two columns at a time where both lie
            // inside the texture; the sums are those of the scalar form.
            const __m128i zero = _mm_setzero_si128();
            const __m128i half = _mm_set1_epi16(128);
            const __m128i weight0 = _mm_set1_epi16(static_cast<short>(256 - fy));
            const __m128i weight1 = _mm_set1_epi16(static_cast<short>(fy));
            auto blendColumn = [&](int column) {
                const int x = address<AU>(xMin + column, t.width);
                const __m128i top = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row0[x])), zero);
                const __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(row1[x])), zero);
                const __m128i c = _mm_add_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(top, weight0), _mm_mullo_epi16(bottom, weight1)), half);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(blended + column), _mm_srli_epi16(c, 8));
            };
            for (; k < columns && xMin + k < 0; ++k)
                blendColumn(k);
#if SOFTD3D_AVX2
            const bool wide = hasAvx2();
            if (wide && hasAvx512())
                k = blendColumnsAvx512(blended, k, columns, xMin, t.width, row0, row1, fy);
            if (wide)
                k = blendColumnsAvx2(blended, k, columns, xMin, t.width, row0, row1, fy);
#endif
            for (; k + 1 < columns && xMin + k + 1 < t.width; k += 2) {
                const int x = xMin + k;
                const __m128i top =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0 + x)), zero);
                const __m128i bottom =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + x)), zero);
                const __m128i c = _mm_add_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(top, weight0), _mm_mullo_epi16(bottom, weight1)), half);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(blended + k), _mm_srli_epi16(c, 8));
            }
#else
            // Each column's channels in the 16-bit lanes of spread().
            auto blendColumn = [&](int column) {
                const int x = address<AU>(xMin + column, t.width);
                uint64_t c = spread(row0[x]) * (256 - fy) + spread(row1[x]) * fy + 0x0080008000800080ull;
                blended[column] = (c >> 8) & 0x00FF00FF00FF00FFull;
            };
#endif
            for (; k < columns; ++k)
                blendColumn(k);
#if SOFTD3D_AVX2
            if (wide) {
                if (hasAvx512())
                    weighColumnsAvx512(out, count, blended, columns, xMin, u, du, alphaOr);
                else
                    weighColumnsAvx2(out, count, blended, xMin, u, du, alphaOr);
                return;
            }
#endif
#if SOFTD3D_SSE2
            const uint64_t lanes = 0x0001000100010001ull;
            for (int i = 0; i < count; ++i, u += du) {
                const int at = static_cast<int>(u >> 32) - xMin;
                const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
                const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + at));
                const __m128i weights =
                    _mm_set_epi64x(static_cast<long long>(fx * lanes), static_cast<long long>((256 - fx) * lanes));
                __m128i c = _mm_mullo_epi16(pair, weights);
                c = _mm_add_epi16(_mm_add_epi16(c, _mm_unpackhi_epi64(c, c)), half);
                c = _mm_srli_epi16(c, 8);
                out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c))) | alphaOr;
            }
#else
            for (int i = 0; i < count; ++i, u += du) {
                const int at = static_cast<int>(u >> 32) - xMin;
                const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
                uint64_t c = blended[at] * (256 - fx) + blended[at + 1] * fx + 0x0080008000800080ull;
                out[i] = gather(c >> 8) | alphaOr;
            }
#endif
            return;
        }
#if SOFTD3D_AVX2
        if (AU == AddressClamp && AV == AddressClamp && t.width >= 2 && t.height >= 2 && hasAvx2()) {
            if (hasAvx512())
                sampleClampedSpanAvx512(out, count, t, u, du, v, dv);
            else
                sampleClampedSpanAvx2(out, count, t, u, du, v, dv);
            return;
        }
#endif
        // The pixels whose 2 x 2 block lies inside the texture take no
        // texel address clamping or wrapping; only those before and after
        // them (the texture's edges) do.
        int first = 0, end = count;
        if (insideSpan(u, du, v, dv, t.width, t.height, count, first, end) && first < end) {
            sampleEdgeSpan<F, AU, AV>(out, first, t, u, du, v, dv);
            sampleInside(out + first, end - first, t, u + du * first, du, v + dv * first, dv);
            sampleEdgeSpan<F, AU, AV>(out + end, count - end, t, u + du * end, du, v + dv * end, dv);
            return;
        }
    }
    sampleEdgeSpan<F, AU, AV>(out, count, t, u, du, v, dv);
}

// Linear samples with clamped addressing blended onto the target by their
// alpha: where sampleSpan would take the clamped AVX-512 loop, that loop
// blends each group as it comes out; otherwise the run is sampled first.
void sampleLinearClampedBlendNormal(uint32_t* target, int count, const TextureView& t, int64_t u, int64_t du,
                                    int64_t v, int64_t dv, const BlendParams& p)
{
    // sampleSpan's choice: along a texture row, over at most two columns
    // more than pixels, the rows are blended per column first.
    const int64_t uLast = u + du * (count - 1);
    const int xMin = static_cast<int>(std::min(u, uLast) >> 32), xMax = static_cast<int>(std::max(u, uLast) >> 32);
    const bool alongRow = dv == 0 && xMax + 2 - xMin <= count + 2;
    if (!alongRow && t.width >= 2 && t.height >= 2) {
        sampleClampedBlendNormalAvx512(target, count, t, u, du, v, dv, p);
        return;
    }
    uint32_t texels[SpanChunk];
    const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF, fy = static_cast<uint32_t>(v >> 24) & 0xFF;
    if (alongRow && du == (int64_t(1) << 32) && (fx == 0 || fx == 128) && (fy == 0 || fy == 128)) {
        // sampleSpan's half-texel run: the pixels whose columns lie inside
        // the texture are blended as they are made.
        const int x0 = static_cast<int>(u >> 32);
        const int64_t reach = fx != 0 ? 1 : 0;
        const int first = static_cast<int>(std::min<int64_t>(count, std::max<int64_t>(0, -static_cast<int64_t>(x0))));
        const int end = static_cast<int>(
            std::max<int64_t>(first, std::min<int64_t>(count, static_cast<int64_t>(t.width) - reach - x0)));
        const int y = static_cast<int>(v >> 32);
        const uint32_t* row0 = t.pixels + address<AddressClamp>(y, t.height) * t.pitch;
        const uint32_t* row1 = t.pixels + address<AddressClamp>(y + 1, t.height) * t.pitch;
        // Pixels before the first column or past the last read that column
        // alone, clamped: the rows' average there (or its top texel),
        // which the column and pixel blends give back unchanged.
        auto edge = [&](int column, int n, uint32_t* to) {
            const uint32_t a = row0[column], b = fy != 0 ? row1[column] : a;
            const uint32_t c = ((a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu)) | t.alphaOr;
            std::fill_n(texels, n, c);
            blendNormalSpanAvx512(to, texels, n, p);
        };
        if (first > 0)
            edge(0, first, target);
        halfTexelBlendNormalAvx512(target + first, end - first, row0 + x0 + first, row1 + x0 + first, fx != 0,
                                   fy != 0, t.alphaOr, p);
        if (end < count)
            edge(t.width - 1, count - end, target + end);
        return;
    }
    sampleSpan<FilterLinear, AddressClamp, AddressClamp>(texels, count, t, u, du, v, dv);
    blendNormalSpanAvx512(target, texels, count, p);
}

// Point samples with clamped addressing blended onto the target by their
// alpha: a run along a texture row, inside it, is blended from the
// texture's row itself; otherwise the run is sampled first.
void samplePointClampedBlendNormal(uint32_t* target, int count, const TextureView& t, int64_t u, int64_t du,
                                   int64_t v, int64_t dv, const BlendParams& p)
{
    if (du == (int64_t(1) << 32) && dv == 0 && t.alphaOr == 0) {
        const int x = static_cast<int>(u >> 32);
        if (x >= 0 && x <= t.width - count) {
            const uint32_t* row = t.pixels + address<AddressClamp>(static_cast<int>(v >> 32), t.height) * t.pitch;
            blendNormalSpanAvx512(target, row + x, count, p);
            return;
        }
    }
    uint32_t texels[SpanChunk];
    sampleSpan<FilterPoint, AddressClamp, AddressClamp>(texels, count, t, u, du, v, dv);
    blendNormalSpanAvx512(target, texels, count, p);
}

// ---------------------------------------------------------------------------
// Texture stage 0.

inline uint32_t channel(int64_t fixed)
{
    int64_t c = (fixed + 0x8000) >> 16;
    return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
}

template <StageSource C, StageSource A>
void combineSpan(uint32_t* out, const uint32_t* texels, int count, const DiffuseRun& d)
{
    int64_t r = d.r, g = d.g, b = d.b, a = d.a;
    int i = 0;
    if (d.dr == 0 && d.dg == 0 && d.db == 0 && d.da == 0) {
        // One diffuse colour for the whole run: each channel is the texel's
        // scaled by a constant factor (255 keeps it, 0 clears it), or the
        // diffuse value.
        const uint32_t diffuse[4] = {channel(b), channel(g), channel(r), channel(a)};
        uint32_t fixed = 0;
        uint16_t factors[4];
        for (int k = 0; k < 4; ++k) {
            const StageSource source = k == 3 ? A : C;
            if (source == SourceDiffuse)
                fixed |= diffuse[k] << (8 * k);
            const uint32_t factor = source == SourceDiffuse ? 0 : (source == SourceTexture ? 255 : diffuse[k]);
            factors[k] = static_cast<uint16_t>(factor);
        }
        if (C == SourceDiffuse && A == SourceDiffuse) {
            std::fill(out, out + count, fixed);
            return;
        }
        if (hasAvx512()) {
            scaleChannelsAvx512(out, texels, count, factors, fixed);
            return;
        }
#if SOFTD3D_SSE2
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i scale = _mm_set_epi16(static_cast<short>(factors[3]), static_cast<short>(factors[2]),
                                            static_cast<short>(factors[1]), static_cast<short>(factors[0]),
                                            static_cast<short>(factors[3]), static_cast<short>(factors[2]),
                                            static_cast<short>(factors[1]), static_cast<short>(factors[0]));
        const __m128i fixedLanes = _mm_set1_epi32(static_cast<int>(fixed));
        auto mul255Lanes = [&](__m128i x) {
            x = _mm_add_epi16(_mm_mullo_epi16(x, scale), half);
            return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        };
        for (; i + 4 <= count; i += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
            const __m128i scaled =
                _mm_packus_epi16(mul255Lanes(_mm_unpacklo_epi8(t, zero)), mul255Lanes(_mm_unpackhi_epi8(t, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(scaled, fixedLanes));
        }
#endif
    }
    for (; i < count; ++i, r += d.dr, g += d.dg, b += d.db, a += d.da) {
        uint32_t rgb;
        if (C == SourceDiffuse) {
            rgb = (channel(r) << 16) | (channel(g) << 8) | channel(b);
        } else if (C == SourceTexture) {
            rgb = texels[i] & 0x00FFFFFFu;
        } else {
            uint32_t t = texels[i];
            rgb = (mul255((t >> 16) & 0xFF, channel(r)) << 16) | (mul255((t >> 8) & 0xFF, channel(g)) << 8) |
                  mul255(t & 0xFF, channel(b));
        }
        uint32_t alpha;
        if (A == SourceDiffuse)
            alpha = channel(a);
        else if (A == SourceTexture)
            alpha = texels[i] >> 24;
        else
            alpha = mul255(texels[i] >> 24, channel(a));
        out[i] = (alpha << 24) | rgb;
    }
}

// ---------------------------------------------------------------------------
// Blending.

// Per channel (s * f + d * (255 - f)) / 255, rounded; f is the source alpha.
inline uint32_t blendNormal(uint32_t s, uint32_t d, uint32_t f)
{
    uint64_t x = spread(s) * f + spread(d) * (255 - f) + 0x0080008000800080ull;
    return gather((x + ((x >> 8) & 0x00FF00FF00FF00FFull)) >> 8);
}

// Per channel s * f / 255, rounded.
inline uint32_t scalePixel(uint32_t s, uint32_t f)
{
    uint64_t x = spread(s) * f + 0x0080008000800080ull;
    return gather((x + ((x >> 8) & 0x00FF00FF00FF00FFull)) >> 8);
}

// Per channel min(255, a + b).
inline uint32_t addSaturate(uint32_t a, uint32_t b)
{
    uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    rb |= (rb & 0x01000100u) - ((rb & 0x01000100u) >> 8);
    ag |= (ag & 0x01000100u) - ((ag & 0x01000100u) >> 8);
    return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

void blendReplace(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i)
        target[i] = source[i] | alphaOr;
}

#if SOFTD3D_SSE2
// blendNormal on four pixels: per channel (s * a + d * (255 - a)) / 255,
// rounded, in 16-bit lanes. An opaque source gives the source, a clear one
// the target, as the scalar loop's shortcuts do.
inline __m128i blendNormal4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i sLow = _mm_unpacklo_epi8(s, zero), sHigh = _mm_unpackhi_epi8(s, zero);
    const __m128i dLow = _mm_unpacklo_epi8(d, zero), dHigh = _mm_unpackhi_epi8(d, zero);
    const __m128i aLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLow, 0xFF), 0xFF);
    const __m128i aHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHigh, 0xFF), 0xFF);
    __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sLow, aLow),
                                              _mm_mullo_epi16(dLow, _mm_sub_epi16(full, aLow))), half);
    __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(sHigh, aHigh),
                                               _mm_mullo_epi16(dHigh, _mm_sub_epi16(full, aHigh))), half);
    low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), 8);
    return _mm_packus_epi16(low, high);
}
#endif

void blendNormalSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    int i = 0;
#if SOFTD3D_SSE2
    const __m128i alphaOrs = _mm_set1_epi32(static_cast<int>(alphaOr));
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue; // a clear source leaves the target as it is
        __m128i* to = reinterpret_cast<__m128i*>(target + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
            _mm_storeu_si128(to, _mm_or_si128(s, alphaOrs)); // opaque sources replace the target
            continue;
        }
        const __m128i d = _mm_loadu_si128(to);
        const __m128i blended = _mm_or_si128(blendNormal4(s, d), alphaOrs);
        _mm_storeu_si128(to, _mm_or_si128(_mm_andnot_si128(clear, blended), _mm_and_si128(clear, d)));
    }
#endif
    for (; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t a = s >> 24;
        if (a == 0)
            continue;
        target[i] = (a == 255 ? s : blendNormal(s, target[i], a)) | alphaOr;
    }
}

#if SOFTD3D_AVX2
// blendNormalSpan eight pixels at a time, for processors with AVX2.
__attribute__((target("avx2"))) void blendNormalSpanAvx2(uint32_t* target, const uint32_t* source, int count,
                                                         const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    const __m256i alphaOrs = _mm256_set1_epi32(static_cast<int>(alphaOr));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i opaque = _mm256_set1_epi32(255);
    for (int i = 0; i < count; i += 8) {
        // A short last group reads and writes only its own pixels; the
        // lanes left out read as clear sources.
        const int n = std::min(8, count - i);
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes);
        const __m256i s = n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i))
                                 : _mm256_maskload_epi32(reinterpret_cast<const int*>(source + i), mask);
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_epi8(clear) == -1)
            continue;
        __m256i* to = reinterpret_cast<__m256i*>(target + i);
        if (n == 8 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
            // Opaque sources replace the target.
            _mm256_storeu_si256(to, _mm256_or_si256(s, alphaOrs));
            continue;
        }
        const __m256i d =
            n == 8 ? _mm256_loadu_si256(to) : _mm256_maskload_epi32(reinterpret_cast<const int*>(to), mask);
        const __m256i sLow = _mm256_unpacklo_epi8(s, zero), sHigh = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLow = _mm256_unpacklo_epi8(d, zero), dHigh = _mm256_unpackhi_epi8(d, zero);
        const __m256i aLow = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLow, 0xFF), 0xFF);
        const __m256i aHigh = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHigh, 0xFF), 0xFF);
        __m256i low = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sLow, aLow),
                                                        _mm256_mullo_epi16(dLow, _mm256_sub_epi16(full, aLow))),
                                       half);
        __m256i high = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(sHigh, aHigh),
                                                         _mm256_mullo_epi16(dHigh, _mm256_sub_epi16(full, aHigh))),
                                        half);
        low = _mm256_srli_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), 8);
        high = _mm256_srli_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), 8);
        const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(low, high), alphaOrs);
        const __m256i result = _mm256_blendv_epi8(blended, d, clear);
        if (n == 8)
            _mm256_storeu_si256(to, result);
        else
            _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, result);
    }
}

#endif

void blendNormalMaxAlphaSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t d = target[i];
        uint32_t a = s >> 24;
        uint32_t alpha = std::max(a, d >> 24) << 24;
        uint32_t rgb = a == 255 ? s : (a == 0 ? d : blendNormal(s, d, a));
        target[i] = (rgb & 0x00FFFFFFu) | alpha | alphaOr;
    }
}

void blendAdditiveSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t a = s >> 24;
        if (a == 0)
            continue;
        target[i] = addSaturate(a == 255 ? s : scalePixel(s, a), target[i]) | alphaOr;
    }
}

void blendAddSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i)
        target[i] = addSaturate(source[i], target[i]) | alphaOr;
}

void blendMultiplySpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t d = target[i];
        target[i] = ((mul255(s >> 24, d >> 24) << 24) | (mul255((s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16) |
                     (mul255((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8) | mul255(s & 0xFF, d & 0xFF)) |
                    alphaOr;
    }
}

// The value of a blend factor for one channel; `sc`/`dc` are the source and
// target values of that channel, `sa`/`da` the alphas.
inline int factor(DWORD f, int sc, int sa, int dc, int da)
{
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 255 - sc;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 255 - dc;
    default: return 255; // D3DBLEND_ONE
    }
}

inline int combineChannel(DWORD op, int s, int fs, int d, int fd)
{
    int v;
    switch (op) {
    case D3DBLENDOP_SUBTRACT: v = s * fs - d * fd; break;
    case D3DBLENDOP_REVSUBTRACT: v = d * fd - s * fs; break;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: v = s * fs + d * fd; break;
    }
    if (v <= 0)
        return 0;
    if (v >= 255 * 255)
        return 255;
    uint32_t t = static_cast<uint32_t>(v) + 128;
    return static_cast<int>((t + (t >> 8)) >> 8);
}

void blendGenericSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const BlendStates& st = p.states;
    DWORD srcA = st.separateAlpha ? st.sourceAlpha : st.source;
    DWORD dstA = st.separateAlpha ? st.destinationAlpha : st.destination;
    DWORD opA = st.separateAlpha ? st.operationAlpha : st.operation;
    for (int i = 0; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t d = target[i];
        int sa = static_cast<int>(s >> 24);
        int da = static_cast<int>(d >> 24);
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int sc = static_cast<int>((s >> shift) & 0xFF);
            int dc = static_cast<int>((d >> shift) & 0xFF);
            int c = combineChannel(st.operation, sc, factor(st.source, sc, sa, dc, da), dc,
                                   factor(st.destination, sc, sa, dc, da));
            out |= static_cast<uint32_t>(c) << shift;
        }
        int a = combineChannel(opA, sa, factor(srcA, sa, sa, da, da), da, factor(dstA, sa, sa, da, da));
        target[i] = out | (static_cast<uint32_t>(a) << 24) | p.alphaOr;
    }
}

} // namespace

void limitVectorsForTest(int bits)
{
    g_vectorBits.store(bits);
}

SampleSpanFunction sampleSpanFunction(SampleFilter filter, SampleAddress addressU, SampleAddress addressV)
{
    if (filter == FilterPoint) {
        if (addressU == AddressClamp)
            return addressV == AddressClamp ? sampleSpan<FilterPoint, AddressClamp, AddressClamp>
                                            : sampleSpan<FilterPoint, AddressClamp, AddressWrap>;
        return addressV == AddressClamp ? sampleSpan<FilterPoint, AddressWrap, AddressClamp>
                                        : sampleSpan<FilterPoint, AddressWrap, AddressWrap>;
    }
    if (addressU == AddressClamp)
        return addressV == AddressClamp ? sampleSpan<FilterLinear, AddressClamp, AddressClamp>
                                        : sampleSpan<FilterLinear, AddressClamp, AddressWrap>;
    return addressV == AddressClamp ? sampleSpan<FilterLinear, AddressWrap, AddressClamp>
                                    : sampleSpan<FilterLinear, AddressWrap, AddressWrap>;
}

SampleBlendSpanFunction sampleBlendSpanFunction(SampleFilter filter, SampleAddress addressU, SampleAddress addressV,
                                                BlendKind kind)
{
    if (addressU != AddressClamp || addressV != AddressClamp || kind != BlendNormal || !hasAvx512())
        return nullptr;
    return filter == FilterLinear ? sampleLinearClampedBlendNormal : samplePointClampedBlendNormal;
}

CombineSpanFunction combineSpanFunction(StageSource color, StageSource alpha)
{
    static const CombineSpanFunction table[3][3] = {
        {combineSpan<SourceDiffuse, SourceDiffuse>, combineSpan<SourceDiffuse, SourceTexture>,
         combineSpan<SourceDiffuse, SourceModulate>},
        {combineSpan<SourceTexture, SourceDiffuse>, combineSpan<SourceTexture, SourceTexture>,
         combineSpan<SourceTexture, SourceModulate>},
        {combineSpan<SourceModulate, SourceDiffuse>, combineSpan<SourceModulate, SourceTexture>,
         combineSpan<SourceModulate, SourceModulate>},
    };
    return table[color][alpha];
}

BlendParams chooseBlend(const BlendStates& s, bool targetHasAlpha)
{
    BlendParams p;
    p.states = s;
    p.alphaOr = targetHasAlpha ? 0u : 0xFF000000u;
    p.kind = BlendGeneric;
    if (!s.enabled) {
        p.kind = BlendReplace;
        return p;
    }
    DWORD srcA = s.separateAlpha ? s.sourceAlpha : s.source;
    DWORD dstA = s.separateAlpha ? s.destinationAlpha : s.destination;
    DWORD opA = s.separateAlpha ? s.operationAlpha : s.operation;
    if (s.operation != D3DBLENDOP_ADD)
        return p;
    bool alphaSame = opA == D3DBLENDOP_ADD && srcA == s.source && dstA == s.destination;
    if (s.source == D3DBLEND_SRCALPHA && s.destination == D3DBLEND_INVSRCALPHA) {
        if (alphaSame)
            p.kind = BlendNormal;
        else if (opA == D3DBLENDOP_MAX)
            p.kind = BlendNormalMaxAlpha;
    } else if (alphaSame) {
        if (s.source == D3DBLEND_ONE && s.destination == D3DBLEND_ZERO)
            p.kind = BlendReplace;
        else if (s.source == D3DBLEND_SRCALPHA && s.destination == D3DBLEND_ONE)
            p.kind = BlendAdditive;
        else if (s.source == D3DBLEND_ONE && s.destination == D3DBLEND_ONE)
            p.kind = BlendAdd;
        else if (s.source == D3DBLEND_DESTCOLOR && s.destination == D3DBLEND_ZERO)
            p.kind = BlendMultiply;
    }
    return p;
}

BlendSpanFunction blendSpanFunction(BlendKind kind)
{
    switch (kind) {
    case BlendReplace: return blendReplace;
#if SOFTD3D_AVX2
    case BlendNormal: return hasAvx512() ? blendNormalSpanAvx512 : (hasAvx2() ? blendNormalSpanAvx2 : blendNormalSpan);
#else
    case BlendNormal: return blendNormalSpan;
#endif
    case BlendNormalMaxAlpha: return blendNormalMaxAlphaSpan;
    case BlendAdditive: return blendAdditiveSpan;
    case BlendAdd: return blendAddSpan;
    case BlendMultiply: return blendMultiplySpan;
    default: return blendGenericSpan;
    }
}

} // namespace SoftD3D
