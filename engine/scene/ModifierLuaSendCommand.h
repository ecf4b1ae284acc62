// Sends a command with an argument to a target node, once: the target's
// onCommand, after which the target and the argument are let go, so a second
// finish sends nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierLuaSendCommand : public Modifier {
    KB2_CLASS_RECORD(ModifierLuaSendCommand)

public:
    ModifierLuaSendCommand(GameNode* target, const UTF8String& command, BaseObject* argument);

    std::string describe() const override;
    void update(int32_t elapsedMs) override;
    void finish() override;

    GameNode* target() const { return m_target.get(); }
    const UTF8String& command() const { return m_command; }

private:
    SmartPtr<GameNode> m_target;
    UTF8String m_command;
    SmartPtr<BaseObject> m_argument;
};

} // namespace Kb2
