// The way to the main menu and on from it: the loading scene's minimum
// time, the Play button (the opening vignettes for a player who has not
// begun the story, the attic for everyone else), and what the menu and the
// hub say when the data lacks the scene a button leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/hub/HubSupport.h"
#include "game/hub/SceneLoad.h"
#include "game/hub/SceneSelection.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/game/AtticTestSupport.h"

namespace {

class MainMenuPlayTest : public AtticTest::Fixture {
protected:
    static bool contains(const std::vector<std::string>& list, const std::string& name)
    {
        return std::find(list.begin(), list.end(), name) != list.end();
    }
    Kb2::SceneManager* manager() const { return Kb2::SceneManager::getInstance(); }
};

TEST_F(MainMenuPlayTest, PlayStartsTheStoryOnlyForAPlayerWithoutAnyResultAtTheFirstLocation)
{
    const struct {
        const char* what;
        bool firstBoxOpened;
        int location, round, score;  // one round score (location, round 1-based)
        const char* scene;
        const char* section;
    } cases[] = {
        {"a new player", false, 0, 0, 0, "SCENE_VIGNETTE", "scenevignette"},
        {"the first box opened", true, 0, 0, 0, "SCENE_ATTIC", "sceneattic"},
        {"a result in round 3 of the first location", false, 1, 3, 4, "SCENE_ATTIC", "sceneattic"},
        {"a result at the second location only", false, 2, 1, 12, "SCENE_VIGNETTE", "scenevignette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *player = Vellumore5Player(Kb2::UTF8String("Tamsin"));
        player->m_OpenedContainer[0] = c.firstBoxOpened;
        if (c.location > 0)
            player->m_RoundScore[c.location - 1][c.round - 1] = c.score;
        resources->getResource("loaded", "sceneselection");
        resources->clearLogs();
        manager()->setNextScene(nullptr);
        Kb2::SmartPtr<SceneSelection> menu(new SceneSelection(nullptr));
        SceneSelection::onPlay(menu.get(), nullptr);
        ASSERT_NE(nullptr, manager()->nextScene());
        EXPECT_EQ(c.scene, manager()->nextScene()->name());
        EXPECT_TRUE(contains(resources->queued(), c.section));
        // The menu's own pictures go only when the attic comes.
        EXPECT_EQ(std::string(c.scene) == "SCENE_ATTIC", contains(resources->unloaded, "sceneselection"));
    }
}

TEST_F(MainMenuPlayTest, AButtonWhoseSceneTheDataLacksNamesItAndStays)
{
    // The attic and the trophy room are not described in this data.
    data->scenes()->remove("SCENE_ATTIC");
    player->m_OpenedContainer[0] = true;
    manager()->setNextScene(nullptr);
    CoreTest::CapturedOutput output;
    Kb2::SmartPtr<SceneSelection> menu(new SceneSelection(nullptr));
    SceneSelection::onPlay(menu.get(), nullptr);
    EXPECT_EQ(nullptr, manager()->nextScene());
    EXPECT_EQ(nullptr, HubSupport::changeScene("SCENE_TROPHY", "scenetrophy", false));
    EXPECT_EQ(nullptr, manager()->nextScene());
    EXPECT_NE(std::string::npos, output.debug.find("Main menu: the game's data has no scene SCENE_ATTIC\n"))
        << output.debug;
    EXPECT_NE(std::string::npos, output.debug.find("Hub: the game's data has no scene SCENE_TROPHY\n"))
        << output.debug;
}

TEST_F(MainMenuPlayTest, TheLoadingSceneStaysThreeSecondsAndUntilItsSectionsAreIn)
{
    Kb2::ObjectFactory::get()->registerType(SceneLoad::TYPE_NAME, &SceneLoad::create);
    describe(data->scenes(), SceneLoad::TYPE_NAME, "SCENE_LOAD");
    resources->setActive(true);
    // Everything loaded at once: the menu comes after three seconds.
    SceneLoad* quick = static_cast<SceneLoad*>(manager()->addScene("SCENE_LOAD", "quick"));
    ASSERT_NE(nullptr, quick);
    manager()->setNextScene(quick);
    manager()->tick(16);
    ASSERT_EQ(quick, manager()->currentScene());
    manager()->setNextScene(nullptr);
    for (int t = 0; t < SceneLoad::MINIMUM_TIME - 100; t += 100) {
        quick->update(100);
        ASSERT_FALSE(quick->isFinished()) << t;
    }
    quick->update(100);
    EXPECT_TRUE(quick->isFinished());
    EXPECT_EQ(nullptr, manager()->nextScene());
    tickAnimations(16);
    ASSERT_NE(nullptr, manager()->nextScene());
    EXPECT_EQ("SCENE_SELECTION", manager()->nextScene()->name());

    // A section still loading holds the menu back past the three seconds.
    manager()->setNextScene(nullptr);
    ASSERT_TRUE(resources->loadSection("sceneselection"));
    SceneLoad* slow = static_cast<SceneLoad*>(manager()->addScene("SCENE_LOAD", "slow"));
    ASSERT_NE(nullptr, slow);
    for (int i = 0; i < 4; ++i)
        slow->update(1000);
    EXPECT_FALSE(slow->isFinished());
    ASSERT_NE(nullptr, resources->getResource("pending", "sceneselection"));
    slow->update(16);
    EXPECT_TRUE(slow->isFinished());
}

} // namespace
