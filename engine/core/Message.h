// A broadcast message: a type id and shared, reference-counted data. Copies
// share the data.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/MessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TemplateMessageData.h"

namespace Kb2 {

class Message : public BaseObject {
    KB2_CLASS_RECORD(Message)

public:
    // The application's quit request.
    static const uint32_t QUIT = 0x402;

    explicit Message(uint32_t typeId, MessageData* data = nullptr);
    Message(const Message& other);
    Message& operator=(const Message& other);

    uint32_t getTypeId() const { return m_typeId; }
    MessageData* getData() const { return m_data.get(); }
    // The data when it is a TemplateMessageData<bool> or derives from it.
    TemplateMessageData<bool>* templateData() const;

private:
    uint32_t m_typeId;
    SmartPtr<MessageData> m_data;
};

} // namespace Kb2
