// A one-shot step that calls a member operation of its client once with a
// stored argument passed by reference (a label's setText with its text),
// then finishes. The operation is called on the client, so a step whose
// client went away does nothing.
#pragma once

#include "engine/core/ClassInfo.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierCall.h"

namespace Kb2 {

template <class Target, class Param>
class ModifierMethodParamRef : public ModifierCall {
public:
    typedef void (Target::*Method)(const Param& value);

    ModifierMethodParamRef(Method method, const Param& value) : m_method(method), m_value(value) {}

    static const ClassInfo& classInfo()
    {
        static const ClassInfo record("ModifierMethodParamRef", {&ModifierCall::classInfo()});
        return record;
    }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    const Param& value() const { return m_value; }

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
