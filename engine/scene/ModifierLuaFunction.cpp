/*
 * Calls a script function by its registry reference when the modifier finishes, passing the
 * client, through the installed script host. The destructor releases the reference when a host is
 * installed.
 */
#include "engine/scene/ModifierLuaFunction.h"

#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

ModifierLuaFunction::ModifierLuaFunction(int32_t functionReference)
    : m_functionReference(functionReference), m_ran(false)
{
}

ModifierLuaFunction::~ModifierLuaFunction()
{
    if (iSceneScriptHost* host = iSceneScriptHost::installed())
        host->releaseFunction(m_functionReference);
}

void ModifierLuaFunction::update(int32_t)
{
    finish();
}

void ModifierLuaFunction::finish()
{
    Modifier::finish();
    if (iSceneScriptHost* host = iSceneScriptHost::installed())
        m_ran = host->callFunction(m_functionReference, client()) || m_ran;
}

} // namespace Kb2
