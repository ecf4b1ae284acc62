// The tutorial and the music a round starts with; special finds, the
// first-find tutorials, the hint count and the camera flash in a running
// round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkingFolder.h"
#include "tests/game/round/SceneGameTestSupport.h"

namespace {

const std::vector<std::string> kExtras = {"hint_1", "hint_2", "thermometer_1", "camera_1", "camera_2",
                                          "explodable_1", "magnet"};

class SceneGameFindsTest : public SceneGameTest::Fixture {
protected:
    // Round 2 is used because a story round after the first opens no tutorial dialog, so play
    // begins at once. Every test that calls this gets the same location: 20 single-item groups
    // plus the special items in kExtras.
    void start(int mode, const std::string& code = "LEM")
    {
        describeLocation(code, SceneGameTest::plainGroups(20, 1), kExtras);
        ASSERT_NE(nullptr, startRound(code, mode, 2));
    }
    // Yields null when no child has that name or the child is not a Button.
    Kb2::Button* hintButton() const { return dynamic_cast<Kb2::Button*>(scene->findChild("BUTTON_HINT", true)); }
    std::string hintLabel() const
    {
        Kb2::Label* label = dynamic_cast<Kb2::Label*>(scene->findChild("LABEL_NUM_HINTS", true));
        return label ? label->text().bytes() : std::string("<none>");
    }
};

TEST_F(SceneGameFindsTest, AHintPickupInAStoryRoundIsRecordedAndCounted)
{
    // With two hints before the pickup, the label should go from "2" to "3".
    player->m_NumHints = 2;
    start(5);
    EXPECT_EQ("2", hintLabel());
    EXPECT_FALSE(named("magnet")->isVisible()) << "the magnet never shows";
    click({named("hint_2")});
    EXPECT_TRUE(named("hint_2") == nullptr || named("hint_2")->m_taken);
    // hint_2 is the second hint of location 0, so only index [0][1] is recorded.
    EXPECT_TRUE(player->m_HintFound[0][1]);
    EXPECT_FALSE(player->m_HintFound[0][0]);
    EXPECT_EQ(3, player->m_NumHints);
    EXPECT_EQ("3", hintLabel());
    EXPECT_EQ(3, scene->hintPickupsLeft());
    // Only the ordinary pickup sound plays; the trophy sound is kept for the last pickup of the
    // game (next test).
    EXPECT_EQ(1, count("SFX_UI_get_hint"));
    EXPECT_EQ(0, count("SFX_get_trophy"));
}

TEST_F(SceneGameFindsTest, TheLastHintPickupOfTheGamePlaysTheTrophySound)
{
    // Marks every hint of every location as found and then clears [0][0], so hint_1 here is the
    // only pickup left in the game.
    for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l)
        for (bool& found : player->m_HintFound[l])
            found = true;
    player->m_HintFound[0][0] = false;
    start(5);
    EXPECT_EQ(1, scene->hintPickupsLeft()) << "the three found here stay hidden";
    EXPECT_FALSE(named("hint_2")->isVisible());
    click({named("hint_1")});
    EXPECT_EQ(1, count("SFX_get_trophy"));
    // The trophy sound plays at once, but the flag stays false until the round ends.
    EXPECT_FALSE(player->m_TrophyEarned[0]) << "awarded only at the end of the round";
}

TEST_F(SceneGameFindsTest, OutsideTheStoryNothingIsRecordedAndTheRoundKeepsItsOwnHints)
{
    // Mode 0 is blitz (see the tutorial table below), so finds are not written to the player's
    // record.
    start(0);
    // Read after start, since starting a story round can change the count (a player with none gets
    // one).
    const int before = player->m_NumHints;
    click({named("hint_1")});
    click({named("camera_1")});
    EXPECT_FALSE(player->m_HintFound[0][0]);
    EXPECT_FALSE(player->m_CameraFound[0][0]);
    EXPECT_EQ(before, player->m_NumHints);
    // The blitz round keeps its own count of 1, and the label shows that count instead of the
    // player's.
    EXPECT_EQ(1, scene->roundHints());
    EXPECT_EQ("1", hintLabel());
    // Passes whether the collectable is absent or only hidden.
    EXPECT_FALSE(named("collectable") && named("collectable")->isVisible());
}

TEST_F(SceneGameFindsTest, HintCountLimits)
{
    player->m_NumHints = 1;
    start(5);
    ASSERT_NE(nullptr, hintButton());
    EXPECT_TRUE(hintButton()->isEnabled());
    // One hint costs one from the player's count, plays the button sound and puts every customer
    // into picture mode. At zero the button is disabled.
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(0, player->m_NumHints);
    EXPECT_FALSE(hintButton()->isEnabled());
    EXPECT_EQ(1, count("SFX_UI_button_hint"));
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
        EXPECT_TRUE(scene->customer(s)->m_pictureMode) << s;
    // No hint without one to spend, and never below 0.
    for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
        scene->customer(s)->setPictureMode(false);
    // With no hints left, nothing happens: no sound, no picture mode and the count stays at 0.
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(0, player->m_NumHints);
    EXPECT_EQ(1, count("SFX_UI_button_hint"));
    EXPECT_FALSE(scene->customer(0)->m_pictureMode);
    // While a customer still shows a hint the button does nothing.
    player->m_NumHints = 2;
    // A single customer still in picture mode is enough to block the next hint.
    scene->customer(3)->setPictureMode(true);
    scene->onCommand("DoHint", nullptr);
    EXPECT_EQ(2, player->m_NumHints);
    // Nor once the round is complete.
    scene->customer(3)->setPictureMode(false);
    // Set directly, without playing the round to its end.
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
    // Thirty frames let any fade settle before the alpha is read.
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
            // An item without a clip polygon falls back to a default Rect.
            const Kb2::PolygonF::Rect box = outline ? outline->getBounds() : Kb2::PolygonF::Rect();
            const Kb2::Point_t<float> low = item->localToWorld(box.x, box.y);
            const Kb2::Point_t<float> high = item->localToWorld(box.x + box.width, box.y + box.height);
            // One pixel of slack on each side absorbs float rounding. For bounds 100..140 on x, an
            // x between 99 and 141 is accepted.
            onWanted = onWanted || (at.x >= low.x - 1.0f && at.x <= high.x + 1.0f && at.y >= low.y - 1.0f &&
                                    at.y <= high.y + 1.0f);
        }
    }
    // Without any wanted items, onWanted would be false for that reason alone.
    ASSERT_FALSE(wanted.empty());
    EXPECT_TRUE(onWanted) << "sparkle at " << at.x << ", " << at.y;
    // It fades when its time is over, and the next hint lights it again.
    frames(250);
    EXPECT_FLOAT_EQ(0.0f, sparkle->alpha());
    // Picture mode is cleared first; otherwise the next hint would be blocked (see
    // HintCountLimits).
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
    // The second argument is milliseconds per frame, so this is about 480 ms. The flash starts
    // within that time.
    frames(30, 16);
    ASSERT_TRUE(scene->cameraFlashOn());
    // Five copies are shown, and copy [0] lies over customer 0's first item.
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
    // The list is the stack under the pointer, topmost first. The copy hides and the original
    // beneath it is taken.
    click({copy, original});
    EXPECT_FALSE(copy->isVisible());
    EXPECT_TRUE(original->m_taken);
    EXPECT_EQ(1, scene->m_found);
    // Below one second the copies fade; at the end they go.
    frames(130, 16);
    ASSERT_TRUE(scene->cameraFlashOn());
    EXPECT_LT(scene->flashedItems()[1]->alpha(), 0.9f);
    // Another 960 ms brings the total to about 3.5 s, past the three seconds, so the copies and
    // the overlay are gone.
    frames(60, 16);
    EXPECT_FALSE(scene->cameraFlashOn());
    EXPECT_EQ(0, scene->flashedItems().size());
    EXPECT_FALSE(scene->flashOverlay()->isVisible());
}

TEST_F(SceneGameFindsTest, TheFirstCameraOfANewPlayerWaitsForItsTutorial)
{
    // Flag 4 is the camera tutorial.
    player->setSeenTutorial(4, false);
    start(5);
    click({named("camera_1")});
    EXPECT_TRUE(scene->m_paused);
    EXPECT_EQ(named("camera_1"), scene->pendingSpecial());
    EXPECT_TRUE(scene->findDialog("DIALOG_MEDIUM_CAMERA") != nullptr);
    // The flag is set when the dialog opens, not when it is answered.
    EXPECT_TRUE(player->seenTutorial(4));
    // While paused, the pending camera does not flash.
    frames(30, 16);
    EXPECT_FALSE(scene->cameraFlashOn());
    // Another tutorial's answer only unpauses.
    scene->onCommand("TUTORIAL_CONTINUE_5", nullptr);
    EXPECT_FALSE(scene->m_paused);
    EXPECT_EQ(0, count("SFX_camera_flash"));
    // The pending camera fires only on TUTORIAL_CONTINUE_3, and its sound plays at that moment.
    scene->onCommand("TUTORIAL_CONTINUE_3", nullptr);
    EXPECT_EQ(1, count("SFX_camera_flash"));
    frames(30, 16);
    EXPECT_TRUE(scene->cameraFlashOn());
}

TEST_F(SceneGameFindsTest, ARoundStartsWithTheFirstTutorialNotYetSeenOrAtOnce)
{
    // Flags 1 to 5: the story tutorials in order (how to play, hints,
    // thermometer, camera, cans and photos); 6: blitz.
    const struct {
        const char* what;
        int mode, round;
        std::vector<int> unseen;
        const char* dialog;  // null: play begins at once
        // The single flag the dialog marks as seen; 0 when there is no dialog.
        int flagSet;
    } cases[] = {
        {"a new player's first round", 5, 1, {1, 2, 3, 4, 5, 6}, "DIALOG_MEDIUM", 1},
        {"round 1 again, hints not met", 5, 1, {2, 3, 4, 5}, "DIALOG_MEDIUM_HINTS", 2},
        {"round 1, only cans and photos left", 5, 1, {5, 6}, "DIALOG_MEDIUM_CANSPHOTOS", 5},
        {"round 1, every story tutorial seen", 5, 1, {6}, nullptr, 0},
        {"a later round", 5, 2, {1, 2, 3, 4, 5, 6}, nullptr, 0},
        {"a first blitz round", 0, 1, {1, 2, 3, 4, 5, 6}, "DIALOG_MEDIUM", 6},
        {"a blitz round after its tutorial", 0, 1, {1, 2, 3, 4, 5}, nullptr, 0},
    };
    describeLocation("LEM", SceneGameTest::plainGroups(20, 1), kExtras);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every flag is marked seen first, so that only the case's list is unseen.
        for (int k = 0; k < Vellumore5Player::TUTORIALS; ++k)
            player->setSeenTutorial(k, true);
        for (int flag : c.unseen)
            player->setSeenTutorial(flag, false);
        ASSERT_NE(nullptr, startRound("LEM", c.mode, c.round));
        if (c.dialog) {
            EXPECT_NE(nullptr, scene->findDialog(c.dialog));
            EXPECT_TRUE(scene->m_paused);
            // A dialog holds back the customers themselves, not only the clock.
            EXPECT_EQ(nullptr, scene->customer(0)) << "the customers wait for the button";
            EXPECT_TRUE(player->seenTutorial(c.flagSet));
            // Flags other than flagSet stay unseen for a later round.
            for (int flag : c.unseen) {
                if (flag != c.flagSet) {
                    EXPECT_FALSE(player->seenTutorial(flag)) << flag;
                }
            }
            // TUTORIAL_PLAY unpauses and brings in the customers, which the checks after this
            // branch rely on.
            scene->onCommand("TUTORIAL_PLAY", nullptr);
        } else {
            EXPECT_TRUE(scene->dialogs().empty());
        }
        EXPECT_FALSE(scene->m_paused);
        EXPECT_NE(nullptr, scene->customer(0));
    }
}

TEST_F(SceneGameFindsTest, PlayBeginsWithTheLocationsStingerAndTheLoopFollowsEightSecondsLater)
{
    // The library on its silent output; the music section over WAV files.
    TestSupport::TempFolder folder("kb2-roundmusic-");
    // Switches the working folder, so the relative paths in sections.xml and the music files
    // resolve inside the temporary folder.
    TestSupport::WorkingFolder cwd(folder.path());
    std::filesystem::create_directories(folder / "music");
    const std::vector<int16_t> tone(22050, 4000);
    for (const char* name : {"stinger", "story", "blitz"}) {
        const SoundTest::ByteVector bytes = SoundTest::Wav16(tone);
        std::ofstream(folder / (std::string("music/") + name + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(folder / "sections.xml")
        << "<root><Vector id=\"Sections\"><Section name=\"music\">"
           "<Stream id=\"Sound_Stinger_1\" file=\"music/stinger.wav\" />"
           "<Stream id=\"Music_Game_Loop\" file=\"music/story.wav\" />"
           "<Stream id=\"Music_Blitz_Loop\" file=\"music/blitz.wav\" />"
           "</Section></Vector></root>";
    // Sections are added, loaded and then activated in that order before any stream is looked up.
    Kb2::ResourceManagerWin32* resources = Kb2::ResourceManagerWin32::createInstance();
    resources->addSectionFile("sections.xml");
    resources->loadSectionFiles();
    resources->setActive(true);
    // The silent non-realtime output needs no device; the assert confirms the manager still counts
    // as available.
    Kb2::SoundManager* sound = Kb2::SoundManager::create(SNDX_OUTPUT_NOSOUND_NONREALTIME);
    ASSERT_TRUE(Kb2::SoundManager::isSoundAvailable());
    // Yields null if the resource is missing or is not a ResourceStream.
    auto music = [resources](const char* name) {
        Kb2::ResourceStream* stream = dynamic_cast<Kb2::ResourceStream*>(resources->getResource(name, "music"));
        return stream ? stream->stream() : nullptr;
    };
    ASSERT_NE(nullptr, music("Sound_Stinger_1"));

    const struct {
        int mode;
        const char* loop;
    } rounds[] = {{5, "Music_Game_Loop"}, {0, "Music_Blitz_Loop"}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.loop);
        // Stopping the music and ticking a second clears the previous case's music, so each case
        // starts from silence.
        sound->stopMusic();
        sound->tick(1000);
        start(r.mode);
        // The stinger of location 1 comes in, 300 ms after the switch.
        EXPECT_TRUE(sound->isCrossfading());
        EXPECT_EQ(music("Sound_Stinger_1"), sound->incomingMusic());
        EXPECT_EQ(300, sound->startDelay());
        EXPECT_FLOAT_EQ(1.0f, music("Sound_Stinger_1")->fadeTarget);
        // 79 steps of 100 ms, advancing both the scene and the sound manager, add up to 7.9 s.
        for (int t = 0; t < 7900; t += 100) {
            frames(1, 100);
            sound->tick(100);
        }
        // While the crossfade runs, the stinger is the incoming track; once it ends, it is the
        // current one.
        const Kb2::SoundStream* playing = sound->isCrossfading() ? sound->incomingMusic() : sound->currentMusic();
        EXPECT_EQ(music("Sound_Stinger_1"), playing) << "still the stinger at 7.9 s";
        // Two more frames bring the time to 8.1 s, when the loop comes in with no delay.
        frames(2, 100);
        EXPECT_EQ(music(r.loop), sound->incomingMusic()) << "the loop at 8 s";
        EXPECT_EQ(0, sound->startDelay());
    }
    sound->stopMusic();
    // Both instances created in this test are released here.
    Kb2::SoundManager::releaseInstance();
    Kb2::ResourceManagerWin32::destroyInstance();
}

TEST_F(SceneGameFindsTest, UnderTheThermometerOnlyTheFindThatCompletesARequestCountsTowardsItsTrophy)
{
    // Requests of two items each; the count is read when an item is found,
    // from the items still to find (so it does not wait for the delivery).
    describeLocation("LEM", SceneGameTest::plainGroups(20, 2), kExtras);
    ASSERT_NE(nullptr, startRound("LEM", 5, 2));
    click({named("thermometer_1")});
    RequestBubble* bubble = scene->customer(0);
    ASSERT_NE(nullptr, bubble);
    // Holds the bubble so it stays alive after its request is complete and the slot lets it go.
    Kb2::SmartPtr<RequestBubble> keep(bubble);
    ASSERT_TRUE(bubble->m_thermometerMode);
    ASSERT_EQ(2, bubble->m_toFind);
    EXPECT_EQ(0, scene->thermometerFinds());
    std::vector<FindableItem*> wanted;
    for (const Kb2::SmartPtr<FindableItem>& item : bubble->m_items)
        wanted.push_back(item.get());
    ASSERT_GE(wanted.size(), 2u);
    click({wanted[0]});
    EXPECT_EQ(0, scene->thermometerFinds()) << "one of two found";
    click({wanted[1]});
    EXPECT_EQ(1, scene->thermometerFinds()) << "the request is complete";
    // A customer served without the thermometer counts nothing.
    for (int s = 1; s < 5; ++s) {
        // Any other customer not in thermometer mode will do; serving it must leave the count
        // unchanged.
        if (scene->customer(s) && !scene->customer(s)->m_thermometerMode) {
            serve(s);
            break;
        }
    }
    EXPECT_EQ(1, scene->thermometerFinds());
}

TEST_F(SceneGameFindsTest, ThermometerReadingFollowsThePointer)
{
    start(5);
    click({named("thermometer_1")});
    EXPECT_TRUE(player->m_ThermometerFound[0][0]);
    RequestBubble* bubble = scene->customer(0);
    ASSERT_TRUE(bubble->m_thermometerMode);
    // A 10 by 10 image with no data gives the bubble frames to step through. Inside this test the
    // name hides the fixture's frames helper.
    Kb2::SmartPtr<Kb2::Image> frames(new Kb2::Image(nullptr, 10, 10));
    bubble->setImage(frames.get());
    FindableItem* wanted = bubble->m_items[0].get();
    // The pointer is measured from the centre of the wanted item.
    const float cx = wanted->x() + wanted->width() * 0.5f;
    const float cy = wanted->y() + wanted->height() * 0.5f;
    // 180 px to the right reads frame 2 and 20 px reads frame 7, so a nearer pointer gives a
    // higher frame. The move is not consumed.
    Kb2::MouseMessageData far(Kb2::Point_t<float>(cx + 180.0f, cy), 0, false);
    EXPECT_FALSE(scene->onMouseMove(&far));
    EXPECT_EQ(2, bubble->currentFrame());
    Kb2::MouseMessageData near(Kb2::Point_t<float>(cx + 20.0f, cy), 0, false);
    scene->onMouseMove(&near);
    EXPECT_EQ(7, bubble->currentFrame());
}

} // namespace
