// The local high-score tables, kept in one scrambled property file in the
// save folder ("players/scores.xml"), and the queue of online score
// requests, which the manager's per-frame task starts one at a time, ends
// when they run past their time limit and spaces after a submission.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/app/HighScoreTable.h"
#include "engine/app/OnlineHighscoreRange.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iTask.h"

namespace Kb2 {

class AbstractProperty;
class HighScoreEntry;
class OnlineHighscoreInfo;
class OnlineHighscoreSubmit;
class OnlineHighscoreTask;
class PropertyNode;

class HighScoreManager : public iTask, public iInstance<HighScoreManager> {
    KB2_CLASS_RECORD(HighScoreManager)

public:
    typedef std::unordered_map<std::string, SmartPtr<HighScoreTable>> TableMap;

    // The pause after a finished submission before the next request.
    static constexpr int32_t SUBMIT_PAUSE = 8000;

    // The "highscoremanager" command's creator: the manager of the version
    // (the "HIGHSCORES_VERSION" text when empty) becomes the instance and
    // loads the score file.
    static HighScoreManager* create(const std::string& version);

    // No tables; a uid drawn from 0 to 2147483646 by the application's
    // random generator (a generator of its own when there is none).
    explicit HighScoreManager(const std::string& version);
    ~HighScoreManager() override;

    // The slot of the named table, made empty for a new name: the caller
    // stores a new table there. Empty slots are never saved.
    SmartPtr<HighScoreTable>& getTable(const std::string& name);
    // Reads the score file; a file of this version gives the tables and the
    // uid. A file that was read is written again at once, in this version.
    // False when there is no readable file. A file that is there but cannot
    // be read, and one of another version or without score tables (whose
    // tables are not read), is set aside first (see
    // PropertyStore::keepDamaged, which tells the user) and, when that
    // fails, never written over. A named pipe, a folder, ... in the file's
    // place is told of (PropertyStore::leaveNotAFile), never read, moved
    // or written over.
    bool load();
    // Writes the score file (not over one left in place that could not be
    // read). A failure is shown to the user, with the file, the reason and
    // what lets the game save it again (PropertyStore::saveFailureMessage),
    // unless one was shown since the last save that succeeded.
    bool save();
    std::string getScoreFilePath() const;

    // Queue a request; the caller keeps the returned reference and polls it.
    SmartPtr<OnlineHighscoreInfo> requestInfo(int32_t mode);
    SmartPtr<OnlineHighscoreRange> requestRange(int32_t mode, int32_t start);
    // Null for a null entry.
    SmartPtr<OnlineHighscoreSubmit> submitScore(int32_t mode, HighScoreEntry* entry);

    // Runs the request queue.
    void tick(int milliseconds) override;

    const std::string& getVersion() const { return m_version; }
    int32_t getUid() const { return m_uid; }
    const TableMap& getTables() const { return m_tables; }
    int32_t getPause() const { return m_pause; }
    const KbVector<SmartPtr<OnlineHighscoreTask>>& getPending() const { return m_pending; }
    // How range requests make the entries of a reply: the game's entry
    // class sets its own; the engine's entries otherwise.
    void setEntryFactory(OnlineHighscoreRange::EntryFactory factory) { m_entryFactory = factory; }

private:
    void readTables(PropertyNode* node);
    // Moves the score file on disk that is not read out of the way
    // (PropertyStore::keepDamaged, which tells the user why); when it cannot
    // be moved, it is kept from being written over, and saves say why.
    void setAside(const std::string& diskPath, const std::string& reason);

    std::string m_version;
    TableMap m_tables;
    int32_t m_uid;
    int32_t m_pause;
    KbVector<SmartPtr<OnlineHighscoreTask>> m_pending;
    OnlineHighscoreRange::EntryFactory m_entryFactory;
    // The score file on disk could not be read and could not be set aside
    // (or is not a file); what the user was told of it.
    bool m_fileKept;
    std::string m_keptReason;
    // The user has been told of a failed save.
    bool m_saveFailureTold;
};

} // namespace Kb2
