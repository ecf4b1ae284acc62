// An ordered list of properties (type name "Vector").
#pragma once

#include <string>

#include "engine/core/AbstractProperty.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

class PropertyValue;

class PropertyVector : public AbstractProperty {
    KB2_CLASS_RECORD(PropertyVector)

public:
    explicit PropertyVector(const std::string& name);

    AbstractProperty* clone() const override;
    void assign(const AbstractProperty& other) override;
    void applySetups() override;

    // Appends the property (taking a reference) and returns it. Nothing is
    // stored on DUMMY_VECTOR.
    virtual AbstractProperty* add(AbstractProperty* property);
    // Appends an unnamed "Boolean" value "true" or "false".
    virtual PropertyValue* addBoolean(bool value);
    virtual void clear();

    // The element at index, or null outside 0 to size-1.
    SmartPtr<AbstractProperty> at(int index) const;
    int size() const { return m_elements.size(); }
    const KbVector<SmartPtr<AbstractProperty>>& getElements() const { return m_elements; }

private:
    KbVector<SmartPtr<AbstractProperty>> m_elements;
};

extern PropertyVector* const DUMMY_VECTOR;

} // namespace Kb2
