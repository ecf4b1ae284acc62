// What the main menu shows before any button is pressed: the greeting of
// the current player, and the more-games button only when it can open
// something.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/PlayerManager.h"
#include "engine/scene/ButtonURL.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/Label.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneSelection.h"
#include "tests/game/GameDialogSupport.h"

namespace {

using Kb2::SmartPtr;

class GameMainMenuShowTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory::get()->registerType(SceneSelection::TYPE_NAME, &SceneSelection::create);
        players = Kb2::PlayerManager::create("1");
    }
    void TearDown() override
    {
        Kb2::SceneManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // Enters a menu whose more-games button has the address given (none
    // when empty).
    SceneSelection* enter(const std::string& address)
    {
        const std::string url = address.empty() ? "" : " url=\"" + address + "\"";
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        EXPECT_TRUE(store->parse("<root><SceneSelection id=\"SCENE_SELECTION\"><Vector id=\"scenecomponents\">"
                                 "<Label id=\"w\" name=\"LABEL_WELCOME\"/>"
                                 "<Button id=\"c\" name=\"BUTTON_CHANGENAME\" x=\"40\"/>"
                                 "<ButtonURL id=\"m\" name=\"BUTTON_MOREGAMES\"" +
                                 url + "/></Vector></SceneSelection></root>"));
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->scenes()->setProperty(child->clone());
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        SceneSelection* menu = static_cast<SceneSelection*>(manager->addScene("SCENE_SELECTION", ""));
        manager->setNextScene(menu);
        manager->tick(16);
        manager->tick(16);
        return menu;
    }
    static std::string welcome(SceneSelection* menu)
    {
        Kb2::Label* label = dynamic_cast<Kb2::Label*>(menu->findChild("LABEL_WELCOME", true));
        return label ? label->text().bytes() : "<no label>";
    }
    static bool moreGamesShown(SceneSelection* menu)
    {
        Kb2::GameNode* button = menu->findChild("BUTTON_MOREGAMES", true);
        return button && button->isVisible();
    }

    Kb2::PlayerManager* players = nullptr;
};

TEST_F(GameMainMenuShowTest, TheGreetingWaitsForAPlayerAndThenNamesThem)
{
    SceneSelection* menu = enter("");
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("", welcome(menu)) << "no greeting without a name";
    players->addPlayer(new Vellumore5Player(Kb2::UTF8String("Ann <3")));
    SceneSelection::updateWelcome();
    EXPECT_EQ("Welcome, Ann <3", welcome(menu));
}

TEST_F(GameMainMenuShowTest, MoreGamesShowsOnlyWithAnAddressToOpen)
{
    const struct {
        const char* address;
        bool shown;
    } cases[] = {{"", false}, {"https://games.example/more", true}};
    for (const auto& c : cases) {
        SceneSelection* menu = enter(c.address);
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(c.shown, moreGamesShown(menu)) << "address \"" << c.address << "\"";
    }
}

// The greeting as the data lays it out: whatever the name (the name field
// takes up to 16 characters), it ends left of the projector screen's gilded
// frame, which starts at x 320 in the menu's backdrop.
TEST(MainMenuDataTest, TheGreetingStaysLeftOfTheScreen)
{
    const std::string data = KB2_SOURCE_DIR "/data/";
    SmartPtr<Kb2::PropertyStore> menus(new Kb2::PropertyStore(data + "scenes/menus.xml"));
    ASSERT_TRUE(menus->load());
    const Kb2::PropertyNode* scene = menus->getNode("scenes")->getNode("SCENE_SELECTION");
    ASSERT_NE(nullptr, scene);
    const auto component = [scene](const std::string& name) -> const Kb2::PropertyNode* {
        const Kb2::PropertyVector* components = scene->getVector("scenecomponents");
        for (int i = 0; components && i < components->size(); ++i) {
            const Kb2::PropertyNode* node = Kb2::asNode(components->at(i).get());
            if (node && Kb2::asString(node->getProperty("name")) == name)
                return node;
        }
        return nullptr;
    };
    const Kb2::PropertyNode* welcome = component("LABEL_WELCOME");
    const Kb2::PropertyNode* button = component("BUTTON_CHANGENAME");
    ASSERT_TRUE(welcome && button);
    // The greeting's font ("label_title": FontTitle).
    SmartPtr<Kb2::PropertyStore> fontFile(new Kb2::PropertyStore(data + "fonts/title30.xml"));
    ASSERT_TRUE(fontFile->load());
    SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(fontFile->getNode("font")));
    const std::string wrap = Kb2::asString(welcome->getProperty("wrapstyle"));
    const int32_t style = wrap == "truncate"   ? Kb2::Label::WRAP_TRUNCATE
                          : wrap == "wordwrap" ? Kb2::Label::WRAP_WORDWRAP
                                               : Kb2::Label::WRAP_AUTOWIDTH;
    const float left = static_cast<float>(Kb2::asInt(button->getProperty("x")));
    for (const char* name : {"Ann", "Maximilian Wolf", "WWWWWWWWWWWWWWWW"}) {
        SmartPtr<Kb2::Label> label(new Kb2::Label(font.get(), left, 0.0f,
                                                  static_cast<float>(Kb2::asInt(welcome->getProperty("width"))),
                                                  static_cast<float>(Kb2::asInt(welcome->getProperty("height"))), style));
        label->setText(Kb2::UTF8String(std::string("Welcome, ") + name));
        label->updateLayout();
        EXPECT_LE(left + label->textRect().width, 320.0f - 6.0f) << name;
        ASSERT_FALSE(label->lines().empty());
        EXPECT_EQ(0u, label->lines()[0].text.bytes().find("Welcome, ")) << "the greeting itself is shown: " << name;
        EXPECT_EQ(1, label->lines().size()) << name;
    }
}

} // namespace
