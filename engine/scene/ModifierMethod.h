// A one-shot step that calls a member operation of its client once, then
// finishes: how a scene schedules one of its own operations at the end of
// an animation sequence. The operation is called on the client, so a step
// whose client went away (or is of another class) does nothing.
#pragma once

#include "engine/core/ClassInfo.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierCall.h"

namespace Kb2 {

template <class Target>
class ModifierMethod : public ModifierCall {
public:
    typedef void (Target::*Method)();

    explicit ModifierMethod(Method method) : m_method(method) {}

    static const ClassInfo& classInfo()
    {
        static const ClassInfo record("ModifierMethod", {&ModifierCall::classInfo()});
        return record;
    }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

protected:
    void call() override
    {
        Target* target = dynamic_cast<Target*>(client());
        if (m_method && target)
            (target->*m_method)();
    }

private:
    Method m_method;
};

} // namespace Kb2
