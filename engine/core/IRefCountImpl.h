// The intrusive reference count. A new object holds no reference (count 0);
// the release that brings the count back to 0 destroys the object. The count
// is atomic: objects are handed to the loader and score threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/IRefCount.h"

namespace Kb2 {

template <class T>
class IRefCountImpl : public IRefCount<T> {
public:
    void addRef() override { m_refCount.fetch_add(1, std::memory_order_relaxed); }

    void release() override
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

    // Runs the deleting destructor of the complete object.
    virtual void destroy()
    {
        T* object = this->getObject();
        if (object)
            delete object;
    }

    int32_t getRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    IRefCountImpl() : m_refCount(0) {}
    // A copy is a new object: it starts without references.
    IRefCountImpl(const IRefCountImpl&) : IRefCount<T>(), m_refCount(0) {}
    IRefCountImpl& operator=(const IRefCountImpl&) { return *this; }

private:
    std::atomic<int32_t> m_refCount;
};

} // namespace Kb2
