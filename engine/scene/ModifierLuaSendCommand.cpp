#include "engine/scene/ModifierLuaSendCommand.h"

#include <utility>

namespace Kb2 {

ModifierLuaSendCommand::ModifierLuaSendCommand(GameNode* target, const UTF8String& command, BaseObject* argument)
    : m_target(target), m_command(command), m_argument(argument)
{
}

std::string ModifierLuaSendCommand::describe() const
{
    return Modifier::describe() + "cmd=" + m_command.bytes() + " ";
}

void ModifierLuaSendCommand::update(int32_t)
{
    finish();
}

void ModifierLuaSendCommand::finish()
{
    Modifier::finish();
    // Let go before the call, held until it returns: the target may come
    // back here.
    SmartPtr<GameNode> target(std::move(m_target));
    SmartPtr<BaseObject> argument(std::move(m_argument));
    if (target)
        target->onCommand(m_command.bytes(), argument.get());
}

} // namespace Kb2
