/*
 * Binds labels to the script host. giveClass first makes sure the sprite's script class exists,
 * then builds "tyx.Label" on top of it from the script file and the two native operations, and
 * attaches that class to the label's script object. text and setText each check that argument 1 is
 * a Label before touching it, and pass the text across as raw bytes. setText turns any script
 * value into text through toText, which falls back to the script's global tostring and puts the
 * stack back as it found it.
 */
#include "engine/scene/LabelScriptBindings.h"

#include <string>

#include <lua.hpp>

#include "engine/scene/Label.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ScriptBindingsGameNode.h"
#include "engine/scene/ScriptBindingsSprite.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

const char* const LabelScriptBindings::CLASS_NAME = "tyx.Label";
const char* const LabelScriptBindings::BASE_CLASS_NAME = "tyx.Sprite";
const char* const LabelScriptBindings::SCRIPT_FILE = "Label.lua";

namespace {

const luaL_Reg s_functions[] = {
    {"text", &LabelScriptBindings::text},
    {"setText", &LabelScriptBindings::setText},
    {nullptr, nullptr},
};

Label* checkLabel(lua_State* L)
{
    return static_cast<Label*>(
        static_cast<GameNode*>(ScriptBindingsGameNode::checkObject(L, 1, Label::classInfo(), "not a Label")));
}

} // namespace

void LabelScriptBindings::giveClass(Label* label)
{
    Lua* lua = Lua::getInstance();
    // Returns quietly when there is no script state or the label has no script table, so such
    // labels keep no class at all.
    if (!lua || !lua->getState() || !label || label->scriptReference() == iSceneScriptHost::NO_REFERENCE)
        return;
    // The label's class copies the sprite's operations when it is made, so
    // the sprite's class comes first.
    if (!ScriptBindingsSprite::giveClass(*label))
        return;
    const std::string scriptPath = lua->getScriptFolder() + SCRIPT_FILE;
    // A nonzero result means the class could not be set up, and the label's script object is left
    // without this class.
    if (Lua::setupMetatableForClass(BASE_CLASS_NAME, CLASS_NAME, scriptPath.c_str(), "Label", s_functions) != 0)
        return;
    ScriptBindingsGameNode::setObjectClass(*lua, label, CLASS_NAME);
}

const luaL_Reg* LabelScriptBindings::functions()
{
    return s_functions;
}

int LabelScriptBindings::text(lua_State* L)
{
    Label* label = checkLabel(L);
    ScriptBindingsGameNode::checkMaxArguments(L, 1);
    const std::string& bytes = label->text().bytes();
    // The explicit length keeps zero bytes inside the text intact.
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int LabelScriptBindings::setText(lua_State* L)
{
    Label* label = checkLabel(L);
    ScriptBindingsGameNode::checkMaxArguments(L, 2);
    luaL_checkany(L, 2);
    const std::string text = toText(L, 2);
    label->setText(UTF8String(text));
    return 0;
}

std::string LabelScriptBindings::toText(lua_State* L, int index)
{
    const int top = lua_gettop(L);
    // A negative index is made absolute before anything is pushed, because the pushes below would
    // shift what a relative index points at; with 3 values on the stack, -1 becomes 3.
    if (index < 0)
        index = top + index + 1;
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        return std::string(bytes, length);
    }
    std::string text;
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    // tostring runs in protected mode, so an error inside it leaves the text empty instead of
    // raising; a result that is not a string is ignored the same way.
    if (lua_isfunction(L, -2) && lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        text.assign(bytes, length);
    }
    // Drops the function, the copied value and whatever the call left, whether or not it
    // succeeded.
    lua_settop(L, top);
    return text;
}

} // namespace Kb2
