// A vertex declaration of the software device, reduced to where the device
// finds a vertex's position, diffuse colour and first texture coordinates.
#pragma once

#include <vector>

#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

class SoftVertexDeclaration : public IDirect3DVertexDeclaration9, public SoftResource
{
public:
    // Where the parts of a vertex of stream 0 are; -1 when absent.
    struct Layout
    {
        int positionOffset = -1;
        int positionComponents = 0;  // 2 to 4 floats
        bool pretransformed = false; // screen x, y, z and 1/w
        int colorOffset = -1;        // D3DCOLOR
        int texCoordOffset = -1;
        int texCoordComponents = 0;  // 1 to 4 floats, the first two used
        int size = 0;                // bytes the parts reach (at most the stride needed)
    };

    SoftVertexDeclaration(std::shared_ptr<SoftDeviceCore> core, const Layout& layout);

    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    const Layout& layout() const { return layout_; }

    // Reads a declaration up to its D3DDECL_END() marker; false when an
    // element has a type or a stream the device does not know.
    static bool layoutFromElements(const D3DVERTEXELEMENT9* elements, Layout* layout);
    // The layout of a flexible vertex format; false for formats the device
    // does not draw.
    static bool layoutFromFvf(DWORD fvf, Layout* layout);

private:
    Layout layout_;
};

} // namespace SoftD3D
