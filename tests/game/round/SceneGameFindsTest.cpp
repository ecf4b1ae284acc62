// Special finds, the first-find tutorials, the hint count and the camera
// flash in a running round.
#include <gtest/gtest.h>

#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "tests/game/round/SceneGameTestSupport.h"

namespace {

const std::vector<std::string> kExtras = {"hint_1", "hint_2", "thermometer_1", "camera_1", "camera_2",
                                          "explodable_1", "magnet"};

class SceneGameFindsTest : public SceneGameTest::Fixture {
protected:
    void start(int mode, const std::string& code = "LEM")
    {
        describeLocation(code, SceneGameTest::plainGroups(20, 1), kExtras);
        ASSERT_NE(nullptr, startRound(code, mode, 2));
    }
    Kb2::Button* hintButton() const { return dynamic_cast<Kb2::Button*>(scene->findChild("BUTTON_HINT", true)); }
    std::string hintLabel() const
    {
        Kb2::Label* label = dynamic_cast<Kb2::Label*>(scene->findChild("LABEL_NUM_HINTS", true));
        return label ? label->text().bytes() : std::string("<none>");
    }
};

TEST_F(SceneGameFindsTest, AHintPickupInAStoryRoundIsRecordedAndCounted)
{
    player->m_NumHints = 2;
    start(5);
    EXPECT_EQ("2", hintLabel());
    EXPECT_FALSE(named("magnet")->isVisible()) << "the magnet never shows";
    click({named("hint_2")});
    EXPECT_TRUE(named("hint_2") == nullptr || named("hint_2")->m_taken);
    EXPECT_TRUE(player->m_HintFound[0][1]);
    EXPECT_FALSE(player->m_HintFound[0][0]);
    EXPECT_EQ(3, player->m_NumHints);
    EXPECT_EQ("3", hintLabel());
    EXPECT_EQ(3, scene->hintPickupsLeft());
    EXPECT_EQ(1, count("SFX_UI_get_hint"));
    EXPECT_EQ(0, count("SFX_get_trophy"));
}

TEST_F(SceneGameFindsTest, TheLastHintPickupOfTheGamePlaysTheTrophySound)
{
    for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
        for (bool& found : player->m_HintFound[l])
            found = true;
    player->m_HintFound[0][0] = false;
    start(5);
    EXPECT_EQ(1, scene->hintPickupsLeft()) << "the three found here stay hidden";
    EXPECT_FALSE(named("hint_2")->isVisible());
    click({named("hint_1")});
    EXPECT_EQ(1, count("SFX_get_trophy"));
    EXPECT_FALSE(player->m_TrophyEarned[0]) << "awarded only at the end of the round";
}

TEST_F(SceneGameFindsTest, OutsideTheStoryNothingIsRecordedAndTheRoundKeepsItsOwnHints)
{
    start(0);
    const int before = player->m_NumHints;
    click({named("hint_1")});
    click({named("camera_1")});
    EXPECT_FALSE(player->m_HintFound[0][0]);
    EXPECT_FALSE(player->m_CameraFound[0][0]);
    EXPECT_EQ(before, player->m_NumHints);
    EXPECT_EQ(1, scene->roundHints());
    EXPECT_EQ("1", hintLabel());
    EXPECT_FALSE(named("collectable") && named("collectable")->isVisible());
}

TEST_F(SceneGameFindsTest, HintCountLimits)
{
    player->m_NumHints = 1;
    start(5);
    ASSERT_NE(nullptr, hintButton());
    EXPECT_TRUE(hintButton()->isEnabled());
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(0, player->m_NumHints);
    EXPECT_FALSE(hintButton()->isEnabled());
    EXPECT_EQ(1, count("SFX_UI_button_hint"));
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
        EXPECT_TRUE(scene->customer(s)->m_pictureMode) << s;
    // No hint without one to spend, and never below 0.
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
        scene->customer(s)->setPictureMode(false);
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(0, player->m_NumHints);
    EXPECT_EQ(1, count("SFX_UI_button_hint"));
    EXPECT_FALSE(scene->customer(0)->m_pictureMode);
    // While a customer still shows a hint the button does nothing.
    player->m_NumHints = 2;
    scene->customer(3)->setPictureMode(true);
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(2, player->m_NumHints);
    // Nor once the round is complete.
    scene->customer(3)->setPictureMode(false);
    scene->m_roundComplete = true;
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(2, player->m_NumHints);
}

TEST_F(SceneGameFindsTest, AHintSparklesOnAnItemACustomerWants)
{
    player->m_NumHints = 2;
    start(5);
    Kb2::Sprite* sparkle = scene->m_hintSparkle.get();
    ASSERT_NE(nullptr, sparkle);
    frames(30);
    EXPECT_FLOAT_EQ(0.0f, sparkle->alpha()) << "no sparkle before the hint";
    scene->onCommand("DoHint", nullptr);
    frames(30);
    EXPECT_FLOAT_EQ(1.0f, sparkle->alpha());
    // It stands on one of the items the customers wait for.
    const Kb2::Point_t<float> at = scene->localToWorld(sparkle->x(), sparkle->y());
    std::vector<std::string> wanted;
    bool onWanted = false;
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s) {
        for (const Kb2::SmartPtr<FindableItem>& item : scene->customer(s)->m_items) {
            wanted.push_back(item->name());
            Kb2::PolygonF* outline = item->clipPolygon();
            const Kb2::PolygonF::Rect box = outline ? outline->getBounds() : Kb2::PolygonF::Rect();
            const Kb2::Point_t<float> low = item->localToWorld(box.x, box.y);
            const Kb2::Point_t<float> high = item->localToWorld(box.x + box.width, box.y + box.height);
            onWanted = onWanted || (at.x >= low.x - 1.0f && at.x <= high.x + 1.0f && at.y >= low.y - 1.0f &&
                                    at.y <= high.y + 1.0f);
        }
    }
    ASSERT_FALSE(wanted.empty());
    EXPECT_TRUE(onWanted) << "sparkle at " << at.x << ", " << at.y;
    // It fades when its time is over, and the next hint lights it again.
    frames(250);
    EXPECT_FLOAT_EQ(0.0f, sparkle->alpha());
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
        scene->customer(s)->setPictureMode(false);
    scene->onCommand("DoHint", nullptr);
    frames(30);
    EXPECT_FLOAT_EQ(1.0f, sparkle->alpha());
}

TEST_F(SceneGameFindsTest, AStoryPlayerWithoutHintsStartsWithOne)
{
    player->m_NumHints = 0;
    start(5);
    EXPECT_EQ(1, player->m_NumHints);
}

TEST_F(SceneGameFindsTest, TheCameraFlashShowsTheWantedItemsForThreeSeconds)
{
    start(5);
    click({named("camera_1")});
    EXPECT_TRUE(player->m_CameraFound[0][0]);
    EXPECT_EQ(1, count("SFX_camera_flash"));
    EXPECT_FALSE(scene->cameraFlashOn()) << "the flash follows the camera's animation";
    frames(30, 16);
    ASSERT_TRUE(scene->cameraFlashOn());
    EXPECT_EQ(5, scene->flashedItems().size());
    EXPECT_TRUE(scene->flashOverlay()->isVisible());
    // A second camera during the flash does nothing and stays to be found.
    click({named("camera_2")});
    EXPECT_FALSE(named("camera_2")->m_taken);
    EXPECT_FALSE(player->m_CameraFound[0][1]);
    EXPECT_EQ(1, count("SFX_camera_flash"));
    // A click on a flashed copy takes the item under it.
    FindableItem* copy = scene->flashedItems()[0].get();
    FindableItem* original = scene->customer(0)->m_items[0].get();
    click({copy, original});
    EXPECT_FALSE(copy->isVisible());
    EXPECT_TRUE(original->m_taken);
    EXPECT_EQ(1, scene->m_found);
    // Below one second the copies fade; at the end they go.
    frames(130, 16);
    ASSERT_TRUE(scene->cameraFlashOn());
    EXPECT_LT(scene->flashedItems()[1]->alpha(), 0.9f);
    frames(60, 16);
    EXPECT_FALSE(scene->cameraFlashOn());
    EXPECT_EQ(0, scene->flashedItems().size());
    EXPECT_FALSE(scene->flashOverlay()->isVisible());
}

TEST_F(SceneGameFindsTest, TheFirstCameraOfANewPlayerWaitsForItsTutorial)
{
    player->setSeenTutorial(4, false);
    start(5);
    click({named("camera_1")});
    EXPECT_TRUE(scene->m_paused);
    EXPECT_EQ(named("camera_1"), scene->pendingSpecial());
    EXPECT_TRUE(scene->findDialog("DIALOG_MEDIUM_CAMERA") != nullptr);
    EXPECT_TRUE(player->seenTutorial(4));
    frames(30, 16);
    EXPECT_FALSE(scene->cameraFlashOn());
    // Another tutorial's answer only unpauses.
    scene->onCommand("TUTORIAL_CONTINUE_5", nullptr);
    EXPECT_FALSE(scene->m_paused);
    EXPECT_EQ(0, count("SFX_camera_flash"));
    scene->onCommand("TUTORIAL_CONTINUE_3", nullptr);
    EXPECT_EQ(1, count("SFX_camera_flash"));
    frames(30, 16);
    EXPECT_TRUE(scene->cameraFlashOn());
}

TEST_F(SceneGameFindsTest, ThermometerReadingFollowsThePointer)
{
    start(5);
    click({named("thermometer_1")});
    EXPECT_TRUE(player->m_ThermometerFound[0][0]);
    RequestBubble* bubble = scene->customer(0);
    ASSERT_TRUE(bubble->m_thermometerMode);
    Kb2::SmartPtr<Kb2::Image> frames(new Kb2::Image(nullptr, 10, 10));
    bubble->setImage(frames.get());
    FindableItem* wanted = bubble->m_items[0].get();
    const float cx = wanted->x() + wanted->width() * 0.5f;
    const float cy = wanted->y() + wanted->height() * 0.5f;
    Kb2::MouseMessageData far(Kb2::Point_t<float>(cx + 180.0f, cy), 0, false);
    EXPECT_FALSE(scene->onMouseMove(&far));
    EXPECT_EQ(2, bubble->currentFrame());
    Kb2::MouseMessageData near(Kb2::Point_t<float>(cx + 20.0f, cy), 0, false);
    scene->onMouseMove(&near);
    EXPECT_EQ(7, bubble->currentFrame());
}

} // namespace
