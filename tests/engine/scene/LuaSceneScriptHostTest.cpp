/*
 * Checks the Lua scene script host: it is installed only while a ScriptHost lives, calls functions
 * held by registry reference with a node argument, reports each failure as an output box and
 * leaves the Lua stack as it found it. It also checks that a function modifier counts only
 * completed calls, and that a node bound to a global is forgotten once destroyed. Tests that need
 * nodes with script tables use SceneHost, which runs in a temporary folder holding a minimal
 * GameNode class script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ModifierLuaFunction.h"
#include "engine/scene/iSceneScriptHost.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"

using AppTest::ScriptHost;
using Kb2::iSceneScriptHost;

namespace {

// A registry reference to the value of a global.
int32_t referenceTo(lua_State* L, const char* global)
{
    // Pushes the global; luaL_ref then pops it and returns a registry reference that keeps the
    // value alive until it is released.
    lua_getglobal(L, global);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// A host whose working folder has a game-node class script, so nodes get
// script tables.
struct SceneHost {
    // Members are built in declaration order, so the temporary folder exists before the working
    // folder switches into it; the script is written relative to that folder.
    SceneHost() : cwd(folder.path())
    {
        std::filesystem::create_directories("script");
        CoreTest::writeBytes("script/GameNode.lua", "tyx = tyx or {} tyx.GameNode = {}");
    }
    CoreTest::TempFolder folder;
    CoreTest::WorkingFolder cwd;
    ScriptHost host;
};

} // namespace

TEST(LuaSceneScriptHostTest, IsInstalledWhileTheHostLives)
{
    EXPECT_EQ(iSceneScriptHost::installed(), nullptr);
    {
        ScriptHost host;
        EXPECT_NE(iSceneScriptHost::installed(), nullptr);
    }
    EXPECT_EQ(iSceneScriptHost::installed(), nullptr);
    // Nodes made without a host have no script table.
    Kb2::SmartPtr<Kb2::GameNode> node(new Kb2::GameNode(std::string("plain")));
    EXPECT_EQ(node->scriptReference(), iSceneScriptHost::NO_REFERENCE);
}

TEST(LuaSceneScriptHostTest, CallsFunctionsWithTheClientAndReportsFailures)
{
    SceneHost scene;
    ScriptHost& host = scene.host;
    lua_State* L = host.state();
    // Defines a counting function, one that fails when run, and a global that cannot be called.
    ASSERT_EQ(host.run(R"(
        calls = 0
        function record(node) calls = calls + 1 seen = tostring(node) end
        function broken() local t = nil return t.field end
        notAFunction = 42
    )"),
              "");
    Kb2::SmartPtr<Kb2::GameNode> node(new Kb2::GameNode(std::string("client")));
    iSceneScriptHost* sceneHost = iSceneScriptHost::installed();
    // Kept so the end of the test can check that no call left values on the stack.
    int top = lua_gettop(L);

    int32_t record = referenceTo(L, "record");
    EXPECT_TRUE(sceneHost->callFunction(record, node.get()));
    EXPECT_EQ(host.global("seen"), node->toString());
    // A null node reaches the function as nil.
    EXPECT_TRUE(sceneHost->callFunction(record, nullptr));
    EXPECT_EQ(host.global("seen"), "nil");
    EXPECT_TRUE(host.output.boxes.empty());

    // An error shows its text and the traceback.
    int32_t broken = referenceTo(L, "broken");
    EXPECT_FALSE(sceneHost->callFunction(broken, node.get()));
    ASSERT_EQ(host.output.boxes.size(), 1u);
    const std::string& box = host.output.boxes[0];
    // The box begins with the error title and a '|' before the message.
    EXPECT_EQ(box.rfind("ModifierLuaFunction Error|", 0), 0u) << box;
    EXPECT_NE(box.find("attempt to index local 't'"), std::string::npos) << box;
    EXPECT_NE(box.find("stack traceback:"), std::string::npos) << box;

    // A call that cannot be made is reported too and does not count as run.
    int32_t number = referenceTo(L, "notAFunction");
    EXPECT_FALSE(sceneHost->callFunction(number, node.get()));
    EXPECT_FALSE(sceneHost->callFunction(LUA_NOREF, node.get()));
    // With debug.traceback removed, even the valid function fails to run.
    ASSERT_EQ(host.run("debug.traceback = nil"), "");
    EXPECT_FALSE(sceneHost->callFunction(record, node.get()));
    // Four boxes: broken, the number, LUA_NOREF, and record without a traceback; calls stays at
    // the two earlier successful runs.
    EXPECT_EQ(host.output.boxes.size(), 4u);
    EXPECT_EQ(host.global("calls"), "2");
    EXPECT_EQ(lua_gettop(L), top);

    // LUA_NOREF was never taken, so only the three references made are released.
    for (int32_t reference : {record, broken, number})
        sceneHost->releaseFunction(reference);
}

TEST(LuaSceneScriptHostTest, FunctionModifiersCountOnlyACompletedCall)
{
    SceneHost scene;
    ScriptHost& host = scene.host;
    ASSERT_EQ(host.run("function ok() end function fails() error('no') end"), "");
    Kb2::SmartPtr<Kb2::ModifierLuaFunction> ok(new Kb2::ModifierLuaFunction(referenceTo(host.state(), "ok")));
    Kb2::SmartPtr<Kb2::ModifierLuaFunction> fails(
        new Kb2::ModifierLuaFunction(referenceTo(host.state(), "fails")));
    ok->update(0);
    fails->update(0);
    EXPECT_TRUE(ok->hasRun());
    EXPECT_FALSE(fails->hasRun());
    // A failed call still finishes the modifier, so it is not retried.
    EXPECT_TRUE(fails->isFinished());
    EXPECT_EQ(host.output.boxes.size(), 1u);
}

TEST(LuaSceneScriptHostTest, SetsGlobalsAndForgetsDestroyedNodes)
{
    SceneHost scene;
    ScriptHost& host = scene.host;
    Kb2::SmartPtr<Kb2::GameNode> node(new Kb2::GameNode(std::string("global")));
    iSceneScriptHost::installed()->setGlobalNode("scene", node.get());
    EXPECT_EQ(host.global("scene"), node->toString());
    EXPECT_TRUE(host->isBoundObject(node.get()));

    const Kb2::GameNode* address = node.get();
    // Dropping the last SmartPtr destroys the node, which the host must then no longer report as
    // bound.
    node = nullptr;
    EXPECT_FALSE(host->isBoundObject(address));
    EXPECT_EQ(host.run("assert(scene['__c++'] == nil)"), "");
    // The global still holds the table, now without its object field, so it prints as below.
    EXPECT_EQ(host.global("scene"), "GameNode metatable?");

    iSceneScriptHost::installed()->setGlobalNode("scene", nullptr);
    EXPECT_EQ(host.global("scene"), "nil");
}
