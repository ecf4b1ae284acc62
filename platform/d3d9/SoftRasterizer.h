// Draws triangles and lines into a 32-bit target the way Direct3D 9 does:
// pixel centres on integer coordinates, the top-left fill rule on vertices
// snapped to 1/256 pixel, Gouraud colour, lines without their last pixel.
#pragma once

#include <cstdint>

#include "platform/d3d9/SoftSpans.h"

namespace SoftD3D {

class SoftRasterizer
{
public:
    // A vertex on the target: position in pixels, colour channels 0-255,
    // texture coordinates (0-1 across the texture).
    struct Vertex
    {
        float x, y;
        float r, g, b, a;
        float u, v;
    };

    struct Target
    {
        uint32_t* pixels;
        int width;
        int height;
        int pitch; // in pixels
        bool hasAlpha;
    };

    struct Settings
    {
        BlendStates blend;
        StageSource color;
        StageSource alpha;
        bool textured; // whether the stage reads the texture
        TextureView texture;
        SampleFilter magFilter;
        SampleFilter minFilter;
        SampleAddress addressU;
        SampleAddress addressV;
    };

    void begin(const Target& target, const Settings& settings);
    void drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    void drawLine(const Vertex& a, const Vertex& b);

private:
    struct Plane
    {
        double dx, dy, origin;
        double at(double x, double y) const { return origin + dx * x + dy * y; }
    };

    void clipAndDraw(const Vertex& a, const Vertex& b, const Vertex& c);
    void rasterize(const Vertex* v0, const Vertex* v1, const Vertex* v2);
    void drawPixel(int x, int y, const Vertex& v);

    Target target_{};
    Settings settings_{};
    BlendParams blend_{};
    BlendSpanFunction blendSpan_ = nullptr;
    uint32_t texels_[SpanChunk];
    uint32_t source_[SpanChunk];
};

} // namespace SoftD3D
