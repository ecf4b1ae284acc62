/*
 * Behaviour shared by the transitions: setUp, the two scene pointers the manager sets, and helpers
 * for subclass updates. The subclasses shown call leaveSource once the source is no longer needed,
 * and run targetToNextMethod from a ModifierFunction after their last fade so the manager switches
 * to the target. snapshot renders a scene offscreen, and resourcesPending tells an update whether
 * to keep waiting.
 */
#include "engine/scene/SceneTransition.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Graphics.h"
#include "engine/media/Image.h"
#include "engine/media/ImageAccess.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/SceneManager.h"

namespace Kb2 {

SceneTransition::SceneTransition(const PropertyNode* description)
    : Scene(description), m_source(nullptr), m_target(nullptr)
{
}

BaseObject* SceneTransition::create(AbstractProperty* description)
{
    return new SceneTransition(asNode(description));
}

void SceneTransition::setUp()
{
    if (m_source)
        m_source->disableInput();
    // Components are made only on the first setUp; later calls skip to reloading resources.
    if (state() == STATE_NEW) {
        loadComponents();
        setState(STATE_SET_UP);
    }
    Dialog::loadResources();
    // The transition's own input goes off last, after its resources are loaded.
    disableInput();
}

void SceneTransition::setScenes(Scene* source, Scene* target)
{
    m_source = source;
    m_target = target;
}

void SceneTransition::leaveSource()
{
    if (m_source)
        m_source->deactivate();
    if (m_target)
        m_target->setUp();
}

void SceneTransition::targetToNext()
{
    if (SceneManager* manager = SceneManager::getInstance())
        manager->setNextScene(m_target);
}

void SceneTransition::targetToNextMethod(BaseObject* target, BaseObject*)
{
    // The callback receives a bare BaseObject, so the type is checked before the cast.
    if (target && target->isKindOf(SceneTransition::classInfo()))
        static_cast<SceneTransition*>(target)->targetToNext();
}

SmartPtr<Image> SceneTransition::snapshot(Scene* scene)
{
    GameWindow* window = GameWindow::getInstance();
    if (!scene || !window)
        return SmartPtr<Image>();
    SmartPtr<Image> image(createRenderTarget(window->getWidth(), window->getHeight(), false));
    if (!image)
        return image;
    SmartPtr<Graphics> graphics(createGraphics(image.get()));
    // Visibility is forced on for the draw and then restored, so a hidden scene still shows in the
    // picture.
    const bool visible = scene->isVisible();
    scene->setVisible(true);
    graphics->begin();
    GameTreeHooks::renderNode(*graphics, scene);
    graphics->end();
    scene->setVisible(visible);
    return image;
}

bool SceneTransition::resourcesPending()
{
    ResourceManager* resources = ResourceManager::getInstance();
    if (!resources)
        return false;
    // The loader is resumed before the checks, so a paused loader gets going even when this
    // returns false.
    resources->resumeLoader();
    if (!resources->isActive() || !resources->isRunning())
        return false;
    return !resources->sectionsLoaded();
}

} // namespace Kb2
