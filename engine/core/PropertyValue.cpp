/*
 * Builds and changes value properties that keep their value as text, formatting integers and
 * floats on the way in; DUMMY_VALUE's setters and assign do nothing, so code handed it for a
 * missing child can write to it without effect.
 */
#include "engine/core/PropertyValue.h"

#include "engine/core/StringConversion.h"

namespace Kb2 {

namespace {

PropertyValue* makeDummyValue()
{
    PropertyValue* value = new PropertyValue("DUMMY_VALUE", std::string(), true);
    value->addRef();  // lives for the whole run
    return value;
}

} // namespace

PropertyValue* const DUMMY_VALUE = makeDummyValue();

PropertyValue::PropertyValue(int32_t kind, const std::string& name, const std::string& typeName,
                             const std::string& text)
    : AbstractProperty(kind, typeName, name), m_text(text)
{
}

PropertyValue::PropertyValue(const std::string& name, int value, bool untyped)
    : AbstractProperty(KIND_VALUE, untyped ? "" : "Integer", name)
{
    m_text = intToString(value);
}

// The float is widened to double first, so 0.1f becomes "0.100000" under %f and then "0.1".
PropertyValue::PropertyValue(const std::string& name, float value)
    : AbstractProperty(KIND_VALUE, "Float", name)
{
    setFloat(static_cast<double>(value));
}

PropertyValue::PropertyValue(const std::string& name, const std::string& text, bool untyped)
    : AbstractProperty(KIND_VALUE, untyped ? "" : "String", name), m_text(text)
{
}

PropertyValue::PropertyValue(const std::string& name, const std::string& typeName, const std::string& text)
    : AbstractProperty(KIND_VALUE, typeName, name), m_text(text)
{
}

PropertyValue* PropertyValue::createComment(const std::string& text)
{
    return new PropertyValue(KIND_COMMENT, text, std::string(), text);
}

std::string PropertyValue::describe() const
{
    return m_text;
}

AbstractProperty* PropertyValue::clone() const
{
    // The private constructor keeps the kind, so a cloned comment stays a comment.
    return new PropertyValue(m_kind, m_name, m_typeName, m_text);
}

void PropertyValue::assign(const AbstractProperty& other)
{
    if (this == DUMMY_VALUE || &other == this)
        return;
    AbstractProperty::assign(other);
    // Only another value supplies text; when assigned from a vector or a node, the text stays as
    // it was.
    if (const PropertyValue* value = dynamic_cast<const PropertyValue*>(&other))
        m_text = value->m_text;
}

void PropertyValue::applySetups()
{
}

void PropertyValue::setInt(int value)
{
    if (this == DUMMY_VALUE)
        return;
    m_text = intToString(value);
}

void PropertyValue::setFloat(double value)
{
    if (this == DUMMY_VALUE)
        return;
    std::string text = formatFloat("%f", value);
    // Cut trailing zeros; a point is cut too and ends the cut.
    int i = static_cast<int>(text.size()) - 1;
    // Worked: 2.5 gives "2.500000", and the zeros are cut back to "2.5"; 3.0 reaches the point and
    // gives "3"; 10.0 gives "10", since the cut stops at the point. Index 0 is never cut.
    while (i >= 1 && (text[i] == '0' || text[i] == '.')) {
        bool point = text[i] == '.';
        text.resize(i);
        if (point || i - 1 < 1)
            break;
        --i;
    }
    m_text = text;
}

void PropertyValue::setText(const std::string& text)
{
    if (this == DUMMY_VALUE)
        return;
    m_text = text;
}

} // namespace Kb2
