// The game dialog base (darkening, fades, close callback), the message box
// and the quit question.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/AnchorPoint.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/core/GameWindow.h"
#include "engine/core/MouseMessageData.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Label.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/MemoryImageData.h"
#include "tests/support/PngPictures.h"

namespace {

using Kb2::SmartPtr;

const char* const kMedium = R"(
    <DialogMedium id="DIALOG_MEDIUM" dodarkenbackground="true">
        <Vector id="components">
            <Label id="h" name="HEADER" text="Described header"/>
            <Label id="m" name="MESSAGE" text="Described message" y="200"/>
            <GameNode id="k" name="KEEPSAKES"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"/></Vector></GameNode>
            <GameNode id="hl" name="BUTTONHOLDER_LEFT"><Vector id="children"><Button id="l" name="BUTTON_LEFT"/></Vector></GameNode>
            <GameNode id="hr" name="BUTTONHOLDER_RIGHT"><Vector id="children"><Button id="r" name="BUTTON_RIGHT"/></Vector></GameNode>
        </Vector>
    </DialogMedium>
    <DialogYesNo id="DIALOG_YESNO">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <Button id="y" name="BUTTON_YES"/>
            <Button id="n" name="BUTTON_NO"/>
        </Vector>
    </DialogYesNo>)";

// What the close callback saw when it ran.
struct CloseLog {
    static void note(Kb2::BaseObject* target, Kb2::BaseObject* caller)
    {
        ++calls;
        CloseLog::target = target;
        DialogMedium* closed = static_cast<DialogMedium*>(caller);
        alpha = closed->alpha();
        removed = closed->isObsolete();
    }
    static inline int calls = 0;
    static inline Kb2::BaseObject* target = nullptr;
    static inline float alpha = -1.0f;
    static inline bool removed = false;
};

class GameMessageDialogTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        addDialogs(kMedium);
    }

    std::string textOf(DialogMedium* dialog, const char* part)
    {
        Kb2::Label* label = dialog->part<Kb2::Label>(part);
        return label ? label->text().bytes() : std::string("<none>");
    }
};

TEST_F(GameMessageDialogTest, DarkeningFollowsTheDescriptionKey)
{
    const struct {
        const char* key;
        bool darkens;
    } cases[] = {
        {nullptr, false}, {"false", false}, {"true", true}, {"", true}, {"yes", true},
    };
    for (const auto& c : cases) {
        std::string xml = "<DialogVellumore5 id=\"D\">";
        if (c.key)
            xml += std::string("<String id=\"dodarkenbackground\">") + c.key + "</String>";
        xml += "</DialogVellumore5>";
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse("<root>" + xml + "</root>"));
        SmartPtr<DialogVellumore5> dialog(
            static_cast<DialogVellumore5*>(DialogVellumore5::create(store->getChildren()[0].get())));
        dialog->loadResources();
        EXPECT_EQ(c.darkens, dialog->darkensBackground()) << (c.key ? c.key : "absent");
        EXPECT_FLOAT_EQ(c.darkens ? 0.5f : 0.0f, dialog->backgroundColor().a) << (c.key ? c.key : "absent");
    }
}

TEST_F(GameMessageDialogTest, FadesRunOverTheFadeTimeAndTheCloseCallbackComesLast)
{
    DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", "", "", true, "", "", "");
    ASSERT_NE(nullptr, dialog);
    SmartPtr<DialogMedium> keep(dialog);
    dialog->fadeIn();
    EXPECT_FALSE(dialog->receivesInput());
    EXPECT_FLOAT_EQ(0.0f, dialog->alpha());
    frames(2, FADE / 2);
    EXPECT_FLOAT_EQ(1.0f, dialog->alpha());
    frames(1);
    EXPECT_TRUE(dialog->receivesInput());
    EXPECT_TRUE(dialog->childrenReceiveInput());

    // Alpha down, then out of the scene, then the callback.
    SmartPtr<DialogTest::RecordingDialog> target(new DialogTest::RecordingDialog());
    dialog->setCloseCallback(target.get(), &CloseLog::note);
    dialog->fadeOut();
    dialog->fadeOut();
    EXPECT_FALSE(dialog->receivesInput());
    frames(1, FADE / 2);
    EXPECT_EQ(0, CloseLog::calls);
    EXPECT_EQ(1u, dialogNames().size());
    frames(3, FADE / 2);
    EXPECT_EQ(1, CloseLog::calls);
    EXPECT_EQ(target.get(), CloseLog::target);
    EXPECT_FLOAT_EQ(0.0f, CloseLog::alpha);
    EXPECT_TRUE(CloseLog::removed);
    EXPECT_TRUE(dialogNames().empty());
}

// One note after another at the same place, as the trophies at a round's
// end: a double click on the first note's button (two clicks 80 ms apart,
// through the input handler, a frame every 40 ms) closes that note only;
// the next one is there at once, whole, and takes no click for the fade
// time. The quit question and the help come in so too; the menus fade in,
// their input off until they are in.
TEST_F(GameMessageDialogTest, ANoteShowsAtOnceAndADoubleClickTakesOneStep)
{
    // Opens the second note when the first is done.
    class Owner : public DialogTest::RecordingDialog {
    public:
        void onCommand(const std::string& command, Kb2::BaseObject* argument) override
        {
            RecordingDialog::onCommand(command, argument);
            if (command == "FIRST_DONE")
                open("SECOND_DONE");
        }
        DialogMedium* open(const char* command)
        {
            DialogMedium* note = DialogMedium::open("DIALOG_MEDIUM", "New trophy", "", true, command, "", "");
            note->setOwner(this);
            note->centerButton()->setImage(image.get());
            return note;
        }
        SmartPtr<Kb2::Image> image = WidgetTest::blankImage(4, 100, 40);
    };
    GameDialogTest::InputPath input(root.get(), [this](int ms) { frames(1, ms); });
    SmartPtr<Owner> owner(new Owner());
    DialogMedium* first = owner->open("FIRST_DONE");
    EXPECT_FLOAT_EQ(1.0f, first->alpha()) << "shown at once";
    EXPECT_TRUE(first->isVisible());
    input.frames(5);
    input.doubleClick(50.0f, 20.0f);
    EXPECT_EQ(std::vector<std::string>{"FIRST_DONE"}, owner->commands);
    ASSERT_EQ(std::vector<std::string>{"New trophy"}, dialogNames());
    SmartPtr<DialogMedium> second(static_cast<DialogMedium*>(scene->findDialog("New trophy")));
    EXPECT_FALSE(second->isClosing()) << "the second note is still up";
    EXPECT_FLOAT_EQ(1.0f, second->alpha()) << "whole from the frame it came";
    EXPECT_TRUE(second->isVisible());

    // Once the fade time has passed, a click takes it away.
    input.frames(FADE / GameDialogTest::InputPath::FRAME + 1);
    input.click(50.0f, 20.0f);
    EXPECT_EQ((std::vector<std::string>{"FIRST_DONE", "SECOND_DONE"}), owner->commands);
    EXPECT_TRUE(second->isClosing());

    // The quit question and the help show at once, their input held; the
    // menus fade in.
    addDialogs(R"(<DialogHelp id="DIALOG_HELP"><Vector id="components"/></DialogHelp>
                  <DialogMenu id="DIALOG_MENU"><Vector id="components"/></DialogMenu>
                  <DialogPause id="DIALOG_PAUSE"><Vector id="components"/></DialogPause>)");
    const struct {
        const char* name;
        std::function<Kb2::Dialog*()> open;
        bool fades;
    } opens[] = {
        {"quit", [this] { return DialogYesNo::open(scene, "QUIT_HEADER", "CTEXT_QUESTION_QUIT", nullptr); }, false},
        {"help", [] { return DialogVellumore5::openOnTop("DIALOG_HELP"); }, false},
        {"menu", [] { return DialogVellumore5::openOnTop("DIALOG_MENU"); }, true},
        {"pause", [] { return DialogVellumore5::openOnTop("DIALOG_PAUSE"); }, true},
    };
    for (const auto& open : opens) {
        SCOPED_TRACE(open.name);
        Kb2::Dialog* dialog = open.open();
        ASSERT_NE(nullptr, dialog);
        EXPECT_FALSE(dialog->receivesInput());
        EXPECT_FLOAT_EQ(open.fades ? 0.0f : 1.0f, dialog->alpha());
        frames(1, FADE / 2);
        EXPECT_FALSE(dialog->receivesInput());
        EXPECT_FLOAT_EQ(open.fades ? 0.5f : 1.0f, dialog->alpha());
        frames(2, FADE / 2);
        EXPECT_TRUE(dialog->receivesInput());
        EXPECT_FLOAT_EQ(1.0f, dialog->alpha());
    }
}

// A hold asked while the fade-in runs (a step of the dialog that brings
// something in) holds the input past the fade's end by its own time: the
// fade's end does not bring the input back. Two holds in a row end with
// the second. (A step that starts within a frame counts that frame's time
// too, so a hold may end up to a frame early; frames of 10 ms here.)
TEST_F(GameMessageDialogTest, AHoldAskedWhileTheDialogFadesInHoldsPastTheFade)
{
    const int frame = 10;
    DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", "", "", true, "", "", "");
    ASSERT_NE(nullptr, dialog);
    SmartPtr<DialogMedium> keep(dialog);
    dialog->fadeIn();
    frames(FADE / 2 / frame, frame);
    dialog->holdInput(FADE);
    frames(FADE / 2 / frame, frame);
    EXPECT_FLOAT_EQ(1.0f, dialog->alpha()) << "the fade is in";
    EXPECT_FALSE(dialog->receivesInput());
    frames(FADE / 2 / frame, frame);
    EXPECT_FALSE(dialog->receivesInput()) << "the hold still runs";
    EXPECT_FALSE(dialog->childrenReceiveInput());
    frames(FADE / 2 / frame, frame);
    EXPECT_TRUE(dialog->receivesInput());
    EXPECT_TRUE(dialog->childrenReceiveInput());

    dialog->holdInput(FADE);
    frames(FADE / 2 / frame, frame);
    dialog->holdInput(FADE);
    frames(FADE / frame, frame);
    EXPECT_FALSE(dialog->receivesInput()) << "the first hold has ended, the second runs";
    frames(FADE / 2 / frame, frame);
    EXPECT_TRUE(dialog->receivesInput());
}

TEST_F(GameMessageDialogTest, EmptyTextsKeepTheDescriptionsAndASecondOpenReplacesTheFirst)
{
    DialogMedium* first = DialogMedium::open("DIALOG_MEDIUM", "", "", true, "", "", "");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("Described header", textOf(first, "HEADER"));
    EXPECT_EQ("Described message", textOf(first, "MESSAGE"));
    EXPECT_EQ(scene, first->parent());
    EXPECT_EQ(scene->firstChild() != first, true);

    SmartPtr<DialogMedium> old(DialogMedium::open("DIALOG_MEDIUM", "Hello", "World", true, "", "", ""));
    DialogMedium* second = DialogMedium::open("DIALOG_MEDIUM", "Hello", "Again", false, "", "yes", "no");
    ASSERT_NE(nullptr, second);
    EXPECT_NE(old.get(), second);
    EXPECT_TRUE(old->isObsolete());
    EXPECT_EQ((std::vector<std::string>{"DIALOG_MEDIUM", "Hello"}), dialogNames());
    EXPECT_EQ("Hello", textOf(second, "HEADER"));
    EXPECT_EQ("Again", textOf(second, "MESSAGE"));
}

TEST_F(GameMessageDialogTest, EachFormAnswersOnlyItsOwnButtonsEvenWithAnEmptyCommand)
{
    struct Form {
        bool single;
        const char* gone[2];
        const char* kept;
        const char* command;
        const char* sent;
    } forms[] = {
        {true, {"BUTTON_LEFT", "BUTTONHOLDER_RIGHT"}, "BUTTON_CENTER", "BUTTON_CENTER", ""},
        {false, {"BUTTON_CENTER", "BUTTONHOLDER_CENTER"}, "BUTTON_LEFT", "BUTTON_LEFT", "LEFT_DONE"},
        {false, {"BUTTON_CENTER", "BUTTONHOLDER_CENTER"}, "BUTTON_RIGHT", "BUTTON_RIGHT", "RIGHT_DONE"},
    };
    for (const Form& form : forms) {
        SmartPtr<DialogTest::RecordingDialog> owner(new DialogTest::RecordingDialog());
        SmartPtr<DialogMedium> dialog(
            DialogMedium::open("DIALOG_MEDIUM", form.kept, "", form.single, "", "LEFT_DONE", "RIGHT_DONE"));
        ASSERT_TRUE(dialog);
        dialog->setOwner(owner.get());
        for (const char* gone : form.gone)
            EXPECT_EQ(nullptr, dialog->findChild(gone, true)) << gone;
        EXPECT_EQ(form.single, dialog->centerButton() != nullptr);
        EXPECT_EQ(!form.single, dialog->leftButton() != nullptr && dialog->rightButton() != nullptr);
        // A button of the other form is not answered.
        dialog->onCommand(form.single ? "BUTTON_LEFT" : "BUTTON_CENTER", nullptr);
        dialog->onCommand("SOMETHING", nullptr);
        EXPECT_TRUE(owner->commands.empty());
        EXPECT_FALSE(dialog->isClosing());
        click(dialog->findChild(form.kept, true));
        EXPECT_EQ(std::vector<std::string>{form.sent}, owner->commands) << form.kept;
        EXPECT_EQ(dialog.get(), owner->senders.front());
        EXPECT_TRUE(dialog->isClosing());
    }
}

TEST_F(GameMessageDialogTest, APictureTakesTheKeepsakesPlaceAboveTheMessageAndFitsItsBox)
{
    // Pictures of two frames side by side: each frame is width x height.
    const struct {
        int width, height, frame;
        float scale; // what fits it in the 300 x 100 box, never above 1
    } pictures[] = {
        {600, 50, 1, 0.5f}, {20, 20, 0, 1.0f}, {300, 100, 1, 1.0f}, {150, 400, 1, 0.25f}, {3000, 10, 0, 0.1f},
        {6000, 2000, 0, 0.1f},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(std::to_string(p.width) + "x" + std::to_string(p.height));
        DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", "", "", true, "", "", "");
        ASSERT_NE(nullptr, dialog);
        Kb2::SmartPtr<MediaTest::MemoryImageData> data(
            new MediaTest::MemoryImageData(2 * p.width, p.height, 2 * p.width, p.height));
        Kb2::SmartPtr<Kb2::Image> image(new Kb2::Image(data.get(), 2, 2));
        DialogMedium::showPicture(dialog, image.get(), p.frame);

        EXPECT_EQ(nullptr, dialog->findChild("KEEPSAKES", true)) << "the keepsakes make room";
        Kb2::Sprite* picture = dialog->picture();
        ASSERT_NE(nullptr, picture);
        EXPECT_EQ(image.get(), picture->image());
        EXPECT_EQ(p.frame, picture->currentFrame());
        EXPECT_FLOAT_EQ(p.scale, picture->scaleX());
        EXPECT_FLOAT_EQ(p.scale, picture->scaleY());
        EXPECT_EQ(4, picture->anchorPoint().kind) << "placed by its centre";
        // Its centre on x 314, drawn just before the message, whose box is
        // 519 wide.
        Kb2::Label* message = static_cast<Kb2::Label*>(dialog->findChild("MESSAGE", true));
        ASSERT_NE(nullptr, message);
        EXPECT_FLOAT_EQ(314.0f, picture->x());
        EXPECT_FLOAT_EQ(519.0f, message->boxWidth());
        ASSERT_EQ(message->parent(), picture->parent());
        EXPECT_EQ(message, picture->nextSibling());

        // A second picture replaces the first.
        DialogMedium::showPicture(dialog, image.get(), 0);
        EXPECT_TRUE(picture->isObsolete());
        EXPECT_NE(picture, dialog->picture());
        scene->removeDialog(dialog);
    }

    // Without an image nothing changes.
    DialogMedium* dialog = DialogMedium::open("DIALOG_MEDIUM", "", "", true, "", "", "");
    DialogMedium::showPicture(dialog, nullptr, 0);
    EXPECT_NE(nullptr, dialog->findChild("KEEPSAKES", true));
    EXPECT_EQ(nullptr, dialog->picture());
}

TEST_F(GameMessageDialogTest, TheMessageStandsOnItsBottomLineAndThePictureHalfwayAboveIt)
{
    // The test font's text is 12 high and its lines 16 apart.
    LabelTest::TestResources* resources = new LabelTest::TestResources();
    Kb2::ResourceManager::setInstance(resources);
    resources->addFont("Mono", LabelTest::monoFont().get());
    addDialogs(R"(
    <DialogMedium id="DIALOG_TEXT">
        <Vector id="components">
            <Label id="m" name="MESSAGE" font="Mono" section="test" x="60" y="100" width="400" height="300"
                   wrapstyle="wordwrap"/>
        </Vector>
    </DialogMedium>)");
    Kb2::SmartPtr<MediaTest::MemoryImageData> data(new MediaTest::MemoryImageData(40, 40, 40, 40));
    Kb2::SmartPtr<Kb2::Image> image(new Kb2::Image(data.get(), 1, 1));
    // The message's bottom line is 355, less 25 for a text under 115 high;
    // the picture's centre is halfway between the message and 103, plus 98.
    const struct {
        const char* text;
        float height, messageY, pictureY;
    } cases[] = {
        {"One", 12, 318, 205},
        {"1\n2\n3\n4\n5\n6\n7", 108, 222, 157},
        {"1\n2\n3\n4\n5\n6\n7\n8", 124, 231, 162},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13", 204, 151, 122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DialogMedium* dialog = DialogMedium::open("DIALOG_TEXT", "", Kb2::UTF8String(c.text), true, "", "", "");
        ASSERT_NE(nullptr, dialog);
        DialogMedium::showPicture(dialog, image.get(), 0);
        Kb2::Label* message = dialog->message();
        ASSERT_NE(nullptr, message);
        EXPECT_FLOAT_EQ(c.height, message->height());
        EXPECT_FLOAT_EQ(c.messageY, message->y());
        EXPECT_FLOAT_EQ(c.pictureY, dialog->picture()->y());
        EXPECT_FLOAT_EQ(314.0f, dialog->picture()->x());
        scene->removeDialog(dialog);
    }
    // The same steps as numbers.
    EXPECT_FLOAT_EQ(330.0f, DialogMedium::messageYFor(0.0f));
    EXPECT_FLOAT_EQ(216.0f, DialogMedium::messageYFor(114.0f));
    EXPECT_FLOAT_EQ(240.0f, DialogMedium::messageYFor(115.0f));
    EXPECT_FLOAT_EQ(211.0f, DialogMedium::pictureYFor(330.0f));
    EXPECT_FLOAT_EQ(166.0f, DialogMedium::pictureYFor(240.0f));
    Kb2::ResourceManager::releaseInstance();
}

TEST_F(GameMessageDialogTest, WithoutAPictureTheMessageStaysWhereItsDescriptionPutsIt)
{
    LabelTest::TestResources* resources = new LabelTest::TestResources();
    Kb2::ResourceManager::setInstance(resources);
    resources->addFont("Mono", LabelTest::monoFont().get());
    addDialogs(R"(
    <DialogMedium id="DIALOG_TEXT">
        <Vector id="components">
            <Label id="m" name="MESSAGE" font="Mono" section="test" x="60" y="100" width="400" height="200"
                   wrapstyle="wordwrap"/>
        </Vector>
    </DialogMedium>)");
    // A line, a few and a box full: the text starts at the top of its box.
    for (const char* text : {"One line", "1\n2\n3", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"}) {
        SCOPED_TRACE(text);
        DialogMedium* dialog = DialogMedium::open("DIALOG_TEXT", "Header", Kb2::UTF8String(text), true, "", "", "");
        ASSERT_NE(nullptr, dialog);
        dialog->loadResources();
        ASSERT_NE(nullptr, dialog->message());
        EXPECT_GT(dialog->message()->height(), 0.0f);
        EXPECT_FLOAT_EQ(100.0f, dialog->message()->y());
        EXPECT_FLOAT_EQ(60.0f, dialog->message()->x());
        scene->removeDialog(dialog);
    }
    Kb2::ResourceManager::releaseInstance();
}

TEST_F(GameMessageDialogTest, LabelsStandWhereTheirDescriptionsPutThemWhenShownAndAfterAPicture)
{
    // A centred text is held by its top centre: its description gives the
    // middle. A centred label held by its corner stays there too: no step
    // of the dialog moves a label, whatever its text.
    LabelTest::TestResources* resources = new LabelTest::TestResources();
    Kb2::ResourceManager::setInstance(resources);
    resources->addFont("Mono", LabelTest::monoFont().get());
    addDialogs(R"(
    <DialogMedium id="DIALOG_CENTRED">
        <Vector id="components">
            <Label id="h" name="HEADER" font="Mono" section="test" x="250" y="20" width="300" height="30"
                   alignh="center" anchorpoint="top" text="Head"/>
            <Label id="m" name="MESSAGE" font="Mono" section="test" x="314" y="200" width="400" height="60"
                   alignh="center" anchorpoint="top" wrapstyle="wordwrap" text="A body of some words"/>
            <Label id="c" name="CORNER" font="Mono" section="test" x="40" y="300" width="400" height="30"
                   alignh="center" text="Corner"/>
        </Vector>
    </DialogMedium>)");
    DialogMedium* dialog = DialogMedium::open("DIALOG_CENTRED", "", "", true, "", "", "");
    ASSERT_NE(nullptr, dialog);
    auto label = [dialog](const char* name) { return static_cast<Kb2::Label*>(dialog->findChild(name, true)); };
    // The middle of the drawn text.
    auto middle = [](Kb2::Label* l) {
        l->updateLayout();
        return l->left() + l->textRect().x + l->textRect().width * 0.5f;
    };
    const struct {
        const char* name;
        float x;
        bool heldByMiddle;
    } shown[] = {{"HEADER", 250, true}, {"MESSAGE", 314, true}, {"CORNER", 40, false}};
    auto check = [&](const char* when) {
        for (const auto& s : shown) {
            Kb2::Label* l = label(s.name);
            EXPECT_FLOAT_EQ(s.x, l->x()) << s.name << " " << when;
            if (s.heldByMiddle)
                EXPECT_NEAR(s.x, middle(l), 0.5f) << s.name << " " << when;
            else
                EXPECT_FLOAT_EQ(s.x, l->left()) << s.name << " " << when;
        }
    };
    check("opened");
    dialog->loadResources();
    check("shown again");
    // A longer header keeps its middle.
    label("HEADER")->setText("A much longer header");
    check("new header");
    // The picture widens the message's box and raises it; it keeps its x,
    // the picture's.
    Kb2::SmartPtr<MediaTest::MemoryImageData> data(new MediaTest::MemoryImageData(40, 40, 40, 40));
    Kb2::SmartPtr<Kb2::Image> image(new Kb2::Image(data.get(), 1, 1));
    label("MESSAGE")->setText("A message long enough to be wrapped in the box of four hundred pixels, twice over");
    DialogMedium::showPicture(dialog, image.get(), 0);
    EXPECT_FLOAT_EQ(DialogMedium::PICTURE_MESSAGE_WIDTH, label("MESSAGE")->boxWidth());
    check("after the picture");
    EXPECT_FLOAT_EQ(dialog->picture()->x(), label("MESSAGE")->x());
    Kb2::ResourceManager::releaseInstance();
}

TEST_F(GameMessageDialogTest, TheQuitQuestionIsFoundUnderItsHeaderKeyAndYesQuits)
{
    DialogYesNo* first = DialogYesNo::open(scene, DialogYesNo::QUIT_HEADER_KEY, DialogYesNo::QUIT_MESSAGE_KEY, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, scene->findDialog("QUIT_HEADER"));
    EXPECT_EQ("Closing the shop?", first->header()->text().bytes());
    EXPECT_EQ("Do you really want to quit?", first->message()->text().bytes());
    EXPECT_EQ(scene, first->parent());

    DialogYesNo* second = DialogYesNo::open(scene, "QUIT_HEADER", "CTEXT_QUESTION_QUIT", nullptr);
    EXPECT_EQ(std::vector<std::string>{"QUIT_HEADER"}, dialogNames());

    // No closes the question; the program goes on.
    click(second->noButton());
    EXPECT_TRUE(dialogNames().empty());
    EXPECT_TRUE(Kb2::isApplicationRunning());

    DialogYesNo* third = DialogYesNo::open(scene, "QUIT_HEADER", "CTEXT_QUESTION_QUIT", nullptr);
    click(third->yesButton());
    EXPECT_FALSE(Kb2::isApplicationRunning());
}

} // namespace

namespace {

// The game's own dialog descriptions give every part the programs look up.
TEST(GameDialogDataTest, TheDescriptionsHoldThePartsTheDialogsNeed)
{
    Kb2::BasicProperties::createInstance();
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    factory->registerType(DialogVellumore5::TYPE_NAME, &DialogVellumore5::create);
    factory->registerType(DialogMedium::TYPE_NAME, &DialogMedium::create);
    factory->registerType(DialogYesNo::TYPE_NAME, &DialogYesNo::create);
    factory->registerType(DialogSettings::TYPE_NAME, &DialogSettings::create);
    factory->registerType(DialogPlayerSelect::TYPE_NAME, &DialogPlayerSelect::create);
    factory->registerType(DialogNameInput::TYPE_NAME, &DialogNameInput::create);
    factory->registerType(DialogMenu::TYPE_NAME, &DialogMenu::create);
    factory->registerType(DialogPause::TYPE_NAME, &DialogPause::create);
    factory->registerType(DialogHelp::TYPE_NAME, &DialogHelp::create);
    KbVector<std::string> files;
    files.pushBack(std::string(KB2_SOURCE_DIR) + "/data/dialogs/gamedialogs.xml");
    files.pushBack(std::string(KB2_SOURCE_DIR) + "/data/properties/gamedialogs_texts.xml");
    Kb2::DataManager* data = Kb2::DataManager::createInstance(files);
    EXPECT_EQ(250, Kb2::BasicProperties::getInstance()->getInteger("DIALOG_FADE_TIME"));
    for (const char* key : {"QUIT_HEADER", "CTEXT_QUESTION_QUIT", "REMOVE_PLAYER_HEADER", "REMOVE_PLAYER",
                            "PLAYER_EXISTS_HEADER", "PLAYER_EXISTS", "EXIT_HEADER", "EXIT_MESSAGE"})
        EXPECT_TRUE(Kb2::BasicProperties::getInstance()->hasText(key)) << key;

    const struct {
        const char* definition;
        const Kb2::ClassInfo* kind;
        std::vector<const char*> parts;
    } dialogs[] = {
        {"DIALOG_MEDIUM", &DialogMedium::classInfo(),
         {"HEADER", "MESSAGE", "KEEPSAKES", "BUTTON_CENTER", "BUTTON_LEFT", "BUTTON_RIGHT", "BUTTONHOLDER_CENTER",
          "BUTTONHOLDER_LEFT", "BUTTONHOLDER_RIGHT"}},
        {"DIALOG_SMALL", &DialogMedium::classInfo(),
         {"HEADER", "MESSAGE", "BUTTON_CENTER", "BUTTON_LEFT", "BUTTON_RIGHT"}},
        {"DIALOG_YESNO", &DialogYesNo::classInfo(), {"HEADER", "MESSAGE", "BUTTON_YES", "BUTTON_NO"}},
        {"DIALOG_SETTINGS", &DialogSettings::classInfo(),
         {"SWITCH_FULLSCREEN", "LABEL_FULLSCREEN", "SLIDER_FXVOL", "SLIDER_MUSICVOL", "SWITCH_SHARE_BEST_TIMES",
          "LABEL_SHARETIMES", "BUTTON_OK", "BUTTON_CANCEL"}},
        {"DIALOG_PLAYERSELECT", &DialogPlayerSelect::classInfo(), {"BUTTON_ADD", "BUTTON_REMOVE", "BUTTON_OK"}},
        {"DIALOG_NEWPLAYER", &DialogNameInput::classInfo(), {"INPUT_NAME", "BUTTON_OK", "BUTTON_CANCEL"}},
        {"DIALOG_MENU", &DialogMenu::classInfo(),
         {"BUTTON_CONTINUE", "BUTTON_HOWTOPLAY", "BUTTON_SETTINGS", "BUTTON_MAINMENU", "BUTTON_BlitzMenu",
          "BUTTON_ATTIC"}},
        {"DIALOG_PAUSE", &DialogPause::classInfo(), {}},
        {"DIALOG_HELP", &DialogHelp::classInfo(),
         {"PAGE_1", "PAGE_5", "LABEL_HEADER", "LABEL_HEADER_CREDITS", "BUTTON_PREV", "BUTTON_NEXT", "BUTTON_OK",
          "version_text"}},
    };
    for (const auto& d : dialogs) {
        SmartPtr<Kb2::BaseObject> made(data->createObject(d.definition));
        ASSERT_TRUE(made && made->isKindOf(*d.kind)) << d.definition;
        Kb2::GameNode* dialog = static_cast<Kb2::GameNode*>(made.get());
        for (const char* part : d.parts)
            EXPECT_NE(nullptr, dialog->findChild(part, true)) << d.definition << " " << part;
        EXPECT_TRUE(static_cast<DialogVellumore5*>(dialog)->darkensBackground()) << d.definition;
    }
    SmartPtr<Kb2::BaseObject> help(data->createObject("DIALOG_HELP"));
    EXPECT_EQ(DialogHelp::CREDITS_PAGE, static_cast<DialogHelp*>(help.get())->pageCount()) << "the credits come last";
    SmartPtr<Kb2::BaseObject> players(data->createObject("DIALOG_PLAYERSELECT"));
    for (int slot = 0; slot < DialogPlayerSelect::SLOTS; ++slot) {
        EXPECT_NE(nullptr, static_cast<DialogPlayerSelect*>(players.get())->nameButton(slot));
        EXPECT_NE(nullptr, static_cast<DialogPlayerSelect*>(players.get())->nameLabel(slot));
    }
    help = nullptr;
    players = nullptr;
    Kb2::DataManager::releaseInstance();
    Kb2::BasicProperties::releaseInstance();
}

// The game's dialog descriptions and texts from data/, with the messages'
// font (FontText, which the "dlg_text" set-up names) where labels look for
// it, so that labels lay their texts out as the game does.
class DialogDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::BasicProperties::createInstance();
        Kb2::SpriteSetUp::install();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(DialogMedium::TYPE_NAME, &DialogMedium::create);
        factory->registerType(DialogMenu::TYPE_NAME, &DialogMenu::create);
        factory->registerType(DialogHelp::TYPE_NAME, &DialogHelp::create);
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore(KB2_SOURCE_DIR "/data/fonts/text17.xml"));
        ASSERT_TRUE(store->load());
        font = new Kb2::FontBitmap(store->getNode("font"));
        LabelTest::TestResources* resources = new LabelTest::TestResources();
        Kb2::ResourceManager::setInstance(resources);
        SmartPtr<Kb2::PropertyNode> section(new Kb2::PropertyNode("section", ""));
        section->setProperty(new Kb2::PropertyValue("name", "String", "default"));
        resources->addSection(new Kb2::ResourceSection(section.get()));
        resources->getSection("default")->addObject("FontText", new LabelTest::HeldResource(font.get()));
        KbVector<std::string> files;
        for (const char* file : {"dialogs/gamedialogs.xml", "dialogs/rounddialogs.xml", "dialogs/scrapbook.xml",
                                 "properties/gamedialogs_texts.xml",
                                 "properties/round_texts.xml", "properties/bonus_texts.xml",
                                 "properties/attic_texts.xml", "properties/blitz_texts.xml"})
            files.pushBack(std::string(KB2_SOURCE_DIR) + "/data/" + file);
        data = Kb2::DataManager::createInstance(files);
        texts = Kb2::BasicProperties::getInstance();
    }
    void TearDown() override
    {
        Kb2::DataManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
        Kb2::ResourceManager::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
    }

    // The height of the text laid out in the font, wrapped at the width.
    float height(const std::string& text, float width) const
    {
        SmartPtr<Kb2::Label> label(new Kb2::Label(font.get(), 0, 0, width, 1000, Kb2::Label::WRAP_WORDWRAP));
        label->setText(Kb2::UTF8String(text));
        label->updateLayout();
        return label->textRect().height;
    }
    // A text, a count written in for its "%".
    std::string text(const std::string& key) const
    {
        EXPECT_TRUE(texts->hasText(key.c_str())) << key;
        std::string found = texts->getText(key.c_str());
        const size_t count = found.find('%');
        return count == std::string::npos ? found : found.replace(count, 1, "15");
    }
    SmartPtr<Kb2::GameNode> make(const char* definition) const
    {
        SmartPtr<Kb2::BaseObject> made(data->createObject(definition));
        EXPECT_TRUE(made && made->isKindOf(Kb2::GameNode::classInfo())) << definition;
        return made && made->isKindOf(Kb2::GameNode::classInfo()) ? static_cast<Kb2::GameNode*>(made.get()) : nullptr;
    }

    SmartPtr<Kb2::FontBitmap> font;
    Kb2::DataManager* data = nullptr;
    Kb2::BasicProperties* texts = nullptr;
};

// Each message the game shows in a message box fits the box the box's
// description gives it, and ends above the buttons.
TEST_F(DialogDataTest, MessagesFitTheirBoxesAndEndAboveTheButtons)
{
    // A picture puts a message under 115 high on the line 330 and a taller
    // one on 355: each text shown with a picture is short enough to end on
    // 330, above every such dialog's buttons.
    std::vector<std::string> besidePictures = {"HOW_TO_PLAY_FEATHER_DUSTER", "ROUND_WIN_GOLD_BODY",
                                               "ROUND_WIN_SILVER_BODY",      "ROUND_WIN_BRONZE_BODY",
                                               "TUTORIAL_HINTS_BODY",        "TUTORIAL_THERM_BODY",
                                               "TUTORIAL_CAMERA_BODY",       "TUTORIAL_CANSPHOTOS_BODY"};
    for (const char* bonus : {"13_1", "14_2", "15_3", "16_4"})
        besidePictures.push_back(std::string("BONUS_WIN_BODY_") + bonus);
    for (const std::string& key : besidePictures)
        EXPECT_LT(height(text(key), 519.0f), 115.0f) << key << ": " << text(key);
    for (int trophy = 0; trophy < 12; ++trophy) {
        const std::string number = std::to_string(trophy);
        const std::string shown = text("Trophy_Title_" + number) + "\n\n" + text("Trophy_Description_" + number);
        EXPECT_LT(height(shown, 519.0f), 115.0f) << "trophy " << trophy;
    }
    // Without a picture the message runs down from its place in its box.
    const std::vector<std::string> plain = {
        "HOW_TO_PLAY_TUTORIAL_BODY", "HOW_TO_PLAY_BLITZ_TUTORIAL_BODY", "HOW_TO_PLAY_KEEPSAKE_BUTTONS",
        "HOW_TO_PLAY_SCRAPBOOK",     "BLITZ_MENU_TUTORIAL_BODY",        "BONUS_INSTRUCTIONS_13_1",
        "BONUS_INSTRUCTIONS_14_2",   "BONUS_INSTRUCTIONS_15_3",         "BONUS_INSTRUCTIONS_16_4",
        "BONUS_LOSE_BODY",           "ROUND_LOSE_BODY",                 "ROUND_WIN_BLITZ_BODY",
        "ROUND_WIN_BLITZ_BEST_BODY", "ENDOFENTIREGAME_REPLAYDIALOGTEXT"};

    for (const char* definition :
         {"DIALOG_MEDIUM", "DIALOG_MEDIUM_HINTS", "DIALOG_MEDIUM_THERM", "DIALOG_MEDIUM_CAMERA", "DIALOG_MEDIUM_CANSPHOTOS"}) {
        SCOPED_TRACE(definition);
        SmartPtr<Kb2::GameNode> made = make(definition);
        ASSERT_TRUE(made && made->isKindOf(DialogMedium::classInfo()));
        DialogMedium* dialog = static_cast<DialogMedium*>(made.get());
        Kb2::Label* message = dialog->part<Kb2::Label>("MESSAGE");
        ASSERT_NE(nullptr, message);
        float buttons = 1e9f;
        for (const char* holder : {"BUTTONHOLDER_CENTER", "BUTTONHOLDER_LEFT", "BUTTONHOLDER_RIGHT"}) {
            Kb2::GameNode* node = dialog->findChild(holder, true);
            ASSERT_NE(nullptr, node) << holder;
            buttons = std::min(buttons, node->y());
        }
        EXPECT_GE(buttons, 330.0f + 10.0f) << "a message beside a picture ends on 330";
        EXPECT_LE(message->y() + message->boxHeight(), buttons) << "the message's box ends above the buttons";
        EXPECT_FLOAT_EQ(519.0f, message->boxWidth());
        if (std::string(definition) == "DIALOG_MEDIUM") {
            for (const std::string& key : plain)
                EXPECT_LE(height(text(key), message->boxWidth()), message->boxHeight()) << key << ": " << text(key);
        } else {
            EXPECT_LE(height(message->text().bytes(), message->boxWidth()), message->boxHeight());
        }
    }
}

// A centred text is held by its top centre, so it stands centred whatever
// its width: its description puts that point on the middle of the panel,
// of the button it names, or of the slot it sits on.
TEST_F(DialogDataTest, CentredTextsStandOnTheMiddleOfWhatTheyAreCentredOn)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/images/dialog_button.png", pixels, width, height));
    const float buttonMiddle = std::floor(width / 4 * 0.5f); // four faces side by side
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    factory->registerType(DialogYesNo::TYPE_NAME, &DialogYesNo::create);
    factory->registerType(DialogSettings::TYPE_NAME, &DialogSettings::create);
    factory->registerType(DialogPlayerSelect::TYPE_NAME, &DialogPlayerSelect::create);
    factory->registerType(DialogNameInput::TYPE_NAME, &DialogNameInput::create);
    factory->registerType(DialogPause::TYPE_NAME, &DialogPause::create);
    const struct {
        const char* definition;
        const char* panel;
    } dialogs[] = {
        {"DIALOG_MEDIUM", "dialog_medium"},           {"DIALOG_SMALL", "dialog_small"},
        {"DIALOG_YESNO", "dialog_small"},             {"DIALOG_SETTINGS", "dialog_settings"},
        {"DIALOG_PLAYERSELECT", "dialog_players"},    {"DIALOG_NEWPLAYER", "dialog_newplayer"},
        {"DIALOG_MENU", "dialog_menu"},               {"DIALOG_PAUSE", "dialog_pause"},
        {"DIALOG_HELP", "dialog_help"},               {"DIALOG_MEDIUM_HINTS", "dialog_medium"},
        {"DIALOG_MEDIUM_THERM", "dialog_medium"},     {"DIALOG_MEDIUM_CAMERA", "dialog_medium"},
        {"DIALOG_MEDIUM_CANSPHOTOS", "dialog_medium"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.definition);
        ASSERT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/images/" + d.panel + ".png", pixels, width,
                                     height));
        const float panelMiddle = std::floor(width * 0.5f);
        SmartPtr<Kb2::GameNode> dialog = make(d.definition);
        ASSERT_TRUE(dialog);
        int centred = 0;
        std::vector<Kb2::GameNode*> nodes = {dialog.get()};
        while (!nodes.empty()) {
            Kb2::GameNode* node = nodes.back();
            nodes.pop_back();
            for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
                nodes.push_back(child);
            if (!node->isKindOf(Kb2::Label::classInfo()))
                continue;
            Kb2::Label* label = static_cast<Kb2::Label*>(node);
            if (label->alignment() != Kb2::Label::ALIGN_CENTER || label->boxWidth() <= 0.0f)
                continue;
            ++centred;
            const std::string text = label->text().bytes();
            EXPECT_EQ(1, label->anchorPoint().kind) << text << ": held by its top centre";
            Kb2::GameNode* holder = label->parent();
            if (holder->isKindOf(Kb2::Button::classInfo())) {
                // A caption on its button's middle; a name on its slot,
                // which is held by its centre.
                const bool slot = static_cast<Kb2::Button*>(holder)->anchorPoint().kind == 4;
                EXPECT_FLOAT_EQ(slot ? 0.0f : buttonMiddle, label->x()) << text;
                continue;
            }
            float x = label->x();
            for (Kb2::GameNode* up = holder; up && up != dialog.get(); up = up->parent())
                x += up->x();
            EXPECT_FLOAT_EQ(panelMiddle, x) << text;
        }
        EXPECT_GT(centred, 0);
    }
}


// The image names under the node named "KEEPSAKES" of a description: the
// pictures a message box shows of its own where a caller's would stand.
void collectOwnPictures(const Kb2::AbstractProperty* property, bool under, std::vector<std::string>& images)
{
    if (const Kb2::PropertyNode* node = dynamic_cast<const Kb2::PropertyNode*>(property)) {
        under = under || (node->hasChild("name") && node->getValue("name")->getText() == "KEEPSAKES");
        if (under && node->hasChild("image"))
            images.push_back(node->getValue("image")->getText());
        for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren())
            collectOwnPictures(child.get(), under, images);
    } else if (const Kb2::PropertyVector* vector = dynamic_cast<const Kb2::PropertyVector*>(property)) {
        for (const SmartPtr<Kb2::AbstractProperty>& element : vector->getElements())
            collectOwnPictures(element.get(), under, images);
    }
}

// A message box shows a picture of its own only where its description
// serves one subject: the boxes that many unrelated messages share show
// none, and each tutorial's picture is its own, centred where a caller's
// picture stands, fitting its box and clear of the message below it.
TEST_F(DialogDataTest, AMessageBoxShowsOnlyAPictureOfItsOwnSubject)
{
    for (const char* shared : {"DIALOG_MEDIUM", "DIALOG_SMALL"}) {
        std::vector<std::string> images;
        collectOwnPictures(data->dialog(shared), false, images);
        EXPECT_TRUE(images.empty()) << shared << " shows " << images.front();
    }
    std::string resources;
    {
        std::ifstream in(KB2_SOURCE_DIR "/data/properties/gamedialogs_resources.xml");
        std::ostringstream all;
        all << in.rdbuf();
        resources = all.str();
    }
    std::vector<std::string> seen;
    for (const char* definition :
         {"DIALOG_MEDIUM_HINTS", "DIALOG_MEDIUM_THERM", "DIALOG_MEDIUM_CAMERA", "DIALOG_MEDIUM_CANSPHOTOS"}) {
        SCOPED_TRACE(definition);
        std::vector<std::string> images;
        collectOwnPictures(data->dialog(definition), false, images);
        ASSERT_EQ(1u, images.size());
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), images[0]) == seen.end()) << images[0] << " is another's";
        seen.push_back(images[0]);
        const std::string entry = "<Image id=\"" + images[0] + "\" file=\"";
        const size_t at = resources.find(entry);
        ASSERT_NE(std::string::npos, at) << images[0] << " is not in the section \"dialogs\"";
        const size_t start = at + entry.size();
        const std::string file = resources.substr(start, resources.find('"', start) - start);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/" + file, pixels, width, height)) << file;
        EXPECT_LE(width, 300);
        EXPECT_LE(height, 100);

        SmartPtr<Kb2::GameNode> made = make(definition);
        ASSERT_TRUE(made);
        Kb2::GameNode* keepsakes = made->findChild("KEEPSAKES", true);
        ASSERT_NE(nullptr, keepsakes);
        Kb2::GameNode* picture = keepsakes->firstChild();
        ASSERT_NE(nullptr, picture);
        EXPECT_FLOAT_EQ(314.0f, keepsakes->x() + picture->x() + width * 0.5f) << "centred as a caller's picture";
        Kb2::GameNode* message = made->findChild("MESSAGE", true);
        ASSERT_NE(nullptr, message);
        EXPECT_LE(keepsakes->y() + picture->y() + height, message->y()) << "above the message";
    }
}


// A picture's height, or -1.
int pictureHeight(const std::string& file)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    return PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/images/" + file, pixels, width, height) ? height
                                                                                                           : -1;
}

// A control's label stands level with it: the middle of the label's text
// on the middle of the control (a switch's picture, a slider's track, on
// whose middle the knob stands), whatever the label's anchor.
TEST_F(DialogDataTest, EachControlsLabelStandsLevelWithItsControl)
{
    const struct {
        const char* definition;
        const char* textKey;
        const char* control;
        const char* picture;
    } pairs[] = {
        {"DIALOG_SETTINGS", "DLG_FULLSCREEN", "SWITCH_FULLSCREEN", "dialog_check.png"},
        {"DIALOG_SETTINGS", "DLG_EFFECTS_VOLUME", "SLIDER_FXVOL", "dialog_track.png"},
        {"DIALOG_SETTINGS", "DLG_MUSIC_VOLUME", "SLIDER_MUSICVOL", "dialog_track.png"},
        {"DIALOG_SETTINGS", "DLG_SHARE_TIMES", "SWITCH_SHARE_BEST_TIMES", "dialog_check.png"},
        {"DIALOG_MEDIUM_BLITZTIMES", "BLITZ_SHARE_SWITCH", "SWITCH_SHARE_BEST_TIMES", "dialog_check.png"},
    };
    Kb2::ObjectFactory::get()->registerType(DialogSettings::TYPE_NAME, &DialogSettings::create);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.definition) + " " + pair.textKey);
        SmartPtr<Kb2::GameNode> dialog = make(pair.definition);
        ASSERT_TRUE(dialog);
        Kb2::GameNode* control = dialog->findChild(pair.control, true);
        ASSERT_NE(nullptr, control);
        const int height = pictureHeight(pair.picture);
        ASSERT_GT(height, 0);
        Kb2::Label* label = nullptr;
        for (Kb2::Label* candidate : LabelTest::labelsBelow(dialog.get()))
            if (candidate->text().bytes() == text(pair.textKey))
                label = candidate;
        ASSERT_NE(nullptr, label);
        label->setFont(font.get());
        label->updateLayout();
        Kb2::AnchorPoint anchor = label->anchorPoint();
        anchor.offset(label->width(), label->height());
        const float middle = label->y() - anchor.y + label->textRect().y + label->textRect().height * 0.5f;
        EXPECT_NEAR(control->y() + height * 0.5f, middle, 1.0f);
    }
}

// A message without a picture stands about as far under the title band as
// above the buttons: the band ends on the first parchment row under it in
// the panel's picture, the buttons' faces start on their picture's first
// drawn row. The end question stands in the middle; every other message of
// the box, of one to five lines, within two lines of it.
TEST_F(DialogDataTest, AMessageWithoutAPictureStandsBetweenTheTitleBandAndTheButtons)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/images/dialog_medium.png", pixels, width, height));
    int band = -1;
    bool inBand = false;
    for (int y = 0; y < height && band < 0; ++y) {
        const uint32_t p = pixels[static_cast<size_t>(y) * width + width / 2];
        const bool paper = ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 170;
        const bool dark = ((p >> 16) & 0xFF) < 160 && (p >> 24) > 200;
        inBand = inBand || dark;
        if (inBand && paper)
            band = y;
    }
    ASSERT_GT(band, 0);
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/images/dialog_button.png", pixels, width, height));
    int face = -1;
    for (int y = 0; y < height && face < 0; ++y)
        if ((pixels[static_cast<size_t>(y) * width + width / 8] >> 24) > 128)
            face = y;
    ASSERT_GE(face, 0);

    SmartPtr<Kb2::GameNode> made = make("DIALOG_MEDIUM");
    ASSERT_TRUE(made);
    DialogMedium* dialog = static_cast<DialogMedium*>(made.get());
    Kb2::Label* message = dialog->part<Kb2::Label>("MESSAGE");
    ASSERT_NE(nullptr, message);
    ASSERT_EQ(1, message->anchorPoint().kind) << "held by its top centre";
    Kb2::GameNode* holder = dialog->findChild("BUTTONHOLDER_LEFT", true);
    ASSERT_NE(nullptr, holder);
    const float buttons = holder->y() + face;
    const float lineHeight = font->getLineHeight();
    const struct {
        const char* key;
        float off;
    } messages[] = {
        {"ENDOFENTIREGAME_REPLAYDIALOGTEXT", 0.5f * lineHeight}, {"ROUND_LOSE_BODY", 2.0f * lineHeight},
        {"BONUS_LOSE_BODY", 2.0f * lineHeight},                   {"ROUND_WIN_BLITZ_BODY", 2.0f * lineHeight},
        {"BLITZ_MENU_TUTORIAL_BODY", 2.0f * lineHeight},          {"BONUS_INSTRUCTIONS_13_1", 2.0f * lineHeight},
        {"HOW_TO_PLAY_TUTORIAL_BODY", 2.0f * lineHeight},
    };
    for (const auto& m : messages) {
        const float textHeight = this->height(text(m.key), message->boxWidth());
        const float above = message->y() - band;
        const float below = buttons - (message->y() + textHeight);
        EXPECT_LE(std::fabs(above - below), m.off) << m.key << ": " << above << " above, " << below << " below";
    }
}

// The end question's answers say where they lead by their pictures
// ("BUTTON_MM", "BUTTON_ATTIC_SMALL"): each is a picture of its own, made
// like the message box's button (four faces of its size, so the answer
// stands where the box puts its button), with its words drawn in ink on
// the first three faces, where the box's own button has none. The box's
// two answers carry no words of their own to cover them.
TEST_F(DialogDataTest, TheEndQuestionsAnswersCarryTheirWordsInTheirPictures)
{
    std::string resources;
    {
        std::ifstream in(KB2_SOURCE_DIR "/data/properties/resources.xml");
        std::ostringstream all;
        all << in.rdbuf();
        resources = all.str();
    }
    const auto fileOf = [&resources](const std::string& id) {
        const std::string entry = "<Image id=\"" + id + "\" file=\"";
        const size_t at = resources.find(entry);
        EXPECT_NE(std::string::npos, at) << id;
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + entry.size();
        return resources.substr(start, resources.find('"', start) - start);
    };
    // Ink of the words in the middle band of each face.
    const auto inkedFaces = [](const std::string& file, int& faceWidth, int& faceHeight) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/" + file, pixels, width, height)) << file;
        faceWidth = width / 4;
        faceHeight = height;
        int inked = 0;
        for (int face = 0; face < 3; ++face) {
            int ink = 0;
            for (int y = height / 3; y < height * 2 / 3; ++y)
                for (int x = face * faceWidth + 30; x < (face + 1) * faceWidth - 30; ++x) {
                    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                    ink += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 70 && (p >> 24) > 200;
                }
            inked += ink > 40;
        }
        return inked;
    };
    int plainWidth = 0, plainHeight = 0;
    EXPECT_EQ(0, inkedFaces("images/dialog_button.png", plainWidth, plainHeight));
    std::vector<std::string> files;
    for (const char* answer : {"BUTTON_MM", "BUTTON_ATTIC_SMALL"}) {
        SCOPED_TRACE(answer);
        const std::string file = fileOf(answer);
        EXPECT_TRUE(std::find(files.begin(), files.end(), file) == files.end()) << file << " is the other's";
        files.push_back(file);
        int faceWidth = 0, faceHeight = 0;
        EXPECT_EQ(3, inkedFaces(file, faceWidth, faceHeight)) << file;
        EXPECT_EQ(plainWidth, faceWidth);
        EXPECT_EQ(plainHeight, faceHeight);
    }
    SmartPtr<Kb2::GameNode> made = make("DIALOG_MEDIUM");
    ASSERT_TRUE(made);
    for (const char* answer : {"BUTTON_LEFT", "BUTTON_RIGHT"}) {
        Kb2::GameNode* button = made->findChild(answer, true);
        ASSERT_NE(nullptr, button) << answer;
        for (Kb2::Label* caption : LabelTest::labelsBelow(button))
            EXPECT_EQ("", caption->text().bytes()) << answer;
    }
}

// The message box and the first finds' tutorials name their buttons'
// words by pictures alone: the message box's three buttons and the
// tutorials' one (they show no other) have captions without words, the
// message box's centre button shows its own "OK" picture (made like the
// dialog button, the word drawn in on the first three faces), and the
// tutorials' centre button the rounds' Play picture, which is the picture
// the round gives it. So a picture a caller sets never has a word over it.
TEST_F(DialogDataTest, TheMessageBoxesButtonsCarryTheirWordsInTheirPictures)
{
    // The part of a description named so, through its nodes and lists.
    std::function<const Kb2::PropertyNode*(const Kb2::PropertyNode*, const std::string&)> part =
        [&part](const Kb2::PropertyNode* node, const std::string& name) -> const Kb2::PropertyNode* {
        if (!node)
            return nullptr;
        if (node->hasChild("name") && Kb2::asString(node->getProperty("name")) == name)
            return node;
        for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren()) {
            const KbVector<SmartPtr<Kb2::AbstractProperty>>* elements = nullptr;
            if (child->getKind() == Kb2::AbstractProperty::KIND_VECTOR)
                elements = &static_cast<Kb2::PropertyVector*>(child.get())->getElements();
            if (const Kb2::PropertyNode* found = part(Kb2::asNode(child.get()), name))
                return found;
            for (int32_t i = 0; elements && i < elements->size(); ++i)
                if (const Kb2::PropertyNode* found = part(Kb2::asNode((*elements)[i].get()), name))
                    return found;
        }
        return nullptr;
    };
    const auto pictureOf = [](const Kb2::PropertyNode* button) {
        return button && button->hasChild("image") ? Kb2::asString(button->getProperty("image")) : std::string("?");
    };
    const struct {
        const char* dialog;
        const char* centre;
        bool answers;
    } boxes[] = {{"DIALOG_MEDIUM", "dialog_button_ok", true},
                 {"DIALOG_MEDIUM_HINTS", "button_play", false},
                 {"DIALOG_MEDIUM_THERM", "button_play", false},
                 {"DIALOG_MEDIUM_CAMERA", "button_play", false},
                 {"DIALOG_MEDIUM_CANSPHOTOS", "button_play", false}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.dialog);
        const Kb2::PropertyNode* description = data->dialogs()->getNode(box.dialog);
        ASSERT_NE(nullptr, description);
        EXPECT_EQ(box.centre, pictureOf(part(description, "BUTTON_CENTER")));
        SmartPtr<Kb2::GameNode> made = make(box.dialog);
        ASSERT_TRUE(made);
        for (const char* name : {"BUTTON_CENTER", "BUTTON_LEFT", "BUTTON_RIGHT"}) {
            if (!box.answers && std::string(name) != "BUTTON_CENTER")
                continue;
            Kb2::GameNode* button = made->findChild(name, true);
            ASSERT_NE(nullptr, button) << name;
            const std::vector<Kb2::Label*> captions = LabelTest::labelsBelow(button);
            EXPECT_EQ(1u, captions.size()) << name;
            for (Kb2::Label* caption : captions)
                EXPECT_EQ("", caption->text().bytes()) << name;
        }
    }
    // The centre button's "OK": in the dialogs' pictures, its ink on the
    // normal, hovered and pressed faces, the faces the dialog button's size.
    std::string resources;
    {
        std::ifstream in(KB2_SOURCE_DIR "/data/properties/gamedialogs_resources.xml");
        std::ostringstream all;
        all << in.rdbuf();
        resources = all.str();
    }
    EXPECT_NE(std::string::npos,
              resources.find("<Image id=\"dialog_button_ok\" file=\"images/dialog_button_ok.png\" columncount=\"4\" />"));
    const auto inked = [](const std::string& file, int& faceWidth, int& faceHeight) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/" + file, pixels, width, height)) << file;
        faceWidth = width / 4;
        faceHeight = height;
        std::vector<int> ink(4, 0);
        for (int face = 0; face < 4; ++face)
            for (int y = height / 3; y < height * 2 / 3; ++y)
                for (int x = face * faceWidth + 30; x < (face + 1) * faceWidth - 30; ++x) {
                    const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                    ink[face] += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 70 && (p >> 24) > 200;
                }
        return ink;
    };
    int plainWidth = 0, plainHeight = 0, okWidth = 0, okHeight = 0;
    for (int ink : inked("images/dialog_button.png", plainWidth, plainHeight))
        EXPECT_EQ(0, ink);
    const std::vector<int> ok = inked("images/dialog_button_ok.png", okWidth, okHeight);
    for (int face = 0; face < 3; ++face)
        EXPECT_GT(ok[face], 40) << "face " << face;
    EXPECT_EQ(plainWidth, okWidth);
    EXPECT_EQ(plainHeight, okHeight);
}

// The in-round menu shows either the blitz menu's button or the attic's:
// in both forms its buttons stand one step apart, and the panel ends a
// margin below the last.
TEST_F(DialogDataTest, TheRoundMenuShowsItsButtonsWithoutAGap)
{
    SmartPtr<Kb2::GameNode> menu = make("DIALOG_MENU");
    ASSERT_TRUE(menu);
    std::vector<uint32_t> pixels;
    int width = 0, panel = 0, buttonHeight = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/images/dialog_menu.png", pixels, width, panel));
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/images/dialog_button.png", pixels, width, buttonHeight));
    for (const char* last : {"BUTTON_BlitzMenu", "BUTTON_ATTIC"}) {
        SCOPED_TRACE(last);
        std::vector<float> tops;
        for (const char* name : {"BUTTON_CONTINUE", "BUTTON_HOWTOPLAY", "BUTTON_SETTINGS", "BUTTON_MAINMENU", last}) {
            Kb2::GameNode* button = menu->findChild(name, true);
            ASSERT_NE(nullptr, button) << name;
            tops.push_back(button->y());
        }
        for (size_t i = 2; i < tops.size(); ++i)
            EXPECT_FLOAT_EQ(tops[1] - tops[0], tops[i] - tops[i - 1]) << "button " << i;
        // The picture's panel ends 10 above its foot (its shadow).
        const float below = static_cast<float>(panel - 10) - (tops.back() + buttonHeight);
        EXPECT_GE(below, 10.0f);
        EXPECT_LE(below, tops[1] - tops[0]) << "no empty place under the last button";
    }
}

// The help's pages fit their boxes, and the help and the question before
// leaving a round speak to both kinds of round the menu opens them in: the
// shops and the attic's bonus rounds.
TEST_F(DialogDataTest, TheHelpAndTheLeavingQuestionSuitEveryRound)
{
    SmartPtr<Kb2::GameNode> help = make("DIALOG_HELP");
    ASSERT_TRUE(help);
    std::string all;
    for (int page = 1; page <= DialogHelp::CREDITS_PAGE; ++page) {
        Kb2::GameNode* node = help->findChild("PAGE_" + std::to_string(page), true);
        ASSERT_NE(nullptr, node) << page;
        for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling()) {
            if (!child->isKindOf(Kb2::Label::classInfo()))
                continue;
            Kb2::Label* label = static_cast<Kb2::Label*>(child);
            EXPECT_LE(height(label->text().bytes(), label->boxWidth()), label->boxHeight())
                << "page " << page << ": " << label->text().bytes();
            if (page == 1)
                all += label->text().bytes();
        }
    }
    EXPECT_NE(std::string::npos, all.find("bonus round")) << "the first page speaks of the bonus rounds: " << all;
    for (const char* key : {"EXIT_HEADER", "EXIT_MESSAGE"})
        for (const char* word : {"customer", "shop", "serve"})
            EXPECT_EQ(std::string::npos, text(key).find(word)) << key << ": " << text(key);
    // One message for every kind of round: leaving loses the round; only a
    // story round records its finds when they are found (a blitz round
    // puts them back, a bonus round has none), so the message names the
    // finds as a story round's. It fits its box.
    const std::string leaving = text("EXIT_MESSAGE");
    for (const char* word : {"lost", "Only a story round keeps", "hints", "cameras", "thermometers", "cans", "photo"})
        EXPECT_NE(std::string::npos, leaving.find(word)) << word << ": " << leaving;
    for (const char* word : {"score", "are kept"})
        EXPECT_EQ(std::string::npos, leaving.find(word)) << word << ": " << leaving;
    SmartPtr<Kb2::GameNode> small = make("DIALOG_SMALL");
    ASSERT_TRUE(small && small->isKindOf(DialogMedium::classInfo()));
    Kb2::Label* message = static_cast<DialogMedium*>(small.get())->part<Kb2::Label>("MESSAGE");
    ASSERT_NE(nullptr, message);
    EXPECT_LE(height(leaving, message->boxWidth()), message->boxHeight()) << leaving;
}

} // namespace
