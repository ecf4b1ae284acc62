// Rasterization of the software device: coverage, sampling, texture stage 0,
// blending, lines and the vertex pipeline, read back from render targets.
#include "tests/platform/d3d9/D3D9Fixture.h"

#include <cmath>
#include <string>

namespace {

typedef D3D9Fixture D3D9Raster;

uint32_t rgb(uint32_t pixel)
{
    return pixel & 0x00FFFFFFu;
}

// Texture-coordinate placeholder for untextured vertices.
D3D9Fixture::Vertex at(float x, float y, D3DCOLOR color)
{
    return D3D9Fixture::Vertex{x, y, 0, color, 0, 0};
}

std::string picture(const std::vector<uint32_t>& pixels, int width)
{
    std::string out;
    for (size_t i = 0; i < pixels.size(); ++i) {
        char buffer[12];
        std::snprintf(buffer, sizeof(buffer), "%06X ", rgb(pixels[i]));
        out += buffer;
        if (static_cast<int>(i % width) == width - 1)
            out += "\n";
    }
    return out;
}

// Additive drawing of a dim grey shows every pixel's coverage count: 0x101010
// per triangle covering it.
TEST_F(D3D9Raster, SharedEdgesAreCoveredExactlyOnce)
{
    struct Case
    {
        const char* name;
        std::vector<D3D9Fixture::Vertex> vertices;
        std::vector<WORD> indices;
    };
    const D3DCOLOR grey = 0xFF101010;
    std::vector<Case> cases = {
        {"image quad on pixel centres", {at(1.5f, 1.5f, grey), at(9.5f, 1.5f, grey), at(9.5f, 7.5f, grey),
                                         at(1.5f, 7.5f, grey)}, {0, 1, 2, 0, 2, 3}},
        {"fractional quad", {at(1.3f, 2.7f, grey), at(10.9f, 2.7f, grey), at(10.9f, 12.2f, grey),
                             at(1.3f, 12.2f, grey)}, {0, 1, 2, 0, 2, 3}},
        {"diamond", {at(8, 1, grey), at(14, 7, grey), at(8, 13, grey), at(2, 7, grey)}, {0, 1, 2, 0, 2, 3}},
        {"rotated quad", {at(3.2f, 1.1f, grey), at(13.7f, 4.3f, grey), at(11.1f, 14.6f, grey),
                          at(0.6f, 11.4f, grey)}, {0, 1, 2, 0, 2, 3}},
        {"fan around a centre", {at(8, 8, grey), at(2, 2, grey), at(14, 2, grey), at(14, 14, grey),
                                 at(2, 14, grey)}, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}},
        {"two quads side by side", {at(0.5f, 0.5f, grey), at(6.25f, 0.5f, grey), at(6.25f, 9.5f, grey),
                                    at(0.5f, 9.5f, grey), at(12.5f, 0.5f, grey), at(12.5f, 9.5f, grey)},
         {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2}},
        {"counter-clockwise triangles", {at(2, 2, grey), at(2, 12, grey), at(12, 12, grey), at(12, 2, grey)},
         {0, 1, 2, 0, 2, 3}},
    };
    setBlendMode(2);
    setStageMode(2);
    for (const Case& c : cases) {
        clear(0xFF000000);
        drawTriangles(c.vertices, c.indices);
        std::vector<uint32_t> pixels = readBack();
        int covered = 0;
        for (uint32_t p : pixels) {
            EXPECT_TRUE(rgb(p) == 0 || rgb(p) == 0x101010) << c.name << "\n" << picture(pixels, 16);
            covered += rgb(p) != 0;
        }
        // The covered count matches the area (shoelace over the outline).
        double area = 0;
        const auto& v = c.vertices;
        std::vector<WORD> outline;
        for (size_t i = 0; i < c.indices.size(); i += 3) {
            area += std::fabs((v[c.indices[i + 1]].x - v[c.indices[i]].x) * (v[c.indices[i + 2]].y - v[c.indices[i]].y) -
                              (v[c.indices[i + 2]].x - v[c.indices[i]].x) * (v[c.indices[i + 1]].y - v[c.indices[i]].y)) /
                    2;
        }
        EXPECT_NEAR(covered, area, area * 0.15 + 2) << c.name;
    }
}

// A clear that an unblended rectangle draws over entirely is left out; where
// the rectangle leaves pixels undrawn, they must show the clear. Each case is
// drawn again with an additive black triangle between the clear and the
// quad, which changes no pixel but keeps the clear from being left out: both
// pictures must match pixel for pixel.
TEST_F(D3D9Raster, ClearsUnderUnblendedQuadsShowWhereTheQuadsLeaveGaps)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
        std::vector<WORD> indices;
    };
    const std::vector<WORD> diagonal = {0, 1, 2, 0, 2, 3};
    const std::vector<Case> cases = {
        {"whole target", -0.5f, -0.5f, 15.5f, 15.5f, diagonal},
        {"a column short", -0.5f, -0.5f, 14.5f, 15.5f, diagonal},
        {"a row short at the top", -0.5f, 0.5f, 15.5f, 15.5f, diagonal},
        {"edges on pixel centres", 0.0f, 0.0f, 16.0f, 16.0f, diagonal},
        {"left edge just past the first centres", 0.01f, -0.5f, 15.5f, 15.5f, diagonal},
        {"far beyond the target", -40.0f, -40.0f, 56.0f, 56.0f, diagonal},
        {"split along the other diagonal", -0.5f, -0.5f, 15.5f, 15.5f, {0, 1, 3, 1, 2, 3}},
        {"the same half twice", -0.5f, -0.5f, 15.5f, 15.5f, {0, 1, 2, 0, 1, 2}},
        {"halves sharing a side", -0.5f, -0.5f, 15.5f, 15.5f, {0, 1, 2, 0, 1, 3}},
    };
    const D3DCOLOR clearColour = 0xFF902010, quadColour = 0xFF3060C0;
    setStageMode(2);
    for (const Case& c : cases) {
        std::vector<uint32_t> pictures[2];
        for (int guarded = 0; guarded < 2; ++guarded) {
            clear(clearColour);
            if (guarded) {
                setBlendMode(2);
                drawTriangles({at(-1, -1, 0xFF000000), at(40, -1, 0xFF000000), at(-1, 40, 0xFF000000)}, {0, 1, 2});
            }
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            drawTriangles({at(c.x0, c.y0, quadColour), at(c.x1, c.y0, quadColour), at(c.x1, c.y1, quadColour),
                           at(c.x0, c.y1, quadColour)},
                          c.indices);
            pictures[guarded] = readBack();
        }
        EXPECT_EQ(picture(pictures[0], 16), picture(pictures[1], 16)) << c.name;
        int cleared = 0;
        for (uint32_t p : pictures[0])
            cleared += rgb(p) == (clearColour & 0xFFFFFFu);
        const bool whole = std::string(c.name) == "whole target" || std::string(c.name) == "far beyond the target" ||
                           std::string(c.name) == "split along the other diagonal" ||
                           std::string(c.name) == "edges on pixel centres";
        EXPECT_EQ(cleared == 0, whole) << c.name << "\n" << picture(pictures[0], 16);
    }

    // A clear followed by a smaller one keeps the first outside the second;
    // a whole clear after a smaller one leaves nothing of it.
    const RECT inner = {4, 5, 11, 9};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF111111, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &inner, D3DCLEAR_TARGET, 0xFF222222, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> pixels = readBack();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool in = x >= 4 && x < 11 && y >= 5 && y < 9;
            EXPECT_EQ(rgb(pixels[y * 16 + x]), in ? 0x222222u : 0x111111u) << x << ", " << y;
        }
    }
    ASSERT_EQ(device->Clear(1, &inner, D3DCLEAR_TARGET, 0xFF333333, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF444444, 1.0f, 0), D3D_OK);
    pixels = readBack();
    for (uint32_t p : pixels)
        EXPECT_EQ(rgb(p), 0x444444u);
}

// Pixel centres lie on integer coordinates: a pixel is covered when its centre
// is inside, or on a left or top edge.
TEST_F(D3D9Raster, PixelCentresDecideCoverage)
{
    struct Case
    {
        float x0, x1;
        int first, last; // covered columns (and rows, the quad is square)
    };
    const Case cases[] = {
        {-0.5f, 3.5f, 0, 3}, // the drawing context's image placement
        {0.0f, 4.0f, 0, 3},  // left/top edge on centres: in; right/bottom: out
        {0.5f, 4.5f, 1, 4},
        {0.4f, 3.4f, 1, 3},
        {0.6f, 4.6f, 1, 4},
        {2.0f, 2.9f, 2, 2},
        {2.1f, 2.9f, -1, -1}, // no centre inside
    };
    setBlendMode(4);
    setStageMode(2);
    for (const Case& c : cases) {
        clear(0xFF000000);
        drawQuad(c.x0, c.x0, c.x1, c.x1, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = readBack();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                EXPECT_EQ(rgb(pixels[y * 16 + x]), inside ? 0xFFFFFFu : 0u)
                    << "quad " << c.x0 << "-" << c.x1 << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(D3D9Raster, GouraudColourIsInterpolatedAtPixelCentres)
{
    setBlendMode(4);
    setStageMode(2);
    clear(0xFF000000);
    // Red from 0 at x = -0.5 to 255 at x = 15.5: pixel x gets (x + 0.5) / 16.
    drawTriangles({at(-0.5f, -0.5f, 0xFF000000), at(15.5f, -0.5f, 0xFFFF0000), at(15.5f, 15.5f, 0xFFFF0000),
                   at(-0.5f, 15.5f, 0xFF000000)},
                  {0, 1, 2, 0, 2, 3});
    std::vector<uint32_t> pixels = readBack();
    for (int x = 0; x < 16; ++x) {
        int expected = static_cast<int>(std::floor((x + 0.5) / 16.0 * 255.0 + 0.5));
        int red = static_cast<int>((pixels[5 * 16 + x] >> 16) & 0xFF);
        EXPECT_NEAR(red, expected, 1) << "x " << x;
    }
}

// A 4 × 4 texture of distinct texels.
std::vector<uint32_t> texels4x4()
{
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < 16; ++i)
        t.push_back(0xFF000000u | (i * 16u) << 16 | (255u - i * 16u) << 8 | (i % 4) * 80u);
    return t;
}

TEST_F(D3D9Raster, TexelsAtPixelCentresAreCopiedExactly)
{
    std::vector<uint32_t> texels = texels4x4();
    IDirect3DTexture9* texture = makeTexture(4, 4, texels);
    device->SetTexture(0, texture);
    setBlendMode(0);
    setStageMode(1);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        clear(0xFF000000);
        drawImageQuad(3, 5, 4, 4, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = readBack();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(rgb(pixels[(5 + y) * 16 + 3 + x]), rgb(texels[y * 4 + x])) << "filter " << filter;
        }
        EXPECT_EQ(rgb(pixels[4 * 16 + 3]), 0u);
        EXPECT_EQ(rgb(pixels[9 * 16 + 7]), 0u);

        // Turned a quarter: texture rows run down the target's columns.
        clear(0xFF000000);
        drawTriangles({{2.5f, 2.5f, 0, 0xFFFFFFFF, 0, 1},
                       {6.5f, 2.5f, 0, 0xFFFFFFFF, 0, 0},
                       {6.5f, 6.5f, 0, 0xFFFFFFFF, 1, 0},
                       {2.5f, 6.5f, 0, 0xFFFFFFFF, 1, 1}},
                      {0, 1, 2, 0, 2, 3});
        pixels = readBack();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(rgb(pixels[(3 + y) * 16 + 3 + x]), rgb(texels[(3 - x) * 4 + y])) << "filter " << filter;
        }
    }
    texture->Release();
}

// One row of a 4 × 1 texture stretched over 8 pixels: pixel x samples texel
// coordinate (x + 0.5) / 2 - 0.5.
TEST_F(D3D9Raster, BilinearFilteringClampsOrWrapsAtTheEdges)
{
    const std::vector<uint32_t> texels = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000};
    IDirect3DTexture9* texture = makeTexture(4, 1, texels);
    device->SetTexture(0, texture);
    setBlendMode(4);
    setStageMode(1);
    setLinearClamp();
    struct Case
    {
        DWORD address;
        int reds[8];
    };
    // Clamp: edges keep the edge texel. Wrap (the device's default address
    // mode): the first pixel blends in the last texel and the last the first.
    const Case cases[] = {
        {D3DTADDRESS_CLAMP, {0x00, 0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xC0}},
        {D3DTADDRESS_WRAP, {0x30, 0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0x90}},
    };
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        clear(0xFF000000);
        drawImageQuad(2, 2, 8, 1, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = readBack();
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(static_cast<int>((pixels[2 * 16 + 2 + x] >> 16) & 0xFF), c.reds[x], 1)
                << "address " << c.address << " pixel " << x;
    }
    texture->Release();
}

TEST_F(D3D9Raster, PointFilteringPicksTheNearestTexel)
{
    const std::vector<uint32_t> texels = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000};
    IDirect3DTexture9* texture = makeTexture(4, 1, texels);
    device->SetTexture(0, texture);
    setBlendMode(4);
    setStageMode(1); // the sampler keeps its default point filtering
    clear(0xFF000000);
    drawImageQuad(2, 2, 8, 1, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = readBack();
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ((pixels[2 * 16 + 2 + x] >> 16) & 0xFF, static_cast<uint32_t>(x / 2) * 0x40u) << "pixel " << x;
    texture->Release();
}

// Every blend mode of the renderer, drawing 0x80C06010 (diffuse) onto an
// A8R8G8B8 target holding 0x40204080.
TEST_F(D3D9Raster, BlendModesOnKnownColours)
{
    struct Case
    {
        int mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0x60705048}, // source alpha / inverse source alpha, alpha blended the same way
        {1, 0x80807088}, // source alpha / one
        {2, 0xC0E0A090}, // one / one
        {3, 0x20181808}, // destination colour / zero
        {4, 0x80C06010}, // one / zero
        {5, 0x80C06010},
        {6, 0x80705048}, // as 0, with the larger of the two alphas
    };
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = makeRenderTarget(16, 16, &surface);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    setStageMode(2);
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
        clear(0x40204080);
        setBlendMode(c.mode);
        drawImageQuad(2, 2, 4, 4, 0x80C06010);
        std::vector<uint32_t> pixels = readBack(surface, 16, 16, D3DFMT_A8R8G8B8);
        EXPECT_EQ(pixels[3 * 16 + 3], c.expected) << "mode " << c.mode;
        EXPECT_EQ(pixels[0], 0x40204080u) << "mode " << c.mode;
    }
    // Blending off writes the source as it is.
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    clear(0x40204080);
    drawImageQuad(2, 2, 4, 4, 0x80C06010);
    EXPECT_EQ(readBack(surface, 16, 16, D3DFMT_A8R8G8B8)[3 * 16 + 3], 0x80C06010u);
    surface->Release();
    target->Release();
}

TEST_F(D3D9Raster, BlendingOntoATargetWithoutAlphaKeepsItOpaque)
{
    setBlendMode(0);
    setStageMode(2);
    clear(0x000000FF);
    drawImageQuad(0, 0, 4, 4, 0x80FF0000);
    std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(pixels[0], 0xFF80007Fu);
    EXPECT_EQ(pixels[5 * 16 + 5], 0xFF0000FFu);
}

// Texture 0x80FF8040 with diffuse 0xC0808080 through each stage set-up.
TEST_F(D3D9Raster, TextureStageCombinations)
{
    struct Case
    {
        const char* name;
        int mode; // -1: the device's default stage states
        D3DFORMAT format;
        uint32_t expected;
    };
    const Case cases[] = {
        {"texture times diffuse", 1, D3DFMT_A8R8G8B8, 0x60804020},
        {"alpha-only image: diffuse colour, alpha multiplied", 0, D3DFMT_A8R8G8B8, 0x60808080},
        {"no texture: diffuse", 2, D3DFMT_A8R8G8B8, 0xC0808080},
        {"default states: colour multiplied, texture alpha", -1, D3DFMT_A8R8G8B8, 0x80804020},
        {"texture without alpha reads opaque", 1, D3DFMT_X8R8G8B8, 0xC0804020},
    };
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = makeRenderTarget(16, 16, &surface);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = makeTexture(1, 1, {0x80FF8040}, c.format);
        device->SetTexture(0, texture);
        if (c.mode >= 0) {
            setStageMode(c.mode);
        } else {
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        }
        clear(0);
        drawImageQuad(1, 1, 2, 2, 0xC0808080);
        EXPECT_EQ(readBack(surface, 16, 16, D3DFMT_A8R8G8B8)[1 * 16 + 1], c.expected) << c.name;
        device->SetTexture(0, nullptr);
        texture->Release();
    }
    surface->Release();
    target->Release();
}

TEST_F(D3D9Raster, LinesLeaveOutTheirLastPixel)
{
    struct Case
    {
        const char* name;
        std::vector<D3D9Fixture::Vertex> points;
        std::vector<std::pair<int, int>> lit;
    };
    const D3DCOLOR grey = 0xFF101010;
    const std::vector<Case> cases = {
        {"right", {at(2, 3, grey), at(7, 3, grey)}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"left", {at(7, 3, grey), at(2, 3, grey)}, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {"down", {at(4, 1, grey), at(4, 4, grey)}, {{4, 1}, {4, 2}, {4, 3}}},
        {"diagonal", {at(1, 1, grey), at(5, 5, grey)}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"shallow", {at(0, 0, grey), at(6, 2, grey)}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"strip with a corner", {at(1, 1, grey), at(5, 1, grey), at(5, 4, grey)},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}}},
        {"closed outline: each corner once", {at(2, 2, grey), at(6, 2, grey), at(6, 5, grey), at(2, 5, grey),
                                              at(2, 2, grey)},
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4},
          {2, 3}}},
    };
    setBlendMode(2);
    setStageMode(2);
    for (const Case& c : cases) {
        clear(0xFF000000);
        drawLineStrip(c.points);
        std::vector<uint32_t> pixels = readBack();
        std::vector<uint32_t> expected(256, 0);
        for (const auto& p : c.lit)
            expected[p.second * 16 + p.first] = 0x101010;
        for (size_t i = 0; i < 256; ++i)
            pixels[i] = rgb(pixels[i]);
        EXPECT_EQ(pixels, expected) << c.name << "\n" << picture(pixels, 16);
    }
}

TEST_F(D3D9Raster, TransformsPlaceGeometry)
{
    setBlendMode(4);
    setStageMode(2);
    // A world translation of (4, 2) pixels moves the quad.
    D3DMATRIX world = identity();
    world._41 = 4;
    world._42 = 2;
    device->SetTransform(D3DTS_WORLD, &world);
    clear(0xFF000000);
    drawImageQuad(0, 0, 2, 2, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(rgb(pixels[2 * 16 + 4]), 0xFFFFFFu);
    EXPECT_EQ(rgb(pixels[3 * 16 + 5]), 0xFFFFFFu);
    EXPECT_EQ(rgb(pixels[0]), 0u);
    EXPECT_EQ(rgb(pixels[4 * 16 + 6]), 0u);

    // Without an orthographic projection positions are clip coordinates:
    // (-1, 1) is the top-left corner, (1, -1) the bottom-right one.
    D3DMATRIX none = identity();
    device->SetTransform(D3DTS_WORLD, &none);
    device->SetTransform(D3DTS_PROJECTION, &none);
    clear(0xFF000000);
    drawQuad(-1, 1, 0, 0, 0xFFFFFFFF);
    pixels = readBack();
    EXPECT_EQ(rgb(pixels[0]), 0xFFFFFFu);
    EXPECT_EQ(rgb(pixels[7 * 16 + 7]), 0xFFFFFFu);
    EXPECT_EQ(rgb(pixels[8 * 16 + 8]), 0u);
}

TEST_F(D3D9Raster, LightingLeftOnDrawsBlack)
{
    setBlendMode(4);
    setStageMode(2);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    clear(0xFF0000FF);
    drawImageQuad(0, 0, 2, 2, 0xFFFFFFFF);
    EXPECT_EQ(rgb(readBack()[0]), 0u);
}

TEST_F(D3D9Raster, GeometryFarOutsideTheTargetIsClipped)
{
    setBlendMode(4);
    setStageMode(2);
    clear(0xFF000000);
    // A huge triangle covering the whole target, and one entirely off it.
    drawTriangles({at(-1.0e6f, -1.0e6f, 0xFFFFFFFF), at(3.0e6f, -1.0e6f, 0xFFFFFFFF), at(-1.0e6f, 3.0e6f, 0xFFFFFFFF),
                   at(5.0e6f, 5.0e6f, 0xFF00FF00), at(6.0e6f, 5.0e6f, 0xFF00FF00), at(5.0e6f, 6.0e6f, 0xFF00FF00)},
                  {0, 1, 2, 3, 4, 5});
    for (uint32_t p : readBack())
        EXPECT_EQ(rgb(p), 0xFFFFFFu);

    // A line between far-away points crosses the whole target; a sliver
    // with a steep colour ramp stays within the colour range.
    clear(0xFF000000);
    drawLineStrip({at(-1.0e30f, 5, 0xFF00FF00), at(1.0e30f, 5, 0xFF00FF00)});
    drawTriangles({at(2, 8, 0xFF000000), at(2.001f, 8, 0xFFFF0000), at(14, 9, 0xFF000000)}, {0, 1, 2});
    std::vector<uint32_t> pixels = readBack();
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(rgb(pixels[5 * 16 + x]), 0x00FF00u) << x;
}

// The indexed draw of the drawing context: vertices addressed from a base,
// indices checked against the range given.
TEST_F(D3D9Raster, IndexedDrawsUseTheVertexRange)
{
    setBlendMode(4);
    setStageMode(2);
    std::vector<D3D9Fixture::Vertex> vertices(8, at(0, 0, 0));
    vertices[4] = at(0.5f, 0.5f, 0xFFFFFFFF);
    vertices[5] = at(4.5f, 0.5f, 0xFFFFFFFF);
    vertices[6] = at(4.5f, 4.5f, 0xFFFFFFFF);
    vertices[7] = at(0.5f, 4.5f, 0xFFFFFFFF);
    writeVertices(vertices);
    // Second triangle names index 9, outside the range 4-7: it is dropped.
    writeIndices({4, 5, 6, 4, 6, 9});
    clear(0xFF000000);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 0, 2), D3D_OK);
    // Past the index buffer or the vertex buffer: refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, kCapacity * 3 - 3, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kCapacity, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kCapacity - 2, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    std::vector<uint32_t> pixels = readBack();
    EXPECT_EQ(rgb(pixels[1 * 16 + 3]), 0xFFFFFFu); // upper-right triangle
    EXPECT_EQ(rgb(pixels[3 * 16 + 1]), 0u);        // lower-left one dropped

    // Drawing outside a scene is refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 0, 1), D3DERR_INVALIDCALL);
}

// The hardware check's render test: pre-transformed vertices through a
// flexible vertex format, a strip of two triangles, a texture copied up
// from system memory.
TEST_F(D3D9Raster, PretransformedStripWithUpdatedTexture)
{
    struct RhwVertex
    {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    IDirect3DTexture9* staging = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(staging->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int i = 0; i < 256; ++i)
        static_cast<uint32_t*>(lr.pBits)[i] = 0xFF00FF00;
    ASSERT_EQ(staging->UnlockRect(0), D3D_OK);
    ASSERT_EQ(staging->AddDirtyRect(nullptr), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(staging, texture), D3D_OK);
    EXPECT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // default pool: not lockable

    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(RhwVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    const RhwVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xAAFFFFFF, 0, 0},
                               {15.5f, -0.5f, 0, 1, 0xAAFFFFFF, 1, 0},
                               {-0.5f, 15.5f, 0, 1, 0xAAFFFFFF, 0, 1},
                               {15.5f, 15.5f, 0, 1, 0xAAFFFFFF, 1, 1}};
    std::memcpy(p, quad, sizeof(quad));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(RhwVertex)), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, TRUE); // pre-transformed vertices are never lit
    setBlendMode(0);
    setStageMode(1);
    device->SetTexture(0, texture);
    clear(0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    std::vector<uint32_t> pixels = readBack();
    for (uint32_t pixel : pixels)
        EXPECT_EQ(rgb(pixel), 0x00AA00u);
    device->SetTexture(0, nullptr);
    buffer->Release();
    texture->Release();
    staging->Release();
}

} // namespace
