/*
 * Makes the trophy room's clickable trophies: each sprite takes its index from its name and its
 * shelf position from its description, tells the room on screen when the pointer enters or leaves
 * it, and asks the room to zoom it on a click. grow builds the zoom as a group of modifiers under
 * the current scene's modifier container, moving the trophy over the veil or back behind it, and
 * records the grown state so a repeated request does nothing.
 */
#include "game/hub/SpriteTrophy.h"

#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/media/Image.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/PolygonF.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/ModifierRelinkNode.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/ModifierSkew.h"
#include "engine/scene/SceneManager.h"
#include "game/hub/HubSupport.h"
#include "game/hub/SceneTrophy.h"

KB2_DEFINE_CLASS_RECORD(SpriteTrophy, "SpriteTrophy", &Kb2::Sprite::classInfo(), &Kb2::iInputListener::classInfo())

const char* const SpriteTrophy::TYPE_NAME = "SpriteTrophy";

namespace {

const char* const NAME_PREFIX = "Trophy_";
// ModifierRelinkNode's modes.
const int32_t RELINK_AFTER = 2;
const int32_t RELINK_BEFORE = 3;

// The room on screen (the target of a running transition).
SceneTrophy* roomOnScreen()
{
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    return scenes ? dynamic_cast<SceneTrophy*>(scenes->currentScene()) : nullptr;
}

// Only "Trophy_" followed by one or two digits gives an index, and only 0 to 11: "Trophy_7" gives
// 7, while "Trophy_12", "Trophy_", "Trophy_-1" and "Trophy_123" give -1.
int32_t indexFromName(const std::string& name)
{
    const std::string prefix(NAME_PREFIX);
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
        name.size() > prefix.size() + 2)
        return -1;
    for (std::string::size_type i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
    }
    const int32_t index = Kb2::stringToInt(name.substr(prefix.size()));
    return index >= 0 && index < SpriteTrophy::TROPHIES ? index : -1;
}

} // namespace

// The home position is read with x() and y() after the Sprite base is built from the description,
// so it is the place the description gives.
SpriteTrophy::SpriteTrophy(const Kb2::PropertyNode* description)
    : Kb2::Sprite(description), Kb2::iHitMask(description ? description : Kb2::DUMMY_NODE), m_Index(-1), m_Hovered(false), m_Grown(false),
      m_HomeX(x()), m_HomeY(y())
{
    m_Index = indexFromName(name());
    setReceivesInput(true);
}

SpriteTrophy::~SpriteTrophy() = default;

Kb2::BaseObject* SpriteTrophy::create(Kb2::AbstractProperty* description)
{
    return new SpriteTrophy(Kb2::asNode(description));
}

Kb2::Interface* SpriteTrophy::getInterface(const Kb2::ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &Kb2::iInputListener::classInfo())
        return static_cast<Kb2::iInputListener*>(this);
    if (interfaceRecord == &Kb2::iHitMask::classInfo())
        return static_cast<Kb2::iHitMask*>(this);
    return Kb2::Sprite::getInterface(interfaceRecord);
}

bool SpriteTrophy::isInside(float x, float y) const
{
    Kb2::PolygonF* clip = clipPolygon();
    if (!clip)
        return false;
    const Kb2::Point_t<float> local = worldToLocal(x, y);
    if (!clip->isInside(local))
        return false;
    // A negative threshold lets the box decide alone; otherwise the pixel mask must be solid
    // there, and hitTest is not const, hence the cast.
    if (getThreshold() < 0.0f)
        return true;
    return const_cast<SpriteTrophy*>(this)->hitTest(local.x, local.y);
}

// The threshold is ignored; the mask always comes from the first frame of the current image.
Kb2::ImageFrame* SpriteTrophy::maskSource(float)
{
    Kb2::Image* current = image();
    if (!current || current->frames.empty())
        return nullptr;
    return current->frames[0].get();
}

bool SpriteTrophy::onMouseMove(Kb2::MouseMessageData* data)
{
    if (!data)
        return false;
    const bool inside = isInside(data->getPosition().x, data->getPosition().y);
    // The room hears only changes, not every move; the move is never consumed, so other listeners
    // still see it.
    if (inside != m_Hovered) {
        m_Hovered = inside;
        SceneTrophy::rollover(roomOnScreen(), m_Index, m_Hovered);
    }
    return false;
}

bool SpriteTrophy::onMouseDown(Kb2::MouseMessageData* data)
{
    // Only an alpha of exactly 1.0 counts, so a trophy fading in or out takes no clicks.
    if (!data || alpha() != 1.0f || !isInside(data->getPosition().x, data->getPosition().y))
        return false;
    SceneTrophy::toggleZoom(roomOnScreen(), m_Index);
    return true;
}

void SpriteTrophy::grow(SpriteTrophy* trophy, bool grow, Kb2::Sprite* veil)
{
    // Nothing happens when the trophy is already in the asked state, or there is no trophy, veil
    // or scene modifier container; m_Grown is then left as it was.
    if (!trophy || !veil || trophy->m_Grown == grow)
        return;
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->currentScene() : nullptr;
    Kb2::Modifier* parent = scene ? static_cast<Kb2::Modifier*>(scene->modifierContainer()) : nullptr;
    if (!parent)
        return;
    Kb2::Modifier* group = Kb2::AnimTree::addModifier(new Kb2::ModifierContainer(true, "Grow Trophy"), parent);
    if (!group)
        return;
    const int index = trophy->m_Index;
    // Every modifier animates the trophy itself, whatever node it is added under.
    auto add = [trophy](Kb2::Modifier* modifier, Kb2::Modifier* under) {
        modifier->setClient(trophy);
        return Kb2::AnimTree::addModifier(modifier, under);
    };
    if (grow) {
        trophy->clearAnimations();
        // Relinked after the veil, keeping its screen position, while it moves to 15 pixels above
        // the middle of the screen.
        Kb2::ModifierRelinkNode* relink = new Kb2::ModifierRelinkNode(veil, RELINK_AFTER);
        relink->setMaintainPosition(true);
        add(relink, group);
        add(new Kb2::ModifierLocationLine(ZOOM_TIME, HubSupport::screenWidth() * 0.5f,
                                                HubSupport::screenHeight() * 0.5f - 15.0f, false, true),
            group);
        add(new Kb2::ModifierSkew(0.0f, 0.0f, SceneTrophy::zoomSkewX(index), 0.0f), group);
        // The scale starts from the trophy's present scale and ends at the room's zoom scale for
        // this index horizontally and 1.0 vertically.
        add(new Kb2::ModifierScale(trophy->scaleX(), trophy->scaleY(), SceneTrophy::zoomScaleX(index), 1.0f), group);
    } else {
        // Back: to the home position from the constructor, the skew from its present value to 0,
        // and the scale to 0.5 on both axes.
        add(new Kb2::ModifierLocationLine(ZOOM_TIME, trophy->m_HomeX, trophy->m_HomeY, false, true), group);
        add(new Kb2::ModifierSkew(trophy->skewX(), 0.0f, 0.0f, 0.0f), group);
        Kb2::Modifier* scale = add(new Kb2::ModifierScale(trophy->scaleX(), trophy->scaleY(), 0.5f, 0.5f), group);
        Kb2::ModifierRelinkNode* relink = new Kb2::ModifierRelinkNode(veil, RELINK_BEFORE);
        relink->setMaintainPosition(true);
        // On the way back the relink before the veil hangs under the scale modifier, not under the
        // group as on the way in.
        add(relink, scale);
    }
    trophy->m_Grown = grow;
}
