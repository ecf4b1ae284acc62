// The script class "tyx.Sprite": the game node's class, the operations of
// the script file "Sprite.lua" (the global table tyx.Sprite) and the bound
// sprite operations, which win over both.
#pragma once

#include <cstdint>

struct lua_State;
struct luaL_Reg;

namespace Kb2 {

class Sprite;

class ScriptBindingsSprite {
public:
    static const char* const CLASS_NAME;
    static const char* const SCRIPT_FILE;

    // Makes the class table when there is none (running "Sprite.lua") and
    // gives the sprite's script table that class. False when there is no
    // script host or table, or the class could not be made (the sprite then
    // keeps the game node's class).
    static bool giveClass(Sprite& sprite);

    // The operations of "tyx.Sprite", null-terminated.
    static const luaL_Reg* functions();

    // The live sprite of the table at the index, else a script error ("not
    // a Sprite" for other nodes).
    static Sprite* checkSprite(lua_State* L, int index);

    // Sprites made by "new" belong to nobody until something takes them
    // into a tree: they are kept here until then (each "new" lets go of
    // those that have a parent by now), and the rest go when the script host
    // closes.
    static void releaseUnattached();
    static int32_t unattachedCount();
};

} // namespace Kb2
