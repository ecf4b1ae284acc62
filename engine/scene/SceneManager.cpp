/*
 * Scene bookkeeping for the running game. Scenes are made by the object factory from data-manager
 * descriptions, listed in m_scenes and attached under the scenes node and the modifier root. tick
 * sweeps obsolete scenes that are not active and, once the current scene is active, calls
 * switchScene and then dropPrevious. switchScene goes through a held transition: the transition
 * first becomes current, and the later switch away from it promotes any waiting transition. Script
 * animations are given the current scene's container through currentSceneRoot.
 */
#include "engine/scene/SceneManager.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SystemServices.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/SceneTransition.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

namespace {

bool isTransition(const Scene* scene)
{
    // isKindOf also matches subclasses such as the alpha and fade transitions; null counts as no
    // transition.
    return scene && scene->isKindOf(SceneTransition::classInfo());
}

// Where script animations start: under the current scene's container (the
// incoming scene's while a transition runs), so they stop with the scene.
Modifier* currentSceneRoot()
{
    // The instance is looked up on every call, so animations begun after a switch go under the new
    // scene; with no manager they get null.
    SceneManager* manager = SceneManager::getInstance();
    Scene* scene = manager ? manager->currentScene() : nullptr;
    return scene ? scene->modifierContainer() : nullptr;
}

} // namespace

SceneManager::SceneManager(GameNode* treeRoot, Modifier* animationRoot)
    : m_scenesNode(new GameNode(std::string("ScenesNode"))),
      m_modifierRoot(new ModifierContainer(false, "Scene Manager"))
{
    // addChild and addModifier take the child first and the parent second, here and in attach.
    if (treeRoot)
        GameNode::addChild(m_scenesNode.get(), treeRoot);
    if (animationRoot)
        AnimTree::addModifier(m_modifierRoot.get(), animationRoot);
    if (iSceneScriptHost* host = iSceneScriptHost::installed())
        host->setGlobalNode("scenes", m_scenesNode.get());
    // Each construction points script animations at the lookup function rather than at a fixed
    // container.
    ScriptBindingsAnimation::setSceneRootProvider(&currentSceneRoot);
}

SceneManager::~SceneManager()
{
    // Marking the node obsolete lets the purge walk take it out of the tree; clearing the pointers
    // drops the manager's references to the scenes.
    m_scenesNode->setObsolete(true);
    m_modifierRoot->setDisabled(true);
    m_previous = nullptr;
    m_current = nullptr;
    m_next = nullptr;
    m_transition = nullptr;
    m_waitingTransition = nullptr;
}

SceneManager* SceneManager::createInstance(GameNode* treeRoot, Modifier* animationRoot)
{
    SceneManager* manager = new SceneManager(treeRoot, animationRoot);
    // Registering the instance is what lets getInstance, and so currentSceneRoot, find this
    // manager.
    setInstance(manager);
    return manager;
}

SmartPtr<Scene> SceneManager::createFromDescription(const std::string& definition, bool transition)
{
    DataManager* data = DataManager::getInstance();
    PropertyNode* description = asNode(data ? data->scene(definition) : nullptr);
    SmartPtr<BaseObject> object(ObjectFactory::get()->create(description->getTypeName(), description));
    if (!object)
        return nullptr;
    // Scenes and transitions come from the same descriptions; only the class check tells them
    // apart.
    const ClassInfo& wanted = transition ? SceneTransition::classInfo() : Scene::classInfo();
    if (!object->isKindOf(wanted)) {
        debugPrintf("Scene description %s does not make a %s\n", definition.c_str(),
                    transition ? "scene transition" : "scene");
        return nullptr;
    }
    return SmartPtr<Scene>(static_cast<Scene*>(object.get()));
}

void SceneManager::attach(Scene* scene)
{
    GameNode::addChild(scene, m_scenesNode.get());
    AnimTree::addModifier(scene->modifierContainer(), m_modifierRoot.get());
}

void SceneManager::setNotingMissingScenes(bool noting)
{
    m_notingMissing = noting;
    if (noting)
        m_missingScenes.clear();
}

Scene* SceneManager::addScene(const std::string& definition, const std::string& name)
{
    // When noting is on, an undescribed name is recorded and nothing is created, so the factory
    // never sees a missing description.
    if (m_notingMissing) {
        DataManager* data = DataManager::getInstance();
        if (!data || !data->scene(definition)) {
            m_missingScenes.push_back(definition);
            return nullptr;
        }
    }
    SmartPtr<Scene> scene = createFromDescription(definition, false);
    if (!scene)
        return nullptr;
    // For example, addScene("menu", "") names the scene "menu".
    scene->setName(name.empty() ? definition : name);
    m_scenes.pushBack(scene);
    attach(scene.get());
    return scene.get();
}

Scene* SceneManager::setTransition(const std::string& definition)
{
    SmartPtr<Scene> held = createFromDescription(definition, true);
    if (!held)
        return nullptr;
    Scene* transition = held.get();
    attach(transition);
    // The held transition being current means it is running now.
    if (m_transition && m_transition == m_current) {
        // The running transition stays in charge until it is left.
        if (m_waitingTransition)
            discardTransition(m_waitingTransition.get());
        m_waitingTransition = held;
    } else {
        // A held transition that never ran is discarded before the new one is held.
        if (m_transition)
            discardTransition(m_transition.get());
        m_transition = held;
    }
    return transition;
}

void SceneManager::discardTransition(Scene* transition)
{
    transition->setObsolete(true);
    transition->modifierContainer()->setDisabled(true);
}

void SceneManager::setNextScene(const std::string& name)
{
    // An unknown name gives null from findScene, which clears m_next.
    setNextScene(findScene(name));
}

void SceneManager::setNextScene(Scene* scene)
{
    m_next = scene;
}

Scene* SceneManager::findScene(const std::string& name) const
{
    // The scan is linear, so with duplicate names the earliest listed scene wins.
    for (int32_t i = 0; i < m_scenes.size(); ++i) {
        if (m_scenes[i]->name() == name)
            return m_scenes[i].get();
    }
    return nullptr;
}

Scene* SceneManager::currentScene() const
{
    // While a transition is current, callers get the incoming scene instead.
    if (isTransition(m_current.get()))
        return static_cast<SceneTransition*>(m_current.get())->target();
    return m_current.get();
}

void SceneManager::removeScene(Scene* scene)
{
    if (!scene)
        return;
    // keep holds a reference across the erase, so the scene stays alive for the rest of this call.
    SmartPtr<Scene> keep(scene);
    // The scene is marked obsolete even when it is not in the list.
    scene->setObsolete(true);
    for (int32_t i = 0; i < m_scenes.size(); ++i) {
        if (m_scenes[i].get() == scene) {
            m_scenes.erase(m_scenes.begin() + i);
            return;
        }
    }
}

void SceneManager::tick(int)
{
    // The index advances only when nothing is erased. An obsolete scene that is still active stays
    // listed until it is no longer active.
    for (int32_t i = 0; i < m_scenes.size();) {
        Scene* scene = m_scenes[i].get();
        if (scene->isObsolete() && scene->state() != Scene::STATE_ACTIVE)
            m_scenes.erase(m_scenes.begin() + i);
        else
            ++i;
    }
    // With no current scene, the first switch happens at once, and there is no previous scene to
    // drop.
    if (!m_current) {
        if (m_next)
            switchScene();
        return;
    }
    // Example: A is current and active and setNextScene("B") was called; this tick switches, then
    // drops A, or leaves A to a held transition.
    if (m_current->state() == Scene::STATE_ACTIVE && m_next) {
        switchScene();
        dropPrevious();
    }
}

void SceneManager::switchScene()
{
    // The transition being current means this switch is its hand-back of the target.
    const bool leavingTransition = m_transition && m_transition == m_current;
    SmartPtr<Scene> target;
    if (!m_transition || leavingTransition) {
        target = m_next;
        if (leavingTransition) {
            discardTransition(m_transition.get());
            // A waiting transition becomes the held one for the next switch.
            m_transition = m_waitingTransition;
            m_waitingTransition = nullptr;
        }
    } else {
        target = m_transition;
        static_cast<SceneTransition*>(target.get())->setScenes(m_current.get(), m_next.get());
        // Drawn above every scene, whenever the scenes were added.
        GameNode::addChild(target.get(), m_scenesNode.get());
    }
    m_previous = m_current;
    m_current = target;
    m_next = nullptr;
    Scene* current = m_current.get();
    // The script global "scene" is never set to a transition.
    if (!isTransition(current)) {
        if (iSceneScriptHost* host = iSceneScriptHost::installed())
            host->setGlobalNode("scene", current);
    }
    // On the hand-back, the transition's leaveSource has already set the target up.
    if (!leavingTransition)
        current->setUp();
    // The previous scene's input goes off before the new scene activates.
    if (m_previous)
        m_previous->disableInput();
    current->activate();
    current->setState(Scene::STATE_ACTIVE);
}

void SceneManager::dropPrevious()
{
    if (!m_previous)
        return;
    // The local copy keeps the scene alive after m_previous is cleared.
    SmartPtr<Scene> previous = m_previous;
    m_previous = nullptr;
    // Switching to the scene already shown leaves it shown.
    if (previous == m_current)
        return;
    if (previous->state() == Scene::STATE_ACTIVE) {
        previous->resetInput();
        InputHandler::resetSubtree(previous.get());
    }
    // On entering a transition the source stays activated and shown; the transition deactivates it
    // in leaveSource.
    if (!(m_transition && m_current == m_transition))
        previous->deactivate();
}

} // namespace Kb2
