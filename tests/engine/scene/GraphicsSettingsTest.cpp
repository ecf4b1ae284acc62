/*
 * Checks colour packing, 3x3 matrix products, float wrapping and the GraphicsSettings transform
 * pipeline: local and inverse matrices, anchor and pivot resolution against a frame, dirty
 * tracking, applyTo, copy and reset, the clip polygon and frame references. PlacedSettings stands
 * in for an owner by overriding the position and frame-size accessors with public fields, so tests
 * can move or resize it directly. Matrices are compared entry by entry against hand-computed
 * values, and every inverse is checked by multiplying it with its local matrix to get the
 * identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/Color.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/media/ImageFrame.h"
#include "tests/engine/scene/SceneTestSupport.h"

namespace {

using Kb2::GraphicsSettings;
using Kb2::Matrix3x3;
using SceneTest::PI;

// Settings with an owner position and a frame size.
class PlacedSettings : public GraphicsSettings {
public:
    // The defaults place the owner at the origin with a zero-sized frame, so every anchor kind
    // resolves to (0, 0) unless a size is given.
    PlacedSettings(float x = 0.0f, float y = 0.0f, int32_t width = 0, int32_t height = 0)
        : px(x), py(y), width(width), height(height)
    {
    }
    // These overrides replace what an owner would supply; tests assign px, py, width and height
    // directly instead of going through setters.
    float positionX() const override { return px; }
    float positionY() const override { return py; }
    int32_t frameWidth() const override { return width; }
    int32_t frameHeight() const override { return height; }

    float px;
    float py;
    int32_t width;
    int32_t height;
};

// Entries are compared in storage order, which the constructor fills row by row, so the
// translation sits at indices 2 and 5; a tolerance of 0 demands exact equality.
void expectMatrixNear(const Matrix3x3& actual, const Matrix3x3& expected, float tolerance, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " entry " << i;
}

} // namespace

// Color's first constructor argument is alpha, then red, green, blue, and the packed form is ARGB.
// Each case puts one value into alpha and blue with green at 1, so the expected word carries that
// byte at the top and bottom and 0xFF in the green byte. Worked: 0.5 × 255 = 127.5 rounds up to
// 128, 0.2 × 255 = 51, values outside 0..1 clamp, and NaN packs as 0.
TEST(ColorTest, PackingRoundsAndClampsEachChannel)
{
    struct Case {
        float value;
        uint32_t byte;
    } cases[] = {{0.5f, 128}, {-0.1f, 0}, {1.2f, 255}, {0.0f, 0}, {1.0f, 255}, {0.2f, 51}, {NAN, 0}};
    for (const Case& c : cases) {
        Kb2::Color color(c.value, 0.0f, 1.0f, c.value);
        EXPECT_EQ(color.packed(), (c.byte << 24) | 0x0000FF00u | c.byte) << c.value;
    }
}

// A default colour is opaque white and stays stale until packed() computes and caches the packed
// word.
TEST(ColorTest, PackedFormsAndComparison)
{
    Kb2::Color white;
    EXPECT_TRUE(white.stale);
    EXPECT_EQ(white.packed(), 0xFFFFFFFFu);
    EXPECT_FALSE(white.stale);

    // The word splits as alpha 0x80, red 0xFF, green 0x40 and blue 0x00.
    Kb2::Color fromPacked(0x80FF4000u);
    EXPECT_FALSE(fromPacked.stale);
    EXPECT_FLOAT_EQ(fromPacked.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(fromPacked.r, 1.0f);
    EXPECT_FLOAT_EQ(fromPacked.g, 64.0f / 255.0f);
    EXPECT_EQ(fromPacked.b, 0.0f);
    EXPECT_EQ(fromPacked.packed(), 0x80FF4000u);

    // Only the colour bytes are taken; alpha stays and the packed form is
    // fresh at once.
    Kb2::Color tinted(0.5f, 0.0f, 0.0f, 0.0f);
    // Only the low 24 bits are taken, so 0x11 is dropped, and the kept alpha of 0.5 packs as 0x80.
    tinted.setFromPackedRGB(0x11223344u);
    EXPECT_EQ(tinted.a, 0.5f);
    EXPECT_FALSE(tinted.stale);
    EXPECT_EQ(tinted.packed(), 0x80223344u);

    // Inequality compares the float channels, so 0.99999 differs from 1 even though 0.99999 × 255
    // rounds to the same byte 255.
    EXPECT_FALSE(white != Kb2::Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(white != Kb2::Color(1.0f, 1.0f, 1.0f, 0.99999f));
}

// multiply(out, a, b) stores a × b, so applied to a point b acts first. Worked: (1, 1) is scaled
// to (2, 3), then translated to (12, 23).
TEST(MatrixTest, ProductsInRowByColumnOrder)
{
    Matrix3x3 translate;
    translate.setTranslation(10.0f, 20.0f);
    Matrix3x3 scale(2.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f);

    // translate x scale scales first.
    Matrix3x3 ts;
    Matrix3x3::multiply(ts, translate, scale);
    expectMatrixNear(ts, Matrix3x3(2, 0, 10, 0, 3, 20, 0, 0, 1), 0.0f, "T x S");
    Kb2::Point_t<float> p = ts.transform(1.0f, 1.0f);
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 23.0f);

    // In place, and with the result aliasing an operand.
    Matrix3x3 st = scale;
    // multiplyInPlace puts the translation on the right, so it is scaled: (10 × 2, 20 × 3) = (20,
    // 60).
    st.multiplyInPlace(translate);
    expectMatrixNear(st, Matrix3x3(2, 0, 20, 0, 3, 60, 0, 0, 1), 0.0f, "S x T");
    // The output here is also the first operand; the check is that the product is still correct
    // when it is written into one of its inputs.
    Matrix3x3::multiply(st, st, Matrix3x3::identity());
    expectMatrixNear(st, Matrix3x3(2, 0, 20, 0, 3, 60, 0, 0, 1), 0.0f, "S x T x I");
    EXPECT_TRUE(st.setIdentity() == Matrix3x3::identity());
}

// The result lies in [0, 6): -1 gives 5, -13 + 18 gives 5, and whole multiples such as -6 and 12
// give 0.
TEST(GraphicsSettingsTest, WrapFloatGivesTheNonNegativeRemainder)
{
    struct Case {
        float x;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {7.0f, 1.0f}, {-1.0f, 5.0f}, {-6.0f, 0.0f}, {-13.0f, 5.0f}, {12.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Kb2::wrapFloat(c.x, 6.0f), c.expected) << c.x;
}

// A full turn is treated as no rotation at all: it neither counts as a transform nor marks the
// settings dirty, so both matrices stay identity.
TEST(GraphicsSettingsTest, UntransformedSettingsKeepIdentityMatrices)
{
    PlacedSettings settings;
    settings.setRotation(2.0f * PI);
    EXPECT_FALSE(settings.isTransformed());
    EXPECT_TRUE(settings.localMatrix() == Matrix3x3::identity());
    EXPECT_TRUE(settings.inverseMatrix() == Matrix3x3::identity());
    EXPECT_FALSE(settings.isDirty());

    // Changes inside the tolerance do not count either.
    settings.setScaleX(1.0005f);
    settings.px = 0.0009f;
    EXPECT_FALSE(settings.isTransformed());
}

// Each case starts from fresh default settings, requires them to count as transformed, compares
// the local matrix within 1e-4 and checks that inverse × local gives the identity.
TEST(GraphicsSettingsTest, MatricesMatchHandComputedTransforms)
{
    struct Case {
        const char* what;
        std::function<void(PlacedSettings&)> setUp;
        Matrix3x3 local;
    };
    const Case cases[] = {
        {"position", [](PlacedSettings& s) { s.px = 10.0f, s.py = 20.0f; }, Matrix3x3(1, 0, 10, 0, 1, 20, 0, 0, 1)},
        {"scale at a position",
         [](PlacedSettings& s) {
             // The position is not scaled: the translation stays (5, 0) while the diagonal carries
             // the scales.
             s.px = 5.0f;
             s.setScaleX(2.0f);
             s.setScaleY(3.0f);
         },
         Matrix3x3(2, 0, 5, 0, 3, 0, 0, 0, 1)},
        // A quarter turn about a pivot 10 px right of the anchor: the pivot
        // stays put.
        {"rotation about a pivot",
         [](PlacedSettings& s) {
             // A quarter turn maps (x, y) to (-y, x), so holding the pivot (10, 0) fixed needs t =
             // p - Rp = (10, 0) - (0, 10) = (10, -10).
             s.setPivotPointXY(10.0f, 0.0f);
             s.setRotation(PI / 2.0f);
         },
         Matrix3x3(0, -1, 10, 1, 0, -10, 0, 0, 1)},
        {"skew x", [](PlacedSettings& s) { s.setSkewX(0.5f); }, Matrix3x3(1, 0.5f, 0, 0, 1, 0, 0, 0, 1)},
        {"skew y", [](PlacedSettings& s) { s.setSkewY(0.25f); }, Matrix3x3(1, 0, 0, 0.25f, 1, 0, 0, 0, 1)},
        // A half turn about the frame's centre while anchored at the top
        // left: the top-left corner lands on the far corner.
        {"half turn about the centre",
         [](PlacedSettings& s) {
             // Kind 4 puts the pivot at the frame centre (50, 25), so t = p - Rp = (50, 25) -
             // (-50, -25) = (100, 50), which is where the top-left corner lands.
             s.width = 100;
             s.height = 50;
             s.setPivotPointKind(4);
             s.setRotation(PI);
         },
         Matrix3x3(-1, 0, 100, 0, -1, 50, 0, 0, 1)},
        // Anchor and pivot both at the centre: scaling about it leaves the
        // translation at the position.
        {"centred scale",
         [](PlacedSettings& s) {
             // With the anchor at the centre and the pivot following it, the local matrix holds
             // only the scale and the position; the anchor offset is added later by applyTo.
             s.width = 100;
             s.height = 50;
             s.px = 200.0f;
             s.py = 100.0f;
             s.setAnchorPointKind(4);
             s.setScale(2.0f);
         },
         Matrix3x3(2, 0, 200, 0, 2, 100, 0, 0, 1)},
        // Skew then scale, turned a quarter: L = R x S x K.
        {"rotation, scale and skew",
         [](PlacedSettings& s) {
             // Worked: S × K = [1 0.5; 0 2], and turning that a quarter gives [0 -2; 1 0.5].
             s.setSkewX(0.5f);
             s.setScaleY(2.0f);
             s.setRotation(PI / 2.0f);
         },
         Matrix3x3(0, -2, 0, 1, 0.5f, 0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        PlacedSettings settings;
        c.setUp(settings);
        ASSERT_TRUE(settings.isTransformed()) << c.what;
        expectMatrixNear(settings.localMatrix(), c.local, 1e-4f, c.what);
        Matrix3x3 product;
        Matrix3x3::multiply(product, settings.inverseMatrix(), settings.localMatrix());
        expectMatrixNear(product, Matrix3x3::identity(), 1e-4f, std::string(c.what) + " inverse");
    }
}

// Two hundred random transforms from a fixed seed, so every run repeats the same cases. Angles up
// to ±7 radians go past a full turn, and the anchor kind cycles through all nine values.
TEST(GraphicsSettingsTest, InverseUndoesRandomTransforms)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> scale(0.25f, 4.0f);
    std::uniform_real_distribution<float> skew(-0.6f, 0.6f);
    std::uniform_real_distribution<float> offset(-300.0f, 300.0f);
    for (int i = 0; i < 200; ++i) {
        PlacedSettings settings(offset(random), offset(random), 120, 80);
        settings.setRotation(angle(random));
        settings.setScaleX(scale(random));
        settings.setScaleY(scale(random));
        settings.setSkewX(skew(random));
        settings.setSkewY(skew(random));
        settings.setAnchorPointKind(i % 9);
        settings.setPivotPointXY(offset(random) / 4.0f, offset(random) / 4.0f);
        settings.updateMatrices();
        Matrix3x3 product;
        Matrix3x3::multiply(product, settings.localMatrix(), settings.inverseMatrix());
        expectMatrixNear(product, Matrix3x3::identity(), 2e-3f, "case " + std::to_string(i));
        // The pivot is the fixed point: it lands at position + pivot - anchor.
        const Kb2::AnchorPoint& a = settings.anchorPoint();
        const Kb2::AnchorPoint& p = settings.pivotPoint();
        // Local coordinates are relative to the anchor, so the pivot is at p - a there, and a
        // fixed pivot must map to the position plus that same offset.
        Kb2::Point_t<float> moved = settings.localMatrix().transform(p.x - a.x, p.y - a.y);
        EXPECT_NEAR(moved.x, settings.px + p.x - a.x, 0.05f);
        EXPECT_NEAR(moved.y, settings.py + p.y - a.y, 0.05f);
    }
}

// Quotients with a zero divisor come out as exactly 1e20 instead of infinity or NaN, while the y
// row, which divides by a y scale of 1, stays 1.
TEST(GraphicsSettingsTest, ZeroDivisorsGiveHugeQuotients)
{
    PlacedSettings flat;
    flat.setScaleX(0.0f);
    flat.updateMatrices();
    const float* inv = flat.inverseMatrix().m;
    EXPECT_EQ(inv[0], 1e20f);
    EXPECT_EQ(inv[1], 1e20f);  // -sin(0) * k / 0 is a zero divisor too
    EXPECT_EQ(inv[4], 1.0f);

    PlacedSettings sheared;
    // Skews 2 and 0.5 make the linear part [1 2; 0.5 1] with determinant 1 - 2 × 0.5 = 0, which
    // brings in the 1e20 quotient.
    sheared.setSkewX(2.0f);
    sheared.setSkewY(0.5f);
    sheared.updateMatrices();
    // k = 1e20, so the linear part is k and k scaled by the skews.
    EXPECT_FLOAT_EQ(sheared.inverseMatrix().m[0], 1e20f);
    EXPECT_FLOAT_EQ(sheared.inverseMatrix().m[1], -2.0f * 1e20f);
    EXPECT_FLOAT_EQ(sheared.inverseMatrix().m[3], -0.5f * 1e20f);
    EXPECT_TRUE(std::isfinite(sheared.inverseMatrix().m[4]));
}

// Half of 101 is 50.5 and half of 51 is 25.5; with snapping on, they resolve to 50 and 25.
TEST(GraphicsSettingsTest, AnchorKindsResolveAgainstTheFrame)
{
    PlacedSettings settings(0, 0, 101, 51);
    settings.setAnchorPointKind(4);
    EXPECT_EQ(settings.anchorPoint().x, 50.0f);
    EXPECT_EQ(settings.anchorPoint().y, 25.0f);
    EXPECT_EQ(settings.pivotPoint().x, 50.0f);  // follows

    Kb2::AnchorPoint unsnapped(4, 0.0f, 0.0f, false);
    PlacedSettings exact(0, 0, 101, 51);
    // The fourth constructor argument is the round flag, which setAnchorPoint takes over; the kind
    // set afterwards then resolves without snapping.
    exact.setAnchorPoint(unsnapped);
    exact.setAnchorPointKind(4);
    EXPECT_EQ(exact.anchorPoint().x, 50.5f);
    EXPECT_EQ(exact.anchorPoint().y, 25.5f);

    // Kind 8 is the far corner, the full frame size, so no snapping is involved.
    settings.setAnchorPointKind(8);
    EXPECT_EQ(settings.anchorPoint().x, 101.0f);
    EXPECT_EQ(settings.anchorPoint().y, 51.0f);
}

TEST(GraphicsSettingsTest, PivotStopsFollowingOnceSetItself)
{
    PlacedSettings settings(0, 0, 100, 100);
    // Setting the pivot's coordinates makes it a free point and stops it following the anchor.
    settings.setPivotPointXY(7.0f, 8.0f);
    EXPECT_FALSE(settings.pivotFollowsAnchor());
    settings.setAnchorPointKind(8);
    EXPECT_EQ(settings.pivotPoint().x, 7.0f);
    EXPECT_EQ(settings.pivotPoint().kind, +Kb2::AnchorPoint::KIND_FREE);

    // Following again copies nothing until the anchor changes.
    settings.setPivotFollowsAnchor(true);
    EXPECT_EQ(settings.pivotPoint().x, 7.0f);
    settings.setAnchorPointXY(3.0f, 4.0f);
    EXPECT_EQ(settings.pivotPoint().x, 3.0f);
    EXPECT_EQ(settings.pivotPoint().y, 4.0f);

    // The same free point again is no change at all.
    settings.updateMatrices();
    settings.setAnchorPointXY(3.0f, 4.0f);
    EXPECT_FALSE(settings.isDirty());
}

// Setters compare with the stored value: repeating scale 2 or setting a rotation or skew already
// at 0 leaves the settings clean.
TEST(GraphicsSettingsTest, SettersMarkDirtyOnlyOnChange)
{
    PlacedSettings settings;
    settings.setScaleX(2.0f);
    settings.updateMatrices();
    ASSERT_FALSE(settings.isDirty());
    settings.setScaleX(2.0f);
    settings.setRotation(0.0f);
    settings.setSkewY(0.0f);
    EXPECT_FALSE(settings.isDirty());
    settings.setSkewY(0.1f);
    EXPECT_TRUE(settings.isDirty());
}

// applyTo multiplies the given matrix by the local transform and the anchor offset. When there is
// neither, it returns false and leaves the matrix as it was.
TEST(GraphicsSettingsTest, ApplyToMultipliesTransformAndAnchorOffset)
{
    PlacedSettings plain;
    Matrix3x3 m(2, 0, 7, 0, 2, 9, 0, 0, 1);
    EXPECT_FALSE(plain.applyTo(m));
    EXPECT_TRUE(m == Matrix3x3(2, 0, 7, 0, 2, 9, 0, 0, 1));

    // Anchored at the centre of a 100 x 50 frame at (200, 100), scaled 2:
    // the centre of the frame lands on the position.
    PlacedSettings placed(200.0f, 100.0f, 100, 50);
    placed.setAnchorPointKind(4);
    placed.setScale(2.0f);
    Matrix3x3 world;
    EXPECT_TRUE(placed.applyTo(world));
    expectMatrixNear(world, Matrix3x3(2, 0, 100, 0, 2, 50, 0, 0, 1), 1e-4f, "anchored");
    Kb2::Point_t<float> centre = world.transform(50.0f, 25.0f);
    EXPECT_FLOAT_EQ(centre.x, 200.0f);
    EXPECT_FLOAT_EQ(centre.y, 100.0f);

    // Only an anchor offset: still applied.
    PlacedSettings offsetOnly(0, 0, 10, 10);
    // Kind 8 on a 10 × 10 frame is (10, 10); with no transform the result is only the shift by
    // -anchor.
    offsetOnly.setAnchorPointKind(8);
    Matrix3x3 shifted;
    EXPECT_TRUE(offsetOnly.applyTo(shifted));
    expectMatrixNear(shifted, Matrix3x3(1, 0, -10, 0, 1, -10, 0, 0, 1), 0.0f, "offset only");
}

TEST(GraphicsSettingsTest, CopyAndReset)
{
    PlacedSettings source(0, 0, 10, 10);
    // The packed colour's alpha is then overridden by setAlpha, and the copy must carry both.
    source.setColorPacked(0x80402010u);
    source.setAlpha(0.25f);
    source.setFlipImageVertical(true);
    source.setBlendMode(5);
    source.setBlend(false);
    source.setFactor2(3.0f);
    source.setRotation(1.0f);
    source.setScaleY(2.0f);
    // The anchor resolves to (5, 5) here, and the copy, whose frame is zero-sized, still reports x
    // = 5, so copyFrom takes the resolved coordinates as they are.
    source.setAnchorPointKind(4);
    // Set after the anchor, the pivot stays free at (1, 2), which is why the copy does not follow
    // the anchor.
    source.setPivotPointXY(1.0f, 2.0f);
    source.setColorUse(Kb2::GraphicsSettings::COLOR_USE_RGB);

    PlacedSettings copy;
    copy.updateMatrices();
    copy.copyFrom(source);
    EXPECT_TRUE(copy.isDirty());
    EXPECT_EQ(copy.alpha(), 0.25f);
    EXPECT_EQ(copy.color().packed(), source.color().packed());
    EXPECT_EQ(copy.flags(), Kb2::GraphicsSettings::FLIP_VERTICAL);
    EXPECT_EQ(copy.blendMode(), 5);
    EXPECT_FALSE(copy.blend());
    EXPECT_EQ(copy.factor2(), 3.0f);
    EXPECT_EQ(copy.rotation(), 1.0f);
    EXPECT_EQ(copy.scaleY(), 2.0f);
    EXPECT_EQ(copy.anchorPoint().x, 5.0f);
    EXPECT_EQ(copy.pivotPoint().y, 2.0f);
    EXPECT_FALSE(copy.pivotFollowsAnchor());
    EXPECT_EQ(copy.colorUse(), Kb2::GraphicsSettings::COLOR_USE_RGB);
    copy.updateMatrices();
    source.updateMatrices();
    expectMatrixNear(copy.localMatrix(), source.localMatrix(), 0.0f, "copied transform");

    // Turning snapping off before the reset is what lets the check below see that reset leaves the
    // flag alone.
    Kb2::AnchorPoint unsnapped(0, 0.0f, 0.0f, false);
    copy.setAnchorPoint(unsnapped);
    copy.reset();
    EXPECT_EQ(copy.color().packed(), 0xFFFFFFFFu);
    EXPECT_EQ(copy.flags(), 0u);
    EXPECT_EQ(copy.blendMode(), 0);
    EXPECT_TRUE(copy.blend());
    EXPECT_EQ(copy.rotation(), 0.0f);
    EXPECT_EQ(copy.scaleY(), 1.0f);
    EXPECT_TRUE(copy.pivotFollowsAnchor());
    EXPECT_EQ(copy.anchorPoint().kind, 0);
    EXPECT_FALSE(copy.anchorPoint().round);  // snap flags survive a reset
    EXPECT_EQ(copy.colorUse(), Kb2::GraphicsSettings::COLOR_USE_ALPHA);
    EXPECT_FALSE(copy.isTransformed());
}

// Without a clip, getWorldClip returns false and empties a polygon that already held a rectangle.
// setClipRect creates an owned polygon and later edits it in place. copyFrom shares it, raising
// its count to 2; a later setClipRect on the sharing copy builds a new polygon for the copy and
// leaves the original's bounds and count as they were.
TEST(GraphicsSettingsTest, ClipPolygonIsOwnedOrShared)
{
    PlacedSettings settings;
    Kb2::PolygonF world;
    world.setRect(1.0f, 1.0f, 2.0f, 2.0f);
    EXPECT_FALSE(settings.getWorldClip(world));
    EXPECT_EQ(world.size(), 0);

    settings.setClipRect(0.0f, 0.0f, 10.0f, 20.0f);
    Kb2::PolygonF* own = settings.clipPolygon();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(settings.isClipShared());
    settings.setClipRect(0.0f, 0.0f, 30.0f, 40.0f);
    EXPECT_EQ(settings.clipPolygon(), own);  // changed in place
    EXPECT_EQ(own->getBounds().width, 30.0f);

    // A copy shares it; changing the copy's clip leaves the original alone.
    PlacedSettings copy;
    copy.copyFrom(settings);
    EXPECT_EQ(copy.clipPolygon(), own);
    EXPECT_TRUE(copy.isClipShared());
    EXPECT_EQ(own->getRefCount(), 2);
    copy.setClipRect(5.0f, 5.0f, 1.0f, 1.0f);
    EXPECT_NE(copy.clipPolygon(), own);
    EXPECT_EQ(own->getBounds().width, 30.0f);
    EXPECT_EQ(own->getRefCount(), 1);

    // In the parent's space: scaled 2 about the top left, at (100, 50).
    settings.px = 100.0f;
    settings.py = 50.0f;
    settings.setScale(2.0f);
    ASSERT_TRUE(settings.getWorldClip(world));
    const Kb2::PolygonF::Rect& box = world.getBounds();
    EXPECT_FLOAT_EQ(box.x, 100.0f);
    EXPECT_FLOAT_EQ(box.y, 50.0f);
    EXPECT_FLOAT_EQ(box.width, 60.0f);
    EXPECT_FLOAT_EQ(box.height, 80.0f);

    // reset drops the clip polygon.
    settings.reset();
    EXPECT_EQ(settings.clipPolygon(), nullptr);
}

// Plain GraphicsSettings has no overrides, so its frame size comes from the frame given to
// setFrame, and without one the width is 0. setFrame holds its own reference, which raises the
// count from 1 to 2.
TEST(GraphicsSettingsTest, FrameSizeAndOffset)
{
    Kb2::GraphicsSettings settings;
    EXPECT_EQ(settings.frameWidth(), 0);
    Kb2::SmartPtr<Kb2::ImageFrame> plain(new Kb2::ImageFrame(nullptr, 0, 0, 101, 51));
    Kb2::SmartPtr<Kb2::ImageFrame> shifted(
        new Kb2::ImageFrame(nullptr, 0, 0, 101, 51, Kb2::Point_t<float>(3.0f, -2.0f)));

    settings.updateMatrices();
    settings.setFrame(plain.get());
    EXPECT_FALSE(settings.isDirty());  // same drawing offset as no frame
    EXPECT_EQ(settings.frame(), plain.get());
    EXPECT_EQ(plain->getRefCount(), 2);
    settings.setAnchorPointKind(4);
    // The anchor resolves against the frame's 101 × 51 size with snapping: (50, 25).
    EXPECT_EQ(settings.anchorPoint().x, 50.0f);
    EXPECT_EQ(settings.anchorPoint().y, 25.0f);
    settings.updateMatrices();

    // Replacing the frame releases the old one and marks the settings dirty, because the offset
    // (3, -2) changes the drawing offset.
    settings.setFrame(shifted.get());
    EXPECT_TRUE(settings.isDirty());
    EXPECT_EQ(plain->getRefCount(), 1);
    // The offset moves the drawing: o = -anchor + frame offset.
    Matrix3x3 m;
    // Worked: (-50 + 3, -25 - 2) = (-47, -27).
    EXPECT_TRUE(settings.applyTo(m));
    expectMatrixNear(m, Matrix3x3(1, 0, -47, 0, 1, -27, 0, 0, 1), 0.0f, "frame offset");

    // Both copyFrom and the copy constructor share the frame, so the count is 4: the test's
    // pointer, settings, copy and copied. Resetting copy releases one reference.
    Kb2::GraphicsSettings copy;
    copy.copyFrom(settings);
    EXPECT_EQ(copy.frame(), shifted.get());
    Kb2::GraphicsSettings copied(settings);
    EXPECT_EQ(copied.frame(), shifted.get());
    EXPECT_EQ(shifted->getRefCount(), 4);
    copy.reset();
    EXPECT_EQ(copy.frame(), nullptr);
    EXPECT_EQ(shifted->getRefCount(), 3);
}
