// Drawing a frame again only inside a rectangle (what the device does where
// a frame changed) limits the rasterizer's target to it: every pixel inside
// must come out exactly as drawing the whole target gives it, wherever the
// rectangle's edges cut a row's runs of pixels, with each vector width the
// pixel loops take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9/SoftRasterizer.h"
#include "platform/d3d9/SoftSpans.h"

namespace {

using SoftD3D::SoftRasterizer;

// Wider than two runs of pixels, so that rows are cut into runs.
const int kWidth = 600;
const int kHeight = 40;

uint32_t g_seed = 5;
int randomInt(int low, int high)
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return low + static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(high - low + 1));
}

struct Image
{
    int width, height;
    std::vector<uint32_t> pixels;
};

// A quad as the device hands it on: corners in pixels (centres on integers),
// the whole texture across it, one diffuse colour.
struct Quad
{
    int image;
    float x[4], y[4];
    float diffuse; // grey level of the diffuse colour, 255 for white
    bool blend;
};

// Gradients and noise in a round soft-edged shape: neighbouring texels
// differ a little or a lot, so that rounding differences show.
Image makeItem(int width, int height)
{
    Image image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    const float cx = width * 0.5f, cy = height * 0.5f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float d = std::hypot((x - cx) / cx, (y - cy) / cy);
            const uint32_t a = d < 0.8f ? 255u : (d < 1.0f ? static_cast<uint32_t>((1.0f - d) * 5.0f * 255.0f) : 0u);
            const uint32_t r = static_cast<uint32_t>(x * 255 / width), g = static_cast<uint32_t>(y * 255 / height);
            const uint32_t b = static_cast<uint32_t>(randomInt(0, 255));
            image.pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// A hidden-object frame in small: an opaque background across the target,
// then items blended over it (a third scaled, a quarter turned), some of
// them over the left and right edges, and a tinted line of text.
void makeScene(std::vector<Image>& images, std::vector<Quad>& quads)
{
    Image background{kWidth, kHeight, std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            background.pixels[static_cast<size_t>(y) * kWidth + x] =
                0xFF000000u | static_cast<uint32_t>((x * 255 / kWidth) << 16) |
                static_cast<uint32_t>((y * 255 / kHeight) << 8) | static_cast<uint32_t>(((x + y) / 4) & 0xFF);
    images.push_back(background);
    quads.push_back(Quad{0, {-0.5f, kWidth - 0.5f, kWidth - 0.5f, -0.5f},
                         {-0.5f, -0.5f, kHeight - 0.5f, kHeight - 0.5f}, 255.0f, false});
    const int items = 24;
    for (int i = 0; i < items; ++i) {
        const int w = randomInt(20, 90), h = randomInt(20, 60);
        images.push_back(makeItem(w, h));
        // Scaled down, up or not at all; the first ones sit on the edges.
        const float scales[3] = {randomInt(55, 95) / 100.0f, randomInt(105, 140) / 100.0f, 1.0f};
        const float scale = scales[i % 3];
        const float angle = (i % 4 == 3) ? randomInt(-30, 30) * 3.14159265f / 180.0f : 0.0f;
        const float cx = i < 6 ? (i % 2 ? kWidth - 5.0f : 5.0f) : static_cast<float>(randomInt(0, kWidth));
        const float cy = static_cast<float>(randomInt(0, kHeight));
        const float lx[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, ly[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
        const float c = std::cos(angle), s = std::sin(angle);
        Quad q{static_cast<int>(images.size()) - 1, {}, {}, 255.0f, true};
        for (int k = 0; k < 4; ++k) {
            const float px = lx[k] * w * scale, py = ly[k] * h * scale;
            q.x[k] = std::floor(cx) + px * c - py * s - 0.5f;
            q.y[k] = std::floor(cy) + px * s + py * c - 0.5f;
        }
        quads.push_back(q);
    }
    Image text{64, 12, std::vector<uint32_t>(64 * 12)};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 64; ++x)
            text.pixels[static_cast<size_t>(y) * 64 + x] = ((x % 8) < 5 && y > 2 && y < 10) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    images.push_back(text);
    const float tx = kWidth - 40.5f, ty = 13.5f;
    quads.push_back(Quad{static_cast<int>(images.size()) - 1, {tx, tx + 64, tx + 64, tx},
                         {ty, ty, ty + 12, ty + 12}, 32.0f, true});
}

// Draws every quad (two triangles each) the way the device replays a frame
// onto `target`.
void drawScene(SoftRasterizer& rasterizer, const SoftRasterizer::Target& target, const std::vector<Image>& images,
               const std::vector<Quad>& quads)
{
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    for (const Quad& q : quads) {
        const Image& image = images[static_cast<size_t>(q.image)];
        SoftRasterizer::Settings settings{};
        settings.blend = SoftD3D::BlendStates{q.blend, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
                                              false, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD};
        settings.color = SoftD3D::SourceModulate;
        settings.alpha = SoftD3D::SourceModulate;
        settings.textured = true;
        settings.texture = SoftD3D::TextureView{image.pixels.data(), image.width, image.height, image.width, 0};
        settings.magFilter = settings.minFilter = SoftD3D::FilterLinear;
        settings.addressU = settings.addressV = SoftD3D::AddressClamp;
        rasterizer.begin(target, settings);
        SoftRasterizer::Vertex v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = SoftRasterizer::Vertex{q.x[k], q.y[k], q.diffuse, q.diffuse, q.diffuse, 255.0f, kU[k], kV[k]};
        rasterizer.drawTriangle(v[0], v[1], v[2]);
        rasterizer.drawTriangle(v[0], v[2], v[3]);
    }
    rasterizer.flush();
}

class D3D9PartialRedraw : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { SoftD3D::limitVectorsForTest(GetParam()); }
    void TearDown() override { SoftD3D::limitVectorsForTest(512); }
};

INSTANTIATE_TEST_SUITE_P(VectorWidths, D3D9PartialRedraw, testing::Values(512, 256, 128),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Bits" + std::to_string(info.param);
                         });

} // namespace

// Narrow rectangles (1 to 9 columns, the full height or a band of rows) at
// the left edge, on and around the boundaries of runs, inside sprites and at
// the right edge.
TEST_P(D3D9PartialRedraw, NarrowRectanglesMatchDrawingTheWholeTarget)
{
    std::vector<Image> images;
    std::vector<Quad> quads;
    makeScene(images, quads);
    SoftRasterizer rasterizer;
    std::vector<uint32_t> whole(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
    const SoftRasterizer::Target wholeTarget{whole.data(), kWidth, kHeight, kWidth, false};
    drawScene(rasterizer, wholeTarget, images, quads);

    const int lefts[] = {0, 1, 3, 37, 121, 250, 255, 256, 300, 411, 511, 512, 513, kWidth - 9, kWidth - 4, kWidth - 1};
    const int rows[][2] = {{0, kHeight}, {7, 23}};
    std::vector<uint32_t> part;
    int mismatches = 0;
    for (int left : lefts) {
        for (int width = 1; width <= 9; ++width) {
            const int right = std::min(left + width, kWidth);
            for (const auto& r : rows) {
                // What the area held before is put out of the way; drawing
                // outside it is allowed (the device puts those pixels back).
                part = whole;
                for (int y = r[0]; y < r[1]; ++y)
                    for (int x = left; x < right; ++x)
                        part[static_cast<size_t>(y) * kWidth + x] = 0xFFFF00FFu;
                SoftRasterizer::Target target{part.data(), right, r[1], kWidth, false};
                target.firstRow = r[0];
                target.firstColumn = left;
                target.wholeWidth = kWidth;
                drawScene(rasterizer, target, images, quads);
                for (int y = r[0]; y < r[1]; ++y) {
                    for (int x = left; x < right; ++x) {
                        const size_t i = static_cast<size_t>(y) * kWidth + x;
                        if (part[i] != whole[i] && ++mismatches <= 5) {
                            ADD_FAILURE() << "area [" << left << ", " << right << ") x [" << r[0] << ", " << r[1]
                                          << "): pixel (" << x << ", " << y << ") " << std::hex << part[i]
                                          << ", drawn whole " << whole[i];
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}
