/*
 * Gives one-shot steps their shape: update goes straight to finish, and finish makes the call at
 * most once before marking the modifier finished.
 */
#include "engine/scene/ModifierCall.h"

#include "engine/scene/GameNode.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ModifierCall, "ModifierCall", &Modifier::classInfo())

ModifierCall::ModifierCall() : m_applied(false) {}

std::string ModifierCall::describe() const
{
    std::string text = Modifier::describe();
    if (!isDisabled() && client())
        text += "on <" + client()->toString() + ">";
    return text;
}

void ModifierCall::update(int32_t)
{
    finish();
}

void ModifierCall::finish()
{
    if (!m_applied) {
        // Set before the call, so a finish reached again from inside call() does not call twice.
        m_applied = true;
        call();
    }
    Modifier::finish();
}

} // namespace Kb2
