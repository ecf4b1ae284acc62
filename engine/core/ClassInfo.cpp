/*
 * Builds a class record and answers whether one record is, or descends from, another, comparing
 * records by address only.
 */
#include "engine/core/ClassInfo.h"

namespace Kb2 {

ClassInfo::ClassInfo(const char* className, std::initializer_list<const ClassInfo*> baseRecords)
    : name(className), bases(nullptr), m_baseStorage(baseRecords)
{
    // The trailing null ends the walk over the bases. `bases` points into this vector, which is
    // never changed afterwards and cannot be copied.
    m_baseStorage.push_back(nullptr);
    bases = m_baseStorage.data();
}

bool ClassInfo::isKindOf(const ClassInfo* target) const
{
    return Kb2::isKindOf(this, target);
}

bool isKindOf(const ClassInfo* record, const ClassInfo* target)
{
    if (!record)
        return false;
    if (record == target)
        return true;
    for (const ClassInfo* const* base = record->bases; base && *base; ++base) {
        if (isKindOf(*base, target))
            return true;
    }
    return false;
}

} // namespace Kb2
