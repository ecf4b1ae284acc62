// Something a drawing context can draw into: a surface of the device with a
// size and the position of the drawn area inside it.
#pragma once

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"
#include "engine/core/Point_t.h"
#include "platform/d3d9/d3d9.h"

namespace Kb2 {

class Graphics;

class iRenderTarget : public Interface {
    KB2_CLASS_RECORD(iRenderTarget)

public:
    // Gives up the surface.
    virtual void releaseSurface() = 0;
    // Run before and after a drawing context draws into the target.
    virtual void beginDraw() = 0;
    virtual void endDraw() = 0;
    // Makes the surface when it is missing.
    virtual void createSurface() = 0;
    // Whether the target can be drawn into (making the surface if needed).
    virtual bool isReady() = 0;
    // A new drawing context drawing into this target; the caller owns it.
    virtual Graphics* createGraphics() = 0;

    virtual int32_t targetWidth() const = 0;
    virtual int32_t targetHeight() const = 0;
    virtual Point_t<int> targetOffset() const = 0;
    virtual IDirect3DSurface9* targetSurface() const = 0;
};

} // namespace Kb2
