// An anchor or pivot point: one of nine fixed places of a frame (kinds 0 to
// 8: top left, top centre, top right, middle left, centre, middle right,
// bottom left, bottom centre, bottom right) or a free point (kind 9).
#pragma once

#include <cstdint>

#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AnchorPoint {
public:
    static const int32_t KIND_FREE = 9;

    explicit AnchorPoint(int32_t kind = 0, float x = 0.0f, float y = 0.0f, bool round = true);
    virtual ~AnchorPoint() = default;
    AnchorPoint(const AnchorPoint&) = default;
    AnchorPoint& operator=(const AnchorPoint&) = default;

    static const ClassInfo& classInfo() { return ClassRecords::AnchorPoint(); }
    virtual const ClassInfo* getClassInfo() const { return &classInfo(); }

    // Resolves x and y for a frame of the given size (y grows downwards);
    // a free point (and any unknown kind) keeps them. With round set, the
    // result of a fixed kind is rounded down to whole pixels.
    void offset(float width, float height);

    int32_t kind;
    float x;
    float y;
    bool round;
};

} // namespace Kb2
