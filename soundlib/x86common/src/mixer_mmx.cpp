// The 16-bit saturating integer mixer: the mix buffer holds interleaved
// 16-bit stereo frames, every channel is added with signed saturation, and
// the conversion to the output is a plain copy.
#include "soundlib/x86common/src/mixer.h"
#include "soundlib/x86common/src/mixer_common.h"

#include <cstring>


namespace {

inline int16_t Saturate(int value)
{
    return (int16_t)(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

template <int Bits>
inline int ReadSample(const void* data, int64_t index)
{
    if (Bits == 16)
        return ((const int16_t*)data)[index];
    return ((const int8_t*)data)[index] * 256;
}

// Linear interpolation with weights that sum to 32768, so a whole position
// gives its own sample value.
inline int Interpolate(int s0, int s1, unsigned fraction16)
{
    const int weight = (int)(fraction16 >> 1);
    return (s0 * (32768 - weight) + s1 * weight) >> 15;
}

#if defined(__SSE2__)
// Four frames of a mono source (16-bit, or 8-bit read as value * 256) at a
// time, with the same integer arithmetic as the scalar loop: s0 * (32768 - w) + s1 * w is formed as
// (s0 << 15) + (s1 * w - s0 * w) with one multiply-add, and (s * vol) >> 16
// for a volume up to 65535 as the signed high product plus s where the
// volume's top bit is set. The sums saturate as the scalar ones do. Returns
// the frames done (a multiple of four); the caller does the rest.
template <int Bits, bool Ramp>
int SpanMono(int16_t* out, const void* data, int64_t pos, int64_t speed, int frames, int volleft, int volright,
             int stepleft, int stepright)
{
    const int last = frames - 1;
    // Every volume used must fit 16 bits unsigned.
    const int64_t endleft = (int64_t)volleft + (Ramp ? (int64_t)stepleft * last : 0);
    const int64_t endright = (int64_t)volright + (Ramp ? (int64_t)stepright * last : 0);
    if (frames < 4 || volleft < 0 || volright < 0 || volleft > 65535 || volright > 65535 || endleft < 0
        || endright < 0 || endleft > 65535 || endright > 65535)
        return 0;
    __m128i fractionStep;
    __m128i fractions = SNDX_MixerSpans::FourFractions(pos, speed, fractionStep);
    // Volumes in 16-bit lanes, left and right of four frames.
    __m128i volumes = _mm_set_epi16((short)(volright + 3 * stepright), (short)(volleft + 3 * stepleft),
                                    (short)(volright + 2 * stepright), (short)(volleft + 2 * stepleft),
                                    (short)(volright + stepright), (short)(volleft + stepleft), (short)volright,
                                    (short)volleft);
    const __m128i volumeStep = _mm_set_epi16((short)(4 * stepright), (short)(4 * stepleft), (short)(4 * stepright),
                                             (short)(4 * stepleft), (short)(4 * stepright), (short)(4 * stepleft),
                                             (short)(4 * stepright), (short)(4 * stepleft));
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    const int done = frames & ~3;
    for (int i = 0; i < done; i += 4) {
        const __m128i s = SNDX_MixerSpans::FourPairs<Bits>(data, pos, speed);
        const __m128i weight = _mm_srli_epi32(fractions, 17);
        const __m128i weights = _mm_or_si128(_mm_slli_epi32(weight, 16),
                                             _mm_and_si128(_mm_sub_epi32(_mm_setzero_si128(), weight), lowHalf));
        const __m128i first = _mm_srai_epi32(_mm_slli_epi32(s, 16), 1);  // s0 << 15
        const __m128i sample = _mm_srai_epi32(_mm_add_epi32(first, _mm_madd_epi16(s, weights)), 15);
        // Each sample twice, for left and right.
        const __m128i both = _mm_or_si128(_mm_and_si128(sample, lowHalf), _mm_slli_epi32(sample, 16));
        const __m128i scaled = _mm_add_epi16(_mm_mulhi_epi16(both, volumes),
                                             _mm_and_si128(both, _mm_srai_epi16(volumes, 15)));
        __m128i* target = (__m128i*)(out + (size_t)i * 2);
        _mm_storeu_si128(target, _mm_adds_epi16(_mm_loadu_si128(target), scaled));
        fractions = _mm_add_epi32(fractions, fractionStep);
        if (Ramp)
            volumes = _mm_add_epi16(volumes, volumeStep);
    }
    return done;
}
#endif

struct IntegerFamily {
    typedef int16_t Out;

    template <int Bits, bool Stereo, bool Ramp>
    static void Span(int16_t* __restrict out, const void* __restrict data, int64_t pos, int64_t speed, int frames,
                     int volleft, int volright, int stepleft, int stepright, SNDX_CHANNEL*)
    {
#if defined(__SSE2__)
        if (!Stereo && SNDX_Mixer_Vectors) {
            const int done = SpanMono<Bits, Ramp>(out, data, pos, speed, frames, volleft, volright, stepleft,
                                                  stepright);
            out += (size_t)done * 2;
            pos += speed * done;
            frames -= done;
            if (Ramp) {
                volleft += stepleft * done;
                volright += stepright * done;
            }
        }
#endif
        for (int i = 0; i < frames; i++) {
            const int64_t whole = pos >> 32;
            const unsigned fraction = (unsigned)((uint64_t)pos >> 16) & 0xFFFFu;
            int left;
            int right;
            if (Stereo) {
                const int l = Interpolate(ReadSample<Bits>(data, whole * 2), ReadSample<Bits>(data, whole * 2 + 2),
                                          fraction);
                const int r = Interpolate(ReadSample<Bits>(data, whole * 2 + 1),
                                          ReadSample<Bits>(data, whole * 2 + 3), fraction);
                left = (l * volleft) >> 16;
                right = (r * volright) >> 16;
            } else {
                const int s = Interpolate(ReadSample<Bits>(data, whole), ReadSample<Bits>(data, whole + 1),
                                          fraction);
                left = (s * volleft) >> 16;
                right = (s * volright) >> 16;
            }
            out[0] = Saturate(out[0] + left);
            out[1] = Saturate(out[1] + right);
            out += 2;
            pos += speed;
            if (Ramp) {
                volleft += stepleft;
                volright += stepright;
            }
        }
    }
};

}  // namespace

void SNDX_MixerMMX_Clear(void* buffer, int frames)
{
    if (buffer && frames > 0)
        memset(buffer, 0, (size_t)frames * 2 * sizeof(int16_t));
}

void SNDX_MixerMMX_Convert(void* output, const void* buffer, int frames)
{
    if (output && buffer && frames > 0 && output != buffer)
        memmove(output, buffer, (size_t)frames * 2 * sizeof(int16_t));
}

void SNDX_MixerMMXP5_Mix(void* buffer, SNDX_LINK* channels, int frames, int)
{
    SNDX_MixerSpans::MixList<IntegerFamily>((int16_t*)buffer, channels, frames);
}

void SNDX_MixerMMXP6_Mix(void* buffer, SNDX_LINK* channels, int frames, int)
{
    SNDX_MixerSpans::MixList<IntegerFamily>((int16_t*)buffer, channels, frames);
}
