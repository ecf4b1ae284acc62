#include "engine/core/RegistryString.h"

namespace Kb2 {

RegistryString::RegistryString(const std::string& fullName, const std::string& defaultText)
    : RegistryBase(fullName), m_default(defaultText)
{
}

RegistryString& RegistryString::operator=(const std::string& value)
{
    if (value != m_value || m_force) {
        m_value = value;
        save();
    }
    return *this;
}

void RegistryString::save()
{
    if (!openKey())
        return;
    if (RegSetValueExA(m_key, m_valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(m_value.c_str()),
                       static_cast<DWORD>(m_value.size() + 1)) == ERROR_SUCCESS)
        m_written = 1;
    closeKey();
}

} // namespace Kb2
