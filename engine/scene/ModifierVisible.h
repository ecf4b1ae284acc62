// Hides (mode 0), shows (mode 1) or flips (any other mode) the visibility of
// its client, at once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierVisible : public Modifier {
    KB2_CLASS_RECORD(ModifierVisible)

public:
    ModifierVisible();
    explicit ModifierVisible(int32_t mode);

    std::string describe() const override;
    void update(int32_t elapsedMs) override;
    void finish() override;

    int32_t mode() const { return m_mode; }

private:
    int32_t m_mode;
};

} // namespace Kb2
