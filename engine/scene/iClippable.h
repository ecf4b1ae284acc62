// A node that clips itself and its whole subtree: the render pass pushes the
// polygon this interface returns (in the space of the node's parent) before
// it draws the node and pops it after the node's children.
#pragma once

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"

namespace Kb2 {

class PolygonF;

class iClippable : public Interface {
public:
    static const ClassInfo& classInfo() { return ClassRecords::iClippable(); }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    // The clip of the node and its subtree, or null for none.
    virtual PolygonF* subtreeClip() const = 0;

    // The interface part of an object, or null when it has none.
    static iClippable* of(BaseObject* object);
};

} // namespace Kb2
