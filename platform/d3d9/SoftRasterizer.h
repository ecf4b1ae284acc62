// Draws triangles and lines into a 32-bit target the way Direct3D 9 does:
// pixel centres on integer coordinates, the top-left fill rule on vertices
// snapped to 1/256 pixel, Gouraud colour, lines without their last pixel.
//
// Triangles are queued in batches (one per begin(), each with its target and
// settings) and drawn by flush(): the targets' rows are cut into bands, the
// queued triangles and fills sorted into the bands they reach (in queue
// order), and the threads of the shared pool take whole bands, each drawing
// its band's share, batch after batch in their order. So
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
        // Triangles leave the rows above firstRow as they are, and the
        // runs of SpanChunk pixels wholly left of firstColumn (a run reaching
        // it is drawn whole; fills and lines look at neither). With a
        // smaller width and height they limit drawing to a rectangle, every
        // pixel inside it coming out as drawing the whole target gives it.
        int firstRow = 0;
        int firstColumn = 0;
        // With a smaller width: the width of the whole target. A row's runs
        // are cut where drawing the whole target cuts them, and a run that
        // reaches past the width is drawn whole aside, only its pixels
        // inside going to the target: the loops may take another form for
        // a shorter run, one that rounds a little differently. 0: width.
        int wholeWidth = 0;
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
    // Rows of a target copied elsewhere as they are drawn.
    struct RowCopy
    {
        const uint32_t* from; // pitch: width
        uint32_t* to;         // pitch: width
        int width;
        int height;
    };
    // Draws the queued triangles; their targets hold them afterwards.
    void flush();
    // Draws them (into `copy.from` alone, or nothing) and copies every row of
    // copy.from to copy.to, band by band just after drawing it.
    void flush(const RowCopy& copy);
    // Told after each presented frame: the helper threads draw the next ones
    // when a frame took long on one thread, so that a light frame (a still
    // scene) costs no more processor time than it must.
    void endFrame();
    // Whether queued triangles draw into or sample from these pixels.
    bool uses(const void* pixels) const;
    // Queues filling the rectangle [left, right) x [top, bottom) (inside the
    // target) with a colour, in order with the triangles: drawn band by band
    // with them, a clear costs no extra pass over memory.
    void fill(const Target& target, int left, int top, int right, int bottom, uint32_t color);
    bool pending() const { return pending_; }
    // The target of the queued work (null when none is queued).
    const uint32_t* pendingTarget() const;

private:
    struct Triangle
    {
        Vertex v[3];
        int rowFirst, rowLast; // rows the triangle may touch, inside the target
        uint32_t batch;        // its batch in batches_
    };

    // A band's share of the queue, in queue order: a triangle of a batch, or
    // a batch that fills.
    struct BinEntry
    {
        uint32_t batch;
        uint32_t triangle; // kFillEntry for a fill
    };
    enum : uint32_t { kFillEntry = 0xFFFFFFFFu };

    struct Batch
    {
        Target target;
        Settings settings;
        BlendParams blend;
        BlendSpanFunction blendSpan;
        size_t first, end; // its triangles in triangles_
        bool fill;         // a fill instead of triangles
        int left, top, right, bottom;
        uint32_t color;
    };

    // Per-thread room for one run of texels and source pixels.
    struct Scratch
    {
        uint32_t texels[SpanChunk];
        uint32_t source[SpanChunk];
        uint32_t cut[SpanChunk]; // a run cut by the width, drawn aside
    };

    struct Plane
    {
        double dx, dy, origin;
        double at(double x, double y) const { return origin + dx * x + dy * y; }
    };

    // Edge a->b covers pixel centre P when
    //   E(P) = dx * (Py - Ya) - dy * (Px - Xa) > 0,
    // or E(P) = 0 on a top edge (horizontal, inside below) or a left edge
    // (inside to the right). Per row E is coefficient * px + constant.
    struct Edge
    {
        int64_t dx, dy, xa, ya, bias, coefficient;
    };

    // What drawing a triangle's rows needs, worked out once per triangle.
    struct Setup
    {
        Edge edges[3];
        int64_t rowFirst, rowLast; // empty when rowFirst > rowLast
        Plane pr, pg, pb, pa, pu, pv;
        SampleSpanFunction sample;
        SampleBlendSpanFunction sampleBlend; // both in one pass, where a loop does that
        CombineSpanFunction combine;
        bool sampling, direct;
        int64_t stepU, stepV; // texel steps per pixel
        bool flatDiffuse;     // the same diffuse colour everywhere
        DiffuseRun flat;      // its value (and the steps when not flat)
    };

    void clipAndDraw(const Vertex& a, const Vertex& b, const Vertex& c);
    // Draws the queue (pending_), copying rows as it goes when `copy` is given.
    void drawQueue(const RowCopy* copy);
    void gather(const Vertex& a, const Vertex& b, const Vertex& c);
    static void setUp(const Batch& batch, const Triangle& triangle, Setup& out);
    // Sets up the queued triangles first .. end - 1.
    void setUpAll(size_t first, size_t end);
    // Draws the rows rowLow .. rowHigh of a set-up triangle.
    void drawSetupRows(const Batch& batch, const Setup& setup, Scratch& scratch, int64_t rowLow,
                       int64_t rowHigh) const;
    // Sorts the queued triangles and fills into bands of bandRows rows.
    void binBands(int bandRows, int bands);
    // Draws what reaches into a band, in queue order, then copies its rows
    // when `copy` is given.
    void drawBand(int band, int bandRows, Scratch& scratch, const RowCopy* copy) const;
    // Whether what follows the fill bin[at] in its band (a fill, or the two
    // halves of an unblended rectangle) draws over every pixel it fills in
    // rows rowLow .. rowHigh, so that filling them first would be undone.
    bool overwrittenNext(const std::vector<BinEntry>& bin, size_t at, int64_t rowLow, int64_t rowHigh) const;
    void drawPixel(int x, int y, const Vertex& v);

    Target target_{};
    Settings settings_{};
    BlendParams blend_{};
    BlendSpanFunction blendSpan_ = nullptr;
    std::vector<Batch> batches_;
    std::vector<Triangle> triangles_;
    std::vector<Setup> setups_; // one per queued triangle, made by flush()
    std::vector<std::vector<BinEntry>> bins_; // one per band, made by flush()
    double pendingArea_ = 0.0;
    bool pending_ = false;
    // Whether the helpers draw: Alone, then (after frames whose drawing
    // alone took long and filled most of the time between frames) a Trial
    // with them, kept (Helpers) only when it shortened the frames; with
    // them, every so often a few frames are drawn alone again (Sample)
    // before the next trial.
    enum class Helping { Alone, Sample, Trial, Helpers };
    enum { kMeasured = 8 }; // frames a trial lasts, and the frames drawn alone kept
    Helping helping_ = Helping::Alone;
    unsigned frames_ = 0;
    unsigned phaseFrames_ = 0;  // frames since the current Helping phase began
    unsigned retryAt_ = 0;      // the frame from which a failed trial may be tried again
    double frameSeconds_ = 0.0; // drawing time since the last endFrame (the thread's processor time)
    double frameWall_ = 0.0;    // the same by the clock
    double lastEnd_ = 0.0;      // when the last frame ended, by the clock
    // The last kMeasured frames drawn alone (processor time and by the
    // clock) and the frames of the last trial (by the clock).
    double aloneSeconds_[kMeasured] = {};
    double aloneWall_[kMeasured] = {};
    double aloneInterval_[kMeasured] = {}; // from the end of the frame before, by the clock
    unsigned aloneCount_ = 0;
    double trialWall_[kMeasured] = {};
    unsigned trialCount_ = 0;
    int frameThreads_ = 1;      // the most threads a flush of it used
    int pendingRows_ = 0; // the tallest queued target
    Scratch scratch_;
};

} // namespace SoftD3D
