// A sound in the scene graph ("SoundNode" with the object factory): a node
// with its own volume, panning, pitch and loop settings that limits how many
// times its sound plays at once and how soon a non-looping sound may start
// again, counts the playing time down and can pan the sound by its parent's
// position on the screen.
#pragma once

#include <cstdint>

#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Sound.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

class SoundNode : public GameNode {
    KB2_CLASS_RECORD(SoundNode)

public:
    static constexpr int32_t DEFAULT_MIN_START_INTERVAL = 200;

    // The node's keys, each only when present: "sound" (with "section"),
    // "looped", "volume", "panning", "pitch", "screenpospanning", "panminx",
    // "panmaxx", "panminvalue", "panmaxvalue", "forcedrestart", "forcedstop",
    // "maxusers", "minstartinterval". A "sound" that does not name a loaded
    // sound resource leaves the node without a sound.
    explicit SoundNode(const PropertyNode* description);
    // A node with an empty name holding the sound.
    explicit SoundNode(Sound* sound);
    // Stops the channel, clears the node's modifiers, drops the sound.
    ~SoundNode() override;
    SoundNode(const SoundNode&) = delete;
    SoundNode& operator=(const SoundNode&) = delete;

    static BaseObject* create(AbstractProperty* description);

    // Plays the sound unless the node's limits hold it back; the channel
    // (the current one when held back), -1 without sound.
    int32_t play(float volume, float panning, float pitch, bool loop);
    // play with the node's own volume, panning and pitch.
    int32_t playDefault(bool loop);
    // Counts one user off (all with forced stop); stops the channel when
    // none is left. True when the library stopped it.
    bool stop();
    uint32_t lengthMs() const;
    // Limits the value to the pan range, keeps it as the panning and pans
    // the channel.
    void setScreenPan(float value);
    // Counts the playing time down (a non-looping sound stops itself when
    // it has run out) and follows the parent's screen position.
    void update(int32_t time) override;

    Sound* sound() const { return m_sound.get(); }
    int32_t channel() const { return m_channel; }
    bool isLooped() const { return m_looped; }
    int32_t playCount() const { return m_playCount; }
    int32_t remainingTime() const { return m_remainingTime; }
    float volume() const { return m_volume; }
    float panning() const { return m_panning; }
    float pitch() const { return m_pitch; }
    bool screenPosPanning() const { return m_screenPosPanning; }
    float panMinValue() const { return m_panMinValue; }
    float panMaxValue() const { return m_panMaxValue; }
    int32_t maxUsers() const { return m_maxUsers; }
    int32_t minStartInterval() const { return m_minStartInterval; }

    void setMaxUsers(int32_t users) { m_maxUsers = users; }
    void setMinStartInterval(int32_t ms) { m_minStartInterval = ms; }
    void setForcedRestart(bool forced) { m_forcedRestart = forced; }
    void setForcedStop(bool forced) { m_forcedStop = forced; }
    void setLooped(bool looped) { m_looped = looped; }
    void setScreenPosPanning(bool on) { m_screenPosPanning = on; }

private:
    void setDefaults();

    SmartPtr<Sound> m_sound;
    int32_t m_channel;
    bool m_looped;
    bool m_active;
    int32_t m_playCount;
    float m_volume;
    float m_panning;
    float m_pitch;
    bool m_screenPosPanning;
    int32_t m_panMinX;
    int32_t m_panMaxX;
    float m_panMinValue;
    float m_panMaxValue;
    bool m_forcedRestart;
    bool m_forcedStop;
    int32_t m_maxUsers;
    int32_t m_remainingTime;
    int32_t m_minStartInterval;
};

} // namespace Kb2
