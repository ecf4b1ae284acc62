/*
 * Runs Lua snippets through a script host against a sprite and plain nodes set as script globals.
 * The tests check that every sprite, however it was constructed, gets the 'tyx.Sprite' metatable,
 * and that its bound getters and setters reach the C++ sprite. They also check that bad arguments
 * raise the expected messages, and that a Lua reference kept after its sprite is gone errors. Each
 * test builds a SpriteHost first. host.run answers an empty string when the script ran without
 * error, and otherwise answers the error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/ScriptTestSupport.h"

using Kb2::GameNode;
using Kb2::SmartPtr;
using Kb2::Sprite;

namespace {

// A host on the fixture's class scripts with a sprite "s" (40 x 20 at
// (100, 50)) and a plain node "n" under "root".
struct SpriteHost {
    // Members are built in declaration order, so cwd makes the fixture folder current before host
    // is constructed. That lets the host find the class scripts there.
    SpriteHost()
        : cwd(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/scripthost"), root(new GameNode(std::string("root")))
    {
        // The position and size are set before any script runs, so the tests can expect left 100,
        // top 50, width 40 and height 20.
        sprite = new Sprite();
        sprite->setPosition(100.0f, 50.0f);
        sprite->setSize(40.0f, 20.0f);
        node = new GameNode(std::string("n"));
        // SpriteHost does not keep the sprite and node behind a SmartPtr; they are only attached
        // under root, which the SmartPtr holds.
        GameNode::addChild(sprite, root.get());
        GameNode::addChild(node, root.get());
        // The names are set on the installed scene script host, and the scripts run by host.run
        // refer to them as s, n and root.
        Kb2::iSceneScriptHost* scene = Kb2::iSceneScriptHost::installed();
        scene->setGlobalNode("s", sprite);
        scene->setGlobalNode("n", node);
        scene->setGlobalNode("root", root.get());
        // Adds the Lua helper failure, which ChecksItsArguments uses to turn each error into a
        // returned message.
        SceneTest::defineFailure(host);
    }

    // Declared first, so it is destroyed last, after host and root.
    CoreTest::WorkingFolder cwd;
    AppTest::ScriptHost host;
    // Declared after host, so the node tree is destroyed before the script host is.
    SmartPtr<GameNode> root;
    Sprite* sprite;
    GameNode* node;
};

} // namespace

TEST(ScriptBindingsSpriteTest, SpritesHaveTheSpriteClass)
{
    SpriteHost h;
    // The registry metatable is its own __index, so method lookups on s go through it. tyx.Sprite
    // shares that metatable, and its tostring is compared with a fixed text. The last line checks
    // that the plain node n does not get the sprite metatable.
    EXPECT_EQ(h.host.run(R"(
        local meta = debug.getregistry()['tyx.Sprite']
        assert(getmetatable(s) == meta and meta.__index == meta)
        assert(getmetatable(tyx.Sprite) == meta)
        assert(tostring(tyx.Sprite) == 'GameNode metatable?')
        assert(s:scripted() == 'sprite script')      -- the class script's own
        assert(type(s:alpha()) == 'number')          -- bound over script-defined
        assert(s:pathName() ~= nil)                  -- the game node's script
        assert(s:parent() == root and getmetatable(n) ~= meta)
    )"),
              "");
    // An empty boxes list means nothing was reported to the host's output while the script ran.
    EXPECT_TRUE(h.host.output.boxes.empty());
}

// Sprites made at a position (with an image or a size) and copies get the
// class too, not only those made from a description.
TEST(ScriptBindingsSpriteTest, EveryConstructorGivesTheSpriteClass)
{
    SpriteHost h;
    // These use the constructors other than the one from a description: a position with a null
    // image, a position with a size, and a copy of the 40-wide sprite.
    Sprite* atImage = new Sprite(1.0f, 2.0f, nullptr);
    Sprite* sized = new Sprite(3.0f, 4.0f, 10.0f, 10.0f);
    Sprite* copy = new Sprite(*h.sprite);
    for (Sprite* made : {atImage, sized, copy})
        GameNode::addChild(made, h.root.get());
    Kb2::iSceneScriptHost* scene = Kb2::iSceneScriptHost::installed();
    scene->setGlobalNode("atImage", atImage);
    scene->setGlobalNode("sized", sized);
    scene->setGlobalNode("copy", copy);
    // copy:width() == 40 shows that the copy took the source's size. atImage reports left 1 even
    // with a null image.
    EXPECT_EQ(h.host.run(R"(
        local meta = debug.getregistry()['tyx.Sprite']
        for _, made in ipairs{ atImage, sized, copy } do
            assert(getmetatable(made) == meta)
            assert(made:scripted() == 'sprite script')
        end
        assert(atImage:left() == 1 and sized:width() == 10 and copy:width() == 40)
    )"),
              "");
    EXPECT_TRUE(h.host.output.boxes.empty());
}

TEST(ScriptBindingsSpriteTest, ReadsAndSetsTheDrawingState)
{
    SpriteHost h;
    // setScale takes one number for both axes, a numeric string, a table of some axes (the others
    // keep their value, so x stays 3), two numbers, or nothing to reset both to 1. The skew y of
    // 0.2 is compared with a tolerance because it passes through a float.
    EXPECT_EQ(h.host.run(R"(
        assert(s:width() == 40 and s:height() == 20)
        assert(s:left() == 100 and s:top() == 50)
        s:setAlpha(0.25)                 assert(s:alpha() == 0.25)
        s:setRotation(1.5)               assert(s:rotation() == 1.5)
        s:setScale(2)                    assert(s:scale().x == 2 and s:scale().y == 2)
        s:setScale('3')                  assert(s:scale().x == 3)
        s:setScale{ y = 4 }              assert(s:scale().x == 3 and s:scale().y == 4)
        s:setScale(5, 6)                 assert(s:scale().x == 5 and s:scale().y == 6)
        s:setScale()                     assert(s:scale().x == 1 and s:scale().y == 1)
        s:setSkew{ x = 0.5 }             assert(s:skew().x == 0.5 and s:skew().y == 0)
        s:setSkew(0.1, 0.2)              assert(math.abs(s:skew().y - 0.2) < 1e-6)
        s:setColor{ red = 0.5, blue = '0.25' }
        s:setFlipImageHorizontal(true)
    )"),
              "");
    // Green was not in the setColor table and reads 1. The color's alpha is 0.25, the value given
    // earlier to setAlpha.
    EXPECT_EQ(h.sprite->color().r, 0.5f);
    EXPECT_EQ(h.sprite->color().g, 1.0f);
    EXPECT_EQ(h.sprite->color().b, 0.25f);
    EXPECT_EQ(h.sprite->color().a, 0.25f);

    // Frames without an image: one frame, and lastFrame shows frame 0.
    h.sprite->setFrame(3);
    // setFrame(3) from C++ is read back as 3 even though frameCount is 1; lastFrame then moves to
    // 0, the only frame.
    EXPECT_EQ(h.host.run("assert(s:frameCount() == 1 and s:frame() == 3) s:lastFrame() assert(s:frame() == 0)"), "");
    EXPECT_EQ(h.host.run("s:setFrame(2) assert(s:frame() == 2) s:firstFrame() assert(s:frame() == 0)"), "");

    // A point as a table or as two numbers gives the same answer.
    EXPECT_EQ(h.host.run(R"(
        s:setRotation(0) s:setSkew(0, 0)
        for _, p in ipairs{ {110, 60}, {99, 60}, {139, 69}, {141, 60} } do
            assert(s:isInside(p[1], p[2]) == s:isInside{ x = p[1], y = p[2] })
        end
        assert(s:isInside(110, 60) and not s:isInside(99, 60))
    )"),
              "");

    // The script call must set the flag on the C++ object, not just on the Lua side.
    EXPECT_EQ(h.host.run("s:setObsolete()"), "");
    EXPECT_TRUE(h.sprite->isObsolete());
}

TEST(ScriptBindingsSpriteTest, MovesAnchorsAndPivots)
{
    SpriteHost h;
    // Setting the anchor moves the image; relocating keeps it in place.
    EXPECT_EQ(h.host.run("s:setAnchorPoint('center') assert(s:left() == 80 and s:top() == 40)"), "");
    // Relocating changes the anchor but compensates the position, so the image stays at (80, 40).
    // With a topleft anchor the position x itself becomes 80.
    EXPECT_EQ(h.host.run("s:relocateAnchorPoint('topleft') assert(s:left() == 80 and s:top() == 40)"), "");
    EXPECT_EQ(h.sprite->x(), 80.0f);
    // A table giving only x is also accepted, and the image still does not move.
    EXPECT_EQ(h.host.run("s:relocateAnchorPoint{ x = 10 } assert(s:left() == 80 and s:top() == 40)"), "");
    EXPECT_EQ(h.sprite->anchorPoint().kind, 9);
    EXPECT_EQ(h.sprite->anchorPoint().x, 10.0f);
    // The pivot takes two numbers or a named point, in the same way as the anchor.
    EXPECT_EQ(h.host.run("s:setPivotPoint(4, 5)"), "");
    EXPECT_EQ(h.sprite->pivotPoint().x, 4.0f);
    EXPECT_EQ(h.sprite->pivotPoint().y, 5.0f);
    EXPECT_EQ(h.host.run("s:setPivotPoint('bottomright')"), "");
    EXPECT_EQ(h.sprite->pivotPoint().kind, 8);
}

TEST(ScriptBindingsSpriteTest, ChecksItsArguments)
{
    SpriteHost h;
    // Each call goes through failure, which catches the error and returns its message, so the
    // script itself succeeds. The expected messages show the pattern: the function is named '?',
    // self counts as argument #1, and a surplus is reported at the first extra position.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"failure(s.alpha, n)", "bad argument #1 to '?' (not a Sprite)"},
        {"failure(s.alpha, {})", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(s.firstFrame, s, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(s.lastFrame, s, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(s.setObsolete, s, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(s.setAlpha, s, 1, 2)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(s.setFrame, s, 1, 2)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(s.setRotation, s, 1, 2)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(s.setFlipImageVertical, s, true, 2)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(s.setScale, s, 1, 2, 3)", "bad argument #4 to '?' (too many arguments)"},
        {"failure(s.setScale, s, true)", "bad argument #2 to '?' (table expected, got boolean)"},
        {"failure(s.setSkew, s, 1, 2, 3)", "bad argument #4 to '?' (too many arguments)"},
        {"failure(s.setSkew, s)", "bad argument #2 to '?' (value expected)"},
        {"failure(s.setSkew, s, 1)", "bad argument #2 to '?' (table expected, got number)"},
        {"failure(s.setColor, s, {}, 1)", "bad argument #3 to '?' (must have one table argument)"},
        {"failure(s.setColor, s, 1)", "bad argument #2 to '?' (table expected, got number)"},
        {"failure(s.isInside, s)", "bad argument #2 to '?' (too few arguments)"},
        {"failure(s.newChildSprite, s)", "bad argument #3 to '?' (must have one table argument)"},
        {"failure(s.newChildSprite, s, 1)", "bad argument #3 to '?' (must have one table argument)"},
        {"failure(s.setAnchorPoint, s, 1, 2, 3)", "bad argument #4 to '?' (wrong number of arguments)"},
        {"failure(s.relocatePivotPoint, s, 'middle')", "bad argument #2 to '?' (invalid option 'middle')"},
        {"failure(s.beginSimultaneousAnimation, s, 1)", "bad argument #2 to '?' (wrong number of arguments)"},
        {"failure(s.endSimultaneousAnimation, s, 1)", "bad argument #2 to '?' (wrong number of arguments)"},
        {"failure(s.addSequentialAnimation, s, {}, 1)", "bad argument #1 to '?' (wrong number of arguments)"},
    };
    // The loop uses ASSERT because, if the script itself fails, message would still hold the
    // previous case's text. The streamed call names the failing case.
    for (const Case& c : cases) {
        ASSERT_EQ(h.host.run(std::string("message = ") + c.call), "") << c.call;
        EXPECT_EQ(h.host.global("message"), c.message) << c.call;
    }
}

TEST(ScriptBindingsSpriteTest, ATableKeptPastItsSpriteGivesErrors)
{
    SpriteHost h;
    // kept is a second Lua reference to the sprite, which outlives the C++ object.
    ASSERT_EQ(h.host.run("kept = s"), "");
    // The sprite is detached and released while Lua still holds kept. Each listed call, including
    // the script-defined scripted and the animation and child-sprite methods, must then report
    // 'not a C++ object' somewhere in the error.
    GameNode::removeFromParent(h.sprite);
    h.sprite->release();
    for (const char* call : {"kept:alpha()", "kept:setAlpha(1)", "kept:scripted() kept:width()",
                             "kept:addSequentialAnimation{ alpha = 1 }", "kept:newChildSprite{}"})
        EXPECT_NE(h.host.run(call).find("not a C++ object"), std::string::npos) << call;
}
