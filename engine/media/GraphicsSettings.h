// The drawing state every drawable thing carries: skew, scale, rotation, an
// anchor point (the point of the frame that lands on the owner's position)
// and a pivot point (the fixed point of rotation, scale and skew), a colour,
// a blend mode, flip flags, the current image frame and the owner's clip
// polygon (its outline in its own unscaled frame space). It turns the transform fields into a local
// matrix and its inverse, recomputed lazily when dirty. Sprites mix it in
// beside GameNode; the drawing context is one too.
#pragma once

#include <cstdint>

#include "engine/core/AnchorPoint.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/Color.h"
#include "engine/core/Interface.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/PolygonF.h"

namespace Kb2 {

class BaseObject;

// The non-negative remainder of x over a positive period, in [0, period).
float wrapFloat(float x, float period);

class GraphicsSettings : public Interface {
public:
    static constexpr uint32_t FLIP_HORIZONTAL = 0x1;
    static constexpr uint32_t FLIP_VERTICAL = 0x2;
    // colorUse: what part of the colour a node passes on to its children.
    static constexpr uint32_t COLOR_USE_ALPHA = 0x200;
    static constexpr uint32_t COLOR_USE_RGB = 0x400;
    // Tolerance of the "is transformed" tests.
    static constexpr float TOLERANCE = 0.001f;
    // Stands in for a quotient whose divisor is exactly 0 in the inverse.
    static constexpr float HUGE_QUOTIENT = 1e20f;

    GraphicsSettings();
    // Copies every field, the matrices included, and marks the copy dirty.
    GraphicsSettings(const GraphicsSettings& other);
    GraphicsSettings& operator=(const GraphicsSettings&) = delete;
    ~GraphicsSettings() override;

    static const ClassInfo& classInfo() { return ClassRecords::GraphicsSettings(); }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    // The settings part of an object, through its interface query; null when
    // it has none.
    static GraphicsSettings* of(BaseObject* object);

    // Copies the drawing state of another settings object (not the
    // matrices; they are recomputed on demand) and marks this one dirty.
    virtual void copyFrom(const GraphicsSettings& other);
    // Back to the defaults; the anchor and pivot snap flags are kept.
    virtual void reset();
    // Red, green and blue of the colour; alpha kept.
    virtual void setColorRgb(const Color& color);
    virtual void setColorPacked(uint32_t argb);
    virtual void setColor(const Color& color);
    virtual void setAlpha(float alpha);
    virtual void setFactor1(float value);
    virtual void setFactor2(float value);
    virtual void setFlipImageHorizontal(bool flip);
    virtual void setFlipImageVertical(bool flip);
    virtual void setBlendMode(int32_t mode);
    virtual void setBlend(bool blend);
    virtual void setUntextured(bool untextured);
    // The current image frame, or null.
    virtual ImageFrame* frame() const;
    // The current frame's size; 0 without a frame.
    virtual int32_t frameWidth() const;
    virtual int32_t frameHeight() const;
    // Recomputes both matrices when dirty.
    virtual void updateMatrices();
    virtual bool isTransformed();
    // m = m x local matrix (when transformed), then m = m x translation by
    // the negated anchor point (when it is not about (0, 0)). True when the
    // matrix was changed.
    virtual bool applyTo(Matrix3x3& m);
    // The owner's position; none here.
    virtual float positionX() const;
    virtual float positionY() const;
    // Each of these stores the value and marks the settings dirty, unless
    // the value is exactly the current one.
    virtual void setSkewX(float skew);
    virtual void setSkewY(float skew);
    virtual void setScaleX(float scale);
    virtual void setScaleY(float scale);
    virtual void setScale(float scale);
    virtual void setRotation(float radians);
    // Anchor and pivot. While the pivot follows the anchor, every change of
    // the anchor is copied to it.
    virtual void setAnchorPointKind(int32_t kind);
    virtual void setAnchorPoint(const AnchorPoint& anchor);
    virtual void setAnchorPointXY(float x, float y);
    virtual void setPivotPointKind(int32_t kind);
    virtual void setPivotPoint(const AnchorPoint& pivot);
    virtual void setPivotPointXY(float x, float y);
    virtual bool pivotFollowsAnchor() const;
    virtual void setPivotFollowsAnchor(bool follows);

    float skewX() const { return m_skewX; }
    float skewY() const { return m_skewY; }
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    float rotation() const { return m_rotation; }
    const AnchorPoint& anchorPoint() const { return m_anchor; }
    const AnchorPoint& pivotPoint() const { return m_pivot; }
    const Color& color() const { return m_color; }
    float alpha() const { return m_color.a; }
    float factor1() const { return m_factor1; }
    float factor2() const { return m_factor2; }
    uint32_t flags() const { return m_flags; }
    int32_t blendMode() const { return m_blendMode; }
    bool blend() const { return m_blend; }
    bool untextured() const { return m_untextured; }
    uint32_t colorUse() const { return m_colorUse; }
    void setColorUse(uint32_t colorUse) { m_colorUse = colorUse; }
    bool isDirty() const { return m_dirty; }
    // For owners whose position enters the matrices: called when it changes.
    void markDirty() { m_dirty = true; }
    // Makes the frame current (a counted reference). A new drawing offset
    // marks the settings dirty.
    void setFrame(ImageFrame* frame);

    // The clip polygon, or null. It may be shared with other settings (after
    // copyFrom or a copy): setClipRect then makes one of its own.
    PolygonF* clipPolygon() const { return m_clipPolygon.get(); }
    bool isClipShared() const { return m_clipShared; }
    // Makes the clip the rectangle: in place when the polygon is this
    // settings' own, else as a new polygon of its own.
    void setClipRect(float x, float y, float width, float height);
    // The clip polygon in the space of the owner's parent (through applyTo).
    // False, with out emptied, when there is none.
    bool getWorldClip(PolygonF& out);

    // The matrices as last computed (call updateMatrices first).
    const Matrix3x3& localMatrix() const { return m_localMatrix; }
    const Matrix3x3& inverseMatrix() const { return m_inverseMatrix; }

protected:
    // For owners that size the anchor and pivot by something other than the
    // frame (a sprite's size): resolves the point for that width and height.
    void resolveAnchorFor(float width, float height) { m_anchor.offset(width, height); }
    void resolvePivotFor(float width, float height) { m_pivot.offset(width, height); }
    // Drops the clip polygon: the settings have none.
    void dropClipPolygon()
    {
        m_clipPolygon = nullptr;
        m_clipShared = true;
    }

private:
    // The drawing offset of the current frame; (0, 0) without one.
    Point_t<float> currentFrameOffset() const;
    void resolveAnchor();
    void resolvePivot();

    float m_skewX;
    float m_skewY;
    float m_scaleX;
    float m_scaleY;
    float m_rotation;
    AnchorPoint m_anchor;
    AnchorPoint m_pivot;
    bool m_pivotFollowsAnchor;
    Matrix3x3 m_localMatrix;
    Matrix3x3 m_inverseMatrix;
    bool m_transformed;
    bool m_dirty;
    Color m_color;
    float m_factor1;
    float m_factor2;
    uint32_t m_flags;
    int32_t m_blendMode;
    bool m_blend;
    bool m_untextured;
    SmartPtr<ImageFrame> m_frame;
    SmartPtr<PolygonF> m_clipPolygon;
    bool m_clipShared;
    uint32_t m_colorUse;
};

} // namespace Kb2
