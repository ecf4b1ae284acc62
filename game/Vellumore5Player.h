// The game's player profile: the engine's named player and everything the
// game remembers of one player's progress. The players list holds its name
// (typed "Vellumore5Player", the object factory's name of the class); the
// player's own file holds the progress record, a "player" node typed
// "Vellumore5Player" whose children are, in order:
//
//   "name"; untyped "CURRENT_CONTAINER", "CURRENT_ROUND", "PREVIOUS_ROUND",
//   "BLITZ_ONLINE" (0/1); the vectors of "Integer" values named "int"
//   "BlitzTimes" (12), "OpenedContainer" (16), "CamerasFound" (24),
//   "CollectablesFound" (12), "ExplodablesFound" (36), "TrophiesFound" (12),
//   "HintsFound" (48); node "NumHints"; 60 nodes "Locale_<L>:Round_<R>" with
//   "GroupIDByRqst_1".."15"; 12 "ScoreByLocation_<L>" and 12
//   "ScoreByLocat_<L>" with "Location_<L>_Round_<R>"; "bonusroundcompleted"
//   ("brc_1".."17"); "seentrophy" ("seentrophy_1".."12"); "seentutorial"
//   ("seentutorial_1".."11"); 12 "LocationUniqueFound_<L>" ("VectorSize_<L>",
//   "VElement_0".."n-1"); 12 "ThermsByLocation_<L>" ("thermfound_1", "_2").
//
// Numbering: locations are 1 to 16 in every call (the container codes); the
// per-location tables hold the 12 story locations, so the accessors below
// answer false, 0 or -1 and change nothing for a location outside 1 to 12
// (1 to 16 for the opened containers). Rounds are 1 to 5, requests 1 to 15.
// The bonus-round flags belong to containers 1 to 16, the flag of container c
// at entry c - 1 (saved as "brc_" c); the seventeenth says the whole story is
// completed. Read and write them through bonusRoundCompleted and
// setBonusRoundCompleted only.
// Tutorial flags are numbered from 0 (0 to 10); flag k is stored as
// "seentutorial_" k + 1. The arrays themselves are 0-based.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/AbstractPlayer.h"
#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"

class Vellumore5Player : public Kb2::AbstractPlayer {
    KB2_DECLARE_CLASS_RECORD()

public:
    // The object factory's name of the class.
    static const char* const TYPE_NAME;

    static constexpr int LOCATIONS = 12;
    static constexpr int CONTAINERS = 16;
    static constexpr int ROUNDS = 5;
    static constexpr int REQUESTS = 15;
    static constexpr int TUTORIALS = 11;
    static constexpr int BONUS_ROUNDS = 17;
    static constexpr int TROPHIES = 12;
    static constexpr int32_t NO_TIME = 2147483647;
    static constexpr int32_t NO_GROUP = -1;
    static constexpr int32_t DEFAULT_HINTS = 3;
    // The containers whose bonus rounds close the story: winning the first
    // leads to the closing vignettes, the second is played from them. The
    // seventeenth flag is set once the story's last picture has been seen.
    static constexpr int CLOSING_CONTAINER = 15;
    static constexpr int LAST_CONTAINER = 16;
    static constexpr int STORY_COMPLETED = 17;
    // The most hints a record may hold (what the hint counter can show).
    static constexpr int32_t MOST_HINTS = 99;
    // A round's score: the requests served, at most all of them.
    static constexpr int32_t FULL_SCORE = REQUESTS;

    // Kinds of special finds for isSpecialFound.
    enum SpecialKind { SPECIAL_HINT = 0, SPECIAL_THERMOMETER = 1, SPECIAL_CAMERA = 2, SPECIAL_EXPLODABLE = 3,
                       SPECIAL_COLLECTABLE = 4 };

    // A new profile with the defaults.
    explicit Vellumore5Player(const Kb2::UTF8String& name);
    // The name, the defaults, then the progress record when the node holds
    // one (a players-list entry holds only the name).
    explicit Vellumore5Player(Kb2::AbstractProperty* node);
    ~Vellumore5Player() override;

    // The object factory's creator.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The players list's entry: "name", typed "Vellumore5Player".
    void save(Kb2::PropertyNode* node) override;
    // The player's file: the whole progress record (above).
    void saveData(Kb2::PropertyNode* node) override;
    void loadData(Kb2::PropertyNode* node) override;

    // Writes the record into the node (typed "Vellumore5Player").
    void writeRecord(Kb2::PropertyNode* node);
    // Reads the record: missing scalars and nested values read 0, missing
    // vectors keep the defaults, vector elements past the end read 0. Then
    // every number is brought into its range (keepInRange).
    void read(const Kb2::PropertyNode* node, const std::string& source = std::string());
    // Brings every number into its range: the container 1 to 16, the rounds
    // 1 to 5, the hints 0 to MOST_HINTS, the round scores 0 to FULL_SCORE,
    // group numbers -1 and up; a negative blitz time is no time. Each value
    // changed is written to the debug output with the source (the file the
    // record came from) and the field.
    void keepInRange(const std::string& source);
    // Every field back to the defaults of a new profile.
    void setDefaults();

    int countHintsFound() const;
    int countExplodablesFound() const;
    int countCollectablesFound() const;
    // Kind (SpecialKind), location 1-12, index 1-n (ignored for the
    // collectable); false for anything outside.
    bool isSpecialFound(int kind, int location, int index) const;
    // The latest round (1-5) of the location, among those up to its highest
    // scored one, whose requests used the group; -1 when none or when no
    // round of the location has a score.
    int roundOfGroup(int location, int group) const;

    // Checked access by the numbering above.
    bool seenTutorial(int flag) const;
    void setSeenTutorial(int flag, bool seen);
    bool isContainerOpened(int location) const;
    // The flag of container c (1 to 16) or of the completed story (17);
    // false, and nothing changed, for any other number.
    bool bonusRoundCompleted(int container) const;
    void setBonusRoundCompleted(int container, bool completed);
    int32_t roundScore(int location, int round) const;
    int32_t blitzTime(int location) const;
    static bool isStoryLocation(int location) { return location >= 1 && location <= LOCATIONS; }

    // The progress fields (0-based arrays; see the numbering above). The game
    // reads and writes them directly; they reach the disk when the player
    // manager saves.
    int32_t m_GroupIdByRequest[LOCATIONS][ROUNDS][REQUESTS];
    int32_t m_NumHints;
    int32_t m_CurrentContainer;
    int32_t m_CurrentRound;
    int32_t m_PreviousRound;
    // Not stored: 1 after every load.
    int32_t m_HubEntryState;
    bool m_BlitzOnline;
    bool m_SeenTutorial[TUTORIALS];
    bool m_OpenedContainer[CONTAINERS];
    int32_t m_BlitzTimes[LOCATIONS];
    int32_t m_RoundScore[LOCATIONS][ROUNDS];
    bool m_StarShown[LOCATIONS][ROUNDS];
    bool m_ThermometerFound[LOCATIONS][2];
    bool m_ExplodableFound[LOCATIONS][3];
    bool m_HintFound[LOCATIONS][4];
    bool m_CollectableFound[LOCATIONS];
    bool m_CameraFound[LOCATIONS][2];
    bool m_TrophyEarned[TROPHIES];
    bool m_TrophySeen[TROPHIES];
    KbVector<int32_t> m_UniqueFound[LOCATIONS];

private:
    // The flags of containers 1 to 16 and of the completed story, through
    // bonusRoundCompleted and setBonusRoundCompleted.
    bool m_BonusRoundCompleted[BONUS_ROUNDS];
};
