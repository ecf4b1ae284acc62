/*
 * Fetches up to 12 entries of an online table from a start place. perform rewrites the reply's
 * list element into a property document, makes each element into an entry through the factory, and
 * stores it under its place. All of this happens under the task mutex, which getResults and
 * getResult also take.
 */
#include "engine/app/OnlineHighscoreRange.h"

#include "engine/core/MutexLock.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"

namespace Kb2 {

OnlineHighscoreRange::OnlineHighscoreRange(int32_t mode, const std::string& baseAddress, int32_t start,
                                           EntryFactory factory)
    : OnlineHighscoreTask(mode, baseAddress, "range"),
      m_start(start),
      m_factory(factory ? factory : &HighScoreEntry::createFromNode)
{
    m_request.addParameter("start", start);
    m_request.addParameter("count", ENTRY_COUNT);
}

OnlineHighscoreRange::~OnlineHighscoreRange()
{
    stopRequest();
}

int32_t OnlineHighscoreRange::perform()
{
    std::string reply;
    if (!fetch(&reply))
        return 1;
    // Wrapping the list in a root and a Vector named "scores" lets the property parser read it as
    // a vector.
    replaceAll(reply, "<highscores>", "<root><Vector id=\"scores\">\n");
    replaceAll(reply, "</highscores>", "</Vector></root>");
    SmartPtr<PropertyStore> document(new PropertyStore());
    if (!document->parse(reply))
        return 2;
    AbstractProperty* scores = document->getProperty("scores");
    // Returns 3 when the reply holds no vector; 4 and 5 below mean an element was not a node or
    // the factory gave no entry.
    if (!scores || scores->getKind() != AbstractProperty::KIND_VECTOR)
        return 3;

    // An early return keeps the entries already stored from earlier elements.
    MutexLock lock(getTaskMutex());
    const PropertyVector* list = static_cast<const PropertyVector*>(scores);
    for (int32_t i = 0; i < list->size(); ++i) {
        SmartPtr<AbstractProperty> element = list->at(i);
        if (!element || element->getKind() != AbstractProperty::KIND_NODE)
            return 4;
        SmartPtr<HighScoreEntry> entry(m_factory(static_cast<PropertyNode*>(element.get())));
        if (!entry)
            return 5;
        int32_t place = HighScoreEntry::difference(m_start, -i);
        entry->setPlace(place);
        // A later element with the same place replaces the earlier one.
        m_results[place] = entry;
    }
    return 0;
}

OnlineHighscoreRange::Results OnlineHighscoreRange::getResults() const
{
    MutexLock lock(getTaskMutex());
    return m_results;
}

SmartPtr<HighScoreEntry> OnlineHighscoreRange::getResult(int32_t place) const
{
    MutexLock lock(getTaskMutex());
    Results::const_iterator found = m_results.find(place);
    // Null for a place this fetch did not fill.
    return found == m_results.end() ? SmartPtr<HighScoreEntry>() : found->second;
}

} // namespace Kb2
