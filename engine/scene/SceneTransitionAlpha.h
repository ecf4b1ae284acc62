// A cross-fade: once the resources are loaded (when it waits for them), a
// picture of the source is shown above the target and faded out over the
// transition's time; then the target becomes the next scene.
//
// Description keys: "time" (milliseconds, 1000) and "wait" (true).
#pragma once

#include <cstdint>

#include "engine/scene/SceneTransition.h"

namespace Kb2 {

class AbstractProperty;
class Sprite;

class SceneTransitionAlpha : public SceneTransition {
    KB2_CLASS_RECORD(SceneTransitionAlpha)

public:
    static constexpr int32_t DEFAULT_TIME = 1000;

    explicit SceneTransitionAlpha(const PropertyNode* description = nullptr);

    // The object factory's create function ("AlphaTransition" and
    // "SceneTransitionAlpha").
    static BaseObject* create(AbstractProperty* description);

    // Starts the cross-fade once, when nothing is left to wait for.
    void update(int32_t time) override;

    Sprite* snapshotSprite() const { return m_snapshot; }
    int32_t time() const { return m_time; }
    bool waits() const { return m_wait; }

private:
    // Not counted: a child of the transition.
    Sprite* m_snapshot;
    int32_t m_time;
    bool m_wait;
};

} // namespace Kb2
