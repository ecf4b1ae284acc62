// Set-up for the game dialog tests: the dialog, scene and factory fixture
// of the scene tests with the game's dialog classes registered, texts and
// the fade time in the basic properties, one current scene, descriptions
// written as XML, and frames run over the game tree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/scene/Button.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpriteSetUp.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "game/DialogHelp.h"
#include "game/DialogMedium.h"
#include "game/DialogMenu.h"
#include "game/DialogNameInput.h"
#include "game/DialogPause.h"
#include "game/DialogPlayerSelect.h"
#include "game/DialogSettings.h"
#include "game/DialogVellumore5.h"
#include "game/DialogYesNo.h"
#include "game/Vellumore5Player.h"
#include "tests/engine/scene/DialogTestSupport.h"

namespace GameDialogTest {

// The question whether best times go online, as the game describes it: a
// switch and one button.
inline const char* const kShareQuestionDialog = R"(
    <DialogMedium id="DIALOG_MEDIUM_BLITZTIMES">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <Switch id="s" name="SWITCH_SHARE_BEST_TIMES"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"/></Vector></GameNode>
        </Vector>
    </DialogMedium>)";

// Remembers the sounds asked for by name instead of playing them.
class SoundLog : public Kb2::iSceneSoundPlayer {
public:
    class Named : public Kb2::BaseObject {
    public:
        explicit Named(const std::string& name) : name(name) {}
        std::string name;
    };
    Kb2::BaseObject* findSound(const std::string& sound, const std::string& section) override
    {
        return new Named(section + "/" + sound);
    }
    int32_t playSound(Kb2::BaseObject* sound) override
    {
        played.push_back(static_cast<Named*>(sound)->name);
        return 0;
    }
    // Widgets' sounds.
    int32_t playEffect(Kb2::BaseObject* sound) override { return playSound(sound); }
    int32_t playSoundNode(Kb2::GameNode*) override { return 0; }

    std::vector<std::string> played;
};

class Fixture : public DialogTest::SceneFixture {
protected:
    static constexpr int FADE = 100;

    void SetUp() override
    {
        DialogTest::SceneFixture::SetUp();
        // Sprites read their common keys ("command", positions) through it.
        Kb2::SpriteSetUp::install();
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
        factory->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        properties->integers()["DIALOG_FADE_TIME"] = FADE;
        properties->texts()["QUIT_HEADER"] = "Closing the shop?";
        properties->texts()["CTEXT_QUESTION_QUIT"] = "Do you really want to quit?";
        properties->texts()["PLAYER_EXISTS_HEADER"] = "Name taken";
        properties->texts()["PLAYER_EXISTS"] = "That player exists.";
        properties->texts()["REMOVE_PLAYER_HEADER"] = "Remove player";
        properties->texts()["REMOVE_PLAYER"] = "Remove this player?";
        properties->texts()["EXIT_HEADER"] = "Leave the round?";
        properties->texts()["EXIT_MESSAGE"] = "Your progress in this round is lost.";
        properties->texts()["CTEXT_WELCOME"] = "Welcome,";
        Kb2::iSceneSoundPlayer::install(&sounds);

        describe(data->scenes(), "Scene", "SCENE_TEST");
        Kb2::SceneManager* manager = makeManager();
        scene = manager->addScene("SCENE_TEST", "");
        manager->setNextScene(scene);
        manager->tick(16);
        ASSERT_EQ(scene, manager->currentScene());
    }
    void TearDown() override
    {
        Kb2::iSceneSoundPlayer::install(nullptr);
        Kb2::SpriteSetUp::uninstall();
        Kb2::setApplicationRunning(true);
        scene = nullptr;
        DialogTest::SceneFixture::TearDown();
    }

    // Adds the dialog descriptions of the XML (children of a root element)
    // to the data manager's dialogs.
    void addDialogs(const std::string& xml)
    {
        Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse("<root>" + xml + "</root>")) << xml;
        for (const Kb2::SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->dialogs()->setProperty(child->clone());
    }

    // Frames of the game tree (own modifiers, obsolete nodes purged) and
    // the animation tree.
    void frames(int count, int ms = 16)
    {
        for (int i = 0; i < count; ++i) {
            Kb2::GameTree::updateNodes(root.get(), ms);
            Kb2::GameTree::purgeNodes(root.get());
            tickAnimations(ms);
        }
    }

    // The dialogs listed in the scene by name.
    std::vector<std::string> dialogNames() const
    {
        std::vector<std::string> names;
        for (const Kb2::SmartPtr<Kb2::Dialog>& dialog : scene->dialogs())
            names.push_back(dialog->name());
        return names;
    }

    static void click(Kb2::GameNode* node)
    {
        ASSERT_NE(nullptr, node);
        Kb2::iGuiMethod* callback =
            static_cast<Kb2::iGuiMethod*>(node->getInterface(&Kb2::iGuiMethod::classInfo()));
        ASSERT_NE(nullptr, callback);
        Kb2::SmartPtr<Kb2::GameNode> keep(node);
        callback->invokeIfBound(node);
    }

    static bool enabled(Kb2::GameNode* node)
    {
        return node && node->isKindOf(Kb2::Button::classInfo()) && static_cast<Kb2::Button*>(node)->isEnabled();
    }

    SoundLog sounds;
    Kb2::Scene* scene = nullptr;
};

// Clicks through the input handler over the game tree, as the game window
// hands them on: a frame every 40 ms, the input handler's tick first; a
// click is the press and the release at a point, then a frame. Two clicks
// with one frame between them are a double click, 80 ms apart.
class InputPath {
public:
    static constexpr int FRAME = 40;

    // `frame` runs one frame of the given milliseconds over the tree.
    InputPath(Kb2::GameNode* root, std::function<void(int)> frame)
        : m_input(new Kb2::InputHandler(root)), m_frame(std::move(frame))
    {
        Kb2::SceneGraphHooks::install(&Kb2::GameTreeHooks::instance());
    }
    ~InputPath()
    {
        m_input = nullptr;
        Kb2::SceneGraphHooks::install(nullptr);
    }
    InputPath(const InputPath&) = delete;
    InputPath& operator=(const InputPath&) = delete;

    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_input->tick(FRAME);
            m_frame(FRAME);
        }
    }
    void click(float x, float y)
    {
        for (uint32_t type : {Kb2::GameWindow::MSG_LEFT_DOWN, Kb2::GameWindow::MSG_LEFT_UP})
            m_input->onMessage(Kb2::Message(
                type, new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y),
                                                type == Kb2::GameWindow::MSG_LEFT_DOWN ? 1u : 0u, false)));
        frames(1);
    }
    // Two clicks at the point 80 ms apart.
    void doubleClick(float x, float y)
    {
        click(x, y);
        frames(1);
        click(x, y);
    }

private:
    Kb2::SmartPtr<Kb2::InputHandler> m_input;
    std::function<void(int)> m_frame;
};

// The captions of a message dialog's buttons in use (the centre one, or
// the left and the right), joined by "|"; "?" for a button without one.
inline std::string buttonCaptions(DialogMedium* dialog)
{
    std::string all;
    int count = 0;
    for (Kb2::Button* button : {dialog->centerButton(), dialog->leftButton(), dialog->rightButton()}) {
        if (!button || button->isObsolete())
            continue;
        Kb2::Label* caption = dynamic_cast<Kb2::Label*>(button->findChild("caption", true));
        all += (count++ ? "|" : "") + (caption ? caption->text().bytes() : std::string("?"));
    }
    return all;
}

} // namespace GameDialogTest
