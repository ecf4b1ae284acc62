// Receiver of broadcast messages. A listener joins the game window's handler
// when it is made while that handler exists, and leaves every handler when it
// is destroyed (also in the middle of a delivery: it is not called again).
#pragma once

#include "engine/core/ClassRecords.h"

namespace Kb2 {

class ClassInfo;
class Message;

class iMessageListener {
public:
    static const ClassInfo& classInfo() { return ClassRecords::iMessageListener(); }
    virtual const ClassInfo* getClassInfo() const { return &classInfo(); }
    virtual ~iMessageListener();
    virtual void onMessage(const Message& message) = 0;

protected:
    iMessageListener();
    iMessageListener(const iMessageListener& other);
    iMessageListener& operator=(const iMessageListener&) { return *this; }
};

} // namespace Kb2
