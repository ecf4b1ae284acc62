// Singleton mix-in: one global instance pointer per class T, null until the
// class's createInstance stores a new object there and adds one reference.
// The pointer is published atomically: worker threads (the resource loader)
// may ask for an instance while the main thread still makes the others.
#pragma once

#include <atomic>

namespace Kb2 {

template <class T>
class iInstance {
public:
    virtual ~iInstance() {}

    static T* getInstance() { return s_instance.load(std::memory_order_acquire); }

    // Stores the object as the instance and adds the global pointer's
    // reference. Called by the class's createInstance.
    static T* setInstance(T* object)
    {
        if (object)
            object->addRef();
        T* old = s_instance.exchange(object, std::memory_order_acq_rel);
        if (old)
            old->release();
        return object;
    }

    // Clears the global pointer and drops its reference (tear-down).
    static void releaseInstance()
    {
        T* old = s_instance.exchange(nullptr, std::memory_order_acq_rel);
        if (old)
            old->release();
    }

private:
    static inline std::atomic<T*> s_instance{nullptr};
};

} // namespace Kb2
