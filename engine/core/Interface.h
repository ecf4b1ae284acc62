// Root of the engine's interface classes, which live inside their owner
// object and can return it.
#pragma once

namespace Kb2 {

class ClassInfo;
class BaseObject;

class Interface {
public:
    static const ClassInfo& classInfo();
    virtual const ClassInfo* getClassInfo() const;
    virtual ~Interface();
    // The object carrying this interface; none in the base.
    virtual BaseObject* interfaceOwner();
};

} // namespace Kb2
