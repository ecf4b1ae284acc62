// One clickable object of a round's picture: clutter, an article the
// customers ask for, or one of the extra finds (hint pickup, thermometer,
// camera, exploding can, collectable). Built from its description node in
// the round's scene file; it knows its type, its group and its names, refuses
// clicks on its (nearly) transparent pixels and, when clicked, only reports
// itself to its round scene, which decides what the click means. It always
// lets the click go on, so the scene sees every click once. Its clickable
// area may reach past what its picture shows (a requested article's area
// closes the gaps of its outline); the scene asks showsAt which of the
// items under the pointer the player sees there.
//
// Description keys besides the sprite's and the hit mask's:
// "findableItemType" (the type below), "groupIDnum" (the group of a
// requested article), "image" and "firstRound" (the first story round of
// its location whose picture shows the item; absent or 0: every round).
// The hit threshold is fixed by the type ("hitmaskthreshold" is not used).
// The number of a numbered item (types 2, 3, 4, 6 and 7) is read from its
// node name: up to three characters after the first "_" ("hint_2",
// "item_12"), or the first three characters of a name without "_".
//
// A requested article's name text is the text key
// "ITEMNAME_<location>_<group>": "name[!plural][@class]", where class is the
// article's quota class, one digit 0 to 4.
//
// The object factory knows it as "FindableItem".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/iHitMask.h"
#include "engine/scene/DialogListener.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {
class AbstractProperty;
class Graphics;
class ImageFrame;
class MouseMessageData;
class PropertyNode;
} // namespace Kb2

class SceneGameBase;

class FindableItem : public Kb2::Sprite, public Kb2::DialogListener, public Kb2::iHitMask {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    // Item types ("findableItemType").
    enum Type : int32_t {
        TYPE_CLUTTER = 0,
        TYPE_CLUTTER_OTHER = 1,
        TYPE_REQUESTED = 2,
        TYPE_HINT = 3,
        TYPE_THERMOMETER = 4,
        TYPE_UNUSED = 5,
        TYPE_CAMERA = 6,
        TYPE_EXPLODABLE = 7,
        TYPE_COLLECTABLE = 8,
    };
    // The bonus rounds' kinds, read from the image name.
    enum Kind : int32_t {
        KIND_NONE = 0,
        KIND_BUILD = 1,
        KIND_MATCH = 2,
        KIND_COMBINE = 3,
        KIND_MOVE = 4,
    };
    // Quota classes run 0 to QUOTA_CLASSES - 1; anything else is stored as
    // NO_QUOTA_CLASS.
    static constexpr int32_t QUOTA_CLASSES = 5;
    static constexpr int32_t NO_QUOTA_CLASS = -1;
    // Alpha a pixel needs to be hit: clutter, and every other type.
    static constexpr float CLUTTER_THRESHOLD = 0.75f;
    static constexpr float FIND_THRESHOLD = 0.01f;

    // Anything but a node reads as the empty description.
    explicit FindableItem(const Kb2::PropertyNode* description);
    // Copies every member and marks the copy (m_isCopy).
    FindableItem(const FindableItem& other);
    FindableItem& operator=(const FindableItem&) = delete;
    ~FindableItem() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The sprite's texts followed by the display name.
    std::string describe() const override;
    std::string toString() const override;
    // The listener and hit-mask parts, then the sprite's.
    Kb2::Interface* getInterface(const Kb2::ClassInfo* interfaceRecord) override;
    Kb2::BaseObject* interfaceOwner() override { return this; }

    // The pixel the point (the game's coordinates) falls in, judged at its
    // middle as the renderer draws it: inside the outline and on a pixel
    // of the picture solid enough for the type.
    bool isInside(float x, float y) const override;
    // Whether the picture itself is seen at the pixel the point falls in,
    // judged at its middle: inside the outline, on a pixel of alpha
    // FIND_THRESHOLD or more, whatever the clickable area says. Read from
    // the first frame of the first image tested, as the hit mask is.
    bool showsAt(float x, float y) const;
    // The sprite; a glowing item is drawn a second time, brightened in
    // blend mode 1.
    void render(Kb2::Graphics& graphics) override;
    // The first frame of the current image.
    Kb2::ImageFrame* maskSource(float threshold) override;
    // Draws the image (of the picture's size) in place of the picture, while
    // clicks and showsAt go on reading the picture itself.
    void setShownImage(Kb2::Image* shown);
    // A hit reports the item to its round scene (unless disabled). Always
    // false: the click goes on to the scene.
    bool onMouseDown(Kb2::MouseMessageData* data) override;

    // Completes the item from its scene and its name text; runs once, when
    // first needed.
    void setUp();
    // The singular name, set up first when still empty.
    const Kb2::UTF8String& displayName();

    // The number written in a node name (see above).
    static int32_t numberFromName(const std::string& name);
    // The bonus kind named in an image name.
    static int32_t kindFromImage(const std::string& image);
    // The nearest ancestor that is a round scene, or null.
    static SceneGameBase* roundSceneOf(const Kb2::GameNode* node);

    // The round scenes read and set these directly.
    int32_t m_type;
    bool m_isCopy;
    bool m_taken;
    int32_t m_number;
    int32_t m_groupId;
    int32_t m_quotaClass;
    int32_t m_kind;
    bool m_glow;
    bool m_sideA;
    bool m_disabled;
    // The first story round that shows the item (0: every round); the
    // round scene leaves a later item out of an earlier round's picture.
    int32_t m_firstRound;
    Kb2::UTF8String m_image;
    Kb2::UTF8String m_nameKey;
    Kb2::UTF8String m_displayName;
    Kb2::UTF8String m_pluralName;
    // Not counted: the scene owns the item through the tree.
    SceneGameBase* m_scene;

private:
    bool m_setUpDone;
    // Built on the first showsAt and kept; shared by copies.
    Kb2::SmartPtr<Kb2::Mask> m_pictureMask;
};
