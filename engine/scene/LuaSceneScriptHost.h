// The script host as the scene graph sees it: script tables of game nodes
// (made through the game-node bindings), script globals, and calls of script
// functions held by registry reference (function-call modifiers). Made and
// installed by the host's initialisation, uninstalled when the host closes.
#pragma once

#include <cstdint>

#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

class Lua;

class LuaSceneScriptHost : public iSceneScriptHost {
public:
    explicit LuaSceneScriptHost(Lua& lua);

    int32_t createNodeObject(GameNode* node) override;
    // Clears the table's "__c++" field before the reference goes, so a
    // script that kept the table gets "not a C++ object" instead of a dead
    // node.
    void releaseNodeObject(GameNode* node, int32_t reference) override;
    void setGlobalNode(const char* name, GameNode* node) override;
    bool callFunction(int32_t functionReference, GameNode* client) override;
    void releaseFunction(int32_t functionReference) override;

private:
    Lua& m_lua;
};

} // namespace Kb2
