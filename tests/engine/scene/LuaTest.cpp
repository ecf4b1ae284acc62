/*
 * Tests the engine's single Lua host: starting the state, running script files from disk or from
 * the archive, calling functions by dotted name and converting their results, building class
 * metatables from bound and script-defined functions, and stopping runaway scripts. Each
 * ScriptHost creates the Kb2::Lua instance and releases it when it goes out of scope. The static
 * Kb2::Lua functions act on that current instance, so every test makes its host before calling
 * them. Message boxes and debug text are captured in host.output, and nearly every test records
 * lua_gettop first to check that no call leaves values on the stack, even when it fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/FileArchive.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Lua.h"
#include "tests/engine/scene/LuaTestSupport.h"
#include "tests/engine/core/CoreTestSupport.h"

using AppTest::ScriptHost;
using CoreTest::TempFolder;
using CoreTest::WorkingFolder;
using Kb2::LuaResult;
using Kb2::LuaValue;

namespace {

// Keeps the FileArchive instance alive for one scope and releases it at the end, so later tests
// read from the disk again.
struct ArchiveInstance {
    ArchiveInstance(const std::string& name, int32_t flags) { Kb2::FileArchive::createInstance(name, flags); }
    ~ArchiveInstance() { Kb2::FileArchive::releaseInstance(); }
};

// A bound function for the class tests: returns the name it was registered
// under.
int boundMarker(lua_State* L)
{
    // Every registration returns this same string, so a result of 'bound' shows that the bound
    // function won over a script-defined one of the same name.
    lua_pushstring(L, "bound");
    return 1;
}

} // namespace

TEST(LuaTest, StartsWithTheStandardLibrariesAndAQuietAlert)
{
    ScriptHost host;
    ASSERT_NE(host.state(), nullptr);
    // The default script folder ends in a slash.
    EXPECT_EQ(host->getScriptFolder(), "script/");
    // The scripts are the game's own data: every standard library is there.
    EXPECT_EQ(host.run("assert(string and table and math and io and os and package and debug and coroutine)"), "");
    // _ALERT exists and raises no error, and calling it shows no message box: the test goes on to
    // find that the statement after it ran and that no box was recorded.
    EXPECT_EQ(host.run("_ALERT('ignored'); alerted = true"), "");
    EXPECT_EQ(host.global("alerted"), "true");
    EXPECT_TRUE(host.output.boxes.empty());
}

TEST(LuaTest, RunsScriptsFromDiskAndReportsFailures)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    ScriptHost host;
    CoreTest::writeBytes("good.lua", "counter = (counter or 0) + 1");
    CoreTest::writeBytes("syntax.lua", "counter = = 2");
    CoreTest::writeBytes("fails.lua", "counter = 10\nerror('broken on purpose')");

    // Stack top taken before any runScript, to show that neither the successful nor the failing
    // runs leave values behind.
    int top = lua_gettop(host.state());
    EXPECT_TRUE(host->runScript("good.lua"));
    // Each run executes the file again against the same globals, so counter goes from 1 to 2.
    EXPECT_TRUE(host->runScript("good.lua"));
    EXPECT_EQ(host.global("counter"), "2");
    EXPECT_TRUE(host.output.boxes.empty());

    struct Case {
        const char* file;
        const char* textPart;
    } cases[] = {
        {"missing.lua", "cannot open missing.lua"},
        {"syntax.lua", "syntax.lua:1:"},
        {"fails.lua", "broken on purpose"},
    };
    for (const Case& c : cases) {
        host.output.boxes.clear();
        EXPECT_FALSE(host->runScript(c.file)) << c.file;
        ASSERT_EQ(host.output.boxes.size(), 1u) << c.file;
        const std::string& box = host.output.boxes[0];
        EXPECT_EQ(box.substr(0, box.find('|')), std::string("Script Error in ") + c.file);
        EXPECT_NE(box.find(c.textPart), std::string::npos) << box;
    }
    // The failing script ran up to its error.
    EXPECT_EQ(host.global("counter"), "10");
    EXPECT_EQ(lua_gettop(host.state()), top);
}

TEST(LuaTest, RunsScriptsThroughTheArchiveWhileItsFlagsAreSet)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    std::filesystem::create_directories("script");
    CoreTest::writeBytes("script/start.lua", "source = 'disk'");
    ASSERT_TRUE(CoreTest::writeZip("data.dat", {{"script/start.lua", "source = 'archive'"},
                                                {"script/bad.lua", "source = "}}));
    // While this archive instance exists, runScript reads script/start.lua from data.dat instead
    // of the disk copy, so source becomes 'archive'.
    ArchiveInstance archive("data.dat", 2);
    ScriptHost host;

    EXPECT_TRUE(host->runScript("script/start.lua"));
    EXPECT_EQ(host.global("source"), "archive");
    EXPECT_TRUE(host.output.boxes.empty());

    // A script the archive lacks is a failure, reported as one.
    EXPECT_FALSE(host->runScript("script/missing.lua"));
    EXPECT_FALSE(host->runScript("script/bad.lua"));
    ASSERT_EQ(host.output.boxes.size(), 2u);
    EXPECT_EQ(host.output.boxes[0], "Script Error|cannot read script/missing.lua");
    EXPECT_EQ(host.output.boxes[1].rfind("Script Error|script/bad.lua:", 0), 0u) << host.output.boxes[1];
    // bad.lua does not compile, so none of it runs and source keeps its earlier value.
    EXPECT_EQ(host.global("source"), "archive");
}

TEST(LuaTest, CallsByDottedNameWithArguments)
{
    ScriptHost host;
    ASSERT_EQ(host.run(R"(
        function describe(...)
            local parts = {}
            for i = 1, select('#', ...) do
                local v = select(i, ...)
                parts[#parts + 1] = type(v) .. ':' .. tostring(v)
            end
            return table.concat(parts, ',')
        end
        a = { b = { c = function(x) return x * 2 end } }
        called = ''
        f = function(x) called = called .. 'f' return 'f' end
        g = setmetatable({}, { __call = function() return 'callable' end })
    )"),
              "");
    lua_State* L = host.state();
    int top = lua_gettop(L);

    // The five values arrive in order with their Lua types. 7 arrives as a number, and
    // LuaValue::object(-2) arrives as nil.
    LuaResult r = host->call5("describe", LuaValue(true), LuaValue(2.5), LuaValue("text"), LuaValue(7),
                              LuaValue::object(-2));
    EXPECT_EQ(r.text.bytes(), "boolean:true,number:2.5,string:text,number:7,nil:nil");
    // With no arguments the loop does not run, and table.concat of an empty table gives "".
    EXPECT_EQ(host->call0("describe").text.bytes(), "");
    EXPECT_EQ(host->call2("describe", LuaValue(false), LuaValue(std::string("x"))).text.bytes(),
              "boolean:false,string:x");
    EXPECT_EQ(host->call1("a.b.c", LuaValue(21)).number, 42.0);
    // The walk reaches c, a function and not a table, so it stops and calls c with 4, giving 8;
    // the ".d" segment is ignored.
    EXPECT_EQ(host->call1("a.b.c.d", LuaValue(4)).number, 8.0);

    // A value that is not a table stops the walk and is itself called.
    EXPECT_EQ(host->call0("f.anything").text.bytes(), "f");
    EXPECT_EQ(host.global("called"), "f");

    // Nothing to call: the empty result, no message, the stack as it was.
    const char* missing[] = {"nothing", "a.x.c", "", ".", "a..c", "g.h"};
    // Each name leads nowhere: an absent global, a missing middle table, empty segments ("", ".",
    // "a..c"), or a table g with no field h. Each must give number 0, empty text and an unchanged
    // stack.
    for (const char* name : missing) {
        LuaResult empty = host->call1(name, LuaValue(1));
        EXPECT_EQ(empty.number, 0.0) << name;
        EXPECT_TRUE(empty.text.empty()) << name;
        EXPECT_EQ(lua_gettop(L), top) << name;
    }
    // A table with a __call metamethod at the end of the walk is called.
    EXPECT_EQ(host->call0("g").text.bytes(), "callable");
    EXPECT_TRUE(host.output.boxes.empty());
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(LuaTest, ConvertsTheResultByItsType)
{
    ScriptHost host;
    ASSERT_EQ(host.run(R"(
        function nothing() end
        function yes() return true end
        function no() return false end
        function number() return 3.25 end
        function numeric() return '12' end
        function zero() return 'ab\0cd' end
        function plain() return { x = 1 } end
        function forged() return { ['__c++'] = newproxy() } end
        function fails() error('inside') end
        function many() return 1, 2, 3 end
    )"),
              "");
    // Stack top taken after the functions are defined; every conversion below must leave it
    // unchanged.
    int top = lua_gettop(host.state());

    EXPECT_FALSE(host->call0("no").boolean);
    EXPECT_TRUE(host->call0("yes").boolean);
    EXPECT_EQ(host->call0("number").number, 3.25);
    // A numeric string stays text. The number field is not filled from it, so it reads 0.
    EXPECT_EQ(host->call0("numeric").text.bytes(), "12");
    EXPECT_EQ(host->call0("numeric").number, 0.0);
    // Text stops at the embedded zero byte, so 'ab\0cd' reads as "ab".
    EXPECT_EQ(host->call0("zero").text.bytes(), "ab");
    // Only the first of several return values is converted.
    EXPECT_EQ(host->call0("many").number, 1.0);

    // No result, a plain table, a table whose '__c++' field holds a userdata made in script, and a
    // raised error all give the default result, with no node.
    const char* empties[] = {"nothing", "plain", "forged", "fails"};
    for (const char* name : empties) {
        LuaResult r = host->call0(name);
        EXPECT_FALSE(r.boolean) << name;
        EXPECT_EQ(r.number, 0.0) << name;
        EXPECT_TRUE(r.text.empty()) << name;
        EXPECT_EQ(r.node, nullptr) << name;
    }
    EXPECT_TRUE(host.output.boxes.empty());
    EXPECT_EQ(lua_gettop(host.state()), top);
}

TEST(LuaTest, ReturnsTheNodeOfABoundTable)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    std::filesystem::create_directories("script");
    CoreTest::writeBytes("script/GameNode.lua", "tyx = tyx or {} tyx.GameNode = {}");
    ScriptHost host;
    ASSERT_EQ(host.run("function pass(x) return x end"), "");

    Kb2::SmartPtr<Kb2::GameNode> node(new Kb2::GameNode(std::string("bound")));
    // A live node carries a real script reference, unlike the -2 that the call tests passed and
    // that arrived as nil.
    ASSERT_NE(node->scriptReference(), -2);
    // The node goes in as its script table and comes back out as the same pointer.
    EXPECT_EQ(host->call1("pass", LuaValue(node.get())).node, node.get());

    // The table outlives its node: it no longer leads anywhere.
    ASSERT_EQ(host.run("function keep(x) kept = x end"), "");
    host->call1("keep", LuaValue(node.get()));
    // Releasing the last SmartPtr ends the node, while the global kept still holds its table.
    node = nullptr;
    EXPECT_EQ(host->call1("pass", LuaValue::object(-2)).node, nullptr);
    // The ended node's table has lost its '__c++' field, which is why getKept below returns no
    // node.
    EXPECT_EQ(host.run("assert(kept['__c++'] == nil)"), "");
    ASSERT_EQ(host.run("function getKept() return kept end"), "");
    EXPECT_EQ(host->call0("getKept").node, nullptr);
}

TEST(LuaTest, CallsNothingWithoutATraceback)
{
    ScriptHost host;
    ASSERT_EQ(host.run("calls = 0 function f() calls = calls + 1 return 5 end"), "");
    EXPECT_EQ(host->call0("f").number, 5.0);

    // Both replacements leave debug.traceback not callable: in one it is a string, in the other
    // the debug table is gone.
    const char* replacements[] = {"debug.traceback = 'text'", "debug = nil"};
    for (const char* replacement : replacements) {
        ASSERT_EQ(host.run(replacement), "");
        int top = lua_gettop(host.state());
        // Without a traceback the call runs nothing and gives 0, which is why calls stays 1 at the
        // end.
        EXPECT_EQ(host->call0("f").number, 0.0) << replacement;
        EXPECT_EQ(lua_gettop(host.state()), top);
    }
    EXPECT_EQ(host.global("calls"), "1");
    EXPECT_TRUE(host.output.boxes.empty());
}

TEST(LuaTest, ReadsNumberFields)
{
    ScriptHost host;
    lua_State* L = host.state();
    ASSERT_EQ(host.run("t = { n = 4.5, s = '7', w = 'seven', b = true, sub = {} }"), "");
    lua_getglobal(L, "t");
    int top = lua_gettop(L);

    struct Case {
        const char* field;
        double expected;
    } cases[] = {{"n", 4.5}, {"s", 7.0}, {"w", -1.0}, {"b", -1.0}, {"sub", -1.0}, {"none", -1.0}};
    for (const Case& c : cases) {
        // The output is preset to -1 so that an untouched value shows up as -1.
        double out = -1.0;
        Kb2::Lua::getNumberField(L, top, c.field, &out);
        EXPECT_EQ(out, c.expected) << c.field;
        EXPECT_EQ(lua_gettop(L), top) << c.field;
    }
    // Clears the table that lua_getglobal pushed above.
    lua_settop(L, 0);
}

TEST(LuaTest, BuildsClassTablesInOrderOfPrecedence)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    ScriptHost host;
    CoreTest::writeBytes("Thing.lua", R"(
        tyx = tyx or {}
        tyx.Thing = {
            marker = function() return 'script' end,
            scripted = function() return 'script' end,
            inherited = function() return 'overridden' end,
        }
    )");
    // Each luaL_Reg list ends with an empty entry that marks its end.
    static const luaL_Reg baseFunctions[] = {{"inherited", &boundMarker}, {"baseOnly", &boundMarker}, {}};
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};

    // The base is set up first, with no script, so that Thing can inherit baseOnly and inherited
    // from it. A result of 0 means the class was made.
    ASSERT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Base", nullptr, "Base", baseFunctions), 0);
    int top = lua_gettop(host.state());
    // Thing's metatable is built from three sources: its own bound function marker, the functions
    // of script Thing.lua, and what it inherits from tyx.Base.
    ASSERT_EQ(Kb2::Lua::setupMetatableForClass("tyx.Base", "tyx.Thing", "Thing.lua", "Thing", functions), 0);
    EXPECT_EQ(lua_gettop(host.state()), top);

    // Bound over script-defined over inherited; the script class sees all
    // through its metatable, and objects through __index.
    EXPECT_EQ(host.run(R"(
        local meta = debug.getregistry()['tyx.Thing']
        assert(meta.__index == meta)
        assert(getmetatable(tyx.Thing) == meta)
        assert(meta.marker() == 'bound')
        assert(meta.scripted() == 'script')
        assert(meta.inherited() == 'overridden')
        assert(meta.baseOnly() == 'bound')
        assert(tyx.Thing.baseOnly() == 'bound')
        local object = setmetatable({}, meta)
        assert(object.marker() == 'bound' and object.scripted() == 'script')
    )"),
              "");

    // A second set-up changes nothing, even with other functions.
    ASSERT_EQ(host.run("debug.getregistry()['tyx.Thing'].probe = 1"), "");
    // A second set-up of the same class still returns 0 but leaves the existing table alone: the
    // probe field stays, and marker is still the bound one.
    EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Thing", nullptr, "Thing", baseFunctions), 0);
    EXPECT_EQ(host.run("local m = debug.getregistry()['tyx.Thing'] assert(m.probe == 1 and m.marker() == 'bound')"),
              "");
    EXPECT_TRUE(host.output.boxes.empty());
}

TEST(LuaTest, ClassScriptsAreFoundLikeEveryOtherDataFile)
{
    // Data made on Windows names its scripts with backslashes and in any
    // case; a packed release holds them in the archive, plain or scrambled.
    const std::string script = "tyx = tyx or {} tyx.Found = { where = function() return 'found' end }";
    std::string scrambled = script;
    // The scrambled copy is the script passed through descrambleBuffer. It is stored in the
    // archive under the same name with '.!' added.
    Kb2::descrambleBuffer(&scrambled[0], scrambled.size());
    struct Case {
        const char* label;
        int32_t archiveFlags; // -1: no archive
        const char* scriptPath;
    } cases[] = {
        {"disk, backslashes and other case", -1, "Script\\Found.LUA"},
        {"archive", 2, "script\\Found.lua"},
        {"scrambled in the archive", 6, "SCRIPT/found.lua"},
    };
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};
    // Each case gets a fresh folder and host, so nothing found or failed carries over to the next
    // case.
    for (const Case& c : cases) {
        TempFolder folder;
        WorkingFolder cwd(folder.path());
        std::filesystem::create_directories("script");
        CoreTest::writeBytes("script/found.lua", script);
        ASSERT_TRUE(CoreTest::writeZip("data.dat", {{"script/found.lua", script}, {"script/found.lua.!", scrambled}}));
        std::unique_ptr<ArchiveInstance> archive;
        if (c.archiveFlags >= 0) {
            // For archive cases the disk copy is removed, so the script can only come from
            // data.dat.
            archive.reset(new ArchiveInstance("data.dat", c.archiveFlags));
            // Only the archive holds it.
            std::filesystem::remove("script/found.lua");
        }
        ScriptHost host;
        // The path is written with backslashes or in a different case, and the script must still
        // be found.
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Found", c.scriptPath, "Found", functions), 0)
            << c.label;
        EXPECT_EQ(host.run("assert(tyx.Found.where() == 'found' and tyx.Found.marker() == 'bound')"), "") << c.label;
        // runScript must find the script by the same path.
        EXPECT_TRUE(host->runScript(c.scriptPath)) << c.label;
        EXPECT_TRUE(host.output.boxes.empty()) << c.label << ": " << host.output.boxes.size() << " boxes";
    }
}

TEST(LuaTest, AFailingClassScriptIsNamedInItsBoxAndNotRunAgain)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};
    // Each script counts its runs before it fails.
    CoreTest::writeBytes("Broken.lua", "runs = (runs or 0) + 1 tyx = {} tyx.Broken = {} error('class script fails')");
    CoreTest::writeBytes("Endless.lua", "runs = (runs or 0) + 1 tyx = {} tyx.Endless = {}\nwhile true do end");
    const struct {
        const char* script;
        const char* className;
        const char* base;
        const char* key;
        const char* said; // after "The class script '<script>' failed: "
        const char* goOn;
    } cases[] = {
        {"Broken.lua", "tyx.Broken", nullptr, "Broken", "Broken.lua:1: class script fails", "have no class"},
        {"Endless.lua", "tyx.Endless", "tyx.Base", "Endless",
         "Endless.lua:2: stopped after running for more than 200 ms", "go on as tyx.Base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptHost host;
        // A short time limit so that Endless.lua is stopped quickly; the memory limit stays at its
        // default.
        host->setLimits(200, Kb2::Lua::DEFAULT_MEMORY_LIMIT);
        int top = lua_gettop(host.state());
        // Every node made asks for its class again: the script runs once and
        // is told once.
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_EQ(Kb2::Lua::setupMetatableForClass(c.base, c.className, c.script, c.key, functions), 1);
        EXPECT_EQ(lua_gettop(host.state()), top);
        EXPECT_EQ(host.global("runs"), "1");
        ASSERT_EQ(host.output.boxes.size(), 1u);
        // The box title is setupMetatableForClass. The message gives the script, its error, the
        // class name, and what becomes of the class's objects: they have no class, or they go on
        // as the given base.
        EXPECT_EQ(host.output.boxes[0], std::string("setupMetatableForClass|The class script '") + c.script +
                                            "' failed: " + c.said + "\nThe class " + c.className +
                                            " is not made: its objects " + c.goOn + ".");
        // No metatable is left in the registry under the failed class's name.
        EXPECT_EQ(host.run(std::string("assert(debug.getregistry()['") + c.className + "'] == nil)"), "");
        // A class built on it is made without it, and runs nothing of it.
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(c.className, "tyx.Derived", nullptr, "Derived", functions), 0);
        EXPECT_EQ(host.global("runs"), "1");
    }

    // A missing class script fails the same way.
    {
        ScriptHost host;
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Gone", "Gone.lua", "Gone", functions), 1);
        // A repeated set-up with a missing script also returns 1, and only one box is shown for
        // both.
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Gone", "Gone.lua", "Gone", functions), 1);
        EXPECT_EQ(host.output.boxes.size(), 1u);
    }

    // In the next run, once the script works, the class is built in full.
    CoreTest::writeBytes("Broken.lua", "tyx = {} tyx.Broken = { extra = 1 }");
    // A fresh host no longer remembers the earlier failure, so the fixed script runs and the class
    // gets both its bound and its script members.
    ScriptHost host;
    EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Broken", "Broken.lua", "Broken", functions), 0);
    EXPECT_EQ(host.run("local m = debug.getregistry()['tyx.Broken'] assert(m.marker() == 'bound' and m.extra == 1)"),
              "");

    // Without a script class table the class still gets its functions.
    EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Bare", nullptr, "Bare", functions), 0);
    EXPECT_EQ(host.run("local m = debug.getregistry()['tyx.Bare'] assert(m.__index == m and m.marker())"), "");
    EXPECT_TRUE(host.output.boxes.empty());
}

TEST(LuaTest, SetsUpNoClassWithoutAHost)
{
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};
    // Without a live ScriptHost there is no state to build a class in, so the result is 1.
    EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.None", nullptr, "None", functions), 1);
}

TEST(LuaTest, AFailedCallIsMarkedAndSaidOnceWithItsScriptAndReason)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    ScriptHost host;
    CoreTest::writeBytes("round.lua", "function broken(x) error('no frame for ' .. tostring(x)) end\n"
                                      "function fine() return 7 end\n"
                                      "tyx = { deep = { broken = broken } }\n");
    ASSERT_TRUE(host->runScript("round.lua"));

    const struct {
        const char* name;
        bool failed;
        const char* said; // the debug line; empty for none
    } cases[] = {
        {"broken", true, "The script function 'broken' (round.lua) failed: round.lua:1: no frame for 3\n"},
        {"tyx.deep.broken", true, "The script function 'tyx.deep.broken' (round.lua) failed: round.lua:1: no frame for 3\n"},
        {"fine", false, ""},
        {"missing", true, ""},
        {"tyx.deep.missing", true, ""},
    };
    // A failing function is marked failed on both calls, and its debug line is written once. A
    // missing name is also marked failed but writes nothing, and the working function returns 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.output.debug.clear();
        const int top = lua_gettop(host.state());
        LuaResult first = host->call1(c.name, LuaValue(3));
        LuaResult second = host->call1(c.name, LuaValue(3));
        EXPECT_EQ(first.failed, c.failed);
        EXPECT_EQ(second.failed, c.failed);
        EXPECT_EQ(first.number, c.failed ? 0.0 : 7.0);
        // Said once, however often the call fails.
        EXPECT_EQ(host.output.debug, c.said);
        EXPECT_EQ(lua_gettop(host.state()), top);
    }
    EXPECT_TRUE(host.output.boxes.empty());
}

TEST(LuaTest, RunawayScriptsAreStoppedAndTheStateGoesOn)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    ScriptHost host;
    // 8 MiB, low enough that hog and grow reach it.
    const std::size_t memoryLimit = 8u << 20;
    CoreTest::writeBytes("game.lua",
                         "function spin() while true do end end\n"
                         "function sly() while true do pcall(function() while true do end end) end end\n"
                         "function hog() local t = {} for i = 1, 1e9 do t[i] = { i } end end\n"
                         "function grow() local s = 'x' while true do s = s .. s end end\n"
                         "function fine() return 7 end\n");
    CoreTest::writeBytes("start.lua", "started = true\nwhile true do end\n");
    ASSERT_TRUE(host->runScript("game.lua"));

    // A full collection before the baseline, so that memory already freeable is not counted
    // against the calls below.
    lua_gc(host.state(), LUA_GCCOLLECT, 0);
    const std::size_t before = host->getMemoryUsed();
    const struct {
        const char* name;
        uint32_t timeLimit;
        const char* reason;
    } cases[] = {
        {"spin", 200, "stopped after running for more than 200 ms"},
        {"sly", 200, "stopped after running for more than 200 ms"},
        {"hog", 600000, "not enough memory"},
        {"grow", 600000, "not enough memory"},
    };
    // sly calls pcall inside its loop, yet it is stopped all the same: the time stop is not caught
    // by script pcall. The memory cases get a time limit long enough that memory runs out first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->setLimits(c.timeLimit, memoryLimit);
        host.output.debug.clear();
        EXPECT_TRUE(host->call0(c.name).failed);
        EXPECT_NE(host.output.debug.find(std::string("'") + c.name + "' (game.lua) failed: "), std::string::npos)
            << host.output.debug;
        EXPECT_NE(host.output.debug.find(c.reason), std::string::npos) << host.output.debug;
        // What the stopped call held is given back (the library halves its
        // text buffer at each collection), and the next call runs.
        for (int i = 0; i < 6; ++i)
            lua_gc(host.state(), LUA_GCCOLLECT, 0);
        // After the collections, memory is within 1 MiB of the baseline.
        EXPECT_LT(host->getMemoryUsed(), before + (1u << 20));
        LuaResult next = host->call0("fine");
        EXPECT_FALSE(next.failed);
        EXPECT_EQ(next.number, 7.0);
    }

    // A start script that never ends is stopped like a failing one.
    host->setLimits(200, memoryLimit);
    // The start script is stopped and reported in a box. The global it set before its loop stays,
    // and the state goes on to run fine.
    EXPECT_FALSE(host->runScript("start.lua"));
    ASSERT_EQ(host.output.boxes.size(), 1u);
    EXPECT_NE(host.output.boxes[0].find("stopped after running for more than 200 ms"), std::string::npos)
        << host.output.boxes[0];
    EXPECT_EQ(host.global("started"), "true");
    EXPECT_EQ(host->call0("fine").number, 7.0);
}

TEST(LuaTest, AClassFunctionThatNeverEndsIsBlamedOnItsOwnLineAndNotCalledAgain)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};
    CoreTest::writeBytes("Spinner.lua", "tyx = tyx or {} tyx.Spinner = {}\n"
                                        "function tyx.Spinner.spin(self)\n"
                                        "    while true do end\n"
                                        "end\n");
    CoreTest::writeBytes("game.lua", "calls = 0\n"
                                     "function turn(object)\n"
                                     "    calls = calls + 1\n"
                                     "    object:spin()\n"
                                     "end\n"
                                     "function fine() return 7 end\n");
    ScriptHost host;
    host->setLimits(200, Kb2::Lua::DEFAULT_MEMORY_LIMIT);
    // Builds tyx.Spinner from Spinner.lua and the bound marker, so objects with this metatable
    // have spin.
    ASSERT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Spinner", "Spinner.lua", "Spinner", functions), 0);
    ASSERT_TRUE(host->runScript("game.lua"));
    ASSERT_EQ(host.run("object = setmetatable({}, debug.getregistry()['tyx.Spinner'])"), "");
    lua_getglobal(host.state(), "object");
    // luaL_ref stores the object in the registry, and the number it returns is what
    // LuaValue::object carries. It is released at the end.
    const int reference = luaL_ref(host.state(), LUA_REGISTRYINDEX);
    const LuaValue object = LuaValue::object(reference);

    // All three calls fail. Only the first one runs turn, so calls stays 1.
    for (int call = 0; call < 3; ++call)
        EXPECT_TRUE(host->call1("turn", object).failed);
    // The loop's own line is named, once; the later calls run nothing.
    EXPECT_EQ(host.output.debug, "The script function 'turn' (game.lua) failed: Spinner.lua:3: stopped after running "
                                 "for more than 200 ms; it is not called again\n");
    EXPECT_EQ(host.global("calls"), "1");
    // Other functions run on.
    EXPECT_EQ(host->call0("fine").number, 7.0);
    EXPECT_TRUE(host.output.boxes.empty());
    // Drops the registry reference taken above.
    luaL_unref(host.state(), LUA_REGISTRYINDEX, reference);
}

TEST(LuaTest, MissingClassScriptsAreListedInOneBox)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    std::filesystem::create_directories("script");
    CoreTest::writeBytes("script/Label.lua", "tyx = tyx or {} tyx.Label = {}");
    ScriptHost host;
    static const luaL_Reg functions[] = {{"marker", &boundMarker}, {}};
    // Every node made tries its class again: still one box.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt with a missing script returns 1. Repeating it still yields a single box.
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Sprite", "script/Sprite.lua", "Sprite", functions),
                  1);
        EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Button", "script/Button.lua", "Button", functions),
                  1);
    }
    // Label's script exists, so it is made and returns 0.
    EXPECT_EQ(Kb2::Lua::setupMetatableForClass(nullptr, "tyx.Label", "script/Label.lua", "Label", functions), 0);
    ASSERT_EQ(host.output.boxes.size(), 1u);
    const std::string& box = host.output.boxes[0];
    // The box lists the missing scripts one per line, with Sprite first. It also names
    // script/GameNode.lua and script/Dialog.lua, which this test never asks for.
    EXPECT_EQ(box.rfind("setupMetatableForClass|These class scripts are missing:\nscript/Sprite.lua\n", 0), 0u) << box;
    for (const char* missing : {"script/GameNode.lua", "script/Button.lua", "script/Dialog.lua"})
        EXPECT_NE(box.find(std::string("\n") + missing), std::string::npos) << missing;
    // Label.lua was found, so it is not listed.
    EXPECT_EQ(box.find("Label.lua"), std::string::npos) << box;
    // Its first and last positions coincide, so it is named only once despite twenty attempts.
    EXPECT_EQ(box.find("Sprite.lua"), box.rfind("Sprite.lua")) << "named once: " << box;
}
