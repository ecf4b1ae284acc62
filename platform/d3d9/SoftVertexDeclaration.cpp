/*
 * Turns a vertex declaration or an FVF code into a Layout: the offsets of the position, diffuse
 * colour and first texture coordinates in stream 0, and the bytes they span. Both readers build
 * the result in a local Layout and copy it out only on success, so a failing call leaves the
 * caller's layout unchanged.
 */
#include "platform/d3d9/SoftVertexDeclaration.h"

#include <algorithm>

namespace SoftD3D {

namespace {

int floatComponents(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2: return 2;
    case D3DDECLTYPE_FLOAT3: return 3;
    case D3DDECLTYPE_FLOAT4: return 4;
    default: return 0;
    }
}

// Gives the bytes an element type takes: 4 per float, 4 for D3DCOLOR and UBYTE4, and 0 for any
// other type, which layoutFromElements treats as unknown.
int typeSize(BYTE type)
{
    int floats = floatComponents(type);
    if (floats > 0)
        return floats * 4;
    if (type == D3DDECLTYPE_D3DCOLOR || type == D3DDECLTYPE_UBYTE4)
        return 4;
    return 0;
}

} // namespace

SoftVertexDeclaration::SoftVertexDeclaration(std::shared_ptr<SoftDeviceCore> core, const Layout& layout)
    : SoftResource(std::move(core), D3DPOOL_MANAGED, false), layout_(layout)
{
}

bool SoftVertexDeclaration::layoutFromElements(const D3DVERTEXELEMENT9* elements, Layout* layout)
{
    if (!elements || !layout)
        return false;
    Layout result;
    for (int i = 0; elements[i].Stream != 0xFF; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        int size = typeSize(e.Type);
        if (i >= 64 || e.Stream != 0 || size == 0)
            return false;
        // Every accepted element widens size, even one of a usage that is not read or one with a
        // nonzero usage index. Example: a FLOAT3 position at 0, a D3DCOLOR at 12 and FLOAT2
        // coordinates at 16 give a size of 24.
        result.size = std::max(result.size, e.Offset + size);
        // Only index 0 of each usage is recorded, and a later element of the same usage overwrites
        // an earlier one.
        if (e.UsageIndex != 0)
            continue;
        if (e.Usage == D3DDECLUSAGE_POSITION || e.Usage == D3DDECLUSAGE_POSITIONT) {
            int n = floatComponents(e.Type);
            bool pretransformed = e.Usage == D3DDECLUSAGE_POSITIONT;
            // POSITIONT must be four floats (x, y, z and 1/w); POSITION needs at least x and y.
            if (n < 2 || (pretransformed && n != 4))
                return false;
            result.positionOffset = e.Offset;
            result.positionComponents = n;
            result.pretransformed = pretransformed;
        } else if (e.Usage == D3DDECLUSAGE_COLOR) {
            if (e.Type != D3DDECLTYPE_D3DCOLOR)
                return false;
            result.colorOffset = e.Offset;
        } else if (e.Usage == D3DDECLUSAGE_TEXCOORD) {
            int n = floatComponents(e.Type);
            if (n == 0)
                return false;
            result.texCoordOffset = e.Offset;
            result.texCoordComponents = n;
        }
    }
    *layout = result;
    return true;
}

bool SoftVertexDeclaration::layoutFromFvf(DWORD fvf, Layout* layout)
{
    if (!layout)
        return false;
    Layout result;
    int offset = 0;
    // Only XYZ and XYZRHW are drawn; any other position type under the mask fails.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        result.positionOffset = 0;
        result.positionComponents = 3;
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        result.positionOffset = 0;
        result.positionComponents = 4;
        result.pretransformed = true;
        offset = 16;
        break;
    default:
        return false;
    }
    // Normal, point size and specular are stepped over to keep later offsets right, but they are
    // not recorded.
    if (fvf & D3DFVF_NORMAL)
        offset += 12;
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        result.colorOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    int textures = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (textures > 0) {
        // Two-dimensional coordinates, as every set is unless sized otherwise.
        result.texCoordOffset = offset;
        result.texCoordComponents = 2;
        // Every set moves the offset by 8 bytes, though only the first is used. Example: XYZRHW |
        // DIFFUSE | TEX1 puts the colour at 16 and the coordinates at 20, with a size of 28.
        offset += 8 * textures;
    }
    result.size = offset;
    *layout = result;
    return true;
}

} // namespace SoftD3D
