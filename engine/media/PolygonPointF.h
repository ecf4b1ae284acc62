// A point of a polygon: position, colour and texture coordinates, with the
// point operations polygon clipping is built from. Tolerance 0.001.
#pragma once

#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/Point_t.h"

namespace Kb2 {

class PolygonPointF : public Point_t<float> {
public:
    // Attribute bits of matches and interpolate.
    static constexpr uint32_t FIELD_X = 0x1;
    static constexpr uint32_t FIELD_Y = 0x2;
    static constexpr uint32_t FIELD_COLOR = 0x4;
    static constexpr uint32_t FIELD_ALPHA = 0x8;
    static constexpr uint32_t FIELD_U = 0x10;
    static constexpr uint32_t FIELD_V = 0x20;
    // Colour and texture coordinates (textured drawing), colour only.
    static constexpr uint32_t TEXTURED_FIELDS = 0x3C;
    static constexpr uint32_t COLOR_FIELDS = 0x0C;

    // Results of segmentCrossing.
    enum Crossing { NO_CROSSING = 0, PARALLEL = 1, COLLINEAR = 2, CROSSING = 3 };

    PolygonPointF() : Point_t<float>(0.0f, 0.0f), u(0.0f), v(0.0f) {}
    PolygonPointF(float px, float py) : Point_t<float>(px, py), u(0.0f), v(0.0f) {}
    // The position of the point; the rest as the default point (white,
    // u = v = 0).
    explicit PolygonPointF(const Point_t<float>& p) : Point_t<float>(p.x, p.y), u(0.0f), v(0.0f) {}
    PolygonPointF(const PolygonPointF&) = default;
    PolygonPointF& operator=(const PolygonPointF&) = default;
    ~PolygonPointF() override {}

    // (b - a) x (c - a).
    static float cross(const PolygonPointF& a, const PolygonPointF& b, const PolygonPointF& c);
    // 1 when p lies on the line a-b (within 0.001), 0 on its inner side, 2
    // outside the edge a->b of a positive polygon.
    static int orientation(const PolygonPointF& p, const PolygonPointF& a, const PolygonPointF& b);
    // Whether every selected field agrees.
    static bool matches(const PolygonPointF& a, const PolygonPointF& b, uint32_t fields);
    // How segment p0->p1 meets q0->q1. For CROSSING, the crossing point and
    // the weights 1 - t and 1 - s of the segments' first points are given.
    static int segmentCrossing(const PolygonPointF& p0, const PolygonPointF& p1, const PolygonPointF& q0,
                               const PolygonPointF& q1, Point_t<float>* at = nullptr, float* weightP = nullptr,
                               float* weightQ = nullptr);
    // Sets the selected attributes (u and v together, the colour together)
    // to a * (1 - t) + b * t.
    void interpolate(const PolygonPointF& a, const PolygonPointF& b, float t, uint32_t fields);

    Color color;
    float u;
    float v;
};

} // namespace Kb2
