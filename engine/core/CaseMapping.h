// Mapping a character to its lower-case form (full mappings: one character
// may become several), as used when key strokes are compared.
#pragma once

#include <cstdint>
#include <string>

namespace Kb2 {

struct LowerCaseRecord {
    uint32_t upper;
    uint32_t lower[4]; // one to three code points, then 0
};

// The table, sorted by `upper` and ended by a record whose `upper` is 0.
extern const LowerCaseRecord g_lowerCaseTable[];

// The UTF-8 bytes of the lower-case form of a code point: empty for 0; its
// own encoding when it has no lower-case form.
std::string toLowerCase(uint32_t codePoint);

} // namespace Kb2
