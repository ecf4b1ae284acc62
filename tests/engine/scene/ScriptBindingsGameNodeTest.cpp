/*
 * Tests the script bindings for game nodes run by a script host. Each node is a table of the
 * GameNode class that holds its C++ object under the key __c++, with the class script's extra
 * operations beside the built-in ones. BoundTree builds a small tree and binds each node as a
 * global under its name; scripts then call operations and report through assert or through globals
 * read back by the test. The tests cover finding children and parents, visibility, reordering
 * siblings without moving them, cancelling animations, argument errors, tables kept after their
 * node is gone, and class scripts that fail or add operations.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Lua.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/engine/scene/ScriptTestSupport.h"

using Kb2::GameNode;
using Kb2::SmartPtr;

namespace {

// A host on the fixture's class scripts and a small tree, each node a
// script global of its own name:
//   root
//   +- a
//   |  +- b
//   |     +- target
//   +- c
//      +- target
struct BoundTree {
    // Members are built in declaration order, so the working folder is the fixture folder before
    // the host loads its class scripts.
    BoundTree() : cwd(SceneTest::scriptFixtureFolder()), root(new GameNode(std::string("root")))
    {
        for (const char* name : {"a", "b", "c"})
            nodes[name] = new GameNode(std::string(name));
        // Two nodes share the name target at different depths, so child() lookups show which one a
        // search reaches first.
        deepTarget = new GameNode(std::string("target"));
        shallowTarget = new GameNode(std::string("target"));
        GameNode::addChild(nodes["a"], root.get());
        GameNode::addChild(nodes["b"], nodes["a"]);
        GameNode::addChild(deepTarget, nodes["b"]);
        GameNode::addChild(nodes["c"], root.get());
        GameNode::addChild(shallowTarget, nodes["c"]);
        // Each node becomes a global under its name, plus deepTarget and shallowTarget for the two
        // target nodes.
        Kb2::iSceneScriptHost* scene = Kb2::iSceneScriptHost::installed();
        scene->setGlobalNode("root", root.get());
        for (auto& entry : nodes)
            scene->setGlobalNode(entry.first.c_str(), entry.second);
        scene->setGlobalNode("deepTarget", deepTarget);
        scene->setGlobalNode("shallowTarget", shallowTarget);
        // Adds the failure helper, whose result the argument tests store as the error message of
        // the call it is given.
        SceneTest::defineFailure(host);
    }

    // An unknown name inserts a null entry into the map and returns null.
    GameNode* operator[](const char* name) { return nodes[name]; }

    CoreTest::WorkingFolder cwd;
    AppTest::ScriptHost host;
    SmartPtr<GameNode> root;
    std::map<std::string, GameNode*> nodes;
    GameNode* deepTarget;
    GameNode* shallowTarget;
};

// The children's names in chain order.
std::string childNamesInOrder(const GameNode* node)
{
    std::string names;
    for (const GameNode* child = node->firstChild(); child; child = child->nextSibling())
        names += child->name() + " ";
    return names;
}

} // namespace

TEST(ScriptBindingsGameNodeTest, NodesGetTablesOfTheGameNodeClass)
{
    BoundTree tree;
    EXPECT_EQ(tree.host.run(R"(
        local meta = debug.getregistry()['tyx.GameNode']
        assert(getmetatable(a) == meta and meta.__index == meta)
        assert(type(a['__c++']) == 'userdata')
        -- the class script's operation next to the bound ones
        assert(b:pathName() == tostring(root) .. '/' .. tostring(a) .. '/' .. tostring(b))
        assert(meta.__tostring(meta) == 'GameNode metatable?')
        assert(a:visible() == true and a:isVisible() == true)
    )"),
              "");
    // The global a reads back as the C++ node's toString.
    EXPECT_EQ(tree.host.global("a"), tree["a"]->toString());
    EXPECT_TRUE(tree.host.output.boxes.empty());
}

TEST(ScriptBindingsGameNodeTest, FindsChildrenAndParents)
{
    BoundTree tree;
    EXPECT_EQ(tree.host.run(R"(
        assert(root:child('target') == deepTarget)          -- depth first, whole subtree
        assert(root:child('target', true) == deepTarget)
        assert(root:child('target', false) == nil)          -- direct children only
        assert(c:child('target', false) == shallowTarget)
        assert(root:child('missing') == nil)
        assert(b:parent() == a and root:parent() == nil)
    )"),
              "");
    // parentX and parentY add up the ancestors' positions: for the deep target, a at (10, 20) plus
    // b at (1, 2) gives 11 and 22, and root, which has no parent, gives 0.
    tree["a"]->setPosition(10.0f, 20.0f);
    tree["b"]->setPosition(1.0f, 2.0f);
    EXPECT_EQ(tree.host.run("assert(deepTarget:parentX() == 11 and deepTarget:parentY() == 22)"), "");
    EXPECT_EQ(tree.host.run("assert(root:parentX() == 0 and root:parentY() == 0)"), "");
}

TEST(ScriptBindingsGameNodeTest, ShowsAndHides)
{
    BoundTree tree;
    // 'flip' toggles visibility, any other string or a number leaves it as it is, and true or
    // false sets it.
    EXPECT_EQ(tree.host.run(R"(
        assert(a:isVisible() == true)
        a:setVisible(false)               assert(a:visible() == false)
        a:setVisible('flip')              assert(a:visible() == true)
        a:setVisible('flip')              assert(a:visible() == false)
        a:setVisible('flip') a:setVisible('flip')
        assert(a:visible() == false)
        a:setVisible('other')             assert(a:visible() == false)
        a:setVisible(1)                   assert(a:visible() == false)
        a:setVisible(true)                assert(a:visible() == true)
    )"),
              "");
}

TEST(ScriptBindingsGameNodeTest, ReordersChildren)
{
    BoundTree tree;
    tree["a"]->setPosition(5.0f, 6.0f);
    // A fourth child d is added and bound so that moves among three siblings can be seen.
    GameNode* d = new GameNode(std::string("d"));
    GameNode::addChild(d, tree.root.get());
    Kb2::iSceneScriptHost::installed()->setGlobalNode("d", d);
    EXPECT_EQ(childNamesInOrder(tree.root.get()), "a c d ");

    // bringToFront puts a at the end of the sibling chain and keeps its x and y.
    EXPECT_EQ(tree.host.run("a:bringToFront()"), "");
    EXPECT_EQ(childNamesInOrder(tree.root.get()), "c d a ");
    EXPECT_EQ(tree["a"]->x(), 5.0f);
    EXPECT_EQ(tree["a"]->y(), 6.0f);

    // moveBehind(c) places a just before c in the chain, and moveInFrontOf(d) just after d.
    EXPECT_EQ(tree.host.run("a:moveBehind(c)"), "");
    EXPECT_EQ(childNamesInOrder(tree.root.get()), "a c d ");
    EXPECT_EQ(tree.host.run("a:moveInFrontOf(d)"), "");
    EXPECT_EQ(childNamesInOrder(tree.root.get()), "c d a ");
    // Never beside itself, into its own subtree or beside a root.
    EXPECT_EQ(tree.host.run("a:moveInFrontOf(a) a:moveBehind(a) a:moveInFrontOf(b) a:moveBehind(root)"), "");
    // None of those four calls raises an error or changes the order, and b stays under a.
    EXPECT_EQ(childNamesInOrder(tree.root.get()), "c d a ");
    EXPECT_EQ(childNamesInOrder(tree["a"]), "b ");

    // d is only checked afterwards for being obsolete.
    EXPECT_EQ(tree.host.run("d:removeFromParent()"), "");
    EXPECT_TRUE(d->isObsolete());
}

// Brought to the front, a node stays under its parent, so its own position
// is kept as it is: a node whose world position is not its parent's plus its
// position (scaled about a point other than its anchor, under a scaled
// parent, a label drawn by its padding offset) must not move.
TEST(ScriptBindingsGameNodeTest, BringingToFrontLeavesEveryNodeWhereItIs)
{
    // A host of its own on the fixture scripts rather than BoundTree, since this tree holds
    // sprites and a label.
    CoreTest::WorkingFolder cwd(SceneTest::scriptFixtureFolder());
    AppTest::ScriptHost host;
    SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont(false, 2.0f);
    SmartPtr<GameNode> root(new GameNode(std::string("root")));

    Kb2::Sprite* shrunk = new Kb2::Sprite(100.0f, 50.0f, 40.0f, 20.0f);
    shrunk->setPivotPointKind(4);
    shrunk->setScale(0.5f);
    Kb2::Sprite* anchored = new Kb2::Sprite(200.0f, 100.0f, 40.0f, 20.0f);
    anchored->setAnchorPointKind(4);
    anchored->setPivotPointKind(0);
    anchored->setScale(2.0f);
    Kb2::Sprite* big = new Kb2::Sprite(10.0f, 10.0f, 100.0f, 100.0f);
    big->setScale(2.0f);
    Kb2::Sprite* inBig = new Kb2::Sprite(30.0f, 40.0f, 10.0f, 10.0f);
    Kb2::Label* label = new Kb2::Label(font.get(), 10.0f, 20.0f, 0.0f, 0.0f, Kb2::Label::WRAP_AUTOWIDTH);
    label->setText(Kb2::UTF8String("abc"));
    label->updateLayout();

    const struct {
        const char* name;
        GameNode* node;
        GameNode* parent;
    } cases[] = {
        {"shrunk", shrunk, root.get()},
        {"anchored", anchored, root.get()},
        {"inBig", inBig, big},
        {"label", label, root.get()},
    };
    // big goes under root before the loop so that inBig's parent is already in the tree; each case
    // is then added and bound under its own name.
    GameNode::addChild(big, root.get());
    for (const auto& c : cases) {
        GameNode::addChild(c.node, c.parent);
        Kb2::iSceneScriptHost::installed()->setGlobalNode(c.name, c.node);
    }
    // Local and world positions are read before the call and compared after, with the node under
    // the same parent and now last.
    for (const auto& c : cases) {
        const float x = c.node->x(), y = c.node->y();
        const float worldX = c.node->worldX(), worldY = c.node->worldY();
        ASSERT_EQ(host.run(std::string(c.name) + ":bringToFront()"), "") << c.name;
        EXPECT_EQ(c.node->parent(), c.parent) << c.name;
        EXPECT_EQ(c.node->nextSibling(), nullptr) << c.name << " is the last child";
        EXPECT_EQ(c.node->x(), x) << c.name;
        EXPECT_EQ(c.node->y(), y) << c.name;
        EXPECT_FLOAT_EQ(c.node->worldX(), worldX) << c.name;
        EXPECT_FLOAT_EQ(c.node->worldY(), worldY) << c.name;
    }
}

TEST(ScriptBindingsGameNodeTest, CancelsAnimations)
{
    BoundTree tree;
    std::vector<std::string> log;
    SceneTest::Probe* own = new SceneTest::Probe("own", &log);
    tree["a"]->addModifier(own);
    // cancelAnimation, singular, runs without error but leaves the node's modifier enabled; only
    // cancelAnimations disables it.
    EXPECT_EQ(tree.host.run("a:cancelAnimation()"), "");
    EXPECT_FALSE(own->isDisabled());
    EXPECT_EQ(tree.host.run("a:cancelAnimations()"), "");
    EXPECT_TRUE(own->isDisabled());
}

TEST(ScriptBindingsGameNodeTest, ChecksItsArguments)
{
    BoundTree tree;
    // Called as plain functions, self is argument 1 and is counted, so one extra value after a
    // gives #2. The cases cover a table with no valid __c++ entry, a missing or mistyped self, too
    // many arguments, and setVisible given nothing, a table or nil.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"failure(a.parent, {})", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(a.parent, {['__c++'] = 1})", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(a.parent, {['__c++'] = newproxy()})", "bad argument #1 to '?' (not a C++ object)"},
        {"failure(a.parent)", "bad argument #1 to '?' (table expected, got no value)"},
        {"failure(a.parent, 5)", "bad argument #1 to '?' (table expected, got number)"},
        {"failure(a.parent, a, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(a.bringToFront, a, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(a.removeFromParent, a, 1)", "bad argument #2 to '?' (too many arguments)"},
        {"failure(a.moveBehind, a, c, 1)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(a.moveInFrontOf, a, c, 1)", "bad argument #3 to '?' (too many arguments)"},
        {"failure(a.moveBehind, a)", "bad argument #2 to '?' (table expected, got no value)"},
        {"failure(a.child, a, 'x', true, 1)", "bad argument #4 to '?' (too many arguments)"},
        {"failure(a.child, a)", "bad argument #2 to '?' (string expected, got no value)"},
        {"failure(a.setVisible, a)", "bad argument #2 to '?' (value expected)"},
        {"failure(a.setVisible, a, {})", "bad argument #2 to '?' (boolean expected, got table)"},
        {"failure(a.setVisible, a, nil)", "bad argument #2 to '?' (boolean expected, got nil)"},
    };
    for (const Case& c : cases) {
        // Each call stores what failure returns in the global message, which is then read back and
        // compared.
        ASSERT_EQ(tree.host.run(std::string("message = ") + c.call), "") << c.call;
        EXPECT_EQ(tree.host.global("message"), c.message) << c.call;
    }
    // Called as methods, the self argument is not counted.
    ASSERT_EQ(tree.host.run("ok, message = pcall(function() return a:child('x', true, 1) end)"), "");
    // Worked: in a:child('x', true, 1) self is not counted, so 'x' is #1, true is #2 and the
    // trailing 1 is #3, and the message names child.
    EXPECT_NE(tree.host.global("message").find("bad argument #3 to 'child' (too many arguments)"),
              std::string::npos);
}

TEST(ScriptBindingsGameNodeTest, ATableKeptPastItsNodeGivesErrors)
{
    BoundTree tree;
    // The script keeps the tables of c and its child in globals before the C++ nodes go.
    ASSERT_EQ(tree.host.run("kept = c  keptChild = shallowTarget"), "");
    // Detached and then released, c and its child are gone while their tables live on in the
    // script.
    GameNode::removeFromParent(tree["c"]);
    tree["c"]->release();
    // c and its child are gone; every operation on their tables fails cleanly.
    const char* calls[] = {"kept:parent()",   "kept:child('target')", "kept:setVisible(true)",
                           "kept:bringToFront()", "keptChild:moveBehind(a)", "a:moveBehind(keptChild)",
                           "kept:pathName()", "kept:cancelAnimations()"};
    // Each call fails with not a C++ object, including the one that passes a kept table as the
    // argument to a live node.
    for (const char* call : calls)
        EXPECT_NE(tree.host.run(call).find("not a C++ object"), std::string::npos) << call;
    // The kept table now prints as the class metatable's text.
    EXPECT_EQ(tree.host.global("kept"), "GameNode metatable?");
}

TEST(ScriptBindingsGameNodeTest, AFailingClassScriptLeavesTheFirstNodeUnbound)
{
    // An error, and a script stopped for its time: either way it is dropped
    // without a word and never run again.
    for (const char* failing : {"error('broken')", "while true do end"}) {
        SCOPED_TRACE(failing);
        CoreTest::TempFolder folder;
        CoreTest::WorkingFolder cwd(folder.path());
        std::filesystem::create_directories("script");
        // The class script sets an extra field and counts its runs in a global, then fails; runs
        // staying at 1 after two nodes shows it is not run again.
        CoreTest::writeBytes("script/GameNode.lua", std::string("tyx = {} tyx.GameNode = { extra = 1 } "
                                                                "runs = (runs or 0) + 1 ") +
                                                        failing);
        AppTest::ScriptHost host;
        // setLimits bounds each run, so the endless loop is stopped; memory keeps the default
        // limit.
        host->setLimits(200, Kb2::Lua::DEFAULT_MEMORY_LIMIT);

        SmartPtr<GameNode> first(new GameNode(std::string("first")));
        SmartPtr<GameNode> second(new GameNode(std::string("second")));
        // The first node, made while the failing script was loaded, has no script reference; the
        // second one does.
        EXPECT_EQ(first->scriptReference(), Kb2::iSceneScriptHost::NO_REFERENCE);
        ASSERT_NE(second->scriptReference(), Kb2::iSceneScriptHost::NO_REFERENCE);
        Kb2::iSceneScriptHost::installed()->setGlobalNode("second", second.get());
        // The built-in operations only; the error was dropped.
        EXPECT_EQ(host.run("assert(second:visible() and second.extra == nil)"), "");
        EXPECT_EQ(host.global("runs"), "1");
        // No boxes and no debug output: the failure is dropped silently.
        EXPECT_TRUE(host.output.boxes.empty());
        EXPECT_EQ(host.output.debug, "");
    }
}

TEST(ScriptBindingsGameNodeTest, TheDataFoldersClassScriptAddsItsOperations)
{
    // Runs from the showcase data folder, whose GameNode class script supplies find, root, hide
    // and toggle.
    CoreTest::WorkingFolder cwd(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data");
    AppTest::ScriptHost host;
    SmartPtr<GameNode> root(new GameNode(std::string("root")));
    GameNode* a = new GameNode(std::string("a"));
    GameNode* b = new GameNode(std::string("b"));
    GameNode::addChild(a, root.get());
    GameNode::addChild(b, a);
    Kb2::iSceneScriptHost::installed()->setGlobalNode("root", root.get());
    Kb2::iSceneScriptHost::installed()->setGlobalNode("b", b);
    // find walks a slash-separated path from the node's children: a/b reaches b, b alone is not a
    // child of root, and a/x does not exist.
    EXPECT_EQ(host.run(R"(
        assert(root:find('a/b') == b and root:find('b') == nil and root:find('a/x') == nil)
        assert(b:root() == root)
        b:hide()    assert(not b:visible())
        b:toggle()  assert(b:visible())
    )"),
              "");
    EXPECT_TRUE(host.output.boxes.empty());
}
