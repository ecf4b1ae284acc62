/*
 * Builds one fixed 256-byte permutation and XORs data with it by position, leaving each byte's top
 * bit as it was. The table comes from a 48-bit linear congruential generator, whose states supply
 * a 256-byte key, and a key-driven shuffle of the identity permutation. Because XOR undoes itself,
 * the same pass both scrambles and descrambles.
 */
#include "engine/core/Scrambling.h"

namespace Kb2 {

namespace {

// 48-bit linear congruential generator; its seed is two constants combined.
const uint64_t SEED_A = 0x4B62A91C37E5ULL;
const uint64_t SEED_B = 0x1D0F5A3C9B27ULL;
const uint64_t MULTIPLIER = 0x5DEECE66DULL;
const uint64_t INCREMENT = 0xBULL;
const uint64_t MASK_48 = (1ULL << 48) - 1;

struct Table {
    uint8_t bytes[256];

    Table()
    {
        uint64_t state = (SEED_A ^ SEED_B) & MASK_48;
        uint8_t key[256];
        for (int i = 0; i < 256; i += 4) {
            state = (state * MULTIPLIER + INCREMENT) & MASK_48;
            // Bits 16 to 47 of the state give four key bytes, lowest first.
            uint32_t word = static_cast<uint32_t>(state >> 16);
            key[i] = static_cast<uint8_t>(word);
            key[i + 1] = static_cast<uint8_t>(word >> 8);
            key[i + 2] = static_cast<uint8_t>(word >> 16);
            key[i + 3] = static_cast<uint8_t>(word >> 24);
        }
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i);
        unsigned j = 0;
        for (int i = 0; i < 256; ++i) {
            j = (j + bytes[i] + key[i]) & 0xFF;
            uint8_t swap = bytes[i];
            bytes[i] = bytes[j];
            bytes[j] = swap;
        }
    }
};

} // namespace

const uint8_t* getScramblingTable()
{
    // A function-local static, so the table is built on the first call only.
    static const Table table;
    return table.bytes;
}

void descrambleBuffer(void* data, std::size_t size)
{
    const uint8_t* table = getScramblingTable();
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] ^= table[i & 0xFF] & 0x7F;
}

} // namespace Kb2
