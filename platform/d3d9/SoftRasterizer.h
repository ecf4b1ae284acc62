// Draws triangles and lines into a 32-bit target the way Direct3D 9 does:
// pixel centres on integer coordinates, the top-left fill rule on vertices
// snapped to 1/256 pixel, Gouraud colour, lines without their last pixel.
//
// Triangles are gathered between begin() and finish() and drawn by finish():
// a primitive batch that covers enough pixels is split by rows among a few
// threads (rows interleaved in groups of four, so small triangles spread
// over every thread too); each thread draws every triangle of the batch into
// its own rows, so the pixels see the triangles in their order.
#pragma once

#include <cstdint>
#include <vector>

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

    // Starts a batch (finishing the previous one).
    void begin(const Target& target, const Settings& settings);
    void drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    // Lines are drawn at once, after the triangles gathered so far.
    void drawLine(const Vertex& a, const Vertex& b);
    // Draws the gathered triangles; the target holds them afterwards.
    void finish();

private:
    struct Triangle
    {
        Vertex v[3];
    };

    // Per-thread room for one run of texels and source pixels.
    struct Scratch
    {
        uint32_t texels[SpanChunk];
        uint32_t source[SpanChunk];
    };

    struct Plane
    {
        double dx, dy, origin;
        double at(double x, double y) const { return origin + dx * x + dy * y; }
    };

    void clipAndDraw(const Vertex& a, const Vertex& b, const Vertex& c);
    void gather(const Vertex& a, const Vertex& b, const Vertex& c);
    // Draws the rows r of the triangle with (r / 4) % bands == band.
    void rasterize(const Vertex* v0, const Vertex* v1, const Vertex* v2, Scratch& scratch, int band,
                   int bands) const;
    void drawBand(int band, int bands, Scratch& scratch) const;
    void drawPixel(int x, int y, const Vertex& v);

    Target target_{};
    Settings settings_{};
    BlendParams blend_{};
    BlendSpanFunction blendSpan_ = nullptr;
    std::vector<Triangle> pending_;
    double pendingArea_ = 0.0;
    Scratch scratch_;
};

} // namespace SoftD3D
