/*
 * Builds the script class for dialogs on top of the sprite's class and binds addComponent to it.
 * giveClass checks for a script host, its state, the dialog and the sprite class. It then builds
 * the class from Dialog.lua in the host's script folder and gives the dialog's script object that
 * class. Any failed step returns early and leaves the dialog without the class.
 */
#include "engine/scene/DialogScriptBindings.h"

#include <string>

#include <lua.hpp>

#include "engine/scene/Dialog.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ScriptBindingsGameNode.h"

namespace Kb2 {

const char* const DialogScriptBindings::CLASS_NAME = "tyx.Dialog";
const char* const DialogScriptBindings::BASE_CLASS_NAME = "tyx.Sprite";
const char* const DialogScriptBindings::SCRIPT_FILE = "Dialog.lua";

namespace {

const luaL_Reg s_functions[] = {
    {"addComponent", &DialogScriptBindings::addComponent},
    {nullptr, nullptr},
};

} // namespace

void DialogScriptBindings::giveClass(Dialog* dialog)
{
    Lua* lua = Lua::getInstance();
    if (!lua || !lua->getState() || !dialog)
        return;
    // The dialog's class copies the sprite's operations when it is made, so
    // it waits until the sprite's class exists.
    if (!Lua::classExists(lua->getState(), BASE_CLASS_NAME))
        return;
    const std::string scriptPath = lua->getScriptFolder() + SCRIPT_FILE;
    // A nonzero result means the class table could not be set up, so the dialog's script object is
    // not given the class.
    if (Lua::setupMetatableForClass(BASE_CLASS_NAME, CLASS_NAME, scriptPath.c_str(), "Dialog", s_functions) != 0)
        return;
    ScriptBindingsGameNode::setObjectClass(*lua, dialog, CLASS_NAME);
}

const luaL_Reg* DialogScriptBindings::functions()
{
    return s_functions;
}

int DialogScriptBindings::addComponent(lua_State* L)
{
    // The message is the one checkObject is given for an argument 1 that is not a Dialog.
    Dialog* dialog = static_cast<Dialog*>(ScriptBindingsGameNode::checkObject(L, 1, Dialog::classInfo(), "not a Dialog"));
    GameNode* node = ScriptBindingsGameNode::checkNode(L, 2);
    dialog->addComponent(node, true);
    // The node is pushed back so the script call returns it, and the 1 tells Lua that one result
    // is on the stack.
    ScriptBindingsGameNode::pushObject(L, node);
    return 1;
}

} // namespace Kb2
