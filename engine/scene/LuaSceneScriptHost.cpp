/*
 * Each scene-graph request that touches the script state runs as a small protected function under
 * lua_cpcall, with a ReferenceContext on the C++ stack passed in as light userdata, so a
 * script-library error becomes a return code instead of ending the program. Every entry saves the
 * stack top first and restores it afterwards, whatever the outcome. Only callFunction runs script
 * code: it does so inside a Lua::Running scope, so the time limit applies, and it shows a failure
 * in a message box.
 */
#include "engine/scene/LuaSceneScriptHost.h"

#include <string>

#include <lua.hpp>

#include "engine/core/SystemServices.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ScriptBindingsGameNode.h"

namespace Kb2 {

namespace {

// The arguments of one protected call: clientReference is read only when hasClient is set, and
// name is read only by protectedSetGlobal.
struct ReferenceContext {
    int32_t reference;
    int32_t clientReference;
    bool hasClient;
    const char* name;
};

int protectedRelease(lua_State* L)
{
    ReferenceContext* context = static_cast<ReferenceContext*>(lua_touserdata(L, 1));
    // A table that scripts may still hold loses its "__c++" field, so toBoundObject finds no
    // address in it any more; rawset writes the field without going through the class metatable.
    lua_rawgeti(L, LUA_REGISTRYINDEX, context->reference);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "__c++");
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    // The registry slot is freed only after the field is cleared, because the table is reached
    // through this reference.
    luaL_unref(L, LUA_REGISTRYINDEX, context->reference);
    return 0;
}

int protectedSetGlobal(lua_State* L)
{
    ReferenceContext* context = static_cast<ReferenceContext*>(lua_touserdata(L, 1));
    // Without a client the global is set to nil, which removes it.
    if (context->hasClient)
        lua_rawgeti(L, LUA_REGISTRYINDEX, context->clientReference);
    else
        lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, context->name);
    return 0;
}

// Calls the referenced function with the traceback as error handler. A call
// that cannot be made is an error as well.
int protectedFunctionCall(lua_State* L)
{
    ReferenceContext* context = static_cast<ReferenceContext*>(lua_touserdata(L, 1));
    // Dropping the context pointer leaves "debug" at index 1 and traceback at index 2, which is
    // the handler index given to lua_pcall below; the function lands at 3 and the client at 4.
    lua_settop(L, 0);
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "traceback");
    else
        lua_pushnil(L);
    if (!lua_isfunction(L, -1))
        return luaL_error(L, "debug.traceback is not a function");
    lua_rawgeti(L, LUA_REGISTRYINDEX, context->reference);
    if (!lua_isfunction(L, -1))
        return luaL_error(L, "no function to call (%s)", luaL_typename(L, -1));
    int arguments = 0;
    if (context->hasClient) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, context->clientReference);
        arguments = 1;
    }
    // Raising the traceback text again makes lua_cpcall fail with that text on top of the stack.
    if (lua_pcall(L, arguments, 0, 2) != 0)
        return lua_error(L);
    return 0;
}

} // namespace

LuaSceneScriptHost::LuaSceneScriptHost(Lua& lua) : m_lua(lua) {}

int32_t LuaSceneScriptHost::createNodeObject(GameNode* node)
{
    return ScriptBindingsGameNode::createObject(m_lua, node);
}

void LuaSceneScriptHost::releaseNodeObject(GameNode* node, int32_t reference)
{
    // The node stops counting as bound first, even when there is no state or no reference to
    // release.
    m_lua.removeBoundObject(node);
    lua_State* L = m_lua.getState();
    if (!L || reference == NO_REFERENCE)
        return;
    int top = lua_gettop(L);
    ReferenceContext context = {reference, NO_REFERENCE, false, nullptr};
    // The result is ignored: the stack top is restored either way.
    lua_cpcall(L, &protectedRelease, &context);
    lua_settop(L, top);
}

void LuaSceneScriptHost::setGlobalNode(const char* name, GameNode* node)
{
    lua_State* L = m_lua.getState();
    if (!L || !name)
        return;
    int top = lua_gettop(L);
    ReferenceContext context = {NO_REFERENCE, node ? node->scriptReference() : NO_REFERENCE, node != nullptr, name};
    lua_cpcall(L, &protectedSetGlobal, &context);
    lua_settop(L, top);
}

bool LuaSceneScriptHost::callFunction(int32_t functionReference, GameNode* client)
{
    lua_State* L = m_lua.getState();
    if (!L)
        return false;
    int top = lua_gettop(L);
    ReferenceContext context = {functionReference, client ? client->scriptReference() : NO_REFERENCE,
                                client != nullptr, nullptr};
    bool ran = false;
    {
        // The Running scope closes before any message box is shown, so the clock covers only the
        // script call.
        Lua::Running running(&m_lua);
        ran = lua_cpcall(L, &protectedFunctionCall, &context) == 0;
    }
    if (!ran) {
        // The error text is read before the stack is reset, because the reset drops it.
        std::string text = Lua::messageText(L, -1);
        lua_settop(L, top);
        showMessageBox(text, "ModifierLuaFunction Error");
    }
    lua_settop(L, top);
    return ran;
}

void LuaSceneScriptHost::releaseFunction(int32_t functionReference)
{
    lua_State* L = m_lua.getState();
    if (L)
        luaL_unref(L, LUA_REGISTRYINDEX, functionReference);
}

} // namespace Kb2
