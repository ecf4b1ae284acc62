/*
 * A singleton of name-keyed hash tables: the factory's create functions fill them through
 * getInstance, and the getters read them, with only getText and getSetupNode adding an entry on a
 * miss.
 */
#include "engine/core/BasicProperties.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

BasicProperties* BasicProperties::createInstance()
{
    return setInstance(new BasicProperties());
}

std::string& BasicProperties::getText(const char* key)
{
    // A null key is looked up as the empty name.
    std::string name = key ? key : "";
    Table<std::string>::iterator found = m_texts.find(name);
    // For key "title", a held "title" is returned; otherwise operator[] yields "WIN_title",
    // inserting it empty when missing, so the retry and the insertion are one step. References to
    // unordered_map elements survive rehashing, so the returned one stays valid as entries are
    // added.
    if (found != m_texts.end())
        return found->second;
    // Missing in both forms: an empty entry under the prefixed key.
    return m_texts[std::string(getPlatformName()) + "_" + name];
}

bool BasicProperties::hasText(const std::string& key) const
{
    return m_texts.find(key) != m_texts.end();
}

SmartPtr<PropertyNode> BasicProperties::getSetupNode(const std::string& name)
{
    // operator[] inserts an empty pointer on a miss; a later createNode of that name fills the
    // same entry.
    return m_nodes[name];
}

int32_t BasicProperties::getInteger(const std::string& name, int32_t defaultValue) const
{
    Table<int32_t>::const_iterator found = m_integers.find(name);
    return found == m_integers.end() ? defaultValue : found->second;
}

double BasicProperties::getDouble(const std::string& name, double defaultValue) const
{
    Table<double>::const_iterator found = m_doubles.find(name);
    return found == m_doubles.end() ? defaultValue : found->second;
}

float BasicProperties::getFloat(const std::string& name, float defaultValue) const
{
    Table<float>::const_iterator found = m_floats.find(name);
    return found == m_floats.end() ? defaultValue : found->second;
}

bool BasicProperties::getBoolean(const std::string& name, bool defaultValue) const
{
    Table<bool>::const_iterator found = m_booleans.find(name);
    return found == m_booleans.end() ? defaultValue : found->second;
}

PropertyNode* BasicProperties::getNode(const std::string& name) const
{
    Table<SmartPtr<PropertyNode>>::const_iterator found = m_nodes.find(name);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

PropertyVector* BasicProperties::getVector(const std::string& name) const
{
    Table<SmartPtr<PropertyVector>>::const_iterator found = m_vectors.find(name);
    return found == m_vectors.end() ? nullptr : found->second.get();
}

BaseObject* BasicProperties::createInteger(AbstractProperty* description)
{
    // Each create function acts only when the singleton exists and a description is given; a later
    // entry of the same name overwrites the earlier one, and the null return means the factory
    // gets no object.
    BasicProperties* tables = getInstance();
    if (tables && description)
        tables->m_integers[description->getName()] = asInt(description);
    return nullptr;
}

BaseObject* BasicProperties::createDouble(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    // The double is scanned from the description's text.
    if (tables && description)
        tables->m_doubles[description->getName()] = scanDouble(asString(description));
    return nullptr;
}

BaseObject* BasicProperties::createFloat(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    if (tables && description)
        tables->m_floats[description->getName()] = asFloat(description);
    return nullptr;
}

BaseObject* BasicProperties::createBoolean(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    if (tables && description)
        tables->m_booleans[description->getName()] = asBool(description);
    return nullptr;
}

BaseObject* BasicProperties::createString(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    // A text entry is the description's describe() result.
    if (tables && description)
        tables->m_texts[description->getName()] = description->describe();
    return nullptr;
}

BaseObject* BasicProperties::createNode(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    if (tables && description) {
        // The static_cast runs only after the kind check proves a node; any other kind is entered
        // as DUMMY_NODE, and a node entry is the description object itself, not a copy.
        PropertyNode* node = description->getKind() == AbstractProperty::KIND_NODE
                                 ? static_cast<PropertyNode*>(description)
                                 : DUMMY_NODE;
        tables->m_nodes[description->getName()] = node;
    }
    return nullptr;
}

BaseObject* BasicProperties::createVector(AbstractProperty* description)
{
    BasicProperties* tables = getInstance();
    if (tables && description) {
        // The same rule holds for vectors: a non-vector description is entered as DUMMY_VECTOR.
        PropertyVector* vector = description->getKind() == AbstractProperty::KIND_VECTOR
                                     ? static_cast<PropertyVector*>(description)
                                     : DUMMY_VECTOR;
        tables->m_vectors[description->getName()] = vector;
    }
    return nullptr;
}

} // namespace Kb2
