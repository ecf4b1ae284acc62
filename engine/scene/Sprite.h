// The drawable node: a game node with a full set of graphics settings that
// shows one frame of an image. Its size is the bounding box of its clip
// polygon (the frame's rectangle while auto-size is on), and its anchor and
// pivot points are resolved against that size. It can carry a tooltip text,
// a command text and a clip for its whole subtree, and offers the render
// and clip interfaces through which the render pass draws it, and the frame
// stepping frame modifiers use. Labels, buttons, dialogs and scenes derive
// from it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/media/Image.h"
#include "engine/media/PolygonF.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iClippable.h"
#include "engine/scene/iRenderable.h"
#include "engine/scene/iSpriteFrames.h"

struct lua_State;

namespace Kb2 {

class AbstractProperty;
class Graphics;
class ImageFrame;
class Modifier;
class PropertyNode;

class Sprite : public GameNode, public GraphicsSettings, public iRenderable, public iClippable, public iSpriteFrames {
    KB2_CLASS_RECORD(Sprite)

public:
    // The node's keys of the description, then the sprite's own through the
    // installed set-up (which also gives the sprite its script class).
    explicit Sprite(const PropertyNode* properties = nullptr);
    // An unnamed sprite at the position showing the image's first frame.
    Sprite(float x, float y, Image* image);
    // An unnamed sprite at the position with the size and no image.
    Sprite(float x, float y, float width, float height);
    // From the script table at the index, through the installed set-up.
    Sprite(lua_State* L, int32_t index);
    // The node, the settings, the frame index, the image, the subtree clip
    // (both shared) and a copy of the tooltip; no command text, auto-size on.
    Sprite(const Sprite& other);
    Sprite& operator=(const Sprite&) = delete;
    ~Sprite() override;

    // The object factory's create function ("Sprite").
    static BaseObject* create(AbstractProperty* description);

    // The node's text followed by "(x, y) " with one decimal.
    std::string describe() const override;
    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // The position is stored only when it changes; a change makes the
    // matrices dirty.
    void setX(float x) override;
    void setY(float y) override;
    // Points in the sprite's own space are pixels from its frame's top-left
    // corner: the anchor is added on the way in and taken off on the way out.
    Point_t<float> worldToLocal(float x, float y) const override;
    Point_t<float> localToWorld(float x, float y) const override;
    // The settings' matrices.
    void inverseLocalTransform(Matrix3x3& m) const override;
    void localTransform(Matrix3x3& m) const override;
    // The box of the clip polygon under m and the sprite's own transform;
    // the node's empty box without a clip polygon.
    Bounds bounds(const Matrix3x3& m) const override;
    // Whether the point of the root's space lies in the clip polygon; false
    // without one.
    bool isInside(float x, float y) const override;

    // The frame's top-left corner in the parent's space (unrotated).
    virtual float left() const;
    virtual float top() const;
    virtual void setWidth(float width);
    virtual void setHeight(float height);
    // The clip becomes the rectangle (0, 0, width, height), or none when
    // neither side is positive; the anchor and pivot follow the new size.
    virtual void setSize(float width, float height);
    // Change the anchor (or pivot) and move the position so that the image
    // stays where it is on screen.
    virtual void relocateAnchorPointKind(int32_t kind);
    virtual void relocateAnchorPoint(const AnchorPoint& anchor);
    virtual void relocatePivotPointKind(int32_t kind);
    virtual void relocatePivotPoint(const AnchorPoint& pivot);
    // An empty text removes the tooltip.
    virtual void setTooltip(const UTF8String& text);
    // Shows the image's frame of that index; an index outside the image
    // shows no frame but is kept.
    void setFrame(int32_t index) override;
    virtual Image* image() const;
    // Shows the image's first frame (no frame without an image) and, with
    // auto-size, takes its size; the frame index goes back to 0. Nothing
    // when the image is already shown.
    virtual void setImage(Image* image);
    // Shows the frame (with auto-size, taking its size) when it is not the
    // one shown.
    virtual void setFrameImage(ImageFrame* frame);
    // GameNode's walks with this sprite as the start.
    using GameNode::applyTransformsUpTo;
    using GameNode::transformUpTo;
    virtual void applyTransformsUpTo(Matrix3x3& m, GameNode* ancestor, bool includeStart);
    virtual void transformUpTo(Matrix3x3& m, GameNode* ancestor, bool includeStart);
    // The modifiers of the animation table on top of the script stack,
    // made by the installed set-up; null without one.
    virtual Modifier* animateFromTable(lua_State* L, int32_t duration);
    // A straight-line move over the duration to (x, y), or by (x, y) when
    // flags is not 0; the style "easeInOut" eases it. Not yet in the
    // animation tree.
    virtual Modifier* moveTo(lua_State* L, float x, float y, int32_t flags, int32_t duration,
                             const std::string& style);

    // Anchor and pivot setters by kind or record resolve the point against
    // the sprite's size rather than the frame's.
    void setAnchorPointKind(int32_t kind) override;
    void setAnchorPoint(const AnchorPoint& anchor) override;
    void setPivotPointKind(int32_t kind) override;
    void setPivotPoint(const AnchorPoint& pivot) override;
    // The node's position.
    float positionX() const override { return x(); }
    float positionY() const override { return y(); }

    // Copies the settings into the context and draws the current frame.
    void render(Graphics& graphics) override;
    PolygonF* subtreeClip() const override { return m_subtreeClip.get(); }
    void setSubtreeClip(PolygonF* clip) { m_subtreeClip = clip; }

    // The image's frame count; 0 without an image.
    int32_t frameCount() const override;
    int32_t currentFrame() const override { return m_frameIndex; }

    // The clip polygon's width and height; 0 without one.
    float width() const;
    float height() const;
    // Takes the size of the current frame (none: no size).
    void autoSizeToFrame();

    // The tooltip text, or null.
    const UTF8String* tooltip() const { return m_tooltip; }
    const std::string& command() const { return m_command; }
    void setCommand(const std::string& command) { m_command = command; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }

private:
    // After an anchor change: the anchor (and a following pivot) resolved
    // against the size.
    void resolveAnchorToSize();

    int32_t m_frameIndex;
    SmartPtr<Image> m_image;
    SmartPtr<PolygonF> m_subtreeClip;
    UTF8String* m_tooltip;
    std::string m_command;
    bool m_autoSize;
};

} // namespace Kb2
