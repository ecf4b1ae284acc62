/*
 * Collects draw calls into slices of the renderer's shared vertex and index buffers and submits
 * them at end. begin pushes the context onto a process-wide stack and locks the buffers with
 * discard only when it is the first. Drawing transforms and clips a quad; allocateSlice then
 * reserves room and emitPolygon writes vertices and fan indices. end unlocks the buffers and
 * flushes the slices to the target, merging runs that fit together, then relocks without discard
 * while an outer context is still active. The matrix, colour and clip stacks each keep the
 * accumulated value on top, so drawing reads only the last entry.
 */
#include "engine/media/Graphics.h"

#include <cmath>
#include <cstring>

#include "engine/media/BufferD3D.h"
#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/IndexBufferD3D.h"
#include "engine/media/Renderer.h"
#include "engine/media/VertexBufferD3D.h"

namespace Kb2 {

namespace {

// Texture rectangles within this distance of the full 0..1 range, without flips, leave the quad's
// coordinates unchanged.
const float kTolerance = 0.001f;

// The vertex layout of the shared buffer.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
// emitPolygon and drawUntexturedPolygon step through the locked buffer with this 24-byte stride.
static_assert(sizeof(Vertex) == 24, "a vertex is 24 bytes");

// The contexts between begin and end, innermost last.
KbVector<Graphics*>& activeStack()
{
    // Shared by every Graphics. Whether it is empty decides whether begin locks and whether end
    // relocks the shared buffers.
    static KbVector<Graphics*> stack;
    return stack;
}

Color multiplied(const Color& a, const Color& b)
{
    // Component-wise product, with alpha as the first constructor argument.
    Color c(a.a * b.a, a.r * b.r, a.g * b.g, a.b * b.b);
    c.stale = true;
    return c;
}

} // namespace

Graphics::Graphics(iRenderTarget* drawTarget)
    : target(drawTarget),
      viewport{0.0f, 0.0f, 0.0f, 0.0f},
      quad(0.0f, 0.0f, 0.0f, 0.0f),
      slicesUsed(0),
      active(false),
      position(0.0f, 0.0f),
      spare(false)
{
    // Without a target, the renderer's default target is used if a renderer exists. Slices start
    // at INITIAL_SLICES entries and grow by SLICE_GROWTH.
    if (!target) {
        Renderer* renderer = Renderer::getInstance();
        target = renderer ? renderer->defaultTarget : nullptr;
    }
    slices.resize(INITIAL_SLICES);
}

Graphics::~Graphics()
{
    // A context destroyed while active leaves the stack, so later begin and end calls do not see
    // it. Its buffers are not unlocked here.
    if (active) {
        KbVector<Graphics*>& stack = activeStack();
        stack.remove(this);
    }
}

Interface* Graphics::getInterface(const ClassInfo* interfaceRecord)
{
    // Only GraphicsSettings is exposed; any other interface record gives null.
    if (interfaceRecord == &GraphicsSettings::classInfo())
        return static_cast<GraphicsSettings*>(this);
    return nullptr;
}

void Graphics::copyFrom(const GraphicsSettings& other)
{
    GraphicsSettings::copyFrom(other);
    position = Point_t<float>(other.positionX(), other.positionY());
    spare = false;
}

void Graphics::reset()
{
    GraphicsSettings::reset();
    position = Point_t<float>(0.0f, 0.0f);
    spare = false;
}

bool Graphics::applyTo(Matrix3x3& m)
{
    // m becomes the top of the matrix stack, already the product of all pushed matrices, and then
    // the settings apply their own transform to it. The result says whether m was written; with
    // nothing pushed and no setting change, the caller's m is untouched.
    bool changed = false;
    if (!matrices.empty()) {
        m = matrices.back();
        changed = true;
    }
    if (GraphicsSettings::applyTo(m))
        changed = true;
    return changed;
}

// ---------------------------------------------------------------------------
// Stacks.

void Graphics::pushMatrix(const Matrix3x3& m)
{
    // Each entry stores the product of the previous top and m, so popMatrix only drops the last
    // entry.
    if (matrices.empty()) {
        matrices.pushBack(m);
    } else {
        Matrix3x3 product;
        Matrix3x3::multiply(product, matrices.back(), m);
        matrices.pushBack(product);
    }
}

void Graphics::popMatrix()
{
    if (!matrices.empty())
        matrices.erase(matrices.end() - 1);
}

void Graphics::pushColor(const Color& c)
{
    // Entries store the running product, so pushing alpha 0.5 twice leaves 0.25 on top.
    Color entry = colors.empty() ? c : multiplied(colors.back(), c);
    entry.stale = true;
    colors.pushBack(entry);
}

void Graphics::pushAlpha(float alpha)
{
    Color entry = colors.empty() ? Color() : colors.back();
    entry.a = colors.empty() ? alpha : entry.a * alpha;
    entry.stale = true;
    colors.pushBack(entry);
}

void Graphics::pushColorRgb(float r, float g, float b)
{
    // The first entry takes alpha 1 and the given RGB. Later entries multiply only RGB and keep
    // the alpha.
    Color entry = colors.empty() ? Color(1.0f, r, g, b) : colors.back();
    if (!colors.empty()) {
        entry.r *= r;
        entry.g *= g;
        entry.b *= b;
    }
    entry.stale = true;
    colors.pushBack(entry);
}

void Graphics::popColor()
{
    if (!colors.empty())
        colors.erase(colors.end() - 1);
}

void Graphics::pushClip(const PolygonF& p)
{
    // The polygon is moved into world space with the current matrix before it is compared with the
    // top clip.
    PolygonF copy(p);
    if (!matrices.empty())
        copy.transform(matrices.back());
    if (clips.empty()) {
        clips.pushBack(copy);
        return;
    }
    PolygonF& top = clips.back();
    // INSIDE keeps the new polygon, CLIP_INSIDE repeats the old top, OVERLAP stores their
    // intersection, and any other result pushes an empty polygon, so nested clips never grow.
    switch (PolygonF::classify(top, copy)) {
    case PolygonF::INSIDE:
        clips.pushBack(copy);
        break;
    case PolygonF::CLIP_INSIDE:
        clips.pushBack(top);
        break;
    case PolygonF::OVERLAP: {
        PolygonF out;
        PolygonF::intersect(top, copy, out, 0);
        clips.pushBack(out);
        break;
    }
    default:
        clips.pushBack(PolygonF());
        break;
    }
}

void Graphics::popClip()
{
    if (!clips.empty())
        clips.erase(clips.end() - 1);
}

Color Graphics::currentColor() const
{
    // The settings' colour times the top of the colour stack.
    Color c = colors.empty() ? color() : multiplied(color(), colors.back());
    c.stale = true;
    return c;
}

// ---------------------------------------------------------------------------
// Drawing.

bool Graphics::clipQuad(PolygonF*& result, PolygonF& scratch, uint32_t fields)
{
    // result points at quad, or at scratch when clipping changes it. fields selects which point
    // attributes the intersection or the remap carries. The function returns false only in the
    // default classification case, and then nothing is drawn.
    result = &quad;
    if (clips.empty())
        return true;
    PolygonF& top = clips.back();
    switch (PolygonF::classify(top, quad)) {
    case PolygonF::INSIDE:
        return true;
    case PolygonF::OVERLAP:
        PolygonF::intersect(top, quad, scratch, fields);
        result = &scratch;
        return true;
    case PolygonF::CLIP_INSIDE:
        scratch = top;
        scratch.mapTextureFrom(quad, fields);
        result = &scratch;
        return true;
    default:
        return false;
    }
}

void Graphics::draw()
{
    if (untextured()) {
        drawUntexturedFill();
        return;
    }
    const Color c = currentColor();
    ImageFrame* currentFrame = frame();
    // Nothing is drawn for a fully transparent colour, a missing clip polygon or a missing frame.
    if (c.a == 0.0f || !clipPolygon() || !currentFrame)
        return;
    getWorldClip(quad);
    const PolygonF::Rect& box = quad.getBounds();
    PolygonF::Rect view;
    view.x = viewport[0];
    view.y = viewport[1];
    view.width = viewport[2];
    view.height = viewport[3];
    // Quads whose world bounds miss the viewport are dropped before any buffer space is reserved.
    if (!view.overlaps(box.x, box.y, box.width, box.height))
        return;
    // The quad's texture coordinates: the frame's rectangle in its image,
    // scaled to the part of the texture the image uses.
    ImageData* data = currentFrame->imageData.get();
    if (data) {
        const float uLeft = currentFrame->u * data->uScale;
        const float vTop = currentFrame->v * data->vScale;
        const float uWidth = currentFrame->du * data->uScale;
        const float vHeight = currentFrame->dv * data->vScale;
        const bool flipH = (flags() & FLIP_HORIZONTAL) != 0;
        const bool flipV = (flags() & FLIP_VERTICAL) != 0;
        // setTextureRect is skipped when the frame already spans the whole texture without flips.
        if (flipH || flipV || std::fabs(uLeft) > kTolerance || std::fabs(vTop) > kTolerance ||
            std::fabs(uWidth - 1.0f) > kTolerance || std::fabs(vHeight - 1.0f) > kTolerance)
            quad.setTextureRect(uLeft, vTop, uWidth, vHeight, flipH, flipV);
    }
    quad.multiplyColor(c);
    bool alphaBlend;
    const int32_t mode = blendMode();
    // Blend mode 5 blends only for a translucent colour. Modes 0 and 4 also blend when the image
    // has alpha, and other modes follow blend().
    if (mode == 5)
        alphaBlend = c.a < 1.0f;
    else if (mode == 0 || mode == 4)
        alphaBlend = (data && data->hasAlpha) || c.a < 1.0f;
    else
        alphaBlend = blend() || c.a < 1.0f;
    PolygonF* shape = nullptr;
    if (!clipQuad(shape, m_clipped, PolygonPointF::TEXTURED_FIELDS))
        return;
    emitPolygon(*shape, data, alphaBlend);
}

void Graphics::drawUntexturedFill()
{
    PolygonF* outline = clipPolygon();
    // Fewer than three outline points draw nothing.
    if (!outline || outline->size() <= 2)
        return;
    getWorldClip(quad);
    const Color c = currentColor();
    quad.multiplyColor(c);
    const int32_t mode = blendMode();
    const bool alphaBlend = (mode == 0 || mode == 4 || mode == 5) ? c.a < 1.0f : (blend() || c.a < 1.0f);
    PolygonF* shape = nullptr;
    if (!clipQuad(shape, m_clipped, PolygonPointF::COLOR_FIELDS))
        return;
    emitPolygon(*shape, nullptr, alphaBlend);
}

void Graphics::drawRect(float x, float y, float width, float height)
{
    // Draws a solid rectangle in the current colour, transformed by applyTo and clipped like other
    // draws. It always alpha-blends and skips the viewport test.
    quad.setRect(x, y, width, height);
    Matrix3x3 m;
    if (applyTo(m))
        quad.transform(m);
    quad.setColor(currentColor());
    PolygonF* shape = nullptr;
    if (!clipQuad(shape, m_clipped, PolygonPointF::COLOR_FIELDS))
        return;
    emitPolygon(*shape, nullptr, true);
}

void Graphics::drawUntexturedPolygon()
{
    PolygonF* outline = clipPolygon();
    if (!outline || outline->size() <= 2)
        return;
    getWorldClip(quad);
    quad.insetOutline();
    const uint32_t n = static_cast<uint32_t>(quad.size());
    // The outline is drawn as a line strip of n+1 vertices, with the first point repeated at the
    // end (i % n) to close the loop. No index buffer is used.
    VertexBufferSlice* slice = allocateSlice(n + 1, 0);
    if (!slice)
        return;
    slice->type = VertexBufferSlice::LINES;
    slice->variant = VertexBufferSlice::STRIP;
    slice->texture = nullptr;
    slice->blendMode = blendMode();
    slice->alphaBlend = true;
    const uint32_t packed = currentColor().packed();
    Vertex* out = static_cast<Vertex*>(slice->vertexBuffer->lockedData()) + slice->firstVertex;
    for (uint32_t i = 0; i <= n; ++i) {
        const PolygonPointF& p = quad.points[static_cast<int32_t>(i % n)];
        out[i].x = p.x;
        out[i].y = p.y;
        out[i].z = 0.0f;
        out[i].color = packed;
        out[i].u = 0.0f;
        out[i].v = 0.0f;
    }
    if (Renderer* renderer = Renderer::getInstance())
        renderer->sliceWritten(*slice, 0);
}

void Graphics::emitPolygon(PolygonF& polygon, ImageData* texture, bool alphaBlend)
{
    // Writes the polygon as a fan: n vertices and 3(n−2) indices, so a quad gives 4 vertices and 6
    // indices.
    const int32_t n = polygon.size();
    if (n <= 2)
        return;
    const uint32_t indexCount = 3u * static_cast<uint32_t>(n - 2);
    VertexBufferSlice* slice = allocateSlice(static_cast<uint32_t>(n), indexCount);
    if (!slice || !slice->indexBuffer)
        return;
    slice->type = VertexBufferSlice::TRIANGLES;
    slice->variant = VertexBufferSlice::LIST;
    slice->texture = texture;
    slice->blendMode = blendMode();
    slice->alphaBlend = alphaBlend;
    Vertex* out = static_cast<Vertex*>(slice->vertexBuffer->lockedData()) + slice->firstVertex;
    for (int32_t i = 0; i < n; ++i) {
        const PolygonPointF& p = polygon.points[i];
        out[i].x = p.x - 0.5f;
        out[i].y = p.y - 0.5f;
        out[i].z = 0.0f;
        out[i].color = p.color.packed();
        out[i].u = p.u;
        out[i].v = p.v;
    }
    Renderer* renderer = Renderer::getInstance();
    if (renderer)
        renderer->sliceWritten(*slice, 0);
    // After a device loss the vertices are written but the indices are not.
    if (renderer && renderer->isDeviceLost())
        return;
    // The polygon as a fan, written as a list: (0,1,2), (0,2,3), ...
    uint16_t* indices = static_cast<uint16_t*>(slice->indexBuffer->lockedData()) + slice->firstIndex;
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint32_t k = i % 3;
        // Index i belongs to triangle t = i/3. k 0 gives vertex 0, and k 1 or 2 gives t+k, all
        // offset by firstVertex; for example, i 4 gives firstVertex+2, the middle of (0,2,3).
        indices[i] = static_cast<uint16_t>(slice->firstVertex + (k == 0 ? 0 : k + i / 3));
    }
}

void Graphics::beginBatch()
{
    // Records a CLEAR slice holding the current colour at the buffer's current fill point. It
    // reserves no vertices and is skipped when the renderer has no vertex buffer.
    if (slicesUsed >= static_cast<uint32_t>(slices.size()))
        slices.resize(slices.size() + SLICE_GROWTH);
    Renderer* renderer = Renderer::getInstance();
    VertexBufferD3D* vertices = renderer ? renderer->vertexBuffer.get() : nullptr;
    if (!vertices || vertices->used > vertices->capacity)
        return;
    VertexBufferSlice& slice = slices[static_cast<int32_t>(slicesUsed)];
    slice.reset();
    slice.type = VertexBufferSlice::CLEAR;
    slice.color = currentColor();
    slice.firstVertex = vertices->used;
    slice.vertexBuffer = vertices;
    ++slicesUsed;
}

VertexBufferSlice* Graphics::allocateSlice(uint32_t vertexCount, uint32_t indexCount)
{
    // Reserves space at the end of the locked shared buffers and records it in the next slice. It
    // returns null without using any space when a needed buffer is missing, unlocked or too full.
    if (slicesUsed >= static_cast<uint32_t>(slices.size()))
        slices.resize(slices.size() + SLICE_GROWTH);
    VertexBufferSlice& slice = slices[static_cast<int32_t>(slicesUsed)];
    slice.reset();
    Renderer* renderer = Renderer::getInstance();
    VertexBufferD3D* vertices = renderer ? renderer->vertexBuffer.get() : nullptr;
    IndexBufferD3D* indices = renderer ? renderer->indexBuffer.get() : nullptr;
    if (vertexCount > 0 && !(vertices && vertices->isLocked() && vertices->lockedData()))
        return nullptr;
    if (indexCount > 0 && !(indices && indices->locked && indices->lockedData()))
        return nullptr;
    // The sums are taken in 64 bits, so a huge count cannot wrap past the capacity check. Vertices
    // may fill the buffer exactly, while indices must leave at least one slot free.
    if (vertices && static_cast<uint64_t>(vertices->used) + vertexCount > vertices->capacity)
        return nullptr;
    if (indexCount > 0 && static_cast<uint64_t>(indices->used) + indexCount >= indices->capacity)
        return nullptr;
    if (!vertices)
        return nullptr;
    slice.firstVertex = vertices->used;
    slice.vertexCount = vertexCount;
    slice.vertexBuffer = vertices;
    vertices->used += vertexCount;
    if (indexCount > 0) {
        slice.firstIndex = indices->used;
        slice.indexCount = indexCount;
        slice.indexBuffer = indices;
        indices->used += indexCount;
    }
    ++slicesUsed;
    return &slice;
}

void Graphics::flush()
{
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return;
    // Walks the slices in order and merges each run into one drawBatch call. For example, vertices
    // 0–3 and 4–7 with indices 0–5 and 6–11 become one batch of 8 vertices and 12 indices. Strips
    // never merge, and CLEAR slices merge only on equal colour.
    uint32_t i = 0;
    while (i < slicesUsed) {
        VertexBufferSlice merged = slices[static_cast<int32_t>(i)];
        uint32_t j = i + 1;
        for (; j < slicesUsed; ++j) {
            const VertexBufferSlice& next = slices[static_cast<int32_t>(j)];
            if (next.vertexBuffer != merged.vertexBuffer || next.indexBuffer != merged.indexBuffer ||
                next.type != merged.type)
                break;
            if (merged.type == VertexBufferSlice::CLEAR) {
                if (next.color != merged.color)
                    break;
            } else if (next.texture != merged.texture || next.blendMode != merged.blendMode ||
                       next.alphaBlend != merged.alphaBlend || merged.variant != VertexBufferSlice::LIST ||
                       next.variant != VertexBufferSlice::LIST ||
                       next.firstVertex != merged.firstVertex + merged.vertexCount ||
                       next.firstIndex != merged.firstIndex + merged.indexCount) {
                // Only runs that follow each other in the buffers join (a
                // nested context may have written between them).
                break;
            }
            merged.vertexCount += next.vertexCount;
            merged.indexCount += next.indexCount;
        }
        renderer->drawBatch(merged);
        i = j;
    }
}

// ---------------------------------------------------------------------------
// Begin and end.

void Graphics::lockSharedBuffers(bool discard)
{
    // Locks the vertex buffer, then the index buffer. If the index lock fails, the vertex buffer
    // is unlocked again so both end in the same state, and any failure marks the device lost.
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return;
    bool ok = renderer->vertexBuffer && renderer->indexBuffer;
    if (ok)
        ok = renderer->vertexBuffer->lock(discard);
    if (ok && !renderer->indexBuffer->lock(discard)) {
        renderer->vertexBuffer->unlock();
        ok = false;
    }
    if (!ok)
        renderer->markDeviceLost();
}

void Graphics::unlockSharedBuffers()
{
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return;
    // An index buffer that was not locked also counts as a failure and marks the device lost.
    bool ok = true;
    if (renderer->vertexBuffer && renderer->vertexBuffer->isLocked())
        ok = renderer->vertexBuffer->unlock() && ok;
    if (renderer->indexBuffer && renderer->indexBuffer->locked)
        ok = renderer->indexBuffer->unlock() && ok;
    else
        ok = false;
    if (!ok)
        renderer->markDeviceLost();
}

bool Graphics::begin()
{
    active = true;
    KbVector<Graphics*>& stack = activeStack();
    // Only the outermost begin locks with discard; nested contexts keep writing into the already
    // locked buffers. begin always returns true.
    if (stack.empty())
        lockSharedBuffers(true);
    slicesUsed = 0;
    stack.pushBack(this);
    if (target) {
        const Point_t<int> offset = target->targetOffset();
        // The viewport is the target's rectangle shifted by minus its offset, and it is all zero
        // without a target.
        viewport[0] = static_cast<float>(-offset.x);
        viewport[1] = static_cast<float>(-offset.y);
        viewport[2] = static_cast<float>(target->targetWidth());
        viewport[3] = static_cast<float>(target->targetHeight());
    } else {
        viewport[0] = viewport[1] = viewport[2] = viewport[3] = 0.0f;
    }
    return true;
}

bool Graphics::end()
{
    active = false;
    Renderer* renderer = Renderer::getInstance();
    // Buffers are unlocked before flushing so the renderer can draw from them. endDraw runs only
    // after endScene succeeds.
    unlockSharedBuffers();
    bool result = false;
    if (renderer && slicesUsed > 0 && target && target->isReady()) {
        renderer->setRenderTarget(target);
        renderer->beginScene();
        target->beginDraw();
        flush();
        result = renderer->endScene();
        if (result)
            target->endDraw();
    }
    // slicesUsed is reset even when nothing was flushed, so those slices are dropped.
    slicesUsed = 0;
    KbVector<Graphics*>& stack = activeStack();
    stack.remove(this);
    // The last context restores the default target. Otherwise the buffers are relocked without
    // discard so the outer context keeps what it has written.
    if (stack.empty()) {
        if (renderer && renderer->defaultTarget)
            renderer->setRenderTarget(renderer->defaultTarget);
    } else {
        lockSharedBuffers(false);
    }
    return result;
}

} // namespace Kb2
