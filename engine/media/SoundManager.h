// The engine's sound side over the sound library. Its start-up (the
// "soundmanager" command) starts the library once and decides the
// process-wide sound-available flag; every sound operation returns at once
// while it is false, and the manager exists either way.
//
// As a task it runs music fades and crossfades; as a message listener it
// mutes everything while the game window is minimised or inactive. Music
// plays as streams: the current one and, during a crossfade, the incoming
// one. Both are held with a reference, so a stream whose resource section
// is unloaded while it plays stays valid until the manager lets it go.
//
// The manager installs the scene graph's sound player, through which the
// modifiers' sound steps play.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"
#include "engine/core/iTask.h"
#include "engine/media/SoundStream.h"
#include "soundlib/include/sndx.h"

namespace Kb2 {

class SoundManager : public iTask, public iMessageListener, public iInstance<SoundManager> {
    KB2_CLASS_RECORD(SoundManager)

public:
    // The library version the manager needs at least.
    static constexpr float REQUIRED_VERSION = 3.75f;
    static constexpr int32_t MIX_RATE = 44100;
    static constexpr int32_t SOFTWARE_CHANNELS = 32;
    static constexpr unsigned INIT_FLAGS = 2;
    // Stream open modes: looping and played once.
    static constexpr int32_t MODE_LOOP = SNDX_LOOP_NORMAL | SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;
    static constexpr int32_t MODE_ONCE = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;

    // Starts the library on the given output (the WinMM output by default;
    // tests use the update-driven one), stores the sound-available flag,
    // then makes the manager the singleton (one reference) whether sound is
    // available or not.
    static SoundManager* create(int32_t output = 1);
    // Version at least 3.75, driver 0, mixer 4, the output, at least one
    // device, the library started at 44100 Hz with 32 channels, pan
    // separation 1.0. False when any step failed or was skipped.
    static bool startLibrary(int32_t output);

    static bool isSoundAvailable() { return s_soundAvailable; }

    // For a program that ends: the sound output goes silent now and its
    // device starts closing beside the rest of the tear-down (the device
    // drains its last buffers as it closes). The manager and the library
    // stay as they are until they are released.
    static void closeOutputAhead();

    // Joins the game window's handler when there is one; installs the
    // scene graph's sound player.
    SoundManager();
    // Clears the sound-available flag and shuts the library down.
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Runs the fades of the current and the incoming music.
    void tick(int ms) override;
    // 0x205 (minimised) and 0x206 (activated) with a boolean set the window
    // mute; others are ignored.
    void onMessage(const Message& message) override;

    // Effects volume 0..1; the library's effects master volume follows
    // unless muted.
    void setSoundVolume(float volume);
    // Music volume 0..1, applied at the next stream volume update.
    void setMusicVolume(float volume);
    // The stream's fade value 0..1; its channel's absolute volume follows
    // unless muted.
    void setStreamVolume(SoundStream* stream, float value);
    // Fades from..to; steps are milliseconds (0 or less count as 1).
    void startFade(SoundStream* stream, float from, float to, int32_t steps);
    // startFade on the incoming music while crossfading, else the current.
    void fadeMusic(float from, float to, int32_t steps);
    void setMuted(bool muted);
    // Effects and music back to their volumes, or silent while muted.
    void applyMute();
    // Plays the stream (opening it when needed, continuing from a paused
    // position); false without sound, for a null stream or when it cannot
    // be opened or played.
    bool playStream(SoundStream* stream, int32_t mode);
    // Switches the music: the same file only fades to the new volume;
    // another crossfades from the current music to it.
    void playMusic(SoundStream* stream, int32_t mode, int32_t fadeOutSteps, float volume, int32_t fadeInSteps,
                   int32_t startDelay);
    // Stops and closes both streams.
    void stopMusic();
    // Ends a running crossfade at once: the outgoing music stops and the
    // incoming one becomes the current music, going on from its present
    // volume (from its beginning when its start delay had not run out).
    // Nothing while no crossfade runs.
    void finishCrossfade();
    // Stops the current music keeping its position; true when it stopped.
    bool pauseMusic();

    bool isMuted() const { return m_muted; }
    bool isWindowMuted() const { return m_windowMuted; }
    float soundVolume() const { return m_soundVolume; }
    float musicVolume() const { return m_musicVolume; }
    SoundStream* currentMusic() const { return m_currentMusic.get(); }
    SoundStream* incomingMusic() const { return m_incomingMusic.get(); }
    bool isCrossfading() const { return m_crossfading; }
    int32_t startDelay() const { return m_startDelay; }
    bool isPauseAfterFade() const { return m_pauseAfterFade; }
    void setPauseAfterFade(bool pause) { m_pauseAfterFade = pause; }
    bool isMusicPaused() const { return m_musicPaused; }
    iGuiMethod& musicCallback() { return m_musicCallback; }

private:
    static inline bool s_soundAvailable = false;

    bool playStreamAgainst(SoundStream* stream, int32_t mode, SoundStream* other);
    // Stops and closes the current music, then the incoming one takes its
    // place.
    void endCrossfade();
    static void closeStream(SoundStream* stream);
    static bool reachedTarget(const SoundStream* stream);

    bool m_muted;
    bool m_windowMuted;
    std::unordered_map<std::string, int32_t> m_names;
    float m_soundVolume;
    float m_musicVolume;
    SmartPtr<SoundStream> m_currentMusic;
    SmartPtr<SoundStream> m_incomingMusic;
    bool m_crossfading;
    // Music files the sound library could not open, said once each.
    std::set<std::string> m_unplayable;
    int32_t m_startDelay;
    bool m_pauseAfterFade;
    bool m_musicPaused;
    bool m_restart;
    iGuiMethod m_musicCallback;
};

} // namespace Kb2
