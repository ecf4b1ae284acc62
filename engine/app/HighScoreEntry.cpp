/*
 * Holds one high-score entry, built either from a typed name with the high-score manager's uid or
 * from a property node in its online or file form. save writes only the file form, so the uid and
 * place are not stored locally. compare orders by place when this entry has one, else by score,
 * with differences clamped by difference.
 */
#include "engine/app/HighScoreEntry.h"

#include "engine/app/HighScoreManager.h"
#include "engine/app/URL.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/UTF8String.h"

namespace Kb2 {

HighScoreEntry::HighScoreEntry(const std::string& name)
    : m_name(UTF8String::validated(name)), m_named(!name.empty()), m_score(0), m_prefilled(false), m_uid(0), m_place(-1)
{
    if (HighScoreManager* manager = HighScoreManager::getInstance())
        m_uid = manager->getUid();
}

HighScoreEntry::HighScoreEntry(AbstractProperty* property)
    : m_named(true), m_score(0), m_prefilled(false), m_uid(0), m_place(-1)
{
    const PropertyNode* node = asNode(property);
    if (node->hasChild("uid")) {
        m_uid = asInt(node->getProperty("uid"));
        m_name = UTF8String::validated(asString(node->getProperty("name")));
        m_score = asInt(node->getProperty("score"));
    } else {
        m_name = UTF8String::validated(asString(node->getProperty("playername")));
        m_score = asInt(node->getProperty("scorevalue"));
        m_prefilled = asBool(node->getProperty("isprefilledscore"));
    }
}

HighScoreEntry::~HighScoreEntry() = default;

BaseObject* HighScoreEntry::create(AbstractProperty* description)
{
    return new HighScoreEntry(description);
}

HighScoreEntry* HighScoreEntry::createFromNode(PropertyNode* node)
{
    return new HighScoreEntry(node);
}

void HighScoreEntry::save(PropertyNode* node)
{
    if (!node || node == DUMMY_NODE)
        return;
    setNodeTypeName(node, "HighScoreEntry");
    node->setProperty(new PropertyValue("scorevalue", m_score, true));
    node->setProperty(new PropertyValue("playername", m_name, true));
    node->setBoolean("isprefilledscore", m_prefilled, true);
}

int32_t HighScoreEntry::getScore() const
{
    return m_score;
}

void HighScoreEntry::addRequestParameters(URL& request) const
{
    request.addParameter("name", m_name);
    request.addParameter("uid", m_uid);
    // Goes through the virtual getScore, so a subclass's score is the one sent.
    request.addParameter("s", getScore());
}

int32_t HighScoreEntry::compareScore(int32_t otherScore) const
{
    return difference(m_score, otherScore);
}

int32_t HighScoreEntry::compare(const HighScoreEntry& other) const
{
    if (m_place < 0)
        return compareScore(other.m_score);
    // Lower places stand higher: this entry at place 3 against one at place 5 gives 5 - 3 = 2.
    return difference(other.m_place, m_place);
}

int32_t HighScoreEntry::difference(int32_t a, int32_t b)
{
    int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    // The 64-bit difference cannot overflow: INT32_MAX - (-1) is 2147483648, clamped to INT32_MAX
    // instead of wrapping negative.
    if (d > INT32_MAX)
        return INT32_MAX;
    if (d < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

} // namespace Kb2
