/*
 * Views properties as nodes, retypes a node by rebuilding it, and recognizes factory entry names;
 * the first two leave DUMMY_NODE untouched.
 */
#include "engine/core/PropertyTyping.h"

#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

PropertyNode* asNode(AbstractProperty* property)
{
    if (property && property->getKind() == AbstractProperty::KIND_NODE)
        return static_cast<PropertyNode*>(property);
    return DUMMY_NODE;
}

const PropertyNode* asNode(const AbstractProperty* property)
{
    return asNode(const_cast<AbstractProperty*>(property));
}

void setNodeTypeName(PropertyNode* node, const std::string& typeName)
{
    if (!node || node == DUMMY_NODE || node->getTypeName() == typeName)
        return;
    // A fresh node with the old name and the new type name takes each child in turn and is then
    // assigned onto node; the SmartPtr holds it while it is built and assigned.
    SmartPtr<PropertyNode> typed(new PropertyNode(node->getName(), typeName));
    for (const SmartPtr<AbstractProperty>& child : node->getChildren())
        typed->setProperty(child.get());
    node->assign(*typed);
}

bool isPropertyEntryType(const std::string& typeName)
{
    static const char* const kEntries[] = {"Integer", "Double", "Float", "Boolean",
                                           "String",  "Node",   "Vector", "Blueprint"};
    for (const char* entry : kEntries) {
        // Exact, case-sensitive match: "integer" is not an entry.
        if (typeName == entry)
            return true;
    }
    return false;
}

} // namespace Kb2
