// A node of the property tree: a value (text with a type name), a vector
// (ordered list) or a node (named children in insertion order); comments are
// value-shaped properties that only a store keeping comments creates.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AbstractProperty : public BaseObject {
    KB2_CLASS_RECORD(AbstractProperty)

public:
    enum Kind : int32_t {
        KIND_COMMENT = 1,
        KIND_VALUE = 2,
        KIND_VECTOR = 3,
        KIND_NODE = 4,
    };

    AbstractProperty(int32_t kind, const std::string& typeName, const std::string& name);

    // A new deep copy (count 0).
    virtual AbstractProperty* clone() const = 0;
    // Copies kind, type name and name; containers share the other's children.
    virtual void assign(const AbstractProperty& other);
    // Shares the children of named setup nodes into description nodes.
    virtual void applySetups() = 0;

    int32_t getKind() const { return m_kind; }
    const std::string& getTypeName() const { return m_typeName; }
    const std::string& getName() const { return m_name; }

protected:
    int32_t m_kind;
    std::string m_typeName;
    std::string m_name;
};

} // namespace Kb2
