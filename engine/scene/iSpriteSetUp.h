// The sprite's set-up from a description and from a script table, and its
// animations from a script table: the code that reads the keys installs
// itself here. While none is installed a sprite made from a description
// keeps only the node's own keys, one made from a script table stays at its
// defaults, and animateFromTable makes nothing.
#pragma once

#include <cstdint>

struct lua_State;

namespace Kb2 {

class Modifier;
class PropertyNode;
class Sprite;

class iSpriteSetUp {
public:
    virtual ~iSpriteSetUp() {}

    // Called at the end of Sprite(const PropertyNode*), after the node's own
    // keys: applies the sprite's keys of the description (null when it was
    // made without one) and gives the sprite its script class.
    virtual void applyProperties(Sprite& sprite, const PropertyNode* properties) = 0;
    // Called by Sprite(lua_State*, int): applies the fields of the script
    // table at the index and gives the sprite its script class.
    virtual void applyTable(Sprite& sprite, lua_State* L, int32_t index) = 0;
    // Makes the modifiers of the animation table on top of the script stack
    // (each attached to the animation tree); returns the last one made, or
    // null.
    virtual Modifier* animateFromTable(Sprite& sprite, lua_State* L, int32_t duration) = 0;

    static iSpriteSetUp* installed() { return s_installed; }
    // The caller keeps ownership; null uninstalls.
    static void install(iSpriteSetUp* setUp) { s_installed = setUp; }

private:
    static inline iSpriteSetUp* s_installed = nullptr;
};

} // namespace Kb2
