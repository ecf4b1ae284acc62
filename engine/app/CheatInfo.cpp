/*
 * Stores a cheat's action, code, user value and extra count, and holds its required dialog for the
 * cheat's lifetime.
 */
#include "engine/app/CheatInfo.h"

namespace Kb2 {

CheatInfo::CheatInfo(Action action, const std::string& name, uint32_t userValue, int32_t extraCount,
                     Dialog* requiredObject)
    : m_action(action), m_name(name), m_userValue(userValue), m_extraCount(extraCount), m_requiredObject(requiredObject)
{
}

CheatInfo::~CheatInfo() = default;

} // namespace Kb2
