// The round launcher, the title card it fills and the story vignettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneTransitionAlpha.h"
#include "game/DialogMedium.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/AtticTestSupport.h"

namespace {

using Kb2::UTF8String;

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Takes the texts of the keys from the game's own text file into the texts.
void useGameTexts(const char* file, const std::vector<const char*>& keys)
{
    Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->loadFile(std::string(KB2_SOURCE_DIR) + "/data/properties/" + file)) << file;
    for (const char* key : keys) {
        const std::string text = Kb2::asString(store->getValue(key));
        EXPECT_FALSE(text.empty()) << key;
        Kb2::BasicProperties::getInstance()->texts()[key] = text;
    }
}

class AtticLauncherTest : public AtticTest::Fixture {
protected:
    void SetUp() override
    {
        AtticTest::Fixture::SetUp();
        // A player in the middle of the story: no brand-new reset.
        player->m_RoundScore[0][0] = 12;
        player->m_OpenedContainer[0] = true;
        player->m_CurrentContainer = 1;
    }
    Kb2::SceneManager* manager() const { return Kb2::SceneManager::getInstance(); }
    SceneTransitionTitle* card() const
    {
        Kb2::Scene* transition = manager()->transition();
        return transition && transition->isKindOf(SceneTransitionTitle::classInfo())
                   ? static_cast<SceneTransitionTitle*>(transition)
                   : nullptr;
    }
};

TEST_F(AtticLauncherTest, ALaunchMakesTheRoundSceneQueuesItsSectionsAndUnloadsTheOtherLocations)
{
    ASSERT_NE(nullptr, enterAttic());
    resources->clearLogs();
    SceneAttic::launchRound(UTF8String("BOO"), 0, 3);

    ASSERT_NE(nullptr, manager()->findScene("BOO"));
    EXPECT_EQ(manager()->findScene("BOO"), manager()->nextScene());
    EXPECT_EQ((std::vector<std::string>{"BOO:3:0"}), AtticTest::RoundScene::starts());
    const std::vector<std::string> queued = resources->queued();
    EXPECT_TRUE(contains(queued, "scenegame"));
    EXPECT_TRUE(contains(queued, "BOO"));
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(contains(resources->unloaded, locationSectionName(i))) << locationSectionName(i);
    EXPECT_TRUE(contains(resources->unloaded, "LEM_ani"));
    EXPECT_FALSE(contains(resources->unloaded, "BOO"));
    EXPECT_TRUE(contains(resources->unloaded, "dialogscrapbook"));
    ASSERT_NE(nullptr, card());
    EXPECT_EQ("Bonus!", card()->title().bytes());
    EXPECT_EQ("Build pairs", card()->secondText().bytes());
    EXPECT_EQ(nullptr, card()->picture()) << "a bonus round's card has no picture";
}

TEST_F(AtticLauncherTest, AStoryRoundFromTheAtticShowsItsKeepsakeAndTitlesOnTheCard)
{
    ASSERT_NE(nullptr, enterAttic());
    struct Case {
        const char* code;
        int round;
        const char* title;
        const char* story;
    };
    for (const Case& c : {Case{"LEM", 3, "Place 1 ~ Third round", "Lemons again"},
                          Case{"ICE", 1, "Place 3 ~ ", ""}}) {
        g_CurrentContainerCode = UTF8String(c.code);
        g_RoundToPlay = c.round;
        resources->clearLogs();
        SceneAttic::launchRound(UTF8String(c.code), c.round, 5);
        ASSERT_NE(nullptr, card()) << c.code;
        EXPECT_EQ(c.title, card()->title().bytes());
        EXPECT_EQ(c.story, card()->secondText().bytes());
        EXPECT_NE(nullptr, card()->picture()) << "the keepsake's picture";
        // The launched location's own sections are never unloaded.
        EXPECT_FALSE(contains(resources->unloaded, locationSectionName(containerCodeIndex(c.code))));
    }
}

TEST_F(AtticLauncherTest, BlitzAndRoundSceneLaunchesAndUnknownCodes)
{
    // Not from the attic: the plain transition for a story round.
    Kb2::Scene* round = manager()->addScene("LEM", "");
    manager()->setNextScene(round);
    manager()->tick(16);
    manager()->tick(16);
    SceneAttic::launchRound(UTF8String("LEM"), 3, 5);
    ASSERT_NE(nullptr, manager()->transition());
    EXPECT_TRUE(manager()->transition()->isKindOf(Kb2::SceneTransitionAlpha::classInfo()));

    // Blitz at a bonus location: no location name before the separator.
    SceneAttic::launchRound(UTF8String("COR"), 0, 0);
    ASSERT_NE(nullptr, card());
    EXPECT_EQ(" ~ Blitz", card()->title().bytes());
    EXPECT_EQ("Be quick", card()->secondText().bytes());
    SceneAttic::launchRound(UTF8String("LEM"), 0, 0);
    EXPECT_EQ("Place 1 ~ Blitz", card()->title().bytes());

    // A code in the wrong case matches nothing: nothing at all happens.
    const int scenes = manager()->scenes().size();
    Kb2::Scene* next = manager()->nextScene();
    resources->clearLogs();
    AtticTest::RoundScene::starts().clear();
    SceneAttic::launchRound(UTF8String("lem"), 1, 5);
    EXPECT_EQ(scenes, manager()->scenes().size());
    EXPECT_EQ(next, manager()->nextScene());
    EXPECT_TRUE(resources->queued().empty());
    EXPECT_TRUE(resources->unloaded.empty());
    EXPECT_TRUE(AtticTest::RoundScene::starts().empty());
}

TEST_F(AtticLauncherTest, TheTitleCardWaitsForAClickAndPromptsAfterThreeSeconds)
{
    // A click while the card fades in (the second of the double click that
    // launched the round) is taken and does nothing; one once the card has
    // faded in ends it at the next frame, before the prompt.
    manager()->setTransition("TRANSITION_TITLE");
    SceneTransitionTitle* clicked = card();
    ASSERT_NE(nullptr, clicked);
    clicked->activate();
    EXPECT_EQ(nullptr, clicked->pictureCopy()) << "no picture, no copy";
    ASSERT_NE(nullptr, clicked->clickLabel());
    EXPECT_FALSE(clicked->clickLabel()->isVisible());
    EXPECT_FLOAT_EQ(0.6f, clicked->clickLabel()->scaleX());
    EXPECT_TRUE(clicked->onMouseDown(nullptr)) << "any press is taken";
    clicked->update(40);
    clicked->onShown();
    clicked->update(40);
    EXPECT_EQ(SceneTransitionTitle::SHOWING, clicked->cardState()) << "the click while it came in is forgotten";
    EXPECT_TRUE(clicked->onMouseDown(nullptr));
    clicked->update(40);
    EXPECT_EQ(SceneTransitionTitle::FINISHING, clicked->cardState());
    EXPECT_FALSE(clicked->clickLabel()->isVisible()) << "it ended before the prompt";

    // Without a click the prompt comes 3000 ms after the card has shown.
    manager()->setTransition("TRANSITION_TITLE");
    SceneTransitionTitle* waiting = card();
    ASSERT_NE(nullptr, waiting);
    waiting->setPicture(new Kb2::Sprite(0.0f, 0.0f, nullptr));
    waiting->activate();
    EXPECT_NE(nullptr, waiting->pictureCopy());
    waiting->onShown();
    int elapsed = 0;
    while (!waiting->clickLabel()->isVisible() && elapsed < 10000) {
        waiting->update(40);
        elapsed += 40;
    }
    EXPECT_EQ(3000, elapsed);
    EXPECT_TRUE(waiting->clickCursor().isActive());
    EXPECT_EQ(SceneTransitionTitle::SHOWING, waiting->cardState());
    // The contents were faded in once.
    EXPECT_EQ(1, waiting->panel()->modifiers().size());
}

// Everything on the card is held by its centre: the picture, the two texts
// (one line and two) and the ornament have their middles on the card's
// middle line at their heights, and the prompt, once shrunk to 60 %, still
// has its middle at its height.
TEST_F(AtticLauncherTest, TheTitleCardHoldsItsContentsByTheirCentres)
{
    manager()->setTransition("TRANSITION_TITLE");
    SceneTransitionTitle* shown = card();
    ASSERT_NE(nullptr, shown);
    // The card takes the game window's size (the tests have none).
    shown->setSize(800.0f, 600.0f);
    shown->setPicture(new Kb2::Sprite(0.0f, 0.0f, 60.0f, 40.0f));
    shown->setTitle(UTF8String("Lemonade Stand"));
    shown->setSecondText(UTF8String("A cool drink\\nfor the first customers"));
    Kb2::BasicProperties::getInstance()->texts()["CLICK_TO_CONTINUE"] = "Click to continue";
    shown->activate();
    shown->ornament()->setSize(120.0f, 20.0f);
    Kb2::SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    const float middle = 400.0f;
    const struct {
        Kb2::Sprite* node;
        float y;
        float height;
    } cases[] = {{shown->pictureCopy(), 105.0f, 40.0f}, {shown->titleLabel(), 180.0f, 12.0f},
                 {shown->secondLabel(), 300.0f, 28.0f}, {shown->ornament(), 400.0f, 20.0f},
                 {shown->clickLabel(), 550.0f, 12.0f * 0.6f}};
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.node);
        SCOPED_TRACE(c.y);
        EXPECT_EQ(shown->panel(), c.node->parent());
        EXPECT_EQ(4, c.node->anchorPoint().kind);
        if (Kb2::Label* label = dynamic_cast<Kb2::Label*>(c.node)) {
            label->setFont(font.get());
            label->updateLayout();
        }
        const Kb2::GameNode::Bounds box = c.node->bounds(Kb2::Matrix3x3());
        EXPECT_NEAR(middle, (box.minX + box.maxX) / 2.0f, 0.5f);
        EXPECT_NEAR(c.y, (box.minY + box.maxY) / 2.0f, 0.5f);
        EXPECT_NEAR(c.height, box.maxY - box.minY, 0.5f);
    }
}

TEST_F(AtticLauncherTest, TheTitleCardWaitsForTheLaunchedLocationsPictures)
{
    // The location's pictures are the section named by its code, the name
    // the round's scene description and its exit use: the card ends on a
    // click only once that section (and the shared round section) is in.
    ASSERT_NE(nullptr, enterAttic());
    resources->setActive(true);
    resources->clearLogs();
    SceneAttic::launchRound(UTF8String("LEM"), 1, 5);
    const std::vector<std::string> queued = resources->queued();
    EXPECT_TRUE(contains(queued, "LEM"));
    EXPECT_TRUE(contains(queued, "scenegame"));
    SceneTransitionTitle* shown = card();
    ASSERT_NE(nullptr, shown);
    shown->activate();
    shown->onShown();
    EXPECT_TRUE(shown->onMouseDown(nullptr));
    for (const std::string& name : queued) {
        if (name != "LEM") {
            ASSERT_NE(nullptr, resources->getResource("pending", name)) << name;
        }
    }
    for (int ms = 0; ms < 6000; ms += 40)
        shown->update(40);
    EXPECT_EQ(SceneTransitionTitle::SHOWING, shown->cardState()) << "the location's pictures are still loading";
    EXPECT_FALSE(shown->clickLabel()->isVisible());
    resources->getResource("pending", "LEM");
    shown->update(40);
    EXPECT_EQ(SceneTransitionTitle::FINISHING, shown->cardState());
}

TEST_F(AtticLauncherTest, TheOpeningVignettesLeadToTheAttic)
{
    *player = Vellumore5Player(UTF8String("Tamsin"));
    AtticTest::RecordingScripts scripts;
    Kb2::Scene* scene = manager()->addScene("SCENE_VIGNETTE", "");
    manager()->setNextScene(scene);
    manager()->tick(16);
    SceneVignette* vignette = static_cast<SceneVignette*>(scene);
    ASSERT_NE(nullptr, vignette->continueButton());
    EXPECT_NE(nullptr, vignette->picture());
    EXPECT_EQ(1, g_VignetteStage);
    EXPECT_TRUE(scripts.callsOf("fadeInVignette").empty()) << "the first picture shows at once";
    EXPECT_TRUE(contains(resources->queued(), "sceneattic"));

    const char* commands[] = {"Show_Opening_Vignette_2", "Show_Opening_Vignette_3", "Show_Attic"};
    const int stages[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i], vignette->continueButton()->command());
        EXPECT_EQ(stages[i], g_VignetteStage);
        if (i < 2)
            click(vignette->continueButton());
    }
    EXPECT_EQ(2u, scripts.callsOf("fadeInVignette").size());
    click(vignette->continueButton());
    ASSERT_NE(nullptr, manager()->nextScene());
    EXPECT_EQ("SCENE_ATTIC", manager()->nextScene()->name());
}

TEST_F(AtticLauncherTest, TheClosingVignettesStartTheFinalBonusRoundAndEndWithTheReplayQuestion)
{
    player->setBonusRoundCompleted(15, true);
    g_VignetteStage = 4;
    ASSERT_FALSE(player->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED));
    Kb2::Scene* scene = manager()->addScene("SCENE_VIGNETTE", "");
    manager()->setNextScene(scene);
    manager()->tick(16);
    SceneVignette* vignette = static_cast<SceneVignette*>(scene);
    ASSERT_NE(nullptr, vignette->continueButton());
    EXPECT_EQ("ClosingVignette_2", vignette->continueButton()->command());
    click(vignette->continueButton());
    EXPECT_EQ((std::vector<std::string>{"BOO:4:0"}), AtticTest::RoundScene::starts());

    // Back from the last bonus round, with the game's own texts for the
    // question.
    useGameTexts("gamedialogs_texts.xml", {"DLG_MENU_MAINMENU", "DLG_MENU_ATTIC"});
    useGameTexts("attic_texts.xml", {"ENDOFENTIREGAME_REPLAYDIALOGTEXT", SceneVignette::REPLAY_DIALOG});
    player->setBonusRoundCompleted(16, true);
    g_VignetteStage = 5;
    Kb2::Scene* again = manager()->addScene("SCENE_VIGNETTE", "V2");
    static_cast<SceneVignette*>(again)->setUp();
    SceneVignette* closing = static_cast<SceneVignette*>(again);
    const char* commands[] = {"ClosingVignette_3", "ClosingVignette_4", "ClosingVignette_5"};
    for (const char* command : commands) {
        ASSERT_EQ(command, closing->continueButton()->command());
        click(closing->continueButton());
    }
    EXPECT_EQ(9, g_VignetteStage);
    // Reaching the question completes the story.
    EXPECT_TRUE(player->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED));
    ASSERT_NE(nullptr, scene);
    DialogMedium* question = static_cast<DialogMedium*>(scene->findDialog("REPLAY DIALOG"));
    Kb2::Scene* shown = manager()->currentScene();
    if (!question && shown)
        question = static_cast<DialogMedium*>(shown->findDialog("REPLAY DIALOG"));
    ASSERT_NE(nullptr, question);
    EXPECT_FALSE(question->isSingleButton());
    // Found by its name, it shows the title the texts give that name.
    ASSERT_NE(nullptr, question->header());
    const std::string title = Kb2::BasicProperties::getInstance()->getText("REPLAY DIALOG");
    EXPECT_EQ(title, question->header()->text().bytes());
    EXPECT_NE("REPLAY DIALOG", question->header()->text().bytes());
    // It thanks the player and says what is left.
    ASSERT_NE(nullptr, question->message());
    const std::string message = question->message()->text().bytes();
    EXPECT_EQ(0u, message.find("Thank you for playing")) << message;
    for (const char* left : {"scrapbook", "Blitz Mode", "Trophy Room"})
        EXPECT_NE(std::string::npos, message.find(left)) << left;
    // Its answers' pictures say where they lead: the description's captions
    // stay empty and where the description puts them.
    for (Kb2::Button* answer : {question->leftButton(), question->rightButton()}) {
        ASSERT_NE(nullptr, answer);
        EXPECT_TRUE(answer->isVisible());
        EXPECT_TRUE(answer->isEnabled());
        Kb2::Label* caption = dynamic_cast<Kb2::Label*>(answer->findChild("caption", true));
        ASSERT_NE(nullptr, caption);
        EXPECT_EQ("", caption->text().bytes());
        EXPECT_EQ(90.0f, caption->x());
        EXPECT_EQ(13.0f, caption->y());
    }

    // Texts without that title: the name is all there is to show.
    Kb2::BasicProperties::getInstance()->texts().erase("REPLAY DIALOG");
    closing->showReplayDialog();
    Kb2::Scene* shownNow = manager()->currentScene();
    DialogMedium* untitled = static_cast<DialogMedium*>(scene->findDialog("REPLAY DIALOG"));
    if (!untitled && shownNow)
        untitled = static_cast<DialogMedium*>(shownNow->findDialog("REPLAY DIALOG"));
    ASSERT_NE(nullptr, untitled);
    ASSERT_NE(nullptr, untitled->header());
    EXPECT_EQ("REPLAY DIALOG", untitled->header()->text().bytes());

    // "GO_TO_MAINMENU" makes a menu scene when the list holds none, else
    // takes the one listed; "GO_TO_ATTIC" makes a new attic. Each queues
    // its target's own section.
    ASSERT_EQ(nullptr, manager()->findScene("SCENE_SELECTION"));
    resources->clearLogs();
    closing->onCommand("GO_TO_MAINMENU", nullptr);
    ASSERT_NE(nullptr, manager()->nextScene());
    EXPECT_EQ("SCENE_SELECTION", manager()->nextScene()->name());
    Kb2::Scene* menu = manager()->findScene("SCENE_SELECTION");
    EXPECT_EQ(menu, manager()->nextScene());
    closing->onCommand("GO_TO_MAINMENU", nullptr);
    EXPECT_EQ(menu, manager()->nextScene()) << "no second menu";
    EXPECT_TRUE(contains(resources->queued(), "sceneselection"));
    EXPECT_FALSE(contains(resources->queued(), "scenevignette"));
    closing->onCommand("GO_TO_ATTIC", nullptr);
    ASSERT_NE(nullptr, manager()->nextScene());
    EXPECT_EQ("SCENE_ATTIC", manager()->nextScene()->name());
    EXPECT_TRUE(contains(resources->queued(), "sceneattic"));
}

TEST_F(AtticLauncherTest, AClosingLeftHalfwayGoesOnFromTheSavedFlags)
{
    // The stage lives only for a run: entered at stage 0 (a new run), the
    // vignettes go on from the player's saved flags; a finished story shows
    // nothing more.
    const struct {
        std::vector<int> flags;
        const char* command; // the continue button's, or "" for none
    } cases[] = {
        {{15}, "ClosingVignette_2"},
        {{15, 16}, "ClosingVignette_3"},
        {{15, 16, Vellumore5Player::STORY_COMPLETED}, ""},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        player->setDefaults();
        player->m_RoundScore[0][0] = 15;
        for (int flag : c.flags)
            player->setBonusRoundCompleted(flag, true);
        g_VignetteStage = VIGNETTE_NONE;
        SceneVignette* vignette =
            static_cast<SceneVignette*>(manager()->addScene("SCENE_VIGNETTE", "V" + std::to_string(++made)));
        ASSERT_NE(nullptr, vignette);
        vignette->setUp();
        if (*c.command) {
            ASSERT_NE(nullptr, vignette->continueButton());
            EXPECT_EQ(c.command, vignette->continueButton()->command());
            EXPECT_NE(nullptr, vignette->picture());
        } else {
            EXPECT_EQ(nullptr, vignette->continueButton());
        }
        manager()->removeScene(vignette);
    }
}

} // namespace
