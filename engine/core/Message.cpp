/*
 * Copies and assignments share one payload through the smart pointer, and templateData narrows
 * that payload by its class record.
 */
#include "engine/core/Message.h"

namespace Kb2 {

Message::Message(uint32_t typeId, MessageData* data) : m_typeId(typeId), m_data(data)
{
}

Message::Message(const Message& other) : BaseObject(), m_typeId(other.m_typeId), m_data(other.m_data)
{
}

Message& Message::operator=(const Message& other)
{
    m_typeId = other.m_typeId;
    m_data = other.m_data;
    return *this;
}

TemplateMessageData<bool>* Message::templateData() const
{
    MessageData* data = m_data.get();
    // Null data or data of any other kind gives null, never a wrong cast.
    if (data && data->isKindOf(TemplateMessageData<bool>::classInfo()))
        return static_cast<TemplateMessageData<bool>*>(data);
    return nullptr;
}

} // namespace Kb2
