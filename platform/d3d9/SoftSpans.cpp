#include "platform/d3d9/SoftSpans.h"

#include <algorithm>

namespace SoftD3D {

namespace {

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
        const int64_t vLast = v + dv * (count - 1);
        const int xMin = static_cast<int>(std::min(u, uLast) >> 32), xMax = static_cast<int>(std::max(u, uLast) >> 32);
        const int yMin = static_cast<int>(std::min(v, vLast) >> 32), yMax = static_cast<int>(std::max(v, vLast) >> 32);
        const int columns = xMax + 2 - xMin;
        if (dv == 0 && columns <= count + 2) {
            // Along a texture row (no rotation), at most one texel per
            // pixel: blend the two texel rows once per column, then each
            // pixel from two columns.
            uint64_t blended[SpanChunk + 2];
            const uint32_t fy = static_cast<uint32_t>(v >> 24) & 0xFF;
            const uint32_t* row0 = t.pixels + address<AV>(yMin, t.height) * t.pitch;
            const uint32_t* row1 = t.pixels + address<AV>(yMin + 1, t.height) * t.pitch;
            for (int k = 0; k < columns; ++k) {
                const int x = address<AU>(xMin + k, t.width);
                uint64_t c = spread(row0[x]) * (256 - fy) + spread(row1[x]) * fy + 0x0080008000800080ull;
                blended[k] = (c >> 8) & 0x00FF00FF00FF00FFull;
            }
            for (int i = 0; i < count; ++i, u += du) {
                const int k = static_cast<int>(u >> 32) - xMin;
                const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
                uint64_t c = blended[k] * (256 - fx) + blended[k + 1] * fx + 0x0080008000800080ull;
                out[i] = gather(c >> 8) | alphaOr;
            }
            return;
        }
        if (xMin >= 0 && yMin >= 0 && xMax + 1 < t.width && yMax + 1 < t.height) {
            // Every 2 × 2 block of the run lies inside the texture: no
            // texel address needs clamping or wrapping.
            const int pitch = t.pitch;
            for (int i = 0; i < count; ++i, u += du, v += dv) {
                const uint32_t* p = t.pixels + static_cast<int>(v >> 32) * pitch + static_cast<int>(u >> 32);
                uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF;
                uint32_t fy = static_cast<uint32_t>(v >> 24) & 0xFF;
                uint32_t w11 = (fx * fy) >> 8;
                uint32_t w01 = (fx * (256 - fy)) >> 8;
                uint32_t w10 = ((256 - fx) * fy) >> 8;
                uint32_t w00 = 256 - w01 - w10 - w11;
                out[i] = weighPixels(p[0], p[1], p[pitch], p[pitch + 1], w00, w01, w10, w11) | alphaOr;
            }
            return;
        }
    }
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
    for (int i = 0; i < count; ++i, r += d.dr, g += d.dg, b += d.db, a += d.da) {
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

void blendNormalSpan(uint32_t* target, const uint32_t* source, int count, const BlendParams& p)
{
    const uint32_t alphaOr = p.alphaOr;
    for (int i = 0; i < count; ++i) {
        uint32_t s = source[i];
        uint32_t a = s >> 24;
        if (a == 0)
            continue;
        target[i] = (a == 255 ? s : blendNormal(s, target[i], a)) | alphaOr;
    }
}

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
    case BlendNormal: return blendNormalSpan;
    case BlendNormalMaxAlpha: return blendNormalMaxAlphaSpan;
    case BlendAdditive: return blendAdditiveSpan;
    case BlendAdd: return blendAddSpan;
    case BlendMultiply: return blendMultiplySpan;
    default: return blendGenericSpan;
    }
}

} // namespace SoftD3D
