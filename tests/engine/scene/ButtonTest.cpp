/*
 * Checks Button against scripted mouse and key events on a 40 x 20 button at (100, 50). Each test
 * reads back the frame the state selects, the click count and caller, the hand-cursor request and
 * the sounds played. A press followed by a release inside the button is a click; hover, press and
 * disabled state pick the frame. Fire keys match on release, a disabled button ignores input, and
 * a callback may drop the button's last reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseCursorCounter.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iInputListener.h"
#include "tests/engine/scene/ButtonTestSupport.h"

using Kb2::Button;
using Kb2::GameNode;
using Kb2::SmartPtr;
using WidgetTest::blankImage;
using WidgetTest::ClickCounter;
using WidgetTest::Key;
using WidgetTest::LEFT;
using WidgetTest::Mouse;

namespace {

// A 40 x 20 button at (100, 50) of `frames` frames whose clicks are counted.
struct ButtonBench {
    explicit ButtonBench(int32_t frames = 4) : counter(new ClickCounter())
    {
        button = new Button(100.0f, 50.0f, blankImage(frames).get(), counter.get(), &ClickCounter::method);
    }
    Kb2::iInputListener* listener() { return static_cast<Kb2::iInputListener*>(button.get()); }
    // True while the button holds a request for Button::CURSOR_KIND in MouseCursorCounter, which
    // is how the hand cursor is shown.
    bool hand() const { return Kb2::MouseCursorCounter::requests(Button::CURSOR_KIND).contains(button.get()); }

    SmartPtr<ClickCounter> counter;
    SmartPtr<Button> button;
};

} // namespace

TEST(ButtonTest, ShowsTheFrameOfItsStateWithinItsImage)
{
    // Frames run normal, hovered, pressed and hovered, then disabled; pressed alone shows the
    // hover frame. Disabled wins over hover, and with fewer frames the index is capped at the last
    // one. For example, with 3 frames the disabled state shows frame 2, and with 6 frames frames 4
    // and 5 are never used.
    const uint32_t H = Button::STATE_HOVERED, P = Button::STATE_PRESSED, D = Button::STATE_DISABLED;
    const uint32_t states[] = {0, H, P, P | H, D, D | H};
    struct Case {
        int32_t frames;
        int32_t expected[6];
    } cases[] = {
        {1, {0, 0, 0, 0, 0, 0}},
        {2, {0, 1, 1, 1, 1, 1}},
        {3, {0, 1, 1, 2, 2, 2}},
        {4, {0, 1, 1, 2, 3, 3}},
        {6, {0, 1, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        ButtonBench b(c.frames);
        for (int i = 0; i < 6; ++i) {
            // Clears every flag through the 0xFF mask first, so flags left over from the previous
            // state do not mix in.
            b.button->setStateFlag(0xFFu, false);
            b.button->setStateFlag(states[i], true);
            EXPECT_EQ(b.button->currentFrame(), c.expected[i]) << c.frames << " frames, state " << states[i];
        }
    }
    // A new image shows the frame of the state at once.
    ButtonBench b(1);
    b.button->setStateFlag(H, true);
    b.button->setImage(blankImage(4).get());
    EXPECT_EQ(b.button->currentFrame(), 1);
    // The test expects three frames to be accepted and two not.
    EXPECT_TRUE(b.button->acceptsFrameCount(3));
    EXPECT_FALSE(b.button->acceptsFrameCount(2));
}

// The button spans x 100..139 and y 50..69, so (139, 69) is its last pixel inside. Dragging off
// with the button held drops the frame to 1 but keeps the cursor. Coming back restores frame 2,
// and the release there fires once with the button as caller.
TEST(ButtonTest, FiresWhenAPressIsReleasedInside)
{
    ButtonBench b;
    Kb2::iInputListener* l = b.listener();
    // Press, drag off, come back, release inside: one click.
    EXPECT_FALSE(l->onMouseMove(&Mouse(110, 60)));
    EXPECT_EQ(b.button->currentFrame(), 1);
    EXPECT_TRUE(b.hand());
    EXPECT_TRUE(l->onMouseDown(&Mouse(110, 60, LEFT)));
    EXPECT_EQ(b.button->currentFrame(), 2);
    EXPECT_FALSE(l->onMouseMove(&Mouse(10, 10, LEFT)));
    EXPECT_EQ(b.button->currentFrame(), 1);
    EXPECT_TRUE(b.hand()) << "pressed, off the button";
    EXPECT_FALSE(l->onMouseMove(&Mouse(139, 69, LEFT)));
    EXPECT_EQ(b.button->currentFrame(), 2);
    EXPECT_EQ(b.counter->clicks, 0);
    EXPECT_TRUE(l->onMouseUp(&Mouse(139, 69)));
    EXPECT_EQ(b.counter->clicks, 1);
    EXPECT_EQ(b.counter->caller, b.button.get());
    // Normal until the pointer moves again.
    EXPECT_EQ(b.button->currentFrame(), 0);
    EXPECT_FALSE(b.hand());
    l->onMouseMove(&Mouse(120, 60));
    EXPECT_EQ(b.button->currentFrame(), 1);

    // A release outside fires nothing and leaves the normal frame.
    EXPECT_TRUE(l->onMouseDown(&Mouse(120, 60, LEFT)));
    // A release outside is not consumed and clears the press without a click.
    EXPECT_FALSE(l->onMouseUp(&Mouse(300, 60)));
    EXPECT_EQ(b.counter->clicks, 1);
    EXPECT_EQ(b.button->currentFrame(), 0);
    // A release inside without a press lights it up but is not a click.
    EXPECT_FALSE(l->onMouseUp(&Mouse(120, 60)));
    EXPECT_EQ(b.counter->clicks, 1);
    EXPECT_EQ(b.button->currentFrame(), 1);
    // A press outside is not consumed.
    EXPECT_FALSE(l->onMouseDown(&Mouse(99, 60, LEFT)));
    EXPECT_FALSE(b.button->isPressed());
}

// Moving over the button with the left button already held counts as a press from elsewhere, so
// there is no hover, no highlight and no click on release.
TEST(ButtonTest, APressThatBeganElsewhereDoesNotLightItUp)
{
    ButtonBench b;
    b.listener()->onMouseMove(&Mouse(110, 60, LEFT));
    EXPECT_FALSE(b.button->isHovered());
    EXPECT_EQ(b.button->currentFrame(), 0);
    EXPECT_FALSE(b.listener()->onMouseUp(&Mouse(110, 60)));
    EXPECT_EQ(b.counter->clicks, 0);
}

// Sound names come from the description keys, and the recording player resolves only the "ui"
// section. The expected list holds one hover sound on entering and one press sound for the press
// and release. Leaving and hovering while disabled are silent. A press while disabled plays the
// disabled sound and is not consumed.
TEST(ButtonTest, PlaysItsSoundsFromItsSection)
{
    WidgetTest::RecordingSoundPlayer sounds;
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe(
        "Button", {{"clicksound", "press"}, {"oversound", "hover"}, {"disabledsound", "nope"}, {"soundsection", "ui"}});
    SmartPtr<Button> button(new Button(description.get()));
    button->setSize(40.0f, 20.0f);
    Kb2::iInputListener* l = button.get();
    l->onMouseMove(&Mouse(5, 5));
    l->onMouseMove(&Mouse(6, 5)); // still over: no second sound
    l->onMouseDown(&Mouse(6, 5, LEFT));
    l->onMouseUp(&Mouse(6, 5));
    l->onMouseMove(&Mouse(100, 5));
    button->setEnabled(false);
    l->onMouseMove(&Mouse(5, 5)); // disabled: no hover sound
    EXPECT_FALSE(l->onMouseDown(&Mouse(5, 5, LEFT)));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"hover", "press", "nope"}));

    // Without a section, or with an erased entry, nothing plays.
    sounds.played.clear();
    button->setEnabled(true);
    // Erasing the click entry silences the press. Clearing the section leaves the player nothing
    // to resolve, so "over" is silent even though its name is still stored.
    button->setSound("click", "");
    l->onMouseDown(&Mouse(5, 5, LEFT));
    button->setSoundSection("");
    button->playSound("over");
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(button->sound("over"), "hover");
    EXPECT_EQ(button->sound("section"), "");
}

TEST(ButtonTest, ADisabledButtonNeverFires)
{
    SmartPtr<Kb2::PropertyNode> description =
        WidgetTest::describe("Button", {{"enabled", "false"}, {"firekey", "#0d"}});
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Button", description.get()));
    ASSERT_TRUE(made && made->isKindOf(Button::classInfo()));
    // The isKindOf check above makes the downcast valid.
    Button* button = static_cast<Button*>(static_cast<GameNode*>(made.get()));
    SmartPtr<ClickCounter> counter(new ClickCounter());
    button->bind(counter.get(), &ClickCounter::method);
    button->setImage(blankImage(3).get());
    EXPECT_FALSE(button->isEnabled());
    // Three frames are loaded, so the disabled state falls on frame index 2.
    EXPECT_EQ(button->currentFrame(), 2) << "the last frame stands for frame 3";

    Kb2::iInputListener* l = button;
    l->onMouseMove(&Mouse(5, 5));
    EXPECT_TRUE(button->isHovered()) << "hover is tracked while disabled";
    EXPECT_EQ(button->currentFrame(), 2);
    EXPECT_FALSE(Kb2::MouseCursorCounter::requests(Button::CURSOR_KIND).contains(button));
    EXPECT_FALSE(l->onMouseDown(&Mouse(5, 5, LEFT)));
    EXPECT_FALSE(l->onMouseUp(&Mouse(5, 5)));
    // Key code 5 with character 13 is the Return stroke that the description's "#0d" fire key
    // matches, and while disabled it still does nothing.
    EXPECT_FALSE(l->onKeyDown(&Key(5, 13)));
    EXPECT_FALSE(l->onKeyUp(&Key(5, 13)));
    EXPECT_EQ(counter->clicks, 0);

    button->setEnabled(true);
    // Enabling while the pointer is over the button brings back the hover frame and the cursor
    // request at once.
    EXPECT_EQ(button->currentFrame(), 1);
    EXPECT_TRUE(Kb2::MouseCursorCounter::requests(Button::CURSOR_KIND).contains(button));
    // Losing the input withdraws hover, press and the cursor.
    l->onMouseDown(&Mouse(5, 5, LEFT));
    // reset stands for losing the input: every state flag is cleared, the normal frame shows and
    // the cursor request is withdrawn.
    l->reset();
    EXPECT_EQ(button->stateFlags(), 0u);
    EXPECT_EQ(button->currentFrame(), 0);
    EXPECT_FALSE(Kb2::MouseCursorCounter::requests(Button::CURSOR_KIND).contains(button));
}

TEST(ButtonTest, FireKeysFireOnTheirRelease)
{
    // Entries are separated by commas with spaces trimmed. "A" becomes key code 65 with text "a",
    // and "#0d" becomes key code 13. The empty entry and "#zz" add no key, which leaves two.
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("Button", {{"firekey", " A, #0d,,#zz "}});
    SmartPtr<Button> button(new Button(description.get()));
    SmartPtr<ClickCounter> counter(new ClickCounter());
    button->bind(counter.get(), &ClickCounter::method);
    ASSERT_EQ(button->fireKeys().size(), 2);
    EXPECT_EQ(button->fireKeys()[0].getKeyCode(), 65);
    EXPECT_EQ(button->fireKeys()[0].getText().bytes(), "a") << "kept in lower case";
    EXPECT_EQ(button->fireKeys()[0].getExtra(), 0u);
    EXPECT_EQ(button->fireKeys()[1].getKeyCode(), 13);

    struct Case {
        const char* what;
        int32_t keyCode;
        uint32_t character;
        bool downConsumed;
        bool upFires;
    } cases[] = {
        {"letter A", 0, 'A', true, true},
        {"lower-case a", 0, 'a', true, true},
        // Return's press carries its key code, so only its release matches.
        {"Return", 5, 13, false, true},
        {"letter B", 0, 'B', false, false},
        {"Escape", 16, 27, false, false},
        {"Shift (no character)", 6, 0, false, false},
    };
    Kb2::iInputListener* l = button.get();
    for (const Case& c : cases) {
        const int before = counter->clicks;
        // A letter press matches by its text, is consumed and marks the button pressed. Its
        // release then fires one click.
        EXPECT_EQ(l->onKeyDown(&Key(c.keyCode, c.character)), c.downConsumed) << c.what;
        EXPECT_EQ(button->isPressed(), c.downConsumed) << c.what;
        EXPECT_EQ(l->onKeyUp(&Key(c.keyCode, c.character)), c.upFires) << c.what;
        EXPECT_EQ(counter->clicks - before, c.upFires ? 1 : 0) << c.what;
        // Each key release leaves the button unpressed, whether it fired or not.
        EXPECT_FALSE(button->isPressed()) << c.what;
    }

    // Strokes match by extra word and lower-case text, not by key code.
    const struct {
        Kb2::KeyStroke a, b;
        bool match;
    } strokes[] = {
        {Kb2::KeyStroke(0xC4), Kb2::KeyStroke(0xE4), true},  // case folding
        {Kb2::KeyStroke('A', 5), Kb2::KeyStroke('a', 5), true},
        {Kb2::KeyStroke('A', 5), Kb2::KeyStroke('A', 0), false},
        {Kb2::KeyStroke('A'), Kb2::KeyStroke('B'), false},
        {Kb2::KeyStroke(0, 6), Kb2::KeyStroke(0, 6), true},
    };
    // The stream prints key code and extra word of both strokes when a match result differs.
    for (const auto& s : strokes)
        EXPECT_EQ(s.a.matches(s.b), s.match) << s.a.getKeyCode() << "/" << s.a.getExtra() << " and "
                                             << s.b.getKeyCode() << "/" << s.b.getExtra();
}

// Each pass drops the parent's reference from inside the callback, so the button is destroyed
// while its input handler is still running, once by mouse and once by key.
TEST(ButtonTest, ACallbackMayDestroyTheButton)
{
    // The button's last reference is its parent's; the click unlinks it.
    for (int byKey = 0; byKey < 2; ++byKey) {
        SmartPtr<GameNode> parent(new GameNode(std::string("dialog")));
        SmartPtr<ClickCounter> counter(new ClickCounter());
        Button* button = new Button(0.0f, 0.0f, blankImage(4).get(), counter.get(), &ClickCounter::method);
        button->addFireKey(' ');
        GameNode::addChild(button, parent.get());
        counter->onClick = [&parent]() { parent = nullptr; };
        Kb2::iInputListener* l = button;
        if (byKey) {
            // A fire-key release fires even without a key press before it, unlike the mouse, which
            // needs a press first.
            EXPECT_TRUE(l->onKeyUp(&Key(17, ' ')));
        } else {
            l->onMouseDown(&Mouse(5, 5, LEFT));
            EXPECT_TRUE(l->onMouseUp(&Mouse(5, 5)));
        }
        EXPECT_EQ(counter->clicks, 1);
        // The callback cleared the parent, which proves it ran during the click.
        EXPECT_FALSE(parent);
    }
}
