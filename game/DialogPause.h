// Covers the round while it is paused: the music fades out over 200 ms,
// and 100 ms after the dialog opened all sound is muted. The next release
// of a mouse button anywhere unmutes, fades the music back in (ending a
// crossfade that was running: the incoming music plays on), closes the
// dialog and resumes the round. Keys do not close it.
//
// The object factory knows it as "DialogPause".
#pragma once

#include <cstdint>

#include "game/DialogVellumore5.h"

class DialogPause : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int32_t MUTE_DELAY = 100;
    static constexpr int32_t MUSIC_FADE_STEPS = 200;
    // How the music plays on after the pause (looping, as every menu and
    // round plays it).
    static constexpr int32_t MUSIC_MODE = 0x132;

    explicit DialogPause(const Kb2::PropertyNode* description);
    ~DialogPause() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The game dialogs' show (with its fade-in), then the music fades out
    // and the mute waits its delay.
    void loadResources() override;
    // Mutes once the delay has passed (not after the dialog began closing).
    void update(int32_t time) override;
    // Resumes and closes; consumed.
    bool onMouseUp(Kb2::MouseMessageData* data) override;

    // Sound back, then the dialog closes and the round resumes.
    void resume();
    bool hasMuted() const { return m_Muted; }

private:
    int32_t m_SinceShown;
    bool m_Shown;
    bool m_Muted;
};
