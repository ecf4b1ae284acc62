// The in-round menu, the pause cover and its music, the help pages; the
// round support's method modifier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/VersionString.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierMethodParamRef.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/soundlib/FormatFixtures.h"

namespace {

using Kb2::SmartPtr;

// Descriptions for the in-round menu and the dialogs it opens: six command buttons, a darkening
// pause, the settings dialog, and a small two-button box that serves as the leave question.
const char* const kMenuDialogs = R"(
    <DialogMenu id="DIALOG_MENU">
        <Vector id="components">
            <Button id="a" name="BUTTON_CONTINUE" command="MENUContinue"/>
            <Button id="b" name="BUTTON_HOWTOPLAY" command="MENUHowToPlay"/>
            <Button id="c" name="BUTTON_SETTINGS" command="MENUSettings"/>
            <Button id="d" name="BUTTON_MAINMENU" command="MENUMainMenu"/>
            <Button id="e" name="BUTTON_BlitzMenu" command="MENUBlitzMenu"/>
            <Button id="f" name="BUTTON_ATTIC" command="MENUAttic"/>
        </Vector>
    </DialogMenu>
    <DialogPause id="DIALOG_PAUSE" dodarkenbackground="true"/>
    <DialogVellumore5 id="DIALOG_SETTINGS"/>
    <DialogMedium id="DIALOG_SMALL">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <Button id="c" name="BUTTON_CENTER"/>
            <Button id="l" name="BUTTON_LEFT"/>
            <Button id="r" name="BUTTON_RIGHT"/>
        </Vector>
    </DialogMedium>)";

// Help with the given number of pages.
std::string helpDialog(int pages)
{
    // The pages are numbered 1..pages, and PAGE_9 is always added after them; for 4 pages the
    // children are PAGE_1 to PAGE_4 and PAGE_9, and pageCount is still expected to be 4.
    std::string xml = "<DialogHelp id=\"DIALOG_HELP\"><Vector id=\"components\">";
    for (int i = 1; i <= pages; ++i)
        xml += "<Sprite id=\"p" + std::to_string(i) + "\" name=\"PAGE_" + std::to_string(i) + "\"/>";
    // A gap: page 9 is never reached.
    xml += "<Sprite id=\"p9\" name=\"PAGE_9\"/>";
    xml += "<Label id=\"h\" name=\"LABEL_HEADER\"/><Label id=\"hc\" name=\"LABEL_HEADER_CREDITS\"/>"
           "<Button id=\"pr\" name=\"BUTTON_PREV\"/><Button id=\"nx\" name=\"BUTTON_NEXT\"/>"
           "<Button id=\"ok\" name=\"BUTTON_OK\"/><Label id=\"v\" name=\"version_text\"/></Vector></DialogHelp>";
    return xml;
}

// The round scene's resume, as the round frame installs it.
struct Resumes {
    // Stands in for the round scene's resume: each call records its target, so a test can count
    // how often the round resumed and for which scene.
    static void resume(Kb2::BaseObject* target, Kb2::BaseObject*) { scenes.push_back(target); }
    // Shared across tests, so SetUp clears it before each one.
    static inline std::vector<Kb2::BaseObject*> scenes;
};

class GameMenuDialogTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        // The resume method is installed after the descriptions, so every close that resumes the
        // round writes into Resumes.
        addDialogs(kMenuDialogs);
        Resumes::scenes.clear();
        DialogVellumore5::setRoundResumeMethod(&Resumes::resume);
    }
    void TearDown() override
    {
        // Reset so that no later test calls into this test's record.
        DialogVellumore5::setRoundResumeMethod(nullptr);
        // Releases the sound manager that the pause tests set up.
        Kb2::SoundManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    DialogHelp* openHelp(int pages)
    {
        // The old help description is removed first, so the newly added one, with its own page
        // count, is the only DIALOG_HELP.
        data->dialogs()->remove("DIALOG_HELP");
        addDialogs(helpDialog(pages));
        return static_cast<DialogHelp*>(DialogVellumore5::openOnTop("DIALOG_HELP"));
    }
    float alphaOf(Kb2::GameNode* dialog, const std::string& name)
    {
        Kb2::GameNode* node = dialog->findChild(name, true);
        // A missing child gives -1, which no expected alpha matches; pages and header labels alike
        // are read through the Sprite cast.
        return node ? static_cast<Kb2::Sprite*>(node)->alpha() : -1.0f;
    }
};

TEST_F(GameMenuDialogTest, TheMenuOpensItsDialogsAboveItAndAsksBeforeEveryExit)
{
    DialogMenu* menu = static_cast<DialogMenu*>(DialogVellumore5::openOnTop("DIALOG_MENU"));
    ASSERT_NE(nullptr, menu);
    // The settings and help dialogs must open above the menu, in click order; the help description
    // is added only just before its button is clicked.
    click(menu->findChild("BUTTON_SETTINGS", true));
    addDialogs(helpDialog(1));
    click(menu->findChild("BUTTON_HOWTOPLAY", true));
    EXPECT_EQ((std::vector<std::string>{"DIALOG_MENU", "DIALOG_SETTINGS", "DIALOG_HELP"}), dialogNames());
    // Back to just the menu, so that the exit loop below starts from a single open dialog.
    scene->removeDialog(scene->findDialog("DIALOG_SETTINGS"));
    scene->removeDialog(scene->findDialog("DIALOG_HELP"));

    const struct {
        const char* button;
        const char* confirm;
    } exits[] = {
        {"BUTTON_MAINMENU", "MENU_EXIT_TO_MAINMENU"},
        {"BUTTON_BlitzMenu", "MENU_EXIT_TO_BLITZMENU"},
        {"BUTTON_ATTIC", "MENU_EXIT_TO_ATTIC"},
    };
    for (const auto& exit : exits) {
        click(menu->findChild(exit.button, true));
        // The question is found under its header text, which is the name it is shown by.
        DialogMedium* question = static_cast<DialogMedium*>(scene->findDialog("Leave the round?"));
        ASSERT_NE(nullptr, question) << exit.button;
        EXPECT_FALSE(question->isSingleButton());
        EXPECT_EQ("Your progress in this round is lost.", question->message()->text().bytes());
        // Declining: back to the open menu, nothing sent but the empty answer.
        SmartPtr<DialogTest::RecordingDialog> owner(new DialogTest::RecordingDialog());
        question->setOwner(owner.get());
        // The right button declines: the owner gets one empty command and the menu stays open.
        click(question->rightButton());
        EXPECT_EQ(std::vector<std::string>{""}, owner->commands);
        EXPECT_FALSE(menu->isClosing());
        // Four frames of half a fade time each, enough for the question to fade out and be
        // removed.
        frames(4, FADE / 2);
        EXPECT_EQ(std::vector<std::string>{"DIALOG_MENU"}, dialogNames());
        // The confirming button sends the exit to the scene.
        question = DialogMedium::open("DIALOG_SMALL", "Leave the round?", "", false, "", exit.confirm, "");
        question->setOwner(owner.get());
        click(question->leftButton());
        EXPECT_EQ(exit.confirm, owner->commands.back());
        frames(4, FADE / 2);
    }

    // Continue: the menu fades out, then the round resumes once.
    click(menu->findChild("BUTTON_CONTINUE", true));
    // The round must not resume while the menu is still fading out.
    EXPECT_TRUE(Resumes::scenes.empty());
    frames(4, FADE / 2);
    // After the fade, exactly one resume, aimed at the fixture's scene.
    EXPECT_EQ(std::vector<Kb2::BaseObject*>{scene}, Resumes::scenes);
    EXPECT_TRUE(dialogNames().empty());
}

TEST_F(GameMenuDialogTest, ThePauseMutesAfterItsDelayAndAMouseReleaseResumes)
{
    // The sound manager comes from here and is released in TearDown.
    Kb2::SoundManager::setInstance(new Kb2::SoundManager());
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    DialogPause* pause = static_cast<DialogPause*>(DialogVellumore5::openOnTop("DIALOG_PAUSE"));
    ASSERT_NE(nullptr, pause);
    // A darkened background is drawn at half opacity.
    EXPECT_FLOAT_EQ(0.5f, pause->backgroundColor().a);
    // Not muted after 60 ms but muted after 100 ms in all, so the pause's mute delay lies between
    // the two.
    frames(1, 60);
    EXPECT_FALSE(sound->isMuted());
    frames(1, 40);
    EXPECT_TRUE(sound->isMuted());

    // Keys do not close it.
    SmartPtr<Kb2::KeyboardMessageData> key(new Kb2::KeyboardMessageData(Kb2::KeyStroke(), false, 0, 16));
    // Neither key event is taken, and the pause stays open.
    EXPECT_FALSE(pause->onKeyDown(key.get()));
    EXPECT_FALSE(pause->onKeyUp(key.get()));
    EXPECT_FALSE(pause->isClosing());

    SmartPtr<Kb2::MouseMessageData> up(new Kb2::MouseMessageData(Kb2::Point_t<float>(5.0f, 5.0f), 0, false));
    // A mouse release is taken: it unmutes at once and starts the close.
    EXPECT_TRUE(pause->onMouseUp(up.get()));
    EXPECT_FALSE(sound->isMuted());
    EXPECT_TRUE(pause->isClosing());
    frames(4, FADE / 2);
    EXPECT_EQ(std::vector<Kb2::BaseObject*>{scene}, Resumes::scenes);

    // Closed before the delay: it never mutes.
    SmartPtr<DialogPause> quick(static_cast<DialogPause*>(DialogVellumore5::openOnTop("DIALOG_PAUSE")));
    ASSERT_TRUE(quick);
    quick->onMouseUp(up.get());
    // 300 ms in all, more than the mute delay; closed before that delay ran out, it must still not
    // have muted.
    frames(6, 50);
    EXPECT_FALSE(quick->hasMuted());
    EXPECT_FALSE(sound->isMuted());
}

TEST_F(GameMenuDialogTest, ClosingThePauseEndsACrossfadeAndTheIncomingMusicPlaysOn)
{
    // The library on its silent output; two music files of two seconds.
    SoundTest::TempFolder folder;
    const std::vector<int16_t> tone(88200, 8000);
    // A real sound manager on the silent, non-realtime output, so that streams, channels and fades
    // advance only through tick.
    Kb2::SoundManager* sound = Kb2::SoundManager::create(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    ASSERT_TRUE(Kb2::SoundManager::isSoundAvailable());
    SmartPtr<Kb2::SoundStream> first(new Kb2::SoundStream());
    first->fileName = folder.Write("first.wav", SoundTest::Wav16(tone));
    SmartPtr<Kb2::SoundStream> second(new Kb2::SoundStream());
    second->fileName = folder.Write("second.wav", SoundTest::Wav16(tone));
    // The first music starts with no fade; one tick makes it current.
    sound->playMusic(first.get(), DialogPause::MUSIC_MODE, 0, 1.0f, 0, 0);
    sound->tick(1);
    ASSERT_EQ(first.get(), sound->currentMusic());

    // The next scene's music comes in over a second; the pause opens and
    // closes in the middle of it.
    sound->playMusic(second.get(), DialogPause::MUSIC_MODE, 1000, 1.0f, 1000, 0);
    sound->tick(300);
    ASSERT_TRUE(sound->isCrossfading());
    DialogPause* pause = static_cast<DialogPause*>(DialogVellumore5::openOnTop("DIALOG_PAUSE"));
    ASSERT_NE(nullptr, pause);
    SmartPtr<Kb2::MouseMessageData> up(new Kb2::MouseMessageData(Kb2::Point_t<float>(5.0f, 5.0f), 0, false));
    EXPECT_TRUE(pause->onMouseUp(up.get()));

    // Closing the pause during a crossfade ends it: the outgoing stream is closed and the incoming
    // one stays current, fading back to full.
    EXPECT_FALSE(sound->isCrossfading());
    EXPECT_EQ(second.get(), sound->currentMusic());
    EXPECT_FALSE(first->isOpen()) << "the outgoing music stopped";
    ASSERT_TRUE(second->isOpen());
    EXPECT_GE(second->channel, 0);
    EXPECT_FLOAT_EQ(1.0f, second->fadeTarget) << "fading back in";
    EXPECT_FALSE(sound->isMuted());
    // 250 ms later the fade back in is complete.
    sound->tick(250);
    EXPECT_FLOAT_EQ(1.0f, second->fadeValue);

    // Without a crossfade the music only fades back in and keeps playing.
    frames(4, FADE / 2);
    DialogPause* again = static_cast<DialogPause*>(DialogVellumore5::openOnTop("DIALOG_PAUSE"));
    ASSERT_NE(nullptr, again);
    // With the pause open, 250 ms brings the music's fade to 0; closing keeps the same channel, so
    // the stream is only faded back in and not restarted.
    sound->tick(250);
    EXPECT_FLOAT_EQ(0.0f, second->fadeValue);
    const int32_t channel = second->channel;
    again->onMouseUp(up.get());
    EXPECT_EQ(second.get(), sound->currentMusic());
    EXPECT_EQ(channel, second->channel);
    EXPECT_FLOAT_EQ(1.0f, second->fadeTarget);
    // The music is stopped while both streams are still alive.
    sound->stopMusic();
}

TEST_F(GameMenuDialogTest, HelpPagesTurnWithinTheirRangeAndPageFiveSwapsTheHeaders)
{
    const struct {
        int pages;
        // A step is 0 for Previous and 99 for Next; shown holds the page the dialog is on after
        // each step.
        std::vector<int> walk;  // pages asked for, in order (0 = previous, 99 = next)
        std::vector<int> shown; // the page after each step
        bool creditsAtEnd;
    } cases[] = {
        {1, {99, 0}, {1, 1}, false},
        {4, {99, 99, 99, 99, 0}, {2, 3, 4, 4, 3}, false},
        {6, {99, 99, 99, 99, 99, 0, 99}, {2, 3, 4, 5, 6, 5, 6}, false},
        {6, {99, 99, 99, 99}, {2, 3, 4, 5}, true},
        {6, {0}, {1}, false},
    };
    for (const auto& c : cases) {
        DialogHelp* help = openHelp(c.pages);
        ASSERT_NE(nullptr, help);
        // PAGE_9 lies past the gap after the last numbered page, so it is not counted.
        EXPECT_EQ(c.pages, help->pageCount());
        EXPECT_EQ(Kb2::getVersionString(), help->part<Kb2::Label>("version_text")->text().bytes());
        EXPECT_FALSE(enabled(help->findChild("BUTTON_PREV", true))) << c.pages;
        EXPECT_EQ(c.pages > 1, enabled(help->findChild("BUTTON_NEXT", true))) << c.pages;
        // Every page but the first starts hidden.
        for (int i = 2; i <= c.pages; ++i)
            EXPECT_FLOAT_EQ(0.0f, alphaOf(help, "PAGE_" + std::to_string(i)));
        for (size_t step = 0; step < c.walk.size(); ++step) {
            // Commands are sent directly, not clicked; one frame of the page fade time lets the
            // new page come all the way in.
            help->onCommand(c.walk[step] == 0 ? "BUTTON_PREV" : "BUTTON_NEXT", nullptr);
            frames(1, DialogHelp::PAGE_FADE_TIME);
            const int page = c.shown[step];
            EXPECT_EQ(page, help->currentPage()) << c.pages << " step " << step;
            EXPECT_FLOAT_EQ(1.0f, alphaOf(help, "PAGE_" + std::to_string(page)));
            EXPECT_EQ(page != 1, enabled(help->findChild("BUTTON_PREV", true)));
            EXPECT_EQ(page != c.pages, enabled(help->findChild("BUTTON_NEXT", true)));
            // Only the credits page swaps the headers: the credits header shows and the usual one
            // hides.
            const bool credits = page == DialogHelp::CREDITS_PAGE;
            EXPECT_FLOAT_EQ(credits ? 1.0f : 0.0f, alphaOf(help, "LABEL_HEADER_CREDITS")) << page;
            EXPECT_FLOAT_EQ(credits ? 0.0f : 1.0f, alphaOf(help, "LABEL_HEADER")) << page;
        }
        EXPECT_EQ(c.creditsAtEnd, alphaOf(help, "LABEL_HEADER_CREDITS") == 1.0f);
        // showPage clamps out-of-range pages: -5 goes to page 1 and 50 to the last page.
        help->showPage(-5);
        EXPECT_EQ(1, help->currentPage());
        help->showPage(50);
        EXPECT_EQ(c.pages, help->currentPage());
        click(help->findChild("BUTTON_OK", true));
        EXPECT_TRUE(help->isClosing());
        frames(4, FADE / 2);
    }

    // Asked for again while the last one fades out: a new one comes.
    SmartPtr<DialogHelp> closing(openHelp(2));
    click(closing->findChild("BUTTON_OK", true));
    // Asked for during the old help's fade-out, openOnTop gives a new dialog; once that fade is
    // over, only one help remains.
    DialogHelp* again = static_cast<DialogHelp*>(DialogVellumore5::openOnTop("DIALOG_HELP"));
    ASSERT_NE(nullptr, again);
    EXPECT_NE(closing.get(), again);
    EXPECT_FALSE(again->isClosing());
    frames(4, FADE / 2);
    EXPECT_EQ(std::vector<std::string>{"DIALOG_HELP"}, dialogNames());
    click(again->findChild("BUTTON_OK", true));
    frames(4, FADE / 2);
    EXPECT_TRUE(dialogNames().empty());
}

// Two clicks on Next 80 ms apart, through the input handler, turn one page:
// the help takes no click while a page comes in. Once it is in, a click
// turns the next one, and Previous goes back one page as well.
TEST_F(GameMenuDialogTest, ADoubleClickOnAPageButtonTurnsOnePage)
{
    DialogHelp* help = openHelp(4);
    ASSERT_NE(nullptr, help);
    // The buttons get an image so they have an area to hit; Previous is moved down to y 100 so
    // that clicks at y 20 reach Next and clicks at y 120 reach Previous.
    SmartPtr<Kb2::Image> image = WidgetTest::blankImage(4, 100, 40);
    Kb2::Button* next = help->part<Kb2::Button>("BUTTON_NEXT");
    Kb2::Button* previous = help->part<Kb2::Button>("BUTTON_PREV");
    next->setImage(image.get());
    previous->setImage(image.get());
    previous->setY(100.0f);
    GameDialogTest::InputPath input(root.get(), [this](int ms) { frames(1, ms); });
    // The integer division rounds down, so one frame more than the page fade time makes sure the
    // page is fully in; the same is done for the dialog's own fade in the next line.
    const int pageIn = DialogHelp::PAGE_FADE_TIME / GameDialogTest::InputPath::FRAME + 1;
    input.frames(FADE / GameDialogTest::InputPath::FRAME + 1);

    // The second click of the pair arrives while page 2 is still coming in and is dropped, so the
    // page only moves from 1 to 2.
    input.doubleClick(50.0f, 20.0f);
    EXPECT_EQ(2, help->currentPage());
    EXPECT_FALSE(help->receivesInput()) << "the page is still coming in";
    input.frames(pageIn);
    EXPECT_FLOAT_EQ(1.0f, alphaOf(help, "PAGE_2"));
    input.click(50.0f, 20.0f);
    EXPECT_EQ(3, help->currentPage());
    input.frames(pageIn);
    // The same holds for Previous: a double click moves from 3 back only to 2.
    input.doubleClick(50.0f, 120.0f);
    EXPECT_EQ(2, help->currentPage());
}

// A node whose operations the method modifiers call.
class Target : public Kb2::GameNode {
public:
    // Counts calls, so that the test can check the modifier called it exactly once.
    void step() { ++steps; }
    void say(const std::string& text) { said.push_back(text); }
    int steps = 0;
    std::vector<std::string> said;
};

TEST(GameRoundSupportTest, MethodModifiersCallOnceOnTheFirstUpdateAndFinish)
{
    SmartPtr<Target> target(new Target());
    // One modifier calls a method with no arguments, the other calls say with a fixed string.
    SmartPtr<Kb2::ModifierMethod<Target>> call(new Kb2::ModifierMethod<Target>(&Target::step));
    SmartPtr<Kb2::ModifierMethodParamRef<Target, std::string>> music(
        new Kb2::ModifierMethodParamRef<Target, std::string>(&Target::say, "StartMusicLoop"));
    call->setClient(target.get());
    music->setClient(target.get());
    EXPECT_FALSE(call->isFinished());
    // The first update makes the call and finishes the modifier.
    call->update(16);
    music->update(16);
    EXPECT_TRUE(call->isFinished());
    EXPECT_TRUE(music->isFinished());
    // A further update and finish make no more calls: steps stays 1 and say was called once.
    call->update(16);
    call->finish();
    music->finish();
    EXPECT_EQ(1, target->steps);
    EXPECT_EQ(std::vector<std::string>{"StartMusicLoop"}, target->said);

    // Without a client of the class nothing is called, and it still ends.
    SmartPtr<Kb2::ModifierMethod<Target>> orphan(new Kb2::ModifierMethod<Target>(&Target::step));
    orphan->update(16);
    EXPECT_TRUE(orphan->isFinished());
}

} // namespace
