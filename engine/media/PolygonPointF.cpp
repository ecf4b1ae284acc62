/*
 * Geometric and attribute building blocks for polygon clipping: a cross product, a side-of-edge
 * test, a per-field comparison, a segment crossing test and attribute interpolation. Position
 * tests share the 0.001 tolerance, so points that nearly touch an edge count as on it.
 */
#include "engine/media/PolygonPointF.h"

#include <cfloat>
#include <cmath>

namespace Kb2 {

namespace {
const float kTolerance = 0.001f;
}

float PolygonPointF::cross(const PolygonPointF& a, const PolygonPointF& b, const PolygonPointF& c)
{
    // Positive when c lies clockwise from b about a on screen (y grows downward). Example: a
    // (0,0), b (1,0), c (0,1) gives 1*1 - 0*0 = 1.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int PolygonPointF::orientation(const PolygonPointF& p, const PolygonPointF& a, const PolygonPointF& b)
{
    // k is cross(p, a, b), so a positive k puts p on the inner side of a clockwise edge.
    const float k = (a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x);
    // A small |k| counts as on the line, so a point within tolerance of an edge is neither inside
    // nor outside it.
    if (std::fabs(k) <= kTolerance)
        return 1;
    return k > 0.0f ? 0 : 2;
}

bool PolygonPointF::matches(const PolygonPointF& a, const PolygonPointF& b, uint32_t fields)
{
    if ((fields & FIELD_X) && std::fabs(a.x - b.x) > kTolerance)
        return false;
    if ((fields & FIELD_Y) && std::fabs(a.y - b.y) > kTolerance)
        return false;
    if ((fields & FIELD_U) && std::fabs(a.u - b.u) > kTolerance)
        return false;
    if ((fields & FIELD_V) && std::fabs(a.v - b.v) > FLT_EPSILON)
        return false;
    if ((fields & FIELD_COLOR) && a.color != b.color)
        return false;
    // Alpha is compared on its own, so COLOR_FIELDS needs both the colour and the alpha to agree.
    if ((fields & FIELD_ALPHA) && a.color.a != b.color.a)
        return false;
    return true;
}

int PolygonPointF::segmentCrossing(const PolygonPointF& p0, const PolygonPointF& p1, const PolygonPointF& q0,
                                   const PolygonPointF& q1, Point_t<float>* at, float* weightP, float* weightQ)
{
    const float rx = p1.x - p0.x, ry = p1.y - p0.y;
    const float sx = q1.x - q0.x, sy = q1.y - q0.y;
    const float wx = q0.x - p0.x, wy = q0.y - p0.y;
    const float d = rx * sy - ry * sx;
    const float crossS = wx * sy - wy * sx;
    const float crossR = wx * ry - wy * rx;
    // Near-zero d means the segments are parallel; if w is also along both of them they lie on one
    // line.
    if (std::fabs(d) < kTolerance)
        return (std::fabs(crossS) <= kTolerance && std::fabs(crossR) <= kTolerance) ? COLLINEAR : PARALLEL;
    // t is the position along p0->p1 and s along q0->q1. Example: p (0,0)->(2,0), q (1,-1)->(1,1)
    // gives d 4, crossS 2, crossR 2, so t = s = 0.5, and the crossing is at (1,0).
    const float t = crossS / d;
    const float s = crossR / d;
    // A crossing counts where the first segment turns onto the second
    // clockwise on screen (leaving a positive polygon through its edge).
    if (t > -kTolerance && t < 1.0f && s > -kTolerance && s < 1.0f && d >= 0.0f) {
        if (at) {
            at->x = p0.x + t * rx;
            at->y = p0.y + t * ry;
        }
        if (weightP)
            *weightP = 1.0f - t;
        if (weightQ)
            *weightQ = 1.0f - s;
        return CROSSING;
    }
    return NO_CROSSING;
}

void PolygonPointF::interpolate(const PolygonPointF& a, const PolygonPointF& b, float t, uint32_t fields)
{
    const float k = 1.0f - t;
    // u and v are written only when both bits are selected; one bit alone leaves both unchanged.
    if ((fields & (FIELD_U | FIELD_V)) == (FIELD_U | FIELD_V)) {
        u = a.u * k + b.u * t;
        v = a.v * k + b.v * t;
    }
    if ((fields & (FIELD_COLOR | FIELD_ALPHA)) == (FIELD_COLOR | FIELD_ALPHA)) {
        color.a = a.color.a * k + b.color.a * t;
        color.r = a.color.r * k + b.color.r * t;
        color.g = a.color.g * k + b.color.g * t;
        color.b = a.color.b * k + b.color.b * t;
        // The channels were written directly, so the colour is flagged stale.
        color.stale = true;
    }
}

} // namespace Kb2
