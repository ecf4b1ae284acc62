#include "engine/core/RegistryInt.h"

namespace Kb2 {

RegistryInt::RegistryInt(const std::string& fullName) : RegistryBase(fullName), m_value(0) {}

RegistryInt& RegistryInt::operator=(int32_t value)
{
    if (value != m_value || m_force) {
        m_value = value;
        save();
    }
    return *this;
}

void RegistryInt::save()
{
    if (!openKey())
        return;
    BYTE bytes[4];
    uint32_t v = static_cast<uint32_t>(m_value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(v >> (8 * i));
    if (RegSetValueExA(m_key, m_valueName.c_str(), 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS)
        m_written = 1;
    closeKey();
}

} // namespace Kb2
