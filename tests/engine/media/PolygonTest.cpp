// Polygons: rectangles and their corner order, colours and texture
// coordinates, transforms that mirror, the inside tests, classification
// against a clip, intersection with interpolated attributes, the outline
// inset and the texture mapping of a clip inside a quad.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/media/PolygonF.h"

using Kb2::Color;
using Kb2::Matrix3x3;
using Kb2::PolygonF;
using Kb2::PolygonPointF;

namespace {

// Appends the points in the given order, then calls markDirty once after the last one. The tests
// below do the same whenever they edit points directly.
PolygonF polygonOf(std::initializer_list<std::pair<float, float>> points)
{
    PolygonF p;
    for (const auto& xy : points)
        p.points.pushBack(PolygonPointF(xy.first, xy.second));
    p.markDirty();
    return p;
}

// A square of side 2r around (cx, cy) turned by the angle (radians).
PolygonF rotatedSquare(float cx, float cy, float r, float angle)
{
    // The three matrices move the centre to the origin, rotate by the angle, and move it back.
    // They are combined into one matrix so each point is transformed once. With angle 0 the result
    // is just PolygonF(cx - r, cy - r, 2r, 2r).
    PolygonF p(cx - r, cy - r, 2 * r, 2 * r);
    Matrix3x3 toOrigin(1, 0, -cx, 0, 1, -cy, 0, 0, 1);
    Matrix3x3 rotation(std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1);
    Matrix3x3 back(1, 0, cx, 0, 1, cy, 0, 0, 1);
    Matrix3x3 m;
    Matrix3x3::multiply(m, back, rotation);
    m.multiplyInPlace(toOrigin);
    p.transform(m);
    return p;
}

} // namespace

TEST(PolygonTest, RectangleWithNegativeSizeKeepsCornerOrder)
{
    // A width of -4 and a height of -6 from (10, 20) give x from 6 to 10 and y from 14 to 20. The
    // corners still come top-left, top-right, bottom-right, bottom-left, so point 2 carries
    // texture coordinates (1, 1).
    PolygonF p(10.0f, 20.0f, -4.0f, -6.0f);
    ASSERT_EQ(p.size(), 4);
    const float expected[4][2] = {{6, 14}, {10, 14}, {10, 20}, {6, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.points[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(p.points[i].y, expected[i][1]) << i;
    }
    EXPECT_TRUE(p.getIsRectangle());
    EXPECT_TRUE(p.isPositive());
    EXPECT_FLOAT_EQ(p.points[2].u, 1.0f);
    EXPECT_FLOAT_EQ(p.points[2].v, 1.0f);
}

TEST(PolygonTest, MultiplyByOpaqueWhiteChangesNothing)
{
    PolygonF p(0, 0, 4, 4);
    // The float Color constructor takes alpha first, so this is a = 0.5, r = 0.25, g = 1, b =
    // 0.75. packed() is called first so that stale starts out false.
    p.setColor(Color(0.5f, 0.25f, 1.0f, 0.75f));
    p.points[0].color.packed();
    ASSERT_FALSE(p.points[0].color.stale);
    p.multiplyColor(Color());
    EXPECT_FALSE(p.points[0].color.stale);
    EXPECT_FLOAT_EQ(p.points[0].color.r, 0.25f);

    // A real multiply marks the colour stale and scales each channel. Alpha becomes 0.5 * 0.5 =
    // 0.25 and green becomes 1 * 0.5 = 0.5.
    p.multiplyColor(Color(0.5f, 1.0f, 0.5f, 1.0f));
    EXPECT_TRUE(p.points[0].color.stale);
    EXPECT_FLOAT_EQ(p.points[0].color.a, 0.25f);
    EXPECT_FLOAT_EQ(p.points[0].color.g, 0.5f);
}

TEST(PolygonTest, TextureRectFlipsAndScales)
{
    PolygonF p(0, 0, 8, 8);
    // The arguments are x, y, width, height and then two flip flags. Flipping horizontally swaps u
    // between the left corners (u = 1) and the right corners (u = 0).
    p.setTextureRect(0, 0, 1, 1, true, false);
    EXPECT_FLOAT_EQ(p.points[0].u, 1.0f);
    EXPECT_FLOAT_EQ(p.points[1].u, 0.0f);
    EXPECT_FLOAT_EQ(p.points[0].v, 0.0f);

    PolygonF q(0, 0, 8, 8);
    // With a vertical flip, point 0's v is 0.5 + 0.25 = 0.75 and point 2's v is 0.5. u runs from
    // 0.25 to 0.25 + 0.5 = 0.75.
    q.setTextureRect(0.25f, 0.5f, 0.5f, 0.25f, false, true);
    EXPECT_FLOAT_EQ(q.points[0].u, 0.25f);
    EXPECT_FLOAT_EQ(q.points[0].v, 0.75f);
    EXPECT_FLOAT_EQ(q.points[2].u, 0.75f);
    EXPECT_FLOAT_EQ(q.points[2].v, 0.5f);
}

TEST(PolygonTest, MirroringTransformKeepsPolygonPositive)
{
    PolygonF p(0, 0, 10, 5);
    p.points[0].u = 0.125f;
    // Mirroring x would reverse the winding, so the points are reversed to keep it positive. The
    // old first point at (0, 0) keeps x = 0 and becomes index 3. The bounds now span -10 to 0.
    p.transform(Matrix3x3(-1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_TRUE(p.isPositive());
    // The points were reversed: the old first point is now the last one.
    EXPECT_FLOAT_EQ(p.points[3].u, 0.125f);
    EXPECT_FLOAT_EQ(p.points[3].x, 0.0f);
    const PolygonF::Rect& b = p.getBounds();
    EXPECT_FLOAT_EQ(b.x, -10.0f);
    EXPECT_FLOAT_EQ(b.width, 10.0f);
}

TEST(PolygonTest, InsideTests)
{
    PolygonF triangle = polygonOf({{0, 0}, {10, 0}, {0, 10}});
    // A point exactly on the slanted edge counts as inside.
    EXPECT_TRUE(triangle.isInside(Kb2::Point_t<float>(5.0f, 5.0f)));    // on the slanted edge
    EXPECT_TRUE(triangle.isInside(Kb2::Point_t<float>(2.0f, 2.0f)));
    EXPECT_FALSE(triangle.isInside(Kb2::Point_t<float>(6.0f, 6.0f)));

    PolygonF rect(0, 0, 10, 10);
    // For the rectangle the test is half-open: the left and top edges are inside, while x = 10 and
    // y = 10 are outside.
    EXPECT_TRUE(rect.isInside(Kb2::Point_t<float>(0.0f, 0.0f)));
    EXPECT_FALSE(rect.isInside(Kb2::Point_t<float>(10.0f, 5.0f)));  // right edge of the bounds
    EXPECT_FALSE(rect.isInside(Kb2::Point_t<float>(5.0f, 10.0f)));  // bottom edge

    PolygonF inner(2, 2, 3, 3);
    EXPECT_TRUE(rect.containsAll(inner));
    EXPECT_FALSE(inner.containsAll(rect));
}

TEST(PolygonTest, Classify)
{
    struct Case {
        const char* name;
        PolygonF clip;
        PolygonF polygon;
        int expected;
    };
    const Case cases[] = {
        {"quad inside rectangular clip", PolygonF(0, 0, 100, 100), rotatedSquare(50, 50, 10, 0.5f), PolygonF::INSIDE},
        {"rectangular clip inside rotated quad", PolygonF(45, 45, 10, 10), rotatedSquare(50, 50, 30, 0.4f),
         PolygonF::CLIP_INSIDE},
        {"disjoint", PolygonF(0, 0, 10, 10), PolygonF(20, 20, 5, 5), PolygonF::DISJOINT},
        {"rectangles overlapping", PolygonF(0, 0, 10, 10), PolygonF(5, 5, 10, 10), PolygonF::OVERLAP},
        {"rotated quad over a rectangle's corner", PolygonF(0, 0, 10, 10), rotatedSquare(10, 10, 4, 0.3f),
         PolygonF::OVERLAP},
        {"rotated quad in the bounding box but outside", rotatedSquare(50, 50, 30, 0.7854f), PolygonF(21, 21, 4, 4),
         PolygonF::DISJOINT},
        {"too few points", polygonOf({{0, 0}, {10, 0}}), PolygonF(0, 0, 5, 5), PolygonF::DISJOINT},
    };
    for (const Case& c : cases) {
        // Copies are passed, so the const cases stay as written whatever classify does with its
        // arguments.
        PolygonF clip = c.clip, polygon = c.polygon;
        EXPECT_EQ(PolygonF::classify(clip, polygon), c.expected) << c.name;
    }
}

TEST(PolygonTest, IntersectionInterpolatesColoursAndTextureCoordinates)
{
    // A textured quad whose colour runs from black (left) to white (right)
    // across 0..20, clipped by shapes that cut it.
    PolygonF quad(0, 0, 20, 20);
    // Alpha comes first, so the left corners 0 and 3 are opaque black, and the right corners keep
    // the constructor's colour. Red should then equal x / 20 at every point.
    quad.points[0].color = quad.points[3].color = Color(1.0f, 0.0f, 0.0f, 0.0f);

    struct Case {
        const char* name;
        PolygonF clip;
        int points;
    };
    const Case cases[] = {
        {"rectangle over the right half", PolygonF(10, -5, 20, 30), 4},
        {"rectangle inside a corner", PolygonF(5, 5, 30, 30), 4},
        {"diamond cutting all four sides", polygonOf({{10, -4}, {24, 10}, {10, 24}, {-4, 10}}), 8},
        {"triangle over the top edge", polygonOf({{4, -6}, {16, -6}, {10, 6}}), 3},
    };
    for (const Case& c : cases) {
        PolygonF clip = c.clip, polygon = quad, out;
        // TEXTURED_FIELDS makes the new points interpolate texture coordinates and colour as well
        // as position.
        PolygonF::intersect(clip, polygon, out, PolygonPointF::TEXTURED_FIELDS);
        ASSERT_EQ(out.size(), c.points) << c.name;
        EXPECT_TRUE(out.isPositive()) << c.name;
        for (const PolygonPointF& p : out.points) {
            // Inside both, with attributes as the quad has them there.
            EXPECT_GE(p.x, -0.001f) << c.name;
            EXPECT_LE(p.x, 20.001f) << c.name;
            EXPECT_GE(p.y, -0.001f) << c.name;
            EXPECT_LE(p.y, 20.001f) << c.name;
            // The quad maps u = x / 20 and v = y / 20, so every cut point must carry the values
            // the quad has at that position.
            EXPECT_NEAR(p.u, p.x / 20.0f, 1e-4f) << c.name;
            EXPECT_NEAR(p.v, p.y / 20.0f, 1e-4f) << c.name;
            EXPECT_NEAR(p.color.r, p.x / 20.0f, 1e-4f) << c.name;
            EXPECT_FLOAT_EQ(p.color.a, 1.0f) << c.name;
        }
    }

    // Apart, nothing.
    PolygonF far = polygonOf({{40, 40}, {50, 40}, {45, 50}});
    PolygonF polygon = quad, out;
    PolygonF::intersect(far, polygon, out, PolygonPointF::TEXTURED_FIELDS);
    // A clip that does not touch the quad leaves out empty.
    EXPECT_EQ(out.size(), 0);
}

TEST(PolygonTest, InsetOutlineCoversLastColumnAndRow)
{
    PolygonF p(2, 3, 10, 5);
    // The right and bottom sides move in by one. The rectangle (2, 3, 10, 5) then ends at x = 11
    // and y = 7, the last column and row it covers.
    p.insetOutline();
    const float expected[4][2] = {{2, 3}, {11, 3}, {11, 7}, {2, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p.points[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(p.points[i].y, expected[i][1]) << i;
    }
}

TEST(PolygonTest, MapTextureFromGivesClipPointsTheQuadsAttributes)
{
    PolygonF quad = rotatedSquare(50, 50, 30, 0.3f);
    quad.setColor(Color(1.0f, 0.5f, 0.5f, 0.5f));
    PolygonF clip(45, 45, 10, 10);
    // Each clip point takes the texture coordinates and colour that the quad has at that point.
    // The colour is uniform, so red stays 0.5.
    clip.mapTextureFrom(quad, PolygonPointF::TEXTURED_FIELDS);
    // The centre of the quad has texture coordinates (0.5, 0.5); the clip's
    // corners lie 5 pixels around it.
    for (const PolygonPointF& p : clip.points) {
        // The corners are about 5/60 away from the centre in u and v, so the mean of u and v stays
        // near 0.5.
        EXPECT_NEAR((p.u + p.v) * 0.5f, 0.5f, 0.2f);
        EXPECT_FLOAT_EQ(p.color.r, 0.5f);
    }
    // A point outside the quad gets (0, 0) and white.
    PolygonF outside(200, 200, 1, 1);
    // A point outside the quad gets texture coordinates (0, 0) and white.
    outside.mapTextureFrom(quad, PolygonPointF::TEXTURED_FIELDS);
    EXPECT_FLOAT_EQ(outside.points[0].u, 0.0f);
    EXPECT_FLOAT_EQ(outside.points[0].color.r, 1.0f);
}

TEST(PolygonTest, SegmentCrossing)
{
    // a-b lies along the x axis and c-d crosses it vertically at (5, 0), which is halfway along
    // both, so both weights are 0.5. d-c is the same line with the opposite direction. e-f is
    // parallel to a-b. g-h lies on the same line but beyond b.
    const PolygonPointF a(0, 0), b(10, 0), c(5, -5), d(5, 5), e(0, 5), f(10, 5), g(20, 0), h(30, 0);
    Kb2::Point_t<float> at;
    float wp = 0, wq = 0;
    // The first segment turning clockwise onto the second (screen
    // coordinates): a crossing.
    EXPECT_EQ(PolygonPointF::segmentCrossing(a, b, c, d, &at, &wp, &wq), PolygonPointF::CROSSING);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(wp, 0.5f);
    EXPECT_FLOAT_EQ(wq, 0.5f);
    EXPECT_EQ(PolygonPointF::segmentCrossing(a, b, d, c), PolygonPointF::NO_CROSSING);
    EXPECT_EQ(PolygonPointF::segmentCrossing(a, b, e, f), PolygonPointF::PARALLEL);
    EXPECT_EQ(PolygonPointF::segmentCrossing(a, b, g, h), PolygonPointF::COLLINEAR);
}
