/*
 * A named tree of properties, each node keeping its children twice: in m_children, in the order
 * they were set, and in m_index, keyed by name. setProperty keeps a single child per name, so a
 * newer child replaces an older one. DUMMY_NODE is one shared node for the whole run, and getNode
 * hands it out for a missing child; the write methods check for it and change nothing. applySetups
 * gives a node the children of the setup node that BasicProperties names under its "setup" value,
 * then repeats for its indexed nodes and vectors. A per-thread stack of the nodes being set up
 * stops setups that lead back to themselves.
 */
#include "engine/core/PropertyNode.h"

#include <unordered_set>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SystemServices.h"

namespace Kb2 {

namespace {

PropertyNode* makeDummyNode()
{
    PropertyNode* node = new PropertyNode("DUMMY_NODE", "");
    // Without this extra reference, the first holder to drop the dummy would destroy an object
    // that other code keeps using.
    node->addRef();  // lives for the whole run
    return node;
}

// The nodes whose setups are being applied on this thread, outermost first.
thread_local std::vector<const PropertyNode*> t_setupStack;

void reportSetupCycle(const std::string& setupName, const std::string& nodeName)
{
    showMessageBox("Setup refers back to itself: " + setupName + " in " + nodeName + "\n" +
                       ObjectFactory::sourceFileLine(),
                   "");
}

} // namespace

PropertyNode* const DUMMY_NODE = makeDummyNode();

PropertyNode::PropertyNode(const std::string& name, const std::string& typeName)
    : AbstractProperty(KIND_NODE, typeName, name)
{
}

AbstractProperty* PropertyNode::clone() const
{
    PropertyNode* copy = new PropertyNode(m_name, m_typeName);
    // The copy is deep: each child is cloned, and setProperty rebuilds the copy's index as it
    // goes.
    cloneChildrenInto(*copy);
    return copy;
}

void PropertyNode::cloneChildrenInto(PropertyNode& copy) const
{
    for (const SmartPtr<AbstractProperty>& child : m_children)
        copy.setProperty(child->clone());
}

void PropertyNode::assign(const AbstractProperty& other)
{
    if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(&other))
        assignNode(*node);
    else if (this != DUMMY_NODE)
        AbstractProperty::assign(other);
}

void PropertyNode::assignNode(const PropertyNode& other)
{
    if (this == DUMMY_NODE || &other == this)
        return;
    AbstractProperty::assign(other);
    m_index = other.m_index;
    // Unlike clone, this takes over the other node's list of child pointers rather than copying
    // each child.
    m_children.assign(other.m_children);
}

bool PropertyNode::reaches(const AbstractProperty* from, const AbstractProperty* target) const
{
    // Depth-first over nodes and vectors, each visited once.
    std::unordered_set<const AbstractProperty*> seen;
    std::vector<const AbstractProperty*> open{from};
    while (!open.empty()) {
        const AbstractProperty* p = open.back();
        open.pop_back();
        // The target is tested before the seen check, so reaching it again along a second path
        // still counts; the seen set is what ends cycles.
        if (p == target)
            return true;
        if (!seen.insert(p).second)
            continue;
        if (const PropertyNode* node = dynamic_cast<const PropertyNode*>(p)) {
            for (const SmartPtr<AbstractProperty>& child : node->m_children)
                open.push_back(child.get());
        } else if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(p)) {
            for (const SmartPtr<AbstractProperty>& element : vector->getElements())
                open.push_back(element.get());
        }
    }
    return false;
}

void PropertyNode::applySetups()
{
    for (const PropertyNode* active : t_setupStack) {
        // The node is already being set up further up this thread's stack, so it is reported with
        // no setup name and left without being pushed.
        if (active == this) {
            reportSetupCycle("", m_name);
            return;
        }
    }
    t_setupStack.push_back(this);

    NameIndex::iterator setup = m_index.find("setup");
    bool goOn = true;
    if (setup != m_index.end()) {
        // A "setup" child that is not a value gives no name. The entry is erased from the index
        // either way, so a later applySetups does not apply it again.
        std::string setupName = setup->second->getKind() == KIND_VALUE
                                    ? static_cast<PropertyValue*>(setup->second.get())->getText()
                                    : std::string();
        // The entry leaves the index; the child stays in the ordered list.
        m_index.erase(setup);
        if (!setupName.empty()) {
            SmartPtr<PropertyNode> setupNode;
            if (BasicProperties* basics = BasicProperties::getInstance())
                setupNode = basics->getSetupNode(setupName);
            if (!setupNode) {
                // With an unknown setup name, the children's setups are not applied either.
                goOn = false;
            } else {
                // Sharing a child that is, or holds, this node would make the
                // tree cyclic.
                bool cyclic = setupNode.get() == this;
                for (int i = 0; !cyclic && i < setupNode->m_children.size(); ++i) {
                    const SmartPtr<AbstractProperty>& child = setupNode->m_children[i];
                    // Only children this node lacks by name would be added, so those are the only
                    // ones that could close a loop back to this node.
                    if (!hasChild(child->getName()) && reaches(child.get(), this))
                        cyclic = true;
                }
                if (cyclic) {
                    reportSetupCycle(setupName, m_name);
                    goOn = false;
                } else {
                    // The setup's child objects themselves are added, not clones, so every node
                    // that uses this setup shares them.
                    KbVector<SmartPtr<AbstractProperty>> shared(setupNode->m_children);
                    for (const SmartPtr<AbstractProperty>& child : shared) {
                        if (!hasChild(child->getName()))
                            setProperty(child.get());
                    }
                }
            }
        }
    }
    if (goOn) {
        // Values have no setups to apply; the nodes and vectors are held
        // while they apply theirs, which may change this node.
        KbVector<SmartPtr<AbstractProperty>> indexed;
        for (const NameIndex::value_type& entry : m_index) {
            const int32_t kind = entry.second->getKind();
            // Only indexed children are visited, so the "setup" entry erased above is never among
            // them.
            if (kind != KIND_VALUE && kind != KIND_COMMENT)
                indexed.pushBack(entry.second);
        }
        for (const SmartPtr<AbstractProperty>& child : indexed)
            child->applySetups();
    }
    t_setupStack.pop_back();
}

AbstractProperty* PropertyNode::setProperty(AbstractProperty* property)
{
    if (this == DUMMY_NODE || !property)
        return property;
    // Held across remove: the property may be the child stored under its name.
    SmartPtr<AbstractProperty> hold(property);
    // Removing the old child first means that setting an existing name moves it to the end of the
    // order; with children a and b, setting a again gives b, a.
    remove(property->getName());
    m_index[property->getName()] = property;
    m_children.pushBack(hold);
    return property;
}

PropertyValue* PropertyNode::setBoolean(const std::string& name, bool value, bool untyped)
{
    if (this == DUMMY_NODE)
        return DUMMY_VALUE;
    PropertyValue* property = new PropertyValue(name, untyped ? "" : "Boolean", value ? "true" : "false");
    setProperty(property);
    return property;
}

void PropertyNode::remove(const std::string& name)
{
    if (this == DUMMY_NODE)
        return;
    NameIndex::iterator entry = m_index.find(name);
    if (entry == m_index.end())
        return;
    // Holding the removed child here keeps it alive until the list entry is found and erased.
    SmartPtr<AbstractProperty> removed = entry->second;
    m_index.erase(entry);
    // The indexed child itself; failing that, the first of that name.
    SmartPtr<AbstractProperty>* found = nullptr;
    for (SmartPtr<AbstractProperty>& child : m_children) {
        if (child == removed) {
            found = &child;
            break;
        }
    }
    // If the indexed object is not in the list, the first child with that name is erased instead.
    for (int i = 0; !found && i < m_children.size(); ++i) {
        if (m_children[i]->getName() == name)
            found = &m_children[i];
    }
    if (found)
        m_children.erase(found);
}

void PropertyNode::clear()
{
    if (this == DUMMY_NODE)
        return;
    m_index.clear();
    m_children.clear();
}

AbstractProperty* PropertyNode::getProperty(const std::string& name) const
{
    // The lookup uses the index only, so a "setup" child that applySetups erased is no longer
    // found, although it stays in the ordered list.
    NameIndex::const_iterator entry = m_index.find(name);
    return entry == m_index.end() ? nullptr : entry->second.get();
}

PropertyValue* PropertyNode::getValue(const std::string& name) const
{
    AbstractProperty* child = getProperty(name);
    if (child && child->getKind() == KIND_VALUE)
        return static_cast<PropertyValue*>(child);
    return DUMMY_VALUE;
}

PropertyVector* PropertyNode::getVector(const std::string& name) const
{
    AbstractProperty* child = getProperty(name);
    if (child && child->getKind() == KIND_VECTOR)
        return static_cast<PropertyVector*>(child);
    return DUMMY_VECTOR;
}

PropertyNode* PropertyNode::getNode(const std::string& name) const
{
    AbstractProperty* child = getProperty(name);
    if (child && child->getKind() == KIND_NODE)
        return static_cast<PropertyNode*>(child);
    return DUMMY_NODE;
}

bool PropertyNode::hasChild(const std::string& name) const
{
    return m_index.find(name) != m_index.end();
}

int PropertyNode::getEnum(const std::string& name, const std::string* table, int count, int defaultValue) const
{
    // For table {"low", "high"}, the text "high" gives 1. A missing child or unmatched text gives
    // defaultValue, and a child that is not a value reads DUMMY_VALUE's text.
    if (!hasChild(name))
        return defaultValue;
    const std::string& text = getValue(name)->getText();
    for (int i = 0; i < count; ++i) {
        if (table[i] == text)
            return i;
    }
    return defaultValue;
}

} // namespace Kb2
