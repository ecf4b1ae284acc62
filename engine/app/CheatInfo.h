// One cheat of the cheat manager: the code typed to run it, the action it
// runs, a value handed to the action unchanged, how many extra characters
// it takes after its code, and the scene or dialog it is bound to.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Dialog.h"

namespace Kb2 {

class CheatInfo : public BaseObject {
    KB2_CLASS_RECORD(CheatInfo)

public:
    // Runs the cheat on the target (the current scene or the required
    // dialog; null when no scene is shown) with the user value and the
    // typed text: the extra characters typed after the code, or, for a
    // cheat without extras, the code as typed. True when it did something.
    using Action = bool (*)(Dialog* target, uint32_t userValue, const std::string& extra);

    // The extra count: 0 runs the cheat as soon as its code is typed; n > 0
    // runs it after n more characters; a negative count takes any number of
    // characters, ended by Return. The required object (a scene or a dialog
    // of a scene) is held while the cheat exists; null allows it anywhere.
    CheatInfo(Action action, const std::string& name, uint32_t userValue, int32_t extraCount,
              Dialog* requiredObject);
    ~CheatInfo() override;
    CheatInfo(const CheatInfo&) = delete;
    CheatInfo& operator=(const CheatInfo&) = delete;

    Action action() const { return m_action; }
    const std::string& name() const { return m_name; }
    uint32_t userValue() const { return m_userValue; }
    int32_t extraCount() const { return m_extraCount; }
    Dialog* requiredObject() const { return m_requiredObject.get(); }

private:
    Action m_action;
    std::string m_name;
    uint32_t m_userValue;
    int32_t m_extraCount;
    SmartPtr<Dialog> m_requiredObject;
};

} // namespace Kb2
