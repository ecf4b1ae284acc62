// The pixel loops of the software rasterizer take SIMD paths chosen by the
// processor and by the shape of a run (inside the texture or over its edges,
// along a texture row or across it, lengths that are no multiple of the
// vector width). Each must give, pixel for pixel, what the plain per-pixel
// arithmetic below gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/SoftSpans.h"

namespace {

using namespace SoftD3D;

// Every test and vector width draws from this one seed in the order they run, so the random data
// is the same on each run but each test's data depends on the calls made before it.
uint32_t g_spanSeed = 99;
// A linear congruential step that wraps modulo 2^32 through uint32_t overflow. The xor with the
// value shifted right by 15 brings high bits into the low ones, whose own period in such a
// generator is short.
uint32_t nextRandom()
{
    g_spanSeed = g_spanSeed * 1664525u + 1013904223u;
    return g_spanSeed ^ (g_spanSeed >> 15);
}

// Texel index under the addressing mode: clamp pins it to 0..size-1, and any other mode wraps. In
// C++ the remainder keeps the dividend's sign, so wrapping -1 with size 37 gives -1 % 37 = -1,
// then -1 + 37 = 36.
int addressOf(int i, int size, SampleAddress mode)
{
    if (mode == AddressClamp)
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    int r = i % size;
    return r < 0 ? r + size : r;
}

uint32_t channelOf(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// The view points into the vector's own storage, so it reads valid texels only while that vector
// keeps its buffer.
struct Texture
{
    std::vector<uint32_t> pixels;
    TextureView view;
};

// Fills all pitch * height entries with random values, including the columns past the width. A
// sampler that read them would then differ from the reference. alphaOr goes into the view, and
// every reference sampler ORs it into its result.
Texture makeTexture(int width, int height, int pitch, uint32_t alphaOr)
{
    Texture t;
    t.pixels.resize(static_cast<size_t>(pitch) * height);
    for (uint32_t& p : t.pixels)
        p = nextRandom();
    t.view = TextureView{t.pixels.data(), width, height, pitch, alphaOr};
    return t;
}

// Bilinear: the four texels weighed by fx * fy products in 1/256 steps.
uint32_t bilinear(const TextureView& t, int64_t u, int64_t v, SampleAddress au, SampleAddress av)
{
    // Coordinates are 32.32 fixed point: the integer part is the texel, and bits 24-31 are the
    // fraction in 1/256 steps. For 3.3 that gives x = 3, fx = 76. For -0.5 the arithmetic shift
    // floors, giving x = -1, fx = 128.
    const int x = static_cast<int>(u >> 32), y = static_cast<int>(v >> 32);
    const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF, fy = static_cast<uint32_t>(v >> 24) & 0xFF;
    // The products are truncated, and w00 takes what is left, so the four weights always sum to
    // exactly 256. With fx = 128 and fy = 0: w11 = 0, w01 = 128, w10 = 0, w00 = 128.
    const uint32_t w11 = (fx * fy) >> 8, w01 = (fx * (256 - fy)) >> 8, w10 = ((256 - fx) * fy) >> 8;
    const uint32_t w00 = 256 - w01 - w10 - w11;
    // Both rows go through the v addressing. Under clamp at the last row, y + 1 lands on the same
    // row again.
    const uint32_t* row0 = t.pixels + addressOf(y, t.height, av) * t.pitch;
    const uint32_t* row1 = t.pixels + addressOf(y + 1, t.height, av) * t.pitch;
    const uint32_t p00 = row0[addressOf(x, t.width, au)], p01 = row0[addressOf(x + 1, t.width, au)];
    const uint32_t p10 = row1[addressOf(x, t.width, au)], p11 = row1[addressOf(x + 1, t.width, au)];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Adding 128 rounds to nearest before the shift. The largest sum is 255 * 256 + 128, which
        // shifts down to 255, so no channel carries into the next.
        const uint32_t c = channelOf(p00, shift) * w00 + channelOf(p01, shift) * w01 + channelOf(p10, shift) * w10 +
                           channelOf(p11, shift) * w11 + 128;
        out |= (c >> 8) << shift;
    }
    // Textures without alpha come out opaque through this OR, whatever their stored alpha byte
    // holds.
    return out | t.alphaOr;
}

// Along a texture row with at most one texel per pixel: the two texel rows
// blended per column first, then the two columns.
uint32_t rowBilinear(const TextureView& t, int64_t u, int64_t v, SampleAddress au, SampleAddress av)
{
    // Rounds twice, once per column and once across, where bilinear rounds once. The two can
    // differ by one step, so the test picks whichever reference matches the path the span takes.
    const int x = static_cast<int>(u >> 32), y = static_cast<int>(v >> 32);
    const uint32_t fx = static_cast<uint32_t>(u >> 24) & 0xFF, fy = static_cast<uint32_t>(v >> 24) & 0xFF;
    const uint32_t* row0 = t.pixels + addressOf(y, t.height, av) * t.pitch;
    const uint32_t* row1 = t.pixels + addressOf(y + 1, t.height, av) * t.pitch;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t column[2];
        for (int k = 0; k < 2; ++k) {
            const int cx = addressOf(x + k, t.width, au);
            // Blends vertically with fy. For example, row0 = 0, row1 = 255 and fy = 128 give
            // (32640 + 128) >> 8 = 128.
            column[k] = (channelOf(row0[cx], shift) * (256 - fy) + channelOf(row1[cx], shift) * fy + 128) >> 8;
        }
        out |= ((column[0] * (256 - fx) + column[1] * fx + 128) >> 8) << shift;
    }
    return out | t.alphaOr;
}

// Floors the coordinate with no fraction, addresses it, then indexes by pitch rather than width.
uint32_t point(const TextureView& t, int64_t u, int64_t v, SampleAddress au, SampleAddress av)
{
    const int x = addressOf(static_cast<int>(u >> 32), t.width, au);
    const int y = addressOf(static_cast<int>(v >> 32), t.height, av);
    return t.pixels[y * t.pitch + x] | t.alphaOr;
}

// Scales to 32.32 fixed point. The cast truncates toward zero, so -0.5 becomes exactly -2^31.
int64_t texels(double value)
{
    return static_cast<int64_t>(value * 4294967296.0);
}

} // namespace

// Each test runs with the widest vectors the processor has (AVX-512), again
// with AVX2 at most and with SSE2 alone; a processor without the wider ones
// runs its widest in their place.
class D3D9Spans : public testing::TestWithParam<int>
{
protected:
    // Caps the vector width for this parameter. TearDown sets it back to 512 so a cap does not
    // carry into the next test.
    void SetUp() override { limitVectorsForTest(GetParam()); }
    void TearDown() override { limitVectorsForTest(512); }
};

// Each test runs three times. The generator turns each width into a valid test-name suffix.
INSTANTIATE_TEST_SUITE_P(VectorWidths, D3D9Spans, testing::Values(512, 256, 128),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 512 ? "Avx512" : (info.param == 256 ? "Avx2" : "Sse2");
                         });

TEST_P(D3D9Spans, SamplingMatchesThePerPixelArithmetic)
{
    struct Case
    {
        const char* name;
        SampleFilter filter;
        double u, du, v, dv; // in texels
    };
    const Case cases[] = {
        {"rotated inside", FilterLinear, 3.3, 0.83, 2.1, 0.31},
        {"rotated the other way", FilterLinear, 40.7, -0.77, 1.6, 0.45},
        {"rotated over every edge", FilterLinear, -4.2, 0.61, 35.5, -0.52},
        {"steep, v changing most", FilterLinear, 20.1, 0.05, -3.3, 0.97},
        {"half-texel offset row", FilterLinear, 2.5, 1.0, 7.5, 0.0},
        {"half-texel offset columns over the left edge", FilterLinear, -0.5, 1.0, 4.0, 0.0},
        {"half-texel offset rows over the top edge", FilterLinear, 3.0, 1.0, -0.5, 0.0},
        {"half-texel offsets both ways over the last texels", FilterLinear, 20.5, 1.0, 31.5, 0.0},
        {"a texel per pixel at a third of a texel", FilterLinear, 2.33, 1.0, 7.8, 0.0},
        {"a texel per pixel over the left and bottom edges", FilterLinear, -1.7, 1.0, 32.6, 0.0},
        {"magnified row", FilterLinear, -1.3, 0.37, 5.8, 0.0},
        {"magnified row leaving the texture", FilterLinear, 30.2, 0.71, -0.4, 0.0},
        {"minified row", FilterLinear, 0.6, 1.9, 4.25, 0.0},
        {"whole texels along a row", FilterPoint, -3.0, 1.0, 9.0, 0.0},
        {"whole texels along a row from its first", FilterPoint, 0.0, 1.0, 2.0, 0.0},
        {"scaled points", FilterPoint, 1.7, 0.66, 4.2, 0.13},
        {"points over the edges", FilterPoint, -6.4, 1.3, 36.0, -0.9},
    };
    // Every case runs under all four combinations of clamp and wrap on u and v.
    const SampleAddress modes[2] = {AddressClamp, AddressWrap};
    for (const Case& c : cases) {
        for (SampleAddress au : modes) {
            for (SampleAddress av : modes) {
                for (int shape = 0; shape < 5; ++shape) {
                    // A pitch wider than the texture: texels past the width
                    // are never read. The smallest textures leave no texel
                    // pair inside, or one; the widest holds whole runs.
                    const int sizes[5][3] = {{37, 33, 41}, {37, 33, 41}, {2, 2, 3}, {1, 3, 1}, {300, 5, 301}};
                    // Shapes 0 and 1 share a size and differ only in alphaOr, so the same sampling
                    // runs with and without forced opaque alpha.
                    const uint32_t alphaOr = shape == 1 || shape == 4 ? 0xFF000000u : 0u;
                    const Texture texture = makeTexture(sizes[shape][0], sizes[shape][1], sizes[shape][2], alphaOr);
                    // Fetched once per texture and reused for every run length.
                    const SampleSpanFunction sample = sampleSpanFunction(c.filter, au, av);
                    for (int count : {1, 2, 3, 5, 8, 13, 16, 17, 31, 33, 64, 200, static_cast<int>(SpanChunk)}) {
                        // One slot past the run is preset, so a write beyond count shows up at the
                        // last check.
                        std::vector<uint32_t> out(static_cast<size_t>(count) + 1, 0xDEADBEEFu);
                        const int64_t u = texels(c.u), du = texels(c.du), v = texels(c.v), dv = texels(c.dv);
                        sample(out.data(), count, texture.view, u, du, v, dv);
                        // Along a texture row, over no more texel columns
                        // than pixels, the rows are blended first.
                        const int64_t uLast = u + du * (count - 1);
                        // For "half-texel offset row" with 5 pixels, u runs 2.5 to 6.5 and spans 6
                        // - 2 = 4 columns, which is at most 5, so rowBilinear applies. For
                        // "minified row" with 200 pixels, u reaches 378.7, and 378 columns exceed
                        // 200, so plain bilinear applies.
                        const bool row = dv == 0 && (std::max(u, uLast) >> 32) - (std::min(u, uLast) >> 32) <= count;
                        // Counts mismatches and remembers the first index, so one failure line
                        // describes the whole run.
                        int wrong = 0;
                        int first = -1;
                        for (int i = 0; i < count; ++i) {
                            // Integer multiplication gives the same coordinate as adding du i
                            // times, so the reference needs no stepping of its own.
                            const int64_t pu = u + du * i, pv = v + dv * i;
                            uint32_t expected;
                            // Point sampling has a single reference; the row/general split only
                            // matters for linear filtering.
                            if (c.filter == FilterPoint)
                                expected = point(texture.view, pu, pv, au, av);
                            else if (row)
                                expected = rowBilinear(texture.view, pu, pv, au, av);
                            else
                                expected = bilinear(texture.view, pu, pv, au, av);
                            if (out[static_cast<size_t>(i)] != expected) {
                                ++wrong;
                                if (first < 0)
                                    first = i;
                            }
                        }
                        EXPECT_EQ(wrong, 0) << c.name << ", address " << au << "/" << av << ", texture " << shape
                                            << ", " << count << " pixels, first wrong at " << first;
                        EXPECT_EQ(out[static_cast<size_t>(count)], 0xDEADBEEFu) << c.name << ": wrote past the run";
                    }
                }
            }
        }
    }
}

namespace {

// Divides by 255, rounding to nearest, for products up to 255 * 255. For 32640: t = 32768, and
// (32768 + 128) >> 8 = 128. For 65025: t = 65153, and (65153 + 254) >> 8 = 255.
uint32_t rounded(uint32_t product)
{
    const uint32_t t = product + 128;
    return (t + (t >> 8)) >> 8;
}

// The alpha byte is blended like the colour channels. Under BlendNormal its result is a * a / 255
// plus the target alpha weighted by 255 - a. Every case stays within 0..255, so OR-ing the
// channels together never overlaps. Kinds not listed produce 0.
uint32_t blendOne(BlendKind kind, uint32_t s, uint32_t d)
{
    const uint32_t a = s >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sc = channelOf(s, shift), dc = channelOf(d, shift);
        uint32_t c = 0;
        switch (kind) {
        case BlendReplace: c = sc; break;
        case BlendNormal: c = rounded(sc * a + dc * (255 - a)); break;
        case BlendNormalMaxAlpha:
            // Only the alpha channel takes the larger of source and target alpha; the colours
            // blend as normal.
            c = shift == 24 ? std::max(a, dc) : rounded(sc * a + dc * (255 - a));
            break;
        // Additive scales the source by its alpha and saturates. Add ignores alpha altogether.
        case BlendAdditive: c = std::min(255u, rounded(sc * a) + dc); break;
        case BlendAdd: c = std::min(255u, sc + dc); break;
        case BlendMultiply: c = rounded(sc * dc); break;
        default: break;
        }
        out |= c << shift;
    }
    return out;
}

} // namespace

TEST_P(D3D9Spans, BlendingMatchesThePerPixelArithmetic)
{
    const BlendKind kinds[] = {BlendReplace, BlendNormal, BlendNormalMaxAlpha, BlendAdditive, BlendAdd, BlendMultiply};
    const char* names[] = {"replace", "normal", "normal, alpha max", "additive", "add", "multiply"};
    for (size_t k = 0; k < sizeof(kinds) / sizeof(kinds[0]); ++k) {
        for (uint32_t alphaOr : {0u, 0xFF000000u}) {
            for (int count : {1, 3, 4, 7, 8, 9, 15, 16, 17, 33, 255, static_cast<int>(SpanChunk)}) {
                // Sources clear, opaque and in between, in runs and alone,
                // so that whole vectors of each kind occur as well as mixes.
                std::vector<uint32_t> source(static_cast<size_t>(count)), target(static_cast<size_t>(count) + 1);
                for (int i = 0; i < count; ++i) {
                    const uint32_t r = nextRandom();
                    // Blocks of 8 pixels cycle through four groups: random alpha, all clear, all
                    // opaque, and a per-pixel mix of the three. For example, pixels 8-15 are all
                    // clear and 24-31 are mixed.
                    const int group = (i / 8) % 4;
                    uint32_t alpha = r >> 24;
                    if (group == 1 || (group == 3 && (r & 1)))
                        alpha = 0;
                    else if (group == 2 || (group == 3 && (r & 2)))
                        alpha = 255;
                    // The colour comes from a fresh draw, so it does not depend on the bits that
                    // chose the alpha.
                    source[static_cast<size_t>(i)] = (alpha << 24) | (nextRandom() & 0x00FFFFFFu);
                    target[static_cast<size_t>(i)] = nextRandom();
                }
                // The sentinel is copied into expected, and the compare loop includes index count,
                // so any write past the run counts as wrong.
                target[static_cast<size_t>(count)] = 0x12345678u;
                std::vector<uint32_t> expected(target);
                for (int i = 0; i < count; ++i) {
                    const uint32_t s = source[static_cast<size_t>(i)], d = target[static_cast<size_t>(i)];
                    // Under normal and additive blending, a clear source leaves the target bit for
                    // bit, without alphaOr. Every other result gets alphaOr OR-ed in.
                    const bool unchanged = (kinds[k] == BlendNormal || kinds[k] == BlendAdditive) && (s >> 24) == 0;
                    expected[static_cast<size_t>(i)] = unchanged ? d : (blendOne(kinds[k], s, d) | alphaOr);
                }
                BlendParams params{};
                params.kind = kinds[k];
                params.alphaOr = alphaOr;
                // The kind selects the function, and params carries the kind and the alphaOr
                // applied to written pixels.
                blendSpanFunction(kinds[k])(target.data(), source.data(), count, params);
                int wrong = 0;
                for (int i = 0; i <= count; ++i)
                    wrong += target[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)];
                EXPECT_EQ(wrong, 0) << names[k] << ", alphaOr " << alphaOr << ", " << count << " pixels";
            }
        }
    }
}

TEST_P(D3D9Spans, SamplingAndBlendingInOnePassMatchTheTwoPasses)
{
    // The one-pass loop is skipped as a whole when even clamp/clamp linear with normal blending
    // has none at this width.
    if (!sampleBlendSpanFunction(FilterLinear, AddressClamp, AddressClamp, BlendNormal))
        GTEST_SKIP() << "no one-pass loop at this vector width";
    // Wrap addressing on either axis, and additive blending, have no one-pass loop and must come
    // back null.
    EXPECT_EQ(sampleBlendSpanFunction(FilterLinear, AddressWrap, AddressClamp, BlendNormal), nullptr);
    EXPECT_EQ(sampleBlendSpanFunction(FilterPoint, AddressClamp, AddressWrap, BlendNormal), nullptr);
    EXPECT_EQ(sampleBlendSpanFunction(FilterLinear, AddressClamp, AddressClamp, BlendAdditive), nullptr);
    struct Case
    {
        const char* name;
        SampleFilter filter;
        double u, du, v, dv; // in texels
    };
    const Case cases[] = {
        {"rotated inside", FilterLinear, 3.3, 0.83, 2.1, 0.31},
        {"rotated from the clear texels out", FilterLinear, -8.3, 0.21, 3.1, 0.13},
        {"rotated over every edge", FilterLinear, -4.2, 0.61, 35.5, -0.52},
        {"steep, v changing most", FilterLinear, 20.1, 0.05, -3.3, 0.97},
        {"minified row over the right edge", FilterLinear, 0.6, 1.9, 4.25, 0.0},
        {"magnified row", FilterLinear, -1.3, 0.37, 5.8, 0.0},
        // Rows a texel per pixel at half-texel fractions: blended as they
        // are made inside the texture, sampled first at its edges.
        {"half-texel offset row", FilterLinear, 2.5, 1.0, 7.5, 0.0},
        {"half a column only", FilterLinear, 0.5, 1.0, 3.0, 0.0},
        {"half a row only", FilterLinear, 1.0, 1.0, 4.5, 0.0},
        {"half-texel row from before the left edge", FilterLinear, -6.5, 1.0, 2.5, 0.0},
        {"half-texel row past the right edge", FilterLinear, 20.5, 1.0, 1.0, 0.0},
        {"half-texel row below the last", FilterLinear, 1.5, 1.0, 40.5, 0.0},
        {"half-texel row above the first", FilterLinear, -1.5, 1.0, -0.5, 0.0},
        // Point samples a texel per pixel along a row: blended from the
        // texture's row where the run lies inside it.
        {"point row inside", FilterPoint, 0.0, 1.0, 5.0, 0.0},
        {"point row from before the left edge", FilterPoint, -5.0, 1.0, 2.0, 0.0},
        {"point row past the right edge", FilterPoint, 9.0, 1.0, 2.0, 0.0},
        {"point row below the last", FilterPoint, 1.0, 1.0, 50.0, 0.0},
        {"point row, fractions", FilterPoint, 2.7, 1.0, 3.9, 0.0},
        {"point, minified", FilterPoint, 0.2, 2.0, 1.0, 0.0},
        {"point, rotated", FilterPoint, 3.3, 0.83, 2.1, 0.31},
    };
    for (const Case& c : cases) {
        const SampleBlendSpanFunction fused = sampleBlendSpanFunction(c.filter, AddressClamp, AddressClamp, BlendNormal);
        // A missing point-filtered loop fails this case outright, since its one-pass run cannot be
        // checked.
        ASSERT_NE(fused, nullptr) << c.name;
        for (int shape = 0; shape < 4; ++shape) {
            // The last shape has pitch equal to width, so rows follow each other with no gap.
            const int sizes[4][3] = {{37, 33, 41}, {2, 2, 3}, {1, 3, 1}, {300, 4, 300}};
            // The last texture has no alpha: its texels come out opaque.
            Texture texture = makeTexture(sizes[shape][0], sizes[shape][1], sizes[shape][2],
                                          shape == 3 ? 0xFF000000u : 0u);
            // Clear, opaque and translucent texels in patches, so that
            // groups of each kind and mixes of them occur, and the left
            // third all clear, so that whole runs of clear samples do.
            const int pitch = sizes[shape][2];
            for (size_t i = 0; i < texture.pixels.size(); ++i) {
                // Tests columns against the pitch, so padding columns are never part of the clear
                // band. With width 37, columns 0-12 are clear since 12 * 3 = 36 < 37. With width
                // 2, only column 0 is.
                const bool left = static_cast<int>(i % static_cast<size_t>(pitch)) * 3 < sizes[shape][0];
                // Patches of five consecutive entries cycle clear, opaque, and left with their
                // random alpha.
                const uint32_t kind = left ? 0u : static_cast<uint32_t>(i / 5 % 3);
                uint32_t& p = texture.pixels[i];
                // Clear texels keep their colour bits; only the alpha byte is zeroed.
                p = kind == 0 ? p & 0x00FFFFFFu : (kind == 1 ? p | 0xFF000000u : p);
            }
            for (uint32_t targetAlphaOr : {0u, 0xFF000000u}) {
                BlendParams params{};
                params.kind = BlendNormal;
                params.alphaOr = targetAlphaOr;
                for (int count : {1, 3, 15, 16, 17, 31, 40, 200, static_cast<int>(SpanChunk)}) {
                    std::vector<uint32_t> target(static_cast<size_t>(count) + 1);
                    for (uint32_t& p : target)
                        p = nextRandom();
                    std::vector<uint32_t> expected(target), texelRun(static_cast<size_t>(count));
                    const int64_t u = texels(c.u), du = texels(c.du), v = texels(c.v), dv = texels(c.dv);
                    // The expected result is built in two passes, sampling into texelRun and then
                    // blending into a copy of the target. The one-pass loop must match it bit for
                    // bit, including the untouched slot past the run.
                    sampleSpanFunction(c.filter, AddressClamp, AddressClamp)(texelRun.data(), count, texture.view, u,
                                                                              du, v, dv);
                    blendSpanFunction(BlendNormal)(expected.data(), texelRun.data(), count, params);
                    fused(target.data(), count, texture.view, u, du, v, dv, params);
                    int wrong = 0;
                    for (int i = 0; i <= count; ++i)
                        wrong += target[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)];
                    EXPECT_EQ(wrong, 0) << c.name << ", texture " << shape << ", alphaOr " << targetAlphaOr << ", "
                                        << count << " pixels";
                }
            }
        }
    }
}

TEST_P(D3D9Spans, TextureStageMatchesThePerPixelArithmetic)
{
    const StageSource sources[] = {SourceDiffuse, SourceTexture, SourceModulate};
    for (StageSource color : sources) {
        for (StageSource alpha : sources) {
            for (int count : {1, 4, 7, 8, 16, 19, 33, static_cast<int>(SpanChunk)}) {
                std::vector<uint32_t> texelRun(static_cast<size_t>(count)), out(static_cast<size_t>(count) + 1, 7u);
                for (uint32_t& t : texelRun)
                    t = nextRandom();
                // Colours running down and up past the ends of 0-255, as
                // interpolation outside a triangle's corners may, and one
                // colour all along.
                const DiffuseRun runs[2] = {{(200ll << 16) + 12345, (17ll << 16), (255ll << 16), (128ll << 16) + 40000,
                                             -(3ll << 16) - 999, (2ll << 16) + 77, 0, -(1ll << 15)},
                                            {(32ll << 16), (250ll << 16) + 40000, (255ll << 16), (77ll << 16) - 3,
                                             0, 0, 0, 0}};
                for (const DiffuseRun& d : runs) {
                    combineSpanFunction(color, alpha)(out.data(), texelRun.data(), count, d);
                    int wrong = 0;
                    for (int i = 0; i < count; ++i) {
                        // Diffuse channels are 16.16 fixed point, rounded by adding 0x8000 and
                        // clamped to 0..255. A channel starting at 0 and stepping -(1 << 15) gives
                        // (-65536 + 32768) >> 16 = -1 at i = 2, clamped to 0.
                        auto at = [i](int64_t start, int64_t step) {
                            const int64_t c = (start + step * i + 0x8000) >> 16;
                            return static_cast<uint32_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
                        };
                        // Ordered blue, green, red, alpha, so index c matches the channel at shift
                        // c * 8.
                        const uint32_t diffuse[4] = {at(d.b, d.db), at(d.g, d.dg), at(d.r, d.dr), at(d.a, d.da)};
                        const uint32_t t = texelRun[static_cast<size_t>(i)];
                        uint32_t expected = 0;
                        for (int c = 0; c < 4; ++c) {
                            // Only the top byte uses the alpha source; the three colour bytes
                            // share the colour source.
                            const StageSource source = c == 3 ? alpha : color;
                            const uint32_t tc = channelOf(t, c * 8);
                            const uint32_t value = source == SourceDiffuse   ? diffuse[c]
                                                   : source == SourceTexture ? tc
                                                                             : mul255(tc, diffuse[c]);
                            expected |= value << (c * 8);
                        }
                        wrong += out[static_cast<size_t>(i)] != expected;
                    }
                    EXPECT_EQ(wrong, 0) << "colour " << color << ", alpha " << alpha << ", " << count << " pixels"
                                        << (d.dr == 0 ? ", one colour" : "");
                    // out is reused across both runs and every source pair, so only its last slot
                    // still holds the 7 it started with, unless the run overran.
                    EXPECT_EQ(out[static_cast<size_t>(count)], 7u);
                }
            }
        }
    }
}
