// A one-shot step that calls a member operation of its client once with a
// stored argument, then finishes: how a scene schedules one of its own
// operations with a value at the end of an animation sequence. The argument
// is kept by value, or as a reference when Param is a reference type (the
// referred object must outlive the step). The operation is called on the
// client, so a step whose client went away (or is of another class) does
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

template <class Target, class Param>
class ModifierMethodParam : public Modifier {
public:
    typedef void (Target::*Method)(Param value);

    ModifierMethodParam(Method method, Param value) : m_method(method), m_value(value), m_applied(false) {}

    static const ClassInfo& classInfo()
    {
        static const ClassInfo record("ModifierMethodParam", {&Modifier::classInfo()});
        return record;
    }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    // The modifier's text and, while enabled with a client, "on <client>".
    std::string describe() const override
    {
        std::string text = Modifier::describe();
        if (!isDisabled() && client())
            text += "on <" + client()->toString() + ">";
        return text;
    }

    // Calls the operation and finishes.
    void update(int32_t) override { finish(); }
    // Calls the operation when that has not happened yet.
    void finish() override
    {
        apply();
        Modifier::finish();
    }

    bool hasApplied() const { return m_applied; }

private:
    void apply()
    {
        if (m_applied)
            return;
        m_applied = true;
        Target* target = dynamic_cast<Target*>(client());
        if (m_method && target)
            (target->*m_method)(m_value);
    }

    Method m_method;
    Param m_value;
    bool m_applied;
};

} // namespace Kb2
