// A bound callback: a target object and a function that is called with the
// target and the caller. Buttons, dialogs and modifiers call it.
#pragma once

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"

namespace Kb2 {

class BaseObject;

class iGuiMethod : public Interface {
public:
    typedef void (*Method)(BaseObject* target, BaseObject* caller);

    iGuiMethod();
    iGuiMethod(BaseObject* target, Method method);

    static const ClassInfo& classInfo() { return ClassRecords::iGuiMethod(); }
    const ClassInfo* getClassInfo() const override { return &classInfo(); }

    // Calls the method with the target and the argument; the method must be
    // bound.
    virtual void invoke(BaseObject* argument);
    // Nothing when unbound, else invoke.
    virtual void invokeIfBound(BaseObject* argument);

    void bind(BaseObject* target, Method method)
    {
        m_target = target;
        m_method = method;
    }
    BaseObject* methodTarget() const { return m_target; }
    Method method() const { return m_method; }
    bool isBound() const { return m_method != nullptr; }

private:
    // Not counted.
    BaseObject* m_target;
    Method m_method;
};

} // namespace Kb2
