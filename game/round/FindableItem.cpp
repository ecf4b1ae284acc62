/*
 * Implements the round's clickable items: the constructor reads type, group, first round and image
 * from the description, and setUp later fills in the names, quota class, bonus kind and side once
 * the item sits under a round scene. Clicks are judged at the pixel's middle against the outline
 * and a hit mask whose threshold depends on the type, and a hit is only added to the scene's
 * clicked list. showsAt reads a second mask built at FIND_THRESHOLD, which setShownImage fixes
 * before swapping the drawn image; copies share that mask.
 */
#include "game/round/FindableItem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/BasicProperties.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Graphics.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/Mask.h"
#include "engine/media/PolygonF.h"
#include "game/round/SceneGameBase.h"

KB2_DEFINE_CLASS_RECORD(FindableItem, "FindableItem", &Kb2::Sprite::classInfo(), &Kb2::iInputListener::classInfo(),
                        &Kb2::iHitMask::classInfo())

const char* const FindableItem::TYPE_NAME = "FindableItem";

namespace {

// The second pass of a glowing item: a warm white, added to the first.
const uint32_t GLOW_COLOR = 0xFFFFF0C8u;
const int32_t GLOW_BLEND_MODE = 1;

// Only these types carry a number in their node name; every other type keeps -1.
bool hasNumber(int32_t type)
{
    return type == FindableItem::TYPE_REQUESTED || type == FindableItem::TYPE_HINT ||
           type == FindableItem::TYPE_THERMOMETER || type == FindableItem::TYPE_CAMERA ||
           type == FindableItem::TYPE_EXPLODABLE;
}

// A point names the pixel it falls in; the renderer draws that pixel from
// what lies under its middle, so that is where a click on it is judged.
Kb2::Point_t<float> pixelMiddle(float x, float y)
{
    // (10.7, 3.2) becomes (10.5, 3.5), as does any other point in that pixel.
    return Kb2::Point_t<float>(std::floor(x) + 0.5f, std::floor(y) + 0.5f);
}

bool endsWith(const std::string& text, const char* tail)
{
    const std::string end(tail);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

FindableItem::FindableItem(const Kb2::PropertyNode* description)
    : Kb2::Sprite(description ? description : Kb2::DUMMY_NODE),
      Kb2::iHitMask(description ? description : Kb2::DUMMY_NODE),
      m_type(TYPE_CLUTTER),
      m_isCopy(false),
      m_taken(false),
      m_number(-1),
      m_groupId(-1),
      m_quotaClass(NO_QUOTA_CLASS),
      m_kind(KIND_NONE),
      m_glow(false),
      m_sideA(false),
      m_disabled(false),
      m_firstRound(0),
      m_scene(nullptr),
      m_setUpDone(false)
{
    // The same fallback as the bases use, so a null description reads as the empty one.
    const Kb2::PropertyNode* node = description ? description : Kb2::DUMMY_NODE;
    if (node->hasChild("findableItemType"))
        m_type = Kb2::asInt(node->getProperty("findableItemType"));
    if (m_type == TYPE_REQUESTED && node->hasChild("groupIDnum"))
        m_groupId = Kb2::asInt(node->getProperty("groupIDnum"));
    // Clutter needs a pixel alpha of 0.75, every other type only 0.01, so finds can be hit on
    // faint edges.
    setThreshold(m_type == TYPE_CLUTTER || m_type == TYPE_CLUTTER_OTHER ? CLUTTER_THRESHOLD : FIND_THRESHOLD);
    if (hasNumber(m_type))
        m_number = numberFromName(node->getName());
    if (node->hasChild("firstRound"))
        m_firstRound = std::max<int32_t>(0, Kb2::asInt(node->getProperty("firstRound")));
    if (node->hasChild("image"))
        m_image = Kb2::UTF8String(Kb2::asString(node->getProperty("image")));
}

// The mask pointer is copied, so a copy and its original test against one shared picture mask;
// m_isCopy is the only member set differently.
FindableItem::FindableItem(const FindableItem& other)
    : Kb2::Sprite(other),
      Kb2::DialogListener(other),
      Kb2::iHitMask(other),
      m_type(other.m_type),
      m_isCopy(true),
      m_taken(other.m_taken),
      m_number(other.m_number),
      m_groupId(other.m_groupId),
      m_quotaClass(other.m_quotaClass),
      m_kind(other.m_kind),
      m_glow(other.m_glow),
      m_sideA(other.m_sideA),
      m_disabled(other.m_disabled),
      m_firstRound(other.m_firstRound),
      m_image(other.m_image),
      m_nameKey(other.m_nameKey),
      m_displayName(other.m_displayName),
      m_pluralName(other.m_pluralName),
      m_scene(other.m_scene),
      m_setUpDone(other.m_setUpDone),
      m_pictureMask(other.m_pictureMask)
{
}

FindableItem::~FindableItem() = default;

Kb2::BaseObject* FindableItem::create(Kb2::AbstractProperty* description)
{
    return new FindableItem(Kb2::asNode(description));
}

std::string FindableItem::describe() const
{
    return Kb2::Sprite::describe() + m_displayName.bytes();
}

std::string FindableItem::toString() const
{
    return Kb2::Sprite::toString() + m_displayName.bytes();
}

Kb2::Interface* FindableItem::getInterface(const Kb2::ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &Kb2::iInputListener::classInfo())
        return static_cast<Kb2::iInputListener*>(this);
    if (interfaceRecord == &Kb2::iHitMask::classInfo())
        return static_cast<Kb2::iHitMask*>(this);
    return Kb2::Sprite::getInterface(interfaceRecord);
}

bool FindableItem::isInside(float x, float y) const
{
    // The sprite's test (inside the outline), the middle of the pixel taken
    // into the item's space once for both.
    Kb2::PolygonF* outline = clipPolygon();
    if (!outline)
        return false;
    const Kb2::Point_t<float> middle = pixelMiddle(x, y);
    const Kb2::Point_t<float> local = worldToLocal(middle.x, middle.y);
    if (!outline->isInside(local))
        return false;
    // The mask is built on the first test and kept.
    return const_cast<FindableItem*>(this)->hitTest(local.x, local.y);
}

bool FindableItem::showsAt(float x, float y) const
{
    Kb2::PolygonF* outline = clipPolygon();
    if (!outline)
        return false;
    const Kb2::Point_t<float> middle = pixelMiddle(x, y);
    const Kb2::Point_t<float> local = worldToLocal(middle.x, middle.y);
    if (!outline->isInside(local))
        return false;
    FindableItem* self = const_cast<FindableItem*>(this);
    // Built from the current picture's first frame at FIND_THRESHOLD, whatever the type's own
    // threshold; without a frame the item shows nowhere.
    if (!m_pictureMask) {
        Kb2::ImageFrame* frame = self->maskSource(FIND_THRESHOLD);
        if (!frame)
            return false;
        self->m_pictureMask = new Kb2::Mask(*frame, FIND_THRESHOLD);
    }
    // Truncated toward zero, as the hit mask reads its points.
    if (!(local.x > -1.0f) || !(local.y > -1.0f))
        return false;
    return m_pictureMask->isSolid(static_cast<int32_t>(local.x), static_cast<int32_t>(local.y));
}

void FindableItem::render(Kb2::Graphics& graphics)
{
    Kb2::Sprite::render(graphics);
    if (!m_glow)
        return;
    // Blend mode and colour are saved and restored so the glow pass leaves the sprite as it was;
    // the second pass keeps the item's alpha with the warm colour's red, green and blue.
    const int32_t blendMode = this->blendMode();
    const Kb2::Color color = this->color();
    setBlendMode(GLOW_BLEND_MODE);
    const Kb2::Color warm(GLOW_COLOR);
    setColor(Kb2::Color(color.a, warm.r, warm.g, warm.b));
    Kb2::Sprite::render(graphics);
    setBlendMode(blendMode);
    setColor(color);
}

Kb2::ImageFrame* FindableItem::maskSource(float)
{
    Kb2::Image* current = image();
    if (!current || current->frames.empty())
        return nullptr;
    return current->frames[0].get();
}

void FindableItem::setShownImage(Kb2::Image* shown)
{
    // Both masks are made from the picture before it is replaced.
    if (Kb2::ImageFrame* own = maskSource(threshold)) {
        // The hit mask is made only when none exists yet and the threshold is not negative.
        if (!mask && threshold >= 0.0f)
            mask = new Kb2::Mask(*own, threshold);
        if (!m_pictureMask)
            m_pictureMask = new Kb2::Mask(*own, FIND_THRESHOLD);
    }
    setImage(shown);
}

bool FindableItem::onMouseDown(Kb2::MouseMessageData* data)
{
    if (m_disabled || !data)
        return false;
    const Kb2::Point_t<float>& point = data->getPosition();
    if (!isInside(point.x, point.y))
        return false;
    // An item clicked before setUp finds its scene here; a failed lookup leaves the click
    // unreported.
    if (!m_scene)
        setUp();
    if (m_scene)
        m_scene->addClickedItem(this);
    return false;
}

void FindableItem::setUp()
{
    // The scene is looked up again on every call; the name work runs only once, and only after a
    // scene is found.
    m_scene = roundSceneOf(this);
    if (!m_scene || m_setUpDone)
        return;
    m_setUpDone = true;

    if (m_type == TYPE_REQUESTED) {
        const std::string key =
            "ITEMNAME_" + Kb2::intToString(m_scene->location()) + "_" + Kb2::intToString(m_groupId);
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        const std::string text = properties ? properties->getText(key.c_str()) : std::string();
        m_nameKey = Kb2::UTF8String(text);

        std::string names = text;
        const std::string::size_type at = names.find('@');
        // The class is one digit; a text without "@" reads its first
        // character. Digits beyond the quota table count as its last class.
        const std::string classText = at != std::string::npos ? names.substr(at + 1, 1) : names.substr(0, 1);
        // "Teapot!Teapots@2" gives class 2, plural "Teapots" and display name "Teapot"; a class
        // digit 9 is stored as 4.
        m_quotaClass = std::min(std::max(Kb2::stringToInt(classText), 0), QUOTA_CLASSES - 1);
        if (at != std::string::npos)
            names.erase(at);
        const std::string::size_type bang = names.find('!');
        // A "!" at the very start is not taken as the plural mark and stays in the display name.
        if (bang != std::string::npos && bang > 0) {
            m_pluralName = Kb2::UTF8String(names.substr(bang + 1));
            names.erase(bang);
        }
        m_displayName = Kb2::UTF8String(names);
    }

    const int32_t mode = m_scene->mode();
    // Only scene modes 1 to 4 read a bonus kind; the side is set only for requested items, and a
    // name ending in neither " a" nor " b" leaves m_sideA as it was.
    if (mode >= 1 && mode <= 4) {
        m_kind = kindFromImage(m_image.bytes());
        if (m_type == TYPE_REQUESTED) {
            if (endsWith(m_displayName.bytes(), " a"))
                m_sideA = true;
            else if (endsWith(m_displayName.bytes(), " b"))
                m_sideA = false;
        }
    }
}

const Kb2::UTF8String& FindableItem::displayName()
{
    // Once setUp has run, a name that is still empty stays empty: the call only refreshes the
    // scene.
    if (m_displayName.bytes().empty())
        setUp();
    return m_displayName;
}

int32_t FindableItem::numberFromName(const std::string& name)
{
    const std::string::size_type underscore = name.find('_');
    // "hint_2" gives 2, "item_12" gives 12, and "ab_1234" reads only "123".
    const std::string digits = underscore != std::string::npos ? name.substr(underscore + 1, 3) : name.substr(0, 3);
    return Kb2::stringToInt(digits);
}

int32_t FindableItem::kindFromImage(const std::string& image)
{
    static const char* const KINDS[] = {"BUILD", "MATCH", "COMBINE", "MOVE"};
    // The kinds are tried in order, so an image naming both MOVE and BUILD gets KIND_BUILD; i + 1
    // matches the Kind values.
    for (int32_t i = 0; i < 4; ++i) {
        if (image.find(KINDS[i]) != std::string::npos)
            return i + 1;
    }
    return KIND_NONE;
}

SceneGameBase* FindableItem::roundSceneOf(const Kb2::GameNode* node)
{
    // The search starts at the parent, so the node itself is never returned.
    for (Kb2::GameNode* up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up->isKindOf(SceneGameBase::classInfo()))
            return static_cast<SceneGameBase*>(up);
    }
    return nullptr;
}
