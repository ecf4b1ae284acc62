#include "platform/d3d9/SoftSpansAvx512.h"

#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// GCC 12's AVX-512 intrinsics start some results from an undefined vector
// and warn about it wherever they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define SOFTD3D_AVX512 1
#define SOFTD3D_AVX512_FUNCTION __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#endif

namespace SoftD3D {

#if SOFTD3D_AVX512

bool processorHasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return has;
}

namespace {

// Whole runs (SpanChunk pixels, which a wider run follows) are copied
// asking for the lines kCopyAhead pixels (1 KB) ahead; a shorter run (the
// last of a row, or a narrow rectangle drawn again) would ask for lines
// nothing reads.
const int kCopyAheadFrom = SpanChunk;
const int kCopyAhead = 256;

// The first n of sixteen lanes.
inline __mmask16 firstLanes(int n)
{
    return n >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << n) - 1u);
}

// The coordinates c + k * dc of pixels k = 0..15 (64-bit, wrapping) split
// into their low halves (the fractions) and high halves (the whole texels),
// in pixel order.
SOFTD3D_AVX512_FUNCTION inline void splitCoordinates16(uint64_t c, uint64_t dc, __m512i& low, __m512i& high)
{
    const __m512i steps = _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm512_set1_epi64(static_cast<long long>(dc)));
    const __m512i first = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(c)), steps);
    const __m512i second = _mm512_add_epi64(first, _mm512_set1_epi64(static_cast<long long>(8 * dc)));
    const __m512i lowHalves = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i highHalves = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    low = _mm512_permutex2var_epi32(first, lowHalves, second);
    high = _mm512_permutex2var_epi32(first, highHalves, second);
}

// The byte shuffle that spreads the 32-bit lane k of each 128-bit lane (a
// left weight in its low 16 bits, a right one in its high) over that lane:
// the left weight four times, then the right four times.
SOFTD3D_AVX512_FUNCTION inline __m512i spreadWeights16(int k)
{
    const char l = static_cast<char>(4 * k), h = static_cast<char>(4 * k + 1);
    const char r = static_cast<char>(4 * k + 2), q = static_cast<char>(4 * k + 3);
    const __m128i lane = _mm_setr_epi8(l, h, l, h, l, h, l, h, r, q, r, q, r, q, r, q);
    return _mm512_broadcast_i32x4(lane);
}

// Two texel pairs (a row apart) weighed channel by channel, in 16-bit lanes.
SOFTD3D_AVX512_FUNCTION inline __m512i weigh16(__m512i topPairs, __m512i bottomPairs, __m512i topWeights,
                                      __m512i bottomWeights)
{
    return _mm512_add_epi16(_mm512_mullo_epi16(topPairs, topWeights), _mm512_mullo_epi16(bottomPairs, bottomWeights));
}

// The texel pairs at pixels + at[k] for pixels k = 4L + first and
// 4L + first + 1 in 128-bit lane L (unsigned offsets widen to addresses
// without sign extension).
SOFTD3D_AVX512_FUNCTION inline __m512i pairs8(const uint32_t* pixels, const uint32_t* at, int first)
{
    __m128i lanes[4];
    for (int l = 0; l < 4; ++l) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[4 * l + first]));
        lanes[l] = _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(pixels + at[4 * l + first + 1])));
    }
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(lanes[0]), lanes[1], 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(lanes[2]), lanes[3], 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Sixteen pixels' weighed pairs (`sk` holding pixel 4L + k in 128-bit lane
// L, each the left texel's four channels, then the right's) summed, rounded
// and stored: all sixteen, or the first n.
SOFTD3D_AVX512_FUNCTION inline __m512i weighed16(__m512i s0, __m512i s1, __m512i s2, __m512i s3, __m512i alphaOrs)
{
    const __m512i half = _mm512_set1_epi16(128);
    // Pixels 4L, 4L + 1 in `first`, 4L + 2, 4L + 3 in `second`.
    __m512i first = _mm512_add_epi16(_mm512_unpacklo_epi64(s0, s1), _mm512_unpackhi_epi64(s0, s1));
    __m512i second = _mm512_add_epi16(_mm512_unpacklo_epi64(s2, s3), _mm512_unpackhi_epi64(s2, s3));
    first = _mm512_srli_epi16(_mm512_add_epi16(first, half), 8);
    second = _mm512_srli_epi16(_mm512_add_epi16(second, half), 8);
    return _mm512_or_si512(_mm512_packus_epi16(first, second), alphaOrs);
}

SOFTD3D_AVX512_FUNCTION inline void storeWeighed16(uint32_t* out, int n, __m512i s0, __m512i s1, __m512i s2,
                                                   __m512i s3, __m512i alphaOrs)
{
    _mm512_mask_storeu_epi32(out, firstLanes(n), weighed16(s0, s1, s2, s3, alphaOrs));
}

// Two blended columns at each of a, b, c and d in 128-bit lanes 0 to 3.
SOFTD3D_AVX512_FUNCTION inline __m512i columnPairs4(const uint64_t* a, const uint64_t* b, const uint64_t* c,
                                                    const uint64_t* d)
{
    const __m256i low = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
    const __m256i high = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Sixteen source pixels (those outside `mask` not drawn) over the target
// by their alpha: per channel (s * a + d * (255 - a)) / 255, rounded, in
// 16-bit lanes. An opaque source gives the source, a clear one leaves the
// target as it is, as the scalar loop's shortcuts do.
SOFTD3D_AVX512_FUNCTION inline void blendNormal16(uint32_t* to, __m512i s, __mmask16 mask, __m512i alphaOrs)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alpha = _mm512_srli_epi32(s, 24);
    const __mmask16 drawn = static_cast<__mmask16>(mask & _mm512_cmpneq_epi32_mask(alpha, zero));
    if (drawn == 0)
        return;
    const __mmask16 solid = static_cast<__mmask16>(mask & _mm512_cmpeq_epi32_mask(alpha, _mm512_set1_epi32(255)));
    if (solid == drawn) {
        // Only opaque and clear sources: the opaque ones replace the target.
        _mm512_mask_storeu_epi32(to, solid, _mm512_or_si512(s, alphaOrs));
        return;
    }
    const __m512i full = _mm512_set1_epi16(255);
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i d = _mm512_maskz_loadu_epi32(drawn, to);
    const __m512i sLow = _mm512_unpacklo_epi8(s, zero), sHigh = _mm512_unpackhi_epi8(s, zero);
    const __m512i dLow = _mm512_unpacklo_epi8(d, zero), dHigh = _mm512_unpackhi_epi8(d, zero);
    const __m512i aLow = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(sLow, 0xFF), 0xFF);
    const __m512i aHigh = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(sHigh, 0xFF), 0xFF);
    __m512i low = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(sLow, aLow), _mm512_mullo_epi16(dLow, _mm512_sub_epi16(full, aLow))),
        half);
    __m512i high = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(sHigh, aHigh), _mm512_mullo_epi16(dHigh, _mm512_sub_epi16(full, aHigh))),
        half);
    low = _mm512_srli_epi16(_mm512_add_epi16(low, _mm512_srli_epi16(low, 8)), 8);
    high = _mm512_srli_epi16(_mm512_add_epi16(high, _mm512_srli_epi16(high, 8)), 8);
    _mm512_mask_storeu_epi32(to, drawn, _mm512_or_si512(_mm512_packus_epi16(low, high), alphaOrs));
}

} // namespace

SOFTD3D_AVX512_FUNCTION int blendColumnsAvx512(uint64_t* blended, int k, int columns, int xMin, int width,
                                               const uint32_t* row0, const uint32_t* row1, uint32_t fy)
{
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i weight0 = _mm512_set1_epi16(static_cast<short>(256 - fy));
    const __m512i weight1 = _mm512_set1_epi16(static_cast<short>(fy));
    for (; k + 7 < columns && xMin + k + 7 < width; k += 8) {
        const int x = xMin + k;
        const __m512i top = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + x)));
        const __m512i bottom = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + x)));
        const __m512i c =
            _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(top, weight0), _mm512_mullo_epi16(bottom, weight1)),
                             half);
        _mm512_storeu_si512(blended + k, _mm512_srli_epi16(c, 8));
    }
    return k;
}

SOFTD3D_AVX512_FUNCTION void weighColumnsAvx512(uint32_t* out, int count, const uint64_t* blended, int columns,
                                                int xMin, int64_t u, int64_t du, uint32_t alphaOr)
{
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i alphaOrs = _mm512_set1_epi32(static_cast<int>(alphaOr));
    int i = 0;
    if (du == (int64_t(1) << 32)) {
        // A texel per pixel: pixel k weighs columns at + k and at + k + 1,
        // all with the same weights, so neighbouring columns are loaded as
        // they lie.
        const int at = static_cast<int>(u >> 32) - xMin;
        const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
        const __m512i weight0 = _mm512_set1_epi16(static_cast<short>(256 - fx));
        const __m512i weight1 = _mm512_set1_epi16(static_cast<short>(fx));
        // packus interleaves the 64-bit pieces of the two halves' lanes.
        const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
        for (; i + 16 <= count; i += 16) {
            const uint64_t* c = blended + at + i;
            __m512i low = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_loadu_si512(c), weight0),
                                           _mm512_mullo_epi16(_mm512_loadu_si512(c + 1), weight1));
            __m512i high = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_loadu_si512(c + 8), weight0),
                                            _mm512_mullo_epi16(_mm512_loadu_si512(c + 9), weight1));
            low = _mm512_srli_epi16(_mm512_add_epi16(low, half), 8);
            high = _mm512_srli_epi16(_mm512_add_epi16(high, half), 8);
            const __m512i pixels = _mm512_permutexvar_epi64(order, _mm512_packus_epi16(low, high));
            _mm512_storeu_si512(out + i, _mm512_or_si512(pixels, alphaOrs));
        }
        u += du * i;
    } else if (du > 0 && du < (int64_t(1) << 32)) {
        // Magnified: eight pixels reach at most nine neighbouring columns,
        // taken from the sixteen after the first one's by permutes; each
        // column's four channels in a 64-bit lane.
        const __m512i coordinates = _mm512_add_epi64(
            _mm512_set1_epi64(u),
            _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(du)));
        const __m512i fraction = _mm512_set1_epi64(0xFF);
        const __m512i one = _mm512_set1_epi64(1);
        const __m512i full = _mm512_set1_epi16(256);
        const __m256i alphaOrs8 = _mm256_set1_epi32(static_cast<int>(alphaOr));
        for (; i < count; i += 8) {
            const int64_t first = u + du * i;
            const int at = static_cast<int>(first >> 32) - xMin;
            const __m512i c = _mm512_add_epi64(coordinates, _mm512_set1_epi64(du * i));
            const __m512i left = _mm512_sub_epi64(_mm512_srai_epi64(c, 32), _mm512_set1_epi64(at + xMin));
            const __m512i fx = _mm512_and_si512(_mm512_srli_epi64(c, 24), fraction);
            const __m512i weight1 = _mm512_or_si512(_mm512_or_si512(fx, _mm512_slli_epi64(fx, 16)),
                                                    _mm512_or_si512(_mm512_slli_epi64(fx, 32), _mm512_slli_epi64(fx, 48)));
            const __m512i weight0 = _mm512_sub_epi16(full, weight1);
            // Only the columns blended: those past them are not read.
            const int ahead = columns - at;
            const __mmask8 low = ahead >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << ahead) - 1u);
            const __mmask8 high = ahead >= 16 ? static_cast<__mmask8>(0xFF)
                                              : (ahead <= 8 ? static_cast<__mmask8>(0)
                                                            : static_cast<__mmask8>((1u << (ahead - 8)) - 1u));
            const __m512i window0 = _mm512_maskz_loadu_epi64(low, blended + at);
            const __m512i window1 = _mm512_maskz_loadu_epi64(high, blended + at + 8);
            const __m512i leftColumns = _mm512_permutex2var_epi64(window0, left, window1);
            const __m512i rightColumns = _mm512_permutex2var_epi64(window0, _mm512_add_epi64(left, one), window1);
            __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(leftColumns, weight0),
                                           _mm512_mullo_epi16(rightColumns, weight1));
            sum = _mm512_srli_epi16(_mm512_add_epi16(sum, half), 8);
            const __m256i pixels = _mm256_or_si256(_mm512_cvtepi16_epi8(sum), alphaOrs8);
            const int n = std::min(8, count - i);
            _mm256_mask_storeu_epi32(out + i, static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1u), pixels);
        }
        return;
    }
    const uint32_t du32 = static_cast<uint32_t>(du);
    __m512i fracU = _mm512_add_epi32(
        _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(u))),
        _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                           _mm512_set1_epi32(static_cast<int>(du32))));
    const __m512i stepU = _mm512_set1_epi32(static_cast<int>(16 * du32));
    const __m512i full = _mm512_set1_epi32(256);
    for (; i < count; i += 16) {
        const int n = std::min(16, count - i);
        const __m512i fx = _mm512_srli_epi32(fracU, 24);
        fracU = _mm512_add_epi32(fracU, stepU);
        const __m512i weights = _mm512_or_si512(_mm512_sub_epi32(full, fx), _mm512_slli_epi32(fx, 16));
        const __m512i low = _mm512_unpacklo_epi16(weights, weights), high = _mm512_unpackhi_epi16(weights, weights);
        const uint64_t* p[16];
        int k = 0;
        for (; k < n; ++k, u += du)
            p[k] = blended + (static_cast<int>(u >> 32) - xMin);
        for (; k < 16; ++k)
            p[k] = p[n - 1];
        const __m512i s0 = _mm512_mullo_epi16(columnPairs4(p[0], p[4], p[8], p[12]), _mm512_unpacklo_epi32(low, low));
        const __m512i s1 = _mm512_mullo_epi16(columnPairs4(p[1], p[5], p[9], p[13]), _mm512_unpackhi_epi32(low, low));
        const __m512i s2 =
            _mm512_mullo_epi16(columnPairs4(p[2], p[6], p[10], p[14]), _mm512_unpacklo_epi32(high, high));
        const __m512i s3 =
            _mm512_mullo_epi16(columnPairs4(p[3], p[7], p[11], p[15]), _mm512_unpackhi_epi32(high, high));
        storeWeighed16(out + i, n, s0, s1, s2, s3, alphaOrs);
    }
}

// The layout of sampleClampedSpanAvx2 four times over: 128-bit lane L holds
// pixels 4L .. 4L + 3, so one vector of texel pairs holds pixels 4L and
// 4L + 1 of every lane and another 4L + 2 and 4L + 3, gathered in that
// order from the rows; the in-lane unpacks then meet each pixel with its weights, and the
// packed result comes out in pixel order.
namespace {

// The samples stored, or (Blend) blended straight onto `out` by their alpha
// with the target's `targetAlphaOr`.
template <bool Blend>
SOFTD3D_AVX512_FUNCTION inline void clampedSpan16(uint32_t* out, int count, const TextureView& t, int64_t u,
                                                 int64_t du, int64_t v, int64_t dv, uint32_t targetAlphaOr)
{
    if (count <= 0)
        return;
    const uint32_t* const pixels = t.pixels;
    const __m512i alphaOrs = _mm512_set1_epi32(static_cast<int>(t.alphaOr));
    const __m512i targetAlphaOrs = _mm512_set1_epi32(static_cast<int>(targetAlphaOr));
    const bool clearTexels = t.alphaOr == 0; // whether texels can be clear
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i full = _mm512_set1_epi32(256);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i pitch = _mm512_set1_epi32(t.pitch);
    const __m512i lastPair = _mm512_set1_epi32(t.width - 2);
    const __m512i lastRow = _mm512_set1_epi32(t.height - 1);
    const __m512i rowBeforeLast = _mm512_set1_epi32(t.height - 2);
    const __m512i minusOne = _mm512_set1_epi32(-1);
    const __m512i spread0 = spreadWeights16(0), spread1 = spreadWeights16(1);
    const __m512i spread2 = spreadWeights16(2), spread3 = spreadWeights16(3);
    __m512i fracU, wholeU, fracV, wholeV;
    splitCoordinates16(static_cast<uint64_t>(u), static_cast<uint64_t>(du), fracU, wholeU);
    splitCoordinates16(static_cast<uint64_t>(v), static_cast<uint64_t>(dv), fracV, wholeV);
    const uint64_t stepU = static_cast<uint64_t>(du) * 16, stepV = static_cast<uint64_t>(dv) * 16;
    const __m512i stepLowU = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU)));
    const __m512i stepHighU = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepU >> 32)));
    const __m512i stepLowV = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV)));
    const __m512i stepHighV = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(stepV >> 32)));
    for (int i = 0; i < count; i += 16) {
        const int n = std::min(16, count - i);
        // Rows clamp(y) and clamp(y + 1), the pair's first column, and
        // whether x lies before or past the pairs. Clamped, every lane (the
        // ones past a short last group too) reads inside the texture.
        const __m512i y0 = _mm512_max_epi32(_mm512_min_epi32(wholeV, lastRow), zero);
        const __m512i y1 =
            _mm512_sub_epi32(_mm512_max_epi32(_mm512_min_epi32(wholeV, rowBeforeLast), minusOne), minusOne);
        const __m512i x = _mm512_max_epi32(_mm512_min_epi32(wholeU, lastPair), zero);
        const __mmask16 before = _mm512_cmplt_epi32_mask(wholeU, zero);
        const __mmask16 past = _mm512_cmpgt_epi32_mask(wholeU, lastPair);
        const __m512i top = _mm512_add_epi32(_mm512_mullo_epi32(y0, pitch), x);
        const __m512i bottom = _mm512_add_epi32(_mm512_mullo_epi32(y1, pitch), x);
        const __m512i fx = _mm512_srli_epi32(fracU, 24);
        const __m512i fy = _mm512_srli_epi32(fracV, 24);
        // The next sixteen pixels' coordinates: the fractions' carry goes
        // into the whole texels.
        fracU = _mm512_add_epi32(fracU, stepLowU);
        fracV = _mm512_add_epi32(fracV, stepLowV);
        wholeU = _mm512_add_epi32(wholeU, stepHighU);
        wholeU = _mm512_mask_sub_epi32(wholeU, _mm512_cmplt_epu32_mask(fracU, stepLowU), wholeU, minusOne);
        wholeV = _mm512_add_epi32(wholeV, stepHighV);
        wholeV = _mm512_mask_sub_epi32(wholeV, _mm512_cmplt_epu32_mask(fracV, stepLowV), wholeV, minusOne);
        alignas(64) uint32_t topAt[16], bottomAt[16];
        _mm512_store_si512(topAt, top);
        _mm512_store_si512(bottomAt, bottom);
        // Each offset loaded from memory: taking the 32 of them out of the
        // vectors (as the compiler otherwise does) costs more shuffles
        // than the loads.
        __asm__("" : "+m"(topAt), "+m"(bottomAt));
        const __m512i top0 = pairs8(pixels, topAt, 0), top1 = pairs8(pixels, topAt, 2);
        const __m512i bottom0 = pairs8(pixels, bottomAt, 0), bottom1 = pairs8(pixels, bottomAt, 2);
        if (Blend && clearTexels) {
            // Texels all clear weigh to clear sources, which leave the
            // target as it is.
            const __m512i texels = _mm512_or_si512(_mm512_or_si512(top0, top1), _mm512_or_si512(bottom0, bottom1));
            if (_mm512_test_epi32_mask(texels, alphaBits) == 0)
                continue;
        }
        const __m512i w11 = _mm512_srli_epi32(_mm512_mullo_epi16(fx, fy), 8);
        const __m512i w01 = _mm512_srli_epi32(_mm512_mullo_epi16(fx, _mm512_sub_epi32(full, fy)), 8);
        const __m512i w10 = _mm512_srli_epi32(_mm512_mullo_epi16(_mm512_sub_epi32(full, fx), fy), 8);
        const __m512i w00 = _mm512_sub_epi32(_mm512_sub_epi32(_mm512_sub_epi32(full, w01), w10), w11);
        // Each row's left weight in the low word, right in the high; moved
        // wholly onto the texel the clamp reads.
        __m512i topWeights = _mm512_or_si512(w00, _mm512_slli_epi32(w01, 16));
        __m512i bottomWeights = _mm512_or_si512(w10, _mm512_slli_epi32(w11, 16));
        if ((before | past) != 0) {
            const __m512i topSum = _mm512_add_epi32(w00, w01), bottomSum = _mm512_add_epi32(w10, w11);
            topWeights = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(topWeights, before, topSum), past,
                                               _mm512_slli_epi32(topSum, 16));
            bottomWeights = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(bottomWeights, before, bottomSum), past,
                                                  _mm512_slli_epi32(bottomSum, 16));
        }
        const __m512i s0 = weigh16(_mm512_unpacklo_epi8(top0, zero), _mm512_unpacklo_epi8(bottom0, zero),
                                   _mm512_shuffle_epi8(topWeights, spread0), _mm512_shuffle_epi8(bottomWeights, spread0));
        const __m512i s1 = weigh16(_mm512_unpackhi_epi8(top0, zero), _mm512_unpackhi_epi8(bottom0, zero),
                                   _mm512_shuffle_epi8(topWeights, spread1), _mm512_shuffle_epi8(bottomWeights, spread1));
        const __m512i s2 = weigh16(_mm512_unpacklo_epi8(top1, zero), _mm512_unpacklo_epi8(bottom1, zero),
                                   _mm512_shuffle_epi8(topWeights, spread2), _mm512_shuffle_epi8(bottomWeights, spread2));
        const __m512i s3 = weigh16(_mm512_unpackhi_epi8(top1, zero), _mm512_unpackhi_epi8(bottom1, zero),
                                   _mm512_shuffle_epi8(topWeights, spread3), _mm512_shuffle_epi8(bottomWeights, spread3));
        if (Blend)
            blendNormal16(out + i, weighed16(s0, s1, s2, s3, alphaOrs), firstLanes(n), targetAlphaOrs);
        else
            storeWeighed16(out + i, n, s0, s1, s2, s3, alphaOrs);
    }
}

} // namespace

SOFTD3D_AVX512_FUNCTION void sampleClampedSpanAvx512(uint32_t* out, int count, const TextureView& t, int64_t u,
                                                     int64_t du, int64_t v, int64_t dv)
{
    clampedSpan16<false>(out, count, t, u, du, v, dv, 0);
}

SOFTD3D_AVX512_FUNCTION void sampleClampedBlendNormalAvx512(uint32_t* target, int count, const TextureView& t,
                                                            int64_t u, int64_t du, int64_t v, int64_t dv,
                                                            const BlendParams& p)
{
    clampedSpan16<true>(target, count, t, u, du, v, dv, p.alphaOr);
}

SOFTD3D_AVX512_FUNCTION void blendNormalSpanAvx512(uint32_t* target, const uint32_t* source, int count,
                                                   const BlendParams& p)
{
    const __m512i alphaOrs = _mm512_set1_epi32(static_cast<int>(p.alphaOr));
    for (int i = 0; i < count; i += 16) {
        // A short last group reads and writes only its own pixels.
        const __mmask16 mask = firstLanes(count - i);
        blendNormal16(target + i, _mm512_maskz_loadu_epi32(mask, source + i), mask, alphaOrs);
    }
}

namespace {

// The half-texel run's pixels stored, or (Blend) blended straight onto `out`
// by their alpha with the target's `targetAlphaOr`.
template <bool Blend>
SOFTD3D_AVX512_FUNCTION inline void halfTexelGroups(uint32_t* out, int count, const uint32_t* row0,
                                                    const uint32_t* row1, bool halfColumn, bool halfRow,
                                                    uint32_t alphaOr, uint32_t targetAlphaOr)
{
    const __m512i alphaOrs = _mm512_set1_epi32(static_cast<int>(alphaOr));
    const __m512i targetAlphaOrs = _mm512_set1_epi32(static_cast<int>(targetAlphaOr));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i c = _mm512_loadu_si512(row0 + i);
        if (halfRow)
            c = _mm512_avg_epu8(c, _mm512_loadu_si512(row1 + i));
        if (halfColumn) {
            __m512i next = _mm512_loadu_si512(row0 + i + 1);
            if (halfRow)
                next = _mm512_avg_epu8(next, _mm512_loadu_si512(row1 + i + 1));
            c = _mm512_avg_epu8(c, next);
        }
        if (Blend)
            blendNormal16(out + i, _mm512_or_si512(c, alphaOrs), static_cast<__mmask16>(0xFFFF), targetAlphaOrs);
        else
            _mm512_storeu_si512(out + i, _mm512_or_si512(c, alphaOrs));
    }
    if (i < count) {
        // The last few, reading and writing only their own pixels.
        const __mmask16 mask = firstLanes(count - i);
        __m512i c = _mm512_maskz_loadu_epi32(mask, row0 + i);
        if (halfRow)
            c = _mm512_avg_epu8(c, _mm512_maskz_loadu_epi32(mask, row1 + i));
        if (halfColumn) {
            __m512i next = _mm512_maskz_loadu_epi32(mask, row0 + i + 1);
            if (halfRow)
                next = _mm512_avg_epu8(next, _mm512_maskz_loadu_epi32(mask, row1 + i + 1));
            c = _mm512_avg_epu8(c, next);
        }
        if (Blend)
            blendNormal16(out + i, _mm512_or_si512(c, alphaOrs), mask, targetAlphaOrs);
        else
            _mm512_mask_storeu_epi32(out + i, mask, _mm512_or_si512(c, alphaOrs));
    }
}

} // namespace

SOFTD3D_AVX512_FUNCTION void halfTexelRunAvx512(uint32_t* out, int count, const uint32_t* row0, const uint32_t* row1,
                                                bool halfColumn, bool halfRow, uint32_t alphaOr)
{
    halfTexelGroups<false>(out, count, row0, row1, halfColumn, halfRow, alphaOr, 0);
}

SOFTD3D_AVX512_FUNCTION void halfTexelBlendNormalAvx512(uint32_t* target, int count, const uint32_t* row0,
                                                        const uint32_t* row1, bool halfColumn, bool halfRow,
                                                        uint32_t alphaOr, const BlendParams& p)
{
    halfTexelGroups<true>(target, count, row0, row1, halfColumn, halfRow, alphaOr, p.alphaOr);
}

SOFTD3D_AVX512_FUNCTION void scaleChannelsAvx512(uint32_t* out, const uint32_t* texels, int count,
                                                 const uint16_t factors[4], uint32_t fixed)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i half = _mm512_set1_epi16(128);
    const uint64_t lane = static_cast<uint64_t>(factors[0]) | (static_cast<uint64_t>(factors[1]) << 16) |
                          (static_cast<uint64_t>(factors[2]) << 32) | (static_cast<uint64_t>(factors[3]) << 48);
    const __m512i scale = _mm512_set1_epi64(static_cast<long long>(lane));
    const __m512i fixedLanes = _mm512_set1_epi32(static_cast<int>(fixed));
    for (int i = 0; i < count; i += 16) {
        const __mmask16 mask = firstLanes(count - i);
        const __m512i t = _mm512_maskz_loadu_epi32(mask, texels + i);
        __m512i low = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(t, zero), scale), half);
        __m512i high = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(t, zero), scale), half);
        low = _mm512_srli_epi16(_mm512_add_epi16(low, _mm512_srli_epi16(low, 8)), 8);
        high = _mm512_srli_epi16(_mm512_add_epi16(high, _mm512_srli_epi16(high, 8)), 8);
        _mm512_mask_storeu_epi32(out + i, mask, _mm512_or_si512(_mm512_packus_epi16(low, high), fixedLanes));
    }
}

// Every processor with AVX-512 has PREFETCHW.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,prfchw"))) void
copyPixelsAvx512(uint32_t* out, const uint32_t* in, int count, uint32_t alphaOr)
{
    const __m512i alphaOrs = _mm512_set1_epi32(static_cast<int>(alphaOr));
    int i = 0;
    if (count >= kCopyAheadFrom) {
        // A wide copy (a background drawn onto a target whose rows were
        // last drawn a frame ago) waits mostly for the target's lines to
        // come in before they can be written: they are asked for, to be
        // written, kCopyAhead pixels ahead, and so are the texels.
        for (; i + 16 <= count; i += 16) {
            __builtin_prefetch(out + i + kCopyAhead, 1);
            __builtin_prefetch(in + i + kCopyAhead, 0);
            _mm512_storeu_si512(out + i, _mm512_or_si512(_mm512_loadu_si512(in + i), alphaOrs));
        }
    }
    for (; i + 16 <= count; i += 16)
        _mm512_storeu_si512(out + i, _mm512_or_si512(_mm512_loadu_si512(in + i), alphaOrs));
    if (i < count) {
        const __mmask16 mask = firstLanes(count - i);
        _mm512_mask_storeu_epi32(out + i, mask, _mm512_or_si512(_mm512_maskz_loadu_epi32(mask, in + i), alphaOrs));
    }
}

#else

bool processorHasAvx512()
{
    return false;
}

void sampleClampedSpanAvx512(uint32_t*, int, const TextureView&, int64_t, int64_t, int64_t, int64_t) {}
void sampleClampedBlendNormalAvx512(uint32_t*, int, const TextureView&, int64_t, int64_t, int64_t, int64_t,
                                    const BlendParams&)
{
}
void blendNormalSpanAvx512(uint32_t*, const uint32_t*, int, const BlendParams&) {}
void halfTexelRunAvx512(uint32_t*, int, const uint32_t*, const uint32_t*, bool, bool, uint32_t) {}
void halfTexelBlendNormalAvx512(uint32_t*, int, const uint32_t*, const uint32_t*, bool, bool, uint32_t,
                                const BlendParams&)
{
}
void copyPixelsAvx512(uint32_t*, const uint32_t*, int, uint32_t) {}
void scaleChannelsAvx512(uint32_t*, const uint32_t*, int, const uint16_t*, uint32_t) {}
int blendColumnsAvx512(uint64_t*, int k, int, int, int, const uint32_t*, const uint32_t*, uint32_t)
{
    return k;
}
void weighColumnsAvx512(uint32_t*, int, const uint64_t*, int, int, int64_t, int64_t, uint32_t) {}

#endif

} // namespace SoftD3D
