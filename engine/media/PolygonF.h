// The engine's 2-D polygon: a sprite's outline, the quad a frame is drawn
// into, a clip region. Its points carry colours and texture coordinates, so
// clipping one polygon by another gives a drawable polygon. "Positive" means
// every corner turns clockwise on screen (a convex polygon in the engine's
// point order). Bounds, orientation and the rectangle test are cached behind
// dirty flags. Tolerance 0.001.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/Matrix3x3.h"
#include "engine/media/PolygonPointF.h"

namespace Kb2 {

class PolygonF : public BaseObject {
    KB2_CLASS_RECORD(PolygonF)

public:
    // A rectangle x, y, width, height.
    struct Rect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;

        // 0 <= px - x < width and 0 <= py - y < height.
        bool containsPoint(float px, float py) const;
        bool overlaps(float ox, float oy, float ow, float oh) const;
        bool containsRect(float ox, float oy, float ow, float oh) const;
    };

    // Results of classify.
    enum Classification { INSIDE = 0, DISJOINT = 1, OVERLAP = 2, CLIP_INSIDE = 3 };

    PolygonF();
    PolygonF(float x, float y, float width, float height);
    PolygonF(const PolygonF& other);
    PolygonF& operator=(const PolygonF& other);

    // The four corners of the stored rectangle (bounds), top-left first and
    // clockwise, with texture coordinates (0,0) (1,0) (1,1) (0,1), white.
    void setRect();
    void setRect(float x, float y, float width, float height);
    void setColorRgb(const Color& color);
    void setColor(const Color& color);
    // Every point's colour times the colour; nothing for opaque white.
    void multiplyColor(const Color& color);
    void setTextureRect(float left, float top, float width, float height, bool flipH, bool flipV);
    // Maps every point; a mirroring matrix reverses the point order so the
    // polygon stays positive.
    void transform(const Matrix3x3& m);
    void updateBounds();
    void updateOrientation();
    void updateIsRectangle();
    bool isInside(const Point_t<float>& q);
    // No point of inner lies outside an edge of this polygon.
    bool containsAll(const PolygonF& inner) const;
    // Moves the points so that a one-pixel line strip through them covers
    // the polygon's last column and row.
    void insetOutline();
    // The colour and texture coordinates the source has at each point.
    void mapTextureFrom(const PolygonF& source, uint32_t fields);

    // How polygon lies against clip.
    static int classify(PolygonF& clip, PolygonF& polygon);
    // The part of polygon inside clip, with colours and texture coordinates
    // (the selected fields) carried over; empty unless both are positive and
    // their edges cross (or both are rectangles).
    static void intersect(PolygonF& clip, PolygonF& polygon, PolygonF& out, uint32_t fields);

    void clear();
    void markDirty();
    const Rect& getBounds()
    {
        updateBounds();
        return bounds;
    }
    bool getIsRectangle()
    {
        updateIsRectangle();
        return isRectangle;
    }
    bool isPositive()
    {
        updateOrientation();
        return positive;
    }
    int32_t size() const { return points.size(); }

    bool boundsDirty;
    bool orientationDirty;
    bool rectangleDirty;
    bool isRectangle;
    bool positive;
    bool valid;
    KbVector<PolygonPointF> points;
    Rect bounds;
};

} // namespace Kb2
