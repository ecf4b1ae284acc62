// What the sound steps of the modifiers ask of the sound side: a sound
// object by resource name, playing it once, and playing a sound node. The
// scene's own player answers while there is a sound manager, unless another
// player is installed (tests do); without either nothing is found and
// nothing plays.
#pragma once

#include <cstdint>
#include <string>

namespace Kb2 {

class BaseObject;
class GameNode;

class iSceneSoundPlayer {
public:
    virtual ~iSceneSoundPlayer() {}

    // The sound object of the resource named by sound and section, or null.
    // The caller takes its own reference.
    virtual BaseObject* findSound(const std::string& soundName, const std::string& sectionName) = 0;
    // Plays a sound found by findSound once: volume 1.0, panning 0.0, pitch
    // 1.0, not looping. Returns its length in milliseconds.
    virtual int32_t playSound(BaseObject* sound) = 0;
    // Plays a sound found by findSound as a widget's effect: like playSound
    // for an effect sound; anything else (a music stream) plays nothing.
    virtual int32_t playEffect(BaseObject* sound) = 0;
    // Plays a sound node (a node whose class is SoundNode) once with its own
    // volume, panning and pitch, not looping. Returns its length in
    // milliseconds.
    virtual int32_t playSoundNode(GameNode* node) = 0;

    // The installed player; else the scene's player (SceneSoundPlayer)
    // while there is a sound manager; else null.
    static iSceneSoundPlayer* installed();
    // Null uninstalls.
    static void install(iSceneSoundPlayer* player) { s_installed = player; }

private:
    static inline iSceneSoundPlayer* s_installed = nullptr;
};

} // namespace Kb2
