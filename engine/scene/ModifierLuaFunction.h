// Calls a script function, held by its registry reference, once, with its
// client's script object as the argument; through the installed script
// host, and nothing while there is none.
#pragma once

#include <cstdint>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierLuaFunction : public Modifier {
    KB2_CLASS_RECORD(ModifierLuaFunction)

public:
    explicit ModifierLuaFunction(int32_t functionReference);
    // Releases the function's registry reference.
    ~ModifierLuaFunction() override;

    void update(int32_t elapsedMs) override;
    // Finishes, then calls the function. A call that fails or cannot be
    // made finishes the modifier all the same, but it does not count as run.
    void finish() override;

    int32_t functionReference() const { return m_functionReference; }
    // True once the function has run without an error.
    bool hasRun() const { return m_ran; }

private:
    int32_t m_functionReference;
    bool m_ran;
};

} // namespace Kb2
