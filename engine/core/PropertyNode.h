// A property node: named children, found through a hash index and kept in
// insertion order. Lookups of missing or mistyped children return the shared
// placeholders DUMMY_VALUE, DUMMY_VECTOR and DUMMY_NODE.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/AbstractProperty.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

class PropertyValue;
class PropertyVector;

class PropertyNode : public AbstractProperty {
    KB2_CLASS_RECORD(PropertyNode)

public:
    typedef std::unordered_map<std::string, SmartPtr<AbstractProperty>> NameIndex;

    PropertyNode(const std::string& name, const std::string& typeName);

    AbstractProperty* clone() const override;
    void assign(const AbstractProperty& other) override;
    // A child "setup" names a node of the basic properties whose children
    // this node lacks; they are shared in. Then every indexed child applies
    // its own setups. A setup that refers back to the node is reported and
    // not applied.
    void applySetups() override;

    // Stores the property under its name, replacing (and moving to the end)
    // a child of that name. Returns the argument; nothing on DUMMY_NODE.
    virtual AbstractProperty* setProperty(AbstractProperty* property);
    // Stores "true"/"false", typed "Boolean" unless untyped.
    virtual PropertyValue* setBoolean(const std::string& name, bool value, bool untyped = false);
    virtual void remove(const std::string& name);
    virtual void clear();

    // The child, without adding a reference, or null.
    AbstractProperty* getProperty(const std::string& name) const;
    PropertyValue* getValue(const std::string& name) const;
    PropertyVector* getVector(const std::string& name) const;
    PropertyNode* getNode(const std::string& name) const;
    bool hasChild(const std::string& name) const;
    // The index of the child's text in the table, or the default when the
    // child is missing or its text is not in the table.
    int getEnum(const std::string& name, const std::string* table, int count, int defaultValue) const;

    const KbVector<SmartPtr<AbstractProperty>>& getChildren() const { return m_children; }
    const NameIndex& getNameIndex() const { return m_index; }

protected:
    // Copies the node part of another node into this one (shared children).
    void assignNode(const PropertyNode& other);
    // Clones every child into the given node.
    void cloneChildrenInto(PropertyNode& copy) const;

private:
    bool reaches(const AbstractProperty* from, const AbstractProperty* target) const;

    NameIndex m_index;
    KbVector<SmartPtr<AbstractProperty>> m_children;
};

extern PropertyNode* const DUMMY_NODE;

} // namespace Kb2
