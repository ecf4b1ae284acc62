/*
 * Binds Button to the script host. giveClass, called from the Button constructors, builds the
 * "tyx.Button" class on top of the sprite class and attaches it to the button's script table. The
 * bound functions fetch their button through checkButton.
 */
#include "engine/scene/ButtonScriptBindings.h"

#include <string>

#include <lua.hpp>

#include "engine/scene/Button.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ScriptBindingsGameNode.h"
#include "engine/scene/ScriptBindingsSprite.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

const char* const ButtonScriptBindings::CLASS_NAME = "tyx.Button";
const char* const ButtonScriptBindings::BASE_CLASS_NAME = "tyx.Sprite";
const char* const ButtonScriptBindings::SCRIPT_FILE = "Button.lua";

namespace {

// button:enabled() and button:isEnabled(): whether the button is enabled.
int enabled(lua_State* L)
{
    Button* button = ButtonScriptBindings::checkButton(L, 1);
    lua_pushboolean(L, button->isEnabled() ? 1 : 0);
    return 1;
}

// button:setEnabled(value): nil and false disable, anything else enables.
int setEnabled(lua_State* L)
{
    Button* button = ButtonScriptBindings::checkButton(L, 1);
    // luaL_checkany turns a call without a value into a script error instead of disabling the
    // button.
    luaL_checkany(L, 2);
    button->setEnabled(lua_toboolean(L, 2) != 0);
    return 0;
}

const luaL_Reg s_functions[] = {
    {"enabled", &enabled},
    {"isEnabled", &enabled},
    {"setEnabled", &setEnabled},
    {nullptr, nullptr},
};

} // namespace

void ButtonScriptBindings::giveClass(Button* button)
{
    Lua* lua = Lua::getInstance();
    // Buttons made before a script host exists, or without a script table, get no script class.
    if (!lua || !lua->getState() || !button || button->scriptReference() == iSceneScriptHost::NO_REFERENCE)
        return;
    // The button's class copies the sprite's operations when it is made.
    if (!Lua::classExists(lua->getState(), BASE_CLASS_NAME) && !ScriptBindingsSprite::giveClass(*button))
        return;
    const std::string scriptPath = lua->getScriptFolder() + SCRIPT_FILE;
    // A nonzero result means the class could not be set up, and the button's table is left without
    // it.
    if (Lua::setupMetatableForClass(BASE_CLASS_NAME, CLASS_NAME, scriptPath.c_str(), "Button", s_functions) != 0)
        return;
    ScriptBindingsGameNode::setObjectClass(*lua, button, CLASS_NAME);
}

const luaL_Reg* ButtonScriptBindings::functions()
{
    return s_functions;
}

Button* ButtonScriptBindings::checkButton(lua_State* L, int index)
{
    BaseObject* object = ScriptBindingsGameNode::checkObject(L, index, Button::classInfo(), "not a Button");
    // checkObject has already checked the class, so these casts do not check it again.
    return static_cast<Button*>(static_cast<GameNode*>(object));
}

} // namespace Kb2
