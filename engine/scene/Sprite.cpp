/*
 * Implements the drawable node whose size is the bounding box of its clip polygon and whose anchor
 * and pivot points are resolved against that size. Each constructor runs the installed
 * iSpriteSetUp last, which reads keys or a script table and gives the script class. Image and
 * frame changes go from setImage through setFrame to setFrameImage, which, with auto-size on,
 * calls autoSizeToFrame to make the clip the frame's rectangle. Position, size and anchor changes
 * call markDirty, and the matrices are rebuilt on demand by updateMatrices. The anchor shifts the
 * sprite's own space: local points are pixels from the frame's top-left corner.
 */
#include "engine/scene/Sprite.h"

#include <cstdio>

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageFrame.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/iSpriteSetUp.h"

namespace Kb2 {

// The base node reads its keys before the set-up runs, so the set-up's setters act on a node that
// already has them. Without an installed set-up the sprite keeps its defaults and no set-up call
// is made.
Sprite::Sprite(const PropertyNode* properties)
    : GameNode(properties), m_frameIndex(0), m_tooltip(nullptr), m_autoSize(true)
{
    if (iSpriteSetUp* setUp = iSpriteSetUp::installed())
        setUp->applyProperties(*this, properties);
}

Sprite::Sprite(float x, float y, Image* image)
    : GameNode(std::string()), m_frameIndex(0), m_tooltip(nullptr), m_autoSize(true)
{
    setPosition(x, y);
    // m_autoSize is already true here, so an image with frames also gives the sprite the first
    // frame's size and resolves the anchor against it.
    setImage(image);
    // No keys to read: the set-up gives the sprite its script class.
    if (iSpriteSetUp* setUp = iSpriteSetUp::installed())
        setUp->applyProperties(*this, nullptr);
}

Sprite::Sprite(float x, float y, float width, float height)
    : GameNode(std::string()), m_frameIndex(0), m_tooltip(nullptr), m_autoSize(true)
{
    setPosition(x, y);
    // If neither side is positive, setSize drops the clip polygon, and width() and height() then
    // report 0.
    setSize(width, height);
    if (iSpriteSetUp* setUp = iSpriteSetUp::installed())
        setUp->applyProperties(*this, nullptr);
}

// The index may be relative to the stack top; turning it into an absolute index is left to the
// set-up.
Sprite::Sprite(lua_State* L, int32_t index)
    : GameNode(std::string()), m_frameIndex(0), m_tooltip(nullptr), m_autoSize(true)
{
    if (iSpriteSetUp* setUp = iSpriteSetUp::installed())
        setUp->applyTable(*this, L, index);
}

// m_image and m_subtreeClip are SmartPtr copies, so both sprites share them, while the tooltip is
// a new string that each sprite deletes on its own. m_command starts empty and auto-size is set to
// true instead of being copied.
Sprite::Sprite(const Sprite& other)
    : GameNode(other),
      GraphicsSettings(other),
      iRenderable(),
      iClippable(),
      iSpriteFrames(),
      m_frameIndex(other.m_frameIndex),
      m_image(other.m_image),
      m_subtreeClip(other.m_subtreeClip),
      m_tooltip(other.m_tooltip ? new UTF8String(*other.m_tooltip) : nullptr),
      m_autoSize(true)
{
    // The set-up runs with no properties, so only the class it gives is added to the copied state.
    if (iSpriteSetUp* setUp = iSpriteSetUp::installed())
        setUp->applyProperties(*this, nullptr);
}

Sprite::~Sprite()
{
    // The sprite owns m_tooltip, which is allocated in setTooltip or in the copy constructor.
    delete m_tooltip;
}

BaseObject* Sprite::create(AbstractProperty* description)
{
    return new Sprite(asNode(description));
}

std::string Sprite::describe() const
{
    char position[64];
    // The text is cut to fit the 64-byte buffer. For example, x = 12 and y = -4.5 give "(12.0,
    // -4.5) ".
    std::snprintf(position, sizeof(position), "(%.1f, %.1f) ", static_cast<double>(x()), static_cast<double>(y()));
    return GameNode::describe() + position;
}

Interface* Sprite::getInterface(const ClassInfo* interfaceRecord)
{
    // Because of multiple inheritance, each static_cast adjusts the pointer to that base's
    // subobject. Only these three records are answered and any other record gives null.
    if (interfaceRecord == &GraphicsSettings::classInfo())
        return static_cast<GraphicsSettings*>(this);
    if (interfaceRecord == &iRenderable::classInfo())
        return static_cast<iRenderable*>(this);
    if (interfaceRecord == &iClippable::classInfo())
        return static_cast<iClippable*>(this);
    return nullptr;
}

void Sprite::setX(float x)
{
    // An equal value returns early so a no-op set does not mark the matrices dirty.
    if (x == this->x())
        return;
    GameNode::setX(x);
    markDirty();
}

void Sprite::setY(float y)
{
    if (y == this->y())
        return;
    GameNode::setY(y);
    markDirty();
}

Point_t<float> Sprite::worldToLocal(float x, float y) const
{
    const Point_t<float> p = GameNode::worldToLocal(x, y);
    // With an anchor of (16, 8), a world point that the node maps to (0, 0), which is the sprite's
    // position, comes back as (16, 8).
    return Point_t<float>(p.x + anchorPoint().x, p.y + anchorPoint().y);
}

Point_t<float> Sprite::localToWorld(float x, float y) const
{
    return GameNode::localToWorld(x - anchorPoint().x, y - anchorPoint().y);
}

// The matrices are a cache of the settings: refreshing them does not change
// the sprite.
void Sprite::inverseLocalTransform(Matrix3x3& m) const
{
    // updateMatrices is non-const because it refreshes the cache, hence the const_cast.
    const_cast<Sprite*>(this)->updateMatrices();
    m = inverseMatrix();
}

void Sprite::localTransform(Matrix3x3& m) const
{
    const_cast<Sprite*>(this)->updateMatrices();
    m = localMatrix();
}

GameNode::Bounds Sprite::bounds(const Matrix3x3& m) const
{
    PolygonF* clip = clipPolygon();
    if (!clip)
        return GameNode::bounds(m);
    // The copy is transformed so that the clip polygon itself stays in the sprite's own pixels.
    PolygonF box(*clip);
    // The drawn quad: the sprite's transform and its anchor and frame
    // offsets, as the drawing context places it.
    Matrix3x3 t(m);
    // When applyTo reports false, the box is not transformed by t at all.
    if (const_cast<Sprite*>(this)->applyTo(t))
        box.transform(t);
    const PolygonF::Rect& r = box.getBounds();
    // Bounds are left, top, right, bottom. For example, a rect of x 10, y 20, width 30, height 40
    // gives {10, 20, 40, 60}.
    return Bounds{r.x, r.y, r.x + r.width, r.y + r.height};
}

bool Sprite::isInside(float x, float y) const
{
    PolygonF* clip = clipPolygon();
    if (!clip)
        return false;
    // worldToLocal puts the point in frame pixels, which is the space of the clip rectangle (0, 0,
    // width, height).
    return clip->isInside(worldToLocal(x, y));
}

float Sprite::left() const
{
    // With x = 100 and an anchor x of 32, the frame's left edge is at 68.
    return x() - anchorPoint().x;
}

float Sprite::top() const
{
    return y() - anchorPoint().y;
}

void Sprite::setWidth(float width)
{
    // If there is no clip polygon, height() is 0, so setWidth(50) makes a 50 by 0 clip rectangle.
    setSize(width, height());
}

void Sprite::setHeight(float height)
{
    setSize(width(), height);
}

void Sprite::setSize(float width, float height)
{
    // A size that is already set returns early, so the anchor and pivot are not resolved again.
    if (width == this->width() && height == this->height())
        return;
    // One positive side is enough to keep a clip. For example, (40, 0) gives a 40 by 0 rectangle,
    // while (0, 0) removes the polygon.
    if (width > 0.0f || height > 0.0f)
        setClipRect(0.0f, 0.0f, width, height);
    else
        dropClipPolygon();
    resolveAnchorFor(width, height);
    // Unlike resolveAnchorToSize, this resolves the pivot on every size change.
    resolvePivotFor(width, height);
    markDirty();
}

void Sprite::relocateAnchorPointKind(int32_t kind)
{
    const float oldX = anchorPoint().x;
    const float oldY = anchorPoint().y;
    setAnchorPointKind(kind);
    // The position moves by the anchor's change so left() and top() keep their values. For
    // example, going from top-left (0, 0) to the center of a 100 by 50 sprite adds (50, 25) to the
    // position.
    setPosition(x() + anchorPoint().x - oldX, y() + anchorPoint().y - oldY);
}

void Sprite::relocateAnchorPoint(const AnchorPoint& anchor)
{
    const float oldX = anchorPoint().x;
    const float oldY = anchorPoint().y;
    setAnchorPoint(anchor);
    setPosition(x() + anchorPoint().x - oldX, y() + anchorPoint().y - oldY);
}

void Sprite::relocatePivotPointKind(int32_t kind)
{
    // The matrices may be dirty, so they are rebuilt before entries 2 and 5 are read.
    updateMatrices();
    const float oldX = localMatrix().m[2];
    const float oldY = localMatrix().m[5];
    setPivotPointKind(kind);
    // This rebuild reads the entries again under the new pivot; their change is what gets taken
    // off the position.
    updateMatrices();
    setPosition(x() + oldX - localMatrix().m[2], y() + oldY - localMatrix().m[5]);
}

void Sprite::relocatePivotPoint(const AnchorPoint& pivot)
{
    updateMatrices();
    const float oldX = localMatrix().m[2];
    const float oldY = localMatrix().m[5];
    setPivotPoint(pivot);
    updateMatrices();
    setPosition(x() + oldX - localMatrix().m[2], y() + oldY - localMatrix().m[5]);
}

void Sprite::setTooltip(const UTF8String& text)
{
    // An empty text frees the string, so tooltip() returns null afterwards.
    if (text.empty()) {
        delete m_tooltip;
        m_tooltip = nullptr;
    } else if (!m_tooltip) {
        m_tooltip = new UTF8String(text);
    } else {
        m_tooltip->assign(text);
    }
}

void Sprite::setFrame(int32_t index)
{
    // The same index returns early. This is why setImage's setFrame(0) does nothing when the index
    // is already 0.
    if (index == m_frameIndex)
        return;
    // The index is stored even without an image, so currentFrame() reports it.
    m_frameIndex = index;
    if (!m_image)
        return;
    // For example, with 4 frames, index 4 shows no frame but stays stored; with auto-size on, the
    // size then drops to none.
    const bool shown = index >= 0 && index < m_image->frames.size();
    setFrameImage(shown ? m_image->frames[index].get() : nullptr);
}

Image* Sprite::image() const
{
    return m_image.get();
}

void Sprite::setImage(Image* image)
{
    if (image == m_image.get())
        return;
    m_image = image;
    // The first frame is shown directly, without going through setFrame.
    setFrameImage(image && !image->frames.empty() ? image->frames[0].get() : nullptr);
    // setFrameImage returns early when the frame is unchanged (for example, null to null), so this
    // call makes sure the size still follows.
    if (m_autoSize)
        autoSizeToFrame();
    // This only resets a nonzero index: frame 0 is already shown, so setFrameImage finds nothing
    // to change.
    setFrame(0);
}

void Sprite::setFrameImage(ImageFrame* frame)
{
    if (frame == this->frame())
        return;
    // The class name is needed because Sprite::setFrame(int32_t) hides the base class's setFrame
    // overloads.
    GraphicsSettings::setFrame(frame);
    if (m_autoSize)
        autoSizeToFrame();
}

void Sprite::applyTransformsUpTo(Matrix3x3& m, GameNode* ancestor, bool includeStart)
{
    GameNode::applyTransformsUpTo(this, ancestor, includeStart, m);
}

void Sprite::transformUpTo(Matrix3x3& m, GameNode* ancestor, bool includeStart)
{
    GameNode::transformUpTo(this, ancestor, includeStart, m);
}

Modifier* Sprite::animateFromTable(lua_State* L, int32_t duration)
{
    iSpriteSetUp* setUp = iSpriteSetUp::installed();
    return setUp ? setUp->animateFromTable(*this, L, duration) : nullptr;
}

Modifier* Sprite::moveTo(lua_State*, float x, float y, int32_t flags, int32_t duration, const std::string& style)
{
    // Any nonzero flags value makes the move relative, and only the exact style "easeInOut" eases
    // it. Only the client is set here; attaching the modifier is left to the caller.
    ModifierLocationLine* move = new ModifierLocationLine(duration, x, y, flags != 0, style == "easeInOut");
    move->setClient(this);
    return move;
}

void Sprite::resolveAnchorToSize()
{
    const float w = width();
    const float h = height();
    resolveAnchorFor(w, h);
    markDirty();
    // The pivot is re-resolved here only when it follows the anchor. setSize, by contrast, always
    // re-resolves it.
    if (pivotFollowsAnchor())
        resolvePivotFor(w, h);
}

void Sprite::setAnchorPointKind(int32_t kind)
{
    // The base stores the kind, and the point is then resolved against the clip polygon's size.
    GraphicsSettings::setAnchorPointKind(kind);
    resolveAnchorToSize();
}

void Sprite::setAnchorPoint(const AnchorPoint& anchor)
{
    GraphicsSettings::setAnchorPoint(anchor);
    resolveAnchorToSize();
}

void Sprite::setPivotPointKind(int32_t kind)
{
    GraphicsSettings::setPivotPointKind(kind);
    resolvePivotFor(width(), height());
}

void Sprite::setPivotPoint(const AnchorPoint& pivot)
{
    GraphicsSettings::setPivotPoint(pivot);
    resolvePivotFor(width(), height());
}

void Sprite::render(Graphics& graphics)
{
    graphics.copyFrom(*this);
    graphics.draw();
    graphics.spare = true;
}

int32_t Sprite::frameCount() const
{
    // A sprite without an image reports 0 frames.
    return m_image ? m_image->frames.size() : 0;
}

float Sprite::width() const
{
    PolygonF* clip = clipPolygon();
    return clip ? clip->getBounds().width : 0.0f;
}

float Sprite::height() const
{
    PolygonF* clip = clipPolygon();
    return clip ? clip->getBounds().height : 0.0f;
}

void Sprite::autoSizeToFrame()
{
    ImageFrame* current = frame();
    if (!current) {
        // setSize(0, 0) drops the clip polygon unless the size is already 0 by 0.
        setSize(0.0f, 0.0f);
        return;
    }
    const float w = static_cast<float>(current->width);
    const float h = static_cast<float>(current->height);
    // setClipRect is used instead of setSize, so there is no equal-size early return and the
    // anchor is not resolved twice.
    setClipRect(0.0f, 0.0f, w, h);
    // The anchor is resolved against the frame's size plus twice its offset on each axis. For
    // example, a 100 by 50 frame with offset (3, 2) resolves against 106 by 54.
    resolveAnchorFor(w + 2.0f * current->offset.x, h + 2.0f * current->offset.y);
    resolvePivotFor(w + 2.0f * current->offset.x, h + 2.0f * current->offset.y);
    markDirty();
}

} // namespace Kb2
