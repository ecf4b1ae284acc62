// Plays a sound once: the named sound resource, or, when there is none, its
// client when that is a sound node. By default it finishes at once;
// otherwise it waits for the sound's length. A sound modifier that is
// finished before its first update still plays.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Modifier.h"

namespace Kb2 {

class ModifierSound : public Modifier {
    KB2_CLASS_RECORD(ModifierSound)

public:
    // Looks the sound up through the installed sound player.
    ModifierSound(const std::string& soundName, const std::string& sectionName);

    std::string describe() const override;
    void update(int32_t elapsedMs) override;
    // Finishes, then plays if it has not played yet.
    void finish() override;

    BaseObject* sound() const { return m_sound.get(); }
    bool hasStarted() const { return m_started; }
    bool finishesAtOnce() const { return m_finishAtOnce; }
    void setFinishAtOnce(bool atOnce) { m_finishAtOnce = atOnce; }
    int32_t remaining() const { return m_remaining; }

private:
    // Plays once; with nothing to play the modifier is finished silently.
    void playOnce();

    SmartPtr<BaseObject> m_sound;
    bool m_started;
    bool m_finishAtOnce;
    int32_t m_remaining;
};

} // namespace Kb2
