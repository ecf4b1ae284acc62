/*
 * Tests SceneManager: where scenes and their modifier containers hang, exact-name lookup, deferred
 * switching on tick, obsolete scenes, transitions, and which container script animations start
 * under. The fixture describes five test scenes, a test transition and a plain node, then installs
 * a recording script host before it builds the manager. ManualTransition only counts setScenes and
 * otherwise leaves everything to the base class. That way the tests themselves call leaveSource
 * and targetToNext to decide when a transition hands over to its target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransition.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "tests/engine/scene/DialogTestSupport.h"

using DialogTest::RecordingScene;
using Kb2::Scene;
using Kb2::SceneManager;
using Kb2::SmartPtr;

namespace {

// A transition that does nothing by itself: the test hands the target on.
class ManualTransition : public Kb2::SceneTransition {
public:
    using Kb2::SceneTransition::SceneTransition;
    // This is the factory function registered under "TestTransition"; it builds a ManualTransition
    // from the property node that describes it.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new ManualTransition(static_cast<const Kb2::PropertyNode*>(description));
    }
    void setScenes(Scene* source, Scene* target) override
    {
        // The call is counted before being forwarded, so the base transition behaves exactly as it
        // would without the count.
        ++setScenesCalls;
        Kb2::SceneTransition::setScenes(source, target);
    }
    int setScenesCalls = 0;
};

class SceneManagerFixture : public DialogTest::SceneFixture {
protected:
    void SetUp() override
    {
        DialogTest::SceneFixture::SetUp();
        Kb2::ObjectFactory::get()->registerType("TestTransition", &ManualTransition::create);
        // "Menu" and "menu" differ only in case, which the exact-name test relies on.
        for (const char* name : {"A", "B", "C", "Menu", "menu"})
            describe(data->scenes(), "TestScene", name);
        describe(data->scenes(), "TestTransition", "TRANSITION");
        // This entry is a plain GameNode, so adding it as a scene or setting it as a transition
        // must fail.
        describe(data->scenes(), "GameNode", "NOT_A_SCENE");
        // The host has to be in place before makeManager, or the manager's "scenes" global would
        // go unrecorded.
        Kb2::iSceneScriptHost::install(&host);
        manager = makeManager();
    }

    RecordingScene* add(const std::string& definition, const std::string& name = std::string())
    {
        // The cast holds only for definitions described as TestScene; other definitions go through
        // manager->addScene directly.
        return static_cast<RecordingScene*>(manager->addScene(definition, name));
    }

    DialogTest::RecordingScriptHost host;
    SceneManager* manager = nullptr;
};

TEST_F(SceneManagerFixture, ScenesHangUnderTheScenesNodeAndTheirContainersUnderTheManagersRoot)
{
    EXPECT_EQ(manager->scenesNode()->name(), "ScenesNode");
    EXPECT_EQ(manager->scenesNode()->parent(), root.get());
    EXPECT_EQ(manager->modifierRoot()->name(), "Scene Manager");
    EXPECT_EQ(manager->modifierRoot()->parent(), Kb2::AnimTree::getInstance());
    EXPECT_EQ(host.last("scenes"), "ScenesNode");

    RecordingScene* a = add("A");
    // The second argument names the scene, so one definition can be added twice under different
    // names, and both entries count.
    RecordingScene* named = add("A", "second A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(named->name(), "second A");
    EXPECT_EQ(a->parent(), manager->scenesNode());
    EXPECT_EQ(a->modifierContainer()->parent(), manager->modifierRoot());
    EXPECT_EQ(manager->scenes().size(), 2);

    EXPECT_EQ(manager->addScene("NOT_A_SCENE", ""), nullptr);
    // A scene that is not a transition is refused and leaves no transition set.
    EXPECT_EQ(manager->setTransition("A"), nullptr) << "a plain scene is no transition";
    EXPECT_EQ(manager->transition(), nullptr);
}

TEST_F(SceneManagerFixture, NamesAreComparedExactly)
{
    RecordingScene* upper = add("Menu");
    RecordingScene* lower = add("menu");
    EXPECT_EQ(manager->findScene("Menu"), upper);
    EXPECT_EQ(manager->findScene("menu"), lower);
    // Lookup is case-sensitive, so "MENU" matches neither entry.
    EXPECT_EQ(manager->findScene("MENU"), nullptr);
    manager->setNextScene("menu");
    EXPECT_EQ(manager->nextScene(), lower);
    // An unknown name clears the pending scene rather than keeping the earlier one.
    manager->setNextScene("nobody");
    EXPECT_EQ(manager->nextScene(), nullptr);
}

TEST_F(SceneManagerFixture, OnlyTheLastSceneAskedForBeforeATickIsShown)
{
    RecordingScene* a = add("A");
    RecordingScene* b = add("B");
    manager->setNextScene("A");
    // Requests only take effect on tick, so B replaces A as the pending scene and A is never set
    // up.
    manager->setNextScene("B");
    EXPECT_EQ(manager->currentScene(), nullptr);
    manager->tick(16);
    EXPECT_EQ(manager->currentScene(), b);
    EXPECT_EQ(a->setUps, 0);
    EXPECT_EQ(b->setUps, 1);
    EXPECT_EQ(b->state(), Scene::STATE_ACTIVE);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(host.last("scene"), "B");
    EXPECT_EQ(manager->nextScene(), nullptr);
}

TEST_F(SceneManagerFixture, ASwitchLeavesTheOldSceneAndWaitsWhileTheCurrentOneIsNotActive)
{
    RecordingScene* a = add("A");
    RecordingScene* b = add("B");
    manager->setNextScene(a);
    manager->tick(16);
    RecordingScene::log().clear();

    manager->setNextScene(b);
    // Forcing A out of the active state holds back the switch for as long as it lasts.
    a->setState(Scene::STATE_SET_UP);
    manager->tick(16);
    EXPECT_EQ(manager->currentScene(), a) << "no switch away from a scene that is not active";
    a->setState(Scene::STATE_ACTIVE);
    manager->tick(16);
    EXPECT_EQ(manager->currentScene(), b);
    // The expected order of a switch: B is set up and its input disabled, then A's input is
    // disabled, B is activated, and A is deactivated with its input disabled again.
    EXPECT_EQ(RecordingScene::log(),
              (std::vector<std::string>{"B:setUp", "B:disableInput", "A:disableInput", "B:activate", "A:deactivate",
                                        "A:disableInput"}));
    EXPECT_EQ(a->state(), Scene::STATE_SET_UP);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(manager->previousScene(), nullptr);

    // Back to A: set up again, components not made twice.
    manager->setNextScene(a);
    // Coming back to A sets it up a second time, and it is shown while B is hidden.
    manager->tick(16);
    EXPECT_EQ(manager->currentScene(), a);
    EXPECT_EQ(a->setUps, 2);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
}

TEST_F(SceneManagerFixture, AnObsoleteSceneStaysListedWhileItIsActive)
{
    RecordingScene* a = add("A");
    // The SmartPtr keeps B alive after removal, so its obsolete flag can still be checked.
    SmartPtr<RecordingScene> b(add("B"));
    manager->setNextScene(a);
    manager->tick(16);
    manager->removeScene(b.get());
    EXPECT_EQ(manager->scenes().size(), 1);
    EXPECT_TRUE(b->isObsolete());

    // A scene marked obsolete stays listed while it is current and active; only after it is
    // deactivated does the next tick drop it.
    a->setObsolete(true);
    manager->tick(16);
    EXPECT_EQ(manager->findScene("A"), a);
    a->deactivate();
    manager->tick(16);
    EXPECT_EQ(manager->findScene("A"), nullptr);
    EXPECT_TRUE(manager->scenes().empty());
}

TEST_F(SceneManagerFixture, ATransitionRunsBetweenTheScenesAndIsDroppedWhenItHandsTheTargetOn)
{
    RecordingScene* a = add("A");
    RecordingScene* b = add("B");
    manager->setNextScene(a);
    manager->tick(16);
    ManualTransition* transition = static_cast<ManualTransition*>(manager->setTransition("TRANSITION"));
    ASSERT_NE(transition, nullptr);
    // The SmartPtr keeps the transition alive after the manager drops it, so its state can still
    // be checked once it is done.
    SmartPtr<Scene> keep(transition);
    EXPECT_FALSE(transition->isVisible());
    EXPECT_EQ(manager->scenes().size(), 2) << "a transition is not listed";

    manager->setNextScene(b);
    // This tick starts the transition. It is shown and already has B as current, while the
    // script's "scene" global still names A and A stays visible underneath.
    manager->tick(16);
    EXPECT_EQ(manager->shownScene(), transition);
    EXPECT_EQ(transition->setScenesCalls, 1);
    EXPECT_EQ(transition->source(), a);
    EXPECT_EQ(transition->target(), b);
    EXPECT_EQ(manager->currentScene(), b) << "the transition's target";
    EXPECT_EQ(host.last("scene"), "A");
    EXPECT_EQ(a->deactivations, 0) << "the source stays shown under the transition";
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(transition->nextSibling(), nullptr) << "drawn above the scenes";

    // leaveSource deactivates A; targetToNext plus a tick then shows B without setting it up
    // again, marks the transition obsolete and disables its container.
    transition->leaveSource();
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_EQ(b->setUps, 1);
    transition->targetToNext();
    manager->tick(16);
    EXPECT_EQ(manager->shownScene(), b);
    EXPECT_EQ(b->setUps, 1) << "the transition set the target up";
    EXPECT_EQ(b->state(), Scene::STATE_ACTIVE);
    EXPECT_EQ(host.last("scene"), "B");
    EXPECT_TRUE(transition->isObsolete());
    EXPECT_TRUE(transition->modifierContainer()->isDisabled());
    EXPECT_EQ(manager->transition(), nullptr);

    // The next switch needs no transition.
    manager->setNextScene(a);
    manager->tick(16);
    EXPECT_EQ(manager->shownScene(), a);
}

TEST_F(SceneManagerFixture, ATransitionSetWhileOneRunsWaitsAndNeitherStaysBehind)
{
    RecordingScene* a = add("A");
    RecordingScene* b = add("B");
    RecordingScene* c = add("C");
    manager->setNextScene(a);
    manager->tick(16);

    // Replaced before it ran: dropped from the tree and the animations.
    SmartPtr<Scene> unused(manager->setTransition("TRANSITION"));
    // Setting a second transition before the first has run makes the first obsolete and disables
    // its container.
    SmartPtr<Scene> first(manager->setTransition("TRANSITION"));
    EXPECT_TRUE(unused->isObsolete());
    EXPECT_TRUE(unused->modifierContainer()->isDisabled());

    manager->setNextScene(b);
    manager->tick(16);
    ASSERT_EQ(manager->shownScene(), first.get());
    // A transition set while another is running only waits, hidden; it takes over once the running
    // one hands its target on.
    SmartPtr<Scene> second(manager->setTransition("TRANSITION"));
    EXPECT_EQ(manager->transition(), first.get()) << "the running one stays in charge";
    EXPECT_EQ(manager->waitingTransition(), second.get());
    EXPECT_FALSE(second->isVisible());

    static_cast<Kb2::SceneTransition*>(first.get())->leaveSource();
    static_cast<Kb2::SceneTransition*>(first.get())->targetToNext();
    manager->tick(16);
    EXPECT_EQ(manager->shownScene(), b);
    EXPECT_TRUE(first->isObsolete());
    EXPECT_TRUE(first->modifierContainer()->isDisabled());
    EXPECT_EQ(manager->transition(), second.get());

    manager->setNextScene(c);
    manager->tick(16);
    EXPECT_EQ(manager->shownScene(), second.get());
    EXPECT_EQ(static_cast<Kb2::SceneTransition*>(second.get())->target(), c);
}

} // namespace

// Script animation sequences begin under the current scene's container, the
// incoming scene's while a transition runs, and under the animation tree's
// root while no scene is current or no manager is left.
TEST_F(SceneManagerFixture, ScriptAnimationsRunUnderTheCurrentScenesContainer)
{
    using Kb2::ScriptBindingsAnimation;
    RecordingScene* a = add("A");
    RecordingScene* b = add("B");
    // Returns the parent of the new sequence's container, or null if no sequence could begin.
    auto sequenceParent = []() -> Kb2::Modifier* {
        if (!ScriptBindingsAnimation::beginSequence())
            return nullptr;
        Kb2::Modifier* container = ScriptBindingsAnimation::currentParent();
        return container ? container->parent() : nullptr;
    };
    EXPECT_EQ(sequenceParent(), Kb2::AnimTree::getInstance()) << "no scene yet";
    manager->setNextScene(a);
    manager->tick(16);
    EXPECT_EQ(sequenceParent(), a->modifierContainer());

    SmartPtr<Scene> transition(manager->setTransition("TRANSITION"));
    manager->setNextScene(b);
    manager->tick(16);
    ASSERT_EQ(manager->shownScene(), transition.get());
    // While a transition runs, sequences go under the incoming scene's container.
    EXPECT_EQ(sequenceParent(), b->modifierContainer()) << "the incoming scene's";

    SceneManager::releaseInstance();
    // The pointer is cleared because the instance it pointed to has just been released.
    manager = nullptr;
    EXPECT_EQ(sequenceParent(), Kb2::AnimTree::getInstance());
    ScriptBindingsAnimation::reset();
}
