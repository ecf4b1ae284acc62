// A reference-counted byte block that file loading fills, with room for a
// second block. Both blocks belong to the buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

template <class Byte>
class MemoryBuffer_t : public BaseObject {
    KB2_CLASS_RECORD(MemoryBuffer_t)

public:
    MemoryBuffer_t() : m_data(nullptr), m_size(0), m_data2(nullptr), m_size2(0) {}
    ~MemoryBuffer_t() override { freeBlocks(); }

    MemoryBuffer_t(const MemoryBuffer_t&) = delete;
    MemoryBuffer_t& operator=(const MemoryBuffer_t&) = delete;

    // Frees both blocks and allocates a fresh data block of size bytes
    // (contents undefined). False when the memory cannot be had; the buffer
    // is then empty.
    bool allocate(uint32_t size)
    {
        freeBlocks();
        if (size == 0)
            return true;
        m_data = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(size) * sizeof(Byte)));
        if (!m_data)
            return false;
        m_size = size;
        return true;
    }

    // Exchanges the contents of two buffers (their reference counts stay).
    void swap(MemoryBuffer_t& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_data2, other.m_data2);
        std::swap(m_size2, other.m_size2);
    }

    Byte* data() { return m_data; }
    const Byte* data() const { return m_data; }
    uint32_t size() const { return m_size; }

    Byte* secondData() { return m_data2; }
    const Byte* secondData() const { return m_data2; }
    uint32_t secondSize() const { return m_size2; }

private:
    void freeBlocks()
    {
        std::free(m_data);
        std::free(m_data2);
        m_data = nullptr;
        m_data2 = nullptr;
        m_size = 0;
        m_size2 = 0;
    }

    Byte* m_data;
    uint32_t m_size;
    Byte* m_data2;
    uint32_t m_size2;
};

} // namespace Kb2
