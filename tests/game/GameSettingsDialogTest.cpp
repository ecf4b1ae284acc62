// The settings dialog: live volumes, nothing stored before OK, Cancel
// undoing the preview, the slider sound's pace, the share switch and the
// window's actual mode; the game settings saved and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameWindow.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/Slider.h"
#include "engine/scene/Switch.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/game/GameDialogSupport.h"

namespace {

using Kb2::SmartPtr;

const char* const kSettings = R"(
    <DialogSettings id="DIALOG_SETTINGS" dodarkenbackground="true">
        <Vector id="components">
            <Switch id="f" name="SWITCH_FULLSCREEN"/>
            <Label id="fl" name="LABEL_FULLSCREEN" text="Full screen"/>
            <Slider id="s" name="SLIDER_FXVOL" minvalue="0" maxvalue="1"><Button id="button" name="knob"/></Slider>
            <Slider id="m" name="SLIDER_MUSICVOL" minvalue="0" maxvalue="1"><Button id="button" name="knob"/></Slider>
            <Switch id="t" name="SWITCH_SHARE_BEST_TIMES"/>
            <Label id="tl" name="LABEL_SHARETIMES" text="Share"/>
            <Button id="ok" name="BUTTON_OK"/>
            <Button id="cancel" name="BUTTON_CANCEL"/>
        </Vector>
    </DialogSettings>)";

// A game window that makes no system window, in the mode given.
class ModeWindow : public Kb2::GameWindow {
public:
    // The size is fixed and no system window is made; the starting mode is set through
    // setFullscreenFlag, so it is not recorded as a switch, and canSwitch goes to
    // m_maximizeAllowed, which the tests expect the fullscreen switch's enabled state to follow.
    ModeWindow(bool fullscreen, bool canSwitch)
    {
        m_width = 1024;
        m_height = 768;
        setFullscreenFlag(fullscreen);
        m_maximizeAllowed = canSwitch;
    }
    // Each mode request is recorded in order before the flag changes, so a test can check exactly
    // which switches the dialog asked for, and later reads still see the new mode.
    void setFullscreen(bool fullscreen) override
    {
        switches.push_back(fullscreen);
        setFullscreenFlag(fullscreen);
    }
    std::vector<bool> switches;
};

class GameSettingsDialogTest : public GameDialogTest::Fixture {
protected:
    // The stored record starts at 0.25 effects, 0.75 music and windowed; the tests compare against
    // these numbers to tell stored values from previewed ones.
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        addDialogs(kSettings);
        stored = new Vellumore5GameSettings();
        stored->setSoundVolume(0.25f);
        stored->setMusicVolume(0.75f);
        stored->setFullscreen(false);
        Kb2::SettingsManager::create(stored);
        Kb2::SoundManager::setInstance(new Kb2::SoundManager());
        // The sound manager installs its player; the test listens instead.
        Kb2::iSceneSoundPlayer::install(&sounds);
    }
    void TearDown() override
    {
        // The window instance is released too, because some tests install a ModeWindow and the
        // next test must not inherit it.
        Kb2::SoundManager::releaseInstance();
        Kb2::SettingsManager::releaseInstance();
        Kb2::GameWindow::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    DialogSettings* open()
    {
        // A null result means either the dialog did not open or it is not a DialogSettings, so
        // callers assert before using it.
        Kb2::Dialog* dialog = DialogVellumore5::openOnTop("DIALOG_SETTINGS");
        return dialog && dialog->isKindOf(DialogSettings::classInfo()) ? static_cast<DialogSettings*>(dialog) : nullptr;
    }
    // The values in the registry, as a new record reads them.
    Vellumore5GameSettings readBack()
    {
        // The node starts empty, so the record can only hold what loadFromRegistry put there,
        // never the values of the stored object.
        SmartPtr<Kb2::PropertyNode> values(new Kb2::PropertyNode("", ""));
        Kb2::SettingsManager::getInstance()->loadFromRegistry(values.get());
        Vellumore5GameSettings record;
        record.load(values.get());
        return record;
    }

    ServicesTest::UserWorld world{"Vellumore5"};
    Vellumore5GameSettings* stored = nullptr;
};

TEST_F(GameSettingsDialogTest, VolumesPlayLiveAndCancelPutsThemBackWithoutStoringAnything)
{
    // The registry is written first so it holds 0.25; reading back 0.25 after Cancel then shows
    // the preview was never written.
    Kb2::SettingsManager::getInstance()->writeRegistry();
    DialogSettings* dialog = open();
    ASSERT_NE(nullptr, dialog);
    EXPECT_FLOAT_EQ(0.25f, dialog->effectsSlider()->value());
    EXPECT_FLOAT_EQ(0.75f, dialog->musicSlider()->value());

    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    // The test sets the value and then clicks the slider, and expects the sound manager to follow
    // at once while the stored record stays at 0.25.
    dialog->effectsSlider()->setValue(0.9f);
    click(dialog->effectsSlider());
    dialog->musicSlider()->setValue(0.1f);
    click(dialog->musicSlider());
    EXPECT_FLOAT_EQ(0.9f, sound->soundVolume());
    EXPECT_FLOAT_EQ(0.1f, sound->musicVolume());
    EXPECT_FLOAT_EQ(0.25f, stored->getSoundVolume());

    // Cancel has to restore the sound manager from the stored record, 0.25 and 0.75, not just
    // close.
    click(dialog->findChild("BUTTON_CANCEL", true));
    EXPECT_FLOAT_EQ(0.25f, sound->soundVolume());
    EXPECT_FLOAT_EQ(0.75f, sound->musicVolume());
    EXPECT_FLOAT_EQ(0.25f, stored->getSoundVolume());
    EXPECT_FLOAT_EQ(0.75f, stored->getMusicVolume());
    EXPECT_FLOAT_EQ(0.25f, readBack().getSoundVolume());
    EXPECT_TRUE(dialog->isClosing());
}

TEST_F(GameSettingsDialogTest, OkStoresTheValuesWritesThemAndSwitchesTheWindow)
{
    // The window is windowed and may switch, so the switch is enabled and OK should request
    // exactly one change, to fullscreen.
    ModeWindow* window = new ModeWindow(false, true);
    Kb2::GameWindow::setInstance(window);
    DialogSettings* dialog = open();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->fullscreenSwitch()->isEnabled());
    dialog->effectsSlider()->setValue(0.6f);
    dialog->musicSlider()->setValue(0.4f);
    dialog->fullscreenSwitch()->setChecked(true);
    dialog->shareSwitch()->setChecked(true);
    // No slider is clicked here, so OK alone must push 0.6 and 0.4 into the sound manager, the
    // record and the registry.
    click(dialog->findChild("BUTTON_OK", true));

    EXPECT_FLOAT_EQ(0.6f, stored->getSoundVolume());
    EXPECT_FLOAT_EQ(0.4f, stored->getMusicVolume());
    EXPECT_TRUE(stored->getShareOnline());
    EXPECT_EQ(std::vector<bool>{true}, window->switches);
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    EXPECT_FLOAT_EQ(0.6f, sound->soundVolume());
    EXPECT_FLOAT_EQ(0.4f, sound->musicVolume());

    Vellumore5GameSettings back = readBack();
    EXPECT_FLOAT_EQ(0.6f, back.getSoundVolume());
    EXPECT_FLOAT_EQ(0.4f, back.getMusicVolume());
    EXPECT_TRUE(back.getShareOnline());
    EXPECT_TRUE(back.isFullscreen());
}

TEST_F(GameSettingsDialogTest, TheSwitchesShowTheWindowsModeAndTheShareSettingAsAllowed)
{
    const struct {
        bool windowFullscreen;
        bool canSwitch;
        bool onlineScores;
    } cases[] = {
        {true, true, true}, {false, true, false}, {true, false, true}, {false, false, false},
    };
    for (const auto& c : cases) {
        Kb2::GameWindow::setInstance(new ModeWindow(c.windowFullscreen, c.canSwitch));
        // The record is set to the opposite of the window's mode, so a checked switch can only
        // come from the window itself.
        stored->setFullscreen(!c.windowFullscreen);
        stored->setShareOnline(true);
        SmartPtr<Kb2::PropertyNode> values(new Kb2::PropertyNode("", ""));
        // The node carries only "onlinescores", which decides whether the share switch and its
        // label are shown; the share value, set true just above, is expected to survive the load.
        values->setProperty(new Kb2::PropertyValue("onlinescores", c.onlineScores ? "true" : "false", true));
        stored->load(values.get());
        SmartPtr<Kb2::Dialog> dialog(open());
        // The dialog comes off the scene right after opening, so the next pass does not open on
        // top of it; the SmartPtr keeps it for this pass.
        scene->removeDialog(dialog.get());
        DialogSettings* settings = static_cast<DialogSettings*>(dialog.get());
        // The bools print as 0 or 1, so the case {true, false, true} is labelled "101" in
        // failures.
        const std::string at = std::to_string(c.windowFullscreen) + std::to_string(c.canSwitch) +
                               std::to_string(c.onlineScores);
        EXPECT_EQ(c.windowFullscreen, settings->fullscreenSwitch()->isChecked()) << at;
        EXPECT_EQ(c.windowFullscreen, settings->isFullscreen()) << at;
        EXPECT_EQ(c.canSwitch, settings->fullscreenSwitch()->isEnabled()) << at;
        EXPECT_EQ(c.onlineScores, settings->shareSwitch()->isVisible()) << at;
        EXPECT_EQ(c.onlineScores, settings->findChild("LABEL_SHARETIMES", true)->isVisible()) << at;
        EXPECT_TRUE(settings->getShareOnline()) << at;
        // Hidden or not, the share value is kept on OK.
        settings->onOk();
        EXPECT_TRUE(stored->getShareOnline()) << at;
        // The window is released each pass so the next case installs its own mode.
        Kb2::GameWindow::releaseInstance();
    }
}

TEST_F(GameSettingsDialogTest, TheHeldKnobSoundsAtMostTwiceASecond)
{
    DialogSettings* dialog = open();
    ASSERT_NE(nullptr, dialog);
    Kb2::Slider* slider = dialog->effectsSlider();
    slider->setValue(0.5f);
    // Not held: nothing, however long.
    dialog->updateSliderSound(5000);
    EXPECT_TRUE(sounds.played.empty());
    slider->knob()->setStateFlag(Kb2::Button::STATE_PRESSED, true);
    const struct {
        uint32_t now;
        bool sounds;
    } steps[] = {{400, false}, {501, true}, {900, false}, {1001, false}, {1002, true}, {1503, true}};
    size_t expected = 0;
    for (const auto& step : steps) {
        dialog->updateSliderSound(step.now);
        expected += step.sounds ? 1 : 0;
        EXPECT_EQ(expected, sounds.played.size()) << step.now;
    }
    // The value 0.5 of maximum 1 gives floor(0.5 * 5 / 2) + 1 = floor(1.25) + 1 = 2.
    EXPECT_EQ("default/SOUND_SLIDER_2", sounds.played.back());
    slider->knob()->setStateFlag(Kb2::Button::STATE_PRESSED, false);
    // Once the knob is released, neither a new value nor a late time adds a sound.
    slider->setValue(1.0f);
    dialog->updateSliderSound(9000);
    EXPECT_EQ(expected, sounds.played.size());

    // n = floor(value * 5 / (maximum + 1)) + 1.
    const struct {
        float value, maximum;
        int n;
    } numbers[] = {{0, 1, 1}, {0.39f, 1, 1}, {0.4f, 1, 2}, {1, 1, 3}, {0, 100, 1}, {50, 100, 3}, {100, 100, 5}};
    for (const auto& n : numbers)
        EXPECT_EQ(n.n, DialogSettings::sliderSoundNumber(n.value, n.maximum)) << n.value << "/" << n.maximum;
}

TEST_F(GameSettingsDialogTest, TheShareSettingReadsOnlyWhatIsStored)
{
    const struct {
        const char* text;  // null: no entry
        bool before;
        bool after;
    } cases[] = {
        {"false", true, false}, {"", true, false}, {"true", false, true}, {"1", false, true},
        {nullptr, true, true}, {nullptr, false, false},
    };
    for (const auto& c : cases) {
        Vellumore5GameSettings settings;
        settings.setShareOnline(c.before);
        SmartPtr<Kb2::PropertyNode> values(new Kb2::PropertyNode("", ""));
        // The entry is added only when text is given, so the last two cases test a load that
        // leaves the setting alone.
        if (c.text)
            values->setProperty(new Kb2::PropertyValue("shareonline", c.text, true));
        settings.load(values.get());
        EXPECT_EQ(c.after, settings.getShareOnline()) << (c.text ? c.text : "absent") << c.before;
    }
}

} // namespace
