// The pixel loops of the software rasterizer. A run of pixels of one row is
// drawn in three passes over at most SpanChunk pixels: sample the texture,
// combine texels with the interpolated diffuse colour as texture stage 0
// says, blend the result onto the target row (texels the stage passes on as
// they are may be sampled and blended in one pass). Each pass is chosen once
// per primitive as a function pointer; colours are 8-bit fixed point.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace SoftD3D {

enum { SpanChunk = 256 };

// ---------------------------------------------------------------------------
// Sampling. Coordinates are in texels with 32 fraction bits. For linear
// filtering they are already moved by half a texel, so that a coordinate on a
// texel's centre has no fraction.

struct TextureView
{
    const uint32_t* pixels;
    int width;
    int height;
    int pitch;        // in pixels
    uint32_t alphaOr; // 0xFF000000 for textures without alpha
};

enum SampleFilter { FilterPoint, FilterLinear };
enum SampleAddress { AddressClamp, AddressWrap };

typedef void (*SampleSpanFunction)(uint32_t* out, int count, const TextureView& texture, int64_t u, int64_t du,
                                   int64_t v, int64_t dv);
SampleSpanFunction sampleSpanFunction(SampleFilter filter, SampleAddress addressU, SampleAddress addressV);

// ---------------------------------------------------------------------------
// Texture stage 0: colour and alpha each come from the diffuse colour, the
// texture, or both multiplied.

enum StageSource { SourceDiffuse, SourceTexture, SourceModulate };

// The diffuse colour at the first pixel and its steps per pixel, 0-255 with
// 16 fraction bits.
struct DiffuseRun
{
    int64_t r, g, b, a;
    int64_t dr, dg, db, da;
};

typedef void (*CombineSpanFunction)(uint32_t* out, const uint32_t* texels, int count, const DiffuseRun& diffuse);
CombineSpanFunction combineSpanFunction(StageSource color, StageSource alpha);

// ---------------------------------------------------------------------------
// Blending: the render states, and the loop that does what they say.

struct BlendStates
{
    bool enabled;
    DWORD source, destination, operation;
    bool separateAlpha;
    DWORD sourceAlpha, destinationAlpha, operationAlpha;
};

enum BlendKind
{
    BlendReplace,     // no blending, or ONE/ZERO
    BlendNormal,      // SRCALPHA/INVSRCALPHA
    BlendNormalMaxAlpha, // SRCALPHA/INVSRCALPHA, alpha = max(source, target)
    BlendAdditive,    // SRCALPHA/ONE
    BlendAdd,         // ONE/ONE
    BlendMultiply,    // DESTCOLOR/ZERO
    BlendGeneric      // any other factors and operations
};

struct BlendParams
{
    BlendKind kind;
    BlendStates states;
    uint32_t alphaOr; // 0xFF000000 for targets without alpha
};

BlendParams chooseBlend(const BlendStates& states, bool targetHasAlpha);

typedef void (*BlendSpanFunction)(uint32_t* target, const uint32_t* source, int count, const BlendParams& params);
BlendSpanFunction blendSpanFunction(BlendKind kind);

// Sampling and blending the samples onto the target in one pass, for
// texels that go to the blend as they are: the same pixels as sampling a
// run (of at most SpanChunk pixels) and blending it. Null for settings
// without such a loop.
typedef void (*SampleBlendSpanFunction)(uint32_t* target, int count, const TextureView& texture, int64_t u,
                                        int64_t du, int64_t v, int64_t dv, const BlendParams& params);
SampleBlendSpanFunction sampleBlendSpanFunction(SampleFilter filter, SampleAddress addressU, SampleAddress addressV,
                                                BlendKind kind);

// The widest vectors, in bits, the loops may use where the processor has
// them: 512 (the default) lets them take their AVX-512 forms, 256 their AVX2
// forms, 128 only SSE2; tests narrow it to check each form.
void limitVectorsForTest(int bits);

// round(a * b / 255) for a, b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b)
{
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace SoftD3D
