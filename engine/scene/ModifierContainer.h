// A modifier that only groups its children: finished from birth, so all its
// children run at once. With remove-when-empty it is removed at the first
// purge that finds it without children.
#pragma once

#include <string>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierContainer : public Modifier {
    KB2_CLASS_RECORD(ModifierContainer)

public:
    ModifierContainer(bool removeWhenEmpty, const std::string& name);

    std::string describe() const override;
    // Disabling also disables every descendant.
    void setDisabled(bool disabled) override;
    // Only when remove-when-empty is set and no child is left.
    bool isFinished() const override;
    void update(int32_t elapsedMs) override;

    // Sets the disabled flag of every modifier below, depth first.
    virtual void disableDescendants();

    bool removeWhenEmpty() const { return m_removeWhenEmpty; }

private:
    bool m_removeWhenEmpty;
};

} // namespace Kb2
