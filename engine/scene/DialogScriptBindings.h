// The script class "tyx.Dialog": the sprite's class with the operations of
// the script file "Dialog.lua" and one bound operation, addComponent.
#pragma once

struct lua_State;
struct luaL_Reg;

namespace Kb2 {

class Dialog;

class DialogScriptBindings {
public:
    static const char* const CLASS_NAME;
    static const char* const BASE_CLASS_NAME;
    static const char* const SCRIPT_FILE;

    // Makes the class table once the sprite's exists (running the class
    // script the first time) and gives the dialog's script table that class.
    // Nothing without a script host, a script table or the sprite's class.
    static void giveClass(Dialog* dialog);

    // The operations of "tyx.Dialog", null-terminated.
    static const luaL_Reg* functions();

    // dialog:addComponent(node): adds the node as a bound component and
    // returns it. Both arguments must be live engine objects: a dialog and
    // a node.
    static int addComponent(lua_State* L);
};

} // namespace Kb2
