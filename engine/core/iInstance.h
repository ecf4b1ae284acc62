// Singleton mix-in: one global instance pointer per class T, null until the
// class's createInstance stores a new object there and adds one reference.
#pragma once

namespace Kb2 {

template <class T>
class iInstance {
public:
    virtual ~iInstance() {}

    static T* getInstance() { return s_instance; }

    // Stores the object as the instance and adds the global pointer's
    // reference. Called by the class's createInstance.
    static T* setInstance(T* object)
    {
        if (object)
            object->addRef();
        T* old = s_instance;
        s_instance = object;
        if (old)
            old->release();
        return object;
    }

    // Clears the global pointer and drops its reference (tear-down).
    static void releaseInstance()
    {
        T* old = s_instance;
        s_instance = nullptr;
        if (old)
            old->release();
    }

private:
    static inline T* s_instance = nullptr;
};

} // namespace Kb2
