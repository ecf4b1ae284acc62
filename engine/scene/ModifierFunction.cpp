/*
 * Keeps a target and method through its iGuiMethod base and fires them when the modifier finishes.
 * Update finishes at once, so the call comes on the first update that reaches this modifier.
 */
#include "engine/scene/ModifierFunction.h"

#include "engine/core/StringConversion.h"

namespace Kb2 {

ModifierFunction::ModifierFunction(BaseObject* target, Method method, const std::string& name)
    : iGuiMethod(target, method)
{
    setName(name);
}

Interface* ModifierFunction::getInterface(const ClassInfo* interfaceRecord)
{
    // Only the iGuiMethod record is answered; any other interface gives null.
    if (interfaceRecord == &iGuiMethod::classInfo())
        return static_cast<iGuiMethod*>(this);
    return nullptr;
}

std::string ModifierFunction::describe() const
{
    // The text starts with the method pointer's address, then the target while enabled, then the
    // base text.
    std::string text = "[" + pointerToString(reinterpret_cast<const void*>(method())) + "] ";
    if (methodTarget() && !isDisabled())
        text += "on <" + methodTarget()->toString() + "> ";
    return text + Modifier::describe();
}

void ModifierFunction::update(int32_t)
{
    finish();
}

void ModifierFunction::finish()
{
    Modifier::finish();
    // The finished bit is set before the method runs, so the method sees this modifier as
    // finished.
    invokeIfBound(this);
}

} // namespace Kb2
