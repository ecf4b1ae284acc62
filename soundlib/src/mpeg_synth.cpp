// The polyphase synthesis filter bank: each call turns 32 subband samples
// per channel into 32 PCM samples per channel. The 64-value matrixing is a
// 32-point DCT (Lee's recursive factorisation, five butterfly stages), the
// window stage sums 512 products over the history. On x86 the DCT's inner
// transforms, the window and the packing to 16 bits run on SSE vectors, the
// window on AVX where the processor has it; every path sums in the same
// order, so that all give the same samples.
#include "soundlib/src/mpeg_decoder.h"
#include "soundlib/src/mpeg_tables.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Full-scale output.
constexpr float MPEG_OUTPUTSCALE = 32767.0f;

// 1 / (2 cos(pi (2k + 1) / 2N)) for N = 32, 16, 8, 4, 2.
float g_cos32[16];
float g_cos16[8];
float g_cos8[4];
float g_cos4[2];
float g_cos2[1];
// The window, scaled to 16-bit output.
alignas(32) float g_window[512];

template <int N>
inline const float* CosTable()
{
    static_assert(N == 32 || N == 16 || N == 8 || N == 4 || N == 2, "no table for this length");
    if constexpr (N == 32)
        return g_cos32;
    else if constexpr (N == 16)
        return g_cos16;
    else if constexpr (N == 8)
        return g_cos8;
    else if constexpr (N == 4)
        return g_cos4;
    else
        return g_cos2;
}

// X[m] = sum x[k] cos(pi (2k + 1) m / 2N), on floats or on vectors of four
// independent inputs.
template <int N, typename T = float>
struct Dct {
    static inline void Run(const T* in, T* out)
    {
        constexpr int H = N / 2;
        const float* c = CosTable<N>();
        T a[H];
        T b[H];
        T ea[H];
        T eb[H];
        for (int k = 0; k < H; k++) {
            a[k] = in[k] + in[N - 1 - k];
            b[k] = (in[k] - in[N - 1 - k]) * c[k];
        }
        Dct<H, T>::Run(a, ea);
        Dct<H, T>::Run(b, eb);
        for (int m = 0; m < H - 1; m++) {
            out[2 * m] = ea[m];
            out[2 * m + 1] = eb[m] + eb[m + 1];
        }
        out[N - 2] = ea[H - 1];
        out[N - 1] = eb[H - 1];
    }
};

template <typename T>
struct Dct<1, T> {
    static inline void Run(const T* in, T* out) { out[0] = in[0]; }
};

#if defined(__SSE2__)
// Four floats as a plain vector type (the intrinsics' type carries
// attributes that a template argument drops).
typedef float Vec4 __attribute__((vector_size(16)));

inline __m128 Reverse(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// [v1, v2, v3, after0]: the vector one value on.
inline __m128 Next(__m128 v, __m128 after)
{
    const __m128 t = _mm_move_ss(v, after);
    return _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
}

// Merge on vectors held in registers (V vectors a half): the last odd
// output is odd[last] + 0.
template <int V>
inline void MergeVectors(const __m128* even, const __m128* odd, __m128* out)
{
    for (int k = 0; k < V; k++) {
        const __m128 after = k + 1 < V ? odd[k + 1] : _mm_setzero_ps();
        const __m128 sum = _mm_add_ps(odd[k], Next(odd[k], after));
        out[2 * k] = _mm_unpacklo_ps(even[k], sum);
        out[2 * k + 1] = _mm_unpackhi_ps(even[k], sum);
    }
}

// The 32-point DCT on vectors: the first two butterfly steps leave four
// independent 8-point DCTs, which run side by side in the four lanes. The
// 32 outputs come back in eight vectors.
inline void Dct32(const float* in, __m128* out)
{
    __m128 x[8];
    for (int j = 0; j < 8; j++)
        x[j] = _mm_loadu_ps(in + 4 * j);
    __m128 a[4];
    __m128 b[4];
    for (int j = 0; j < 4; j++) {
        const __m128 mirror = Reverse(x[7 - j]);
        a[j] = x[j] + mirror;
        b[j] = (x[j] - mirror) * _mm_loadu_ps(g_cos32 + 4 * j);
    }
    // Rows: the four 8-point inputs, each in two vectors.
    __m128 rows[4][2];
    const __m128* halves[2] = {a, b};
    for (int h = 0; h < 2; h++) {
        const __m128* v = halves[h];
        for (int j = 0; j < 2; j++) {
            const __m128 mirror = Reverse(v[3 - j]);
            rows[2 * h][j] = v[j] + mirror;
            rows[2 * h + 1][j] = (v[j] - mirror) * _mm_loadu_ps(g_cos16 + 4 * j);
        }
    }
    Vec4 lanes[8];
    for (int j = 0; j < 2; j++) {
        __m128 r0 = rows[0][j], r1 = rows[1][j], r2 = rows[2][j], r3 = rows[3][j];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        lanes[4 * j] = (Vec4)r0;
        lanes[4 * j + 1] = (Vec4)r1;
        lanes[4 * j + 2] = (Vec4)r2;
        lanes[4 * j + 3] = (Vec4)r3;
    }
    Vec4 done[8];
    Dct<8, Vec4>::Run(lanes, done);
    __m128 results[4][2];
    for (int j = 0; j < 2; j++) {
        __m128 r0 = (__m128)done[4 * j], r1 = (__m128)done[4 * j + 1], r2 = (__m128)done[4 * j + 2],
               r3 = (__m128)done[4 * j + 3];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        results[0][j] = r0;
        results[1][j] = r1;
        results[2][j] = r2;
        results[3][j] = r3;
    }
    __m128 even[4];
    __m128 odd[4];
    MergeVectors<2>(results[0], results[1], even);
    MergeVectors<2>(results[2], results[3], odd);
    MergeVectors<4>(even, odd, out);
}

// The 64 values the window reads, from the DCT's outputs c[0..31] in
// eight vectors: c[16..31], 0, -c[31] .. -c[1], -c[0] .. -c[15].
inline void Block(const __m128* c, __m128* block)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int k = 0; k < 4; k++) {
        block[k] = c[4 + k];
        block[12 + k] = _mm_xor_ps(c[k], sign);
    }
    for (int k = 0; k < 8; k++) {
        const __m128 run = Next(c[7 - k], k == 0 ? _mm_setzero_ps() : c[8 - k]);  // c[29 - 4k .. 32 - 4k]
        block[4 + k] = _mm_xor_ps(Reverse(run), sign);
    }
}

#else
void Dct32(const float* in, float* out)
{
    Dct<32>::Run(in, out);
}
#endif

void FillCos(float* table, int n)
{
    for (int k = 0; k < n / 2; k++)
        table[k] = (float)(1.0 / (2.0 * cos(M_PI * (2 * k + 1) / (2.0 * n))));
}

// Clipped to 16 bits, then rounded to the nearest integer (ties to even)
// by adding 1.5 x 2^23, which leaves the integer in the low mantissa bits.
[[maybe_unused]] inline short Clip(float value)
{
    if (value > 32767.0f)
        value = 32767.0f;
    else if (value < -32768.0f)
        value = -32768.0f;
    const float shifted = value + 12582912.0f;
    int bits;
    memcpy(&bits, &shifted, sizeof(bits));
    return (short)(bits - 0x4B400000);
}

#if defined(__SSE2__)
// Sixteen products per output sample, summed across the history, then
// clipped, rounded to the nearest integer (ties to even) and packed to 16
// bits: 32 samples into four vectors.
void WindowSse(float* history, const __m128* block, __m128i* packed)
{
    for (int k = 0; k < 16; k++) {
        _mm_storeu_ps(history + 4 * k, block[k]);
        _mm_storeu_ps(history + 1024 + 4 * k, block[k]);
    }
    __m128 sums[8];
    for (int k = 0; k < 8; k++)
        sums[k] = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(history + 4 * k), _mm_load_ps(g_window + 4 * k)),
                             _mm_mul_ps(_mm_loadu_ps(history + 96 + 4 * k), _mm_load_ps(g_window + 32 + 4 * k)));
    for (int i = 1; i < 8; i++) {
        const float* h = history + 128 * i;
        const float* w = g_window + 64 * i;
        for (int k = 0; k < 8; k++)
            sums[k] = _mm_add_ps(sums[k], _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(h + 4 * k), _mm_load_ps(w + 4 * k)),
                                                     _mm_mul_ps(_mm_loadu_ps(h + 96 + 4 * k), _mm_load_ps(w + 32 + 4 * k))));
    }
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    for (int k = 0; k < 4; k++) {
        const __m128i a = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(sums[2 * k], top), bottom));
        const __m128i b = _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(sums[2 * k + 1], top), bottom));
        packed[k] = _mm_packs_epi32(a, b);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums on eight lanes, in the same order, for processors with AVX.
__attribute__((target("avx"))) void WindowAvx(float* history, const __m128* block, __m128i* packed)
{
    // Stored at the width the sums load it, so that the loads take the
    // stored values straight on.
    for (int k = 0; k < 8; k++) {
        const __m256 pair = _mm256_insertf128_ps(_mm256_castps128_ps256(block[2 * k]), block[2 * k + 1], 1);
        _mm256_storeu_ps(history + 8 * k, pair);
        _mm256_storeu_ps(history + 1024 + 8 * k, pair);
    }
    __m256 sums[4];
    for (int k = 0; k < 4; k++)
        sums[k] = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(history + 8 * k), _mm256_load_ps(g_window + 8 * k)),
                                _mm256_mul_ps(_mm256_loadu_ps(history + 96 + 8 * k),
                                              _mm256_load_ps(g_window + 32 + 8 * k)));
    for (int i = 1; i < 8; i++) {
        const float* h = history + 128 * i;
        const float* w = g_window + 64 * i;
        for (int k = 0; k < 4; k++)
            sums[k] = _mm256_add_ps(sums[k],
                                    _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(h + 8 * k), _mm256_load_ps(w + 8 * k)),
                                                  _mm256_mul_ps(_mm256_loadu_ps(h + 96 + 8 * k),
                                                                _mm256_load_ps(w + 32 + 8 * k))));
    }
    const __m256 top = _mm256_set1_ps(32767.0f);
    const __m256 bottom = _mm256_set1_ps(-32768.0f);
    for (int k = 0; k < 4; k++) {
        const __m256i v = _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(sums[k], top), bottom));
        packed[k] = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extractf128_si256(v, 1));
    }
}
#endif

std::atomic<bool> g_windowAvx(false);
#endif

}  // namespace

void MPEG_BuildSynthesisTables()
{
    FillCos(g_cos32, 32);
    FillCos(g_cos16, 16);
    FillCos(g_cos8, 8);
    FillCos(g_cos4, 4);
    FillCos(g_cos2, 2);
    for (int i = 0; i <= 256; i++)
        g_window[i] = (float)MPEG_WindowBase[i] / 65536.0f * MPEG_OUTPUTSCALE;
    for (int i = 1; i < 256; i++)
        g_window[512 - i] = (i % 64 == 0) ? g_window[i] : -g_window[i];
}

void MPEG_SetSynthesisAvx(bool on)
{
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
    g_windowAvx.store(on && __builtin_cpu_supports("avx"), std::memory_order_relaxed);
#else
    (void)on;
#endif
}

void MPEG_ResetSynthesis(SNDX_MPEG_STATE* state)
{
    memset(state->synth, 0, sizeof(state->synth));
    state->synthpos = 0;
}

void MPEG_Synthesize(SNDX_MPEG_STATE* state, const float* const* samples, int channels, short* output)
{
    const int pos = (state->synthpos - 64) & 1023;
    state->synthpos = pos;
#if defined(__SSE2__)
    __m128i packed[2][4];
#endif
    for (int ch = 0; ch < channels; ch++) {
        float* v = state->synth[ch];
#if defined(__SSE2__)
        __m128 c[8];
        Dct32(samples[ch], c);
        __m128 block[16];
        Block(c, block);
        // The block goes in twice, so that the history is contiguous from
        // any position; then sixteen products per output sample.
#if defined(__x86_64__) && defined(__GNUC__)
        if (g_windowAvx.load(std::memory_order_relaxed))
            WindowAvx(v + pos, block, packed[ch]);
        else
#endif
            WindowSse(v + pos, block, packed[ch]);
#else
        float c[32];
        Dct32(samples[ch], c);
        float block[64];
        for (int i = 0; i < 16; i++)
            block[i] = c[16 + i];
        block[16] = 0.0f;
        for (int i = 17; i < 48; i++)
            block[i] = -c[48 - i];
        for (int i = 48; i < 64; i++)
            block[i] = -c[i - 48];
        memcpy(v + pos, block, sizeof(block));
        memcpy(v + pos + 1024, block, sizeof(block));
        // Sixteen products per output sample, summed across the history.
        const float* history = v + pos;
        float sums[32];
        for (int j = 0; j < 32; j++)
            sums[j] = history[j] * g_window[j] + history[96 + j] * g_window[32 + j];
        for (int i = 1; i < 8; i++) {
            const float* h = history + 128 * i;
            const float* w = g_window + 64 * i;
            for (int j = 0; j < 32; j++)
                sums[j] += h[j] * w[j] + h[96 + j] * w[32 + j];
        }
        short* out = output + ch;
        for (int j = 0; j < 32; j++)
            out[j * channels] = Clip(sums[j]);
#endif
    }
#if defined(__SSE2__)
    __m128i* out = (__m128i*)output;
    if (channels == 1) {
        for (int k = 0; k < 4; k++)
            _mm_storeu_si128(out + k, packed[0][k]);
    } else {
        for (int k = 0; k < 4; k++) {
            _mm_storeu_si128(out + 2 * k, _mm_unpacklo_epi16(packed[0][k], packed[1][k]));
            _mm_storeu_si128(out + 2 * k + 1, _mm_unpackhi_epi16(packed[0][k], packed[1][k]));
        }
    }
#endif
}
