// The engine's single vertex layout on the device: position (three floats),
// colour (A8R8G8B8) and one pair of texture coordinates, 24 bytes in stream 0.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "platform/d3d9/d3d9.h"

namespace Kb2 {

class VertexDeclarationD3D : public BaseObject {
    KB2_CLASS_RECORD(VertexDeclarationD3D)

public:
    // Null when the device refuses the declaration.
    static VertexDeclarationD3D* create(IDirect3DDevice9* device);
    ~VertexDeclarationD3D() override;

    IDirect3DVertexDeclaration9* declaration() const { return m_declaration; }

private:
    explicit VertexDeclarationD3D(IDirect3DVertexDeclaration9* declaration) : m_declaration(declaration) {}

    IDirect3DVertexDeclaration9* m_declaration;
};

} // namespace Kb2
