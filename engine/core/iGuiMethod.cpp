/*
 * Stores a target and a plain function pointer; invoke passes both the target and the argument to
 * the function, and invokeIfBound first checks that a function is set.
 */
#include "engine/core/iGuiMethod.h"

namespace Kb2 {

iGuiMethod::iGuiMethod() : m_target(nullptr), m_method(nullptr) {}

iGuiMethod::iGuiMethod(BaseObject* target, Method method) : m_target(target), m_method(method) {}

void iGuiMethod::invoke(BaseObject* argument)
{
    m_method(m_target, argument);
}

void iGuiMethod::invokeIfBound(BaseObject* argument)
{
    if (m_method)
        invoke(argument);
}

} // namespace Kb2
