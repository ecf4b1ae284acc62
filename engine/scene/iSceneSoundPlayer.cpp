/*
 * Picks the sound player: the installed one, or else the scene's own player.
 */
#include "engine/scene/iSceneSoundPlayer.h"

#include "engine/media/SoundManager.h"
#include "engine/scene/SceneSoundPlayer.h"

namespace Kb2 {

iSceneSoundPlayer* iSceneSoundPlayer::installed()
{
    // Built on the first call, whether or not it is then returned.
    static SceneSoundPlayer player;
    if (s_installed)
        return s_installed;
    return SoundManager::getInstance() ? &player : nullptr;
}

} // namespace Kb2
