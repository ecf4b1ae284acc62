/*
 * Plays one sound with settings kept per node and limits how it is replayed. play and stop keep a
 * user count. While the count has reached maxUsers and restart is not forced, play only adds a
 * user for a looping sound or for one started less than minStartInterval ms ago; otherwise it
 * starts the sound on a new channel. stop counts one user off and stops the channel at zero.
 * update counts the play length down with the elapsed time, calls stop when a non-looping sound
 * runs out, and can pan the sound by the parent's screen position.
 */
#include "engine/scene/SoundNode.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/SoundManager.h"
#include "soundlib/include/sndx.h"

namespace Kb2 {

SoundNode::SoundNode(const PropertyNode* description) : GameNode(description)
{
    // Defaults are set first, so each key that is present overrides only its own field. A null
    // description leaves every default in place.
    setDefaults();
    if (!description)
        return;
    if (description->hasChild("sound")) {
        m_sound = nullptr;
        ResourceManager* resources = ResourceManager::getInstance();
        // A missing resource manager or resource, or a payload that is not a Sound, leaves m_sound
        // null, and play then starts nothing.
        ResourceObject* resource = resources ? resources->getResource(asString(description->getValue("sound")),
                                                                      asString(description->getValue("section")))
                                             : nullptr;
        // Only a sound resource's payload is a sound.
        m_sound = resource ? dynamic_cast<Sound*>(resource->payload()) : nullptr;
    }
    if (description->hasChild("looped"))
        m_looped = asBool(description->getValue("looped"));
    if (description->hasChild("volume"))
        m_volume = asFloat(description->getValue("volume"));
    if (description->hasChild("panning"))
        m_panning = asFloat(description->getValue("panning"));
    if (description->hasChild("pitch"))
        m_pitch = asFloat(description->getValue("pitch"));
    if (description->hasChild("screenpospanning"))
        m_screenPosPanning = asBool(description->getValue("screenpospanning"));
    if (description->hasChild("panminx"))
        m_panMinX = asInt(description->getValue("panminx"));
    if (description->hasChild("panmaxx"))
        m_panMaxX = asInt(description->getValue("panmaxx"));
    if (description->hasChild("panminvalue"))
        m_panMinValue = asFloat(description->getValue("panminvalue"));
    if (description->hasChild("panmaxvalue"))
        m_panMaxValue = asFloat(description->getValue("panmaxvalue"));
    if (description->hasChild("forcedrestart"))
        m_forcedRestart = asBool(description->getValue("forcedrestart"));
    if (description->hasChild("forcedstop"))
        m_forcedStop = asBool(description->getValue("forcedstop"));
    if (description->hasChild("maxusers"))
        m_maxUsers = asInt(description->getValue("maxusers"));
    if (description->hasChild("minstartinterval"))
        m_minStartInterval = asInt(description->getValue("minstartinterval"));
}

SoundNode::SoundNode(Sound* sound) : GameNode(std::string())
{
    setDefaults();
    m_sound = sound;
}

SoundNode::~SoundNode()
{
    // A channel of -1 means that nothing was started or that it was already stopped.
    if (SoundManager::isSoundAvailable() && m_channel >= 0)
        SNDX_StopSound(m_channel);
    clearModifiers();
    m_sound = nullptr;
}

void SoundNode::setDefaults()
{
    m_channel = -1;
    m_looped = false;
    m_active = false;
    m_playCount = 0;
    m_volume = 1.0f;
    m_panning = 0.0f;
    m_pitch = 1.0f;
    m_screenPosPanning = false;
    m_panMinX = -1;
    m_panMaxX = -1;
    m_panMinValue = -1.0f;
    m_panMaxValue = 1.0f;
    m_forcedRestart = false;
    m_forcedStop = false;
    m_maxUsers = 1;
    m_remainingTime = 0;
    m_minStartInterval = DEFAULT_MIN_START_INTERVAL;
}

BaseObject* SoundNode::create(AbstractProperty* description)
{
    return new SoundNode(dynamic_cast<PropertyNode*>(description));
}

int32_t SoundNode::play(float volume, float panning, float pitch, bool loop)
{
    if (!SoundManager::isSoundAvailable())
        return -1;
    const bool looping = loop || m_looped;
    if (!m_forcedRestart && m_playCount >= m_maxUsers) {
        // elapsed is the time since the last start. For example, length 1000 and remaining 900
        // give 100, which is under the default 200, so the call only raises the count and returns
        // the channel already playing. At the limit, a looping sound is held back in every case.
        const int32_t elapsed = static_cast<int32_t>(lengthMs()) - m_remainingTime;
        if (looping || elapsed < m_minStartInterval) {
            ++m_playCount;
            return m_channel;
        }
    }
    // This check comes after the limit check, so a call that is held back still returns the stored
    // channel even without a sound.
    if (!m_sound)
        return -1;
    m_channel = m_sound->play(volume, panning, pitch, looping);
    // Once the sound is played with loop set, the node stays looped for later calls and for
    // update.
    m_looped = looping;
    m_active = true;
    m_remainingTime = static_cast<int32_t>(lengthMs());
    ++m_playCount;
    return m_channel;
}

int32_t SoundNode::playDefault(bool loop)
{
    return play(m_volume, m_panning, m_pitch, loop);
}

bool SoundNode::stop()
{
    if (!SoundManager::isSoundAvailable())
        return false;
    int32_t count = 0;
    // Example: a count of 3 drops to 2 and the channel keeps playing. Only the last stop, or any
    // stop with forcedStop (which sets the count to 0), stops the channel. A count already at 0
    // returns false.
    if (!m_forcedStop) {
        if (m_playCount < 1)
            return false;
        count = m_playCount - 1;
    }
    m_playCount = count;
    if (count != 0)
        return false;
    const bool stopped = SNDX_StopSound(m_channel);
    m_channel = -1;
    m_active = false;
    return stopped;
}

uint32_t SoundNode::lengthMs() const
{
    return m_sound ? m_sound->lengthMs() : 0;
}

void SoundNode::setScreenPan(float value)
{
    if (value < m_panMinValue)
        value = m_panMinValue;
    if (value > m_panMaxValue)
        value = m_panMaxValue;
    m_panning = value;
    // The library pan runs from 0 to 255 with 128 in the middle. With the sound's panning() at 1,
    // the values -1, 0 and 1 give 1, 128 and 255.
    if (m_sound && SoundManager::isSoundAvailable())
        SNDX_SetPan(m_channel, static_cast<int>(value * m_sound->panning() * 127.0f + 128.0f) & 255);
}

void SoundNode::update(int32_t time)
{
    if (!SoundManager::isSoundAvailable())
        return;
    // Once the remaining time reaches 0, this branch no longer runs, so stop is called once per
    // run-out. With several users, that call counts off only one of them and the channel keeps
    // playing.
    if (m_remainingTime > 0) {
        m_remainingTime -= time;
        if (!m_looped && m_remainingTime <= 0 && m_playCount > 0)
            stop();
    }
    if (m_screenPosPanning && parent()) {
        GameWindow* window = GameWindow::getInstance();
        const int32_t width = window ? window->getClientRect().width : 0;
        // The pan is the parent's world x over the window width; for example, 400 of 800 gives
        // 0.5, which setScreenPan then clamps. A missing window or a zero width skips the pan.
        if (width > 0)
            setScreenPan(parent()->worldX() / static_cast<float>(width));
    }
}

} // namespace Kb2
