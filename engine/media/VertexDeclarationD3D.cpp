/*
 * Creates and releases the device's vertex declaration for the engine's single vertex layout.
 */
#include "engine/media/VertexDeclarationD3D.h"

namespace Kb2 {

VertexDeclarationD3D* VertexDeclarationD3D::create(IDirect3DDevice9* device)
{
    if (!device)
        return nullptr;
    // Offsets 0, 12 and 16 pack three floats, a four-byte colour and two floats into 24 bytes,
    // matching VertexBufferD3D's stride.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)) || !declaration)
        return nullptr;
    return new VertexDeclarationD3D(declaration);
}

VertexDeclarationD3D::~VertexDeclarationD3D()
{
    if (m_declaration)
        m_declaration->Release();
}

} // namespace Kb2
