// A registry value written as a 32-bit number (REG_DWORD).
#pragma once

#include "engine/core/RegistryBase.h"

namespace Kb2 {

class RegistryInt : public RegistryBase {
public:
    explicit RegistryInt(const std::string& fullName);

    // Stores and writes the value when it differs from the stored one, or
    // always while the force flag is set.
    RegistryInt& operator=(int32_t value);
    int32_t getValue() const { return m_value; }
    // Writes the stored value; a failure leaves the written flag as it was.
    void save();
    // Sets the value as a number through an open key (written when the key
    // is closed); true on success.
    static bool write(HKEY key, const std::string& valueName, int32_t value);

private:
    int32_t m_value;
};

} // namespace Kb2
