/*
 * Writes one player's progress into a property tree and reads it back, and answers bounded
 * questions about it. writeRecord builds the nodes under fixed names, and read looks up the same
 * names. read goes through RecordNumbers, which counts each damaged number and reports it to the
 * debug output, then clamps the fields with keepInRange. When anything was damaged and the source
 * is known, read asks the player manager to keep a copy of the file. The node constructor and
 * loadData both call setDefaults before reading, so values the tree lacks keep their defaults. The
 * accessors turn 1-based location and round numbers into 0-based array entries.
 */
#include "game/Vellumore5Player.h"

#include <string>

#include "engine/app/PlayerManager.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"

KB2_DEFINE_CLASS_RECORD(Vellumore5Player, "Vellumore5Player", &Kb2::AbstractPlayer::classInfo())

const char* const Vellumore5Player::TYPE_NAME = "Vellumore5Player";

namespace {

// For example, numbered("Locale_", 3) gives "Locale_3". writeRecord and read both build every key
// with this, so the two key spellings must stay matched.
std::string numbered(const char* prefix, int n)
{
    return prefix + Kb2::intToString(n);
}

// The numbers of one record as they are read: each is checked, and a text
// that is not a whole number that fits (damaged in the file) leaves the
// field as it is, with one line to the debug output naming the file and the
// field. A missing or empty value reads 0.
class RecordNumbers {
public:
    // The source is the file name quoted in each message. The damaged count lets read decide
    // whether the player manager should keep a copy of the file.
    explicit RecordNumbers(const std::string& source) : m_source(source), m_damaged(0) {}

    // False when the value was damaged; `instead` then says what the reader
    // does in its place (by default the field's value is used).
    bool read(const Kb2::AbstractProperty* value, int32_t& field, const std::string& label,
              const char* instead = nullptr)
    {
        // The value is taken as text first, so a damaged entry can be told apart from a valid
        // number before the field is touched.
        const std::string text = Kb2::asString(const_cast<Kb2::AbstractProperty*>(value));
        // Empty text is not counted as damaged; it simply sets 0.
        if (text.empty()) {
            field = 0;
            return true;
        }
        int32_t number = 0;
        // Only a whole number that fits int32 passes. "42" gives 42, while "4x" or "3000000000"
        // fail and leave the field unchanged.
        if (Kb2::stringToIntChecked(text, number)) {
            field = number;
            return true;
        }
        ++m_damaged;
        // By default the message names the value kept, for example "7 is used" when the field
        // already held 7.
        const std::string what = instead ? std::string(instead) : Kb2::intToString(field) + " is used";
        Kb2::debugPrintf("The saved player '%s' holds '%s' in %s, which is not a whole number from %d to %d; %s.\n",
                         m_source.c_str(), Kb2::printableExcerpt(text).c_str(), label.c_str(), static_cast<int>(INT32_MIN),
                         static_cast<int>(INT32_MAX), what.c_str());
        return false;
    }
    bool read(const Kb2::PropertyNode* node, const std::string& name, int32_t& field, const std::string& label,
              const char* instead = nullptr)
    {
        return read(node->getProperty(name), field, label, instead);
    }
    bool read(const Kb2::PropertyNode* node, const std::string& name, int32_t& field)
    {
        return read(node->getProperty(name), field, name);
    }
    // A flag stored as a number: set when it is not 0.
    void readFlag(const Kb2::PropertyNode* node, const std::string& name, bool& flag, const std::string& label)
    {
        // Seeding the number from the current flag means a damaged value keeps the old flag. Any
        // stored number other than 0, such as 2, sets the flag.
        int32_t number = flag ? 1 : 0;
        read(node->getProperty(name), number, label);
        flag = number != 0;
    }

    // How many values were damaged.
    int damaged() const { return m_damaged; }

private:
    std::string m_source;
    int m_damaged;
};

// Every scalar of the record is written through this helper, with the constructor's third argument
// true. Vector elements are written with false instead.
Kb2::PropertyValue* untyped(const std::string& name, int32_t value)
{
    return new Kb2::PropertyValue(name, value, true);
}

// A vector of "Integer" values named "int".
template <typename T>
void writeVector(Kb2::PropertyNode* node, const char* name, const T* values, int count)
{
    Kb2::PropertyVector* vector = new Kb2::PropertyVector(name);
    node->setProperty(vector);
    // Each element is cast to int32_t, so the bool arrays are written as 0 and 1.
    for (int i = 0; i < count; ++i)
        vector->add(new Kb2::PropertyValue("int", static_cast<int32_t>(values[i]), false));
}

// Element i of the named vector (0 past its end; a damaged one keeps what it
// holds); false when the node has no such child, the values then keep what
// they hold.
bool readVector(RecordNumbers& numbers, const Kb2::PropertyNode* node, const char* name, int32_t* values, int count)
{
    // When the vector is absent the values are not touched, and the caller sees false.
    if (!node->hasChild(name))
        return false;
    const Kb2::PropertyVector* vector = node->getVector(name);
    for (int i = 0; i < count; ++i) {
        // A shorter stored vector fills the rest with 0. A 10-entry "BlitzTimes" makes times 11
        // and 12 read 0, which keepInRange then accepts. Extra stored elements are ignored. Damage
        // labels are 1-based, for example "BlitzTimes 3" for i = 2.
        if (i < vector->size())
            numbers.read(vector->at(i).get(), values[i], std::string(name) + " " + Kb2::intToString(i + 1));
        else
            values[i] = 0;
    }
    return true;
}

// Flags from a vector: set when the stored integer is 1, or when it is not 0
// for the vectors that say so.
void readFlagVector(RecordNumbers& numbers, const Kb2::PropertyNode* node, const char* name, bool* flags, int count,
                    bool nonZero)
{
    // The buffer holds 64 entries. The largest count passed here is 48 (HintsFound), so any new
    // count must not exceed 64.
    int32_t values[64];
    // Seeded from the current flags so that a damaged element keeps its flag.
    for (int i = 0; i < count; ++i)
        values[i] = flags[i] ? 1 : 0;
    // A missing vector leaves every flag as it was.
    if (!readVector(numbers, node, name, values, count))
        return;
    // With nonZero false, only exactly 1 sets the flag. A stored 2 reads false for
    // "OpenedContainer" but true for "CamerasFound".
    for (int i = 0; i < count; ++i)
        flags[i] = nonZero ? values[i] != 0 : values[i] == 1;
}

// Brings the value into [low, high] (a value below low becomes `below`),
// telling the debug output which field of which file was out of range.
void keep(int32_t& value, int32_t low, int32_t high, int32_t below, const std::string& source,
          const std::string& field)
{
    // Values already inside the range are not reported.
    if (value >= low && value <= high)
        return;
    // A value above the range becomes `high`. A value below it becomes `below`, which may differ
    // from `low`: a blitz time of -5 becomes NO_TIME, not 0.
    const int32_t kept = value < low ? below : high;
    Kb2::debugPrintf("The saved player '%s' holds %d in %s, outside %d to %d; %d is used.\n", source.c_str(),
                     static_cast<int>(value), field.c_str(), static_cast<int>(low), static_cast<int>(high),
                     static_cast<int>(kept));
    value = kept;
}

template <typename T>
int countSet(const T* flags, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += flags[i] ? 1 : 0;
    return n;
}

} // namespace

Vellumore5Player::Vellumore5Player(const Kb2::UTF8String& name) : Kb2::AbstractPlayer(name)
{
    setDefaults();
}

Vellumore5Player::Vellumore5Player(Kb2::AbstractProperty* node) : Kb2::AbstractPlayer(node)
{
    setDefaults();
    const Kb2::PropertyNode* values = Kb2::asNode(node);
    // Only a node holding the progress record is read. A players-list entry carries just the name
    // and keeps the defaults.
    if (values->hasChild("CURRENT_CONTAINER")) {
        Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
        // The source named in messages is the players list's path, with ".!" appended when the
        // manager scrambles its files, or "(memory)" when there is no manager.
        read(values, players ? players->getListPath() + (players->isScrambled() ? ".!" : "") : "(memory)");
    }
}

Vellumore5Player::~Vellumore5Player() = default;

Kb2::BaseObject* Vellumore5Player::create(Kb2::AbstractProperty* description)
{
    return new Vellumore5Player(description);
}

void Vellumore5Player::setDefaults()
{
    // All 900 request slots start as NO_GROUP (-1).
    for (auto& location : m_GroupIdByRequest)
        for (auto& round : location)
            for (int32_t& group : round)
                group = NO_GROUP;
    m_NumHints = DEFAULT_HINTS;
    m_CurrentContainer = 1;
    m_CurrentRound = 1;
    m_PreviousRound = 1;
    // Not stored in the record; read sets it back to 1 as well.
    m_HubEntryState = 1;
    m_BlitzOnline = false;
    for (bool& flag : m_SeenTutorial)
        flag = false;
    for (bool& flag : m_OpenedContainer)
        flag = false;
    for (int32_t& time : m_BlitzTimes)
        time = NO_TIME;
    for (int l = 0; l < LOCATIONS; ++l) {
        for (int r = 0; r < ROUNDS; ++r) {
            m_RoundScore[l][r] = 0;
            m_StarShown[l][r] = false;
        }
        m_ThermometerFound[l][0] = m_ThermometerFound[l][1] = false;
        m_CameraFound[l][0] = m_CameraFound[l][1] = false;
        for (bool& flag : m_ExplodableFound[l])
            flag = false;
        for (bool& flag : m_HintFound[l])
            flag = false;
        m_CollectableFound[l] = false;
        m_UniqueFound[l].clear();
    }
    for (bool& flag : m_BonusRoundCompleted)
        flag = false;
    for (int t = 0; t < TROPHIES; ++t)
        m_TrophyEarned[t] = m_TrophySeen[t] = false;
}

void Vellumore5Player::save(Kb2::PropertyNode* node)
{
    Kb2::AbstractPlayer::save(node);
    Kb2::setNodeTypeName(node, TYPE_NAME);
}

void Vellumore5Player::saveData(Kb2::PropertyNode* node)
{
    writeRecord(node);
}

void Vellumore5Player::loadData(Kb2::PropertyNode* node)
{
    // Resetting first means a vector missing from this record cannot keep values left by a record
    // read earlier.
    setDefaults();
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    std::string source = "(memory)";
    // The player's own file, so a copy of a damaged record is kept beside that file.
    if (players)
        source = players->getPlayerPath(getName()) + (players->isScrambled() ? ".!" : "");
    read(Kb2::asNode(node), source);
}

void Vellumore5Player::writeRecord(Kb2::PropertyNode* node)
{
    // Nothing is written into a null node or into DUMMY_NODE.
    if (!node || node == Kb2::DUMMY_NODE)
        return;
    // Writes the same name entry and type that save writes for the players list, then the progress
    // below it.
    Kb2::AbstractPlayer::save(node);
    Kb2::setNodeTypeName(node, TYPE_NAME);
    node->setProperty(untyped("CURRENT_CONTAINER", m_CurrentContainer));
    node->setProperty(untyped("CURRENT_ROUND", m_CurrentRound));
    node->setProperty(untyped("PREVIOUS_ROUND", m_PreviousRound));
    // Stored as 1 or 0; read accepts only exactly 1 as online.
    node->setProperty(untyped("BLITZ_ONLINE", m_BlitzOnline ? 1 : 0));

    writeVector(node, "BlitzTimes", m_BlitzTimes, LOCATIONS);
    writeVector(node, "OpenedContainer", m_OpenedContainer, CONTAINERS);
    // Two-dimensional arrays are written flattened row by row at index location * 2 + camera (both
    // 0-based). The second camera of location 3 is element 5.
    writeVector(node, "CamerasFound", &m_CameraFound[0][0], LOCATIONS * 2);
    writeVector(node, "CollectablesFound", m_CollectableFound, LOCATIONS);
    writeVector(node, "ExplodablesFound", &m_ExplodableFound[0][0], LOCATIONS * 3);
    writeVector(node, "TrophiesFound", m_TrophyEarned, TROPHIES);
    writeVector(node, "HintsFound", &m_HintFound[0][0], LOCATIONS * 4);

    // NumHints sits in a nested node of the same name, which read looks up with
    // getNode("NumHints").
    Kb2::PropertyNode* hints = new Kb2::PropertyNode("NumHints", "NumHints");
    hints->setProperty(untyped("NumHints", m_NumHints));
    node->setProperty(hints);

    for (int l = 1; l <= LOCATIONS; ++l) {
        for (int r = 1; r <= ROUNDS; ++r) {
            // Names are 1-based. "Locale_2:Round_3" holds the groups of m_GroupIdByRequest[1][2].
            Kb2::PropertyNode* groups =
                new Kb2::PropertyNode(numbered("Locale_", l) + numbered(":Round_", r), "ItemIDsByRequest");
            for (int k = 1; k <= REQUESTS; ++k)
                groups->setProperty(untyped(numbered("GroupIDByRqst_", k), m_GroupIdByRequest[l - 1][r - 1][k - 1]));
            node->setProperty(groups);
        }
    }
    for (int l = 1; l <= LOCATIONS; ++l) {
        Kb2::PropertyNode* scores = new Kb2::PropertyNode(numbered("ScoreByLocation_", l), "RoundScoreByLocation");
        for (int r = 1; r <= ROUNDS; ++r)
            scores->setProperty(untyped(numbered("Location_", l) + numbered("_Round_", r), m_RoundScore[l - 1][r - 1]));
        node->setProperty(scores);
    }
    for (int l = 1; l <= LOCATIONS; ++l) {
        Kb2::PropertyNode* stars = new Kb2::PropertyNode(numbered("ScoreByLocat_", l), "StarShownByLocation");
        // The star flags use the shorter prefix "ScoreByLocat_", so their nodes stay apart from
        // "ScoreByLocation_". Each flag is stored as 0 or 1.
        for (int r = 1; r <= ROUNDS; ++r)
            stars->setProperty(untyped(numbered("Location_", l) + numbered("_Round_", r), m_StarShown[l - 1][r - 1]));
        node->setProperty(stars);
    }
    Kb2::PropertyNode* bonus = new Kb2::PropertyNode("bonusroundcompleted", "BonusRoundCompleted");
    for (int n = 1; n <= BONUS_ROUNDS; ++n)
        bonus->setProperty(untyped(numbered("brc_", n), m_BonusRoundCompleted[n - 1]));
    node->setProperty(bonus);
    Kb2::PropertyNode* trophies = new Kb2::PropertyNode("seentrophy", "SeenTrophy");
    for (int n = 1; n <= TROPHIES; ++n)
        trophies->setProperty(untyped(numbered("seentrophy_", n), m_TrophySeen[n - 1]));
    node->setProperty(trophies);
    Kb2::PropertyNode* tutorials = new Kb2::PropertyNode("seentutorial", "SeenTutorial");
    for (int n = 1; n <= TUTORIALS; ++n)
        tutorials->setProperty(untyped(numbered("seentutorial_", n), m_SeenTutorial[n - 1]));
    node->setProperty(tutorials);
    for (int l = 1; l <= LOCATIONS; ++l) {
        const KbVector<int32_t>& finds = m_UniqueFound[l - 1];
        Kb2::PropertyNode* unique = new Kb2::PropertyNode(numbered("LocationUniqueFound_", l), "UniqueFound");
        // The size key is numbered by location, while the elements are numbered from 0
        // ("VElement_0" onward).
        unique->setProperty(untyped(numbered("VectorSize_", l), finds.size()));
        for (int j = 0; j < finds.size(); ++j)
            unique->setProperty(untyped(numbered("VElement_", j), finds[j]));
        node->setProperty(unique);
    }
    for (int l = 1; l <= LOCATIONS; ++l) {
        Kb2::PropertyNode* therms = new Kb2::PropertyNode(numbered("ThermsByLocation_", l), "ThermometerFound");
        therms->setProperty(untyped("thermfound_1", m_ThermometerFound[l - 1][0]));
        therms->setProperty(untyped("thermfound_2", m_ThermometerFound[l - 1][1]));
        node->setProperty(therms);
    }
}

void Vellumore5Player::read(const Kb2::PropertyNode* node, const std::string& source)
{
    if (!node)
        return;
    // Messages show "(memory)" for an empty source. An empty source also stops the copy of a
    // damaged file at the end.
    const std::string from = source.empty() ? std::string("(memory)") : source;
    RecordNumbers numbers(from);
    // Each scalar is read in place, so a damaged one keeps the default that setDefaults gave it.
    numbers.read(node, "CURRENT_CONTAINER", m_CurrentContainer);
    numbers.read(node, "CURRENT_ROUND", m_CurrentRound);
    numbers.read(node, "PREVIOUS_ROUND", m_PreviousRound);
    int32_t blitzOnline = m_BlitzOnline ? 1 : 0;
    numbers.read(node, "BLITZ_ONLINE", blitzOnline);
    // Only exactly 1 means online; a stored 2 reads as false.
    m_BlitzOnline = blitzOnline == 1;
    // Not part of the record; every read puts the hub entry state back to 1.
    m_HubEntryState = 1;

    readVector(numbers, node, "BlitzTimes", m_BlitzTimes, LOCATIONS);
    // Cameras and explodables treat any value other than 0 as found. The other flag vectors need
    // exactly 1.
    readFlagVector(numbers, node, "OpenedContainer", m_OpenedContainer, CONTAINERS, false);
    readFlagVector(numbers, node, "CamerasFound", &m_CameraFound[0][0], LOCATIONS * 2, true);
    readFlagVector(numbers, node, "CollectablesFound", m_CollectableFound, LOCATIONS, false);
    readFlagVector(numbers, node, "ExplodablesFound", &m_ExplodableFound[0][0], LOCATIONS * 3, true);
    readFlagVector(numbers, node, "TrophiesFound", m_TrophyEarned, TROPHIES, false);
    readFlagVector(numbers, node, "HintsFound", &m_HintFound[0][0], LOCATIONS * 4, false);

    // The count is read from inside the nested "NumHints" node.
    numbers.read(node->getNode("NumHints"), "NumHints", m_NumHints);

    for (int l = 1; l <= LOCATIONS; ++l) {
        for (int r = 1; r <= ROUNDS; ++r) {
            const std::string name = numbered("Locale_", l) + numbered(":Round_", r);
            const Kb2::PropertyNode* groups = node->getNode(name);
            for (int k = 1; k <= REQUESTS; ++k) {
                const std::string key = numbered("GroupIDByRqst_", k);
                // Labels name the node and the key, for example "Locale_1:Round_2
                // GroupIDByRqst_3".
                numbers.read(groups, key, m_GroupIdByRequest[l - 1][r - 1][k - 1], name + " " + key);
            }
        }
        const std::string scoresName = numbered("ScoreByLocation_", l);
        const std::string starsName = numbered("ScoreByLocat_", l);
        const Kb2::PropertyNode* scores = node->getNode(scoresName);
        const Kb2::PropertyNode* stars = node->getNode(starsName);
        for (int r = 1; r <= ROUNDS; ++r) {
            const std::string key = numbered("Location_", l) + numbered("_Round_", r);
            numbers.read(scores, key, m_RoundScore[l - 1][r - 1], scoresName + " " + key);
            // The star flags use the same key as the score, looked up in the "ScoreByLocat_" node.
            numbers.readFlag(stars, key, m_StarShown[l - 1][r - 1], starsName + " " + key);
        }
    }
    const Kb2::PropertyNode* bonus = node->getNode("bonusroundcompleted");
    for (int n = 1; n <= BONUS_ROUNDS; ++n)
        numbers.readFlag(bonus, numbered("brc_", n), m_BonusRoundCompleted[n - 1], numbered("brc_", n));
    const Kb2::PropertyNode* trophies = node->getNode("seentrophy");
    for (int n = 1; n <= TROPHIES; ++n)
        numbers.readFlag(trophies, numbered("seentrophy_", n), m_TrophySeen[n - 1], numbered("seentrophy_", n));
    const Kb2::PropertyNode* tutorials = node->getNode("seentutorial");
    for (int n = 1; n <= TUTORIALS; ++n)
        numbers.readFlag(tutorials, numbered("seentutorial_", n), m_SeenTutorial[n - 1], numbered("seentutorial_", n));
    for (int l = 1; l <= LOCATIONS; ++l) {
        const std::string uniqueName = numbered("LocationUniqueFound_", l);
        const Kb2::PropertyNode* unique = node->getNode(uniqueName);
        KbVector<int32_t>& finds = m_UniqueFound[l - 1];
        // The list is rebuilt from scratch, so elements from an earlier read do not remain.
        finds.clear();
        // Only as many elements as the node holds: a wrong size cannot make
        // the list grow past what was stored, and a damaged one reads them
        // all. A damaged element is left out.
        int32_t size = 0;
        // Counts consecutive elements from 0. With "VElement_0" to "_2" and "_4" present, the
        // count is 3.
        while (unique->hasChild(numbered("VElement_", size)))
            ++size;
        // A readable stored size replaces the count, while a damaged one keeps the count. A stored
        // 2 over three elements reads two; a stored 9 reads three, because the loop stops at the
        // first missing element.
        numbers.read(unique, numbered("VectorSize_", l), size, uniqueName + numbered(" VectorSize_", l));
        for (int32_t j = 0; j < size && unique->hasChild(numbered("VElement_", j)); ++j) {
            int32_t find = 0;
            // A damaged element is skipped rather than stored as 0, so later elements move up one
            // place.
            if (numbers.read(unique, numbered("VElement_", j), find, uniqueName + numbered(" VElement_", j),
                             "it is left out"))
                finds.pushBack(find);
        }
        const std::string thermsName = numbered("ThermsByLocation_", l);
        const Kb2::PropertyNode* therms = node->getNode(thermsName);
        numbers.readFlag(therms, "thermfound_1", m_ThermometerFound[l - 1][0], thermsName + " thermfound_1");
        numbers.readFlag(therms, "thermfound_2", m_ThermometerFound[l - 1][1], thermsName + " thermfound_2");
    }
    // Clamping runs after every field has been read. Flags and the unique-find lists are not
    // clamped.
    keepInRange(from);
    // What the file held is kept beside it before a save writes the values
    // read in their place.
    if (numbers.damaged() > 0 && !source.empty()) {
        if (Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance())
            players->keepCopyOfDamaged(source, numbers.damaged());
    }
}

void Vellumore5Player::keepInRange(const std::string& source)
{
    // A container of 0 becomes 1, and 20 becomes 16.
    keep(m_CurrentContainer, 1, CONTAINERS, 1, source, "CURRENT_CONTAINER");
    keep(m_CurrentRound, 1, ROUNDS, 1, source, "CURRENT_ROUND");
    keep(m_PreviousRound, 1, ROUNDS, 1, source, "PREVIOUS_ROUND");
    // A stored 120 hints becomes MOST_HINTS (99); a negative count becomes 0.
    keep(m_NumHints, 0, MOST_HINTS, 0, source, "NumHints");
    for (int l = 1; l <= LOCATIONS; ++l) {
        // NO_TIME is INT32_MAX, so only a negative time is changed, and it becomes NO_TIME.
        keep(m_BlitzTimes[l - 1], 0, NO_TIME, NO_TIME, source, "BlitzTimes " + Kb2::intToString(l));
        for (int r = 1; r <= ROUNDS; ++r) {
            const std::string round = numbered("Location_", l) + numbered("_Round_", r);
            keep(m_RoundScore[l - 1][r - 1], 0, FULL_SCORE, 0, source, numbered("ScoreByLocation_", l) + " " + round);
            // Any group below -1 becomes NO_GROUP; there is no upper limit.
            for (int k = 1; k <= REQUESTS; ++k)
                keep(m_GroupIdByRequest[l - 1][r - 1][k - 1], NO_GROUP, INT32_MAX, NO_GROUP, source,
                     numbered("Locale_", l) + numbered(":Round_", r) + numbered(" GroupIDByRqst_", k));
        }
    }
}

int Vellumore5Player::countHintsFound() const
{
    // Counts the 48 flattened entries, four per location.
    return countSet(&m_HintFound[0][0], LOCATIONS * 4);
}

int Vellumore5Player::countExplodablesFound() const
{
    return countSet(&m_ExplodableFound[0][0], LOCATIONS * 3);
}

int Vellumore5Player::countCollectablesFound() const
{
    return countSet(m_CollectableFound, LOCATIONS);
}

bool Vellumore5Player::isSpecialFound(int kind, int location, int index) const
{
    // A location outside 1 to 12 answers false for every kind.
    if (!isStoryLocation(location))
        return false;
    const int l = location - 1;
    switch (kind) {
    // The index is 1-based, and an index out of range answers false.
    case SPECIAL_HINT: return index >= 1 && index <= 4 && m_HintFound[l][index - 1];
    case SPECIAL_THERMOMETER: return index >= 1 && index <= 2 && m_ThermometerFound[l][index - 1];
    case SPECIAL_CAMERA: return index >= 1 && index <= 2 && m_CameraFound[l][index - 1];
    case SPECIAL_EXPLODABLE: return index >= 1 && index <= 3 && m_ExplodableFound[l][index - 1];
    // The collectable has one flag per location, so the index is not checked.
    case SPECIAL_COLLECTABLE: return m_CollectableFound[l];
    default: return false;
    }
}

int Vellumore5Player::roundOfGroup(int location, int group) const
{
    if (!isStoryLocation(location))
        return -1;
    const int l = location - 1;
    int highest = 0;
    // Scans down from round 5 and stops at the first round with a nonzero score. With scores in
    // rounds 1 and 2 only, `highest` is 2.
    for (int r = ROUNDS; r >= 1 && highest == 0; --r) {
        if (m_RoundScore[l][r - 1] != 0)
            highest = r;
    }
    // With no scored round, `highest` stays 0, this loop does not run, and the answer is -1. A
    // group used only in a round above `highest` is not found. Asking for NO_GROUP returns the
    // latest such round that has an unused request.
    for (int r = highest; r >= 1; --r) {
        for (int k = 0; k < REQUESTS; ++k) {
            if (m_GroupIdByRequest[l][r - 1][k] == group)
                return r;
        }
    }
    return -1;
}

bool Vellumore5Player::seenTutorial(int flag) const
{
    // Tutorial flags are 0-based (0 to 10), unlike the other checked accessors.
    return flag >= 0 && flag < TUTORIALS && m_SeenTutorial[flag];
}

void Vellumore5Player::setSeenTutorial(int flag, bool seen)
{
    if (flag >= 0 && flag < TUTORIALS)
        m_SeenTutorial[flag] = seen;
}

bool Vellumore5Player::isContainerOpened(int location) const
{
    // Accepts containers 1 to 16, wider than the 12 story locations.
    return location >= 1 && location <= CONTAINERS && m_OpenedContainer[location - 1];
}

bool Vellumore5Player::bonusRoundCompleted(int container) const
{
    // Accepts 1 to 17, where 17 is the story-completed flag.
    return container >= 1 && container <= BONUS_ROUNDS && m_BonusRoundCompleted[container - 1];
}

void Vellumore5Player::setBonusRoundCompleted(int container, bool completed)
{
    if (container >= 1 && container <= BONUS_ROUNDS)
        m_BonusRoundCompleted[container - 1] = completed;
}

int32_t Vellumore5Player::roundScore(int location, int round) const
{
    // A location or round out of range answers 0, the same as an unplayed round.
    if (!isStoryLocation(location) || round < 1 || round > ROUNDS)
        return 0;
    return m_RoundScore[location - 1][round - 1];
}

int32_t Vellumore5Player::blitzTime(int location) const
{
    // A location outside 1 to 12 answers NO_TIME, as if no time had been recorded.
    return isStoryLocation(location) ? m_BlitzTimes[location - 1] : NO_TIME;
}
