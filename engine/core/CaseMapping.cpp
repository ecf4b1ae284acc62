/*
 * Looks a code point up by binary search in the sorted lower-case table and returns its full
 * lower-case form as UTF-8.
 */
#include "engine/core/CaseMapping.h"

#include "engine/core/UTF8String.h"

namespace Kb2 {

namespace {

int32_t recordCount()
{
    // Counted once, on first use.
    static const int32_t count = [] {
        int32_t n = 0;
        // Counts the records up to the end marker; this count bounds the search.
        while (g_lowerCaseTable[n].upper != 0)
            ++n;
        return n;
    }();
    return count;
}

} // namespace

std::string toLowerCase(uint32_t codePoint)
{
    if (codePoint == 0)
        return std::string();
    int32_t low = 0;
    int32_t high = recordCount() - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        const LowerCaseRecord& record = g_lowerCaseTable[middle];
        if (record.upper == codePoint) {
            std::string out;
            // Takes at most three code points and stops at the first 0, so a record whose lower
            // part is {x, y, 0} yields two encoded characters.
            for (int i = 0; i < 3 && record.lower[i] != 0; ++i)
                out += UTF8String::fromCodePoint(record.lower[i]);
            return out;
        }
        if (record.upper < codePoint)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return UTF8String::fromCodePoint(codePoint);
}

} // namespace Kb2
