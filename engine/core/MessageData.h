// Base of the reference-counted payloads that messages carry. Receivers tell
// the kinds apart by their class records.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"

namespace Kb2 {

class MessageData : public BaseObject {
    KB2_CLASS_RECORD(MessageData)
};

} // namespace Kb2
