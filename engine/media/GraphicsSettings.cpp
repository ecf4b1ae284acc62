/*
 * Holds a drawable's transform, colour, blend, frame and clip state, and turns the transform
 * fields into a local matrix and its inverse. Every transform setter, anchor or pivot change and
 * frame-offset change only sets m_dirty; updateMatrices rebuilds both matrices on the next
 * isTransformed or applyTo call. applyTo then adds the anchor and frame-offset translation, and
 * getWorldClip uses it to carry the clip polygon into the parent's space. The clip polygon may be
 * shared with the settings it was copied from, and m_clipShared decides whether setClipRect edits
 * it in place or makes a new one.
 */
#include "engine/media/GraphicsSettings.h"

#include <cmath>

#include "engine/core/BaseObject.h"

namespace Kb2 {

namespace {

const float TWO_PI = 6.2831854820251465f;

// The quotient, or the huge stand-in when the divisor is exactly 0.
float safeDivide(float numerator, float divisor)
{
    return divisor == 0.0f ? GraphicsSettings::HUGE_QUOTIENT : numerator / divisor;
}

// Only a free point with exactly these coordinates matches, so the XY setters still switch a point
// of another kind to free even when its coordinates already agree.
bool sameFreePoint(const AnchorPoint& point, float x, float y)
{
    return point.kind == AnchorPoint::KIND_FREE && point.x == x && point.y == y;
}

// The anchor test of setAnchorPoint and setPivotPoint: the same kind, and for
// a free point also the same coordinates.
bool sameAnchor(const AnchorPoint& current, const AnchorPoint& given)
{
    if (current.kind != given.kind)
        return false;
    return given.kind != AnchorPoint::KIND_FREE || (current.x == given.x && current.y == given.y);
}

void takePoint(AnchorPoint& target, const AnchorPoint& source)
{
    target.kind = source.kind;
    target.x = source.x;
    target.y = source.y;
    target.round = source.round;
}

} // namespace

// For x >= 0, floor gives the remainder directly: 5 over 4 gives 1. For negative x, trunc gives a
// remainder in (-period, 0], which is shifted up: -1 over 4 gives -1 + 4 = 3.
float wrapFloat(float x, float period)
{
    if (x >= 0.0f)
        return x - std::floor(x / period) * period;
    float remainder = x - std::trunc(x / period) * period;
    if (remainder < 0.0f)
        remainder += period;
    // A tiny negative remainder can round up to the period itself.
    return remainder >= period ? 0.0f : remainder;
}

// m_dirty starts true so the first updateMatrices computes the matrices. The clip starts marked
// shared with no polygon, so the first setClipRect allocates one.
GraphicsSettings::GraphicsSettings()
    : m_skewX(0.0f),
      m_skewY(0.0f),
      m_scaleX(1.0f),
      m_scaleY(1.0f),
      m_rotation(0.0f),
      m_anchor(0),
      m_pivot(0),
      m_pivotFollowsAnchor(true),
      m_transformed(false),
      m_dirty(true),
      m_factor1(1.0f),
      m_factor2(1.0f),
      m_flags(0),
      m_blendMode(0),
      m_blend(true),
      m_untextured(false),
      m_clipShared(true),
      m_colorUse(COLOR_USE_ALPHA)
{
    m_anchor.offset(0.0f, 0.0f);
    m_pivot.offset(0.0f, 0.0f);
}

// The clip polygon is shared with other, and m_clipShared is set so setClipRect on the copy makes
// its own instead of editing other's. The copied matrices are still marked dirty, because the
// position they were built from is virtual and can differ for the new owner.
GraphicsSettings::GraphicsSettings(const GraphicsSettings& other)
    : Interface(other),
      m_skewX(other.m_skewX),
      m_skewY(other.m_skewY),
      m_scaleX(other.m_scaleX),
      m_scaleY(other.m_scaleY),
      m_rotation(other.m_rotation),
      m_anchor(other.m_anchor),
      m_pivot(other.m_pivot),
      m_pivotFollowsAnchor(other.m_pivotFollowsAnchor),
      m_localMatrix(other.m_localMatrix),
      m_inverseMatrix(other.m_inverseMatrix),
      m_transformed(other.m_transformed),
      m_dirty(true),
      m_color(other.m_color),
      m_factor1(other.m_factor1),
      m_factor2(other.m_factor2),
      m_flags(other.m_flags),
      m_blendMode(other.m_blendMode),
      m_blend(other.m_blend),
      m_untextured(other.m_untextured),
      m_frame(other.m_frame),
      m_clipPolygon(other.m_clipPolygon),
      m_clipShared(true),
      m_colorUse(other.m_colorUse)
{
}

GraphicsSettings::~GraphicsSettings() = default;

GraphicsSettings* GraphicsSettings::of(BaseObject* object)
{
    if (!object)
        return nullptr;
    return static_cast<GraphicsSettings*>(object->getInterface(&classInfo()));
}

// Only the colour copy is guarded against self-assignment; the other assignments are harmless when
// other is this. setFrame keeps the frame's reference counting.
void GraphicsSettings::copyFrom(const GraphicsSettings& other)
{
    if (&other != this)
        m_color = other.m_color;
    m_factor1 = other.m_factor1;
    m_factor2 = other.m_factor2;
    m_flags = other.m_flags;
    m_blendMode = other.m_blendMode;
    m_blend = other.m_blend;
    m_untextured = other.m_untextured;
    setFrame(other.m_frame.get());
    m_clipPolygon = other.m_clipPolygon;
    m_clipShared = true;
    m_skewX = other.m_skewX;
    m_skewY = other.m_skewY;
    m_scaleX = other.m_scaleX;
    m_scaleY = other.m_scaleY;
    m_rotation = other.m_rotation;
    takePoint(m_anchor, other.m_anchor);
    takePoint(m_pivot, other.m_pivot);
    m_pivotFollowsAnchor = other.m_pivotFollowsAnchor;
    m_colorUse = other.m_colorUse;
    m_dirty = true;
}

void GraphicsSettings::reset()
{
    m_color = Color();
    m_factor1 = 1.0f;
    m_factor2 = 1.0f;
    m_flags = 0;
    m_blendMode = 0;
    m_frame = nullptr;
    m_blend = true;
    m_untextured = false;
    m_clipPolygon = nullptr;
    // With a null polygon, setClipRect allocates a new one whatever this flag says.
    m_clipShared = false;
    m_skewX = 0.0f;
    m_skewY = 0.0f;
    m_scaleX = 1.0f;
    m_scaleY = 1.0f;
    m_rotation = 0.0f;
    m_anchor.kind = 0;
    m_anchor.offset(0.0f, 0.0f);
    m_pivot.kind = 0;
    m_pivot.offset(0.0f, 0.0f);
    m_pivotFollowsAnchor = true;
    m_dirty = true;
    m_colorUse = COLOR_USE_ALPHA;
}

void GraphicsSettings::setColorRgb(const Color& color)
{
    m_color.r = color.r;
    m_color.g = color.g;
    m_color.b = color.b;
    m_color.stale = true;
}

void GraphicsSettings::setColorPacked(uint32_t argb)
{
    m_color = Color(argb);
}

void GraphicsSettings::setColor(const Color& color)
{
    m_color = color;
}

void GraphicsSettings::setAlpha(float alpha)
{
    m_color.a = alpha;
    m_color.stale = true;
}

void GraphicsSettings::setFactor1(float value)
{
    m_factor1 = value;
}

void GraphicsSettings::setFactor2(float value)
{
    m_factor2 = value;
}

void GraphicsSettings::setFlipImageHorizontal(bool flip)
{
    // Sets or clears only this bit; the other flag bits are kept.
    m_flags = flip ? (m_flags | FLIP_HORIZONTAL) : (m_flags & ~FLIP_HORIZONTAL);
}

void GraphicsSettings::setFlipImageVertical(bool flip)
{
    m_flags = flip ? (m_flags | FLIP_VERTICAL) : (m_flags & ~FLIP_VERTICAL);
}

void GraphicsSettings::setBlendMode(int32_t mode)
{
    m_blendMode = mode;
}

void GraphicsSettings::setBlend(bool blend)
{
    m_blend = blend;
}

void GraphicsSettings::setUntextured(bool untextured)
{
    m_untextured = untextured;
}

ImageFrame* GraphicsSettings::frame() const
{
    return m_frame.get();
}

int32_t GraphicsSettings::frameWidth() const
{
    return m_frame ? m_frame->width : 0;
}

int32_t GraphicsSettings::frameHeight() const
{
    return m_frame ? m_frame->height : 0;
}

// A missing frame counts as offset (0, 0): going from no frame to one at offset (0, 0) does not
// mark the settings dirty, but one at (2, 0) does.
void GraphicsSettings::setFrame(ImageFrame* frame)
{
    if (frame == m_frame.get())
        return;
    const Point_t<float> none(0.0f, 0.0f);
    const Point_t<float>& before = m_frame ? m_frame->offset : none;
    const Point_t<float>& after = frame ? frame->offset : none;
    if (before.x != after.x || before.y != after.y)
        m_dirty = true;
    m_frame = frame;
}

void GraphicsSettings::updateMatrices()
{
    if (!m_dirty)
        return;
    const float px = positionX();
    const float py = positionY();
    // Each test uses TOLERANCE; rotation is wrapped first, so whole turns count as untransformed.
    // Anchor and pivot are not tested here, because applyTo applies the anchor translation
    // separately.
    m_transformed = std::fabs(px) > TOLERANCE || std::fabs(py) > TOLERANCE || std::fabs(m_skewX) > TOLERANCE ||
                    std::fabs(m_skewY) > TOLERANCE || std::fabs(m_scaleX - 1.0f) > TOLERANCE ||
                    std::fabs(m_scaleY - 1.0f) > TOLERANCE || std::fabs(wrapFloat(m_rotation, TWO_PI)) > TOLERANCE;
    if (!m_transformed) {
        m_localMatrix.setIdentity();
        m_inverseMatrix.setIdentity();
        m_dirty = false;
        return;
    }

    // The translation column (l[2], l[5]) keeps the pivot fixed. Example: scale 2, no rotation or
    // skew, position (10, 0), anchor (0, 0), pivot (4, 0) gives l[0] = 2 and l[2] = 10 + 4 - 8 =
    // 6, so (4, 0) maps to 14, the position plus the pivot offset.
    const float dx = m_pivot.x - m_anchor.x;
    const float dy = m_pivot.y - m_anchor.y;
    const float c = std::cos(m_rotation);
    const float s = std::sin(m_rotation);
    float* l = m_localMatrix.m;
    l[0] = c * m_scaleX - m_skewY * s * m_scaleY;
    l[1] = m_skewX * c * m_scaleX - s * m_scaleY;
    l[3] = s * m_scaleX + m_skewY * c * m_scaleY;
    l[4] = m_skewX * s * m_scaleX + c * m_scaleY;
    l[2] = px + dx - (l[0] * dx + l[1] * dy);
    l[5] = py + dy - (l[3] * dx + l[4] * dy);
    l[6] = 0.0f;
    l[7] = 0.0f;
    l[8] = 1.0f;

    // The inverse in closed form: undo the translation, the rotation and
    // scale, then the skew.
    const float k = safeDivide(1.0f, 1.0f - m_skewX * m_skewY);
    const float ci = std::cos(-m_rotation);
    const float si = std::sin(-m_rotation);
    // A zero scale or a skew product of exactly 1 gives HUGE_QUOTIENT in place of the quotient
    // instead of a division by zero.
    const float p = safeDivide(ci * k, m_scaleX);
    const float q = safeDivide(-si * k, m_scaleX);
    const float r = safeDivide(si * k, m_scaleY);
    const float t = safeDivide(ci * k, m_scaleY);
    const float tx = -(px + dx);
    const float ty = -(py + dy);
    const float u = tx * p + ty * q;
    const float v = tx * r + ty * t;
    float* inv = m_inverseMatrix.m;
    inv[0] = p - m_skewX * r;
    inv[1] = q - m_skewX * t;
    inv[2] = u - m_skewX * v + dx;
    inv[3] = r - m_skewY * p;
    inv[4] = t - m_skewY * q;
    inv[5] = v - m_skewY * u + dy;
    inv[6] = 0.0f;
    inv[7] = 0.0f;
    inv[8] = 1.0f;
    m_dirty = false;
}

bool GraphicsSettings::isTransformed()
{
    // Brings the matrices up to date first, so the answer reflects every setter called since the
    // last computation.
    updateMatrices();
    return m_transformed;
}

Point_t<float> GraphicsSettings::currentFrameOffset() const
{
    return m_frame ? m_frame->offset : Point_t<float>(0.0f, 0.0f);
}

// With m the identity, anchor (16, 16) and frame offset (2, 0), ox = -14 and oy = -16, so m[2]
// becomes -14 and m[5] becomes -16. An offset within TOLERANCE of zero leaves m unchanged.
bool GraphicsSettings::applyTo(Matrix3x3& m)
{
    bool applied = false;
    if (isTransformed()) {
        m.multiplyInPlace(m_localMatrix);
        applied = true;
    }
    const Point_t<float> frameOffset = currentFrameOffset();
    const float ox = -m_anchor.x + frameOffset.x;
    const float oy = -m_anchor.y + frameOffset.y;
    if (std::fabs(ox) <= TOLERANCE && std::fabs(oy) <= TOLERANCE)
        return applied;
    // Right-multiplies by a translation: each row's translation entry gains that row's first two
    // entries weighted by the offset.
    m.m[2] += m.m[0] * ox + m.m[1] * oy;
    m.m[5] += m.m[3] * ox + m.m[4] * oy;
    m.m[8] += m.m[6] * ox + m.m[7] * oy;
    return true;
}

// Edits in place only when this settings object owns a polygon. A shared or missing polygon is
// replaced by a new one held through the smart pointer, so other settings that shared the old one
// keep it unchanged.
void GraphicsSettings::setClipRect(float x, float y, float width, float height)
{
    if (!m_clipShared && m_clipPolygon) {
        m_clipPolygon->setRect(x, y, width, height);
        return;
    }
    PolygonF* own = new PolygonF(x, y, width, height);
    m_clipPolygon = own;
    m_clipShared = false;
}

bool GraphicsSettings::getWorldClip(PolygonF& out)
{
    if (!m_clipPolygon) {
        out.clear();
        return false;
    }
    out = *m_clipPolygon;
    // The polygon is only transformed when applyTo changed the matrix, so untransformed settings
    // with an anchor at the frame offset return an exact copy.
    Matrix3x3 m;
    if (applyTo(m))
        out.transform(m);
    return true;
}

float GraphicsSettings::positionX() const
{
    return 0.0f;
}

float GraphicsSettings::positionY() const
{
    return 0.0f;
}

void GraphicsSettings::setSkewX(float skew)
{
    // The test is exact, so a difference below TOLERANCE still marks the settings dirty, and NaN,
    // which never compares equal, always does.
    if (skew != m_skewX) {
        m_skewX = skew;
        m_dirty = true;
    }
}

void GraphicsSettings::setSkewY(float skew)
{
    if (skew != m_skewY) {
        m_skewY = skew;
        m_dirty = true;
    }
}

void GraphicsSettings::setScaleX(float scale)
{
    if (scale != m_scaleX) {
        m_scaleX = scale;
        m_dirty = true;
    }
}

void GraphicsSettings::setScaleY(float scale)
{
    if (scale != m_scaleY) {
        m_scaleY = scale;
        m_dirty = true;
    }
}

void GraphicsSettings::setScale(float scale)
{
    // Each axis is compared on its own, so the settings become dirty only if one of them actually
    // changes.
    setScaleX(scale);
    setScaleY(scale);
}

void GraphicsSettings::setRotation(float radians)
{
    if (radians != m_rotation) {
        m_rotation = radians;
        m_dirty = true;
    }
}

void GraphicsSettings::resolveAnchor()
{
    // The point is resolved against the current frame's size, which is 0 by 0 without a frame.
    m_anchor.offset(static_cast<float>(frameWidth()), static_cast<float>(frameHeight()));
}

void GraphicsSettings::resolvePivot()
{
    m_pivot.offset(static_cast<float>(frameWidth()), static_cast<float>(frameHeight()));
}

void GraphicsSettings::setAnchorPointKind(int32_t kind)
{
    // Unlike setAnchorPoint, there is no equality check: the settings are always marked dirty and
    // the point is re-resolved.
    m_dirty = true;
    m_anchor.kind = kind;
    resolveAnchor();
    if (m_pivotFollowsAnchor) {
        m_pivot.kind = kind;
        resolvePivot();
    }
}

void GraphicsSettings::setAnchorPoint(const AnchorPoint& anchor)
{
    if (sameAnchor(m_anchor, anchor))
        return;
    m_dirty = true;
    takePoint(m_anchor, anchor);
    // The pivot receives the anchor's coordinates as given, not recomputed.
    if (m_pivotFollowsAnchor)
        takePoint(m_pivot, anchor);
}

void GraphicsSettings::setAnchorPointXY(float x, float y)
{
    if (sameFreePoint(m_anchor, x, y))
        return;
    m_dirty = true;
    m_anchor.kind = AnchorPoint::KIND_FREE;
    m_anchor.x = x;
    m_anchor.y = y;
    if (m_pivotFollowsAnchor) {
        m_pivot.kind = AnchorPoint::KIND_FREE;
        m_pivot.x = x;
        m_pivot.y = y;
    }
}

void GraphicsSettings::setPivotPointKind(int32_t kind)
{
    m_dirty = true;
    m_pivot.kind = kind;
    resolvePivot();
    // Choosing a pivot kind detaches the pivot from the anchor, so later anchor changes leave it
    // alone.
    m_pivotFollowsAnchor = false;
}

void GraphicsSettings::setPivotPoint(const AnchorPoint& pivot)
{
    // The equality check applies only once the pivot is detached, so while it still follows the
    // anchor, any call detaches it even with identical values.
    if (!m_pivotFollowsAnchor && sameAnchor(m_pivot, pivot))
        return;
    m_dirty = true;
    m_pivotFollowsAnchor = false;
    takePoint(m_pivot, pivot);
}

void GraphicsSettings::setPivotPointXY(float x, float y)
{
    if (!m_pivotFollowsAnchor && sameFreePoint(m_pivot, x, y))
        return;
    m_dirty = true;
    m_pivotFollowsAnchor = false;
    m_pivot.kind = AnchorPoint::KIND_FREE;
    m_pivot.x = x;
    m_pivot.y = y;
}

bool GraphicsSettings::pivotFollowsAnchor() const
{
    return m_pivotFollowsAnchor;
}

void GraphicsSettings::setPivotFollowsAnchor(bool follows)
{
    // Neither copies the anchor to the pivot nor marks the settings dirty; a pivot that starts
    // following again keeps its value until the next anchor change.
    m_pivotFollowsAnchor = follows;
}

} // namespace Kb2
