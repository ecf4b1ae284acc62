// Draws triangles and lines into a 32-bit target the way Direct3D 9 does:
// pixel centres on integer coordinates, the top-left fill rule on vertices
// snapped to 1/256 pixel, Gouraud colour, lines without their last pixel.
//
// Triangles are queued in batches (one per begin(), each with its target and
// settings) and drawn by flush(): the targets' rows are cut into bands, and
// the threads of the shared pool take whole bands, each drawing every queued
// triangle that reaches into its band, batch after batch in their order. So
// every pixel sees the triangles in the order they were given, exactly as
// drawing one batch at a time would, and the threads are woken once per
// flush instead of once per batch. The caller flushes before anything reads
// or changes the pixels of a queued target or texture (uses() tells).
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

    // Starts a batch; the queued ones stay queued.
    void begin(const Target& target, const Settings& settings);
    void drawTriangle(const Vertex& a, const Vertex& b, const Vertex& c);
    // Lines are drawn at once, after the queued triangles.
    void drawLine(const Vertex& a, const Vertex& b);
    // Draws the queued triangles; their targets hold them afterwards.
    void flush();
    // Whether queued triangles draw into or sample from these pixels.
    bool uses(const void* pixels) const;
    bool pending() const { return !triangles_.empty(); }
    // The target of the queued triangles (null when none are queued).
    const uint32_t* pendingTarget() const;

private:
    struct Triangle
    {
        Vertex v[3];
        int rowFirst, rowLast; // rows the triangle may touch, inside the target
    };

    struct Batch
    {
        Target target;
        Settings settings;
        BlendParams blend;
        BlendSpanFunction blendSpan;
        size_t first, end; // its triangles in triangles_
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
    // Draws the rows rowLow .. rowHigh of the triangle.
    void rasterize(const Batch& batch, const Vertex* v0, const Vertex* v1, const Vertex* v2, Scratch& scratch,
                   int64_t rowLow, int64_t rowHigh) const;
    // Draws the rows rowLow .. rowHigh of every queued triangle.
    void drawRows(int64_t rowLow, int64_t rowHigh, Scratch& scratch) const;
    void drawPixel(int x, int y, const Vertex& v);

    Target target_{};
    Settings settings_{};
    BlendParams blend_{};
    BlendSpanFunction blendSpan_ = nullptr;
    std::vector<Batch> batches_;
    std::vector<Triangle> triangles_;
    double pendingArea_ = 0.0;
    int pendingRows_ = 0; // the tallest queued target
    Scratch scratch_;
};

} // namespace SoftD3D
