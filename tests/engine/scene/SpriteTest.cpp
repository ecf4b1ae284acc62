/*
 * Tests Sprite on its own or under a plain GameNode. It covers size and clip polygon, how anchor
 * and pivot kinds resolve, hit tests and local/world conversion through parents, bounds,
 * relocating points without moving the image, and picking frames from an image. It also covers
 * modifiers that step frames, fade alpha and move the sprite, the interface parts, copying, and
 * the route from descriptions and Lua tables to an installed iSpriteSetUp. Images come from
 * makeImage: frames of the given sizes with no pixels, so the tests depend only on frame geometry.
 * RecordingSetUp logs each call a sprite makes, so the order of calls can be checked at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"
#include "engine/media/ImageFrame.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iInputListener.h"
#include "engine/scene/iSpriteSetUp.h"
#include "tests/engine/scene/SceneTestSupport.h"

namespace {

using Kb2::AnchorPoint;
using Kb2::GameNode;
using Kb2::Image;
using Kb2::ImageFrame;
using Kb2::Matrix3x3;
using Kb2::Point_t;
using Kb2::SmartPtr;
using Kb2::Sprite;
using SceneTest::PI;

// An image of frames of the given sizes (no pixels behind them).
SmartPtr<Image> makeImage(const std::vector<std::pair<int, int>>& sizes,
                          const Point_t<float>& offset = Point_t<float>(0.0f, 0.0f))
{
    // The image starts with no frames of its own. FramesOfTheImage relies on this, since it
    // expects the frame count to equal the number of sizes pushed here. Every frame gets the same
    // offset.
    SmartPtr<Image> image(new Image(nullptr, 1, 0));
    for (const auto& size : sizes)
        image->frames.pushBack(SmartPtr<ImageFrame>(new ImageFrame(nullptr, 0, 0, size.first, size.second, offset)));
    return image;
}

// A set-up that records what the sprite asks of it.
class RecordingSetUp : public Kb2::iSpriteSetUp {
public:
    // The sprite's name is recorded at the time of the call, which shows whether the node's own
    // keys were applied before the set-up was called.
    void applyProperties(Sprite& sprite, const Kb2::PropertyNode* properties) override
    {
        calls.push_back("properties");
        seenProperties = properties;
        seenName = sprite.name();
    }
    void applyTable(Sprite&, lua_State* L, int32_t index) override
    {
        calls.push_back("table");
        seenState = L;
        seenIndex = index;
    }
    // Returns null so that no modifier is made. The duration is recorded in the call log.
    Kb2::Modifier* animateFromTable(Sprite&, lua_State*, int32_t duration) override
    {
        calls.push_back("animate " + std::to_string(duration));
        return nullptr;
    }

    std::vector<std::string> calls;
    const Kb2::PropertyNode* seenProperties = nullptr;
    std::string seenName;
    lua_State* seenState = nullptr;
    int32_t seenIndex = 0;
};

} // namespace

TEST(SpriteTest, SizeIsTheClipRectangle)
{
    // minX and maxX are the expected x span of the clip's bounds. A negative width puts the clip
    // from w to 0, so -5 x 10 spans -5..0. A zero size, or negative values on both sides, leave no
    // clip at all.
    struct Case {
        float w, h;
        bool hasClip;
        float minX, maxX;
        // A point of the sprite's own space that lies inside, when any.
        float insideX, insideY;
    } cases[] = {
        {40.0f, 20.0f, true, 0.0f, 40.0f, 39.5f, 19.5f},
        {0.0f, 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {-5.0f, 10.0f, true, -5.0f, 0.0f, -2.0f, 5.0f},  // the height alone keeps a clip
        {-5.0f, -10.0f, false, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, 30.0f, 30.0f));
        sprite->setSize(c.w, c.h);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        ASSERT_EQ(sprite->clipPolygon() != nullptr, c.hasClip) << what;
        // With no clip, width and height read 0 and no point counts as inside, including (0, 0).
        if (!c.hasClip) {
            EXPECT_EQ(sprite->width(), 0.0f) << what;
            EXPECT_EQ(sprite->height(), 0.0f) << what;
            for (float p : {-1.0f, 0.0f, 0.5f, 15.0f})
                EXPECT_FALSE(sprite->isInside(p, p)) << what << " at " << p;
            continue;
        }
        // The clip's bounds are in the sprite's own space, before any position or anchor is
        // applied.
        const Kb2::PolygonF::Rect& box = sprite->clipPolygon()->getBounds();
        EXPECT_EQ(box.x, c.minX) << what;
        EXPECT_EQ(box.x + box.width, c.maxX) << what;
        EXPECT_EQ(sprite->width(), std::fabs(c.w)) << what;
        EXPECT_EQ(sprite->height(), std::fabs(c.h)) << what;
        EXPECT_TRUE(sprite->isInside(c.insideX, c.insideY)) << what;
        // One unit past the right edge of the clip lies outside it.
        EXPECT_FALSE(sprite->isInside(c.maxX + 1.0f, c.insideY)) << what;
    }

    // Width and height alone keep the other side.
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, 30.0f, 10.0f));
    sprite->setWidth(50.0f);
    EXPECT_EQ(sprite->width(), 50.0f);
    EXPECT_EQ(sprite->height(), 10.0f);
    sprite->setHeight(25.0f);
    EXPECT_EQ(sprite->width(), 50.0f);
    EXPECT_EQ(sprite->height(), 25.0f);
}

TEST(SpriteTest, AnchorAndPivotFollowTheSpriteSize)
{
    // A 40 x 20 sprite with a centre anchor (kind 4) puts the anchor at (20, 10). The pivot
    // follows the anchor, and left and top become 100 - 20 = 80 and 50 - 10 = 40.
    SmartPtr<Sprite> sprite(new Sprite(100.0f, 50.0f, 40.0f, 20.0f));
    // No frame: the anchor is still placed on the sprite's own size.
    sprite->setAnchorPointKind(4);
    EXPECT_EQ(sprite->anchorPoint().x, 20.0f);
    EXPECT_EQ(sprite->anchorPoint().y, 10.0f);
    EXPECT_EQ(sprite->pivotPoint().x, 20.0f);
    EXPECT_EQ(sprite->left(), 80.0f);
    EXPECT_EQ(sprite->top(), 40.0f);

    // A new size moves both points.
    sprite->setSize(60.0f, 41.0f);
    EXPECT_EQ(sprite->anchorPoint().x, 30.0f);
    EXPECT_EQ(sprite->anchorPoint().y, 20.0f);  // snapped down
    EXPECT_EQ(sprite->pivotPoint().y, 20.0f);

    // A pivot of its own is resolved on the size too, and no longer follows.
    sprite->setPivotPointKind(8);
    EXPECT_EQ(sprite->pivotPoint().x, 60.0f);
    EXPECT_EQ(sprite->pivotPoint().y, 41.0f);
    sprite->setAnchorPoint(AnchorPoint(0));
    EXPECT_EQ(sprite->anchorPoint().x, 0.0f);
    EXPECT_EQ(sprite->pivotPoint().x, 60.0f);
    // Kind 1 resolves to (30, 0) on the 60 x 41 size.
    sprite->setPivotPoint(AnchorPoint(1));
    EXPECT_EQ(sprite->pivotPoint().x, 30.0f);
    EXPECT_EQ(sprite->pivotPoint().y, 0.0f);

    // Free points keep their coordinates.
    sprite->setAnchorPointXY(3.0f, 4.0f);
    EXPECT_EQ(sprite->left(), 97.0f);
    EXPECT_EQ(sprite->top(), 46.0f);
}

TEST(SpriteTest, HitTestsThroughTransformsAndParents)
{
    // A 40 x 20 sprite anchored at its centre (20, 10), under a parent node at
    // (10, 20). Its own position is (100, 50) in the parent.
    SmartPtr<GameNode> root(new GameNode(std::string("root")));
    // The root's offset of (10, 20) adds to every world coordinate below. For example, the
    // unturned left edge is 100 - 20 + 10 = 90, and the top is 50 - 10 + 20 = 60.
    root->setPosition(10.0f, 20.0f);
    Sprite* sprite = new Sprite(100.0f, 50.0f, 40.0f, 20.0f);
    GameNode::addChild(sprite, root.get());
    sprite->setAnchorPointKind(4);

    struct Case {
        const char* what;
        float rotation, scale, skewX;
        float worldX, worldY;
        bool inside;
    } cases[] = {
        // Unturned: the frame covers x 90..130, y 60..80 of the root's space.
        {"plain, left edge", 0.0f, 1.0f, 0.0f, 90.5f, 70.0f, true},
        {"plain, left of it", 0.0f, 1.0f, 0.0f, 89.5f, 70.0f, false},
        {"plain, bottom", 0.0f, 1.0f, 0.0f, 110.0f, 79.5f, true},
        {"plain, below", 0.0f, 1.0f, 0.0f, 110.0f, 80.5f, false},
        // A quarter turn clockwise about the anchor: x 100..120, y 50..90.
        {"turned, low", 0.5f * PI, 1.0f, 0.0f, 110.0f, 89.0f, true},
        {"turned, below", 0.5f * PI, 1.0f, 0.0f, 110.0f, 91.0f, false},
        {"turned, right", 0.5f * PI, 1.0f, 0.0f, 119.0f, 70.0f, true},
        {"turned, old right", 0.5f * PI, 1.0f, 0.0f, 125.0f, 70.0f, false},
        // Twice the size: x 70..150, y 50..90.
        {"scaled, far left", 0.0f, 2.0f, 0.0f, 71.0f, 51.0f, true},
        {"scaled, outside", 0.0f, 2.0f, 0.0f, 69.0f, 51.0f, false},
        // Skewed: x gains 0.5 * y about the pivot, so the bottom row shifts
        // right by 5 and the top row left by 5.
        {"skewed, bottom right", 0.0f, 1.0f, 0.5f, 134.0f, 79.0f, true},
        {"skewed, top right", 0.0f, 1.0f, 0.5f, 134.0f, 61.0f, false},
        {"skewed, top left", 0.0f, 1.0f, 0.5f, 86.0f, 61.0f, true},
    };
    // The same sprite serves every case. Each case sets all three of rotation, scale and skew, so
    // nothing carries over from the case before.
    for (const Case& c : cases) {
        sprite->setRotation(c.rotation);
        sprite->setScale(c.scale);
        sprite->setSkewX(c.skewX);
        EXPECT_EQ(sprite->isInside(c.worldX, c.worldY), c.inside) << c.what;
        // The same point goes back and forth through the chain.
        const Point_t<float> local = sprite->worldToLocal(c.worldX, c.worldY);
        const Point_t<float> back = sprite->localToWorld(local.x, local.y);
        EXPECT_NEAR(back.x, c.worldX, 0.001f) << c.what;
        EXPECT_NEAR(back.y, c.worldY, 0.001f) << c.what;
    }

    // Local (0, 0) is the frame's top-left corner.
    sprite->setRotation(0.0f);
    sprite->setScale(1.0f);
    sprite->setSkewX(0.0f);
    // With the transforms cleared, local (0, 0) maps to (100 - 20 + 10, 50 - 10 + 20) = (90, 60).
    const Point_t<float> corner = sprite->localToWorld(0.0f, 0.0f);
    EXPECT_NEAR(corner.x, 90.0f, 0.001f);
    EXPECT_NEAR(corner.y, 60.0f, 0.001f);
}

TEST(SpriteTest, BoundsCoverTheDrawnFrame)
{
    // This sprite has no parent, so the identity matrix gives its bounds in its parent's space. A
    // quarter turn about the anchor at (100, 50) swaps the half extents to 10 and 20, which gives
    // x 90..110 and y 30..70.
    SmartPtr<Sprite> sprite(new Sprite(100.0f, 50.0f, 40.0f, 20.0f));
    sprite->setAnchorPointKind(4);
    sprite->setRotation(0.5f * PI);
    const GameNode::Bounds turned = sprite->bounds(Matrix3x3());
    EXPECT_NEAR(turned.minX, 90.0f, 0.001f);
    EXPECT_NEAR(turned.maxX, 110.0f, 0.001f);
    EXPECT_NEAR(turned.minY, 30.0f, 0.001f);
    EXPECT_NEAR(turned.maxY, 70.0f, 0.001f);

    // The given matrix comes first.
    Matrix3x3 shift;
    // The given matrix is applied on top of the sprite's own transform, so a shift of (5, -5)
    // moves the minimum corner to (95, 25).
    shift.setTranslation(5.0f, -5.0f);
    const GameNode::Bounds shifted = sprite->bounds(shift);
    EXPECT_NEAR(shifted.minX, 95.0f, 0.001f);
    EXPECT_NEAR(shifted.minY, 25.0f, 0.001f);

    // Without a clip the box is the node's empty box.
    SmartPtr<Sprite> empty(new Sprite(0.0f, 0.0f, 0.0f, 0.0f));
    const GameNode::Bounds none = empty->bounds(Matrix3x3());
    // An empty box is marked by its minimum lying above its maximum.
    EXPECT_GT(none.minX, none.maxX);
}

TEST(SpriteTest, RelocatingKeepsTheImageInPlace)
{
    // A turned and scaled sprite. Its four frame corners are taken in local space and their world
    // positions recorded before any point is relocated.
    SmartPtr<Sprite> sprite(new Sprite(200.0f, 100.0f, 40.0f, 20.0f));
    sprite->setRotation(0.7f);
    sprite->setScale(1.5f);
    const float corners[4][2] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {40.0f, 20.0f}, {0.0f, 20.0f}};
    auto world = [&]() {
        std::vector<Point_t<float>> out;
        for (const auto& c : corners)
            out.push_back(sprite->localToWorld(c[0], c[1]));
        return out;
    };

    const std::vector<Point_t<float>> before = world();
    // Each relocation changes the pivot kind and adjusts the position so that every world corner
    // stays within 0.01 of where it started.
    for (int kind : {4, 8, 1, 0}) {
        sprite->relocatePivotPointKind(kind);
        const std::vector<Point_t<float>> after = world();
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(after[i].x, before[i].x, 0.01f) << "pivot kind " << kind << " corner " << i;
            EXPECT_NEAR(after[i].y, before[i].y, 0.01f) << "pivot kind " << kind << " corner " << i;
        }
    }
    // Relocating sets the pivot on its own, so it no longer follows the anchor.
    EXPECT_FALSE(sprite->pivotFollowsAnchor());

    // A free pivot record as well.
    sprite->relocatePivotPoint(AnchorPoint(AnchorPoint::KIND_FREE, 7.0f, 3.0f));
    const std::vector<Point_t<float>> freed = world();
    EXPECT_NEAR(freed[2].x, before[2].x, 0.01f);
    EXPECT_NEAR(freed[2].y, before[2].y, 0.01f);

    // An unturned sprite keeps its frame where it was when the anchor moves.
    SmartPtr<Sprite> plain(new Sprite(100.0f, 50.0f, 40.0f, 20.0f));
    // Anchor kind 8 lies at (40, 20) on a 40 x 20 sprite, so the position moves to (140, 70) while
    // left and top stay at (100, 50).
    plain->relocateAnchorPointKind(8);
    EXPECT_EQ(plain->x(), 140.0f);
    EXPECT_EQ(plain->y(), 70.0f);
    EXPECT_EQ(plain->left(), 100.0f);
    EXPECT_EQ(plain->top(), 50.0f);
    plain->relocateAnchorPoint(AnchorPoint(AnchorPoint::KIND_FREE, 10.0f, 5.0f));
    EXPECT_EQ(plain->left(), 100.0f);
    EXPECT_EQ(plain->top(), 50.0f);
}

TEST(SpriteTest, FramesOfTheImage)
{
    // Three frames of different sizes. Auto-size takes the sprite's size from the frame currently
    // shown.
    SmartPtr<Image> image = makeImage({{30, 10}, {32, 12}, {34, 14}});
    SmartPtr<Sprite> sprite(new Sprite(5.0f, 6.0f, image.get()));
    EXPECT_EQ(sprite->image(), image.get());
    EXPECT_EQ(sprite->frameCount(), 3);
    EXPECT_EQ(sprite->currentFrame(), 0);
    EXPECT_EQ(sprite->frame(), image->frames[0].get());
    EXPECT_EQ(sprite->width(), 30.0f);  // auto-size
    EXPECT_EQ(sprite->height(), 10.0f);

    sprite->setFrame(2);
    EXPECT_EQ(sprite->frame(), image->frames[2].get());
    EXPECT_EQ(sprite->width(), 34.0f);

    // Setting the image shown keeps the index.
    sprite->setImage(image.get());
    EXPECT_EQ(sprite->currentFrame(), 2);
    EXPECT_EQ(sprite->frame(), image->frames[2].get());

    // Out of range: no frame (and so no size), the index kept.
    for (int32_t index : {3, -1, 7}) {
        sprite->setFrame(index);
        EXPECT_EQ(sprite->currentFrame(), index);
        EXPECT_EQ(sprite->frame(), nullptr) << index;
        EXPECT_EQ(sprite->width(), 0.0f) << index;
    }
    sprite->setFrame(1);
    EXPECT_EQ(sprite->frame(), image->frames[1].get());

    // Another image starts at its first frame; none shows nothing.
    SmartPtr<Image> other = makeImage({{8, 8}, {9, 9}});
    // A different image starts at frame 0. The old image's reference count falls back to 1, the
    // test's own SmartPtr.
    sprite->setImage(other.get());
    EXPECT_EQ(sprite->currentFrame(), 0);
    EXPECT_EQ(sprite->frame(), other->frames[0].get());
    EXPECT_EQ(image->getRefCount(), 1);  // released by the sprite
    // With no image there is no frame, no frame count and no clip, yet setFrame still stores the
    // index.
    sprite->setImage(nullptr);
    EXPECT_EQ(sprite->frame(), nullptr);
    EXPECT_EQ(sprite->frameCount(), 0);
    EXPECT_EQ(sprite->clipPolygon(), nullptr);
    sprite->setFrame(1);
    EXPECT_EQ(sprite->currentFrame(), 1);

    // Without auto-size the sprite keeps its own size.
    SmartPtr<Sprite> fixed(new Sprite(0.0f, 0.0f, 50.0f, 50.0f));
    fixed->setAutoSize(false);
    fixed->setImage(image.get());
    EXPECT_EQ(fixed->frame(), image->frames[0].get());
    EXPECT_EQ(fixed->width(), 50.0f);
}

TEST(SpriteTest, FrameOffsetsWidenTheAnchorSpan)
{
    // Frames trimmed by (2, 3) on each side: the anchor is placed on the
    // untrimmed size, the hit area is the frame itself.
    SmartPtr<Image> image = makeImage({{20, 10}}, Point_t<float>(2.0f, 3.0f));
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, 1.0f, 1.0f));
    sprite->setAnchorPointKind(8);
    sprite->setImage(image.get());
    EXPECT_EQ(sprite->width(), 20.0f);
    EXPECT_EQ(sprite->height(), 10.0f);
    EXPECT_EQ(sprite->anchorPoint().x, 24.0f);
    EXPECT_EQ(sprite->anchorPoint().y, 16.0f);
}

TEST(SpriteTest, FrameModifierStepsTheSprite)
{
    SmartPtr<Image> image = makeImage({{10, 10}, {10, 10}, {10, 10}, {10, 10}});
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, image.get()));
    // With these arguments, at 100 ms per update, the modifier steps the sprite from frame 1 to
    // the last frame and holds it there. After the last update it is removed from the sprite.
    sprite->addModifier(new Kb2::ModifierFrame(1, 100, 0, -1, false, false));
    std::vector<int32_t> shown;
    for (int i = 0; i < 4; ++i) {
        sprite->updateTree(100);
        shown.push_back(sprite->currentFrame());
        EXPECT_EQ(sprite->frame(), image->frames[sprite->currentFrame()].get());
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 3}));
    EXPECT_TRUE(sprite->modifiers().empty());
}

TEST(SpriteTest, InterfacesAndClassRecord)
{
    // Sprite is a GameNode and also carries GraphicsSettings, iRenderable and iClippable parts.
    SmartPtr<Sprite> sprite(new Sprite(1.0f, 2.0f, 3.0f, 4.0f));
    Kb2::BaseObject* object = sprite.get();
    EXPECT_TRUE(object->isKindOf(Kb2::GameNode::classInfo()));
    EXPECT_TRUE(object->isKindOf(Kb2::GraphicsSettings::classInfo()));
    EXPECT_EQ(object->getClassInfo()->name, "Sprite");

    // Each of() lookup returns the same address as a static cast of the sprite. Asking for an
    // interface the sprite lacks, iInputListener, gives null.
    Kb2::GraphicsSettings* settings = Kb2::GraphicsSettings::of(object);
    Kb2::iRenderable* renderable = Kb2::iRenderable::of(object);
    Kb2::iClippable* clippable = Kb2::iClippable::of(object);
    ASSERT_EQ(settings, static_cast<Kb2::GraphicsSettings*>(sprite.get()));
    ASSERT_EQ(renderable, static_cast<Kb2::iRenderable*>(sprite.get()));
    ASSERT_EQ(clippable, static_cast<Kb2::iClippable*>(sprite.get()));
    EXPECT_EQ(object->getInterface(&Kb2::iInputListener::classInfo()), nullptr);
    // Every part answers for the sprite.
    EXPECT_EQ(settings->interfaceOwner(), object);
    EXPECT_EQ(renderable->interfaceOwner(), object);
    EXPECT_EQ(clippable->interfaceOwner(), object);
    EXPECT_EQ(settings->getClassInfo(), &Sprite::classInfo());
    EXPECT_EQ(clippable->getClassInfo(), &Sprite::classInfo());
    // The settings see the node's position.
    EXPECT_EQ(settings->positionX(), 1.0f);
    EXPECT_EQ(settings->positionY(), 2.0f);

    // The subtree clip is the game's to set.
    EXPECT_EQ(clippable->subtreeClip(), nullptr);
    SmartPtr<Kb2::PolygonF> clip(new Kb2::PolygonF(0.0f, 0.0f, 8.0f, 8.0f));
    sprite->setSubtreeClip(clip.get());
    EXPECT_EQ(clippable->subtreeClip(), clip.get());
    // A count of 2 is the test's SmartPtr plus the one held by the sprite.
    EXPECT_EQ(clip->getRefCount(), 2);

    // The description text includes the position with one decimal place.
    EXPECT_NE(sprite->describe().find("(1.0, 2.0) "), std::string::npos);
}

TEST(SpriteTest, PositionChangesMarkTheMatricesDirty)
{
    SmartPtr<Sprite> sprite(new Sprite(10.0f, 20.0f, 5.0f, 5.0f));
    Matrix3x3 m;
    // m[2] holds the x translation. Reading the local transform leaves the sprite clean, and
    // setting the same position again keeps it clean.
    sprite->localTransform(m);
    EXPECT_EQ(m.m[2], 10.0f);
    EXPECT_FALSE(sprite->isDirty());
    sprite->setPosition(10.0f, 20.0f);
    EXPECT_FALSE(sprite->isDirty());
    sprite->setX(11.0f);
    EXPECT_TRUE(sprite->isDirty());
    // The matrices are brought up to date between the two setters, so the dirty flag after setY
    // comes from setY alone.
    sprite->updateMatrices();
    sprite->setY(-3.0f);
    EXPECT_TRUE(sprite->isDirty());
    sprite->localTransform(m);
    EXPECT_EQ(m.m[2], 11.0f);
    EXPECT_EQ(m.m[5], -3.0f);
    // For an unturned, unscaled sprite the inverse just negates the translation: (-11, 3).
    sprite->inverseLocalTransform(m);
    EXPECT_EQ(m.m[2], -11.0f);
    EXPECT_EQ(m.m[5], 3.0f);
}

TEST(SpriteTest, ColourAndAlphaThroughModifiers)
{
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, 5.0f, 5.0f));
    // The packed colour round-trips unchanged, and alpha is set separately afterwards.
    sprite->setColorPacked(0x80FF4000u);
    EXPECT_EQ(sprite->color().packed(), 0x80FF4000u);
    sprite->setAlpha(0.6f);
    // An alpha modifier finds the sprite's settings and fades from the
    // alpha it starts with.
    sprite->addModifier(new Kb2::ModifierAlpha(300, 0.0f));
    sprite->updateTree(150);
    EXPECT_NEAR(sprite->alpha(), 0.3f, 0.001f);
    sprite->updateTree(150);
    EXPECT_EQ(sprite->alpha(), 0.0f);
    // The fade leaves the colour alone: red stays at 1.0, from the 0xFF in the packed value.
    EXPECT_EQ(sprite->color().r, 1.0f);
}

TEST(SpriteTest, TooltipText)
{
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, 5.0f, 5.0f));
    EXPECT_EQ(sprite->tooltip(), nullptr);
    sprite->setTooltip("Open the chest");
    ASSERT_NE(sprite->tooltip(), nullptr);
    const Kb2::UTF8String* kept = sprite->tooltip();
    // A second text reuses the same string object. "Öffnen" is 6 characters but 7 bytes in UTF-8,
    // and length() counts the characters.
    sprite->setTooltip("Öffnen");
    EXPECT_EQ(sprite->tooltip(), kept);  // the same string, new text
    EXPECT_EQ(sprite->tooltip()->bytes(), "Öffnen");
    EXPECT_EQ(sprite->tooltip()->length(), 6);
    // An empty text removes the tooltip instead of storing an empty string.
    sprite->setTooltip("");
    EXPECT_EQ(sprite->tooltip(), nullptr);
}

TEST(SpriteTest, CopySharesImageAndClipAndCopiesTheTooltip)
{
    SmartPtr<Image> image = makeImage({{10, 10}, {12, 12}});
    SmartPtr<Sprite> original(new Sprite(3.0f, 4.0f, image.get()));
    original->setName("item");
    original->setFrame(1);
    original->setTooltip("tip");
    original->setCommand("open");
    original->setAutoSize(false);
    original->setRotation(0.5f);
    SmartPtr<Kb2::PolygonF> clip(new Kb2::PolygonF(0.0f, 0.0f, 4.0f, 4.0f));
    original->setSubtreeClip(clip.get());

    // The copy shares the image, so its count is 3: the test, the original and the copy. It also
    // shares the clip, and it gets a tooltip object of its own. The command is not copied,
    // auto-size is back on, and the copy has no parent.
    SmartPtr<Sprite> copy(new Sprite(*original));
    EXPECT_EQ(copy->name(), "item");
    EXPECT_EQ(copy->x(), 3.0f);
    EXPECT_EQ(copy->currentFrame(), 1);
    EXPECT_EQ(copy->frame(), image->frames[1].get());
    EXPECT_EQ(copy->image(), image.get());
    EXPECT_EQ(image->getRefCount(), 3);
    EXPECT_EQ(copy->subtreeClip(), clip.get());
    EXPECT_EQ(copy->rotation(), 0.5f);
    ASSERT_NE(copy->tooltip(), nullptr);
    EXPECT_NE(copy->tooltip(), original->tooltip());
    EXPECT_EQ(copy->tooltip()->bytes(), "tip");
    EXPECT_EQ(copy->command(), "");
    EXPECT_TRUE(copy->autoSize());
    EXPECT_EQ(copy->parent(), nullptr);

    // Dropping the original brings the image count down to 2, and the copy's tooltip text survives
    // because it is the copy's own.
    original = nullptr;
    EXPECT_EQ(image->getRefCount(), 2);
    EXPECT_EQ(copy->tooltip()->bytes(), "tip");
}

TEST(SpriteTest, MoveToMakesALineModifier)
{
    SmartPtr<Sprite> sprite(new Sprite(100.0f, 50.0f, 5.0f, 5.0f));
    struct Case {
        int32_t flags;
        const char* style;
        float endX, endY;
    } cases[] = {{0, "linear", 10.0f, 0.0f}, {1, "easeInOut", 110.0f, 50.0f}};
    for (const Case& c : cases) {
        sprite->setPosition(100.0f, 50.0f);
        SmartPtr<Kb2::Modifier> move(sprite->moveTo(nullptr, 10.0f, 0.0f, c.flags, 200, c.style));
        ASSERT_TRUE(move->isKindOf(Kb2::ModifierLocationLine::classInfo()));
        EXPECT_EQ(move->client(), sprite.get());
        move->start();
        move->update(100);
        // Halfway between the start x of 100 and the end x. For the first case that is 100 + (10 -
        // 100) × 0.5 = 55.
        const float halfX = 100.0f + (c.endX - 100.0f) * 0.5f;
        EXPECT_NEAR(sprite->x(), halfX, 0.01f) << c.style;  // both curves pass the middle at half time
        move->update(100);
        EXPECT_NEAR(sprite->x(), c.endX, 0.001f) << c.style;
        EXPECT_NEAR(sprite->y(), c.endY, 0.001f) << c.style;
    }

    // The eased curve lags the linear one early on.
    sprite->setPosition(0.0f, 0.0f);
    SmartPtr<Kb2::Modifier> eased(sprite->moveTo(nullptr, 100.0f, 0.0f, 0, 1000, "easeInOut"));
    eased->start();
    eased->update(250);
    // At t = 0.25, 15.625 is 100 × 0.15625, which equals 3t² − 2t³. A linear move would be at 25.
    EXPECT_NEAR(sprite->x(), 15.625f, 0.01f);
}

TEST(SpriteTest, DescriptionsAndScriptTablesGoThroughTheSetUp)
{
    using Kb2::PropertyNode;
    using Kb2::PropertyValue;
    // The values are given as strings, so x and y are parsed from "12" and "7.5".
    SmartPtr<PropertyNode> description(new PropertyNode("item", "Sprite"));
    description->setProperty(new PropertyValue("name", "lamp", true));
    description->setProperty(new PropertyValue("x", "12", true));
    description->setProperty(new PropertyValue("y", "7.5", true));

    // Without a set-up the node's keys still apply.
    SmartPtr<Sprite> bare(new Sprite(description.get()));
    EXPECT_EQ(bare->name(), "lamp");
    EXPECT_EQ(bare->positionX(), 12.0f);
    EXPECT_EQ(bare->animateFromTable(nullptr, 100), nullptr);

    RecordingSetUp setUp;
    // The set-up lives on the stack. It is uninstalled before the ASSERTs further down, so a
    // failed assertion cannot leave it installed.
    Kb2::iSpriteSetUp::install(&setUp);
    SmartPtr<Sprite> described(new Sprite(description.get()));
    EXPECT_EQ(setUp.seenProperties, description.get());
    EXPECT_EQ(setUp.seenName, "lamp");  // after the node's keys
    // The state pointer is never dereferenced by the recorder; it only checks that the same
    // pointer is passed through.
    lua_State* fakeState = reinterpret_cast<lua_State*>(&setUp);
    SmartPtr<Sprite> scripted(new Sprite(fakeState, 2));
    EXPECT_EQ(setUp.seenState, fakeState);
    EXPECT_EQ(setUp.seenIndex, 2);
    scripted->animateFromTable(fakeState, 300);

    // The factory makes sprites by name.
    Kb2::BaseObject* made = Kb2::ObjectFactory::get()->create("Sprite", description.get());
    Kb2::iSpriteSetUp::install(nullptr);
    ASSERT_NE(made, nullptr);
    // The SmartPtr takes ownership of the object the factory made, so it is released at the end of
    // the test.
    SmartPtr<Kb2::BaseObject> owned(made);
    ASSERT_TRUE(made->isKindOf(Sprite::classInfo()));
    EXPECT_EQ(static_cast<Sprite*>(made)->y(), 7.5f);
    // The expected call order: the described sprite, the scripted sprite, its animation with the
    // 300 ms duration, then the factory's sprite.
    EXPECT_EQ(setUp.calls, (std::vector<std::string>{"properties", "table", "animate 300", "properties"}));
}
