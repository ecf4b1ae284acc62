/*
 * Builds and draws a particle fountain from a parsed description. load turns the description's
 * texture size and shape into a white bitmap shaped by its alpha, uploads it as a texture and
 * allocates a vertex buffer of four vertices per particle. render then recomputes every particle's
 * position, size and colour from the time alone, writes one quad each and draws them with the
 * description's blend pair. Each particle's direction and speed come from hashing the seed, its
 * index and its birth count, so the same time gives the same picture. close releases both device
 * objects, and load calls it first so that loading again replaces them.
 */
#include "platform/ember/EmberEffect.h"

#include <cmath>
#include <vector>

using EmberParticles::EmberGraphics::CBitmap;
using EmberParticles::EmberGraphics::IDevice;
using EmberParticles::EmberGraphics::ParticleVertex;

namespace {

// A well-mixed 32-bit value of the three inputs.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c)
{
    // Each input is offset and multiplied by its own constant before the three are combined, so
    // swapping inputs changes the result. The shift and multiply rounds that follow spread every
    // input bit over the whole value.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float unit(uint32_t value)
{
    // Keeps the top 24 bits, which a float holds exactly, and scales them into [0, 1). For
    // example, 0xFFFFFFFF gives (2^24 - 1) / 2^24, which is just under 1 and never 1 itself.
    return static_cast<float>(value >> 8) / static_cast<float>(1u << 24);
}

uint32_t lerpColor(uint32_t from, uint32_t to, float t)
{
    uint32_t out = 0;
    // Blends each of the four bytes on its own, alpha included. For from 0x00, to 0xFF and t =
    // 0.5, a channel gives 127.5, which rounds to 128; the clamp keeps a t outside 0..1 from
    // spilling into the next byte.
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((from >> shift) & 0xFFu);
        const float b = static_cast<float>((to >> shift) & 0xFFu);
        const long channel = std::lround(a + (b - a) * t);
        out |= static_cast<uint32_t>(channel < 0 ? 0 : (channel > 255 ? 255 : channel)) << shift;
    }
    return out;
}

// White pixels whose alpha gives the shape.
std::vector<uint32_t> makePixels(int32_t size, int32_t shape)
{
    std::vector<uint32_t> pixels(static_cast<std::size_t>(size) * size);
    const float radius = static_cast<float>(size) / 2.0f;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // Distances are measured from pixel centres and divided by the radius, so d is 1 on
            // the inscribed circle. For size 2, pixel (0, 0) has d = 0.707 and a soft alpha of
            // (0.293)^2 * 255, which rounds to 22.
            const float dx = static_cast<float>(x) + 0.5f - radius;
            const float dy = static_cast<float>(y) + 0.5f - radius;
            const float d = std::sqrt(dx * dx + dy * dy) / radius;
            float alpha = 1.0f;
            // Any shape other than soft and disc keeps alpha 1 and fills the whole texture.
            if (shape == EmberEffectDescription::SHAPE_SOFT)
                alpha = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
            else if (shape == EmberEffectDescription::SHAPE_DISC)
                alpha = d >= 1.0f ? 0.0f : 1.0f;
            const uint32_t a = static_cast<uint32_t>(std::lround(alpha * 255.0f));
            pixels[static_cast<std::size_t>(y) * size + x] = (a << 24) | 0x00FFFFFFu;
        }
    }
    return pixels;
}

} // namespace

EmberEffect::EmberEffect(const EmberEffectDescription& description, std::shared_ptr<IDevice*> device)
    : m_description(description), m_device(std::move(device)), m_texture(nullptr), m_vertices(nullptr)
{
}

EmberEffect::~EmberEffect()
{
    close();
}

int32_t EmberEffect::load()
{
    IDevice* target = device();
    if (!target)
        return -1;
    // Releases any texture and vertex buffer from an earlier load, so calling load again replaces
    // them instead of leaking them.
    close();
    std::vector<uint32_t> pixels = makePixels(m_description.textureSize, m_description.shape);
    CBitmap* bitmap = nullptr;
    target->createBitmap(&bitmap, pixels.data(), m_description.textureSize, m_description.textureSize, 0);
    if (!bitmap)
        return -1;
    const bool textured = target->createTexture(&m_texture, bitmap);
    // The bitmap is freed whether or not the texture was made from it. A failed texture or vertex
    // buffer goes through close, so no half-loaded pair remains.
    delete bitmap;
    if (!textured || !target->createVertexBuffer(&m_vertices, static_cast<uint32_t>(m_description.particles) * 4,
                                                 sizeof(ParticleVertex))) {
        close();
        return -1;
    }
    return 0;
}

void EmberEffect::close()
{
    // Both pointers are reset after delete, so a later close from load or the destructor deletes
    // nothing twice.
    delete m_vertices;
    m_vertices = nullptr;
    delete m_texture;
    m_texture = nullptr;
}

void EmberEffect::writeQuad(ParticleVertex* out, float centerX, float centerY, float size, uint32_t color)
{
    const float h = size / 2.0f;
    const float xs[4] = {centerX - h, centerX + h, centerX + h, centerX - h};
    const float ys[4] = {centerY - h, centerY - h, centerY + h, centerY + h};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        out[i].x = xs[i];
        out[i].y = ys[i];
        out[i].unused[0] = 0;
        out[i].unused[1] = 0;
        out[i].color = color;
        out[i].u = us[i];
        out[i].v = vs[i];
    }
}

bool EmberEffect::render(float x, float y, uint32_t timeMs)
{
    IDevice* target = device();
    // Without a device, a loaded vertex buffer or a successful lock, nothing is drawn and false is
    // returned.
    if (!target || !m_vertices || !m_vertices->lock())
        return false;
    ParticleVertex* out = static_cast<ParticleVertex*>(m_vertices->data());
    const EmberEffectDescription& d = m_description;
    const uint64_t lifetime = d.lifetimeMs;
    const float degrees = 3.14159265f / 180.0f;
    for (int32_t i = 0; i < d.particles; ++i) {
        // Particle i is born i / particles of a lifetime after the start and
        // again every lifetime; each birth draws its own direction and speed.
        const uint64_t shifted = timeMs + lifetime - (lifetime * static_cast<uint64_t>(i)) / d.particles;
        const uint32_t birth = static_cast<uint32_t>(shifted / lifetime);
        // Age is in seconds, so speeds are per second and gravity is per second squared. t runs
        // from 0 to 1 over the lifetime and drives size and colour.
        const float age = static_cast<float>(shifted % lifetime) / 1000.0f;
        const float t = static_cast<float>(shifted % lifetime) / static_cast<float>(lifetime);
        const uint32_t r = mix(d.seed, static_cast<uint32_t>(i), birth);
        const float angle = (d.angleMin + (d.angleMax - d.angleMin) * unit(r)) * degrees;
        // Mixing r again gives the speed a draw separate from the angle's.
        const float speed = d.speedMin + (d.speedMax - d.speedMin) * unit(mix(r, 1, 2));
        const float px = x + std::cos(angle) * speed * age + 0.5f * d.gravityX * age * age;
        const float py = y + std::sin(angle) * speed * age + 0.5f * d.gravityY * age * age;
        writeQuad(out + 4 * i, px, py, d.sizeStart + (d.sizeEnd - d.sizeStart) * t,
                  lerpColor(d.colorStart, d.colorEnd, t));
    }
    m_vertices->unlock();
    // Blending stays off only for the opaque pair (one, zero).
    const bool opaque = d.blendSource == EmberParticles::EmberGraphics::BLEND_ONE &&
                        d.blendDestination == EmberParticles::EmberGraphics::BLEND_ZERO;
    target->setState(EmberParticles::EmberGraphics::STATE_BLEND, opaque ? 0 : 1);
    target->setBlend(d.blendSource, d.blendDestination);
    target->setTexture(m_texture);
    // The quad count matches the buffer size that load asked for, since the description is set
    // only at construction.
    return target->drawQuads(m_vertices, static_cast<uint32_t>(d.particles)) != 0;
}
