/*
 * Options dialog that is itself a settings record. Its full-screen, volume and share values live
 * in its controls, and each overridden getter falls back to a field when a control is missing. The
 * constructor loads the stored settings into the dialog, or with no stored settings calls the
 * setters with its own field values. While the sliders move, the volumes go to the sound manager
 * at once. OK copies the dialog into the stored settings, writes them and applies the full-screen
 * mode. It then runs the Cancel path, which restores the sound manager's volumes from the stored
 * settings and fades out. update polls the system clock to play the slider's tick sounds.
 */
#include "game/DialogSettings.h"

#include <cmath>
#include <string>

#include "engine/core/GameWindow.h"
#include "engine/core/PropertyTyping.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/StringConversion.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Slider.h"
#include "engine/scene/Switch.h"
#include "platform/winmm/winmm.h"

KB2_DEFINE_CLASS_RECORD(DialogSettings, "DialogSettings", &DialogVellumore5::classInfo())

const char* const DialogSettings::TYPE_NAME = "DialogSettings";

namespace {

DialogSettings* asSettingsDialog(Kb2::BaseObject* target)
{
    return target && target->isKindOf(DialogSettings::classInfo()) ? static_cast<DialogSettings*>(target) : nullptr;
}

Kb2::GameSettings* storedSettings()
{
    Kb2::SettingsManager* manager = Kb2::SettingsManager::getInstance();
    // This is null when there is no manager. The constructor then falls back to its own defaults.
    return manager ? manager->getSettings() : nullptr;
}

void setVolume(Kb2::Slider* slider, float volume)
{
    if (!slider)
        return;
    slider->setValue(volume);
    // The knob is updated after the value so that the drawn knob matches it.
    slider->updateKnob();
}

} // namespace

DialogSettings::DialogSettings(const Kb2::PropertyNode* description)
    : DialogVellumore5(description),
      m_ShareValue(false),
      m_LastSliderSound(0),
      m_Fullscreen(part<Kb2::Switch>("SWITCH_FULLSCREEN")),
      m_Share(part<Kb2::Switch>("SWITCH_SHARE_BEST_TIMES")),
      m_EffectsVolume(part<Kb2::Slider>("SLIDER_FXVOL")),
      m_MusicVolume(part<Kb2::Slider>("SLIDER_MUSICVOL"))
{
    setEntrance(ENTRANCE_FADE_IN);
    // The controls show the stored values; the window shows its own mode.
    if (Kb2::GameSettings* stored = storedSettings()) {
        assign(*stored);
        m_onlineScores = stored->onlineScores();
        m_showMoreGames = stored->showMoreGames();
        m_moreGamesUrl = stored->getMoreGamesUrl();
        // Only a Vellumore5GameSettings record carries the share flag. For any other record,
        // m_ShareValue stays false.
        if (const Vellumore5GameSettings* game = dynamic_cast<const Vellumore5GameSettings*>(stored))
            setShareOnline(game->getShareOnline());
    } else {
        // The argument true is ignored, because setFullscreen reads the window's mode.
        setFullscreen(true);
        setSoundVolume(m_soundVolume);
        setMusicVolume(m_musicVolume);
        setShareOnline(false);
    }

    bindComponent("SLIDER_FXVOL", this, &DialogSettings::effectsMethod);
    bindComponent("SLIDER_MUSICVOL", this, &DialogSettings::musicMethod);
    bindComponent("BUTTON_OK", this, &DialogSettings::okMethod);
    bindComponent("BUTTON_CANCEL", this, &DialogSettings::cancelMethod);

    if (m_Fullscreen) {
        m_Fullscreen->setExtraHitNode(findChild("LABEL_FULLSCREEN", true));
        Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
        // When the window cannot be maximized, the switch is disabled but still shows the window's
        // present mode.
        if (window && !window->isMaximizeAllowed())
            m_Fullscreen->setEnabled(false);
    }
    if (m_Share)
        m_Share->setExtraHitNode(findChild("LABEL_SHARETIMES", true));
    // When online scores are off, both the share switch and its label are hidden.
    for (const char* name : {"SWITCH_SHARE_BEST_TIMES", "LABEL_SHARETIMES"}) {
        if (Kb2::GameNode* node = findChild(name, true))
            node->setVisible(m_onlineScores);
    }
}

DialogSettings::~DialogSettings() = default;

Kb2::BaseObject* DialogSettings::create(Kb2::AbstractProperty* description)
{
    return new DialogSettings(Kb2::asNode(description));
}

bool DialogSettings::isFullscreen() const
{
    // Each getter reads its control and uses the field only when the control is missing.
    return m_Fullscreen ? m_Fullscreen->isChecked() : m_fullscreen;
}

float DialogSettings::getSoundVolume() const
{
    return m_EffectsVolume ? m_EffectsVolume->value() : m_soundVolume;
}

float DialogSettings::getMusicVolume() const
{
    return m_MusicVolume ? m_MusicVolume->value() : m_musicVolume;
}

bool DialogSettings::getShareOnline() const
{
    return m_Share ? m_Share->isChecked() : m_ShareValue;
}

void DialogSettings::setFullscreen(bool)
{
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // With no window, the mode counts as not full-screen.
    m_fullscreen = window && window->isFullscreen();
    if (m_Fullscreen)
        m_Fullscreen->setChecked(m_fullscreen);
}

void DialogSettings::setSoundVolume(float volume)
{
    m_soundVolume = volume;
    setVolume(m_EffectsVolume, volume);
}

void DialogSettings::setMusicVolume(float volume)
{
    m_musicVolume = volume;
    setVolume(m_MusicVolume, volume);
}

void DialogSettings::setShareOnline(bool share)
{
    m_ShareValue = share;
    if (m_Share)
        m_Share->setChecked(share);
}

void DialogSettings::onEffectsVolume()
{
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance())
        sound->setSoundVolume(getSoundVolume());
}

void DialogSettings::onMusicVolume()
{
    if (Kb2::SoundManager* sound = Kb2::SoundManager::getInstance())
        sound->setMusicVolume(getMusicVolume());
}

void DialogSettings::onOk()
{
    // A repeated OK during the fade-out returns here, so the settings are written only once.
    if (isClosing())
        return;
    Kb2::SettingsManager* manager = Kb2::SettingsManager::getInstance();
    if (manager && manager->getSettings()) {
        // The stored record takes this dialog's values, and writeRegistry persists them.
        manager->getSettings()->assign(*this);
        manager->writeRegistry();
    }
    Kb2::GameWindow* window = Kb2::GameWindow::getInstance();
    // The window changes mode only when it differs from the switch.
    if (window && window->isFullscreen() != isFullscreen())
        window->setFullscreen(isFullscreen());
    // Nothing has set closing yet, so onCancel runs. It reapplies the volumes just stored and
    // fades the dialog out.
    onCancel();
}

void DialogSettings::onCancel()
{
    if (isClosing())
        return;
    Kb2::GameSettings* stored = storedSettings();
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    if (stored && sound) {
        sound->setSoundVolume(stored->getSoundVolume());
        sound->setMusicVolume(stored->getMusicVolume());
    }
    fadeOut();
}

int DialogSettings::sliderSoundNumber(float value, float maximum)
{
    // With maximum 1: value 0 gives floor(0)+1 = 1, value 0.5 gives floor(1.25)+1 = 2, and value 1
    // gives floor(2.5)+1 = 3.
    return static_cast<int>(std::floor(value * 5.0f / (maximum + 1.0f))) + 1;
}

void DialogSettings::update(int32_t time)
{
    DialogVellumore5::update(time);
    // The interval is measured on the system clock, not by summing frame times.
    updateSliderSound(timeGetTime());
}

void DialogSettings::updateSliderSound(uint32_t now)
{
    // Sounds play only while the effects slider's knob is pressed. A missing slider or knob plays
    // nothing.
    if (!m_EffectsVolume || !m_EffectsVolume->knob() || !m_EffectsVolume->knob()->isPressed())
        return;
    // Unsigned difference: right across the clock's wrap.
    if (now - m_LastSliderSound <= SLIDER_SOUND_INTERVAL)
        return;
    // For example, if the last sound was at 1000, a reading of 1400 or 1500 is skipped and 1501
    // plays.
    m_LastSliderSound = now;
    const int n = sliderSoundNumber(m_EffectsVolume->value(), m_EffectsVolume->maxValue());
    // The sound name is built from the number, for example "SOUND_SLIDER_2".
    playSound("SOUND_SLIDER_" + Kb2::intToString(n));
}

void DialogSettings::effectsMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogSettings* dialog = asSettingsDialog(target))
        dialog->onEffectsVolume();
}

void DialogSettings::musicMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogSettings* dialog = asSettingsDialog(target))
        dialog->onMusicVolume();
}

void DialogSettings::okMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogSettings* dialog = asSettingsDialog(target))
        dialog->onOk();
}

void DialogSettings::cancelMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (DialogSettings* dialog = asSettingsDialog(target))
        dialog->onCancel();
}
