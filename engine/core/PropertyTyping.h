// The kinds and type names of the records the application reads and
// writes: a description taken as a node, and the type name of a property
// node that is already filled (the player and score-entry records name their
// own class this way, so that the lists they are saved in can recreate them
// through the object factory).
#pragma once

#include <string>

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

// The property as a node: itself when it is one, else DUMMY_NODE (also for
// null), so that lookups in it simply find nothing.
PropertyNode* asNode(AbstractProperty* property);
const PropertyNode* asNode(const AbstractProperty* property);

// Gives the node the type name, keeping its name and its children in order.
// Nothing happens to DUMMY_NODE or a null node.
void setNodeTypeName(PropertyNode* node, const std::string& typeName);

// True for the object-factory entries that make no object but enter values
// into the basic properties or the factory itself ("Integer", "Double",
// "Float", "Boolean", "String", "Node", "Vector", "Blueprint"): a list read
// from a save file must never create those.
bool isPropertyEntryType(const std::string& typeName);

} // namespace Kb2
