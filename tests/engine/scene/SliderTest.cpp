/*
 * Tests the Slider widget, built from property descriptions, whose knob is a child Button under
 * the key 'button'. Pointer events arrive through the slider's iInputListener side and move the
 * knob along a track from the min point to the max point. The value maps linearly onto that track,
 * and value changes fire the callback bound to a ClickCounter. SetUp installs the sprite set-up
 * before each test and TearDown removes it, so the factory can make sliders and buttons in
 * between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Slider.h"
#include "engine/scene/SpriteSetUp.h"
#include "engine/scene/iInputListener.h"
#include "tests/engine/scene/ButtonTestSupport.h"

using Kb2::Button;
using Kb2::GameNode;
using Kb2::PropertyNode;
using Kb2::SmartPtr;
using Kb2::Slider;
using WidgetTest::ClickCounter;
using WidgetTest::LEFT;
using WidgetTest::Mouse;

namespace {

// Extra key and value pairs, each added to a description as a String property.
typedef std::vector<std::pair<std::string, std::string>> Values;

// Sliders made from descriptions, with the sprites' description keys.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override { Kb2::SpriteSetUp::install(); }
    void TearDown() override { Kb2::SpriteSetUp::uninstall(); }

    // A 120 x 40 slider at the origin with a 20 x 20 knob and the values,
    // its changes counted.
    SmartPtr<Slider> makeSlider(const Values& values, bool withKnob = true)
    {
        // The extra values are added after the size, all as text, so numbers like "110" reach the
        // slider as strings.
        SmartPtr<PropertyNode> description = WidgetTest::describe("Slider", {{"width", "120"}, {"height", "40"}});
        for (const auto& value : values)
            description->setProperty(new Kb2::PropertyValue(value.first, "String", value.second));
        // When withKnob is false, the 'button' child is left out and the slider gets no knob.
        if (withKnob)
            addButton(description.get(), "button", 20, 20);
        // The kind check confirms that the factory made a Slider before the result is cast down
        // through GameNode.
        SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("Slider", description.get()));
        EXPECT_TRUE(made && made->isKindOf(Slider::classInfo()));
        SmartPtr<Slider> slider(static_cast<Slider*>(static_cast<GameNode*>(made.get())));
        // Binding here means every value change in a test adds to counter->clicks.
        slider->bind(counter.get(), &ClickCounter::method);
        return slider;
    }

    // Adds a Button description under the given key, with its size as text. 'button' is the knob;
    // 'incbutton' and 'decbutton' are the step buttons.
    static void addButton(PropertyNode* description, const std::string& key, int width, int height)
    {
        PropertyNode* child = new PropertyNode(key, "Button");
        child->setProperty(new Kb2::PropertyValue("width", "String", std::to_string(width)));
        child->setProperty(new Kb2::PropertyValue("height", "String", std::to_string(height)));
        description->setProperty(child);
    }

    // The implicit upcast lets the tests call the slider's pointer handlers through the interface.
    static Kb2::iInputListener* input(Slider* slider) { return slider; }

    // Shared by makeSlider's binding and the tests' checks of clicks and onClick.
    SmartPtr<ClickCounter> counter = SmartPtr<ClickCounter>(new ClickCounter());
};

// A horizontal track from (10, 20) to (110, 20), 100 long, so a value v puts the knob's point at x
// = 10 + 100 * v.
const Values kTrack = {{"minx", "10"}, {"miny", "20"}, {"maxx", "110"}, {"maxy", "20"}};

} // namespace

TEST_F(SliderTest, TheKnobFollowsThePointerAlongTheTrack)
{
    SmartPtr<Slider> slider = makeSlider(kTrack);
    ASSERT_TRUE(slider->knob());
    // Without this, the knob could take the press itself instead of the slider.
    EXPECT_FALSE(slider->knob()->receivesInput()) << "the slider handles the knob's input";
    // The value starts at 0, so the knob's point sits at the min x of 10.
    EXPECT_EQ(slider->holder()->x(), 10.0f);

    // A press on the track jumps there; a drag follows; the ends hold.
    EXPECT_TRUE(input(slider.get())->onMouseDown(&Mouse(60, 25, LEFT)));
    // x 60 is halfway along: (60 - 10) / 100 = 0.5. The press at y 25 is off the line, but the
    // knob stays on the track's y of 20.
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(slider->holder()->x(), 60.0f);
    EXPECT_EQ(slider->holder()->y(), 20.0f);
    EXPECT_TRUE(slider->knob()->isPressed());
    struct Drag {
        float x, y;
        float value;
    } drags[] = {{85, 0, 0.75f}, {300, 90, 1.0f}, {-50, 20, 0.0f}, {10, 20, 0.0f}, {35, 5, 0.25f}};
    // (85, 0) gives (85 - 10) / 100 = 0.75, since y is ignored. Then 300 clamps to 1 and -50
    // clamps to 0, (10, 20) repeats 0, and 35 gives 0.25. Each move answers false.
    for (const Drag& d : drags) {
        EXPECT_FALSE(input(slider.get())->onMouseMove(&Mouse(d.x, d.y, LEFT)));
        EXPECT_FLOAT_EQ(slider->value(), d.value) << d.x;
        EXPECT_FLOAT_EQ(slider->holder()->x(), 10.0f + 100.0f * d.value) << d.x;
    }
    // One change from the press plus five from the drags makes 6, so the repeated 0 still fired.
    EXPECT_EQ(counter->clicks, 6) << "every change fires";
    EXPECT_FALSE(input(slider.get())->onMouseUp(&Mouse(35, 5)));
    EXPECT_FALSE(slider->knob()->isPressed());
    // This move carries no button and follows the release, so the value holds.
    input(slider.get())->onMouseMove(&Mouse(90, 20));
    EXPECT_FLOAT_EQ(slider->value(), 0.25f) << "no drag without a press";
    // x 200 is past the 120-wide slider, so the press is not taken.
    EXPECT_FALSE(input(slider.get())->onMouseDown(&Mouse(200, 20, LEFT))) << "outside";
}

TEST_F(SliderTest, APressOnTheKnobKeepsWhereItWasTaken)
{
    SmartPtr<Slider> slider = makeSlider(kTrack);
    // At 0.5 the knob's point is at (60, 20).
    slider->setValue(0.5f);
    // The knob's corner is on its track point (60, 20): (70, 30) is on it.
    EXPECT_TRUE(input(slider.get())->onMouseDown(&Mouse(70, 30, LEFT)));
    // A press on the knob does not jump: its offset of (10, 10) from the knob's point is kept, so
    // the value stays 0.5.
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    input(slider.get())->onMouseMove(&Mouse(80, 30, LEFT));
    // Moving 10 to the right puts the point at 70: (70 - 10) / 100 = 0.6.
    EXPECT_FLOAT_EQ(slider->value(), 0.6f);
    // The grab is taken in world space: a moved parent moves it too.
    input(slider.get())->onMouseUp(&Mouse(80, 30));
    SmartPtr<GameNode> parent(new GameNode(std::string("panel")));
    parent->setPosition(200.0f, 100.0f);
    // Under a parent at (200, 100), the knob's point is at (270, 120) in world space. The press at
    // 275 grabs it with an offset of 5, and the move to 255 puts the point at world x 250, local x
    // 50: (50 - 10) / 100 = 0.4.
    GameNode::addChild(slider.get(), parent.get());
    EXPECT_TRUE(input(slider.get())->onMouseDown(&Mouse(275, 125, LEFT)));
    EXPECT_FLOAT_EQ(slider->value(), 0.6f);
    input(slider.get())->onMouseMove(&Mouse(255, 125, LEFT));
    EXPECT_FLOAT_EQ(slider->value(), 0.4f);
}

TEST_F(SliderTest, StepsByATenthOfTheRange)
{
    // No track is given; the value range 0 to 2 gives a step of 0.2.
    SmartPtr<Slider> slider = makeSlider({{"minvalue", "0"}, {"maxvalue", "2"}});
    slider->setValue(1.7f);
    // 1.7 + 0.2 = 1.9. The next increment clamps 2.1 to 2, and the third stays at 2.
    slider->increment();
    EXPECT_FLOAT_EQ(slider->value(), 1.9f);
    slider->increment();
    EXPECT_FLOAT_EQ(slider->value(), 2.0f);
    slider->increment();
    EXPECT_FLOAT_EQ(slider->value(), 2.0f);
    // setValue did not add a click; only the three increments counted.
    EXPECT_EQ(counter->clicks, 3) << "the callback fires even at the maximum";
    slider->setValue(0.1f);
    // 0.1 - 0.2 clamps to 0, and the decrement still adds a click.
    slider->decrement();
    EXPECT_FLOAT_EQ(slider->value(), 0.0f);
    EXPECT_EQ(counter->clicks, 4);
}

TEST_F(SliderTest, AValueBelowTheMinimumIsPlacedByItsDistance)
{
    SmartPtr<Slider> slider = makeSlider(kTrack);
    // -0.25 is a quarter of the range below the minimum, and the knob goes by that distance to 10
    // + 25 = 35, the same place as 0.25.
    slider->setValue(-0.25f);
    EXPECT_FLOAT_EQ(slider->holder()->x(), 35.0f);
    slider->setValue(0.25f);
    EXPECT_FLOAT_EQ(slider->holder()->x(), 35.0f);
}

TEST_F(SliderTest, ADisabledSliderOnlyLetsGoOfTheKnob)
{
    SmartPtr<Slider> slider = makeSlider(kTrack);
    // The press sets 0.5 and makes the one click that is counted.
    EXPECT_TRUE(input(slider.get())->onMouseDown(&Mouse(60, 25, LEFT)));
    // Disabling mid-drag also disables the knob. The following move is ignored, but the release
    // still lets go of the knob.
    slider->setEnabled(false);
    EXPECT_FALSE(slider->knob()->isEnabled());
    input(slider.get())->onMouseMove(&Mouse(100, 25, LEFT));
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    input(slider.get())->onMouseUp(&Mouse(100, 25));
    EXPECT_FALSE(slider->knob()->isPressed());
    // A new press is refused, so clicks stays at 1.
    EXPECT_FALSE(input(slider.get())->onMouseDown(&Mouse(60, 25, LEFT)));
    EXPECT_EQ(counter->clicks, 1);
}

TEST_F(SliderTest, ItsButtonsArePlacedAndStepTheValue)
{
    struct Case {
        bool vertical;
        float decX, decY, incX, incY;
        int32_t decAnchor, incAnchor;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {false, 0, 20, 120, 20, 5, 3, 10, 20, 110, 20},
        {true, 60, 0, 60, 40, 7, 1, 60, 10, 60, 30},
    };
    // Horizontally, dec sits at the left middle (0, 20) and inc at the right middle (120, 20);
    // vertically, at the top middle (60, 0) and bottom middle (60, 40). The anchor kinds are
    // compared by their numbers.
    for (const Case& c : cases) {
        SmartPtr<PropertyNode> description = WidgetTest::describe(
            "Slider", {{"width", "120"}, {"height", "40"}, {"vertical", c.vertical ? "true" : "false"},
                       {"enabled", "false"}});
        addButton(description.get(), "button", 20, 20);
        addButton(description.get(), "incbutton", 16, 16);
        addButton(description.get(), "decbutton", 16, 16);
        // Built directly by the constructor rather than by the factory.
        SmartPtr<Slider> slider(new Slider(description.get()));
        Button* inc = slider->incrementButton();
        Button* dec = slider->decrementButton();
        ASSERT_TRUE(inc && dec);
        EXPECT_EQ(dec->x(), c.decX);
        EXPECT_EQ(dec->y(), c.decY);
        EXPECT_EQ(inc->x(), c.incX);
        EXPECT_EQ(inc->y(), c.incY);
        EXPECT_EQ(dec->anchorPoint().kind, c.decAnchor);
        EXPECT_EQ(inc->anchorPoint().kind, c.incAnchor);
        // The default track runs between the knob's middles at both ends.
        EXPECT_EQ(slider->minPoint().x, c.minX);
        EXPECT_EQ(slider->minPoint().y, c.minY);
        EXPECT_EQ(slider->maxPoint().x, c.maxX);
        EXPECT_EQ(slider->maxPoint().y, c.maxY);
        // "enabled" false reached the buttons made after it.
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_FALSE(slider->knob()->isEnabled());
        EXPECT_FALSE(inc->isEnabled());
        // Enabling the slider reaches the decrement button too.
        slider->setEnabled(true);
        EXPECT_TRUE(dec->isEnabled());

        // The buttons' clicks step the slider.
        slider->bind(counter.get(), &ClickCounter::method);
        Kb2::iInputListener* l = inc;
        // A press and release 2 inside inc's top-left corner count as a click on it, which steps
        // the value from 0 to 0.1.
        const float x = inc->left() + 2.0f, y = inc->top() + 2.0f;
        l->onMouseDown(&Mouse(x, y, LEFT));
        EXPECT_TRUE(l->onMouseUp(&Mouse(x, y)));
        EXPECT_FLOAT_EQ(slider->value(), 0.1f);
    }
}

TEST_F(SliderTest, WithoutAKnobOrARangeItStaysFinite)
{
    struct Case {
        const char* what;
        Values values;
        bool knob;
        float value;
    } cases[] = {
        // A press on the track (the whole slider) still sets the value;
        // there is no knob to drag.
        {"no knob", {}, false, 0.5f},
        {"equal values", {{"minvalue", "1"}, {"maxvalue", "1"}}, true, 1.0f},
        {"equal points", {{"minx", "30"}, {"miny", "20"}, {"maxx", "30"}, {"maxy", "20"}}, true, 0.0f},
        {"nothing at all", {{"minvalue", "1"}, {"maxvalue", "1"}, {"minx", "5"}, {"maxx", "5"}}, false, 1.0f},
    };
    // Each slider gets a press, a drag, both steps, disabling and a release. The value and the
    // knob holder's position must stay finite (not NaN or infinite) and end at the expected value.
    // Equal min and max values pin the value at 1, and equal points keep it at 0.
    for (const Case& c : cases) {
        SmartPtr<Slider> slider = makeSlider(c.values, c.knob);
        input(slider.get())->onMouseDown(&Mouse(60, 25, LEFT));
        input(slider.get())->onMouseMove(&Mouse(90, 25, LEFT));
        slider->increment();
        slider->decrement();
        slider->setEnabled(false);
        input(slider.get())->onMouseUp(&Mouse(90, 25));
        EXPECT_TRUE(std::isfinite(slider->value())) << c.what;
        EXPECT_TRUE(std::isfinite(slider->holder()->x()) && std::isfinite(slider->holder()->y())) << c.what;
        EXPECT_FLOAT_EQ(slider->value(), c.value) << c.what;
    }

    // A knob description that the factory makes as something else than a
    // button gives no knob (and what it made is released).
    SmartPtr<PropertyNode> description = WidgetTest::describe("Slider", {{"width", "120"}, {"height", "40"}});
    // A 'button' child of type Sprite is made as a sprite, not a button, so knob() is null.
    description->setProperty(new PropertyNode("button", "Sprite"));
    SmartPtr<Slider> spriteKnob(new Slider(description.get()));
    EXPECT_EQ(spriteKnob->knob(), nullptr);
}

TEST_F(SliderTest, ACallbackMayDestroyTheSlider)
{
    SmartPtr<GameNode> parent(new GameNode(std::string("dialog")));
    SmartPtr<Slider> made = makeSlider(kTrack);
    Slider* slider = made.get();
    GameNode::addChild(slider, parent.get());
    // After this only parent holds the slider. Clearing parent in the callback can then destroy
    // the slider while its onMouseDown is still running, and the test checks that the press still
    // answers true.
    made = nullptr;
    // The callback captures parent by reference, so the assignment clears the test's own SmartPtr.
    counter->onClick = [&parent]() { parent = nullptr; };
    EXPECT_TRUE(input(slider)->onMouseDown(&Mouse(60, 25, LEFT)));
    EXPECT_EQ(counter->clicks, 1);
    EXPECT_FALSE(parent);
}
