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

std::string numbered(const char* prefix, int n)
{
    return prefix + Kb2::intToString(n);
}

int32_t intOf(const Kb2::PropertyNode* node, const std::string& name)
{
    return Kb2::stringToInt(Kb2::asString(node->getProperty(name)));
}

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
    for (int i = 0; i < count; ++i)
        vector->add(new Kb2::PropertyValue("int", static_cast<int32_t>(values[i]), false));
}

// Element i of the named vector (0 past its end); false when the node has no
// such child, the values then keep what they hold.
bool readVector(const Kb2::PropertyNode* node, const char* name, int32_t* values, int count)
{
    if (!node->hasChild(name))
        return false;
    const Kb2::PropertyVector* vector = node->getVector(name);
    for (int i = 0; i < count; ++i)
        values[i] = i < vector->size() ? Kb2::stringToInt(Kb2::asString(vector->at(i).get())) : 0;
    return true;
}

// Flags from a vector: set when the stored integer is 1, or when it is not 0
// for the vectors that say so.
void readFlagVector(const Kb2::PropertyNode* node, const char* name, bool* flags, int count, bool nonZero)
{
    int32_t values[64];
    if (!readVector(node, name, values, count))
        return;
    for (int i = 0; i < count; ++i)
        flags[i] = nonZero ? values[i] != 0 : values[i] == 1;
}

// Brings the value into [low, high] (a value below low becomes `below`),
// telling the debug output which field of which file was out of range.
void keep(int32_t& value, int32_t low, int32_t high, int32_t below, const std::string& source,
          const std::string& field)
{
    if (value >= low && value <= high)
        return;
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
    if (values->hasChild("CURRENT_CONTAINER")) {
        Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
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
    for (auto& location : m_GroupIdByRequest)
        for (auto& round : location)
            for (int32_t& group : round)
                group = NO_GROUP;
    m_NumHints = DEFAULT_HINTS;
    m_CurrentContainer = 1;
    m_CurrentRound = 1;
    m_PreviousRound = 1;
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
    setDefaults();
    Kb2::PlayerManager* players = Kb2::PlayerManager::getInstance();
    std::string source = "(memory)";
    if (players)
        source = players->getPlayerPath(getName()) + (players->isScrambled() ? ".!" : "");
    read(Kb2::asNode(node), source);
}

void Vellumore5Player::writeRecord(Kb2::PropertyNode* node)
{
    if (!node || node == Kb2::DUMMY_NODE)
        return;
    Kb2::AbstractPlayer::save(node);
    Kb2::setNodeTypeName(node, TYPE_NAME);
    node->setProperty(untyped("CURRENT_CONTAINER", m_CurrentContainer));
    node->setProperty(untyped("CURRENT_ROUND", m_CurrentRound));
    node->setProperty(untyped("PREVIOUS_ROUND", m_PreviousRound));
    node->setProperty(untyped("BLITZ_ONLINE", m_BlitzOnline ? 1 : 0));

    writeVector(node, "BlitzTimes", m_BlitzTimes, LOCATIONS);
    writeVector(node, "OpenedContainer", m_OpenedContainer, CONTAINERS);
    writeVector(node, "CamerasFound", &m_CameraFound[0][0], LOCATIONS * 2);
    writeVector(node, "CollectablesFound", m_CollectableFound, LOCATIONS);
    writeVector(node, "ExplodablesFound", &m_ExplodableFound[0][0], LOCATIONS * 3);
    writeVector(node, "TrophiesFound", m_TrophyEarned, TROPHIES);
    writeVector(node, "HintsFound", &m_HintFound[0][0], LOCATIONS * 4);

    Kb2::PropertyNode* hints = new Kb2::PropertyNode("NumHints", "NumHints");
    hints->setProperty(untyped("NumHints", m_NumHints));
    node->setProperty(hints);

    for (int l = 1; l <= LOCATIONS; ++l) {
        for (int r = 1; r <= ROUNDS; ++r) {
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
    m_CurrentContainer = intOf(node, "CURRENT_CONTAINER");
    m_CurrentRound = intOf(node, "CURRENT_ROUND");
    m_PreviousRound = intOf(node, "PREVIOUS_ROUND");
    m_BlitzOnline = intOf(node, "BLITZ_ONLINE") == 1;
    m_HubEntryState = 1;

    readVector(node, "BlitzTimes", m_BlitzTimes, LOCATIONS);
    readFlagVector(node, "OpenedContainer", m_OpenedContainer, CONTAINERS, false);
    readFlagVector(node, "CamerasFound", &m_CameraFound[0][0], LOCATIONS * 2, true);
    readFlagVector(node, "CollectablesFound", m_CollectableFound, LOCATIONS, false);
    readFlagVector(node, "ExplodablesFound", &m_ExplodableFound[0][0], LOCATIONS * 3, true);
    readFlagVector(node, "TrophiesFound", m_TrophyEarned, TROPHIES, false);
    readFlagVector(node, "HintsFound", &m_HintFound[0][0], LOCATIONS * 4, false);

    m_NumHints = intOf(node->getNode("NumHints"), "NumHints");

    for (int l = 1; l <= LOCATIONS; ++l) {
        for (int r = 1; r <= ROUNDS; ++r) {
            const Kb2::PropertyNode* groups = node->getNode(numbered("Locale_", l) + numbered(":Round_", r));
            for (int k = 1; k <= REQUESTS; ++k)
                m_GroupIdByRequest[l - 1][r - 1][k - 1] = intOf(groups, numbered("GroupIDByRqst_", k));
        }
        const Kb2::PropertyNode* scores = node->getNode(numbered("ScoreByLocation_", l));
        const Kb2::PropertyNode* stars = node->getNode(numbered("ScoreByLocat_", l));
        for (int r = 1; r <= ROUNDS; ++r) {
            const std::string key = numbered("Location_", l) + numbered("_Round_", r);
            m_RoundScore[l - 1][r - 1] = intOf(scores, key);
            m_StarShown[l - 1][r - 1] = intOf(stars, key) != 0;
        }
    }
    const Kb2::PropertyNode* bonus = node->getNode("bonusroundcompleted");
    for (int n = 1; n <= BONUS_ROUNDS; ++n)
        m_BonusRoundCompleted[n - 1] = intOf(bonus, numbered("brc_", n)) != 0;
    const Kb2::PropertyNode* trophies = node->getNode("seentrophy");
    for (int n = 1; n <= TROPHIES; ++n)
        m_TrophySeen[n - 1] = intOf(trophies, numbered("seentrophy_", n)) != 0;
    const Kb2::PropertyNode* tutorials = node->getNode("seentutorial");
    for (int n = 1; n <= TUTORIALS; ++n)
        m_SeenTutorial[n - 1] = intOf(tutorials, numbered("seentutorial_", n)) != 0;
    for (int l = 1; l <= LOCATIONS; ++l) {
        const Kb2::PropertyNode* unique = node->getNode(numbered("LocationUniqueFound_", l));
        KbVector<int32_t>& finds = m_UniqueFound[l - 1];
        finds.clear();
        // Only as many elements as the node holds: a damaged size cannot
        // make the list grow past what was stored.
        const int32_t size = intOf(unique, numbered("VectorSize_", l));
        for (int32_t j = 0; j < size && unique->hasChild(numbered("VElement_", j)); ++j)
            finds.pushBack(intOf(unique, numbered("VElement_", j)));
        const Kb2::PropertyNode* therms = node->getNode(numbered("ThermsByLocation_", l));
        m_ThermometerFound[l - 1][0] = intOf(therms, "thermfound_1") != 0;
        m_ThermometerFound[l - 1][1] = intOf(therms, "thermfound_2") != 0;
    }
    keepInRange(source.empty() ? std::string("(memory)") : source);
}

void Vellumore5Player::keepInRange(const std::string& source)
{
    keep(m_CurrentContainer, 1, CONTAINERS, 1, source, "CURRENT_CONTAINER");
    keep(m_CurrentRound, 1, ROUNDS, 1, source, "CURRENT_ROUND");
    keep(m_PreviousRound, 1, ROUNDS, 1, source, "PREVIOUS_ROUND");
    keep(m_NumHints, 0, MOST_HINTS, 0, source, "NumHints");
    for (int l = 1; l <= LOCATIONS; ++l) {
        keep(m_BlitzTimes[l - 1], 0, NO_TIME, NO_TIME, source, "BlitzTimes " + Kb2::intToString(l));
        for (int r = 1; r <= ROUNDS; ++r) {
            const std::string round = numbered("Location_", l) + numbered("_Round_", r);
            keep(m_RoundScore[l - 1][r - 1], 0, FULL_SCORE, 0, source, numbered("ScoreByLocation_", l) + " " + round);
            for (int k = 1; k <= REQUESTS; ++k)
                keep(m_GroupIdByRequest[l - 1][r - 1][k - 1], NO_GROUP, INT32_MAX, NO_GROUP, source,
                     numbered("Locale_", l) + numbered(":Round_", r) + numbered(" GroupIDByRqst_", k));
        }
    }
}

int Vellumore5Player::countHintsFound() const
{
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
    if (!isStoryLocation(location))
        return false;
    const int l = location - 1;
    switch (kind) {
    case SPECIAL_HINT: return index >= 1 && index <= 4 && m_HintFound[l][index - 1];
    case SPECIAL_THERMOMETER: return index >= 1 && index <= 2 && m_ThermometerFound[l][index - 1];
    case SPECIAL_CAMERA: return index >= 1 && index <= 2 && m_CameraFound[l][index - 1];
    case SPECIAL_EXPLODABLE: return index >= 1 && index <= 3 && m_ExplodableFound[l][index - 1];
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
    for (int r = ROUNDS; r >= 1 && highest == 0; --r) {
        if (m_RoundScore[l][r - 1] != 0)
            highest = r;
    }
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
    return flag >= 0 && flag < TUTORIALS && m_SeenTutorial[flag];
}

void Vellumore5Player::setSeenTutorial(int flag, bool seen)
{
    if (flag >= 0 && flag < TUTORIALS)
        m_SeenTutorial[flag] = seen;
}

bool Vellumore5Player::isContainerOpened(int location) const
{
    return location >= 1 && location <= CONTAINERS && m_OpenedContainer[location - 1];
}

bool Vellumore5Player::bonusRoundCompleted(int container) const
{
    return container >= 1 && container <= BONUS_ROUNDS && m_BonusRoundCompleted[container - 1];
}

void Vellumore5Player::setBonusRoundCompleted(int container, bool completed)
{
    if (container >= 1 && container <= BONUS_ROUNDS)
        m_BonusRoundCompleted[container - 1] = completed;
}

int32_t Vellumore5Player::roundScore(int location, int round) const
{
    if (!isStoryLocation(location) || round < 1 || round > ROUNDS)
        return 0;
    return m_RoundScore[location - 1][round - 1];
}

int32_t Vellumore5Player::blitzTime(int location) const
{
    return isStoryLocation(location) ? m_BlitzTimes[location - 1] : NO_TIME;
}
