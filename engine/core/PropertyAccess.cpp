/*
 * Reads a property's text as a string, bool, int or float. A null property, or one that is not a
 * value, is read through DUMMY_VALUE, so every reader has a value object to call and never checks
 * for null itself.
 */
#include "engine/core/PropertyAccess.h"

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/StringConversion.h"

namespace Kb2 {

namespace {

const PropertyValue* asValue(const AbstractProperty* property)
{
    if (property && property->getKind() == AbstractProperty::KIND_VALUE)
        return static_cast<const PropertyValue*>(property);
    return DUMMY_VALUE;
}

} // namespace

std::string asString(const AbstractProperty* property)
{
    return asValue(property)->describe();
}

bool asBool(const AbstractProperty* property)
{
    const std::string& text = asValue(property)->getText();
    return !text.empty() && text != "false";
}

int asInt(const AbstractProperty* property)
{
    return stringToInt(asValue(property)->getText());
}

float asFloat(const AbstractProperty* property)
{
    return scanFloat(asValue(property)->getText());
}

void copyValue(const PropertyNode* node, const std::string& name, std::string& out)
{
    // A null node gives the empty text, and a missing or non-value child gives DUMMY_VALUE's text.
    out = node ? node->getValue(name)->getText() : std::string();
}

} // namespace Kb2
