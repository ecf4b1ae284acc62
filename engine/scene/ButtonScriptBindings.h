// The script class "tyx.Button": the sprite's class with the operations of
// the script file "Button.lua" and the bound operations "enabled",
// "isEnabled" and "setEnabled". Switches, URL buttons and one-frame buttons
// share it.
#pragma once

struct lua_State;
struct luaL_Reg;

namespace Kb2 {

class Button;

class ButtonScriptBindings {
public:
    static const char* const CLASS_NAME;
    static const char* const BASE_CLASS_NAME;
    static const char* const SCRIPT_FILE;

    // Makes the class table (the sprite's first when there is none yet,
    // running each class script the first time) and gives the button's
    // script table that class. Nothing without a script host or a script
    // table.
    static void giveClass(Button* button);

    // The operations of "tyx.Button", null-terminated.
    static const luaL_Reg* functions();

    // The live button of the table at the index, else a script error ("not
    // a Button" for other engine objects).
    static Button* checkButton(lua_State* L, int index);
};

} // namespace Kb2
