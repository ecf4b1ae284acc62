/*
 * Owns the sound library's lifetime and the game's music. create starts the library and records
 * whether sound is available; the destructor closes the streams before shutting the library down.
 * Music sits in two slots, current and incoming. playMusic fades the current stream to zero and
 * the incoming one up. tick advances the fades per millisecond, applies the volumes, and swaps the
 * slots once both fades reach their targets. Effect and music volumes are silenced while either
 * mute flag is set, the user's or the window's; minimise and activation messages drive the
 * window's flag.
 */
#include "engine/media/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameWindow.h"
#include "engine/core/Message.h"
#include "engine/core/Paths.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/core/TemplateMessageData.h"
#include "platform/winmm/WaveOut.h"
#include "soundlib/include/sndx.h"

namespace Kb2 {

namespace {

// The window's messages: minimised state changed, activation changed.
const uint32_t MESSAGE_MINIMIZED = GameWindow::MSG_MINIMIZED;
const uint32_t MESSAGE_ACTIVATED = GameWindow::MSG_ACTIVATED;

float clampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

int volumeByte(float value)
{
    // Example: 0.5 gives 127; the mask keeps the result within 0..255.
    return static_cast<int>(value * 255.0f) & 255;
}

} // namespace

SoundManager* SoundManager::create(int32_t output)
{
    // The manager is made even when the library fails to start; s_soundAvailable stays false, so
    // play, fade and volume calls return early.
    s_soundAvailable = startLibrary(output);
    SoundManager* manager = new SoundManager();
    setInstance(manager);
    return manager;
}

bool SoundManager::startLibrary(int32_t output)
{
    // An older library version leaves sound off without calling init.
    if (SNDX_GetVersion() < REQUIRED_VERSION)
        return false;
    SNDX_SetDriver(0);
    SNDX_SetMixer(SNDX_MIXER_QUALITY_AUTODETECT);
    SNDX_SetOutput(output);
    // Having no driver, or a failed init, also leaves sound off.
    if (SNDX_GetNumDrivers() < 1 || !SNDX_Init(MIX_RATE, SOFTWARE_CHANNELS, INIT_FLAGS))
        return false;
    SNDX_SetPanSeparation(1.0f);
    return true;
}

void SoundManager::closeOutputAhead()
{
    // The library plays through the wave output (see create); a device
    // opened by anyone else goes too, as the program is ending.
    Kb2WaveOutCloseAhead();
}

SoundManager::SoundManager()
    : m_muted(false),
      m_windowMuted(false),
      m_soundVolume(1.0f),
      m_musicVolume(1.0f),
      m_crossfading(false),
      m_startDelay(0),
      m_pauseAfterFade(false),
      m_musicPaused(false),
      m_restart(false)
{
}

SoundManager::~SoundManager()
{
    // The streams give their handles back before the library goes.
    stopMusic();
    // Sounds destroyed after this point see sound as off and skip freeing their samples into a
    // closed library.
    s_soundAvailable = false;
    SNDX_Close();
    m_names.clear();
}

// ---------------------------------------------------------------------------
// Volumes and mute

void SoundManager::setSoundVolume(float volume)
{
    m_soundVolume = clampUnit(volume);
    // Both mute flags count: a new volume while the window is minimised
    // must not make the effects audible.
    if (s_soundAvailable && !m_muted && !m_windowMuted)
        SNDX_SetSFXMasterVolume(volumeByte(m_soundVolume));
}

void SoundManager::setMusicVolume(float volume)
{
    // Streams pick this up at their next setStreamVolume call, as each tick makes.
    m_musicVolume = clampUnit(volume);
}

void SoundManager::setStreamVolume(SoundStream* stream, float value)
{
    if (!s_soundAvailable || !stream)
        return;
    stream->fadeValue = clampUnit(value);
    if (!m_muted && !m_windowMuted && stream->isOpen())
        SNDX_SetVolumeAbsolute(stream->channel, volumeByte(stream->fadeValue * stream->volume * m_musicVolume));
}

void SoundManager::startFade(SoundStream* stream, float from, float to, int32_t steps)
{
    if (!s_soundAvailable || !stream)
        return;
    // Zero or negative steps become one step, which avoids dividing by zero.
    if (steps <= 0)
        steps = 1;
    stream->fadeFrom = from;
    stream->fadeValue = from;
    stream->fadeTarget = to;
    // The step is a magnitude, and tick picks the direction; a fade from 0 to 1 over 500 steps
    // moves 0.002 per millisecond.
    stream->fadeStep = std::fabs(to - from) / static_cast<float>(steps);
}

void SoundManager::fadeMusic(float from, float to, int32_t steps)
{
    // During a crossfade the fade applies to the incoming stream.
    startFade(m_crossfading ? m_incomingMusic.get() : m_currentMusic.get(), from, to, steps);
}

void SoundManager::setMuted(bool muted)
{
    m_muted = muted;
    applyMute();
}

void SoundManager::applyMute()
{
    if (!s_soundAvailable)
        return;
    if (!m_muted && !m_windowMuted) {
        SNDX_SetSFXMasterVolume(volumeByte(m_soundVolume));
        if (m_currentMusic)
            setStreamVolume(m_currentMusic.get(), m_currentMusic->fadeValue);
        if (m_incomingMusic)
            setStreamVolume(m_incomingMusic.get(), m_incomingMusic->fadeValue);
        return;
    }
    // Muting silences effects and both open streams without changing the stored volumes, so
    // unmuting restores them.
    SNDX_SetSFXMasterVolume(0);
    for (SoundStream* stream : {m_currentMusic.get(), m_incomingMusic.get()}) {
        if (stream && stream->isOpen())
            SNDX_SetVolumeAbsolute(stream->channel, 0);
    }
}

void SoundManager::onMessage(const Message& message)
{
    const uint32_t type = message.getTypeId();
    if (type != MESSAGE_MINIMIZED && type != MESSAGE_ACTIVATED)
        return;
    TemplateMessageData<bool>* data = message.templateData();
    if (!data)
        return;
    // Minimised true mutes and activation true unmutes, so deactivation also mutes.
    m_windowMuted = type == MESSAGE_MINIMIZED ? data->getValue() : !data->getValue();
    applyMute();
}

// ---------------------------------------------------------------------------
// Music

void SoundManager::closeStream(SoundStream* stream)
{
    if (!stream || !stream->handle)
        return;
    SNDX_Stream_Stop(stream->handle);
    SNDX_Stream_Close(stream->handle);
    stream->handle = nullptr;
    stream->channel = -1;
}

bool SoundManager::reachedTarget(const SoundStream* stream)
{
    // Exact float equality holds because tick clamps the value onto the target with min and max.
    return !stream || stream->fadeValue == stream->fadeTarget;
}

bool SoundManager::playStream(SoundStream* stream, int32_t mode)
{
    return playStreamAgainst(stream, mode, nullptr);
}

bool SoundManager::playStreamAgainst(SoundStream* stream, int32_t mode, SoundStream* other)
{
    // Returns before the pause flags are reset when the stream is the same object as the other
    // one.
    if (other && other == stream)
        return true;
    if (!s_soundAvailable)
        return false;
    m_pauseAfterFade = false;
    m_musicPaused = false;
    if (!stream)
        return false;
    // Held while it plays, whatever happens to its resource meanwhile.
    SmartPtr<SoundStream> hold(stream);
    // Outside a crossfade, a new stream closes and replaces the current one; during a crossfade,
    // the stream itself is closed, so it opens again below.
    if (stream != m_currentMusic.get()) {
        if (!m_crossfading) {
            closeStream(m_currentMusic.get());
            m_currentMusic = stream;
        } else {
            closeStream(stream);
        }
    }
    if (!stream->isOpen()) {
        stream->handle = SNDX_Stream_Open(stream->fileName.c_str(), static_cast<unsigned>(mode), 0, 0);
        if (!stream->handle) {
            // Each unplayable file name is reported once; later failures for it stay silent.
            if (m_unplayable.insert(stream->fileName).second) {
                // The library opens only files: what stands there instead
                // is the reason.
                const std::string there = notAFile(stream->fileName);
                if (!there.empty())
                    debugPrintf("The music \"%s\" could not be played: %s\n", stream->fileName.c_str(),
                                there.c_str());
                else
                    debugPrintf("The music \"%s\" could not be played: the sound library cannot read it [%d]\n",
                                stream->fileName.c_str(), SNDX_GetError());
            }
            return false;
        }
        // Sync points are named by their index as text and are added only when the handle has just
        // been opened.
        for (int32_t i = 0; i < stream->syncPoints.size(); ++i)
            SNDX_Stream_AddSyncPoint(stream->handle, stream->syncPoints[i], intToString(i).c_str());
    }
    // A position saved by pauseMusic is used for one resume, then cleared.
    if (stream->savedPosition != 0) {
        SNDX_Stream_SetPosition(stream->handle, stream->savedPosition);
        stream->savedPosition = 0;
    }
    stream->channel = SNDX_Stream_Play(SNDX_FREE, stream->handle);
    setStreamVolume(stream, stream->fadeValue);
    return stream->channel >= 0;
}

void SoundManager::playMusic(SoundStream* stream, int32_t mode, int32_t fadeOutSteps, float volume,
                             int32_t fadeInSteps, int32_t startDelay)
{
    if (!s_soundAvailable)
        return;
    SmartPtr<SoundStream> hold(stream);
    // The same file playing with no crossfade is only faded to the new volume over fadeOutSteps,
    // and it plays in loop mode whatever mode was asked for.
    if (!m_crossfading && m_currentMusic && stream && m_currentMusic->fileName == stream->fileName) {
        startFade(m_currentMusic.get(), m_currentMusic->fadeValue, volume, fadeOutSteps);
        m_restart = false;
        playStreamAgainst(m_currentMusic.get(), MODE_LOOP, nullptr);
        return;
    }
    // A crossfade in progress ends at once: the old current stream closes and the incoming one
    // becomes current.
    if (m_crossfading) {
        endCrossfade();
        m_crossfading = false;
    }
    m_incomingMusic = stream;
    m_crossfading = true;
    m_startDelay = startDelay;
    if (m_currentMusic)
        startFade(m_currentMusic.get(), m_currentMusic->fadeValue, 0.0f, fadeOutSteps);
    startFade(m_incomingMusic.get(), 0.0f, volume, fadeInSteps);
    // Passing the current stream as other makes the call return early when the incoming stream is
    // that same object.
    playStreamAgainst(m_incomingMusic.get(), mode, m_currentMusic.get());
}

void SoundManager::endCrossfade()
{
    closeStream(m_currentMusic.get());
    std::swap(m_currentMusic, m_incomingMusic);
}

void SoundManager::stopMusic()
{
    if (!s_soundAvailable)
        return;
    closeStream(m_currentMusic.get());
    closeStream(m_incomingMusic.get());
}

void SoundManager::finishCrossfade()
{
    if (!s_soundAvailable || !m_crossfading)
        return;
    // Cut short during its start delay, the incoming music starts from its
    // beginning as it would have after the delay.
    if (m_startDelay > 0 && m_incomingMusic && m_incomingMusic->isOpen())
        SNDX_Stream_SetPosition(m_incomingMusic->handle, 0);
    m_startDelay = 0;
    endCrossfade();
    m_crossfading = false;
}

bool SoundManager::pauseMusic()
{
    if (!s_soundAvailable || !m_currentMusic || m_musicPaused || m_pauseAfterFade || !m_currentMusic->isOpen())
        return false;
    if (m_crossfading) {
        // A pause during a crossfade stops and drops the outgoing stream, then pauses the incoming
        // one, which is now current.
        SNDX_Stream_Stop(m_currentMusic->handle);
        endCrossfade();
        m_crossfading = false;
    }
    SoundStream* stream = m_currentMusic.get();
    if (!stream || !stream->isOpen())
        return false;
    // The position is saved before stopping, so playStreamAgainst can resume from it.
    stream->savedPosition = SNDX_Stream_GetPosition(stream->handle);
    const bool stopped = SNDX_Stream_Stop(stream->handle);
    if (stopped)
        m_musicPaused = true;
    return stopped;
}

void SoundManager::tick(int ms)
{
    if (!s_soundAvailable)
        return;
    // A stream missing from either place is skipped (and counts as having
    // reached its target), so music started from silence fades in and its
    // crossfade ends.
    SmartPtr<SoundStream> streams[2] = {m_currentMusic, m_incomingMusic};
    for (int i = 0; i < 2; ++i) {
        SoundStream* stream = streams[i].get();
        if (!stream)
            continue;
        // While the start delay runs, the incoming fade is held. Example: with a delay of 300 and
        // ticks of 200, the first tick leaves 100, and the second goes negative, rewinds the
        // stream and clears the delay.
        if (i == 1 && m_crossfading && m_startDelay > 0) {
            m_startDelay -= ms;
            if (m_startDelay < 0) {
                if (stream->isOpen())
                    SNDX_Stream_SetPosition(stream->handle, 0);
                m_startDelay = 0;
            }
        } else if (stream->fadeValue < stream->fadeTarget) {
            // The step is per millisecond, so a 16 ms tick moves sixteen steps; min and max stop
            // exactly on the target.
            stream->fadeValue = std::min(stream->fadeValue + stream->fadeStep * static_cast<float>(ms), stream->fadeTarget);
        } else if (stream->fadeValue > stream->fadeTarget) {
            stream->fadeValue = std::max(stream->fadeValue - stream->fadeStep * static_cast<float>(ms), stream->fadeTarget);
        }
        setStreamVolume(stream, stream->fadeValue);
    }
    // Nothing below runs until the current stream's fade is done.
    if (!reachedTarget(m_currentMusic.get()))
        return;
    if (m_pauseAfterFade) {
        m_pauseAfterFade = false;
        pauseMusic();
    }
    // When both fades are done, the faded-out stream closes and the incoming one becomes current.
    if (m_crossfading && reachedTarget(m_incomingMusic.get())) {
        endCrossfade();
        m_crossfading = false;
    }
}

} // namespace Kb2
