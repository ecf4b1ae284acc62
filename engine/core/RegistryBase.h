// One named value of the current user's registry, written when assigned.
#pragma once

#include <cstdint>
#include <string>

#include "platform/advapi32/advapi32.h"

namespace Kb2 {

class RegistryBase {
public:
    // The full name is a key path and a value name, separated by "\" or
    // "/"; one trailing separator is dropped; a name without a separator
    // is a value name under the root itself.
    explicit RegistryBase(const std::string& fullName);
    virtual ~RegistryBase();

    // "Software\Brackwater\" followed by the application name: the only key
    // the program writes.
    static std::string rootKeyPath();

    const std::string& getValueName() const { return m_valueName; }
    const std::string& getKeyPath() const { return m_keyPath; }
    // True once a write succeeded.
    bool isWritten() const { return m_written != 0; }
    // When set, assigning an unchanged value still writes.
    void setForce(bool force) { m_force = force ? 1 : 0; }
    bool getForce() const { return m_force != 0; }

protected:
    // Opens (making when needed) the key for writing; false on failure.
    bool openKey();
    // Closes the key; false when the changes made through it could not be
    // written.
    bool closeKey();

    HKEY m_root;
    HKEY m_key;
    std::string m_valueName;
    std::string m_keyPath;
    uint8_t m_written;
    uint8_t m_force;
};

} // namespace Kb2
