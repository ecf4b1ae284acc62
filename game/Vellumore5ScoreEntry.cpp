/*
 * Keeps a player name and a round time as a high-score entry whose score is derived from TIME_BASE
 * and the time through difference, so a shorter time ranks higher. An entry read back from a saved
 * node takes its "time" child when there is one, and otherwise recovers the time from "score".
 * Saving writes the engine's fields, TYPE_NAME and "time", so the factory can rebuild the same
 * class.
 */
#include "game/Vellumore5ScoreEntry.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"

KB2_DEFINE_CLASS_RECORD(Vellumore5ScoreEntry, "Vellumore5ScoreEntry", &Kb2::HighScoreEntry::classInfo())

const char* const Vellumore5ScoreEntry::TYPE_NAME = "Vellumore5Score";

Vellumore5ScoreEntry::Vellumore5ScoreEntry(const std::string& name, int32_t time)
    : Kb2::HighScoreEntry(name), m_time(time)
{
    // The base class's score field is filled from the time, so engine code that reads m_score sees
    // the derived score.
    m_score = getScore();
}

Vellumore5ScoreEntry::Vellumore5ScoreEntry(Kb2::AbstractProperty* node) : Kb2::HighScoreEntry(node), m_time(0)
{
    const Kb2::PropertyNode* values = Kb2::asNode(node);
    // A node saved without "time" is read back through its score, the inverse of getScore.
    if (values->hasChild("time"))
        m_time = Kb2::asInt(values->getProperty("time"));
    else
        m_time = difference(TIME_BASE, Kb2::asInt(values->getProperty("score")));
}

Vellumore5ScoreEntry::~Vellumore5ScoreEntry() = default;

Kb2::BaseObject* Vellumore5ScoreEntry::create(Kb2::AbstractProperty* description)
{
    return new Vellumore5ScoreEntry(description);
}

Kb2::HighScoreEntry* Vellumore5ScoreEntry::createFromNode(Kb2::PropertyNode* node)
{
    return new Vellumore5ScoreEntry(node);
}

void Vellumore5ScoreEntry::save(Kb2::PropertyNode* node)
{
    // Null and the engine's dummy node are skipped, and nothing is written to them.
    if (!node || node == Kb2::DUMMY_NODE)
        return;
    Kb2::HighScoreEntry::save(node);
    // Set after the base save, so the node carries this class's type name and not the engine's.
    Kb2::setNodeTypeName(node, TYPE_NAME);
    node->setProperty(new Kb2::PropertyValue("time", m_time, true));
}

int32_t Vellumore5ScoreEntry::getScore() const
{
    return difference(TIME_BASE, m_time);
}

int32_t Vellumore5ScoreEntry::compare(const Kb2::HighScoreEntry& other) const
{
    // An entry with a place (0 or above) is ranked by place alone; times count only for entries
    // without one.
    if (m_place >= 0)
        return difference(other.getPlace(), m_place);
    const Vellumore5ScoreEntry* game = dynamic_cast<const Vellumore5ScoreEntry*>(&other);
    // An entry of another type has its time recovered from its score value.
    int32_t otherTime = game ? game->m_time : difference(TIME_BASE, other.getScoreValue());
    return difference(otherTime, m_time);
}
