// A property value: text with a type name ("Integer", "Double", "Float",
// "Boolean", "String", or empty for an untyped value). Comments use the same
// class with kind 1.
#pragma once

#include <string>

#include "engine/core/AbstractProperty.h"

namespace Kb2 {

class PropertyValue : public AbstractProperty {
    KB2_CLASS_RECORD(PropertyValue)

public:
    // "Integer" (or untyped) holding the value as "%d".
    PropertyValue(const std::string& name, int value, bool untyped);
    // "Float" holding the value as setFloat writes it.
    PropertyValue(const std::string& name, float value);
    // "String" (or untyped) holding the text.
    PropertyValue(const std::string& name, const std::string& text, bool untyped = false);
    PropertyValue(const std::string& name, const std::string& typeName, const std::string& text);
    // Keeps a literal third argument from converting to the untyped flag.
    PropertyValue(const std::string& name, const std::string& typeName, const char* text)
        : PropertyValue(name, typeName, std::string(text))
    {
    }

    // A comment: kind 1, both name and text hold the comment's text.
    static PropertyValue* createComment(const std::string& text);

    // The text.
    std::string describe() const override;
    AbstractProperty* clone() const override;
    void assign(const AbstractProperty& other) override;
    void applySetups() override;

    // The setters do nothing on DUMMY_VALUE.
    void setInt(int value);
    // "%f", then trailing zeros cut, and the point once only zeros followed it.
    void setFloat(double value);
    void setText(const std::string& text);

    const std::string& getText() const { return m_text; }

private:
    PropertyValue(int32_t kind, const std::string& name, const std::string& typeName, const std::string& text);

    std::string m_text;
};

// The shared empty value that lookups of missing children return.
extern PropertyValue* const DUMMY_VALUE;

} // namespace Kb2
