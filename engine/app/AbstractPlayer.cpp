/*
 * Builds a player profile's name, either from a record's "name" child when it has one or from a
 * given string, passing both through UTF8String::validated, and saves it as the record's "name"
 * value.
 */
#include "engine/app/AbstractPlayer.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"

namespace Kb2 {

AbstractPlayer::AbstractPlayer(AbstractProperty* node)
{
    const PropertyNode* record = asNode(node);
    if (record->hasChild("name"))
        m_name = UTF8String::validated(asString(record->getProperty("name")));
}

AbstractPlayer::AbstractPlayer(const UTF8String& name) : m_name(UTF8String::validated(name.bytes()))
{
}

AbstractPlayer::~AbstractPlayer() = default;

void AbstractPlayer::save(PropertyNode* node)
{
    // Null and the dummy node are skipped, so nothing is written to either.
    if (!node || node == DUMMY_NODE)
        return;
    node->setProperty(new PropertyValue("name", m_name.bytes(), true));
}

void AbstractPlayer::saveData(PropertyNode*)
{
}

void AbstractPlayer::loadData(PropertyNode*)
{
}

void AbstractPlayer::unload()
{
}

} // namespace Kb2
