/*
 * Drives scene switches through the cross-fade and fade-to-black transitions with a scene manager
 * that holds two recording scenes, A and B. Each test shows A first, then names a described
 * transition and asks for B. frame plays one pass as the running tasks would: it updates the shown
 * scene, ticks the animations and ticks the manager, in that order. A controlled resource manager
 * stands in for loading, so a test can hold a transition while loading runs and then finish, stop
 * or deactivate it. The tests check alpha over time, when A is deactivated and B set up, and when
 * the loading label is shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransitionAlpha.h"
#include "engine/scene/SceneTransitionFadeBlack.h"
#include "tests/engine/scene/DialogTestSupport.h"

using DialogTest::ControlledResources;
using DialogTest::RecordingScene;
using Kb2::Scene;
using Kb2::SceneTransitionAlpha;
using Kb2::SceneTransitionFadeBlack;
using Kb2::SmartPtr;

namespace {

class TransitionFixture : public DialogTest::SceneFixture {
protected:
    // Both scenes are described before the manager is made so that addScene finds them; one tick
    // then shows A before any test begins.
    void SetUp() override
    {
        DialogTest::SceneFixture::SetUp();
        describe(data->scenes(), "TestScene", "A");
        describe(data->scenes(), "TestScene", "B");
        manager = makeManager();
        a = static_cast<RecordingScene*>(manager->addScene("A", ""));
        b = static_cast<RecordingScene*>(manager->addScene("B", ""));
        manager->setNextScene(a);
        manager->tick(16);
    }
    // ResourceManager::releaseInstance runs before the base teardown, so resources a test
    // installed go first.
    void TearDown() override
    {
        Kb2::ResourceManager::releaseInstance();
        DialogTest::SceneFixture::TearDown();
    }

    // Starts the switch from A to B through the transition described.
    Kb2::SceneTransition* startTransition(const std::string& definition)
    {
        // The transition is set before B is asked for, so the tick that follows starts the switch
        // through it; the pointer is returned for the test to check and keep alive.
        Kb2::SceneTransition* transition = static_cast<Kb2::SceneTransition*>(manager->setTransition(definition));
        manager->setNextScene(b);
        manager->tick(16);
        return transition;
    }

    // One frame as the tasks run it: the shown transition's update, the
    // animations, the scene manager.
    void frame(int32_t ms)
    {
        // While a transition runs it is the shown scene, so its update comes before the
        // animations; with nothing shown, only the ticks run.
        if (Scene* shown = manager->shownScene())
            shown->update(ms);
        tickAnimations(ms);
        manager->tick(ms);
    }

    ControlledResources* installResources()
    {
        // Each call installs a new controlled manager in place of the last and returns it so the
        // test can drive loading.
        ControlledResources* resources = new ControlledResources();
        Kb2::ResourceManager::setInstance(resources);
        return resources;
    }

    Kb2::SceneManager* manager = nullptr;
    RecordingScene* a = nullptr;
    RecordingScene* b = nullptr;
};

// Each transition has a short and a full type name; both must make an object of the same class,
// and the base types are made by their own names too.
TEST_F(TransitionFixture, BothNamesOfEachTransitionMakeIt)
{
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    struct Case {
        const char* type;
        const Kb2::ClassInfo& record;
    } cases[] = {
        {"AlphaTransition", SceneTransitionAlpha::classInfo()},
        {"SceneTransitionAlpha", SceneTransitionAlpha::classInfo()},
        {"FadeBlackTransition", SceneTransitionFadeBlack::classInfo()},
        {"SceneTransitionFadeBlack", SceneTransitionFadeBlack::classInfo()},
        {"SceneTransition", Kb2::SceneTransition::classInfo()},
        {"Scene", Scene::classInfo()},
        {"Dialog", Kb2::Dialog::classInfo()},
    };
    for (const Case& c : cases) {
        SmartPtr<Kb2::BaseObject> made(factory->create(c.type, Kb2::DUMMY_NODE));
        ASSERT_TRUE(made) << c.type;
        EXPECT_EQ(made->getClassInfo(), &c.record) << c.type;
    }
}

TEST_F(TransitionFixture, ACrossFadeShowsTheSourcesPictureFadingOutOverTheTarget)
{
    Kb2::PropertyNode* description = describe(data->scenes(), "AlphaTransition", "FADE");
    // 400 ms without waiting for loading, so in 100 ms frames the snapshot's alpha falls by a
    // quarter each frame.
    setValue(description, "time", "400");
    setValue(description, "wait", "false");
    Kb2::SceneTransition* transition = startTransition("FADE");
    ASSERT_NE(transition, nullptr);
    SmartPtr<Scene> keep(transition);
    SceneTransitionAlpha* alpha = static_cast<SceneTransitionAlpha*>(transition);
    EXPECT_EQ(alpha->time(), 400);
    EXPECT_FALSE(alpha->waits());
    // No picture exists before the first frame.
    EXPECT_EQ(alpha->snapshotSprite(), nullptr);

    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        frame(100);
        // The snapshot is taken in the first update, so every later alpha is read from that same
        // sprite.
        ASSERT_NE(alpha->snapshotSprite(), nullptr) << "the picture is taken in the first update";
        seen.push_back(alpha->snapshotSprite()->alpha());
    }
    EXPECT_EQ(alpha->snapshotSprite()->parent(), transition);
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_EQ(b->setUps, 1);
    EXPECT_TRUE(b->isVisible());
    // Worked: after 100 ms alpha is 1 - 100/400 = 0.75, then 0.5, 0.25, and 0 at 400 ms.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-5f) << "after " << (i + 1) * 100 << " ms";
    // The callback under the fade ran as it ended and handed B on.
    EXPECT_EQ(manager->shownScene(), b);
    // B was still set up only once after the fade handed it on, and the finished transition is
    // obsolete.
    EXPECT_EQ(b->setUps, 1);
    EXPECT_TRUE(transition->isObsolete());
}

TEST_F(TransitionFixture, TransitionsWaitForLoadingOnlyWhileTheLoaderCanFinishIt)
{
    describe(data->scenes(), "AlphaTransition", "FADE");
    ControlledResources* resources = installResources();
    // Loading has started before the switch, so the transition waits: two frames take no picture
    // and deactivate nothing, while the loader is resumed.
    resources->startLoading();
    SceneTransitionAlpha* alpha = static_cast<SceneTransitionAlpha*>(startTransition("FADE"));
    SmartPtr<Scene> keep(alpha);
    frame(100);
    frame(100);
    EXPECT_EQ(alpha->snapshotSprite(), nullptr) << "still loading";
    EXPECT_GT(resources->resumes, 0);
    EXPECT_EQ(a->deactivations, 0);

    // Each case ends the wait a different way (finished loading, an inactive manager or a stopped
    // loader), and any one lets the next update take the picture.
    struct Case {
        const char* what;
        void (*change)(ControlledResources&);
    } cases[] = {
        {"loading done", [](ControlledResources& r) { r.finishLoading(); }},
        {"manager not active", [](ControlledResources& r) { r.setActive(false); }},
        {"loader stopped", [](ControlledResources& r) { r.stopLoader(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh transition for each case, given A and B directly and hung under the animation
        // tree so its own modifiers run.
        SmartPtr<SceneTransitionAlpha> waiting(new SceneTransitionAlpha());
        waiting->setScenes(a, b);
        Kb2::AnimTree::addModifier(waiting->modifierContainer(), Kb2::AnimTree::getInstance());
        ControlledResources* fresh = installResources();
        fresh->startLoading();
        waiting->update(100);
        ASSERT_EQ(waiting->snapshotSprite(), nullptr);
        c.change(*fresh);
        waiting->update(100);
        EXPECT_NE(waiting->snapshotSprite(), nullptr);
        // The container is disabled and the tree ticked once at 0 ms, so nothing from this case
        // runs on into the next.
        waiting->modifierContainer()->setDisabled(true);
        tickAnimations(0);
    }
}

TEST_F(TransitionFixture, AFadeToBlackCoversTheSourceThenUncoversTheTarget)
{
    Kb2::PropertyNode* description = describe(data->scenes(), "FadeBlackTransition", "BLACK");
    setValue(description, "time", "200");
    // Of #FF336699, red is read from 33 and blue from 99, as the fractions of 255 checked below
    // expect.
    setValue(description, "color", "#FF336699");
    SceneTransitionFadeBlack* black = static_cast<SceneTransitionFadeBlack*>(startTransition("BLACK"));
    ASSERT_NE(black, nullptr);
    SmartPtr<Scene> keep(black);
    EXPECT_TRUE(black->untextured());
    EXPECT_NEAR(black->color().r, 0x33 / 255.0f, 1e-5f);
    EXPECT_NEAR(black->color().b, 0x99 / 255.0f, 1e-5f);
    // It starts in the fading-in phase; with 200 ms per half, each 100 ms frame moves alpha by
    // 0.5.
    EXPECT_EQ(black->phase(), SceneTransitionFadeBlack::PHASE_FADING_IN);

    frame(100);
    EXPECT_NEAR(black->alpha(), 0.5f, 1e-5f);
    EXPECT_EQ(black->phase(), SceneTransitionFadeBlack::PHASE_FADING_IN);
    // A stays visible while the cover fades in and still once it is full; it is deactivated only
    // in the frame after.
    EXPECT_TRUE(a->isVisible()) << "the source shows through while the cover fades in";
    frame(100);
    EXPECT_NEAR(black->alpha(), 1.0f, 1e-5f);
    EXPECT_EQ(black->phase(), SceneTransitionFadeBlack::PHASE_COVERED);
    EXPECT_EQ(a->deactivations, 0);
    EXPECT_TRUE(a->isVisible());

    frame(100); // nothing to load: the fade-out starts at once
    // The switch happens in the frame after full cover: A is deactivated and hidden, B is set up
    // and shown, and the cover is already half faded out.
    EXPECT_EQ(black->phase(), SceneTransitionFadeBlack::PHASE_FADING_OUT);
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->setUps, 1);
    EXPECT_NEAR(black->alpha(), 0.5f, 1e-5f);
    // The manager keeps showing the transition during the fade-out and hands over to B only once
    // alpha reaches 0.
    EXPECT_EQ(manager->shownScene(), black);
    frame(100);
    EXPECT_NEAR(black->alpha(), 0.0f, 1e-5f);
    EXPECT_EQ(manager->shownScene(), b);
    EXPECT_TRUE(black->isObsolete());
}

// Runs a covered fade-to-black with a loading label whose loading takes
// loadMs, in 100 ms frames; records the label's text at each frame (empty
// while it is not shown) and the time at which the fade-out started.
struct LabelRun {
    // Label text for each 100 ms frame, left empty while showDelay is not negative.
    std::vector<std::string> texts;
    // The end of the frame in which the fade-out began, or -1 if it never began within the loop.
    int fadeOutAt = -1;
    // Set once showDelay has gone negative in any frame.
    bool labelFadedIn = false;
};

TEST_F(TransitionFixture, TheLoadingLabelAppearsAfterTheShowDelayWithCyclingDotsAndStaysTheShowTime)
{
    // 100 ms fades and one Label child named LOADING_LABEL with the text Loading, which the
    // transition gives back as its loading label.
    Kb2::PropertyNode* description = describe(data->scenes(), "FadeBlackTransition", "LOADING");
    setValue(description, "time", "100");
    Kb2::PropertyNode* labelDescription = addEntry(addList(description, "children"), "Label", "label");
    setValue(labelDescription, "name", "LOADING_LABEL");
    setValue(labelDescription, "text", "Loading");

    // Each run installs new resources with loading started, switches from A to B, and then drives
    // the covered phase in 100 ms steps, finishing loading at loadMs.
    auto run = [&](int loadMs) {
        LabelRun result;
        ControlledResources* resources = installResources();
        resources->startLoading();
        SmartPtr<Scene> transition(startTransition("LOADING"));
        SceneTransitionFadeBlack* black = static_cast<SceneTransitionFadeBlack*>(transition.get());
        Kb2::Label* label = static_cast<Kb2::Label*>(black->loadingLabel());
        EXPECT_NE(label, nullptr);
        if (!label)
            return result;
        EXPECT_EQ(label->parent(), black);
        // As the transition's last child, the label is drawn after the cover.
        EXPECT_EQ(label->nextSibling(), nullptr) << "drawn above the cover";
        // The fade-in is played out first, so elapsed counts from the covered phase.
        while (black->phase() == SceneTransitionFadeBlack::PHASE_FADING_IN)
            frame(100);
        for (int elapsed = 0; elapsed <= 8000; elapsed += 100) {
            if (elapsed == loadMs)
                resources->finishLoading();
            // Only the transition and the label's tree are updated here, not the manager, so a
            // phase change is seen in the same step.
            black->update(100);
            label->updateTree(100);
            result.labelFadedIn = result.labelFadedIn || black->showDelay() < 0;
            result.texts.push_back(black->showDelay() < 0 ? label->text().bytes() : std::string());
            if (black->phase() == SceneTransitionFadeBlack::PHASE_FADING_OUT) {
                // Worked: a change seen in the step started at elapsed 1000 is recorded as 1100.
                result.fadeOutAt = elapsed + 100;
                break;
            }
        }
        // Back to A for the next run.
        while (manager->shownScene() != b)
            frame(100);
        manager->setNextScene(a);
        manager->tick(16);
        return result;
    };

    // Loading ends at 1000 ms, inside the 3000 ms show delay, so the fade-out begins at 1100 ms
    // and the label is never shown.
    LabelRun quick = run(1000);
    EXPECT_EQ(quick.fadeOutAt, 1100);
    EXPECT_FALSE(quick.labelFadedIn) << "loading ended within the show delay";

    // Loading lasts 5000 ms: the first 30 frames are empty, then the label shows.
    LabelRun slow = run(5000);
    ASSERT_GE(slow.texts.size(), 40u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(slow.texts[i], "") << "not shown before 3000 ms (frame " << i << ")";
    // Shown from 3100 ms on, the dots timer starting at 100 ms.
    const char* dots[] = {"Loading", "Loading", "Loading.", "Loading.", "Loading.", "Loading..",
                          "Loading..", "Loading..", "Loading...", "Loading...", "Loading...", "Loading"};
    // The dots grow every 300 ms: none at 3100 and 3200 ms, one from 3300 to 3500 ms, two, three,
    // then none again at 4200 ms.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(slow.texts[30 + i], dots[i]) << "at " << 3100 + i * 100 << " ms";
    // The fade-out starts at 5100 ms, one frame after loading ends, because loading outlasted the
    // show time.
    EXPECT_EQ(slow.fadeOutAt, 5100) << "loading lasted longer than the show time";

    // Loading ends at 3300 ms, just after the label appeared, yet the fade-out is held until 4500
    // ms.
    LabelRun shortAfterShow = run(3300);
    EXPECT_EQ(shortAfterShow.fadeOutAt, 4500) << "once shown, the label stays the show time from 3000 ms";
}

} // namespace
