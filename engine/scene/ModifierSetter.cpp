/*
 * Applies its value once through a plain function pointer, when it first updates or when it is
 * finished.
 */
#include "engine/scene/ModifierSetter.h"

namespace Kb2 {

KB2_DEFINE_CLASS_RECORD(ModifierSetter, "ModifierSetter", &Modifier::classInfo())

ModifierSetter::ModifierSetter(Method method, double value)
    : m_method(method), m_value(value), m_applied(false)
{
}

void ModifierSetter::update(int32_t)
{
    finish();
}

void ModifierSetter::finish()
{
    apply();
    Modifier::finish();
}

void ModifierSetter::apply()
{
    // The guard limits the value to one application: update applies it through finish, and a later
    // finish does not apply it again.
    if (m_applied)
        return;
    m_applied = true;
    if (m_method && client())
        m_method(client(), m_value);
}

} // namespace Kb2
