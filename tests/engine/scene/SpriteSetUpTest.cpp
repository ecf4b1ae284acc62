/*
 * Checks how the installed sprite set-up turns description keys and Lua tables into sprite state
 * and animation steps. The first three tests install the set-up for their own scope and build each
 * sprite from a parsed XML property store, then read its scale, anchor, colour, tooltip and frame
 * modifier back. The fixture tests publish the root node and one child sprite to a script host and
 * run Lua against them. They advance animations by ticking and then purging the animation tree in
 * 16 ms frames. Bad script arguments go through a `failure` helper whose returned message is
 * searched for the expected error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/ScriptBindingsSprite.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteSetUp.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/ScriptTestSupport.h"

using Kb2::ModifierFrame;
using Kb2::SmartPtr;
using Kb2::Sprite;

namespace {

// The sprite set-up installed for one test, without a script host.
struct Installed {
    // Installing in the constructor and uninstalling in the destructor means every test that
    // declares one leaves no set-up behind, even when an ASSERT returns from the test early.
    Installed() { Kb2::SpriteSetUp::install(); }
    ~Installed() { Kb2::SpriteSetUp::uninstall(); }
};

// A sprite from the description's children (typed XML elements).
SmartPtr<Sprite> spriteFrom(const std::string& children)
{
    // The children are wrapped in a root element and a Sprite node with id "s", so getNode("s")
    // finds the node. A failed parse is reported with the offending children text, but the
    // function still goes on to build the sprite.
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse("<root><Sprite id=\"s\">" + children + "</Sprite></root>")) << children;
    // Building the sprite from the property node is what runs the installed set-up over the keys
    // under test.
    return SmartPtr<Sprite>(new Sprite(store->getNode("s")));
}

// Returns the sprite's first modifier that is a ModifierFrame, or null when it has none. The
// frametime tests use it to tell whether a frame modifier was made, kept, disabled or retimed.
ModifierFrame* frameModifier(const Sprite& sprite)
{
    for (const auto& modifier : sprite.modifiers())
        if (modifier->isKindOf(ModifierFrame::classInfo()))
            return static_cast<ModifierFrame*>(modifier.get());
    return nullptr;
}

} // namespace

TEST(SpriteSetUpTest, AppliesDescriptionKeys)
{
    Installed setUp;
    // Each case gives the expected scale on both axes and the resulting anchor kind. A sprite with
    // no usable anchor key ends at kind 0, and the "nowhere" case shows that an unknown name
    // leaves it there.
    struct Case {
        const char* children;
        float scaleX, scaleY;
        int anchorKind;
    } cases[] = {
        // "scale" wins over the axes.
        {"<Float id='scale'>2</Float><Float id='scalex'>3</Float>", 2, 2, 0},
        {"<Float id='scalex'>3</Float>", 3, 1, 0},
        // A kind by name wins over a free point.
        {"<String id='anchorpoint'>bottom</String><Float id='anchorpointx'>5</Float>", 1, 1, 7},
        {"<Float id='anchorpointx'>5</Float>", 1, 1, 9},
        {"<String id='anchorpoint'>nowhere</String>", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = spriteFrom(c.children);
        EXPECT_EQ(sprite->scaleX(), c.scaleX) << c.children;
        EXPECT_EQ(sprite->scaleY(), c.scaleY) << c.children;
        EXPECT_EQ(sprite->anchorPoint().kind, c.anchorKind) << c.children;
    }
    // The lone anchorpointx case above, which gives kind 9, also keeps the coordinate it was
    // given.
    EXPECT_EQ(spriteFrom("<Float id='anchorpointx'>5</Float>")->anchorPoint().x, 5.0f);

    // One description carrying many keys at once, so every key is read from the same node and none
    // shadows another.
    SmartPtr<Sprite> sprite = spriteFrom(R"(
        <Float id="alpha">0.5</Float>
        <String id="color">#80102030</String>
        <Float id="rotation">1.5</Float>
        <Float id="skewy">0.25</Float>
        <String id="flip">horizontal</String>
        <String id="blendmode">multiply</String>
        <Float id="width">40</Float>
        <Float id="height">30</Float>
        <String id="pivotpoint">center</String>
        <String id="usealphachannel">false</String>
        <String id="command">BUTTON_OK</String>)");
    EXPECT_EQ(sprite->alpha(), 0.5f);  // the packed colour's alpha is not taken
    EXPECT_EQ(sprite->color().packed() & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(sprite->rotation(), 1.5f);
    EXPECT_EQ(sprite->skewY(), 0.25f);
    // The name "multiply" is expected to come out as blend mode 2.
    EXPECT_EQ(sprite->blendMode(), 2);
    EXPECT_EQ(sprite->width(), 40.0f);
    EXPECT_EQ(sprite->height(), 30.0f);
    // The pivot name "center" gives kind 4, the same kind the anchor name "center" gives in the
    // script test.
    EXPECT_EQ(sprite->pivotPoint().kind, 4);
    // A "false" string for usealphachannel turns the sprite's blending off.
    EXPECT_FALSE(sprite->blend());
    EXPECT_EQ(sprite->command(), "BUTTON_OK");
    // An unknown blend-mode name leaves the mode a default-constructed sprite has, rather than
    // failing.
    EXPECT_EQ(spriteFrom("<String id='blendmode'>odd</String>")->blendMode(), Sprite().blendMode());
}

TEST(SpriteSetUpTest, TooltipsAreTextKeys)
{
    Installed setUp;
    // The text table has to exist and hold K_TIP before the sprite is built, because the tooltip
    // key is looked up while the set-up applies it. The sprite then stores the text it found, not
    // the key.
    Kb2::BasicProperties::createInstance();
    Kb2::BasicProperties::getInstance()->texts()["K_TIP"] = "Open the box";
    SmartPtr<Sprite> sprite = spriteFrom("<String id='tooltip'>K_TIP</String>");
    ASSERT_NE(sprite->tooltip(), nullptr);
    EXPECT_EQ(sprite->tooltip()->bytes(), "Open the box");
    Kb2::BasicProperties::releaseInstance();
}

TEST(SpriteSetUpTest, FrameTimeSetsUpOrStopsTheFrameModifier)
{
    Installed setUp;
    // A frametime of 0 on a sprite that has no frame modifier adds none.
    EXPECT_EQ(frameModifier(*spriteFrom("<Integer id='frametime'>0</Integer>")), nullptr);

    // A positive frametime makes a frame modifier with that time in milliseconds, and a
    // framedirection of "backward" sets its direction.
    SmartPtr<Sprite> made =
        spriteFrom("<Integer id='frametime'>120</Integer><String id='framedirection'>backward</String>");
    ASSERT_NE(frameModifier(*made), nullptr);
    EXPECT_EQ(frameModifier(*made)->frameTime(), 120);
    EXPECT_TRUE(frameModifier(*made)->isBackward());

    // A description that already holds one ModifierFrame at 50 ms. A frametime of 0 disables that
    // modifier instead of removing it, and a new positive time retimes it. In both cases the
    // sprite still has exactly one modifier.
    const std::string existing = "<Vector id='modifiers'><ModifierFrame><Integer id='frametime'>50</Integer>"
                                 "</ModifierFrame></Vector>";
    SmartPtr<Sprite> stopped = spriteFrom(existing + "<Integer id='frametime'>0</Integer>");
    ASSERT_NE(frameModifier(*stopped), nullptr);
    EXPECT_TRUE(frameModifier(*stopped)->isDisabled());
    EXPECT_EQ(stopped->modifiers().size(), 1);
    SmartPtr<Sprite> retimed = spriteFrom(existing + "<Integer id='frametime'>70</Integer>");
    EXPECT_EQ(frameModifier(*retimed)->frameTime(), 70);
    EXPECT_EQ(retimed->modifiers().size(), 1);
}

// With a script host: sprites from tables and animation tables.
class SpriteScriptFixture : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so cwd is set up before host is constructed.
    // The animation tree and the animation bindings are made fresh before any script runs. The
    // sprite is owned by root through addChild, and the fixture keeps only a raw pointer to it.
    // Both nodes are published to the script as the globals "root" and "s".
    SpriteScriptFixture() : cwd(SceneTest::scriptFixtureFolder()), root(new Kb2::GameNode(std::string("root")))
    {
        Kb2::AnimTree::createInstance();
        Kb2::ScriptBindingsAnimation::reset();
        sprite = new Sprite();
        sprite->setName("animated");
        Kb2::GameNode::addChild(sprite, root.get());
        Kb2::iSceneScriptHost::installed()->setGlobalNode("root", root.get());
        Kb2::iSceneScriptHost::installed()->setGlobalNode("s", sprite);
        // Defines the `failure` helper in the host. The tests assign its result to `message` and
        // search that text for the expected error.
        SceneTest::defineFailure(host);
    }
    // Tears down in the reverse order of the constructor: the bindings are reset before the
    // animation tree they use is released.
    ~SpriteScriptFixture() override
    {
        Kb2::ScriptBindingsAnimation::reset();
        Kb2::AnimTree::releaseInstance();
    }

    // One frame of the given length: the tree is ticked by ms and then purged. Every test calls
    // both, in this order.
    void frame(int32_t ms)
    {
        Kb2::AnimTree::tick(Kb2::AnimTree::getInstance(), ms);
        Kb2::AnimTree::purge(Kb2::AnimTree::getInstance());
    }

    CoreTest::WorkingFolder cwd;
    AppTest::ScriptHost host;
    SmartPtr<Kb2::GameNode> root;
    Sprite* sprite;
};

TEST_F(SpriteScriptFixture, MakesSpritesFromTables)
{
    // The table mixes key spellings. "anchorpoint" takes a name, and "pivotPoint" takes a table
    // whose lone x gives a free point of kind 9 at x 3.
    ASSERT_EQ(host.run(R"(
        made = s:newChildSprite{ x = 5, y = 6, name = 'made', alpha = 0.5, anchorpoint = 'center',
                                 pivotPoint = { x = 3 } }
        assert(made:parent() == s and made:alpha() == 0.5)
    )"),
              "");
    Sprite* made = static_cast<Sprite*>(sprite->findChild("made", false));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x(), 5.0f);
    EXPECT_EQ(made->y(), 6.0f);
    EXPECT_EQ(made->anchorPoint().kind, 4);
    EXPECT_EQ(made->pivotPoint().kind, 9);
    EXPECT_EQ(made->pivotPoint().x, 3.0f);

    // Bad anchors are script errors, and no sprite is made for them.
    const char* calls[][2] = {
        {"failure(s.newChildSprite, s, { anchorpoint = 'middle' })", "invalid option 'middle'"},
        {"failure(s.newChildSprite, s, { pivotpoint = 5 })", "invalid option '5'"},
        {"failure(s.newChildSprite, s, { anchorPoint = true })", "table expected, got boolean"},
        {"failure(tyx.Sprite.new, 'x')", "table expected, got string"},
    };
    for (const auto& call : calls) {
        ASSERT_EQ(host.run(std::string("message = ") + call[0]), "") << call[0];
        EXPECT_NE(host.global("message").find(call[1]), std::string::npos) << host.global("message");
    }
    // After the failed calls, the sprite made above is still the only child of s, so a rejected
    // table adds no sprite.
    EXPECT_EQ(sprite->firstChild(), made);
    EXPECT_EQ(made->nextSibling(), nullptr);

    // A sprite made by "new" is kept until a tree takes it.
    ASSERT_EQ(host.run("free = tyx.Sprite.new{ name = 'free', x = 1 }  assert(free:parent() == nil)"), "");
    // A sprite made by tyx.Sprite.new and not yet given a parent is counted here. This count of
    // one is that single "free" sprite.
    EXPECT_EQ(Kb2::ScriptBindingsSprite::unattachedCount(), 1);
}

TEST_F(SpriteScriptFixture, AnimationTablesMakeSteps)
{
    // The position is set from C++ first, so the relative move below has a known start of (10,
    // 20).
    sprite->setPosition(10.0f, 20.0f);
    // Degrees; without a duration the rotation is set at the next tick.
    ASSERT_EQ(host.run("s:beginAnimation() s:addSequentialAnimation{ rotation = 90 }"), "");
    frame(16);
    // 90 degrees is π/2, about 1.5707963 radians, so the table's angle is converted from degrees.
    EXPECT_NEAR(sprite->rotation(), 1.5707963f, 1e-6);

    // "dx" makes the move relative; "x" is then not used.
    ASSERT_EQ(host.run("s:beginAnimation() s:addSequentialAnimation{ dx = 5, x = 100, duration = 100 }"), "");
    // Eight 16 ms frames make 128 ms, which passes the 100 ms duration. The move therefore ends at
    // 10 + 5 = 15, and y stays at 20.
    for (int i = 0; i < 8; ++i)
        frame(16);
    EXPECT_EQ(sprite->x(), 15.0f);
    EXPECT_EQ(sprite->y(), 20.0f);

    // A ping-pong frame run between frames 0 and 2 that loops forever, followed by a step that
    // flips visibility, tints and sets a frame.
    ASSERT_EQ(host.run(R"(
        s:beginAnimation()
        s:addSequentialAnimation{ startframe = 0, endframe = 2, loops = 'forever', type = 'pingpong' }
        s:addSequentialAnimation{ visible = 'flip', color = { red = 0.5 }, frame = 1 }
    )"),
              "");
    // The animation begun on s is the tree's first child, and the frame step is the first child of
    // that container. A loops value of 'forever' is stored as -1.
    Kb2::Modifier* container = Kb2::AnimTree::getInstance()->firstChild();
    ASSERT_NE(container, nullptr);
    Kb2::Modifier* frames = container->firstChild();
    ASSERT_TRUE(frames && frames->isKindOf(ModifierFrame::classInfo()));
    EXPECT_EQ(static_cast<ModifierFrame*>(frames)->loops(), -1);
    EXPECT_TRUE(static_cast<ModifierFrame*>(frames)->isPingPong());
    // The next step waits under the endless one.
    EXPECT_NE(frames->firstChild(), nullptr);

    // Checks raise script errors before anything is made.
    const char* calls[][2] = {
        {"failure(s.addSequentialAnimation, s, { direction = 'sideways' })", "invalid option 'sideways'"},
        {"failure(s.addSequentialAnimation, s, { alpha = 'half' })", "number expected, got string"},
        {"failure(s.addSequentialAnimation, s, { call = 5 })", "function expected, got number"},
        {"failure(s.addSequentialAnimation, s, { target = root, command = 'GO' })", "not a Sprite"},
        {"failure(s.addSequentialAnimation, s, { visible = 'maybe' })", "boolean expected, got string"},
        {"failure(s.addSequentialAnimation, s, { color = 1 })", "table expected, got number"},
        {"failure(s.addSequentialAnimation, s)", "wrong number of arguments"},
    };
    // Each message must contain the expected text. These calls come after the endless animation
    // above has been set up.
    for (const auto& call : calls) {
        ASSERT_EQ(host.run(std::string("message = ") + call[0]), "") << call[0];
        EXPECT_NE(host.global("message").find(call[1]), std::string::npos) << host.global("message");
    }
    // A nil table is accepted without an error, unlike the call with the table left out, which
    // fails on the argument count.
    EXPECT_EQ(host.run("s:addSequentialAnimation(nil)"), "");
}

TEST_F(SpriteScriptFixture, ScaleAndSkewTakeOneValueForBothAxesOrOnePerAxis)
{
    // Each case lists the scale and skew expected on both axes once the 32 ms animation has
    // finished.
    struct Case {
        const char* table;
        float scaleX, scaleY, skewX, skewY;
    } cases[] = {
        // An axis not asked for keeps its value; "scale" wins over the axes.
        {"scale = 2", 2.0f, 2.0f, 0.0f, 0.0f},
        {"scalex = 0.5", 0.5f, 1.0f, 0.0f, 0.0f},
        {"scaleY = 0.5", 1.0f, 0.5f, 0.0f, 0.0f},
        {"scale = 2, scalex = 3", 2.0f, 2.0f, 0.0f, 0.0f},
        {"skew = 0.25", 1.0f, 1.0f, 0.25f, 0.25f},
        {"skewX = 0.5, skewy = 0.125", 1.0f, 1.0f, 0.5f, 0.125f},
    };
    for (const Case& c : cases) {
        // The sprite is shared by all cases, so scale and skew are reset before each one; this way
        // an axis the case does not name must come out at 1 or 0.
        sprite->setScale(1.0f);
        sprite->setSkewX(0.0f);
        sprite->setSkewY(0.0f);
        ASSERT_EQ(host.run(std::string("s:beginAnimation() s:addSequentialAnimation{ duration = 32, ") + c.table + " }"),
                  "")
            << c.table;
        // Four 16 ms frames make 64 ms, twice the 32 ms duration, so each value has reached its
        // end.
        for (int i = 0; i < 4; ++i)
            frame(16);
        EXPECT_FLOAT_EQ(sprite->scaleX(), c.scaleX) << c.table;
        EXPECT_FLOAT_EQ(sprite->scaleY(), c.scaleY) << c.table;
        EXPECT_FLOAT_EQ(sprite->skewX(), c.skewX) << c.table;
        EXPECT_FLOAT_EQ(sprite->skewY(), c.skewY) << c.table;
    }
}

namespace {

// A sprite that records the commands sent to it.
struct CommandSprite : Sprite {
    // Appends each command followed by a space and keeps the last argument, so both the order of
    // commands and the sender can be checked.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override
    {
        commands += command + " ";
        lastArgument = argument;
    }
    std::string commands;
    Kb2::BaseObject* lastArgument = nullptr;
};

} // namespace

TEST_F(SpriteScriptFixture, GroupsWaitForTheirLongestMember)
{
    // The second sprite is owned by root and published to the script as "other", so a step can
    // name it as its target.
    CommandSprite* other = new CommandSprite();
    Kb2::GameNode::addChild(other, root.get());
    Kb2::iSceneScriptHost::installed()->setGlobalNode("other", other);
    // The simultaneous group holds a 100 ms fade and a 300 ms move. The next step calls a function
    // and sends DONE to other. The last step waits 50 ms and sends LATER with no target.
    ASSERT_EQ(host.run(R"(
        s:beginAnimation()
        s:beginSimultaneousAnimation()
        s:addSequentialAnimation{ alpha = 0, duration = 100 }
        s:addSequentialAnimation{ dx = 10, duration = 300 }
        s:endSimultaneousAnimation()
        s:addSequentialAnimation{ call = function(node) called = node end, command = 'DONE', target = other }
        s:addSequentialAnimation{ delay = 50, command = 'LATER' }
    )"),
              "");
    for (int i = 0; i < 18; ++i)
        frame(16);  // 288 ms: the longer member still runs
    EXPECT_EQ(host.global("called"), "nil");
    EXPECT_EQ(other->commands, "");
    // The 100 ms fade inside the group has already ended at 288 ms, even though the group itself
    // has not.
    EXPECT_EQ(sprite->alpha(), 0.0f);
    // Three more frames bring the total to 336 ms. The 300 ms move is done, so the group ends and
    // the call-and-command step runs.
    for (int i = 0; i < 3; ++i)
        frame(16);
    EXPECT_EQ(host.run("assert(called == s)"), "");
    EXPECT_EQ(other->commands, "DONE ");
    // The command names the sprite whose animation sent it.
    EXPECT_EQ(other->lastArgument, sprite);
    // The move of dx = 10 started at x 0, so it ends at 10.
    EXPECT_EQ(sprite->x(), 10.0f);
    // Five more frames add 80 ms, which passes the 50 ms delay. LATER has no target, so other's
    // record still holds only DONE.
    for (int i = 0; i < 5; ++i)
        frame(16);
    EXPECT_EQ(other->commands, "DONE ");
    // The script raised no message box during the whole sequence.
    EXPECT_TRUE(host.output.boxes.empty());
}
