// A modifier that calls a bound method once, with itself as the caller, when
// the animation tree reaches it: how a sequence of animations ends in an
// action.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/iGuiMethod.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierFunction : public Modifier, public iGuiMethod {
    KB2_CLASS_RECORD(ModifierFunction)

public:
    ModifierFunction(BaseObject* target, Method method, const std::string& name);

    // Answers iGuiMethod with its own part.
    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }
    std::string describe() const override;
    // Finishes at once.
    void update(int32_t elapsedMs) override;
    // Sets the finished bit and calls the method with this modifier.
    void finish() override;
};

} // namespace Kb2
