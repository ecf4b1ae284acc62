// The options dialog: a full-screen switch, an effects-volume slider, a
// music-volume slider and a switch for sharing best times online, with OK
// and Cancel. The dialog is itself a settings record whose full-screen,
// volume and share values live in its controls; the others stay in its own
// record fields.
//
// The volumes are heard at once while the sliders move; nothing is stored
// until OK (the stored settings take the dialog's values and are written,
// and the window's full-screen mode follows the switch); Cancel, and OK
// after it, set the sound manager's volumes from the stored settings, so a
// cancelled preview is undone. While its knob is held, the effects slider
// plays "SOUND_SLIDER_<n>" at most once per 500 ms, n = floor(value * 5 /
// (maximum + 1)) + 1.
//
// Components: "SWITCH_FULLSCREEN" with the label "LABEL_FULLSCREEN",
// "SLIDER_FXVOL", "SLIDER_MUSICVOL", "SWITCH_SHARE_BEST_TIMES" with the
// label "LABEL_SHARETIMES" (both shown only while online scores are on),
// "BUTTON_OK" and "BUTTON_CANCEL". The sliders' range comes from the
// description and is the volume's (0 to 1).
//
// The object factory knows it as "DialogSettings".
#pragma once

#include <cstdint>

#include "game/DialogVellumore5.h"
#include "game/Vellumore5GameSettings.h"

namespace Kb2 {
class Slider;
class Switch;
} // namespace Kb2

class DialogSettings : public DialogVellumore5, public Vellumore5GameSettings {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // The least time between two slider sounds, in milliseconds.
    static constexpr uint32_t SLIDER_SOUND_INTERVAL = 500;

    explicit DialogSettings(const Kb2::PropertyNode* description);
    ~DialogSettings() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The slider sound (above), with the system's millisecond clock.
    void update(int32_t time) override;
    // The slider sound at the given clock reading.
    void updateSliderSound(uint32_t now);
    // The number of the slider sound for a value of a slider with that
    // maximum.
    static int sliderSoundNumber(float value, float maximum);

    // The settings slots over the controls.
    bool isFullscreen() const override;
    float getSoundVolume() const override;
    float getMusicVolume() const override;
    bool getShareOnline() const override;
    // Ignores its argument: the switch shows the game window's actual mode.
    void setFullscreen(bool fullscreen) override;
    void setSoundVolume(float volume) override;
    void setMusicVolume(float volume) override;
    void setShareOnline(bool share) override;

    // The handlers.
    void onEffectsVolume();
    void onMusicVolume();
    void onOk();
    void onCancel();

    Kb2::Switch* fullscreenSwitch() const { return m_Fullscreen; }
    Kb2::Switch* shareSwitch() const { return m_Share; }
    Kb2::Slider* effectsSlider() const { return m_EffectsVolume; }
    Kb2::Slider* musicSlider() const { return m_MusicVolume; }
    uint32_t lastSliderSound() const { return m_LastSliderSound; }

private:
    static void effectsMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void musicMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void okMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void cancelMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // The values of the controls when a control is missing.
    bool m_ShareValue;
    uint32_t m_LastSliderSound;
    // Descendants of the dialog.
    Kb2::Switch* m_Fullscreen;
    Kb2::Switch* m_Share;
    Kb2::Slider* m_EffectsVolume;
    Kb2::Slider* m_MusicVolume;
};
