/*
 * A keepsake picture is a Sprite that also listens for input, and its owners drive its look
 * through plain flag setters (selected, hovered, shown, slot, round). render draws it once, with
 * the clip polygon recoloured while hovered and restored afterwards, then adds a second pass in
 * the selection colour and blend mode when selected, putting the sprite's colour and mode back
 * afterwards. onMouseMove tracks only crossings of the outline and forwards each one to the attic
 * on screen, and only for slots 0 to 3. Every event is passed on.
 */
#include "game/hub/Keepsake.h"

#include <utility>

#include "engine/core/Color.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"
#include "engine/media/PolygonF.h"
#include "engine/scene/Button.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransition.h"
#include "game/hub/SceneAttic.h"

// Registers Sprite and iInputListener as its bases, so isKindOf checks and getInterface lookups
// resolve for this class.
KB2_DEFINE_CLASS_RECORD(Keepsake, "Keepsake", &Kb2::Sprite::classInfo(), &Kb2::iInputListener::classInfo())

const char* const Keepsake::TYPE_NAME = "Keepsake";

// Starts unselected, not hovered, not shown, with no slot (-1) and round 1.
Keepsake::Keepsake(const Kb2::PropertyNode* description)
    : Kb2::Sprite(description), m_Selected(false), m_Hovered(false), m_Shown(false), m_SlotIndex(-1),
      m_RoundNumber(1), m_PointerInside(false)
{
}

Keepsake::Keepsake() : Keepsake(0.0f, 0.0f, nullptr) {}

Keepsake::Keepsake(float x, float y, Kb2::Image* image)
    : Kb2::Sprite(x, y, image), m_Selected(false), m_Hovered(false), m_Shown(false), m_SlotIndex(-1),
      m_RoundNumber(1), m_PointerInside(false)
{
}

Keepsake::~Keepsake() = default;

Kb2::BaseObject* Keepsake::create(Kb2::AbstractProperty* description)
{
    return new Keepsake(Kb2::asNode(description));
}

Kb2::Interface* Keepsake::getInterface(const Kb2::ClassInfo* interfaceRecord)
{
    // The listener record maps to this object's iInputListener base; every other record is left to
    // Sprite.
    if (interfaceRecord == &Kb2::iInputListener::classInfo())
        return static_cast<Kb2::iInputListener*>(this);
    return Kb2::Sprite::getInterface(interfaceRecord);
}

void Keepsake::setContainer(Kb2::UTF8String container)
{
    m_Container = std::move(container);
}

Kb2::UTF8String Keepsake::container() const
{
    return m_Container;
}

bool Keepsake::onMouseMove(Kb2::MouseMessageData* data)
{
    // An unshown keepsake ignores the pointer entirely, so m_PointerInside keeps its last value
    // while it is hidden.
    if (!m_Shown || !data)
        return false;
    const bool inside = isInside(data->getPosition().x, data->getPosition().y);
    // Only changes of inside or outside go further, so the attic receives one call on entry and
    // one on exit, never one per motion event.
    if (inside == m_PointerInside)
        return false;
    m_PointerInside = inside;
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    Kb2::Scene* scene = scenes ? scenes->shownScene() : nullptr;
    // While a transition is running, the shown scene is the transition itself; its target is used
    // instead so rollovers still reach the attic as it fades in.
    if (scene && scene->isKindOf(Kb2::SceneTransition::classInfo()))
        scene = static_cast<Kb2::SceneTransition*>(scene)->target();
    // Only the attic takes rollovers, and only for its four slots (the
    // scrapbook's keepsakes have no slot).
    if (!scene || !scene->isKindOf(SceneAttic::classInfo()) || m_SlotIndex < 0 || m_SlotIndex >= 4)
        return false;
    SceneAttic* attic = static_cast<SceneAttic*>(scene);
    Kb2::Button* scrapbook = attic->scrapbookButton();
    // The third argument is true when the attic has no scrapbook button or that button is hidden.
    attic->onKeepsakeRollover(m_SlotIndex, m_PointerInside, !scrapbook || !scrapbook->isVisible());
    // Always false, so other listeners still receive the move.
    return false;
}

void Keepsake::render(Kb2::Graphics& graphics)
{
    Kb2::PolygonF* polygon = clipPolygon();
    if (m_Hovered && polygon) {
        polygon->setColorRgb(Kb2::Color(HOVER_COLOR));
        const int32_t count = polygon->size();
        // 1 % count keeps the second index valid for a one-point polygon (count 1 gives index 0).
        if (count > 0) {
            polygon->points[0].color.setFromPackedRGB(HOVER_EDGE_COLOR);
            polygon->points[1 % count].color.setFromPackedRGB(HOVER_EDGE_COLOR);
        }
        graphics.copyFrom(*this);
        graphics.draw();
        // Resets the polygon to the sprite's own colour, so the tint lasts only for this draw.
        polygon->setColorRgb(color());
    } else {
        graphics.copyFrom(*this);
        graphics.draw();
    }
    if (m_Selected) {
        // Mode and colour are saved first and put back after the extra draw, so the selection pass
        // leaves the sprite's state unchanged.
        const int32_t mode = blendMode();
        const Kb2::Color kept = color();
        setColorRgb(Kb2::Color(SELECTED_COLOR));
        setBlendMode(SELECTED_BLEND_MODE);
        graphics.copyFrom(*this);
        graphics.draw();
        setBlendMode(mode);
        setColor(kept);
    }
    graphics.spare = true;
}
