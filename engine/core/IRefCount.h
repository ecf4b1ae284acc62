// The reference-counting interface of the engine's objects.
#pragma once

namespace Kb2 {

template <class T>
class IRefCount {
public:
    virtual ~IRefCount() {}
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual T* getObject() = 0;
};

} // namespace Kb2
