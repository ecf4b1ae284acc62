// Tooltips: one task for the whole program that, every frame, finds the
// topmost shown sprite with a tooltip text under the mouse; after the show
// delay of hovering the same sprite it shows its renderer (normally a
// ToolTipLabel, a hidden child of the game tree's root) near the cursor,
// kept on screen, and hides it again after the remove delay. It shows again
// only after the mouse has left that sprite. A dialog that comes later in
// the tree (one opened above) hides the tooltips of what lies below it.
//
// Made from a description ("Tooltip" with "showdelay", "removedelay" and a
// typed "renderer" node) through the object factory, for example in a data
// file's "setups": the new tooltip becomes the instance (replacing an
// earlier one), joins the task manager and listens to the input handler
// when they exist; one made before them joins through joinTasks once they
// do. The application's tear-down ends it with shutdown.
#pragma once

#include <cstdint>

#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iTask.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class Tooltip : public iTask, public iInputListener, public iInstance<Tooltip> {
    KB2_CLASS_RECORD(Tooltip)

public:
    static constexpr int32_t DEFAULT_SHOW_DELAY = 1000;
    static constexpr int32_t DEFAULT_REMOVE_DELAY = 10000;
    // How far below the cursor, and right of it when moved aside.
    static constexpr float BELOW_CURSOR = 24.0f;
    static constexpr float ASIDE_CURSOR = 16.0f;

    // "showdelay" and "removedelay" (milliseconds), then the "renderer"
    // node made by the object factory from its type.
    explicit Tooltip(const PropertyNode* properties);
    ~Tooltip() override;
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // The object factory's create function ("Tooltip"): makes the tooltip,
    // installs it as the instance, adds it to the task manager and to the
    // input handler's listeners (each when it exists).
    static BaseObject* create(AbstractProperty* description);
    // Adds the instance to the task manager and the input handler's
    // listeners, each when it exists and the tooltip has not joined it yet.
    static void joinTasks();
    // Tear-down: hides the renderer, stops the task and takes it out of the
    // task manager and the input handler (when they still exist), and
    // releases the instance.
    static void shutdown();

    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // The root becomes the game tree; the renderer hangs under it, hidden.
    void start() override;
    void tick(int ms) override;
    // Remembers the position; never consumes the event.
    bool onMouseMove(MouseMessageData* data) override;

    // A new renderer replaces (and makes obsolete) the old one.
    void setRenderer(GameNode* renderer);
    GameNode* renderer() const { return m_renderer.get(); }
    GameNode* root() const { return m_root.get(); }
    // The sprite whose tooltip is pending or shown (not counted: only
    // compared, never followed).
    const GameNode* currentNode() const { return m_current; }
    int32_t showDelay() const { return m_showDelay; }
    int32_t removeDelay() const { return m_removeDelay; }
    float mouseX() const { return m_mouseX; }
    float mouseY() const { return m_mouseY; }

protected:
    // The game area's size (the game window's); no limit without a window.
    virtual void screenSize(float& width, float& height) const;

private:
    void search(GameNode* node);
    void place();

    SmartPtr<GameNode> m_root;
    SmartPtr<GameNode> m_renderer;
    const GameNode* m_current;
    GameNode* m_found;
    float m_mouseX;
    float m_mouseY;
    int32_t m_showCountdown;
    int32_t m_showDelay;
    int32_t m_removeCountdown;
    int32_t m_removeDelay;
    bool m_inTasks;
    bool m_inInput;
};

} // namespace Kb2
