// Fetches a stretch of an online table: 12 entries from a start place. The
// reply holds the entries between "<highscores>" and "</highscores>"; each
// becomes an entry through the entry factory, stored under its place.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/app/HighScoreEntry.h"
#include "engine/app/OnlineHighscoreTask.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

class PropertyNode;

class OnlineHighscoreRange : public OnlineHighscoreTask {
    KB2_CLASS_RECORD(OnlineHighscoreRange)

public:
    // Makes the entry of one element of a reply; null when it cannot.
    typedef HighScoreEntry* (*EntryFactory)(PropertyNode* node);
    typedef std::unordered_map<int32_t, SmartPtr<HighScoreEntry>> Results;

    static constexpr int32_t ENTRY_COUNT = 12;

    // "action" "range", "start" and "count" 12. A null factory makes
    // engine entries.
    OnlineHighscoreRange(int32_t mode, const std::string& baseAddress, int32_t start, EntryFactory factory);
    ~OnlineHighscoreRange() override;

    int32_t perform() override;

    int32_t getStart() const { return m_start; }
    // Copies of the results, taken under the task's mutex.
    Results getResults() const;
    SmartPtr<HighScoreEntry> getResult(int32_t place) const;

private:
    int32_t m_start;
    EntryFactory m_factory;
    Results m_results;
};

} // namespace Kb2
