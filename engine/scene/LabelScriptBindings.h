// The script class "tyx.Label": the sprite's class with the operations of
// the script file "Label.lua" and two bound operations, text and setText.
#pragma once

#include <string>

struct lua_State;
struct luaL_Reg;

namespace Kb2 {

class Label;

class LabelScriptBindings {
public:
    static const char* const CLASS_NAME;
    static const char* const BASE_CLASS_NAME;
    static const char* const SCRIPT_FILE;

    // Gives the label's script table the class "tyx.Label", making the
    // sprite's class and this one first when they are missing (each class
    // script runs once). Nothing without a script host or a script table:
    // labels made before the host exists simply have none.
    static void giveClass(Label* label);

    // The operations of "tyx.Label", null-terminated.
    static const luaL_Reg* functions();

    // label:text() -> the text.
    static int text(lua_State* L);
    // label:setText(value): the value converted to text.
    static int setText(lua_State* L);

    // The value at the index as text, as the script's tostring gives it
    // (empty when that fails).
    static std::string toText(lua_State* L, int index);
};

} // namespace Kb2
