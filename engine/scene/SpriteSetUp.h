// How a sprite is configured: from the keys of a description, from a script
// table ("new", "newChildSprite"), and how a script table of animation keys
// turns into steps of the animation tree. Installed for the sprites by the
// script host (install / uninstall).
//
// Description keys: "width", "height", "alpha", "color" (packed 0xAARRGGBB,
// red, green and blue taken), "usealphachannel" (alpha blending), "rotation"
// (radians), "skewx", "skewy", "scale" (else "scalex", "scaley"), "flip",
// "blendmode", "image" + "section" (+ "sheetid"), "currentframe",
// "frametime" + "framedirection", "anchorpoint" (else "anchorpointx",
// "anchorpointy"), "pivotpoint" (likewise), "tooltip" (a text key) and
// "command".
//
// Script tables are read in two passes: every check that can raise a script
// error comes first, and only then are objects made, so an error never
// leaves a half-made sprite or modifier behind.
#pragma once

#include <cstdint>

#include "engine/scene/iSpriteSetUp.h"

struct lua_State;

namespace Kb2 {

class GameNode;
class Modifier;
class PropertyNode;
class Sprite;

class SpriteSetUp : public iSpriteSetUp {
public:
    // Anchor and pivot kinds 0 to 8 (9 is a free point), null-terminated.
    static const char* const ANCHOR_KINDS[];
    static const char* const BLEND_MODES[];
    static const char* const FRAME_DIRECTIONS[];
    static const char* const FRAME_TYPES[];

    // The one set-up; install makes it the sprites' set-up.
    static SpriteSetUp& instance();
    static void install();
    // Uninstalls it when it is the installed one.
    static void uninstall();

    void applyProperties(Sprite& sprite, const PropertyNode* properties) override;
    // Never raises a script error: values of the wrong kind are passed over
    // (checkTable reports them beforehand).
    void applyTable(Sprite& sprite, lua_State* L, int32_t index) override;
    // Raises the script errors of the table; returns the step with the
    // longest duration (the last of equals), which the next step of a
    // sequence waits for, or null when none was made.
    Modifier* animateFromTable(Sprite& sprite, lua_State* L, int32_t duration) override;

    // The script errors of a set-up table ("anchorpoint", "pivotpoint" and
    // their camel-case forms): "invalid option" and "table expected".
    static void checkTable(lua_State* L, int index);
    // The index in names of the text (or number as text) at valueIndex;
    // raises "invalid option '<text>'" for argument argIndex otherwise.
    static int checkOption(lua_State* L, int valueIndex, int argIndex, const char* const* names);
};

} // namespace Kb2
