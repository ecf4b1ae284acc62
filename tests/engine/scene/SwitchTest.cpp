/*
 * Tests for Switch, a widget built from a property description that toggles on a click, or acts as
 * a radio button when it has a group. makeSwitch builds a 40 x 20 switch with three named sounds
 * and a blank image of a given frame count, and clickSwitch sends a press and a release through
 * the input interface. Grouped switches find each other through the static Switch::registry(), so
 * checking one unchecks the others of its group. The tests also cover frame choice by state, the
 * fire key, an extra hit node, reporting to a dialog, creation by the object factory, and a
 * callback that drops the switch's parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Switch.h"
#include "engine/scene/iInputListener.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/engine/scene/DialogTestSupport.h"

using Kb2::GameNode;
using Kb2::SmartPtr;
using Kb2::Switch;
using WidgetTest::blankImage;
using WidgetTest::ClickCounter;
using WidgetTest::LEFT;
using WidgetTest::Mouse;

namespace {

// A switch of the description (sounds "on", "off" and "disabled" from the
// section "ui"), 40 x 20 at the origin, whose clicks are counted.
SmartPtr<Switch> makeSwitch(ClickCounter* counter, std::vector<std::pair<std::string, std::string>> values = {},
                            int32_t frames = 8)
{
    // The sound keys go in front of the caller's values, so every switch made here has its three
    // sounds without each test naming them.
    values.insert(values.begin(), {{"soundsection", "ui"}, {"onsound", "on"}, {"offsound", "off"},
                                   {"disabledsound", "disabled"}});
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("Switch", values);
    SmartPtr<Switch> made(new Switch(description.get()));
    // The frame count decides which frame currentFrame() reports; ShowsTheCheckedFrames varies it,
    // and every other test keeps the default of 8.
    made->setImage(blankImage(frames).get());
    if (counter)
        made->bind(counter, &ClickCounter::method);
    return made;
}

// A press and a release at (5, 5); whether the release was consumed.
bool clickSwitch(Switch* target)
{
    // The handlers are called through the iInputListener base. The press carries the LEFT button
    // and the release carries none; (5, 5) lies inside the 40 x 20 area.
    Kb2::iInputListener* l = target;
    l->onMouseDown(&Mouse(5, 5, LEFT));
    return l->onMouseUp(&Mouse(5, 5));
}

} // namespace

TEST(SwitchTest, CheckingOneOfAGroupUnchecksTheOthersOfThatGroupOnly)
{
    // Indices 0, 1 and 4 are in group 1, indices 2 and 5 are in group 2, and index 3 is ungrouped.
    // Each switch is checked as it is made, so index 4 wins group 1 and index 5 wins group 2.
    const int32_t groups[] = {1, 1, 2, Switch::NO_GROUP, 1, 2};
    std::vector<SmartPtr<Switch>> switches;
    for (int32_t group : groups) {
        switches.push_back(makeSwitch(nullptr, {{"groupid", std::to_string(group)}}));
        switches.back()->setChecked(true);
    }
    // Each group keeps its last checked member; the ungrouped one stays.
    const bool afterAll[] = {false, false, false, true, true, true};
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ(switches[i]->isChecked(), afterAll[i]) << i;

    // Checking switch 0 again unchecks 1 and 4 of its own group, but leaves group 2 (index 5) and
    // the ungrouped switch (index 3) checked.
    switches[0]->setChecked(true);
    const bool afterFirst[] = {true, false, false, true, false, true};
    for (size_t i = 0; i < switches.size(); ++i)
        EXPECT_EQ(switches[i]->isChecked(), afterFirst[i]) << i;

    // Unchecking touches nobody else; a switch leaves the list when it goes.
    switches[5]->setChecked(false);
    EXPECT_TRUE(switches[0]->isChecked());
    // The size is measured rather than assumed, because the registry holds every live switch, not
    // only the ones made in this test.
    const int32_t before = Switch::registry().size();
    // The raw pointer is kept only to compare identity after the switch is destroyed. Resetting
    // its only SmartPtr is expected to remove it from the registry.
    Switch* gone = switches[2].get();
    switches[2] = nullptr;
    EXPECT_EQ(Switch::registry().size(), before - 1);
    EXPECT_FALSE(Switch::registry().contains(gone));
}

// A "checked" value of true read from the description unchecks the group members made before it.
// The second switch unchecks the first, and the third, being unchecked, leaves the second alone.
TEST(SwitchTest, CheckedFromTheFileUnchecksOnlyEarlierMembers)
{
    SmartPtr<Switch> first = makeSwitch(nullptr, {{"groupid", "7"}, {"checked", "true"}});
    SmartPtr<Switch> second = makeSwitch(nullptr, {{"groupid", "7"}, {"checked", "true"}});
    SmartPtr<Switch> third = makeSwitch(nullptr, {{"groupid", "7"}, {"checked", "false"}});
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(third->isChecked());
    EXPECT_EQ(second->groupId(), 7);
}

TEST(SwitchTest, AClickTogglesAnUngroupedSwitchWithItsSounds)
{
    // The player collects the names of the sounds played while it exists, in order.
    WidgetTest::RecordingSoundPlayer sounds;
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> toggle = makeSwitch(counter.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(clickSwitch(toggle.get()));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(counter->clicks, 3);
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"on", "off", "on"}));
    // Released elsewhere: nothing changes.
    Kb2::iInputListener* l = toggle.get();
    l->onMouseDown(&Mouse(5, 5, LEFT));
    // (50, 5) lies past the 40-wide switch, so the release is not consumed, the state stays and no
    // callback runs.
    EXPECT_FALSE(l->onMouseUp(&Mouse(50, 5)));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(counter->clicks, 3);
}

TEST(SwitchTest, ACheckedRadioSwitchKeepsItsStateButTakesTheClick)
{
    WidgetTest::RecordingSoundPlayer sounds;
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> a = makeSwitch(counter.get(), {{"groupid", "3"}});
    SmartPtr<Switch> b = makeSwitch(counter.get(), {{"groupid", "3"}});
    // Checking b unchecks a. A grouped switch plays only the "on" sound, never "off".
    EXPECT_TRUE(clickSwitch(a.get()));
    EXPECT_TRUE(clickSwitch(b.get()));
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"on", "on"})) << "no off sound in a group";
    EXPECT_EQ(counter->clicks, 2);

    // A click on the checked radio switch is still consumed, but it changes nothing: no callback
    // and no sound.
    EXPECT_TRUE(clickSwitch(b.get()));
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(counter->clicks, 2);
    EXPECT_EQ(sounds.played.size(), 2u);

    // Allowed to uncheck, it does, silently.
    b->setUncheckInGroup(true);
    // Once unchecking in a group is allowed, the click unchecks b and calls the callback, but
    // plays no sound.
    EXPECT_TRUE(clickSwitch(b.get()));
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(counter->clicks, 3);
    EXPECT_EQ(sounds.played.size(), 2u);
}

TEST(SwitchTest, ADisabledSwitchPlaysItsSoundAndLetsTheReleaseGo)
{
    WidgetTest::RecordingSoundPlayer sounds;
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> toggle = makeSwitch(counter.get(), {{"enabled", "false"}});
    // The release is not consumed and nothing toggles, but the switch still shows as hovered.
    EXPECT_FALSE(clickSwitch(toggle.get()));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isHovered());
    EXPECT_EQ(counter->clicks, 0);
    // Once on the press (as a button), once on the release.
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"disabled", "disabled"}));
}

TEST(SwitchTest, ShowsTheCheckedFrames)
{
    // Checked frames start at 4 with 8 frames: 4 normal, 5 hovered, 6 pressed, 7 disabled. With 6
    // frames they start at 3, and disabled reuses the pressed frame 5. With 9 frames hovered still
    // gives 5.
    const uint32_t H = Switch::STATE_HOVERED, P = Switch::STATE_PRESSED, D = Switch::STATE_DISABLED;
    struct Case {
        int32_t frames;
        uint32_t state;
        int32_t expected;
    } cases[] = {
        {8, 0, 4}, {8, H, 5}, {8, P | H, 6}, {8, D, 7},
        {6, 0, 3}, {6, H, 4}, {6, P | H, 5}, {6, D, 5},
        {9, H, 5},
    };
    for (const Case& c : cases) {
        SmartPtr<Switch> toggle = makeSwitch(nullptr, {}, c.frames);
        // The state flag is set before the switch is checked, so currentFrame() picks its frame
        // from both at once.
        toggle->setStateFlag(c.state, true);
        toggle->setChecked(true);
        EXPECT_EQ(toggle->currentFrame(), c.expected) << c.frames << " frames, state " << c.state;
        toggle->setChecked(false);
        // Whatever the frame count, unchecking goes back to one of the first four, unchecked
        // frames.
        EXPECT_LT(toggle->currentFrame(), 4);
    }
    SmartPtr<Switch> toggle = makeSwitch(nullptr);
    // Counts of 6 and 8 are accepted and 7 is not.
    EXPECT_TRUE(toggle->acceptsFrameCount(6));
    EXPECT_FALSE(toggle->acceptsFrameCount(7));
    EXPECT_TRUE(toggle->acceptsFrameCount(8));
}

TEST(SwitchTest, AFireKeyClicksWithoutToggling)
{
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> toggle = makeSwitch(counter.get(), {{"firekey", "#20"}});
    // A key release matching the fire key calls the callback once but, unlike a mouse click,
    // leaves the switch unchecked.
    EXPECT_TRUE(static_cast<Kb2::iInputListener*>(toggle.get())->onKeyUp(&WidgetTest::Key(17, ' ')));
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_FALSE(toggle->isChecked());
}

TEST(SwitchTest, TheExtraHitNodeCountsAsInside)
{
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> toggle = makeSwitch(counter.get());
    SmartPtr<Kb2::Sprite> caption(new Kb2::Sprite(50.0f, 0.0f, 100.0f, 20.0f));
    toggle->setExtraHitNode(caption.get());
    // (120, 10) is outside the switch's own 40 x 20 area, so it counts as inside only through the
    // caption node.
    EXPECT_TRUE(toggle->isInside(120.0f, 10.0f));
    Kb2::iInputListener* l = toggle.get();
    l->onMouseDown(&Mouse(120, 10, LEFT));
    EXPECT_TRUE(l->onMouseUp(&Mouse(120, 10)));
    EXPECT_TRUE(toggle->isChecked());
}

using SwitchDialogTest = DialogTest::SceneFixture;

TEST_F(SwitchDialogTest, SwitchesMadeInCodeReportToTheirDialog)
{
    SmartPtr<DialogTest::RecordingDialog> dialog(new DialogTest::RecordingDialog());
    // A switch made in code gets its image, dialog and position directly instead of from a
    // description.
    Switch* toggle = new Switch(blankImage(8).get(), dialog.get(), 0.0f, 0.0f);
    toggle->setName("SWITCH_MUSIC");
    dialog->addComponent(toggle, true);
    // The click reaches the dialog as a command carrying the switch's name.
    EXPECT_TRUE(clickSwitch(toggle));
    ASSERT_EQ(dialog->commands.size(), 1u);
    EXPECT_EQ(dialog->commands[0], "SWITCH_MUSIC");
    EXPECT_TRUE(toggle->isChecked());

    // Made by name from a dialog description.
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("Switch", {{"checked", "true"}});
    // The factory builds the switch by class name, and "checked" from the description is applied.
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Switch", description.get()));
    ASSERT_TRUE(made && made->isKindOf(Switch::classInfo()));
    // The object is cast down through GameNode, and only after isKindOf has confirmed it is a
    // Switch.
    EXPECT_TRUE(static_cast<Switch*>(static_cast<GameNode*>(made.get()))->isChecked());
}

TEST(SwitchTest, ACallbackMayDestroyTheSwitch)
{
    SmartPtr<GameNode> parent(new GameNode(std::string("dialog")));
    SmartPtr<ClickCounter> counter(new ClickCounter());
    SmartPtr<Switch> toggle = makeSwitch(counter.get());
    Switch* raw = toggle.get();
    GameNode::addChild(raw, parent.get());
    // Clearing the local pointer leaves the parent as the switch's only holder in this test. The
    // callback then drops the parent while onMouseUp is still running, and the click is still
    // expected to be consumed and counted once.
    toggle = nullptr;
    counter->onClick = [&parent]() { parent = nullptr; };
    EXPECT_TRUE(clickSwitch(raw));
    EXPECT_EQ(counter->clicks, 1);
}
