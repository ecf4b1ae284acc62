/*
 * Keeps a polygon of points that carry a position, texture coordinates and a colour, and answers
 * geometric questions about it while caching its bounds, its winding and whether it is an
 * axis-aligned rectangle. Every change of point positions calls markDirty or sets the matching
 * dirty flags, and each update method recomputes its cache only while its flag is set. Readers
 * therefore call updateBounds, updateOrientation or updateIsRectangle before trusting bounds,
 * positive or isRectangle. setRect lays out corners in the one order that updateIsRectangle
 * recognises and that the rectangle paths of classify and intersect index into. classify and
 * intersect take both polygons by non-const reference because they refresh these caches.
 */
#include "engine/media/PolygonF.h"

#include <algorithm>
#include <cmath>

namespace Kb2 {

namespace {

// Slack for sign tests: a point counts as on an edge's inner side down to -0.001, and insetOutline
// treats an edge as vertical when its unit dx is within it.
const float kTolerance = 0.001f;

// Exact comparison: only a colour of precisely 1 in all four channels lets multiplyColor skip its
// loop and leave the stale flags alone.
bool isOpaqueWhite(const Color& c)
{
    return c.a == 1.0f && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f;
}

// Unit direction of a->b; (0, 0) for a zero-length edge.
void direction(const PolygonPointF& a, const PolygonPointF& b, float& dx, float& dy)
{
    dx = b.x - a.x;
    dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = dy = 0.0f;
    }
}

// Signed distance-like value of p against the edge a->b: at least
// -tolerance on the inner side of a positive polygon.
float sideOf(const PolygonPointF& p, const PolygonPointF& a, const PolygonPointF& b)
{
    // Cross product of (a - p) and (b - p). Example: p (0.5, 0.5) against the edge (0,0)->(1,0)
    // gives 0.25 + 0.25 = 0.5, inside; p (0.5, -1) gives -0.5 - 0.5 = -1, outside.
    return (a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x);
}

} // namespace

bool PolygonF::Rect::containsPoint(float px, float py) const
{
    // Half-open: a point on the left or top edge is inside, one on the right or bottom edge is
    // not; a zero or negative size contains nothing.
    const float dx = px - x, dy = py - y;
    return dx >= 0.0f && dx < width && dy >= 0.0f && dy < height;
}

bool PolygonF::Rect::overlaps(float ox, float oy, float ow, float oh) const
{
    // Strict overlap, so rectangles that only touch do not overlap; this rectangle needs a
    // positive size, while the other may have zero size but not a negative one.
    return width > 0.0f && height > 0.0f && ow >= 0.0f && oh >= 0.0f && (ox - x) + ow > 0.0f &&
           (oy - y) + oh > 0.0f && ox - x < width && oy - y < height;
}

bool PolygonF::Rect::containsRect(float ox, float oy, float ow, float oh) const
{
    // Closed test: the other rectangle may share edges with this one.
    return ox >= x && oy >= y && ox + ow <= x + width && oy + oh <= y + height;
}

// Starts empty with every cache flag clear, so updateBounds leaves bounds at Rect's default until
// something marks it dirty.
PolygonF::PolygonF()
    : boundsDirty(false),
      orientationDirty(false),
      rectangleDirty(false),
      isRectangle(false),
      positive(true),
      valid(true)
{
    points.reserve(8);
}

// The initial isRectangle has no lasting effect: setRect marks every cache dirty, so the flag is
// recomputed from the four corners on first use.
PolygonF::PolygonF(float x, float y, float width, float height)
    : boundsDirty(false),
      orientationDirty(false),
      rectangleDirty(false),
      isRectangle(true),
      positive(true),
      valid(true)
{
    points.reserve(8);
    bounds.x = x;
    bounds.y = y;
    bounds.width = width;
    bounds.height = height;
    setRect();
}

// Copies geometry and caches but builds a fresh BaseObject instead of copying the base part;
// operator= likewise leaves the base untouched.
PolygonF::PolygonF(const PolygonF& other)
    : BaseObject(),
      boundsDirty(other.boundsDirty),
      orientationDirty(other.orientationDirty),
      rectangleDirty(other.rectangleDirty),
      isRectangle(other.isRectangle),
      positive(other.positive),
      valid(other.valid),
      points(other.points),
      bounds(other.bounds)
{
}

PolygonF& PolygonF::operator=(const PolygonF& other)
{
    if (this != &other) {
        boundsDirty = other.boundsDirty;
        orientationDirty = other.orientationDirty;
        rectangleDirty = other.rectangleDirty;
        isRectangle = other.isRectangle;
        positive = other.positive;
        valid = other.valid;
        points = other.points;
        bounds = other.bounds;
    }
    return *this;
}

void PolygonF::markDirty()
{
    boundsDirty = true;
    orientationDirty = true;
    rectangleDirty = true;
}

void PolygonF::clear()
{
    points.clear();
    markDirty();
}

void PolygonF::setRect()
{
    // Normalises a negative size: x 10 with width -4 gives corners from x 6 to 10, while bounds
    // keeps the raw values until updateBounds rewrites them.
    const float minX = std::min(bounds.x, bounds.x + bounds.width);
    const float maxX = std::max(bounds.x, bounds.x + bounds.width);
    const float minY = std::min(bounds.y, bounds.y + bounds.height);
    const float maxY = std::max(bounds.y, bounds.y + bounds.height);
    // Corners run min x/min y, max x/min y, max x/max y, min x/max y, with texture coordinates
    // spanning 0..1 and each colour reset to Color().
    points.resize(4);
    const float xs[4] = {minX, maxX, maxX, minX};
    const float ys[4] = {minY, minY, maxY, maxY};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        PolygonPointF& p = points[i];
        p.x = xs[i];
        p.y = ys[i];
        p.u = us[i];
        p.v = vs[i];
        p.color = Color();
    }
    markDirty();
}

void PolygonF::setRect(float x, float y, float width, float height)
{
    bounds.x = x;
    bounds.y = y;
    bounds.width = width;
    bounds.height = height;
    setRect();
}

void PolygonF::setColorRgb(const Color& c)
{
    // Keeps each point's alpha and flags the colour stale; positions are untouched, so no cache is
    // dirtied.
    for (PolygonPointF& p : points) {
        p.color.r = c.r;
        p.color.g = c.g;
        p.color.b = c.b;
        p.color.stale = true;
    }
}

void PolygonF::setColor(const Color& c)
{
    // Replaces the whole colour, alpha included, unlike setColorRgb.
    for (PolygonPointF& p : points)
        p.color = c;
}

void PolygonF::multiplyColor(const Color& c)
{
    if (isOpaqueWhite(c))
        return;
    for (PolygonPointF& p : points) {
        p.color.a *= c.a;
        p.color.r *= c.r;
        p.color.g *= c.g;
        p.color.b *= c.b;
        p.color.stale = true;
    }
}

void PolygonF::setTextureRect(float left, float top, float width, float height, bool flipH, bool flipV)
{
    // Works on the current u and v, so it expects them still to span 0..1 as setRect leaves them;
    // a second call compounds. Example: u 0.25 flipped is 0.75, then left 0.5 and width 0.5 give
    // 0.875.
    for (PolygonPointF& p : points) {
        if (flipH)
            p.u = 1.0f - p.u;
        if (flipV)
            p.v = 1.0f - p.v;
        p.u = left + p.u * width;
        p.v = top + p.v * height;
    }
}

void PolygonF::transform(const Matrix3x3& m)
{
    for (PolygonPointF& p : points) {
        const float x = p.x, y = p.y;
        // Uses the first two rows of m as an affine map: m[2] and m[5] translate, the others
        // scale, rotate or shear.
        p.x = m.m[0] * x + m.m[1] * y + m.m[2];
        p.y = m.m[3] * x + m.m[4] * y + m.m[5];
    }
    orientationDirty = true;
    // A mirroring matrix turns the winding negative; reversing the points restores positive order,
    // which intersect requires, and the winding is left dirty to be checked again.
    updateOrientation();
    if (!positive) {
        std::reverse(points.begin(), points.end());
        orientationDirty = true;
    }
    boundsDirty = true;
    rectangleDirty = true;
}

void PolygonF::updateBounds()
{
    if (!boundsDirty)
        return;
    // An empty polygon gets Rect's default bounds.
    if (points.empty()) {
        bounds = Rect();
    } else {
        float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
        for (const PolygonPointF& p : points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        bounds.x = minX;
        bounds.y = minY;
        bounds.width = maxX - minX;
        bounds.height = maxY - minY;
    }
    boundsDirty = false;
}

void PolygonF::updateOrientation()
{
    if (!orientationDirty)
        return;
    // Positive unless some run of three consecutive points turns the negative way; collinear runs
    // give zero and do not count, and fewer than three points stay positive. For setRect's
    // (0,0),(1,0),(1,1): k = (-1)(-1) - (-1)(0) = 1.
    positive = true;
    const int32_t n = points.size();
    if (n >= 3) {
        for (int32_t i = 0; i < n; ++i) {
            const PolygonPointF& a = points[i];
            const PolygonPointF& b = points[(i + 1) % n];
            const PolygonPointF& c = points[(i + 2) % n];
            const float k = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
            if (k < 0.0f) {
                positive = false;
                break;
            }
        }
    }
    orientationDirty = false;
}

void PolygonF::updateIsRectangle()
{
    if (!rectangleDirty)
        return;
    // True only for four points in setRect's order, with all four edges axis-aligned and
    // non-negative width and height; the same rectangle listed in reverse or starting at another
    // corner is not recognised.
    isRectangle = points.size() == 4 && points[3].x == points[0].x && points[1].y == points[0].y &&
                  points[2].x == points[1].x && points[3].y == points[2].y && points[1].x >= points[0].x &&
                  points[3].y >= points[0].y;
    rectangleDirty = false;
}

bool PolygonF::isInside(const Point_t<float>& q)
{
    // Not const because it refreshes the bounds and rectangle caches. A cheap half-open bounds
    // test comes first, and a rectangle needs nothing more. Otherwise the point must not get
    // orientation 2 against any edge, a per-edge test that treats the outline as convex.
    updateBounds();
    if (!(q.x >= bounds.x && q.x < bounds.x + bounds.width && q.y >= bounds.y && q.y < bounds.y + bounds.height))
        return false;
    updateIsRectangle();
    if (isRectangle)
        return true;
    const PolygonPointF p(q.x, q.y);
    const int32_t n = points.size();
    for (int32_t i = 0; i < n; ++i) {
        if (PolygonPointF::orientation(p, points[i], points[(i + 1) % n]) == 2)
            return false;
    }
    return true;
}

bool PolygonF::containsAll(const PolygonF& inner) const
{
    // Uses no caches, so it can stay const. Only inner's vertices are tested, each against every
    // edge of this polygon, and either side having fewer than three points gives false.
    const int32_t n = points.size();
    if (n < 3 || inner.points.size() < 3)
        return false;
    for (const PolygonPointF& p : inner.points) {
        for (int32_t i = 0; i < n; ++i) {
            if (PolygonPointF::orientation(p, points[i], points[(i + 1) % n]) == 2)
                return false;
        }
    }
    return true;
}

void PolygonF::insetOutline()
{
    const int32_t n = points.size();
    if (n == 0)
        return;
    // Shifts are computed from an untouched copy, so each vertex sees its neighbours' old
    // positions.
    KbVector<PolygonPointF> original(points);
    for (int32_t i = 0; i < n; ++i) {
        const PolygonPointF& previous = original[(i + n - 1) % n];
        const PolygonPointF& current = original[i];
        const PolygonPointF& next = original[(i + 1) % n];
        float edges[2][2];
        direction(previous, current, edges[0][0], edges[0][1]);
        direction(current, next, edges[1][0], edges[1][1]);
        for (const auto& e : edges) {
            const float dx = e[0], dy = e[1];
            // For an edge heading left, or nearly straight down, the vertex moves one unit by
            // (-dy, dx). Example: setRect's (0,0),(4,0),(4,4),(0,4) has its down and left edges
            // moved, giving (0,0),(3,0),(3,3),(0,3).
            if (dx < 0.0f || (std::fabs(dx) <= kTolerance && dy > 0.0f)) {
                points[i].x += -dy;
                points[i].y += dx;
            }
        }
    }
    markDirty();
}

void PolygonF::mapTextureFrom(const PolygonF& source, uint32_t fields)
{
    // Texture coordinates are written only when both U and V are asked for, colour only when both
    // COLOR and ALPHA are.
    const bool texture = (fields & (PolygonPointF::FIELD_U | PolygonPointF::FIELD_V)) ==
                         (PolygonPointF::FIELD_U | PolygonPointF::FIELD_V);
    const bool color = (fields & (PolygonPointF::FIELD_COLOR | PolygonPointF::FIELD_ALPHA)) ==
                       (PolygonPointF::FIELD_COLOR | PolygonPointF::FIELD_ALPHA);
    const int32_t n = source.points.size();
    for (PolygonPointF& p : points) {
        bool found = false;
        // Fans the source from its point 0 into triangles (0, i, i+1) and uses the first whose
        // three cross values are all at least -tolerance with a positive sum; each value divided
        // by the sum weights its corner.
        for (int32_t i = 1; i + 1 < n && !found; ++i) {
            const PolygonPointF& a = source.points[0];
            const PolygonPointF& b = source.points[i];
            const PolygonPointF& c = source.points[i + 1];
            const float wa = PolygonPointF::cross(b, c, p);
            const float wb = PolygonPointF::cross(c, a, p);
            const float wc = PolygonPointF::cross(a, b, p);
            if (wa < -kTolerance || wb < -kTolerance || wc < -kTolerance)
                continue;
            const float area = wa + wb + wc;
            if (area <= 0.0f)
                continue;
            const float ka = wa / area, kb = wb / area, kc = wc / area;
            if (texture) {
                p.u = a.u * ka + b.u * kb + c.u * kc;
                p.v = a.v * ka + b.v * kb + c.v * kc;
            }
            if (color) {
                p.color.a = a.color.a * ka + b.color.a * kb + c.color.a * kc;
                p.color.r = a.color.r * ka + b.color.r * kb + c.color.r * kc;
                p.color.g = a.color.g * ka + b.color.g * kb + c.color.g * kc;
                p.color.b = a.color.b * ka + b.color.b * kb + c.color.b * kc;
                p.color.stale = true;
            }
            found = true;
        }
        // A point outside every triangle, or a source with fewer than three points, gets u = v = 0
        // and the default colour for the requested fields.
        if (!found) {
            if (texture)
                p.u = p.v = 0.0f;
            if (color)
                p.color = Color();
        }
    }
}

int PolygonF::classify(PolygonF& clip, PolygonF& polygon)
{
    // Fewer than three points on either side, or bounds that do not overlap, give DISJOINT;
    // overlaps also fails when the clip's bounds have zero width or height.
    if (clip.points.size() < 3 || polygon.points.size() < 3)
        return DISJOINT;
    clip.updateBounds();
    polygon.updateBounds();
    const Rect& a = clip.bounds;
    const Rect& b = polygon.bounds;
    if (!a.overlaps(b.x, b.y, b.width, b.height))
        return DISJOINT;
    clip.updateIsRectangle();
    polygon.updateIsRectangle();
    // Rectangle shortcuts: a rectangular clip whose bounds hold the polygon's gives INSIDE, and
    // two rectangles that overlap otherwise give OVERLAP at once, even when the polygon holds the
    // clip.
    if (!clip.isRectangle) {
        if (polygon.isRectangle && b.containsRect(a.x, a.y, a.width, a.height))
            return CLIP_INSIDE;
    } else {
        if (a.containsRect(b.x, b.y, b.width, b.height))
            return INSIDE;
        if (polygon.isRectangle)
            return OVERLAP;
    }
    // General case: full vertex containment either way, then any edge pair reported as CROSSING;
    // with none of these the result is DISJOINT.
    if (clip.containsAll(polygon))
        return INSIDE;
    if (polygon.containsAll(clip))
        return CLIP_INSIDE;
    const int32_t n = polygon.points.size();
    const int32_t m = clip.points.size();
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < m; ++j) {
            if (PolygonPointF::segmentCrossing(polygon.points[i], polygon.points[(i + 1) % n], clip.points[j],
                                               clip.points[(j + 1) % m]) == PolygonPointF::CROSSING)
                return OVERLAP;
        }
    }
    return DISJOINT;
}

void PolygonF::intersect(PolygonF& clip, PolygonF& polygon, PolygonF& out, uint32_t fields)
{
    // out is emptied first, so every early return below leaves it empty.
    out.clear();
    clip.updateIsRectangle();
    polygon.updateIsRectangle();
    if (clip.isRectangle && polygon.isRectangle) {
        // The clip's corners pulled into the polygon, their colours and
        // texture coordinates interpolated across the polygon.
        const PolygonPointF* q = polygon.points.data();
        // Indexes both polygons by setRect's corner order, which updateIsRectangle has just
        // confirmed for each.
        const float left = q[0].x, top = q[0].y;
        const float width = q[1].x - q[0].x, height = q[3].y - q[0].y;
        out.points.resize(4);
        for (int i = 0; i < 4; ++i) {
            const PolygonPointF& corner = clip.points[i];
            PolygonPointF& p = out.points[i];
            p = q[i];
            // Example: polygon (0,0)-(10,10) and clip corner (5,20) clamp to (5,10) with fx 0.5
            // and fy 1, so the point takes its fields blended halfway along the bottom edge
            // q[3]->q[2].
            const float x = std::min(std::max(corner.x, left), left + width);
            const float y = std::min(std::max(corner.y, top), top + height);
            const float fx = width > 0.0f ? (x - left) / width : 0.0f;
            const float fy = height > 0.0f ? (y - top) / height : 0.0f;
            PolygonPointF upper, lower;
            upper.interpolate(q[0], q[1], fx, fields);
            lower.interpolate(q[3], q[2], fx, fields);
            p.interpolate(upper, lower, fy, fields);
            p.x = x;
            p.y = y;
            out.markDirty();
        }
        return;
    }
    // A negative winding on either side yields an empty result.
    if (!clip.isPositive() || !polygon.isPositive())
        return;
    // Only polygons whose edges cross have an intersection to compute here.
    const int32_t n = polygon.points.size();
    const int32_t m = clip.points.size();
    bool crossing = false;
    for (int32_t i = 0; i < n && !crossing; ++i) {
        for (int32_t j = 0; j < m && !crossing; ++j) {
            crossing = PolygonPointF::segmentCrossing(polygon.points[i], polygon.points[(i + 1) % n], clip.points[j],
                                                      clip.points[(j + 1) % m]) == PolygonPointF::CROSSING;
        }
    }
    if (!crossing)
        return;
    // Both are convex: cut the polygon by the inner side of every clip
    // edge in turn. New points lie on the edges being cut and take their
    // colours and texture coordinates from those edges' ends.
    KbVector<PolygonPointF> current(polygon.points);
    KbVector<PolygonPointF> next;
    for (int32_t j = 0; j < m && !current.empty(); ++j) {
        const PolygonPointF& a = clip.points[j];
        const PolygonPointF& b = clip.points[(j + 1) % m];
        next.clear();
        const int32_t count = current.size();
        for (int32_t i = 0; i < count; ++i) {
            const PolygonPointF& p = current[i];
            const PolygonPointF& q = current[(i + 1) % count];
            const float sp = sideOf(p, a, b);
            const float sq = sideOf(q, a, b);
            // The tolerance keeps points lying on the clip edge. When pIn != qIn, sp and sq fall
            // on opposite sides of -tolerance, so sp - sq is never zero. Example: sp 0.5 and sq
            // -1.5 give t 0.25.
            const bool pIn = sp >= -kTolerance;
            const bool qIn = sq >= -kTolerance;
            if (pIn)
                next.pushBack(p);
            if (pIn != qIn) {
                const float t = sp / (sp - sq);
                PolygonPointF crossingPoint(q);
                crossingPoint.interpolate(p, q, t, fields);
                crossingPoint.x = p.x + (q.x - p.x) * t;
                crossingPoint.y = p.y + (q.y - p.y) * t;
                next.pushBack(crossingPoint);
            }
        }
        // An empty intermediate polygon ends the loop early.
        current = next;
    }
    const uint32_t position = PolygonPointF::FIELD_X | PolygonPointF::FIELD_Y;
    // Drops a point whose position matches the last kept point or the first, removing repeats,
    // including one that would close the loop onto the start; fewer than three points left mean no
    // area, so the result is emptied.
    for (const PolygonPointF& p : current) {
        if (!out.points.empty() && (PolygonPointF::matches(p, out.points.back(), position) ||
                                    PolygonPointF::matches(p, out.points.front(), position)))
            continue;
        out.points.pushBack(p);
    }
    if (out.points.size() < 3)
        out.points.clear();
    out.markDirty();
}

} // namespace Kb2
