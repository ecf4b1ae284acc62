// Owning pointer to a reference-counted object: holds one reference while it
// points at an object. The new object gets its reference before the old one
// is released, so assigning the object already held is safe.
#pragma once

#include <cstddef>
#include <utility>

namespace Kb2 {

template <class T>
class SmartPtr {
public:
    SmartPtr() : m_object(nullptr) {}
    SmartPtr(std::nullptr_t) : m_object(nullptr) {}
    SmartPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->addRef();
    }
    // Delegates to the raw-pointer constructor, so the copy takes its own reference.
    SmartPtr(const SmartPtr& other) : SmartPtr(other.m_object) {}
    // Converting copy: compiles only where U* converts implicitly to T*.
    template <class U>
    SmartPtr(const SmartPtr<U>& other) : SmartPtr(other.get())
    {
    }
    // Takes over the source's reference without touching the count and leaves the source null.
    SmartPtr(SmartPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }

    virtual ~SmartPtr()
    {
        if (m_object)
            m_object->release();
    }

    // The pointer gains one reference here; any reference the caller already holds is still the
    // caller's to release.
    SmartPtr& operator=(T* object)
    {
        if (object)
            object->addRef();
        T* old = m_object;
        m_object = object;
        if (old)
            old->release();
        return *this;
    }

    SmartPtr& operator=(const SmartPtr& other)
    {
        // Skips the count round trip when both already point at the same object.
        if (other.m_object != m_object)
            *this = other.m_object;
        return *this;
    }

    template <class U>
    SmartPtr& operator=(const SmartPtr<U>& other)
    {
        return *this = other.get();
    }

    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        // A self-move does nothing; otherwise the held reference moves across, and the old object
        // is released only after both fields are updated.
        if (this != &other) {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            if (old)
                old->release();
        }
        return *this;
    }

    SmartPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Clears the field before releasing, so code run by the release already sees this pointer as
    // null.
    void reset()
    {
        T* old = m_object;
        m_object = nullptr;
        if (old)
            old->release();
    }

    T* get() const { return m_object; }
    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Compares addresses only, so pointers to different but related types can be compared.
    template <class U>
    bool operator==(const SmartPtr<U>& other) const { return m_object == other.get(); }
    template <class U>
    bool operator!=(const SmartPtr<U>& other) const { return m_object != other.get(); }
    bool operator==(const T* object) const { return m_object == object; }
    bool operator!=(const T* object) const { return m_object != object; }
    bool operator==(std::nullptr_t) const { return m_object == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_object != nullptr; }

private:
    T* m_object;
};

} // namespace Kb2
