// Root of every engine and game class with identity: an intrusive reference
// count, a class record, an interface query and two debug texts.
#pragma once

#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/IRefCountImpl.h"

namespace Kb2 {

class Interface;

namespace ClassRecords {
const ClassInfo& BaseObject();
}

class BaseObject : public IRefCountImpl<BaseObject> {
public:
    BaseObject() = default;
    ~BaseObject() override = default;

    BaseObject* getObject() override { return this; }

    static const ClassInfo& classInfo() { return ClassRecords::BaseObject(); }
    virtual const ClassInfo* getClassInfo() const { return &classInfo(); }
    // The sub-object of the interface whose record is given, or null.
    virtual Interface* getInterface(const ClassInfo* interfaceRecord);
    // "<class>: 0x<address>; ", extended by subclasses.
    virtual std::string describe() const;
    // "<class>: 0x<address>".
    virtual std::string toString() const;

    bool isKindOf(const ClassInfo& target) const { return getClassInfo()->isKindOf(&target); }

protected:
    BaseObject(const BaseObject& other) = default;
    BaseObject& operator=(const BaseObject& other) = default;
};

} // namespace Kb2
