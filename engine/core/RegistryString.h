// A registry value written as text (REG_SZ, with its terminating zero).
#pragma once

#include <string>

#include "engine/core/RegistryBase.h"

namespace Kb2 {

class RegistryString : public RegistryBase {
public:
    RegistryString(const std::string& fullName, const std::string& defaultText);

    // Stores and writes the value when it differs from the stored one, or
    // always while the force flag is set.
    RegistryString& operator=(const std::string& value);
    const std::string& getValue() const { return m_value; }
    const std::string& getDefault() const { return m_default; }
    // Writes the stored value; a failure leaves the written flag as it was.
    void save();
    // Sets the value as text through an open key (written when the key is
    // closed); true on success.
    static bool write(HKEY key, const std::string& valueName, const std::string& text);

private:
    std::string m_value;
    std::string m_default;
};

} // namespace Kb2
