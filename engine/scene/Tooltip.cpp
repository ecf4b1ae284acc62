/*
 * Runs the one program-wide tooltip. It is created through the object factory, replacing any
 * earlier instance, and joins the task manager for ticks and the input handler for mouse
 * positions. Each tick searches the scene tree for the sprite with a tooltip under the cursor,
 * restarting the show and remove countdowns when that sprite changes. It then copies the sprite's
 * text into the renderer node and makes the renderer visible only while the show countdown has
 * ended and the remove countdown has not. On showing, the renderer is placed near the cursor and
 * kept inside the window.
 */
#include "engine/scene/Tooltip.h"

#include <cfloat>

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/TaskManager.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

Tooltip::Tooltip(const PropertyNode* properties)
    : m_current(nullptr),
      m_found(nullptr),
      m_mouseX(0.0f),
      m_mouseY(0.0f),
      m_showCountdown(0),
      m_showDelay(DEFAULT_SHOW_DELAY),
      m_removeCountdown(0),
      m_removeDelay(DEFAULT_REMOVE_DELAY),
      m_inTasks(false),
      m_inInput(false)
{
    // Both delays are counted down by the milliseconds passed to tick.
    const PropertyNode* node = properties ? properties : DUMMY_NODE;
    if (const AbstractProperty* value = node->getProperty("showdelay"))
        m_showDelay = asInt(value);
    if (const AbstractProperty* value = node->getProperty("removedelay"))
        m_removeDelay = asInt(value);
    AbstractProperty* description = node->getProperty("renderer");
    if (description && description->getKind() == AbstractProperty::KIND_NODE) {
        BaseObject* made = ObjectFactory::get()->create(description->getTypeName(), description);
        // The hold keeps the made object alive across setRenderer. A made object that is not a
        // GameNode leaves the renderer null.
        SmartPtr<BaseObject> hold(made);
        setRenderer(dynamic_cast<GameNode*>(made));
    }
}

Tooltip::~Tooltip()
{
    // The renderer is marked obsolete rather than detached here; search skips obsolete nodes.
    if (m_renderer)
        m_renderer->setObsolete(true);
    m_renderer = nullptr;
    m_root = nullptr;
}

BaseObject* Tooltip::create(AbstractProperty* description)
{
    const PropertyNode* node = asNode(description);
    // Only one tooltip exists at a time: the current one is first detached from tasks and input
    // and released.
    if (getInstance())
        shutdown();
    Tooltip* tooltip = new Tooltip(node);
    setInstance(tooltip);
    joinTasks();
    return tooltip;
}

void Tooltip::joinTasks()
{
    Tooltip* tooltip = getInstance();
    if (!tooltip)
        return;
    TaskManager* tasks = TaskManager::getInstance();
    // The two flags keep a repeated joinTasks from registering the tooltip twice with either
    // manager.
    if (tasks && !tooltip->m_inTasks) {
        // The task manager ticks registered tasks only.
        tooltip->setRegistered(true);
        tasks->addTask(SmartPtr<iTask>(tooltip));
        tooltip->m_inTasks = true;
    }
    InputHandler* input = InputHandler::getInstance();
    if (input && !tooltip->m_inInput) {
        input->addListener(tooltip);
        tooltip->m_inInput = true;
    }
}

void Tooltip::shutdown()
{
    Tooltip* tooltip = getInstance();
    if (!tooltip)
        return;
    // Keeps the tooltip alive to the end, since removing the task and releasing the instance may
    // drop its other references.
    SmartPtr<Tooltip> hold(tooltip);
    if (tooltip->m_renderer)
        tooltip->m_renderer->setVisible(false);
    if (TaskManager* tasks = TaskManager::getInstance()) {
        tooltip->setEnabled(false);
        tooltip->stop();
        tasks->removeTask(SmartPtr<iTask>(tooltip));
    }
    if (InputHandler* input = InputHandler::getInstance())
        input->removeListener(tooltip);
    releaseInstance();
}

Interface* Tooltip::getInterface(const ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    return nullptr;
}

void Tooltip::setRenderer(GameNode* renderer)
{
    // Setting the same renderer again must not mark it obsolete, so it returns early.
    if (renderer == m_renderer.get())
        return;
    if (m_renderer)
        m_renderer->setObsolete(true);
    m_renderer = renderer;
    // Before start has run, m_root is null and start adds the node instead; afterwards the node is
    // added at once, hidden.
    if (m_renderer && m_root && GameTree::getInstance()) {
        m_renderer->setVisible(false);
        GameNode::addChild(m_renderer.get(), m_root.get());
    }
}

void Tooltip::start()
{
    m_root = GameTree::getInstance();
    if (m_renderer && m_root) {
        m_renderer->setVisible(false);
        GameNode::addChild(m_renderer.get(), m_root.get());
    }
}

bool Tooltip::onMouseMove(MouseMessageData* data)
{
    if (data) {
        m_mouseX = data->getPosition().x;
        m_mouseY = data->getPosition().y;
    }
    return false;
}

void Tooltip::search(GameNode* node)
{
    // Returning here skips the whole subtree, so children of a hidden or obsolete node are never
    // found.
    if (node->isObsolete() || !node->isVisible())
        return;
    if (node->isKindOf(Sprite::classInfo())) {
        const Sprite* sprite = static_cast<const Sprite*>(node);
        // Nodes are visited parents first in child order, so a later match overwrites an earlier
        // one. A dialog that does not match clears earlier matches whether or not the cursor is
        // over it, so only matches inside or after it survive.
        if (sprite->tooltip() && node->isInside(m_mouseX, m_mouseY))
            m_found = node;
        else if (node->isKindOf(Dialog::classInfo()))
            m_found = nullptr;
    }
    for (GameNode* child = node->firstChild(); child; child = child->nextSibling())
        search(child);
}

void Tooltip::tick(int ms)
{
    if (!m_renderer)
        return;
    if (!m_root) {
        m_renderer->setVisible(false);
        m_current = nullptr;
        return;
    }
    // m_found is only scratch space for search and is cleared before and after it.
    m_found = nullptr;
    search(m_root.get());
    GameNode* found = m_found;
    m_found = nullptr;
    // search stores only sprites, so this cast matches what was stored.
    const Sprite* hovered = found ? static_cast<const Sprite*>(found) : nullptr;
    if (!hovered || !hovered->tooltip()) {
        m_renderer->setVisible(false);
        m_current = nullptr;
        return;
    }
    // Example: with a show delay of 500 and ticks of 100, the countdown reaches 0 on the fifth
    // tick after the change; the renderer is placed and shown then. The remove countdown then
    // drops 100 per visible tick until the renderer hides.
    if (found != m_current) {
        m_showCountdown = m_showDelay;
        m_removeCountdown = m_removeDelay;
        m_current = found;
        if (Sprite* shown = dynamic_cast<Sprite*>(m_renderer.get()))
            shown->setTooltip(*hovered->tooltip());
        // Without a delay it shows at once, so it is placed at once.
        if (m_showCountdown <= 0)
            place();
    } else if (m_showCountdown > 0) {
        m_showCountdown -= ms;
        if (m_showCountdown <= 0)
            place();
    }
    // Once the remove countdown runs out, the renderer stays hidden while the cursor stays on the
    // same sprite. Leaving the sprite clears m_current, so coming back restarts both countdowns.
    const bool visible = m_showCountdown <= 0 && m_removeCountdown > 0;
    m_renderer->setVisible(visible);
    if (visible)
        m_removeCountdown -= ms;
}

void Tooltip::place()
{
    GameNode* node = m_renderer.get();
    if (Label* label = dynamic_cast<Label*>(node))
        label->updateLayout();
    float w = 0.0f;
    float h = 0.0f;
    if (const Sprite* sprite = dynamic_cast<const Sprite*>(node)) {
        w = sprite->width();
        h = sprite->height();
    }
    // Adds a 3-pixel margin to the size used for the fit checks below.
    w += 3.0f;
    h += 3.0f;
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    screenSize(screenWidth, screenHeight);
    float x = m_mouseX;
    float y = m_mouseY + BELOW_CURSOR;
    bool aside = false;
    if (y + h > screenHeight) {
        x += ASIDE_CURSOR;
        y = m_mouseY;
        if (y + h > screenHeight)
            y = screenHeight - h;
        aside = true;
    }
    // Example: in an 800x600 window, with the cursor at (790, 590) and a 100x20 renderer (103x23
    // with the margin), suppose the spot below the cursor overflows the bottom. Then y falls back
    // to 590, still overflows and becomes 577. Since the renderer went aside, x becomes 790 - 103
    // - 2 = 685, left of the cursor.
    if (x + w > screenWidth)
        x = aside ? m_mouseX - w - 2.0f : screenWidth - w;
    node->setPosition(x, y);
}

void Tooltip::screenSize(float& width, float& height) const
{
    if (GameWindow* window = GameWindow::getInstance()) {
        width = static_cast<float>(window->getWidth());
        height = static_cast<float>(window->getHeight());
        return;
    }
    // Without a window the limits are FLT_MAX, so place never pulls the renderer back.
    width = FLT_MAX;
    height = FLT_MAX;
}

} // namespace Kb2
