/*
 * Keeps a function that takes the client and a double, and calls it once through apply. Finish
 * applies before marking the modifier finished, so the call still sees it unfinished.
 */
#include "engine/scene/ModifierMethodParam.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ModifierMethodParam, "ModifierMethodParam", &Modifier::classInfo())

ModifierMethodParam::ModifierMethodParam(Method method, double value)
    : m_method(method), m_value(value), m_applied(false)
{
}

void ModifierMethodParam::update(int32_t)
{
    finish();
}

void ModifierMethodParam::finish()
{
    apply();
    Modifier::finish();
}

void ModifierMethodParam::apply()
{
    // This guard keeps repeated finishes from calling again.
    if (m_applied)
        return;
    m_applied = true;
    // With no method or no client nothing is called, yet the step still counts as applied.
    if (m_method && client())
        m_method(client(), m_value);
}

} // namespace Kb2
