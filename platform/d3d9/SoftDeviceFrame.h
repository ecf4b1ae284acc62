// The drawing of one frame into the back buffer, call by call, as the
// rasterizer is given it: fills, and batches of triangles with the settings
// they are drawn with and the version of the texture they sample. Comparing
// two frames' lists tells which pixels can differ between them: when both
// lists start by filling the whole target, a pixel that no differing call
// reaches (in either list) sees the same calls in the same order in both
// frames, so it comes out the same. Lists of the same length are compared
// call by call; of different lengths, paired off in order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/SoftRasterizer.h"
#include "platform/d3d9/d3d9.h"

namespace SoftD3D {

class SoftDeviceOpacity;

class SoftDeviceFrame
{
public:
    struct Call
    {
        bool fill;
        uint32_t color;                    // of a fill
        SoftRasterizer::Settings settings; // of triangles
        uint64_t textureVersion;           // of the texture they sample (when textured)
        size_t first, end;                 // their vertices in vertices(), three a triangle
        RECT bounds;                       // the pixels the call may change (empty when none)
    };

    // Starts an empty list for a target of this size.
    void clear(int width, int height);
    // A fill of `rect` (inside the target). One of the whole target leaves
    // out the calls before it, which it hides.
    void addFill(const RECT& rect, uint32_t color);
    // Starts a batch of triangles.
    void addTriangles(const SoftRasterizer::Settings& settings, uint64_t textureVersion);
    // Adds a triangle to the batch added last.
    void addTriangle(const SoftRasterizer::Vertex& a, const SoftRasterizer::Vertex& b,
                     const SoftRasterizer::Vertex& c);
    // The frame's pixels come from more than the list (a line, a change of
    // the target the list does not hold, a call not drawn): no comparison
    // with it or against it tells what changed.
    void markIncomplete() { complete_ = false; }
    // Whether the list alone makes every pixel of the frame (it is complete
    // and begins by filling the whole target), and it may be drawn in part
    // (no triangle so far outside the target that drawing it depends on the
    // target's size).
    bool comparable() const;

    // Whether batches of triangles sample these pixels.
    bool samples(const void* pixels) const;

    // Rectangles holding every pixel that can differ between the frame the
    // list `before` made and this one (none when no pixel can). False when
    // the lists cannot tell (either is not comparable, or their targets
    // differ). With `opacity`, what a differing call draws where a later
    // call alike in both frames hides it is left out.
    bool changedAreas(const SoftDeviceFrame& before, std::vector<RECT>* areas,
                      SoftDeviceOpacity* opacity = nullptr) const;

    const std::vector<Call>& calls() const { return calls_; }
    const std::vector<SoftRasterizer::Vertex>& vertices() const { return vertices_; }
    bool empty() const { return calls_.empty(); }

private:
    bool sameCall(size_t index, const SoftDeviceFrame& other, size_t otherIndex) const;

    // A step of the walk through two lists: a differing call's rectangle
    // (call kNoCall), or a call alike in both; or what a call hides and
    // the step it was at.
    static const size_t kNoCall = ~size_t(0);
    struct Step
    {
        RECT rect;
        size_t call;
    };
    // Kept between comparisons to save allocations.
    mutable std::vector<Step> steps_, hiders_;
    mutable std::vector<RECT> parts_, cut_;

    std::vector<Call> calls_;
    std::vector<SoftRasterizer::Vertex> vertices_;
    int width_ = 0;
    int height_ = 0;
    bool complete_ = true;
    bool farOutside_ = false;
};

} // namespace SoftD3D
