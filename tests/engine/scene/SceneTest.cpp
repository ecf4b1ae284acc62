/*
 * Checks the scene life cycle through its public calls. A scene made from a description is named
 * after it and starts hidden and suspended. It builds its listed components on the first setUp
 * only, turns input on at activate, and freezes its modifier container again at deactivate.
 * Dialogs are opened from described types by name and removed whether or not the scene lists them.
 * The descriptions and animation ticks come from the shared dialog fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Scene.h"
#include "tests/engine/scene/DialogTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"

using DialogTest::RecordingDialog;
using Kb2::Scene;
using Kb2::SmartPtr;

namespace {

// A local subclass of the dialog fixture, so these tests get their own suite name while sharing
// its data and helpers.
class SceneFixture : public DialogTest::SceneFixture {};

// Counts only direct children by walking the sibling chain from firstChild; grandchildren are not
// counted, and a childless node gives 0.
int countChildren(const Kb2::GameNode* node)
{
    int count = 0;
    for (const Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
        ++count;
    return count;
}

TEST_F(SceneFixture, ASceneStartsHiddenSuspendedAndWithoutInputNamedAfterItsDescription)
{
    Kb2::PropertyNode* description = describe(data->scenes(), "Scene", "SCENE_MENU");
    SmartPtr<Scene> scene(new Scene(description));
    EXPECT_EQ(scene->name(), "SCENE_MENU");
    EXPECT_EQ(scene->modifierContainer()->name(), "SCENE_MENU");
    EXPECT_EQ(scene->state(), Scene::STATE_NEW);
    EXPECT_FALSE(scene->isVisible());
    EXPECT_TRUE(scene->isSuspended());
    EXPECT_TRUE(scene->modifierContainer()->isSuspended());
    EXPECT_FALSE(scene->isModal());
    EXPECT_FALSE(scene->receivesInput());
    EXPECT_FALSE(scene->childrenReceiveInput());

    // Without a description the scene's name is empty, while its modifier container falls back to
    // the name Scene.
    SmartPtr<Scene> plain(new Scene());
    EXPECT_EQ(plain->name(), "");
    EXPECT_EQ(plain->modifierContainer()->name(), "Scene");
}

TEST_F(SceneFixture, ComponentsAreMadeOnTheFirstSetUpOnlyAndInputWaitsForActivation)
{
    Kb2::PropertyNode* description = describe(data->scenes(), "Scene", "SCENE_A");
    Kb2::PropertyVector* list = addList(description, "scenecomponents");
    addEntry(list, "TestClickable", "play");
    addEntry(list, "TestClickable", "quit");
    SmartPtr<Scene> scene(new Scene(description));
    // The constructor makes no components; the listed entries only appear once setUp runs.
    EXPECT_EQ(countChildren(scene->components()), 0);

    // setUp makes both listed entries but leaves input off for the scene and its children; only
    // activate turns it on.
    scene->setUp();
    EXPECT_EQ(scene->state(), Scene::STATE_SET_UP);
    EXPECT_EQ(countChildren(scene->components()), 2);
    EXPECT_FALSE(scene->receivesInput());
    EXPECT_FALSE(scene->childrenReceiveInput());

    // The false result of activate is checked as is; showing, resuming and input for the scene and
    // its children all follow from this one call.
    EXPECT_FALSE(scene->activate());
    EXPECT_TRUE(scene->isVisible());
    EXPECT_FALSE(scene->isSuspended());
    EXPECT_TRUE(scene->receivesInput());
    EXPECT_TRUE(scene->childrenReceiveInput());

    // A second setUp after deactivate must not make the components again, which the unchanged
    // count of 2 confirms.
    scene->deactivate();
    scene->setUp();
    scene->activate();
    EXPECT_EQ(countChildren(scene->components()), 2) << "components are made once";
    EXPECT_FALSE(scene->confirmQuit());
}

TEST_F(SceneFixture, DeactivationFreezesTheScenesAnimationsUntilItIsActivatedAgain)
{
    SmartPtr<Scene> scene(new Scene());
    // The scene's modifier container is hung under the animation tree instance so that ticks reach
    // the probe added beneath it.
    Kb2::AnimTree::addModifier(scene->modifierContainer(), Kb2::AnimTree::getInstance());
    std::vector<std::string> log;
    SceneTest::Probe* probe = new SceneTest::Probe("walk", &log);
    Kb2::AnimTree::addModifier(probe, scene->modifierContainer());

    scene->activate();
    // Two 16 ms ticks while active; the probe's update count after them is the baseline.
    tickAnimations(16);
    tickAnimations(16);
    const int running = probe->updates;
    EXPECT_GT(running, 0);

    // Deactivation returns the scene to STATE_SET_UP, not STATE_NEW, and suspends it, so the two
    // ticks after must leave the count unchanged.
    scene->deactivate();
    EXPECT_FALSE(scene->isVisible());
    EXPECT_TRUE(scene->isSuspended());
    EXPECT_EQ(scene->state(), Scene::STATE_SET_UP);
    tickAnimations(16);
    tickAnimations(16);
    EXPECT_EQ(probe->updates, running);

    // Once reactivated, the single tick adds exactly one update: running + 1.
    scene->activate();
    tickAnimations(16);
    EXPECT_EQ(probe->updates, running + 1);
}

TEST_F(SceneFixture, DisableInputResetsTheListenerOnlyWhenItWasTakingInput)
{
    // RecordingScene counts listener resets; disableInput on a scene never activated leaves the
    // count at 0, and after activate it rises to 1.
    SmartPtr<DialogTest::RecordingScene> scene(new DialogTest::RecordingScene());
    scene->disableInput();
    EXPECT_EQ(scene->resets, 0);
    scene->activate();
    scene->disableInput();
    EXPECT_EQ(scene->resets, 1);
    EXPECT_FALSE(scene->receivesInput());
    EXPECT_FALSE(scene->childrenReceiveInput());
}

TEST_F(SceneFixture, DialogsAreOpenedOnceByNameAndRemovedWhetherListedOrNot)
{
    // One description of a dialog type and one whose type, GameNode, is not a dialog, so
    // openDialog can be seen to refuse it.
    describe(data->dialogs(), "TestDialog", "DIALOG_HELP");
    describe(data->dialogs(), "GameNode", "NOT_A_DIALOG");
    SmartPtr<Scene> scene(new Scene());

    // An empty name opens the dialog under its description's name; it comes back without a parent
    // for the caller to attach.
    Kb2::Dialog* first = scene->openDialog("", "DIALOG_HELP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "DIALOG_HELP");
    EXPECT_EQ(first->parent(), nullptr) << "the caller shows it";
    // Asking again for the same name gives the same object; a new name with the same description
    // makes a second dialog.
    EXPECT_EQ(scene->openDialog("DIALOG_HELP", "DIALOG_HELP"), first);
    Kb2::Dialog* second = scene->openDialog("help2", "DIALOG_HELP");
    EXPECT_NE(second, first);
    EXPECT_EQ(scene->findDialog("help2"), second);
    // Names are matched case-sensitively: Help2 does not find help2.
    EXPECT_EQ(scene->findDialog("Help2"), nullptr);
    EXPECT_EQ(scene->dialogs().size(), 2);

    // A description of a non-dialog type gives null and adds nothing to the list.
    EXPECT_EQ(scene->openDialog("", "NOT_A_DIALOG"), nullptr);
    EXPECT_EQ(scene->dialogs().size(), 2);

    // Attached and loaded, the dialog's children take input; removeDialog turns that off and marks
    // it obsolete.
    Kb2::Dialog::attachAndLoad(scene.get(), first);
    ASSERT_TRUE(first->childrenReceiveInput());
    scene->removeDialog(first);
    EXPECT_FALSE(first->childrenReceiveInput());
    EXPECT_TRUE(first->isObsolete());
    EXPECT_EQ(scene->findDialog("DIALOG_HELP"), nullptr);

    // A dialog the scene never opened is shut down the same way on removal, and the list's one
    // remaining entry is left alone.
    SmartPtr<RecordingDialog> stranger(new RecordingDialog());
    stranger->loadResources();
    scene->removeDialog(stranger.get());
    EXPECT_FALSE(stranger->childrenReceiveInput());
    EXPECT_TRUE(stranger->isObsolete());
    EXPECT_EQ(scene->dialogs().size(), 1);
}

} // namespace
