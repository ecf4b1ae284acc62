// The script class "tyx.GameNode": every game node's script table, the
// class table's built-in operations, and the argument checks that the
// bindings of the node classes share.
//
// A node's script table is { ["__c++"] = <the node> } with the class table
// of its most derived bound class as metatable; the node keeps a registry
// reference to it. The class table "tyx.GameNode" is made on first use: its
// "__index" is itself, it holds the operations below, and once
// "GameNode.lua" from the script folder has run, every field of the global
// table tyx.GameNode.
//
// Bound functions raise their argument errors through the script library,
// which leaves the function by a long jump: they check everything before
// they make any object with a destructor.
#pragma once

#include <cstdint>

struct lua_State;
struct luaL_Reg;

namespace Kb2 {

class BaseObject;
class ClassInfo;
class GameNode;
class Lua;

class ScriptBindingsGameNode {
public:
    static const char* const CLASS_NAME;
    static const char* const SCRIPT_FILE;

    // Makes the node's script table, the class table first when there is
    // none yet. The registry reference, or NO_REFERENCE when the host has no
    // state or the class script fails the first time (its error is dropped).
    static int32_t createObject(Lua& lua, GameNode* node);
    // Gives the node's table the class table registered under className;
    // false (nothing changed) when the node has no table or the class none.
    static bool setObjectClass(Lua& lua, GameNode* node, const char* className);

    // The operations of "tyx.GameNode", null-terminated.
    static const luaL_Reg* functions();

    // Argument checks, each raising a script error when it fails.
    //
    // The live object of the table at the index, of the class's kind: a
    // table (else "table expected, got <type>"), its "__c++" an object
    // (else "not a C++ object"), of the kind (else the given text).
    static BaseObject* checkObject(lua_State* L, int index, const ClassInfo& record, const char* notKindText);
    // checkObject for GameNode ("not a GameNode").
    static GameNode* checkNode(lua_State* L, int index);
    // "too many arguments" at argument maxCount + 1 when more are given.
    static void checkMaxArguments(lua_State* L, int maxCount);

    // Pushes the node's script table, or nil for no node or no table.
    static void pushObject(lua_State* L, const GameNode* node);
};

} // namespace Kb2
