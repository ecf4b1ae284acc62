#include "platform/d3d9/SoftDeviceOpacity.h"

#include <algorithm>
#include <cmath>

namespace SoftD3D {

namespace {

// Textures whose opaque texels are remembered; beyond this many the memory
// starts again.
const size_t kMostTextures = 256;

const RECT kNone{0, 0, 0, 0};

bool opaqueRun(const uint32_t* row, int from, int to)
{
    for (int x = from; x < to; ++x) {
        if ((row[x] >> 24) != 0xFF)
            return false;
    }
    return true;
}

// The pixels x whose centres (whole coordinates) map, through the affine
// mapping taking x0 to s0 and x1 to s1, inside [low, high]: [*first, *end).
bool pixelsMappedInside(double x0, double x1, double s0, double s1, double low, double high, LONG* first, LONG* end)
{
    if (s0 == s1) {
        if (s0 < low || s0 > high)
            return false;
        *first = static_cast<LONG>(std::floor(x0));
        *end = static_cast<LONG>(std::ceil(x1)) + 1;
        return true;
    }
    double a = x0 + (low - s0) * (x1 - x0) / (s1 - s0);
    double b = x0 + (high - s0) * (x1 - x0) / (s1 - s0);
    if (a > b)
        std::swap(a, b);
    // The target lies well inside these.
    a = std::max(a, -1e6);
    b = std::min(b, 1e6);
    *first = static_cast<LONG>(std::ceil(a));
    *end = static_cast<LONG>(std::floor(b)) + 1;
    return *first < *end;
}

} // namespace

const SoftDeviceOpacity::Opaque& SoftDeviceOpacity::opaqueTexels(const TextureView& t, uint64_t version)
{
    for (const Opaque& o : textures_) {
        if (o.version == version && o.pixels == t.pixels)
            return o;
    }
    if (textures_.size() >= kMostTextures)
        textures_.clear();
    Opaque o{version, t.pixels, 0, 0, 0, 0};
    if (t.alphaOr == 0xFF000000u) {
        o.right = t.width;
        o.bottom = t.height;
    } else if (t.pixels && t.width > 0 && t.height > 0) {
        // The opaque run through the centre of the middle row, then the rows
        // above and below it while that run is opaque in them.
        const int cx = t.width / 2, cy = t.height / 2;
        auto row = [&](int y) { return t.pixels + static_cast<size_t>(y) * static_cast<size_t>(t.pitch); };
        const uint32_t* middle = row(cy);
        if ((middle[cx] >> 24) == 0xFF) {
            int left = cx, right = cx + 1;
            while (left > 0 && (middle[left - 1] >> 24) == 0xFF)
                --left;
            while (right < t.width && (middle[right] >> 24) == 0xFF)
                ++right;
            int top = cy, bottom = cy + 1;
            while (top > 0 && opaqueRun(row(top - 1), left, right))
                --top;
            while (bottom < t.height && opaqueRun(row(bottom), left, right))
                ++bottom;
            o.left = left;
            o.top = top;
            o.right = right;
            o.bottom = bottom;
        }
    }
    textures_.push_back(o);
    return textures_.back();
}

RECT SoftDeviceOpacity::hiddenBy(const SoftDeviceFrame& frame, const SoftDeviceFrame::Call& call)
{
    if (call.fill)
        return call.bounds;
    const SoftRasterizer::Settings& s = call.settings;
    const BlendKind kind = chooseBlend(s.blend, false).kind;
    if ((kind != BlendReplace && kind != BlendNormal) || call.end - call.first != 6)
        return kNone;
    // Two triangles making a rectangle upright on the target: four corners,
    // each triangle on three of them, the two sharing a diagonal.
    const SoftRasterizer::Vertex* v = &frame.vertices()[call.first];
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].u) || !std::isfinite(v[i].v) ||
            std::fabs(v[i].x) > 1e6f || std::fabs(v[i].y) > 1e6f)
            return kNone;
    }
    float xs[2] = {v[0].x, v[0].x}, ys[2] = {v[0].y, v[0].y};
    for (int i = 0; i < 6; ++i) {
        if (v[i].x != xs[0] && v[i].x != xs[1]) {
            if (xs[0] != xs[1])
                return kNone;
            xs[1] = v[i].x;
        }
        if (v[i].y != ys[0] && v[i].y != ys[1]) {
            if (ys[0] != ys[1])
                return kNone;
            ys[1] = v[i].y;
        }
    }
    if (xs[0] > xs[1])
        std::swap(xs[0], xs[1]);
    if (ys[0] > ys[1])
        std::swap(ys[0], ys[1]);
    if (xs[0] == xs[1] || ys[0] == ys[1])
        return kNone;
    auto cornerOf = [&](const SoftRasterizer::Vertex& p) { return (p.x == xs[1] ? 1 : 0) | (p.y == ys[1] ? 2 : 0); };
    int seen = 0, inBoth = 0xF;
    for (int t = 0; t < 2; ++t) {
        int corners = 0;
        for (int i = 0; i < 3; ++i)
            corners |= 1 << cornerOf(v[3 * t + i]);
        if (corners != 0x7 && corners != 0xB && corners != 0xD && corners != 0xE)
            return kNone; // not three distinct corners
        seen |= corners;
        inBoth &= corners;
    }
    if (seen != 0xF || (inBoth != 0x9 && inBoth != 0x6))
        return kNone;
    // Pixel centres lie on whole coordinates; those a pixel or more inside
    // the rectangle are covered, however the corners are snapped.
    RECT r{static_cast<LONG>(std::ceil(xs[0])) + 1, static_cast<LONG>(std::ceil(ys[0])) + 1,
           static_cast<LONG>(std::floor(xs[1])), static_cast<LONG>(std::floor(ys[1]))};
    if (kind == BlendNormal) {
        // The alpha must be opaque everywhere in the rectangle.
        const bool diffuse = s.alpha == SourceDiffuse || s.alpha == SourceModulate;
        const bool texture = s.alpha == SourceTexture || s.alpha == SourceModulate;
        if (diffuse) {
            for (int i = 0; i < 6; ++i) {
                if (!(v[i].a >= 255.0f))
                    return kNone;
            }
        }
        if (texture) {
            if (!s.textured)
                return kNone;
            // Texture coordinates following x and y alone, so that a
            // rectangle of texels maps to one of pixels.
            float us[2] = {0.0f, 0.0f}, vs[2] = {0.0f, 0.0f};
            for (int i = 0; i < 6; ++i) {
                us[cornerOf(v[i]) & 1] = v[i].u;
                vs[cornerOf(v[i]) >> 1] = v[i].v;
            }
            for (int i = 0; i < 6; ++i) {
                if (v[i].u != us[cornerOf(v[i]) & 1] || v[i].v != vs[cornerOf(v[i]) >> 1])
                    return kNone;
            }
            const Opaque& o = opaqueTexels(s.texture, call.textureVersion);
            if (o.left >= o.right || o.top >= o.bottom)
                return kNone;
            // Pixels sampling texels a texel or more inside the opaque ones
            // read only those, by either filter, and a pixel more is left
            // for where in the pixel the sample is taken.
            LONG first = 0, end = 0;
            if (!pixelsMappedInside(xs[0], xs[1], static_cast<double>(us[0]) * s.texture.width,
                                    static_cast<double>(us[1]) * s.texture.width, o.left + 1.0, o.right - 1.0, &first,
                                    &end))
                return kNone;
            r.left = std::max(r.left, first + 1);
            r.right = std::min(r.right, end - 1);
            if (!pixelsMappedInside(ys[0], ys[1], static_cast<double>(vs[0]) * s.texture.height,
                                    static_cast<double>(vs[1]) * s.texture.height, o.top + 1.0, o.bottom - 1.0,
                                    &first, &end))
                return kNone;
            r.top = std::max(r.top, first + 1);
            r.bottom = std::min(r.bottom, end - 1);
        }
    }
    r.left = std::max(r.left, call.bounds.left);
    r.top = std::max(r.top, call.bounds.top);
    r.right = std::min(r.right, call.bounds.right);
    r.bottom = std::min(r.bottom, call.bounds.bottom);
    if (r.left >= r.right || r.top >= r.bottom)
        return kNone;
    return r;
}

} // namespace SoftD3D
