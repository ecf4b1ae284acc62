/*
 * Keeps score entries best first and moves them to and from a property node. The node constructor
 * rebuilds the entries through the object factory in the node's order, without sorting them again.
 * addEntry keeps the order by inserting before the first entry the new one compares at or above,
 * trims past the capacity, and records the index as the last score. save writes the same three
 * keys the node constructor reads back.
 */
#include "engine/app/HighScoreTable.h"

#include <algorithm>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

HighScoreTable::HighScoreTable(int32_t maxEntries) : m_lastScore(-1), m_maxEntries(maxEntries)
{
}

// Keys missing from the node leave -1, and a capacity of -1 counts as no limit, since addEntry
// only trims when the capacity is above 0.
HighScoreTable::HighScoreTable(AbstractProperty* property) : m_lastScore(-1), m_maxEntries(-1)
{
    const PropertyNode* node = asNode(property);
    if (node->hasChild("lastscore"))
        m_lastScore = asInt(node->getProperty("lastscore"));
    if (node->hasChild("maxentries"))
        m_maxEntries = asInt(node->getProperty("maxentries"));
    if (!node->hasChild("entries"))
        return;
    ObjectFactory* factory = ObjectFactory::get();
    // The type name of each element picks the class the factory makes.
    for (const SmartPtr<AbstractProperty>& element : node->getVector("entries")->getElements()) {
        PropertyNode* description = asNode(element.get());
        // Only score entries: the factory's property entries would change
        // the program's texts and settings.
        const std::string& type = element->getTypeName();
        if (isPropertyEntryType(type)) {
            debugPrintf("The score file names the type '%s', which is not a score entry.\n", type.c_str());
            continue;
        }
        SmartPtr<BaseObject> made(factory->create(type, description));
        // Elements the factory cannot make, or that are not score entries, are dropped without a
        // message.
        if (made && made->isKindOf(HighScoreEntry::classInfo()))
            m_entries.pushBack(static_cast<HighScoreEntry*>(made.get()));
    }
}

HighScoreTable::~HighScoreTable() = default;

int32_t HighScoreTable::addEntry(const SmartPtr<HighScoreEntry>& entry)
{
    if (!entry)
        return -1;
    for (int32_t i = 0; i < m_entries.size(); ++i) {
        // Ties go above the existing entry: with scores 90 and 50 and a new 50, index 0 compares
        // below, index 1 compares at, and the new entry goes in at 1.
        if (entry->compare(*m_entries[i]) >= 0) {
            m_entries.pushBack(entry);
            // The new entry is appended first, then rotated from the end down to index i, which
            // shifts the entries from i onward down by one.
            std::rotate(m_entries.begin() + i, m_entries.end() - 1, m_entries.end());
            // Only one entry is removed, the worst one at the end; with a capacity of 3, a fourth
            // entry pushes the old third out.
            if (m_maxEntries > 0 && m_entries.size() > m_maxEntries)
                m_entries.erase(m_entries.end() - 1);
            m_lastScore = i;
            return i;
        }
    }
    // Reached when the entry stands below every other entry, and always on an empty table, where
    // it then goes in at index 0.
    if (m_maxEntries > 0 && m_entries.size() >= m_maxEntries) {
        m_lastScore = -1;
        return -1;
    }
    m_entries.pushBack(entry);
    m_lastScore = m_entries.size() - 1;
    return m_lastScore;
}

void HighScoreTable::save(PropertyNode* node)
{
    // Nothing is written into the placeholder node.
    if (!node || node == DUMMY_NODE)
        return;
    node->setProperty(new PropertyValue("maxentries", m_maxEntries, true));
    node->setProperty(new PropertyValue("lastscore", m_lastScore, true));
    // With no "entries" vector, a table read back from this node stays empty.
    if (m_entries.empty())
        return;
    PropertyVector* entries = new PropertyVector("entries");
    node->setProperty(entries);
    for (const SmartPtr<HighScoreEntry>& entry : m_entries) {
        PropertyNode* element = new PropertyNode("", "");
        entries->add(element);
        entry->save(element);
    }
}

} // namespace Kb2
