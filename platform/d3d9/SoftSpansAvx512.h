// The span loops in their AVX-512 forms, sixteen pixels at a time: the same
// arithmetic, sum for sum, as the SSE2 and AVX2 forms in SoftSpans.cpp, for
// processors that have AVX-512 F, BW, VL and DQ. Only SoftSpans.cpp calls
// them, after it has checked the processor.
#pragma once

#include <cstdint>

#include "platform/d3d9/SoftSpans.h"

namespace SoftD3D {

// Whether this processor runs the functions below.
bool processorHasAvx512();

// Bilinear samples of any run with clamped addressing (the texture at least
// 2 x 2), as sampleEdgeSpan<FilterLinear, AddressClamp, AddressClamp> gives
// them.
void sampleClampedSpanAvx512(uint32_t* out, int count, const TextureView& t, int64_t u, int64_t du, int64_t v,
                             int64_t dv);

// The same samples blended straight onto the target by their alpha, as
// blendNormalSpan blends them.
void sampleClampedBlendNormalAvx512(uint32_t* target, int count, const TextureView& t, int64_t u, int64_t du,
                                    int64_t v, int64_t dv, const BlendParams& p);

// Source over target by the source's alpha (blendNormalSpan).
void blendNormalSpanAvx512(uint32_t* target, const uint32_t* source, int count, const BlendParams& p);

// A run along a texture row, a texel per pixel, at whole- or half-texel
// fractions, every column it reads inside the texture: each pixel is the
// texel at row0[i] (averaged with row1[i] when `halfRow`), averaged with the
// one to its right the same way when `halfColumn`; averages round up.
void halfTexelRunAvx512(uint32_t* out, int count, const uint32_t* row0, const uint32_t* row1, bool halfColumn,
                       bool halfRow, uint32_t alphaOr);

// The same pixels blended straight onto the target by their alpha, as
// blendNormalSpan blends them.
void halfTexelBlendNormalAvx512(uint32_t* target, int count, const uint32_t* row0, const uint32_t* row1,
                                bool halfColumn, bool halfRow, uint32_t alphaOr, const BlendParams& p);

// Along a texture row: the two texel rows blended by fy per column, eight
// columns at a time while they lie inside the texture (blended[k] holding
// column xMin + k's channels in 16-bit lanes); returns the first column
// left. Then each pixel of the run weighs its two columns by its fraction.
int blendColumnsAvx512(uint64_t* blended, int k, int columns, int xMin, int width, const uint32_t* row0,
                       const uint32_t* row1, uint32_t fy);
void weighColumnsAvx512(uint32_t* out, int count, const uint64_t* blended, int columns, int xMin, int64_t u,
                        int64_t du, uint32_t alphaOr);

// Texture stage 0 with one diffuse colour: each channel of each texel
// times its factor (blue, green, red, alpha) / 255, rounded, or'ed with
// `fixed` (the channels the diffuse colour gives).
void scaleChannelsAvx512(uint32_t* out, const uint32_t* texels, int count, const uint16_t factors[4], uint32_t fixed);

// out[i] = in[i] | alphaOr.
void copyPixelsAvx512(uint32_t* out, const uint32_t* in, int count, uint32_t alphaOr);

} // namespace SoftD3D
