/*
 * Splits a registry name into a key path and a value name, and opens or closes that key under
 * HKEY_CURRENT_USER for its subclasses' writes.
 */
#include "engine/core/RegistryBase.h"

#include "engine/core/ApplicationGlobals.h"

namespace Kb2 {

RegistryBase::RegistryBase(const std::string& fullName)
    : m_root(HKEY_CURRENT_USER), m_key(nullptr), m_written(0), m_force(0)
{
    std::string name = fullName;
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
    // Worked: "Options/Sound/Volume/" becomes key "Options\Sound" with value "Volume"; "Volume"
    // alone has an empty key path.
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    size_t last = name.rfind('\\');
    if (last == std::string::npos) {
        m_valueName = name;
    } else {
        m_keyPath = name.substr(0, last);
        m_valueName = name.substr(last + 1);
    }
}

RegistryBase::~RegistryBase()
{
    closeKey();
}

std::string RegistryBase::rootKeyPath()
{
    return "Software\\Brackwater\\" + getApplicationName();
}

bool RegistryBase::openKey()
{
    DWORD disposition = 0;
    // The path is opened directly under m_root; rootKeyPath is not added here, so it is part of
    // the key only when fullName contains it.
    return RegCreateKeyExA(m_root, m_keyPath.c_str(), 0, const_cast<char*>(""), 0, KEY_WRITE, nullptr, &m_key,
                           &disposition) == ERROR_SUCCESS;
}

bool RegistryBase::closeKey()
{
    if (!m_key)
        return true;
    const bool ok = RegCloseKey(m_key) == ERROR_SUCCESS;
    // Cleared even when closing fails, so the destructor does not try to close it again.
    m_key = nullptr;
    return ok;
}

} // namespace Kb2
