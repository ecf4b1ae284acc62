// A script host made the instance for one test, with the message boxes and
// debug output collected, and a helper that runs a chunk of script text.
#pragma once

#include <string>

#include <lua.hpp>

#include "engine/scene/Lua.h"
#include "tests/engine/core/CoreTestSupport.h"

namespace AppTest {

class ScriptHost {
public:
    ScriptHost() { Kb2::Lua::createInstance(); }
    ~ScriptHost() { Kb2::Lua::releaseInstance(); }
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    Kb2::Lua* operator->() const { return Kb2::Lua::getInstance(); }
    lua_State* state() const { return Kb2::Lua::getInstance()->getState(); }

    // Runs the text; "" when it ran, else the error message.
    std::string run(const std::string& code) const
    {
        lua_State* L = state();
        int top = lua_gettop(L);
        std::string error;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<error>";
        lua_settop(L, top);
        return error;
    }

    // The global's value as text through tostring().
    std::string global(const std::string& name) const
    {
        lua_State* L = state();
        int top = lua_gettop(L);
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name.c_str());
        lua_pcall(L, 1, 1, 0);
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, top);
        return text;
    }

    CoreTest::CapturedOutput output;
};

} // namespace AppTest
