/*
 * Holds a text registry value and writes it through the base class's key handling: assignment
 * stores a changed or forced value, then save opens the key, sets the text and closes the key.
 */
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

bool RegistryString::write(HKEY key, const std::string& valueName, const std::string& text)
{
    // The size counts the terminating zero, so "abc" is written as 4 bytes.
    return RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

void RegistryString::save()
{
    if (!openKey())
        return;
    const bool set = write(m_key, m_valueName, m_value);
    if (closeKey() && set)
        m_written = 1;
}

} // namespace Kb2
