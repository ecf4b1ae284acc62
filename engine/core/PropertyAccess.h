// Reading properties as typed values. A property that is not a value reads as
// DUMMY_VALUE, so it gives the empty text.
#pragma once

#include <string>

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

std::string asString(const AbstractProperty* property);
// True when the text is not empty and not exactly "false".
bool asBool(const AbstractProperty* property);
// The text through stringToInt ("#"/"0x" hexadecimal, else decimal).
int asInt(const AbstractProperty* property);
// The text read as "%f"; 0 when nothing is read.
float asFloat(const AbstractProperty* property);
// Copies the text of the node's value child into out.
void copyValue(const PropertyNode* node, const std::string& name, std::string& out);

} // namespace Kb2
