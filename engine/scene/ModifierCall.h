// A one-shot step: on its first update it finishes and makes its call once
// (the method steps call a member operation of their client). Its text
// names the client while the step is enabled.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierCall : public Modifier {
    KB2_DECLARE_CLASS_RECORD()

public:
    ModifierCall();

    // The modifier's text and, while enabled with a client, "on <client>".
    std::string describe() const override;
    // Makes the call and finishes.
    void update(int32_t elapsedMs) override;
    // Makes the call when that has not happened yet.
    void finish() override;

    bool hasApplied() const { return m_applied; }

protected:
    // The call itself; made once.
    virtual void call() = 0;

private:
    bool m_applied;
};

} // namespace Kb2
