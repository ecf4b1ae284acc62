// The engine's growable array: a contiguous block of elements with a count
// and a capacity. When it must grow, the capacity becomes at least 16 and then
// doubles until the new count fits. Elements are moved into a new block by
// move-construction (never by copying raw bytes), so std::string and other
// self-referencing types are safe to keep here.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
class KbVector {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    KbVector() : m_data(nullptr), m_count(0), m_capacity(0) {}

    KbVector(const KbVector& other) : m_data(nullptr), m_count(0), m_capacity(0) { assign(other); }

    KbVector(KbVector&& other) noexcept
        : m_data(other.m_data), m_count(other.m_count), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
    }

    virtual ~KbVector()
    {
        destroyRange(m_data, m_data + m_count);
        freeBlock(m_data, m_capacity);
    }

    KbVector& operator=(const KbVector& other)
    {
        assign(other);
        return *this;
    }

    KbVector& operator=(KbVector&& other) noexcept
    {
        if (this != &other) {
            destroyRange(m_data, m_data + m_count);
            freeBlock(m_data, m_capacity);
            m_data = other.m_data;
            m_count = other.m_count;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_count = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    // Grows the block by the growth rule when n exceeds the capacity.
    void reserve(int32_t n)
    {
        if (n > m_capacity)
            changeBlock(grownCapacity(n));
    }

    // Appends a copy of the element and returns a pointer to it. The copy is
    // made first: the element may live inside this vector, whose block may move.
    T* pushBack(const T& element) { return pushBack(T(element)); }

    T* pushBack(T&& element)
    {
        if (m_count + 1 > m_capacity) {
            T moved(std::move(element));
            reserve(m_count + 1);
            ::new (static_cast<void*>(m_data + m_count)) T(std::move(moved));
        } else {
            ::new (static_cast<void*>(m_data + m_count)) T(std::move(element));
        }
        return m_data + m_count++;
    }

    // Removes [first, last), moves the tail down and returns the position after
    // the removed elements (which now holds the first element of the tail).
    T* erase(T* first, T* last)
    {
        assert(first >= m_data && first <= last && last <= m_data + m_count);
        if (first == last)
            return first;
        T* end = m_data + m_count;
        T* out = first;
        for (T* in = last; in != end; ++in, ++out)
            *out = std::move(*in);
        destroyRange(out, end);
        m_count -= static_cast<int32_t>(last - first);
        return first;
    }

    T* erase(T* position) { return erase(position, position + 1); }

    // Erases the first element equal to value; returns the position after it,
    // or the end position when there is none.
    T* remove(const T& value)
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_data[i] == value)
                return erase(m_data + i, m_data + i + 1);
        }
        return end();
    }

    bool contains(const T& value) const
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (m_data[i] == value)
                return true;
        }
        return false;
    }

    // Grows with default-constructed elements or destroys the surplus.
    void resize(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n == m_count)
            return;
        if (n > m_count) {
            reserve(n);
            for (int32_t i = m_count; i < n; ++i)
                ::new (static_cast<void*>(m_data + i)) T();
        } else {
            destroyRange(m_data + n, m_data + m_count);
        }
        m_count = n;
    }

    // Destroys every element; the block and its capacity are kept.
    void clear()
    {
        destroyRange(m_data, m_data + m_count);
        m_count = 0;
    }

    // Copies the other vector. A block that is too small is replaced by one of
    // exactly the other's count.
    void assign(const KbVector& other)
    {
        if (this == &other)
            return;
        clear();
        if (m_capacity < other.m_count) {
            freeBlock(m_data, m_capacity);
            m_data = allocateBlock(other.m_count);
            m_capacity = other.m_count;
        }
        for (int32_t i = 0; i < other.m_count; ++i)
            ::new (static_cast<void*>(m_data + i)) T(other.m_data[i]);
        m_count = other.m_count;
    }

    T& operator[](int32_t index)
    {
        assert(index >= 0 && index < m_count);
        return m_data[index];
    }

    const T& operator[](int32_t index) const
    {
        assert(index >= 0 && index < m_count);
        return m_data[index];
    }

    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_count - 1]; }
    const T& back() const { return (*this)[m_count - 1]; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    int32_t size() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

private:
    int32_t grownCapacity(int32_t needed) const
    {
        int32_t c = m_capacity;
        if (c < 16)
            c = 16;
        while (c < needed)
            c *= 2;
        return c;
    }

    void changeBlock(int32_t newCapacity)
    {
        T* block = allocateBlock(newCapacity);
        for (int32_t i = 0; i < m_count; ++i) {
            ::new (static_cast<void*>(block + i)) T(std::move_if_noexcept(m_data[i]));
            m_data[i].~T();
        }
        freeBlock(m_data, m_capacity);
        m_data = block;
        m_capacity = newCapacity;
    }

    static T* allocateBlock(int32_t n)
    {
        std::allocator<T> allocator;
        return allocator.allocate(static_cast<std::size_t>(n));
    }

    static void freeBlock(T* block, int32_t n)
    {
        if (block) {
            std::allocator<T> allocator;
            allocator.deallocate(block, static_cast<std::size_t>(n));
        }
    }

    static void destroyRange(T* first, T* last)
    {
        if (!std::is_trivially_destructible<T>::value) {
            for (T* p = first; p != last; ++p)
                p->~T();
        }
    }

    T* m_data;
    int32_t m_count;
    int32_t m_capacity;
};
