// A one-shot step that calls a member operation of its client once with a
// stored argument passed by reference (a label's setText with its text),
// then finishes. The operation is called on the client, so a step whose
// client went away does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

template <class Target, class Param>
class ModifierMethodParamRef : public Modifier {
public:
    typedef void (Target::*Method)(const Param& value);

    ModifierMethodParamRef(Method method, const Param& value) : m_method(method), m_value(value), m_applied(false) {}

    static const ClassInfo& classInfo()
    {
        static const ClassInfo record("ModifierMethodParamRef", {&Modifier::classInfo()});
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

    // Applies the value and finishes.
    void update(int32_t) override { finish(); }
    // Applies the value when that has not happened yet.
    void finish() override
    {
        apply();
        Modifier::finish();
    }

    const Param& value() const { return m_value; }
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
