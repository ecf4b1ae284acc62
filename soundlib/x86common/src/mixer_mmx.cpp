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

struct IntegerFamily {
    typedef int16_t Out;

    template <int Bits, bool Stereo, bool Ramp>
    static void Span(int16_t* __restrict out, const void* __restrict data, int64_t pos, int64_t speed, int frames,
                     int volleft, int volright, int stepleft, int stepright, SNDX_CHANNEL*)
    {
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
