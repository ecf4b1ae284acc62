// The floating-point mixer: the mix buffer holds interleaved float stereo
// frames; the conversion rounds to the nearest integer and clips to 16 bits.
// A channel with the surround flag plays its left side phase-inverted.
#include "soundlib/x86common/src/mixer.h"
#include "soundlib/x86common/src/mixer_common.h"

#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_system.h"

#include <cmath>
#include <cstring>


namespace {

// Holds 256 floats, one per byte value: bytes 0..127 become i * 32767 / 127 (127 gives 32767), and
// bytes 128..255 become (i - 256) * 256 (128 gives -32768, 255 gives -256).
float* g_table8 = nullptr;     // 16-byte aligned view of g_table8raw
void* g_table8raw = nullptr;

// A 16-bit source is read as it stands; an 8-bit byte is taken unsigned and used as the index into
// g_table8.
template <int Bits>
inline float ReadSample(const void* data, int64_t index)
{
    if (Bits == 16)
        return (float)((const int16_t*)data)[index];
    return g_table8[((const uint8_t*)data)[index]];
}

#if defined(__SSE2__)
// Four frames of a 16-bit mono source at a time at a steady volume, with the
// scalar loop's operations in its order, so that every sum is the same to
// the bit: w = fraction / 65536, s = s0 + (s1 - s0) * w, out += s * volume.
// Returns the frames done (a multiple of four); the caller does the rest.
int SpanMono16(float* out, const int16_t* data, int64_t pos, int64_t speed, int frames, float vl, float vr)
{
    // Each lane holds a frame's 32-bit fraction; shifting right by 16 keeps its top 16 bits, the
    // same bits the scalar loop masks with 0xFFFF0000.
    __m128i fractionStep;
    __m128i fractions = SNDX_MixerSpans::FourFractions(pos, speed, fractionStep);
    const __m128 volumes = _mm_set_ps(vr, vl, vr, vl);
    const __m128 unit = _mm_set1_ps(1.0f / 65536.0f);
    const int done = frames & ~3;
    for (int i = 0; i < done; i += 4) {
        const __m128i p = SNDX_MixerSpans::FourPairs<16>(data, pos, speed);
        // Sign-extends the low half to get the frame's sample s0; the high half, shifted
        // arithmetically, is the next sample s1.
        const __m128 s0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(p, 16), 16));
        const __m128 s1 = _mm_cvtepi32_ps(_mm_srai_epi32(p, 16));
        const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 16)), unit);
        const __m128 s = _mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), w));
        float* target = out + (size_t)i * 2;
        // unpacklo gives s0 s0 s1 s1, multiplied by vl vr vl vr, so two interleaved stereo frames
        // are added per store.
        _mm_storeu_ps(target, _mm_add_ps(_mm_loadu_ps(target), _mm_mul_ps(_mm_unpacklo_ps(s, s), volumes)));
        _mm_storeu_ps(target + 4,
                      _mm_add_ps(_mm_loadu_ps(target + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), volumes)));
        fractions = _mm_add_epi32(fractions, fractionStep);
    }
    return done;
}
#endif

struct FloatFamily {
    typedef float Out;

    template <int Bits, bool Stereo, bool Ramp>
    static void Span(float* out, const void* data, int64_t pos, int64_t speed, int frames, int volleft,
                     int volright, int stepleft, int stepright, SNDX_CHANNEL* channel)
    {
        // Volumes are 8.8 fixed point, so 255 * 256 = 65280 becomes 1.0 and 128 * 256 becomes
        // about 0.502.
        const float scale = 1.0f / (256.0f * 255.0f);
        float vl = (float)volleft * scale;
        float vr = (float)volright * scale;
        float sl = (float)stepleft * scale;
        const float sr = (float)stepright * scale;
        // The left step is negated too, so a ramp keeps the left side inverted for its whole
        // length.
        if (channel->flags & SNDX_CHANNEL_SURROUND) {
            vl = -vl;
            sl = -sl;
        }
#if defined(__SSE2__)
        // Only unramped 16-bit mono takes the vector path. For 10 frames, 8 are done there and the
        // scalar loop below does the last 2, from pos moved on by 8 * speed.
        if (Bits == 16 && !Stereo && !Ramp && SNDX_Mixer_Vectors) {
            const int done = SpanMono16(out, (const int16_t*)data, pos, speed, frames, vl, vr);
            out += (size_t)done * 2;
            pos += speed * done;
            frames -= done;
        }
#endif
        for (int i = 0; i < frames; i++) {
            const int64_t whole = pos >> 32;
            // Drops the low 16 fraction bits, matching the vector path's weights.
            const float w = (float)((uint64_t)pos & 0xFFFF0000u) * (1.0f / 4294967296.0f);
            if (Stereo) {
                // Stereo data is interleaved, so frame n's left is at 2n, its right at 2n + 1, and
                // the next frame's pair at 2n + 2 and 2n + 3.
                const float l0 = ReadSample<Bits>(data, whole * 2);
                const float l1 = ReadSample<Bits>(data, whole * 2 + 2);
                const float r0 = ReadSample<Bits>(data, whole * 2 + 1);
                const float r1 = ReadSample<Bits>(data, whole * 2 + 3);
                out[0] += (l0 + (l1 - l0) * w) * vl;
                out[1] += (r0 + (r1 - r0) * w) * vr;
            } else {
                const float s0 = ReadSample<Bits>(data, whole);
                const float s1 = ReadSample<Bits>(data, whole + 1);
                const float s = s0 + (s1 - s0) * w;
                out[0] += s * vl;
                out[1] += s * vr;
            }
            out += 2;
            pos += speed;
            // Frame i uses the start volume plus i steps, so the step is added after the frame is
            // mixed.
            if (Ramp) {
                vl += sl;
                vr += sr;
            }
        }
    }
};

}  // namespace

bool SNDX_MixerFPU_Init()
{
    // 1040 bytes is 256 floats (1024) plus up to 15 bytes, enough to round the start up to a
    // 16-byte boundary.
    g_table8raw = SNDX_CALLOC(1040);
    if (!g_table8raw) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    g_table8 = (float*)(((uintptr_t)g_table8raw + 15) & ~(uintptr_t)15);
    for (int i = 0; i < 256; i++)
        g_table8[i] = i < 128 ? (float)i * 32767.0f / 127.0f : (float)(i - 256) * 256.0f;
    return true;
}

void SNDX_MixerFPU_Close()
{
    // The raw pointer is the one that was allocated; the aligned view only points into it.
    SNDX_MEMFREE(g_table8raw);
    g_table8raw = nullptr;
    g_table8 = nullptr;
}

void SNDX_MixerFPU_Clear(void* buffer, int frames)
{
    if (buffer && frames > 0)
        memset(buffer, 0, (size_t)frames * 2 * sizeof(float));
}

void SNDX_MixerFPU_Mix(void* buffer, SNDX_LINK* channels, int frames, int)
{
    // 8-bit sources read g_table8, so nothing is mixed until Init has succeeded.
    if (!g_table8)
        return;
    SNDX_MixerSpans::MixList<FloatFamily>((float*)buffer, channels, frames);
}

void SNDX_MixerFPU_Convert(void* output, const void* buffer, int frames)
{
    if (!output || !buffer || frames <= 0)
        return;
    const float* in = (const float*)buffer;
    int16_t* out = (int16_t*)output;
    for (int i = 0; i < frames * 2; i++) {
        // Rounds to nearest under the current rounding mode; 40000.4 becomes 40000 and is then
        // clipped to 32767.
        const long value = lrintf(in[i]);
        out[i] = (int16_t)(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
    }
}
