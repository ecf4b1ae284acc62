// A one-shot step: calls a setter of its client once with a stored value,
// then finishes. Script animation tables use it for values that are set at
// once (a frame, a whole colour, a rotation without duration).
#pragma once

#include <cstdint>

#include "engine/scene/Modifier.h"

namespace Kb2 {

class GameNode;

class ModifierSetter : public Modifier {
    KB2_DECLARE_CLASS_RECORD()

public:
    // Applies the value to the client (never called without one).
    typedef void (*Method)(GameNode* client, double value);

    ModifierSetter(Method method, double value);

    // Applies the value and finishes.
    void update(int32_t elapsedMs) override;
    // Applies the value when that has not happened yet.
    void finish() override;

    double value() const { return m_value; }
    bool hasApplied() const { return m_applied; }

private:
    void apply();

    Method m_method;
    double m_value;
    bool m_applied;
};

} // namespace Kb2
