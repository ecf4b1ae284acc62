// One draw batch of a drawing context: a run of the renderer's shared vertex
// and index buffers with the state to draw it with, or a clear command.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/Color.h"

namespace Kb2 {

class ImageData;
class VertexBufferD3D;
class IndexBufferD3D;

class VertexBufferSlice : public BaseObject {
    KB2_DECLARE_CLASS_RECORD()

public:
    enum Type { CLEAR = 0, TRIANGLES = 1, LINES = 2 };
    // Variants: triangles 0 indexed list, 1 strip, 2 fan; lines 0 list, 1
    // strip.
    enum Variant { LIST = 0, STRIP = 1, FAN = 2 };

    VertexBufferSlice() = default;
    VertexBufferSlice(const VertexBufferSlice& other) = default;
    VertexBufferSlice& operator=(const VertexBufferSlice& other) = default;

    // Back to a refused, empty triangle slice.
    void reset();

    int32_t type = TRIANGLES;
    int32_t variant = LIST;
    ImageData* texture = nullptr;
    int32_t blendMode = 0;
    bool alphaBlend = true;
    Color color;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    VertexBufferD3D* vertexBuffer = nullptr;
    IndexBufferD3D* indexBuffer = nullptr;
};

} // namespace Kb2
