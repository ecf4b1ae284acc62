// Message data holding one value (the engine sends TemplateMessageData<bool>).
#pragma once

#include "engine/core/MessageData.h"

namespace Kb2 {

template <class T>
class TemplateMessageData : public MessageData {
    KB2_CLASS_RECORD(TemplateMessageData)

public:
    explicit TemplateMessageData(const T& value = T()) : m_value(value) {}

    const T& getValue() const { return m_value; }
    void setValue(const T& value) { m_value = value; }

private:
    T m_value;
};

} // namespace Kb2
