// The sound manager's player for the scene graph: the modifiers' sound steps
// (and anything else that names a sound by resource and section) find and
// play sounds through it. A step that names a music stream switches the
// music to it, looping. Descriptions can list sound steps among a node's
// modifiers ("ModifierSound" with the object factory), so a scene starts its
// music when it first runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/iSceneSoundPlayer.h"

namespace Kb2 {

class AbstractProperty;

class SceneSoundPlayer : public iSceneSoundPlayer {
public:
    // The object factory's "ModifierSound": a sound step for the sound
    // "sound" of the section "section" ("default" when not given).
    static BaseObject* createSoundStep(AbstractProperty* description);

    // How a stream named by a sound step becomes the music.
    static constexpr int32_t MUSIC_FADE_MS = 500;

    // The payload of the resource when it is a sound or a music stream;
    // null for unknown names, failed loads and other kinds.
    BaseObject* findSound(const std::string& soundName, const std::string& sectionName) override;
    // A sound plays once at its own volume, panning and pitch; a stream
    // becomes the looping music at full volume. The sound's length in
    // milliseconds (0 for a stream).
    int32_t playSound(BaseObject* sound) override;
    // Only a sound plays; a stream is no widget's effect. Its length.
    int32_t playEffect(BaseObject* sound) override;
    // A sound node plays once with its own settings; its length.
    int32_t playSoundNode(GameNode* node) override;
};

} // namespace Kb2
