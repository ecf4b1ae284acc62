// A one-shot step that calls a member operation of its client once with a
// stored argument, then finishes: how a scene schedules one of its own
// operations with a value at the end of an animation sequence. The argument
// is kept by value, or as a reference when Param is a reference type (the
// referred object must outlive the step). The operation is called on the
// client, so a step whose client went away (or is of another class) does
// nothing.
#pragma once

#include "engine/core/ClassInfo.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierCall.h"

namespace Kb2 {

template <class Target, class Param>
class ModifierMethodParam : public ModifierCall {
public:
    typedef void (Target::*Method)(Param value);

    ModifierMethodParam(Method method, Param value) : m_method(method), m_value(value) {}

    static const ClassInfo& classInfo()
    {
        static const ClassInfo record("ModifierMethodParam", {&ModifierCall::classInfo()});
        return record;
    }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

protected:
    void call() override
    {
        Target* target = dynamic_cast<Target*>(client());
        if (m_method && target)
            (target->*m_method)(m_value);
    }

private:
    Method m_method;
    Param m_value;
};

} // namespace Kb2
