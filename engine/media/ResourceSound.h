// The sound resource ("Sound" in section files): a sample of the sound
// library with the resource's volume, panning and pitch factors ("volume",
// "panning", "pitch", 1.0 each). Its payload is the Sound.
#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/Sound.h"

namespace Kb2 {

class ResourceSound : public ResourceObject {
    KB2_CLASS_RECORD(ResourceSound)

public:
    explicit ResourceSound(AbstractProperty* description);
    ~ResourceSound() override;

    static BaseObject* create(AbstractProperty* description);

    // "Object: <length> ms; Volume: <volume>; " ("NULL" without a payload),
    // then the base description.
    std::string describe() const override;
    // Status 2 when the file is not on disk, 0 when the library refuses it.
    // Without sound it loads with status -1 and no sample.
    void load() override;
    BaseObject* payload() override { return m_sound.get(); }
    void unload() override;

    Sound* sound() const { return m_sound.get(); }
    float volume() const { return m_volume; }
    float panning() const { return m_panning; }
    float pitch() const { return m_pitch; }

private:
    SmartPtr<Sound> m_sound;
    float m_volume;
    float m_panning;
    float m_pitch;
};

} // namespace Kb2
