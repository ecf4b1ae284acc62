/*
 * Checks the Lua bindings of Button by running script snippets against one host. The host holds a
 * button, a sprite and a plain node, each exposed as a script global. The tests check that the
 * button's metatable sits over the sprite's and that setEnabled follows Lua truthiness. Wrong
 * receivers and missing arguments are caught through the `failure` helper, whose message lands in
 * the global `result`.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/engine/scene/ScriptTestSupport.h"

using Kb2::Button;
using Kb2::GameNode;
using Kb2::SmartPtr;

namespace {

// A host on the sample data's class scripts with a button "b", a sprite "s"
// and a plain node "n" under "root".
struct ButtonHost {
    ButtonHost() : cwd(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data"), root(new GameNode(std::string("root")))
    {
        button = new Button(0.0f, 0.0f, WidgetTest::blankImage(4).get());
        sprite = new Kb2::Sprite();
        GameNode::addChild(button, root.get());
        GameNode::addChild(sprite, root.get());
        GameNode::addChild(new GameNode(std::string("n")), root.get());
        Kb2::iSceneScriptHost* scene = Kb2::iSceneScriptHost::installed();
        scene->setGlobalNode("b", button);
        scene->setGlobalNode("s", sprite);
        scene->setGlobalNode("n", root->findChild("n", false));
        SceneTest::defineFailure(host);
    }

    // Members are initialised in declaration order, so the working folder is switched before the
    // script host is built and the root exists before the constructor body runs.
    CoreTest::WorkingFolder cwd;
    AppTest::ScriptHost host;
    SmartPtr<GameNode> root;
    Button* button;
    Kb2::Sprite* sprite;
};

} // namespace

// The button's metatable is registered as 'tyx.Button' and is its own __index, and the class table
// `tyx.Button` shares it. The sprite keeps its own metatable, yet the sprite methods setAlpha and
// fadeTo still resolve through the button.
TEST(ButtonScriptBindingsTest, ButtonsHaveTheButtonClassOverTheSprites)
{
    ButtonHost h;
    EXPECT_EQ(h.host.run(R"(
        local meta = debug.getregistry()['tyx.Button']
        assert(getmetatable(b) == meta and meta.__index == meta)
        assert(getmetatable(tyx.Button) == meta)
        assert(getmetatable(s) == debug.getregistry()['tyx.Sprite'])
        assert(type(b.setAlpha) == 'function' and type(b.fadeTo) == 'function')
    )"),
              "");
    EXPECT_TRUE(h.host.output.boxes.empty());
}

// Only false and nil are false in Lua, so 0, the empty string and an empty table all enable the
// button.
TEST(ButtonScriptBindingsTest, EnablesAndDisables)
{
    ButtonHost h;
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {
        {"false", false}, {"true", true}, {"nil", false}, {"0", true}, {"''", true}, {"{}", true},
    };
    for (const Case& c : cases) {
        // The button is first set to the opposite of the expected result, so each case proves that
        // the script call changed it.
        h.button->setEnabled(!c.enabled);
        EXPECT_EQ(h.host.run(std::string("b:setEnabled(") + c.value + ")"), "") << c.value;
        EXPECT_EQ(h.button->isEnabled(), c.enabled) << c.value;
        EXPECT_EQ(h.host.run(std::string("assert(b:enabled() == ") + (c.enabled ? "true" : "false") +
                             " and b:isEnabled() == b:enabled())"),
                  "")
            << c.value;
    }
    // The last case, {}, leaves the button enabled, so the normal frame 0 shows; disabling it
    // shows frame 3 of the four-frame image.
    EXPECT_EQ(h.button->currentFrame(), 0);
    h.host.run("b:setEnabled(false)");
    EXPECT_EQ(h.button->currentFrame(), 3);
}

// The cases cover a missing second argument, a receiver of the wrong class, a table that wraps no
// C++ object, and receivers that are not tables at all.
TEST(ButtonScriptBindingsTest, ChecksItsArguments)
{
    ButtonHost h;
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"failure(b.setEnabled, b)", "bad argument #2 to '?' (value expected)"},
        {"failure(b.setEnabled, s, true)", "bad argument #1 to '?' (not a Button)"},
        {"failure(b.enabled, n)", "bad argument #1 to '?' (not a Button)"},
        {"failure(b.enabled, {})", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(b.isEnabled, 5)", "bad argument #1 to '?' (table expected, got number)"},
        {"failure(b.isEnabled)", "bad argument #1 to '?' (table expected, got no value)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.host.run(std::string("result = ") + c.call), "") << c.call;
        EXPECT_EQ(h.host.global("result"), c.message) << c.call;
    }
    // None of the failing calls reached the button, so it keeps its default enabled state.
    EXPECT_TRUE(h.button->isEnabled());
}
