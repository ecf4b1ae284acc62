// Scrambled data files: a position-dependent XOR with a fixed 256-entry table
// that never touches a byte's top bit. Obfuscation only: no secrecy and no
// integrity. The table's seed and generator constants are fixed for good,
// since shipped data and saved profiles depend on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kb2 {

// The 256-byte table, built on first use.
const uint8_t* getScramblingTable();

// Scrambles or descrambles (the operation is its own inverse) in place.
void descrambleBuffer(void* data, std::size_t size);

} // namespace Kb2
