/*
 * Pauses the round behind a dialog that fades in and then silences the game. loadResources fades
 * the music down and starts the mute countdown. update adds up frame time and mutes all sound
 * once, after MUTE_DELAY. A mouse release goes to resume, which brings the music and sound back,
 * registers the round's resume method as the close callback and fades the dialog out. m_Shown
 * keeps update idle until the dialog has been shown, and m_Muted makes the mute happen only once.
 */
#include "game/DialogPause.h"

#include "engine/core/PropertyTyping.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/Scene.h"

KB2_DEFINE_CLASS_RECORD(DialogPause, "DialogPause", &DialogVellumore5::classInfo())

const char* const DialogPause::TYPE_NAME = "DialogPause";

namespace {

// The music the fades act on: the incoming stream during a crossfade, else
// the current one; null while no music plays or sound is off.
Kb2::SoundStream* fadingMusic(Kb2::SoundManager* sound)
{
    if (!sound || !Kb2::SoundManager::isSoundAvailable())
        return nullptr;
    Kb2::SoundStream* stream = sound->isCrossfading() ? sound->incomingMusic() : sound->currentMusic();
    return stream && stream->isOpen() ? stream : nullptr;
}

} // namespace

DialogPause::DialogPause(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_SinceShown(0), m_Shown(false), m_Muted(false)
{
    setEntrance(ENTRANCE_FADE_IN);
}

DialogPause::~DialogPause() = default;

Kb2::BaseObject* DialogPause::create(Kb2::AbstractProperty* description)
{
    return new DialogPause(Kb2::asNode(description));
}

void DialogPause::loadResources()
{
    DialogVellumore5::loadResources();
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    // The fade starts from the stream's present fade value, so music that is already partly faded
    // does not jump. When fadingMusic finds no open stream, nothing fades.
    if (Kb2::SoundStream* music = fadingMusic(sound))
        sound->fadeMusic(music->fadeValue, 0.0f, MUSIC_FADE_STEPS);
    m_Shown = true;
    m_SinceShown = 0;
}

void DialogPause::update(int32_t time)
{
    DialogVellumore5::update(time);
    // Time spent before loadResources does not count. Once resume has begun the fade-out, the
    // sound is no longer muted.
    if (!m_Shown || m_Muted || isClosing())
        return;
    m_SinceShown += time;
    // With 16 ms frames the sum is 96 after six updates and 112 after seven, so the mute comes on
    // the seventh.
    if (m_SinceShown < MUTE_DELAY)
        return;
    m_Muted = true;
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance())
        sound->setMuted(true);
}

bool DialogPause::onMouseUp(Kb2::MouseMessageData*)
{
    resume();
    return true;
}

void DialogPause::resume()
{
    // A second click during the fade-out returns here, so the fade-in, the callback and the
    // fade-out are each set up only once.
    if (isClosing())
        return;
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    if (Kb2::SoundStream* music = fadingMusic(sound)) {
        sound->fadeMusic(music->fadeValue, 1.0f, MUSIC_FADE_STEPS);
        // Music caught in a crossfade: the outgoing one stops and the
        // incoming one plays on as the music.
        if (sound->isCrossfading())
            sound->finishCrossfade();
        // After any crossfade has ended, this plays whichever stream is now current.
        sound->playStream(sound->currentMusic(), MUSIC_MODE);
    }
    // Unmuting happens even when no music stream was found, because update may have muted the
    // sound without one.
    if (sound)
        sound->setMuted(false);
    // This must come before fadeOut, which queues the close-callback step only when a target and a
    // method are already set.
    setCloseCallback(currentScene(), roundResumeMethod());
    fadeOut();
}
