// A named table of score entries, best first, with an optional capacity and
// the index at which the last entry went in.
#pragma once

#include <cstdint>

#include "engine/app/HighScoreEntry.h"
#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class HighScoreTable : public BaseObject {
    KB2_CLASS_RECORD(HighScoreTable)

public:
    typedef KbVector<SmartPtr<HighScoreEntry>> EntryList;

    // An empty table; a capacity of 0 or less means no limit.
    explicit HighScoreTable(int32_t maxEntries = 0);
    // A table read from its node ("maxentries", "lastscore", "entries");
    // the values it lacks read as -1. Entries are kept in file order.
    explicit HighScoreTable(AbstractProperty* node);
    ~HighScoreTable() override;

    // Puts the entry above the first entry it compares at or above; returns
    // its index, or -1 when it stands below a full table (it is dropped).
    int32_t addEntry(const SmartPtr<HighScoreEntry>& entry);
    // Writes "maxentries", "lastscore" and, when there are entries, the
    // vector "entries".
    virtual void save(PropertyNode* node);

    const EntryList& getEntries() const { return m_entries; }
    int32_t getLastScore() const { return m_lastScore; }
    void setLastScore(int32_t index) { m_lastScore = index; }
    int32_t getMaxEntries() const { return m_maxEntries; }
    void setMaxEntries(int32_t maxEntries) { m_maxEntries = maxEntries; }

private:
    EntryList m_entries;
    int32_t m_lastScore;
    int32_t m_maxEntries;
};

} // namespace Kb2
