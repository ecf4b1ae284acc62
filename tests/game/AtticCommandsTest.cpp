// The attic on screen: a new player's first visit, opening a container with
// its key, the commands the scripts send back, the keepsake buttons, the
// console's button modes, and the keepsake and container sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/MouseMessageData.h"
#include "engine/media/PolygonF.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "game/hub/DialogScrapbook.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/AtticTestSupport.h"

namespace {

using Kb2::UTF8String;

class AtticCommandsTest : public AtticTest::Fixture {
protected:
    static Kb2::SmartPtr<Kb2::MouseMessageData> pointerAt(float x, float y)
    {
        return Kb2::SmartPtr<Kb2::MouseMessageData>(new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 0, false));
    }
    // The attic entered back from the first round (LEM_1, slot 1) with that
    // score, the first box open.
    SceneAttic* backFromFirstRound(int score)
    {
        player->m_RoundScore[0][0] = score;
        player->m_OpenedContainer[0] = true;
        player->m_CurrentContainer = 1;
        player->m_CurrentRound = 1;
        return enterAttic();
    }
    // A keepsake button's stand-in carrying the command.
    static Kb2::SmartPtr<Kb2::Sprite> keepsakeButton(const char* command)
    {
        Kb2::SmartPtr<Kb2::Sprite> button(new Kb2::Sprite(0.0f, 0.0f, nullptr));
        button->setCommand(command);
        return button;
    }
    // A container picture of 100 x 50 at (x, y) for container c.
    void placeContainer(int c, float x, float y)
    {
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        const std::string name = std::to_string(c) + "_BOX" + std::to_string(c);
        properties->floats()[name + "_X"] = x;
        properties->floats()[name + "_Y"] = y;
    }
};

TEST_F(AtticCommandsTest, ANewPlayerGetsTheKeyOpensTheFirstContainerAndMayPlayAfterTheTutorial)
{
    AtticTest::RecordingScripts scripts;
    placeContainer(1, 20.0f, 30.0f);
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    EXPECT_EQ(1, attic->containerState(0));
    EXPECT_FALSE(attic->playAllowed());
    EXPECT_TRUE(attic->keyPending());
    ASSERT_NE(nullptr, attic->bonusKey());
    EXPECT_TRUE(attic->bonusKey()->isVisible());
    EXPECT_NE(nullptr, attic->findDialog("How to Play")) << "the key's tutorial";
    ASSERT_NE(nullptr, attic->playButton());
    EXPECT_TRUE(attic->playButton()->isVisible());
    EXPECT_FALSE(attic->playButton()->isEnabled()) << "not while the key is shown";
    EXPECT_TRUE(attic->scrapbookButton()->isVisible());
    EXPECT_FALSE(attic->scrapbookButton()->isEnabled());
    EXPECT_EQ("LEM", g_CurrentContainerCode.bytes());
    EXPECT_EQ(1, g_RoundToPlay);

    // A click on the container with the key opens it (the test's container
    // has no picture: it gets a size); the scripts' answers then switch play
    // on.
    // The key pointed at it highlights it; opened under the pointer, it
    // loses the highlight at once, before any further move.
    attic->container(0)->setSize(100.0f, 50.0f);
    KeepsakeContainer* outline = attic->containerOutline(0);
    outline->setSize(100.0f, 50.0f);
    attic->onMouseMove(pointerAt(30.0f, 40.0f).get());
    EXPECT_EQ(0, attic->hoveredContainer());
    frames(25);
    EXPECT_FLOAT_EQ(1.0f, outline->alpha());
    EXPECT_TRUE(attic->onMouseDown(pointerAt(30.0f, 40.0f).get()));
    EXPECT_TRUE(player->m_OpenedContainer[0]);
    EXPECT_FALSE(attic->bonusKey()->isVisible());
    EXPECT_EQ(-1, attic->hoveredContainer());
    frames(15);
    EXPECT_FLOAT_EQ(0.02f, outline->alpha());
    attic->onCommand("DelayUpdateButton", nullptr);
    EXPECT_TRUE(attic->playButton()->isEnabled());
    attic->onCommand("ShowTutorial_KeepakeButtonsInAttic", nullptr);
    EXPECT_EQ(1u, scripts.callsOf("delayHowToPlayKeepsakeButtonsDialog").size());
    attic->onCommand("DelayDialog_HowToPlayKeepsakeButtons", nullptr);
    EXPECT_TRUE(attic->playAllowed());
    AtticTest::RoundScene::starts().clear();
    click(attic->playButton());
    EXPECT_EQ((std::vector<std::string>{"LEM:5:1"}), AtticTest::RoundScene::starts());
}

TEST_F(AtticCommandsTest, AFinishedBoxEnteredAgainOffersItsBonusGame)
{
    // Every keepsake of the first box found and its star seen on an earlier
    // visit, and the game started afresh (no keepsake chosen on this run):
    // the bonus game's button starts the box's bonus round.
    AtticTest::RecordingScripts scripts;
    scoreContainer(1, {15, 13, 12, 10});
    for (int location = 0; location < 4; ++location)
        player->m_StarShown[location][0] = true;
    player->m_OpenedContainer[0] = true;
    player->m_CurrentContainer = 1;
    player->m_CurrentRound = 4;
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    EXPECT_EQ(5, attic->atticStep()) << "the bonus game is offered";
    EXPECT_EQ("REC", g_CurrentContainerCode.bytes()) << "the box's current keepsake";
    ASSERT_NE(nullptr, attic->bigKeepsake());
    // The big keepsake holds the last keepsake's picture but is not on view
    // (nothing placed it): neither a stray picture nor a block on Play.
    attic->bigKeepsake()->setImage(Kb2::SmartPtr<Kb2::Image>(new Kb2::Image(nullptr, 1, 0)).get());
    EXPECT_FALSE(attic->bigKeepsake()->isVisible());
    attic->onCommand("DelayPlayBonusButtonUpdate", nullptr);
    ASSERT_NE(nullptr, attic->bonusPlayButton());
    EXPECT_TRUE(attic->bonusPlayButton()->isVisible());
    AtticTest::RoundScene::starts().clear();
    // While the keepsake's picture is on view (flying to the scrapbook) the
    // button waits; an empty one on view does not hold it.
    attic->bigKeepsake()->setVisible(true);
    click(attic->bonusPlayButton());
    EXPECT_TRUE(AtticTest::RoundScene::starts().empty());
    attic->bigKeepsake()->setImage(nullptr);
    click(attic->bonusPlayButton());
    EXPECT_EQ((std::vector<std::string>{"COR:1:0"}), AtticTest::RoundScene::starts());
}

TEST_F(AtticCommandsTest, BackFromAWonBonusGameTheNextBoxsFirstKeepsakeIsChosen)
{
    // The first box's bonus game was just won (the attic had shown its
    // bonus button, stage 8): the second box waits for its key, and Play
    // will start the second box's first keepsake, not the first box's.
    AtticTest::RecordingScripts scripts;
    finishFirstBox();
    player->m_CurrentContainer = 1;
    player->m_CurrentRound = 4;
    player->m_HubEntryState = 8;
    g_CurrentContainerCode = UTF8String("COR");
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    EXPECT_EQ(2, player->m_CurrentContainer);
    EXPECT_EQ("LOC", g_CurrentContainerCode.bytes());
    EXPECT_EQ(1, g_RoundToPlay);
    EXPECT_EQ(1, player->m_CurrentRound);
    ASSERT_NE(nullptr, attic->keepsake(0));
    EXPECT_EQ("LOC_1", attic->keepsake(0)->container().bytes());
}

TEST_F(AtticCommandsTest, OpeningTheCurrentContainerRaisesDustAndSendsItsKeepsakesOut)
{
    AtticTest::RecordingScripts scripts;
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    attic->buildContainers();
    attic->buildKeepsakeSlots();
    KeepsakeContainer* box = attic->container(0);
    ASSERT_NE(nullptr, box);
    box->setPosition(100.0f, 200.0f);
    attic->setKeyPending(true);
    scripts.clear();
    attic->openCurrentContainer();

    EXPECT_TRUE(player->m_OpenedContainer[0]);
    EXPECT_FALSE(attic->keyPending());
    EXPECT_EQ(3, attic->containerState(0));
    EXPECT_FALSE(attic->containerLock(0)->isVisible());
    EXPECT_EQ((std::vector<std::string>{"dustCloud(100,200,110)", "dustCloud(150,200,120)",
                                        "dustCloud(50,200,120)", "dustCloud(175,150,100)",
                                        "dustCloud(25,250,100)", "dustCloud(105,125,70)", "dustCloud(95,275,70)"}),
              scripts.callsOf("dustCloud"));
    EXPECT_EQ(1u, scripts.callsOf("delayContainerOpening").size());
    EXPECT_EQ(1u, scripts.callsOf("delayUpdateButton").size());
    EXPECT_EQ(4u, scripts.callsOf("sendKeepsakeToButton").size());
    // The dust comes before the delayed opening.
    const std::vector<std::string> calls = scripts.calls();
    size_t lastDust = 0, delay = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("dustCloud", 0) == 0)
            lastDust = i;
        if (calls[i].rfind("delayContainerOpening", 0) == 0)
            delay = i;
    }
    EXPECT_LT(lastDust, delay);

    // The script's answer shows the open picture.
    box->setAlpha(0.2f);
    attic->onCommand("Delay keepsakecontainer opening", nullptr);
    EXPECT_FLOAT_EQ(1.0f, box->alpha());
    EXPECT_EQ(1, box->currentFrame());
}

TEST_F(AtticCommandsTest, CommandsThatChangeTheAttic)
{
    AtticTest::RecordingScripts scripts;
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    attic->buildContainers();
    AtticTest::RoundScene::starts().clear();

    // The bonus game starts only while the console offers it.
    describe(data->scenes(), "TestRound", "COR");
    attic->setAtticStep(4);
    attic->onCommand("START_BONUS_GAME", nullptr);
    EXPECT_TRUE(AtticTest::RoundScene::starts().empty());
    attic->setAtticStep(5);
    attic->onCommand("START_BONUS_GAME", nullptr);
    EXPECT_EQ((std::vector<std::string>{"COR:1:0"}), AtticTest::RoundScene::starts()) << "container 1's COR_1";

    // The keepsake-buttons tutorial only for container 1 before play is
    // allowed; its dialog allows play.
    attic->setPlayAllowed(true);
    attic->onCommand("ShowTutorial_KeepakeButtonsInAttic", nullptr);
    EXPECT_TRUE(scripts.callsOf("delayHowToPlayKeepsakeButtonsDialog").empty());
    attic->setPlayAllowed(false);
    attic->onCommand("ShowTutorial_KeepakeButtonsInAttic", nullptr);
    EXPECT_EQ(1u, scripts.callsOf("delayHowToPlayKeepsakeButtonsDialog").size());
    attic->onCommand("DelayDialog_HowToPlayKeepsakeButtons", nullptr);
    EXPECT_TRUE(attic->playAllowed());

    // "Update z order" fades in the buttons of the slots not yet earned.
    scoreContainer(1, {12, 0, 10, 3});
    attic->computeSlotScores();
    scripts.clear();
    attic->onCommand("Update z order", nullptr);
    EXPECT_EQ((std::vector<std::string>{"fadeInKeepsakeButton(nil,2)", "fadeInKeepsakeButton(nil,4)"}),
              scripts.callsOf("fadeInKeepsakeButton"));

    // Unknown commands change nothing.
    scripts.clear();
    attic->onCommand("openscrapbook", nullptr);
    attic->onCommand("", nullptr);
    EXPECT_TRUE(scripts.calls().empty());
}

TEST_F(AtticCommandsTest, ASecondClickOnTheSelectedKeepsakeLaunchesItsRoundAnotherOnlySelects)
{
    // Back from the first round (LEM_1, slot 1) with 12 points.
    AtticTest::RecordingScripts scripts;
    SceneAttic* attic = backFromFirstRound(12);
    ASSERT_NE(nullptr, attic);
    EXPECT_TRUE(attic->playAllowed());
    // The won keepsake goes to the scrapbook once, with its first-time
    // tutorial; its slot shows a bronze star instead of the keepsake.
    EXPECT_TRUE(player->m_StarShown[0][0]);
    EXPECT_EQ(1u, scripts.callsOf("sendKeepsakeToScrapbook").size());
    EXPECT_EQ(1u, scripts.callsOf("delayHowToPlayScrapbookDialog").size());
    EXPECT_EQ(1u, scripts.callsOf("showCompletedKeepsakeStar").size());
    EXPECT_TRUE(attic->keepsakeStar(0)->isShown());
    EXPECT_EQ(0, attic->keepsakeStar(0)->currentFrame());
    EXPECT_FALSE(attic->keepsake(0)->isVisible());
    EXPECT_TRUE(attic->keepsake(1)->isVisible());
    EXPECT_TRUE(attic->scrapbookAllowed());
    EXPECT_EQ(2, player->m_CurrentRound) << "slot 2 (BIK_1) is the first not earned";
    EXPECT_EQ("BIK", g_CurrentContainerCode.bytes());

    Kb2::SmartPtr<Kb2::Sprite> other = keepsakeButton("KEEPSAKE_REC_1_4");
    AtticTest::RoundScene::starts().clear();
    SceneAttic::onKeepsakeButton(attic, other.get());
    EXPECT_EQ(4, player->m_CurrentRound);
    EXPECT_EQ(2, player->m_PreviousRound);
    EXPECT_EQ("REC", g_CurrentContainerCode.bytes());
    EXPECT_EQ(1, g_RoundToPlay);
    EXPECT_TRUE(g_AtticRefresh);
    EXPECT_TRUE(AtticTest::RoundScene::starts().empty()) << "only selected";
    attic->update(16);
    EXPECT_FALSE(g_AtticRefresh);

    SceneAttic::onKeepsakeButton(attic, other.get());
    EXPECT_EQ((std::vector<std::string>{"REC:5:1"}), AtticTest::RoundScene::starts());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(attic->keepsake(slot)->isShown()) << slot;

    // A damaged id is ignored.
    Kb2::SmartPtr<Kb2::Sprite> broken = keepsakeButton("KEEPSAKE_R");
    SceneAttic::onKeepsakeButton(attic, broken.get());
    EXPECT_EQ(1u, AtticTest::RoundScene::starts().size());
}

TEST_F(AtticCommandsTest, SelectingAnotherKeepsakeSparklesTheNewTitles)
{
    // Every keepsake of a box is the same round of its location, so what
    // changes on a selection is the slot: a later slot (1) or an earlier one
    // (0) both wipe the titles with the sparkle.
    AtticTest::RecordingScripts scripts;
    SceneAttic* attic = backFromFirstRound(12);
    ASSERT_NE(nullptr, attic);
    ASSERT_EQ(2, player->m_CurrentRound);
    // The titles in a font of round metrics (n characters measure 10n - 2),
    // held by their top centre where they were built.
    Kb2::SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    for (int n = 2; n <= 4; ++n)
        Kb2::BasicProperties::getInstance()->texts()[std::to_string(n) + "_1_TRAILER"] = "Round one";
    Kb2::Label* titles[] = {attic->titleLabel(), attic->roundLabel()};
    for (Kb2::Label* title : titles) {
        ASSERT_NE(nullptr, title);
        title->setFont(font.get());
        EXPECT_EQ(1, title->anchorPoint().kind);
    }
    const float titleX = attic->titleLabel()->x();
    const struct {
        const char* keepsake;
        int change;
        const char* title;
    } selections[] = {{"KEEPSAKE_REC_1_4", 1, "Place 4"}, {"KEEPSAKE_ICE_1_3", 0, "Place 3"},
                      {"KEEPSAKE_BIK_1_2", 0, "Place 2"}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.keepsake);
        Kb2::SmartPtr<Kb2::Sprite> button = keepsakeButton(selection.keepsake);
        scripts.clear();
        SceneAttic::onKeepsakeButton(attic, button.get());
        attic->update(16);
        EXPECT_EQ(selection.change, attic->roundChange());
        const std::vector<std::string> wipes = scripts.callsOf("sparkleWipeTitle");
        ASSERT_EQ(1u, wipes.size());
        EXPECT_EQ("," + std::to_string(selection.change) + ")", wipes[0].substr(wipes[0].rfind(','))) << wipes[0];
        // The new texts are laid out as they are set, in place.
        EXPECT_EQ(selection.title, attic->titleLabel()->text().bytes());
        for (Kb2::Label* title : titles)
            EXPECT_FALSE(title->isLayoutDirty()) << title->text().bytes();
        EXPECT_FLOAT_EQ(10.0f * 7 - 2.0f, attic->titleLabel()->textRect().width);
        EXPECT_FLOAT_EQ(titleX, attic->titleLabel()->x());
    }
}

TEST_F(AtticCommandsTest, LocksShowOnTheBoxWaitingForItsKeyAndFadeInOverBoxesAhead)
{
    // Box 1 open and played; box 3 lies ahead with its outline at (300, 100).
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    properties->floats()["3_BOX3_OUTLINE_X"] = 300.0f;
    properties->floats()["3_BOX3_OUTLINE_Y"] = 100.0f;
    SceneAttic* attic = backFromFirstRound(12);
    ASSERT_NE(nullptr, attic);
    ASSERT_EQ(0, attic->containerState(2));
    Kb2::Sprite* lock = attic->containerLock(2);
    KeepsakeContainer* outline = attic->containerOutline(2);
    ASSERT_NE(nullptr, lock);
    ASSERT_NE(nullptr, outline);
    EXPECT_FALSE(attic->containerLock(0)->isVisible()) << "the open box has no lock";
    EXPECT_TRUE(lock->isVisible());
    EXPECT_FLOAT_EQ(0.0f, lock->alpha()) << "out of sight until the box is pointed at";
    EXPECT_FLOAT_EQ(0.02f, outline->alpha());

    // Pointing at the box ahead tints its outline and shows its lock;
    // leaving it takes both back.
    outline->setSize(100.0f, 50.0f);
    attic->onMouseMove(pointerAt(320.0f, 120.0f).get());
    EXPECT_EQ(2, attic->hoveredContainer());
    frames(25);
    EXPECT_FLOAT_EQ(1.0f, outline->alpha());
    EXPECT_FLOAT_EQ(1.0f, lock->alpha());
    attic->onMouseMove(pointerAt(700.0f, 20.0f).get());
    EXPECT_EQ(-1, attic->hoveredContainer());
    frames(15);
    EXPECT_FLOAT_EQ(0.02f, outline->alpha());
    EXPECT_FLOAT_EQ(0.0f, lock->alpha());
    EXPECT_TRUE(lock->isVisible());

    // The open box is never highlighted.
    attic->containerOutline(0)->setSize(100.0f, 50.0f);
    attic->onMouseMove(pointerAt(10.0f, 10.0f).get());
    EXPECT_EQ(-1, attic->hoveredContainer());
}

TEST_F(AtticCommandsTest, TheLockOfTheBoxWaitingForItsKeyStaysWhilePointedAt)
{
    // Box 1 finished with its bonus game: box 2 waits for its key.
    finishFirstBox();
    player->m_CurrentContainer = 2;
    player->m_CurrentRound = 1;
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    ASSERT_EQ(1, attic->containerState(1));
    Kb2::Sprite* lock = attic->containerLock(1);
    ASSERT_NE(nullptr, lock);
    EXPECT_TRUE(lock->isVisible());
    EXPECT_FLOAT_EQ(1.0f, lock->alpha());
    attic->highlightContainer(1);
    frames(25);
    attic->highlightContainer(-1);
    frames(15);
    EXPECT_TRUE(lock->isVisible());
    EXPECT_FLOAT_EQ(1.0f, lock->alpha());

    // The key carried onto the box (and then within it) is drawn in front
    // of the box's outline and lock, which the pointing brings forward.
    Kb2::Sprite* key = attic->bonusKey();
    ASSERT_NE(nullptr, key);
    ASSERT_TRUE(key->isVisible());
    attic->containerOutline(1)->setSize(100.0f, 50.0f);
    const auto drawnAfter = [](const Kb2::GameNode* later, const Kb2::GameNode* earlier) {
        for (const Kb2::GameNode* node = earlier->nextSibling(); node; node = node->nextSibling()) {
            if (node == later)
                return true;
        }
        return false;
    };
    for (float x : {20.0f, 60.0f}) {
        attic->onMouseMove(pointerAt(attic->containerOutline(1)->x() + x, attic->containerOutline(1)->y() + 20.0f).get());
        ASSERT_EQ(1, attic->hoveredContainer());
        EXPECT_EQ(lock->parent(), key->parent());
        EXPECT_TRUE(drawnAfter(key, lock)) << "the key is drawn in front of the lock, at " << x;
        EXPECT_TRUE(drawnAfter(key, attic->containerOutline(1))) << "and of the outline, at " << x;
    }
}

// A box opened with its key on a visit that has not opened the book yet:
// once the keepsakes have gone to their buttons, the Scrapbook button that
// the key had greyed is enabled again and opens the book.
TEST_F(AtticCommandsTest, AfterABoxOpensWithItsKeyTheScrapbookButtonOpensTheBook)
{
    Kb2::ObjectFactory::get()->registerType(DialogScrapbook::TYPE_NAME, &DialogScrapbook::create);
    addDialogs(AtticTest::scrapbookDescription());
    finishFirstBox();
    player->m_CurrentContainer = 2;
    player->m_CurrentRound = 1;
    AtticTest::RecordingScripts scripts;
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    Kb2::Button* button = attic->scrapbookButton();
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(attic->bonusKey() && attic->bonusKey()->isVisible());
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled()) << "grey while the key waits to be used";
    EXPECT_EQ(nullptr, attic->scrapbook());

    attic->openCurrentContainer();
    ASSERT_EQ(1u, scripts.callsOf("delayUpdateButton").size());
    attic->onCommand("DelayUpdateButton", nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());

    scripts.clear();
    SceneAttic::onScrapbookButton(attic, button);
    ASSERT_EQ(1u, scripts.callsOf("animateOpeningScrapbook").size());
    attic->onCommand("openScrapbook", nullptr);
    EXPECT_TRUE(attic->scrapbookOpen());
    ASSERT_NE(nullptr, attic->scrapbook());
    EXPECT_TRUE(attic->scrapbook()->isVisible());
    EXPECT_TRUE(attic->dimmer()->isVisible());
}

TEST_F(AtticCommandsTest, AfterALostRoundTheMedalsStayAndTheScrapbookTutorialIsNotRepeated)
{
    // Round 1 won with gold: its keepsake goes to the scrapbook with the
    // first-keepsake tutorial.
    AtticTest::RecordingScripts scripts;
    ASSERT_NE(nullptr, backFromFirstRound(15));
    EXPECT_EQ(1u, scripts.callsOf("delayHowToPlayScrapbookDialog").size());
    ASSERT_EQ(2, player->m_CurrentRound);

    // Round 2 lost on time: back in the attic nothing new went into the
    // scrapbook, so its tutorial does not come again.
    player->m_RoundScore[1][0] = 3;
    scripts.clear();
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    EXPECT_TRUE(scripts.callsOf("sendKeepsakeToScrapbook").empty());
    EXPECT_TRUE(scripts.callsOf("delayHowToPlayScrapbookDialog").empty());

    // Opening and closing the scrapbook leaves slot 1's gold star on view.
    attic->openScrapbook();
    SceneAttic::onScrapbookClosed(true);
    Keepsake* star = attic->keepsakeStar(0);
    ASSERT_NE(nullptr, star);
    EXPECT_TRUE(star->isVisible());
    EXPECT_FLOAT_EQ(1.0f, star->alpha());
    EXPECT_EQ(2, star->currentFrame());
    EXPECT_FALSE(attic->keepsake(0)->isVisible());
    EXPECT_TRUE(attic->keepsake(1)->isVisible()) << "the lost round's keepsake waits in its slot";
}

// The book closed with its own button: the attic's Scrapbook button comes
// back enabled and opens the book again, in the middle of the story as
// after it. The finished story's attic, which opens with the book, says on
// its console what is left to do, and keeps its Main Menu button.
TEST_F(AtticCommandsTest, TheScrapbookButtonOpensTheBookAgainOnceItIsClosed)
{
    Kb2::ObjectFactory::get()->registerType(DialogScrapbook::TYPE_NAME, &DialogScrapbook::create);
    addDialogs(AtticTest::scrapbookDescription());
    Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
    properties->texts()["ATTIC_STORY_DONE_TITLE"] = "The story is complete";
    properties->texts()["ATTIC_STORY_DONE_LINE"] = "Replay any round in the scrapbook";
    for (bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "the finished story" : "box 2 under way");
        player->setDefaults();
        const int boxes = finished ? 15 : 1;
        for (int c = 1; c <= boxes; ++c) {
            scoreContainer(c, {15, 15, 15, 15});
            player->m_OpenedContainer[c - 1] = true;
            player->setBonusRoundCompleted(c, true);
        }
        player->m_OpenedContainer[boxes] = true;
        player->m_CurrentContainer = boxes + 1;
        player->m_CurrentRound = player->m_PreviousRound = 1;
        if (finished) {
            player->setBonusRoundCompleted(Vellumore5Player::LAST_CONTAINER, true);
            player->setBonusRoundCompleted(Vellumore5Player::STORY_COMPLETED, true);
        }
        AtticTest::RecordingScripts scripts;
        SceneAttic* attic = enterAttic();
        ASSERT_NE(nullptr, attic);
        ASSERT_NE(nullptr, attic->scrapbookButton());
        if (!finished) {
            ASSERT_TRUE(attic->scrapbookButton()->isEnabled());
            SceneAttic::onScrapbookButton(attic, attic->scrapbookButton());
            attic->onCommand("openScrapbook", nullptr);
        }
        ASSERT_TRUE(attic->scrapbookOpen());
        ASSERT_NE(nullptr, attic->scrapbook());
        EXPECT_FALSE(attic->scrapbookButton()->isVisible());

        // Closed with its button, then the closing script's answers.
        scripts.clear();
        attic->scrapbook()->onCommand("CLOSE_SCRAPBOOK_VIA_CLOSE_BUTTON", nullptr);
        frames(30);
        const std::vector<std::string> closing = scripts.callsOf("animateClosingScrapbook");
        ASSERT_EQ(1u, closing.size());
        EXPECT_EQ(0u, closing[0].find("animateClosingScrapbook(o,1,")) << "the button, and the buttons to be updated";
        attic->onCommand("Update console titles", nullptr);
        attic->onCommand("DelayUpdatePlayButtons", nullptr);
        EXPECT_FALSE(attic->scrapbookOpen());
        EXPECT_FALSE(attic->dimmer()->isVisible());
        EXPECT_TRUE(attic->scrapbookButton()->isVisible());
        EXPECT_TRUE(attic->scrapbookButton()->isEnabled());
        Kb2::GameNode* menu = attic->findChild("BUTTON_MM", true);
        ASSERT_NE(nullptr, menu);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_TRUE(enabled(menu));
        if (finished) {
            EXPECT_FALSE(attic->playButton()->isVisible()) << "nothing is next in the story";
            ASSERT_NE(nullptr, attic->titleLabel());
            EXPECT_EQ("The story is complete", attic->titleLabel()->text().bytes());
            EXPECT_EQ("Replay any round in the scrapbook", attic->roundLabel()->text().bytes());
            for (Kb2::Sprite* title : {static_cast<Kb2::Sprite*>(attic->titleLabel()), attic->titleSeparator(),
                                       static_cast<Kb2::Sprite*>(attic->roundLabel())}) {
                EXPECT_TRUE(title->isVisible());
                EXPECT_FLOAT_EQ(1.0f, title->alpha());
            }
        }

        // The Scrapbook button opens the book again once its script answers.
        scripts.clear();
        SceneAttic::onScrapbookButton(attic, attic->scrapbookButton());
        EXPECT_EQ(1u, scripts.callsOf("animateOpeningScrapbook").size());
        EXPECT_FALSE(attic->scrapbookButton()->isVisible());
        attic->onCommand("openScrapbook", nullptr);
        EXPECT_TRUE(attic->scrapbookOpen());
        ASSERT_NE(nullptr, attic->scrapbook());
        EXPECT_TRUE(attic->scrapbook()->isVisible());
        EXPECT_FALSE(attic->scrapbook()->isObsolete());
        EXPECT_TRUE(attic->dimmer()->isVisible());
    }
}

TEST_F(AtticCommandsTest, TheSlotsCarryTheCurrentBoxsKeepsakesAndAClickSelectsTheOneItCarries)
{
    // Box 2 open: its slots hold round 1 of LOC, NEW, DRI and DOR.
    scoreContainer(1, {15, 13, 12, 10});
    for (int location = 0; location < 4; ++location)
        player->m_StarShown[location][0] = true;
    for (int box = 0; box < 2; ++box)
        player->m_OpenedContainer[box] = true;
    player->setBonusRoundCompleted(1, true);
    player->m_CurrentContainer = 2;
    SceneAttic* attic = enterAttic();
    ASSERT_NE(nullptr, attic);
    const char* codes[] = {"LOC_1", "NEW_1", "DRI_1", "DOR_1"};
    for (int slot = 3; slot >= 0; --slot) {
        Keepsake* keepsake = attic->keepsake(slot);
        ASSERT_NE(nullptr, keepsake);
        EXPECT_EQ(codes[slot], keepsake->container().bytes());
        // The slot's button and its keepsake name the same keepsake.
        Kb2::Button* button = attic->smallKeepsakeButton(slot);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(keepsake->command(), button->command());
        SceneAttic::onKeepsakeButton(attic, keepsake);
        EXPECT_EQ(std::string(codes[slot]).substr(0, 3), g_CurrentContainerCode.bytes());
        EXPECT_EQ(slot + 1, player->m_CurrentRound);
        EXPECT_EQ(1, g_RoundToPlay);
    }
}

TEST_F(AtticCommandsTest, PlayButtonModes)
{
    SceneAttic* attic = backFromFirstRound(12);
    ASSERT_NE(nullptr, attic);
    ASSERT_NE(nullptr, attic->playButton());
    ASSERT_NE(nullptr, attic->scrapbookButton());
    player->m_CurrentContainer = 2;
    player->m_OpenedContainer[1] = true;
    // The bonus-game button stays as it was in mode 2.
    struct Case {
        int mode;
        bool play, playEnabled, replay, replayEnabled, bonus, scrapbook;
    };
    const Case cases[] = {
        {0, true, true, false, false, false, true},
        {2, false, false, false, false, true, true},
        {3, false, false, true, true, false, true},
        {4, false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        attic->setScrapbookButton(true, true);
        attic->playButton()->setVisible(false);
        attic->playButton()->setEnabled(false);
        attic->bonusPlayButton()->setVisible(true);
        attic->updatePlayButtons(c.mode);
        EXPECT_EQ(c.play, attic->playButton()->isVisible()) << c.mode;
        if (c.play) {
            EXPECT_EQ(c.playEnabled, attic->playButton()->isEnabled()) << c.mode;
        }
        EXPECT_EQ(c.replay, attic->replayButton()->isVisible()) << c.mode;
        if (c.replay) {
            EXPECT_EQ(c.replayEnabled, attic->replayButton()->isEnabled()) << c.mode;
        }
        EXPECT_EQ(c.bonus, attic->bonusPlayButton()->isVisible()) << c.mode;
        EXPECT_EQ(c.scrapbook, attic->scrapbookButton()->isVisible()) << c.mode;
    }
}

TEST_F(AtticCommandsTest, AKeepsakeReportsEachCrossingOnlyWhileShownAndLetsTheEventGoOn)
{
    SceneAttic* attic = backFromFirstRound(12);
    ASSERT_NE(nullptr, attic);
    Keepsake* keepsake = attic->keepsake(1);
    ASSERT_NE(nullptr, keepsake);
    keepsake->setAnchorPointKind(0);
    keepsake->setPosition(100.0f, 100.0f);
    keepsake->setSize(50.0f, 50.0f);
    keepsake->setShown(false);
    EXPECT_FALSE(keepsake->onMouseMove(pointerAt(120.0f, 120.0f).get()));
    EXPECT_FALSE(keepsake->isPointerInside()) << "not shown: nothing changes";

    keepsake->setShown(true);
    // In, in again, out: the hand cursor follows the crossings (the
    // scrapbook button is not there, so only the cursor reacts).
    EXPECT_FALSE(keepsake->onMouseMove(pointerAt(120.0f, 120.0f).get()));
    EXPECT_TRUE(keepsake->isPointerInside());
    EXPECT_TRUE(attic->handCursor().isActive());
    EXPECT_FALSE(keepsake->onMouseMove(pointerAt(130.0f, 125.0f).get()));
    EXPECT_TRUE(attic->handCursor().isActive());
    EXPECT_FALSE(keepsake->onMouseMove(pointerAt(300.0f, 300.0f).get()));
    EXPECT_FALSE(keepsake->isPointerInside());
    EXPECT_FALSE(attic->handCursor().isActive());

    // A keepsake without a slot (the scrapbook's) never reaches the attic.
    Kb2::SmartPtr<Keepsake> loose(new Keepsake(100.0f, 100.0f, nullptr));
    loose->setSize(50.0f, 50.0f);
    loose->setShown(true);
    EXPECT_FALSE(loose->onMouseMove(pointerAt(110.0f, 110.0f).get()));
    EXPECT_TRUE(loose->isPointerInside());
    EXPECT_FALSE(attic->handCursor().isActive());
}

TEST_F(AtticCommandsTest, AContainerIsHitByItsOutlineAndWithAThresholdByItsPicture)
{
    Kb2::SmartPtr<KeepsakeContainer> none(new KeepsakeContainer(0, "missing", 10.0f, 10.0f));
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(0, none->index());
    EXPECT_FALSE(none->isInside(10.0f, 10.0f)) << "no outline polygon";

    Kb2::SmartPtr<KeepsakeContainer> box(new KeepsakeContainer(0.0f, 0.0f, nullptr));
    box->setSize(40.0f, 20.0f);
    box->setThreshold(-1.0f);
    EXPECT_TRUE(box->isInside(5.0f, 5.0f));
    EXPECT_FALSE(box->isInside(45.0f, 5.0f));
    // With a threshold the picture's mask decides: without a picture there
    // is nothing solid to hit.
    box->setThreshold(0.5f);
    EXPECT_FALSE(box->isInside(5.0f, 5.0f));
}

} // namespace
