/*
 * Keeps an ordered list of properties held by SmartPtr; clone copies each element deeply, while
 * assign sets the list to the other vector's. DUMMY_VECTOR never stores anything (add, addBoolean
 * and assign all refuse it), so its list stays empty.
 */
#include "engine/core/PropertyVector.h"

#include "engine/core/PropertyValue.h"

namespace Kb2 {

namespace {

PropertyVector* makeDummyVector()
{
    PropertyVector* vector = new PropertyVector("DUMMY_VECTOR");
    vector->addRef();  // lives for the whole run
    return vector;
}

} // namespace

PropertyVector* const DUMMY_VECTOR = makeDummyVector();

PropertyVector::PropertyVector(const std::string& name) : AbstractProperty(KIND_VECTOR, "Vector", name)
{
}

AbstractProperty* PropertyVector::clone() const
{
    PropertyVector* copy = new PropertyVector(m_name);
    // Copied as well, so a clone keeps whatever type name this vector has, not only "Vector".
    copy->m_typeName = m_typeName;
    for (const SmartPtr<AbstractProperty>& element : m_elements)
        copy->add(element->clone());
    return copy;
}

void PropertyVector::assign(const AbstractProperty& other)
{
    if (this == DUMMY_VECTOR || &other == this)
        return;
    AbstractProperty::assign(other);
    // The elements change only when other is a vector; from any other kind of property they stay
    // as they were.
    if (const PropertyVector* vector = dynamic_cast<const PropertyVector*>(&other))
        m_elements.assign(vector->m_elements);
}

void PropertyVector::applySetups()
{
    // Hold the elements: a setup may change this vector's owner meanwhile.
    // Values have no setups to apply.
    KbVector<SmartPtr<AbstractProperty>> elements;
    for (const SmartPtr<AbstractProperty>& element : m_elements) {
        const int32_t kind = element->getKind();
        if (kind != KIND_VALUE && kind != KIND_COMMENT)
            elements.pushBack(element);
    }
    for (const SmartPtr<AbstractProperty>& element : elements)
        element->applySetups();
}

AbstractProperty* PropertyVector::add(AbstractProperty* property)
{
    if (this != DUMMY_VECTOR && property)
        m_elements.pushBack(SmartPtr<AbstractProperty>(property));
    // Returned even when not stored (null, or DUMMY_VECTOR), so a call can be used inline.
    return property;
}

PropertyValue* PropertyVector::addBoolean(bool value)
{
    // DUMMY_VALUE's setters do nothing, so a caller filling in the result changes nothing.
    if (this == DUMMY_VECTOR)
        return DUMMY_VALUE;
    PropertyValue* element = new PropertyValue("", "Boolean", value ? "true" : "false");
    add(element);
    return element;
}

void PropertyVector::clear()
{
    m_elements.clear();
}

SmartPtr<AbstractProperty> PropertyVector::at(int index) const
{
    // With 3 elements, both at(3) and at(-1) give an empty pointer.
    if (index < 0 || index >= m_elements.size())
        return SmartPtr<AbstractProperty>();
    return m_elements[index];
}

} // namespace Kb2
