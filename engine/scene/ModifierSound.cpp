/*
 * Plays at most once, either from the first update or from finish, whichever comes first. The time
 * the player reports is then either ignored, finishing at once, or counted down by the updates.
 */
#include "engine/scene/ModifierSound.h"

#include "engine/core/ClassRecords.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iSceneSoundPlayer.h"

namespace Kb2 {

ModifierSound::ModifierSound(const std::string& soundName, const std::string& sectionName)
    : m_started(false), m_finishAtOnce(true), m_remaining(0)
{
    // Without an installed player the sound stays null, and playing can then only fall back to a
    // sound-node client.
    if (iSceneSoundPlayer* player = iSceneSoundPlayer::installed())
        m_sound = player->findSound(soundName, sectionName);
}

std::string ModifierSound::describe() const
{
    return Modifier::describe() + "Sound: <" + (m_sound ? m_sound->toString() : std::string("NULL")) + ">";
}

void ModifierSound::playOnce()
{
    if (m_started)
        return;
    iSceneSoundPlayer* player = iSceneSoundPlayer::installed();
    if (player && m_sound) {
        // The player's return value is kept as the time left.
        m_remaining = player->playSound(m_sound.get());
        m_started = true;
    } else if (player && client() && client()->isKindOf(ClassRecords::SoundNode())) {
        m_remaining = player->playSoundNode(client());
        m_started = true;
    } else {
        setFinishedBit();
    }
}

void ModifierSound::update(int32_t elapsedMs)
{
    playOnce();
    if (m_finishAtOnce) {
        finish();
        return;
    }
    m_remaining -= elapsedMs;
    // Example: with 1200 left and updates of 500 ms, the time left goes to 700, then 200, then
    // -300, which finishes on the third update.
    if (m_remaining <= 0)
        finish();
}

void ModifierSound::finish()
{
    // Playing comes after the base finish, so a modifier finished before any update still plays.
    // The started flag stops a second play.
    Modifier::finish();
    playOnce();
}

} // namespace Kb2
