// What the main menu shows before any button is pressed: the greeting of
// the current player, and the more-games button only when it can open
// something.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/PlayerManager.h"
#include "engine/scene/ButtonURL.h"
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

} // namespace
