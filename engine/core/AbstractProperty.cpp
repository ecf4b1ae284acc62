/*
 * Holds the three fields that every property kind shares; subclasses add their payload.
 */
#include "engine/core/AbstractProperty.h"

namespace Kb2 {

AbstractProperty::AbstractProperty(int32_t kind, const std::string& typeName, const std::string& name)
    : m_kind(kind), m_typeName(typeName), m_name(name)
{
}

void AbstractProperty::assign(const AbstractProperty& other)
{
    // Self-assignment is a no-op.
    if (&other == this)
        return;
    m_kind = other.m_kind;
    m_typeName = other.m_typeName;
    m_name = other.m_name;
}

} // namespace Kb2
