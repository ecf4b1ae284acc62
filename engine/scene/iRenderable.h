// What the render pass draws: a node that offers this interface is asked to
// draw itself into the drawing context, after its clip is pushed and before
// its own transform and colour are pushed for its children.
#pragma once

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"

namespace Kb2 {

class Graphics;

class iRenderable : public Interface {
public:
    static const ClassInfo& classInfo() { return ClassRecords::iRenderable(); }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    // Draws the node with the context's current matrix, colour and clip.
    virtual void render(Graphics& graphics) = 0;

    // The interface part of an object, or null when it has none.
    static iRenderable* of(BaseObject* object);
};

} // namespace Kb2
