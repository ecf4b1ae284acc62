/*
 * Builds the script side of game nodes. createObject makes each node's table {["__c++"] = node}
 * inside lua_cpcall and keeps it by a registry reference. The first call also builds the
 * "tyx.GameNode" class table from the built-in operations and the fields of tyx.GameNode left
 * behind by the class script. setObjectClass later swaps a table's metatable for a subclass's
 * class table. The bound operations all start with checkNode on argument 1, which raises a script
 * error for anything that is not a table bound to a live GameNode. pushObject hands nodes back to
 * scripts through their registry reference.
 */
#include "engine/scene/ScriptBindingsGameNode.h"

#include <cstring>
#include <string>

#include <lua.hpp>

#include "engine/core/BaseObject.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Lua.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

const char* const ScriptBindingsGameNode::CLASS_NAME = "tyx.GameNode";
const char* const ScriptBindingsGameNode::SCRIPT_FILE = "GameNode.lua";

namespace {

// The key under which each script table holds its node as light userdata.
const char* const OBJECT_FIELD = "__c++";

// Passed to protectedCreate as light userdata; reference is the result written back to the caller.
struct CreateContext {
    BaseObject* node;
    const char* scriptPath;
    int32_t reference;
};

int protectedCreate(lua_State* L)
{
    CreateContext* context = static_cast<CreateContext*>(lua_touserdata(L, 1));
    lua_settop(L, 0);

    luaL_getmetatable(L, ScriptBindingsGameNode::CLASS_NAME);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        luaL_newmetatable(L, ScriptBindingsGameNode::CLASS_NAME);
        const int meta = lua_gettop(L);
        lua_pushvalue(L, meta);
        lua_setfield(L, meta, "__index");
        luaL_register(L, nullptr, ScriptBindingsGameNode::functions());
        // When the script fails to load or run, no node table is made and the reference stays
        // NO_REFERENCE. The class table stays registered, though, so later calls find it and do
        // not run the script again.
        if (Lua::loadChunk(L, context->scriptPath) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            return 0;
        lua_getfield(L, LUA_GLOBALSINDEX, "tyx");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "GameNode");
            if (lua_istable(L, -1))
                Lua::copyFields(L, lua_gettop(L), meta);
        }
        lua_settop(L, meta);
    }

    lua_newtable(L);
    lua_pushstring(L, OBJECT_FIELD);
    lua_pushlightuserdata(L, context->node);
    lua_rawset(L, -3);
    lua_pushvalue(L, 1);
    lua_setmetatable(L, -2);
    // luaL_ref pops the new table and returns its registry key, so the stack keeps only the class
    // table.
    context->reference = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

struct ClassContext {
    int32_t reference;
    const char* className;
    bool done;
};

// done becomes true only when both the node's table and the named class table exist. A missing
// class leaves the metatable as it was.
int protectedSetClass(lua_State* L)
{
    ClassContext* context = static_cast<ClassContext*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, context->reference);
    luaL_getmetatable(L, context->className);
    if (lua_istable(L, -2) && lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
        context->done = true;
    }
    return 0;
}

// "value expected" and the other texts go through luaL_argerror, so the
// message names the argument and the function.
int argumentError(lua_State* L, int index, const char* text)
{
    return luaL_argerror(L, index, text);
}

int nodeToString(lua_State* L)
{
    // A table without "__c++" reaches __tostring when the class table itself is printed. It gets a
    // fixed text instead of an argument error.
    if (lua_istable(L, 1)) {
        lua_getfield(L, 1, OBJECT_FIELD);
        bool unbound = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (unbound) {
            lua_pushstring(L, "GameNode metatable?");
            return 1;
        }
    }
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    std::string text = node->toString();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int bringToFront(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 1);
    // The node stays under its parent, so its local position stays right.
    if (GameNode* parent = node->parent())
        GameNode::addChild(node, parent);
    return 0;
}

int cancelAnimation(lua_State*)
{
    return 0;
}

// Disables both the node's modifiers and its animations. Extra arguments are not checked.
int cancelAnimations(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    node->disableModifiers();
    node->disableAnimations();
    return 0;
}

int child(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 3);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    // When the flag is absent or nil, the search is recursive. Any other value counts by Lua
    // truth, so child("x", false) passes false.
    bool recursive = lua_isnoneornil(L, 3) ? true : lua_toboolean(L, 3) != 0;
    GameNode* found = node->findChild(std::string(name, length), recursive);
    // Pushes nil both when no child matches and when the match has no script table.
    ScriptBindingsGameNode::pushObject(L, found);
    return 1;
}

int isVisible(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    lua_pushboolean(L, node->isVisible() ? 1 : 0);
    return 1;
}

int moveBehind(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 2);
    GameNode* other = ScriptBindingsGameNode::checkNode(L, 2);
    GameNode::moveBehind(node, other);
    return 0;
}

int moveInFrontOf(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 2);
    GameNode* other = ScriptBindingsGameNode::checkNode(L, 2);
    GameNode::moveInFrontOf(node, other);
    return 0;
}

int parent(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 1);
    ScriptBindingsGameNode::pushObject(L, node->parent());
    return 1;
}

int parentX(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    // Pushes the parent's world position, or 0 when the node has no parent.
    lua_pushnumber(L, node->parent() ? node->parent()->worldX() : 0.0f);
    return 1;
}

int parentY(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    lua_pushnumber(L, node->parent() ? node->parent()->worldY() : 0.0f);
    return 1;
}

int removeFromParent(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    ScriptBindingsGameNode::checkMaxArguments(L, 1);
    // Only marks the node as obsolete; nothing is detached here.
    node->setObsolete(true);
    return 0;
}

int setVisible(lua_State* L)
{
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 1);
    // A missing value is an error, but an explicit nil falls to the type check below.
    if (lua_gettop(L) < 2)
        return argumentError(L, 2, "value expected");
    switch (lua_type(L, 2)) {
    case LUA_TBOOLEAN: node->setVisible(lua_toboolean(L, 2) != 0); break;
    case LUA_TSTRING:
    case LUA_TNUMBER:
        // lua_tostring turns a number into a string in place, and no number's text equals "flip".
        // So numbers, and strings other than "flip", change nothing.
        if (std::strcmp(lua_tostring(L, 2), "flip") == 0)
            node->setVisible(!node->isVisible());
        break;
    default: return luaL_typerror(L, 2, "boolean");
    }
    return 0;
}

// The table becomes the class table's fields, so "__tostring" acts as the metamethod for node
// tables. "visible" is a second name for isVisible.
const luaL_Reg s_functions[] = {
    {"__tostring", &nodeToString},
    {"bringToFront", &bringToFront},
    {"cancelAnimation", &cancelAnimation},
    {"cancelAnimations", &cancelAnimations},
    {"child", &child},
    {"isVisible", &isVisible},
    {"moveBehind", &moveBehind},
    {"moveInFrontOf", &moveInFrontOf},
    {"parent", &parent},
    {"parentX", &parentX},
    {"parentY", &parentY},
    {"removeFromParent", &removeFromParent},
    {"setVisible", &setVisible},
    {"visible", &isVisible},
    {nullptr, nullptr},
};

} // namespace

int32_t ScriptBindingsGameNode::createObject(Lua& lua, GameNode* node)
{
    lua_State* L = lua.getState();
    if (!L || !node)
        return iSceneScriptHost::NO_REFERENCE;
    std::string scriptPath = lua.getScriptFolder() + SCRIPT_FILE;
    CreateContext context = {node, scriptPath.c_str(), iSceneScriptHost::NO_REFERENCE};
    // The stack top is saved so the context and anything left by lua_cpcall are dropped whether or
    // not it failed.
    int top = lua_gettop(L);
    Lua::Running running(&lua);
    if (lua_cpcall(L, &protectedCreate, &context) != 0)
        context.reference = iSceneScriptHost::NO_REFERENCE;
    lua_settop(L, top);
    if (context.reference != iSceneScriptHost::NO_REFERENCE)
        lua.addBoundObject(node);
    return context.reference;
}

bool ScriptBindingsGameNode::setObjectClass(Lua& lua, GameNode* node, const char* className)
{
    lua_State* L = lua.getState();
    if (!L || !node || !className || node->scriptReference() == iSceneScriptHost::NO_REFERENCE)
        return false;
    ClassContext context = {node->scriptReference(), className, false};
    int top = lua_gettop(L);
    // Success needs both an error-free call and done set by protectedSetClass.
    bool ok = lua_cpcall(L, &protectedSetClass, &context) == 0 && context.done;
    lua_settop(L, top);
    return ok;
}

const luaL_Reg* ScriptBindingsGameNode::functions()
{
    return s_functions;
}

BaseObject* ScriptBindingsGameNode::checkObject(lua_State* L, int index, const ClassInfo& record,
                                                const char* notKindText)
{
    if (!lua_istable(L, index)) {
        // luaL_typerror and luaL_argerror raise a Lua error and do not return, so these nullptr
        // returns only satisfy the signature.
        luaL_typerror(L, index, "table");
        return nullptr;
    }
    // Null here means the table carries no live bound object.
    BaseObject* object = Lua::toBoundObject(L, index);
    if (!object) {
        argumentError(L, index, "not a C++ object");
        return nullptr;
    }
    if (!object->isKindOf(record)) {
        argumentError(L, index, notKindText);
        return nullptr;
    }
    return object;
}

GameNode* ScriptBindingsGameNode::checkNode(lua_State* L, int index)
{
    // The cast follows the isKindOf check made inside checkObject.
    return static_cast<GameNode*>(checkObject(L, index, GameNode::classInfo(), "not a GameNode"));
}

void ScriptBindingsGameNode::checkMaxArguments(lua_State* L, int maxCount)
{
    // For example, with maxCount 1 and two arguments given, the error names argument 2.
    if (lua_gettop(L) > maxCount)
        argumentError(L, maxCount + 1, "too many arguments");
}

void ScriptBindingsGameNode::pushObject(lua_State* L, const GameNode* node)
{
    // A node that never got a table, or no node at all, gives nil rather than an error.
    if (node && node->scriptReference() != iSceneScriptHost::NO_REFERENCE)
        lua_rawgeti(L, LUA_REGISTRYINDEX, node->scriptReference());
    else
        lua_pushnil(L);
}

} // namespace Kb2
