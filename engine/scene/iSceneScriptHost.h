// What the scene graph asks of the script host: script objects for nodes,
// script globals, and calls of script functions held by registry reference.
// The script host installs itself when it starts and uninstalls when it
// stops; while none is installed nodes have no script object and script
// steps do nothing.
#pragma once

#include <cstdint>

namespace Kb2 {

class GameNode;

class iSceneScriptHost {
public:
    // The registry reference that stands for "none".
    static constexpr int32_t NO_REFERENCE = -2;

    virtual ~iSceneScriptHost() {}

    // Makes the script table that stands for the node (called while the
    // node is being constructed) and returns its registry reference, or
    // NO_REFERENCE.
    virtual int32_t createNodeObject(GameNode* node) = 0;
    // The node is being destroyed: its table must no longer lead to it, and
    // the registry reference is released.
    virtual void releaseNodeObject(GameNode* node, int32_t reference) = 0;
    // Sets the script global to the node's script object.
    virtual void setGlobalNode(const char* name, GameNode* node) = 0;
    // Calls the function held by the registry reference in protected mode,
    // with the client's script object as its only argument when a client is
    // given and no results. An error, or a call that cannot be made, is
    // shown in a message box captioned "ModifierLuaFunction Error" with the
    // error text and its traceback; the script stack is left as it was.
    // True when the function ran to its end.
    virtual bool callFunction(int32_t functionReference, GameNode* client) = 0;
    // Releases a function's registry reference.
    virtual void releaseFunction(int32_t functionReference) = 0;

    static iSceneScriptHost* installed() { return s_installed; }
    // Null uninstalls.
    static void install(iSceneScriptHost* host) { s_installed = host; }

private:
    static inline iSceneScriptHost* s_installed = nullptr;
};

} // namespace Kb2
