// The player profiles: the list of players with the current one, kept in
// the "players" folder of the save folder as one players list (every
// player's main record) and one file per player (the additional data). Both
// files are scrambled property files and carry the manager's version; a
// file of another version is kept aside like a damaged one. A failed save
// is told to the user once, with its reason and what lets the game save
// again (PropertyStore::saveFailureMessage), until a whole save succeeds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/core/iInstance.h"

namespace Kb2 {

class AbstractPlayer;
class AbstractProperty;
class PropertyNode;
class PropertyStore;

class PlayerManager : public BaseObject, public iInstance<PlayerManager> {
    KB2_CLASS_RECORD(PlayerManager)

public:
    typedef KbVector<SmartPtr<AbstractPlayer>> PlayerList;

    // The "playermanager" command's creator: a scrambling manager of the
    // version (the "PLAYERS_VERSION" text when empty) becomes the instance.
    static PlayerManager* create(const std::string& version);

    // No players, no current player, not scrambled.
    PlayerManager();
    ~PlayerManager() override;

    // Reads the players list and the current player's data. False when a
    // list exists but cannot be used: it is damaged or of another version
    // (then it is kept beside as "<file>.damaged", or "<file>.damaged2" and
    // so on, the user is told why, and it is not read). The players whose
    // own files of this version are in the folder are then listed again
    // (findPlayersInFolder; the box says so) and a new list is saved. First
    // the temporary files that saves killed in an earlier run left in the
    // players folder are removed. Entries of a list that make no player (of
    // a class this program does not have) are not lost: the list is copied
    // beside as by keepCopyOfDamaged before a save writes it without them,
    // and the user is told.
    bool load();
    // Appends the players of the list node ("playernames") and makes the
    // one named by "currentplayer" current, else the first. The names and
    // class names of the entries that make no player are kept for load,
    // which tells them in one box (the object factory shows none of its
    // own for them).
    virtual void readList(AbstractProperty* property);
    // Stores "version", "currentplayer" and "playernames" in the node.
    virtual void writeList(AbstractProperty* property);
    // Writes the players list, then the current player's file.
    bool save();

    // Reads the player's file into its loadData; false when there is none
    // of this version (a damaged one, or one of another version, is kept
    // beside as "<file>.damaged").
    bool loadPlayer(AbstractPlayer* player);
    // Writes the player's file when its saveData stores something.
    bool savePlayer(AbstractPlayer* player);

    // For a player whose saved file (named as on disk) was read with some of
    // its values damaged: copies the file as it is to the first free name of
    // "<file>.damaged", "<file>.damaged2", ..., before a save writes the
    // values read in their place, and tells the user; once a run for each
    // file. False when no copy could be made: the file is then never
    // written over.
    bool keepCopyOfDamaged(const std::string& diskPath, int32_t damagedValues);

    // Appends the player (current when the list was empty); returns it.
    AbstractPlayer* addPlayer(AbstractPlayer* player);
    // True when a player of that exact name is listed.
    bool hasPlayer(const UTF8String& name) const;
    // The first player of that name, or the end of the list.
    PlayerList::iterator findPlayer(const UTF8String& name);
    // Saves and unloads the current player, then makes the named one
    // current and loads its data. A name not listed changes nothing.
    void setCurrentPlayer(const UTF8String& name);
    // Removes the player with its file and save-game folder, then saves the
    // list. When it was current, the first remaining player becomes current.
    // A name not listed changes nothing.
    void deletePlayer(const UTF8String& name);

    const PlayerList& getPlayers() const { return m_players; }
    AbstractPlayer* getCurrentPlayer() const { return m_currentPlayer; }
    const std::string& getVersion() const { return m_version; }
    void setVersion(const std::string& version) { m_version = version; }
    bool isScrambled() const { return m_scrambled; }
    void setScrambled(bool scrambled) { m_scrambled = scrambled; }

    // The players folder (made when missing), the list file and a player's
    // file, as the store names them (without the scrambled suffix).
    std::string getPlayersFolder() const;
    std::string getListPath() const;
    std::string getPlayerPath(const UTF8String& name) const;
    // The player's save-game folder.
    std::string getSaveGamePath(const UTF8String& name) const;
    // The file-name form of a player name: its escaped form in plain ASCII
    // (bytes above 0x7F as "#XX" too), shortened and followed by a checksum
    // of the name when it is very long.
    static std::string fileNameOf(const UTF8String& name);

private:
    enum FileRead { FILE_MISSING, FILE_DAMAGED, FILE_NOT_A_FILE, FILE_KEPT, FILE_READ };

    uint32_t storeFlags() const;
    // After a list that could not be used: lists every player whose file in
    // the players folder is of this version, by the name it holds (or its
    // file name) and the class the old list gave it (or its file names);
    // the old list's current player, else the first, becomes current (its
    // data is not loaded yet). Files of other versions are left as they
    // are. Returns how many players were listed.
    int32_t findPlayersInFolder(PropertyNode* oldList);
    // Reads the file (named as the store names it) into the store:
    // FILE_MISSING, FILE_READ, FILE_DAMAGED with the XML parser's account
    // of the problem (for a file that holds no XML at all, that what it
    // holds is not `kind`, e.g. "a players list"), or FILE_NOT_A_FILE with
    // what is there instead (a named pipe, a folder, ...); the caller sets
    // the file aside. A file already left as it is in this run is
    // FILE_KEPT, and not read again.
    FileRead readFile(PropertyStore* store, const std::string& path, const char* kind, std::string& problem);
    // Moves the file on disk aside (FILE_DAMAGED), or remembers that it
    // could not be (FILE_KEPT); the user is told why. What is not a file
    // (read FILE_NOT_A_FILE) is never moved: it is told of and kept.
    FileRead setAside(const std::string& diskPath, const std::string& reason, FileRead read);
    // Saves the store unless its file is a damaged one left in place. A
    // failure is shown to the user unless one was shown since the last
    // whole save that succeeded.
    bool saveStore(PropertyStore* store);
    // The name the file has on disk.
    std::string onDisk(const std::string& path) const;
    // Copies the file as it is to the first free "<file>.damaged",
    // "<file>.damaged2", ..., once a run for each file, and tells the user
    // that it "<holds>; <outcome>" and where the copy is. The copy is
    // written whole under a temporary name before it takes its name
    // (kb2layer::writeToFreeName), so a copy cut short leaves no partial
    // one. False when no copy could be made (the box says why, also when
    // every name is taken): the file is then never written over.
    bool copyBeside(const std::string& diskPath, const std::string& holds, const std::string& outcome);
    // Copies the list beside, once, after readList left entries out.
    bool keepCopyOfLeftOut(const std::string& diskPath);

    PlayerList m_players;
    std::string m_version;
    std::string m_playersFolderName;
    std::string m_saveGamesFolderName;
    AbstractPlayer* m_currentPlayer;
    bool m_scrambled;
    // A file on disk left as it is (a damaged one that could not be set
    // aside, one that could not be copied aside, what is not a file): what
    // its saves say on the debug output, and whether it could not be read
    // (then it is not read again in this run).
    struct KeptFile {
        std::string said;
        bool unread;
    };
    // Never written over.
    std::map<std::string, KeptFile> m_keptFiles;
    // Files copied aside by copyBeside in this run.
    std::set<std::string> m_copiedFiles;
    // The entries the last readList made no player of, in list order.
    struct LeftOut {
        std::string name; // the entry's "name", "" when it has none
        std::string kind; // its class name
    };
    std::vector<LeftOut> m_leftOut;
    // The user has been told of a failed save.
    bool m_saveFailureTold;
};

} // namespace Kb2
