/*
 * Checks that the game's settings and players go through the engine's managers as the game's own
 * classes. The first test writes the share setting and an engine value through one SettingsManager
 * and reads both back through a second, then checks how load and assign treat the share setting.
 * The second saves two players through PlayerManager, reads the saved list file directly for its
 * type names, then reloads the players through a fresh manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Player.h"
#include "tests/engine/app/ServicesTestSupport.h"

namespace {

using Kb2::SmartPtr;

class GameProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        // Registered before each test so that the player type name stored in the saved list can be
        // made into a Vellumore5Player again when the list is loaded.
        factory->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
    }
    void TearDown() override
    {
        // Releases the manager singleton so that the next create starts from a new one.
        Kb2::PlayerManager::releaseInstance();
    }

    ServicesTest::UserWorld world{"Vellumore5"};
};

TEST_F(GameProfileTest, TheShareSettingIsStoredWithTheEnginesValues)
{
    {
        Vellumore5GameSettings* settings = new Vellumore5GameSettings();
        EXPECT_FALSE(settings->getShareOnline());
        EXPECT_TRUE(settings->isFullscreen());
        EXPECT_TRUE(settings->onlineScores());
        SmartPtr<Kb2::SettingsManager> manager(new Kb2::SettingsManager(settings));
        settings->setShareOnline(true);
        settings->setMusicVolume(0.3f);
        // Written inside the block, so the second manager below can only see these values through
        // the registry.
        manager->writeRegistry();
    }
    Vellumore5GameSettings* settings = new Vellumore5GameSettings();
    SmartPtr<Kb2::SettingsManager> manager(new Kb2::SettingsManager(settings));
    EXPECT_TRUE(settings->getShareOnline());
    EXPECT_FLOAT_EQ(0.3f, settings->getMusicVolume());

    // Without the value the share setting stays; assign takes it from
    // another game record only.
    SmartPtr<Kb2::PropertyNode> empty(new Kb2::PropertyNode("", ""));
    settings->load(empty.get());
    EXPECT_TRUE(settings->getShareOnline());
    // A fresh record keeps the default share of false, so the assign below turns the true share
    // off again.
    Vellumore5GameSettings other;
    other.setSoundVolume(0.2f);
    settings->assign(other);
    EXPECT_FALSE(settings->getShareOnline());
    EXPECT_FLOAT_EQ(0.2f, settings->getSoundVolume());
    settings->setShareOnline(true);
    settings->assign(Kb2::GameSettings());
    EXPECT_TRUE(settings->getShareOnline());
}

TEST_F(GameProfileTest, PlayersComeBackAsTheGamesPlayerClass)
{
    {
        Kb2::PlayerManager* manager = Kb2::PlayerManager::create("5");
        manager->addPlayer(new Vellumore5Player(Kb2::UTF8String("Ann")));
        manager->addPlayer(new Vellumore5Player(Kb2::UTF8String("Bob")));
        manager->setCurrentPlayer("Bob");
        EXPECT_TRUE(manager->save());
    }
    SmartPtr<Kb2::PropertyStore> list(new Kb2::PropertyStore());
    list->sourceFlags = 4;
    ASSERT_TRUE(list->loadFile(world.playersFolder() + "/players.plrs"));
    Kb2::PropertyVector* names = list->getNode("players")->getVector("playernames");
    ASSERT_EQ(2, names->size());
    // The list keeps the game's class name rather than the engine's player class, which is what
    // lets the load below rebuild the right class.
    EXPECT_EQ("Vellumore5Player", names->at(0)->getTypeName());

    // Released so that the load starts from a manager with no players in memory and must read them
    // from the file.
    Kb2::PlayerManager::releaseInstance();
    Kb2::PlayerManager* manager = Kb2::PlayerManager::create("5");
    EXPECT_TRUE(manager->load());
    ASSERT_EQ(2, manager->getPlayers().size());
    for (const SmartPtr<Kb2::AbstractPlayer>& player : manager->getPlayers())
        EXPECT_TRUE(player->isKindOf(Vellumore5Player::classInfo()));
    EXPECT_EQ("Bob", manager->getCurrentPlayer()->getName().bytes());
}

} // namespace
