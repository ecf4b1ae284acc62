// Owns the scenes of the running game, knows which one is shown and switches
// to the next by name, optionally through a scene transition. The switch is
// asked for with setNextScene and happens in the manager's task tick, once
// the current scene is active.
//
// Every scene and transition hangs under the "ScenesNode" node of the game
// tree, and its modifier container under the "Scene Manager" container of the
// animation tree. With a transition held, a switch from scene A to scene B
// first makes the transition current (told A and B); A stays shown under it
// until the transition leaves it, and the transition hands B back as the
// next scene, whose switch drops the transition. The script global "scene"
// names the current scene (never a transition), "scenes" the scenes node.
// Animation sequences that scripts begin run under the current scene's
// modifier container (the incoming scene's during a transition), so they
// stop while that scene is not shown.
#pragma once

#include <string>
#include <vector>

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iTask.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/Scene.h"

namespace Kb2 {

class Modifier;
class PropertyNode;

class SceneManager : public iTask, public iInstance<SceneManager> {
    KB2_CLASS_RECORD(SceneManager)

public:
    // Hangs the scenes node under the tree root and the container under the
    // animation root when they are given.
    SceneManager(GameNode* treeRoot, Modifier* animationRoot);
    // The scenes node becomes obsolete and the container disabled.
    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // The "scenemanager" command: the manager over the game tree and the
    // animation tree (either may be missing), kept as the instance.
    static SceneManager* createInstance(GameNode* treeRoot, Modifier* animationRoot);

    // The scene made from the data manager's scene description of that name,
    // named by name (the definition when empty), listed and attached. Null,
    // with nothing added, when the description makes no scene.
    Scene* addScene(const std::string& definition, const std::string& name);
    // While the start makes its first scenes: addScene of a name no data
    // file describes notes the name (missingScenes) instead of handing the
    // empty description to the object factory, so that the start can say
    // once what is missing. Off again with false.
    void setNotingMissingScenes(bool noting);
    const std::vector<std::string>& missingScenes() const { return m_missingScenes; }
    // The transition made from the scene description of that name, held for
    // the next switch and attached. A transition held before and not yet run
    // is dropped; one that is running stays until it is left, and the new
    // one waits until then. Null when the description makes no transition.
    Scene* setTransition(const std::string& definition);
    // The scene of that name becomes the next one; an unknown name clears
    // the pending switch.
    void setNextScene(const std::string& name);
    void setNextScene(Scene* scene);
    // The first listed scene of exactly that name, or null.
    Scene* findScene(const std::string& name) const;
    // The scene shown; while a transition runs, the one it leads to.
    Scene* currentScene() const;
    // Makes the scene obsolete and unlists it.
    void removeScene(Scene* scene);

    // Drops obsolete scenes that are not active, then switches when a next
    // scene waits and the current one is active (or none is current).
    void tick(int ms) override;

    const KbVector<SmartPtr<Scene>>& scenes() const { return m_scenes; }
    Scene* previousScene() const { return m_previous.get(); }
    // The scene shown, a running transition included.
    Scene* shownScene() const { return m_current.get(); }
    Scene* nextScene() const { return m_next.get(); }
    Scene* transition() const { return m_transition.get(); }
    Scene* waitingTransition() const { return m_waitingTransition.get(); }
    GameNode* scenesNode() const { return m_scenesNode.get(); }
    ModifierContainer* modifierRoot() const { return m_modifierRoot.get(); }

private:
    // The scene described under that name in the data manager's scenes, or
    // null (reported) when it is not a scene.
    SmartPtr<Scene> createFromDescription(const std::string& definition, bool transition);
    // Hangs the scene and its container under the manager's node and root.
    void attach(Scene* scene);
    // Takes a transition that never ran out of the tree and the animations.
    static void discardTransition(Scene* transition);
    void switchScene();
    void dropPrevious();

    KbVector<SmartPtr<Scene>> m_scenes;
    SmartPtr<Scene> m_previous;
    SmartPtr<Scene> m_current;
    SmartPtr<Scene> m_next;
    SmartPtr<GameNode> m_scenesNode;
    SmartPtr<ModifierContainer> m_modifierRoot;
    SmartPtr<Scene> m_transition;
    // A transition set while another runs; held once that one is left.
    SmartPtr<Scene> m_waitingTransition;
    bool m_notingMissing = false;
    std::vector<std::string> m_missingScenes;
};

} // namespace Kb2
