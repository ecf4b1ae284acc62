// Fades the alpha of a graphics settings part (the client's, unless another
// target is set) from one value to another over a duration.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/ModifierFraction.h"

namespace Kb2 {

class GraphicsSettings;

class ModifierAlpha : public ModifierFraction {
    KB2_CLASS_RECORD(ModifierAlpha)

public:
    ModifierAlpha(int32_t duration, float from, float to);
    // From the target's alpha at start (option 16).
    ModifierAlpha(int32_t duration, float to);

    // Also takes the client's graphics settings as the target (none for a
    // client without them).
    void setClient(GameNode* client) override;
    // Under option 16 the start alpha is the target's alpha now.
    void start() override;
    // Finishes and sets the end alpha.
    void finish() override;
    void update(int32_t elapsedMs) override;
    // Only the client's own settings belong here: the target is not counted.
    virtual void setTarget(GraphicsSettings* target);
    std::string describe() const override;

    float from() const { return m_from; }
    float to() const { return m_to; }
    GraphicsSettings* target() const { return m_target; }

private:
    float endValue() const;

    float m_from;
    float m_to;
    GraphicsSettings* m_target;
};

} // namespace Kb2
