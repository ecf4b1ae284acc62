/*
 * Keeps a 32-bit value and writes it as REG_DWORD whenever an assignment changes it.
 */
#include "engine/core/RegistryInt.h"

namespace Kb2 {

RegistryInt::RegistryInt(const std::string& fullName) : RegistryBase(fullName), m_value(0) {}

RegistryInt& RegistryInt::operator=(int32_t value)
{
    // m_value starts at 0, so assigning 0 to a new instance writes nothing unless force is set.
    if (value != m_value || m_force) {
        m_value = value;
        save();
    }
    return *this;
}

bool RegistryInt::write(HKEY key, const std::string& valueName, int32_t value)
{
    BYTE bytes[4];
    uint32_t v = static_cast<uint32_t>(value);
    // Low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(v >> (8 * i));
    return RegSetValueExA(key, valueName.c_str(), 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

void RegistryInt::save()
{
    if (!openKey())
        return;
    const bool set = write(m_key, m_valueName, m_value);
    // The key is closed even when the write failed; only when both succeed is the value marked
    // written.
    if (closeKey() && set)
        m_written = 1;
}

} // namespace Kb2
