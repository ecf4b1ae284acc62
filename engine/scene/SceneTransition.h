// A scene shown between the scene being left (the source) and the scene being
// entered (the target) while the scene manager switches. The manager tells it
// both scenes when it becomes current; the transition runs in its own updates,
// leaves the source (deactivated, the target set up) when it no longer needs
// it, and hands the target back to the manager as the next scene, whose
// switch drops the transition.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/scene/Scene.h"

namespace Kb2 {

class AbstractProperty;
class Image;

class SceneTransition : public Scene {
    KB2_CLASS_RECORD(SceneTransition)

public:
    explicit SceneTransition(const PropertyNode* description = nullptr);

    // The object factory's create function ("SceneTransition").
    static BaseObject* create(AbstractProperty* description);

    // Switches the source's input off, makes the components once, loads the
    // resources and switches its own input off.
    void setUp() override;
    // Remembers both scenes (not counted: the manager holds them).
    virtual void setScenes(Scene* source, Scene* target);
    // Deactivates the source and sets the target up.
    virtual void leaveSource();
    // The target becomes the scene manager's next scene.
    virtual void targetToNext();

    // A picture of the scene the size of the game window, drawn as the
    // render task draws the game tree; null when no image can be made.
    static SmartPtr<Image> snapshot(Scene* scene);

    // targetToNext as a callback (target: the transition).
    static void targetToNextMethod(BaseObject* target, BaseObject* caller);

    Scene* source() const { return m_source; }
    Scene* target() const { return m_target; }

protected:
    // Whether resources are still being loaded. Wakes the resource manager's
    // loader; false without a manager and while it is not active or its
    // loader is not running, so that a transition never waits for loading
    // that cannot happen.
    static bool resourcesPending();

private:
    Scene* m_source;
    Scene* m_target;
};

} // namespace Kb2
