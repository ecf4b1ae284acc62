// The blitz menu's windows, its commands and tutorial, the best-time tables
// of the locations, and the best-times scene's local rows and online rows
// (from the stand-in score service on 127.0.0.1).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/GameSettings.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/OnlineHighscoreInfo.h"
#include "engine/app/OnlineHighscoreRange.h"
#include "engine/app/PlayerManager.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/FontBitmap.h"
#include "engine/media/FontLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/Switch.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/SceneBlitzMenu.h"
#include "game/hub/SceneBlitzTimes.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/GameDialogSupport.h"
#include "tests/support/PngPictures.h"
#include "tests/support/ScoreServer.h"
#include "tests/support/TempFolder.h"

namespace {

using Kb2::SmartPtr;

const char* const kScenes = R"(
    <SceneBlitzMenu id="SCENE_BLITZ">
        <Vector id="scenecomponents">
            <Sprite id="b" name="DlgBackLarge"/>
            <Button id="m" name="BACK" command="BLITZ_MENU"/>
            <Button id="h" name="TIMES" command="BLITZ_HISCORES"/>
        </Vector>
    </SceneBlitzMenu>
    <SceneBlitzTimes id="SCENE_BLITZ_TIMES">
        <Vector id="scenecomponents">
            <Switch id="l" name="BUTTON_LOCAL" groupid="5"/>
            <Switch id="g" name="BUTTON_GLOBAL" groupid="5"/>
            <Button id="u" name="ScrollUp"/>
            <Button id="d" name="ScrollDown"/>
            <Sprite id="i" name="hiscores_window_icon"/>
            <Sprite id="t" name="global_local_title" x="436" y="104" width="312" height="392"/>
            <Label id="b" name="ICON_BEST_TIME_LABEL"/>
            <Button id="k" name="BACK" command="BUTTON_BACKBLITZ"/>
        </Vector>
    </SceneBlitzTimes>
    <Scene id="SCENE_SELECTION"/>
    <Scene id="REC"/>
    <Scene id="CUB"/>)";

const char* const kDialogs = R"(
    <DialogMedium id="DIALOG_MEDIUM">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"/></Vector></GameNode>
        </Vector>
    </DialogMedium>)";

class GameBlitzTest : public GameDialogTest::Fixture {
protected:
    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(SceneBlitzMenu::TYPE_NAME, &SceneBlitzMenu::create);
        factory->registerType(SceneBlitzTimes::TYPE_NAME, &SceneBlitzTimes::create);
        factory->registerType("Switch", &Kb2::Switch::create);
        addDescriptions(data->scenes(), kScenes);
        addDialogs(kDialogs);
        addDialogs(GameDialogTest::kShareQuestionDialog);
        Kb2::BasicProperties* properties = Kb2::BasicProperties::getInstance();
        properties->texts()["BLITZ_MENU_TUTORIAL_HEADER"] = "Blitz!";
        properties->texts()["BLITZ_MENU_TUTORIAL_BODY"] = "Beat the clock.";
        properties->texts()["ONLINE_UPDATING"] = "Updating...";
        properties->texts()["ONLINE_ERROR"] = "No connection";
        properties->texts()["GAME_HIGHSCORE_NAME"] = "Vellumore5";
        players = Kb2::PlayerManager::create("1");
        player = new Vellumore5Player(Kb2::UTF8String("Ann"));
        players->addPlayer(player);
        scores = Kb2::HighScoreManager::create("1");
    }
    void TearDown() override
    {
        Kb2::SceneManager::releaseInstance();
        Kb2::HighScoreManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
        Kb2::SettingsManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    void addDescriptions(Kb2::PropertyNode* collection, const std::string& xml)
    {
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse("<root>" + xml + "</root>"));
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            collection->setProperty(child->clone());
    }

    // The settings with online scores on or off and sharing as given.
    void useSettings(bool online, bool share)
    {
        Vellumore5GameSettings* settings = new Vellumore5GameSettings();
        SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("settings", "Node"));
        node->setProperty(new Kb2::PropertyValue("onlinescores", "Boolean", online ? "true" : "false"));
        settings->load(node.get());
        Kb2::SettingsManager::create(settings);
        // After the manager's own load from the registry.
        settings->load(node.get());
        settings->setShareOnline(share);
    }

    // Enters the scene of the description and shows it.
    template <class T>
    T* enter(const char* name)
    {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        Kb2::Scene* next = manager->addScene(name, "");
        manager->setNextScene(next);
        manager->tick(16);
        manager->tick(16);
        return dynamic_cast<T*>(manager->currentScene());
    }

    // Frames of the tree and the score manager's queue, until the scene has
    // no request pending (at most about ten seconds).
    void waitForReply(SceneBlitzTimes* times)
    {
        for (int i = 0; i < 2000 && times->pendingRange(); ++i) {
            scores->tick(16);
            frames(1);
            ::usleep(5000);
        }
    }

    static std::string textOf(Kb2::Label* label) { return label ? label->text().bytes() : "<none>"; }

    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
    Kb2::HighScoreManager* scores = nullptr;
};

TEST_F(GameBlitzTest, WindowsFollowTheRoundScoresAndBestTimes)
{
    // Window 1 (location 2): a score in round 2 only. Window 2 (location 3):
    // round 5 only. Window 3 (location 11): every round, medals of each kind.
    player->m_RoundScore[1][1] = 12;
    player->m_RoundScore[2][4] = 9;
    const int32_t scoresOf11[5] = {10, 12, 13, 15, 9};
    for (int r = 0; r < 5; ++r)
        player->m_RoundScore[10][r] = scoresOf11[r];
    player->m_BlitzTimes[2] = 83000;
    player->m_BlitzTimes[1] = 5000;

    SceneBlitzMenu* menu = enter<SceneBlitzMenu>("SCENE_BLITZ");
    ASSERT_NE(nullptr, menu);

    const struct {
        int window;
        bool buttonVisible, buttonEnabled, lockVisible, labelVisible;
        int iconFrame, plateFrame;
        const char* time;
        int medals[5];
    } cases[] = {
        {0, true, true, false, true, 0, 1, "--:--", {0, 0, 0, 0, 0}},
        {1, true, false, true, false, 1, 0, "--:--", {0, 1, 0, 0, 0}},
        {2, true, true, false, true, 2, 1, "1:23", {0, 0, 0, 0, 0}},
        {3, true, true, false, true, 10, 1, "--:--", {1, 1, 2, 3, 0}},
        {4, false, false, true, false, 12, 0, "--:--", {0, 0, 0, 0, 0}},
        {11, false, false, true, false, 12, 0, "--:--", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window));
        EXPECT_EQ(c.buttonVisible, menu->levelButton(c.window)->isVisible());
        EXPECT_EQ(c.buttonEnabled, menu->levelButton(c.window)->isEnabled());
        EXPECT_EQ(c.lockVisible, menu->lock(c.window)->isVisible());
        EXPECT_EQ(c.labelVisible, menu->bestTimeLabel(c.window)->isVisible());
        EXPECT_EQ(c.iconFrame, menu->icon(c.window)->currentFrame());
        EXPECT_EQ(c.plateFrame, menu->bestTimePlate(c.window)->currentFrame());
        if (c.labelVisible) {
            EXPECT_EQ(c.time, textOf(menu->bestTimeLabel(c.window)));
        }
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(c.medals[r], menu->star(c.window, r)->currentFrame()) << "round " << r + 1;
        EXPECT_FLOAT_EQ(62.0f + 170.0f * (c.window % 4), menu->window(c.window)->x());
        EXPECT_FLOAT_EQ(103.0f + 140.0f * (c.window / 4), menu->window(c.window)->y());
        EXPECT_EQ("START_BLITZ_" + std::to_string(BlitzLevelOrder[c.window]),
                  menu->levelButton(c.window)->command());
    }
    // The windows lie just above the background, the last made first.
    Kb2::GameNode* back = menu->findChild("DlgBackLarge", true);
    EXPECT_EQ(menu->window(11), back->nextSibling());
    EXPECT_EQ(menu->window(0), menu->window(1)->nextSibling());

    const struct {
        int32_t score, medal;
    } medals[] = {{0, 0}, {9, 0}, {10, 1}, {12, 1}, {13, 2}, {14, 2}, {15, 3}, {40, 3}, {-3, 0}};
    for (const auto& m : medals)
        EXPECT_EQ(m.medal, SceneBlitzMenu::medal(m.score)) << m.score;
}

// A window's best time stands at one place whatever its length: from x 86,
// y 5 of its window, its lines ended there (alignment 2), at half height and
// full width; never moved or narrowed to its text.
TEST_F(GameBlitzTest, TheBestTimeStandsAtItsPlaceWhateverItsLength)
{
    SceneBlitzMenu* menu = enter<SceneBlitzMenu>("SCENE_BLITZ");
    ASSERT_NE(nullptr, menu);
    SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    Kb2::Label* label = menu->bestTimeLabel(0);
    const struct {
        int32_t best;
        const char* text;
    } cases[] = {
        {Vellumore5Player::NO_TIME, "--:--"}, {5000, "0:05"}, {151000, "2:31"}, {36005000, "10:0:05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        player->m_BlitzTimes[0] = c.best;
        label->setFont(font.get());
        menu->refresh();
        ASSERT_EQ(c.text, textOf(label));
        label->updateLayout();
        EXPECT_EQ(menu->window(0), label->parent());
        EXPECT_FLOAT_EQ(86.0f, label->x());
        EXPECT_FLOAT_EQ(5.0f, label->y());
        EXPECT_EQ(0, label->anchorPoint().kind);
        EXPECT_EQ(Kb2::Label::ALIGN_RIGHT, label->alignment());
        EXPECT_FLOAT_EQ(1.0f, label->scaleX());
        EXPECT_FLOAT_EQ(0.5f, label->scaleY());
    }
}

// The game's own best-time font, its glyphs and the padding of its outline
// layer, without the layers' pictures.
SmartPtr<Kb2::FontBitmap> bestTimeFont()
{
    std::ifstream in(KB2_SOURCE_DIR "/data/fonts/blitztime30.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse(text));
    SmartPtr<Kb2::FontBitmap> font(new Kb2::FontBitmap(store->getNode("font")));
    if (const Kb2::PropertyVector* layers = store->getVector("layers")) {
        for (const SmartPtr<Kb2::AbstractProperty>& element : layers->getElements()) {
            const Kb2::PropertyNode* node = dynamic_cast<const Kb2::PropertyNode*>(element.get());
            SmartPtr<Kb2::FontLayer> layer(new Kb2::FontLayer());
            layer->padding = node ? Kb2::asFloat(node->getProperty("padding")) : 0.0f;
            font->addLayer(layer.get());
        }
    }
    return font;
}

// Every time the game keeps fits on its window's plate, the longest too:
// a player's best time is kept up to 2147483646 ms, 596 hours and more.
// Laid out in the game's font from x 86 of the window, its ink (the outline
// around the glyphs included) lies within x 66 to 148, where the open plate
// is solid (below); so it never reaches the window's frame or the next
// window.
TEST_F(GameBlitzTest, EveryKeptTimeFitsOnItsPlate)
{
    SceneBlitzMenu* menu = enter<SceneBlitzMenu>("SCENE_BLITZ");
    ASSERT_NE(nullptr, menu);
    SmartPtr<Kb2::FontBitmap> font = bestTimeFont();
    ASSERT_GT(font->getPadding(), 0.0f) << "the outline layer";
    Kb2::Label* label = menu->bestTimeLabel(0);
    const struct {
        int32_t best;
        const char* text;
    } cases[] = {{Vellumore5Player::NO_TIME - 1, "596:31:23"},
                 {359999000, "99:59:59"},
                 {3599000, "59:59"},
                 {600000, "10:00"},
                 {Vellumore5Player::NO_TIME, "--:--"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        player->m_BlitzTimes[0] = c.best;
        label->setFont(font.get());
        menu->refresh();
        ASSERT_EQ(c.text, textOf(label));
        label->updateLayout();
        const Kb2::Label::TextRect rect = label->textRect();
        const float inkLeft = label->x() + rect.x;
        // The laid-out text has the outline's padding on either side.
        const float inkRight = inkLeft + rect.width;
        EXPECT_GE(inkLeft, 66.0f) << "from the plate's solid part";
        EXPECT_LE(inkRight, 148.0f) << "to the plate's solid part";
    }
    // "No time yet" stands where a time's figures would, as wide as a time
    // of minutes and seconds, no wider: its dashes are as wide as the
    // figures (a narrowed dash, squeezed in height too, is a smudge; a
    // whole one makes the placeholder half again as wide as a time).
    // Laid out, it is no wider than any such time, and narrower than none
    // by more than the free pixel before a figure's ink.
    const auto width = [&](const char* text) { return font->measure(Kb2::UTF8String(text), 0.0f, 0, 0, -1); };
    for (char figure = '0'; figure <= '9'; ++figure)
        EXPECT_FLOAT_EQ(font->glyphFor(figure).width, font->glyphFor('-').width) << figure;
    for (const char* time : {"00:00", "12:34", "11:11", "59:59", "47:08"}) {
        EXPECT_LE(width("--:--"), width(time)) << time;
        EXPECT_GE(width("--:--") + 2.0f, width(time)) << time;
    }
}

// The open plate (frame 1 of the picture at 20, 5 in its window) lies under
// every time the game keeps, drawn in the game's font from x 86 and y 5 at
// half height: its ink, outline included, takes the window's rows 6 to 18
// within x 66 to 148 (above), the plate's rows 1 to 13 within 46 to 128.
TEST(BlitzMenuDataTest, TheOpenPlateLiesUnderTheTime)
{
    std::vector<uint32_t> plate;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/blitz/blitz_window_besttime.png", plate, width, height));
    const int frame = width / 2;
    int bare = 0;
    for (int y = 1; y <= 13; ++y)
        for (int x = 46; x <= 128; ++x)
            bare += (plate[static_cast<size_t>(y) * width + frame + x] >> 24) >= 250 ? 0 : 1;
    EXPECT_EQ(0, bare) << "pixels under the time that the plate leaves bare";
    EXPECT_LE(20 + frame, 156) << "the plate ends inside the window's frame";
}

// A locked window's lock stands over its icon at the same place: the
// lock's picture is opaque wherever any frame of the icon picture shows.
TEST(BlitzMenuDataTest, TheLockHidesTheIconUnderIt)
{
    std::vector<uint32_t> icons, lock;
    int iconsWidth = 0, iconHeight = 0, lockWidth = 0, lockHeight = 0;
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/blitz/blitz_window_icon.png", icons, iconsWidth, iconHeight));
    ASSERT_TRUE(PngTest::readPng(KB2_SOURCE_DIR "/data/blitz/blitz_window_lock.png", lock, lockWidth, lockHeight));
    const int frames = 13;
    const int iconWidth = iconsWidth / frames;
    for (int frame = 0; frame < frames; ++frame) {
        int showing = 0;
        for (int y = 0; y < iconHeight; ++y)
            for (int x = 0; x < iconWidth; ++x) {
                if ((icons[static_cast<size_t>(y) * iconsWidth + frame * iconWidth + x] >> 24) <= 8)
                    continue;
                const bool covered = x < lockWidth && y < lockHeight &&
                                     (lock[static_cast<size_t>(y) * lockWidth + x] >> 24) >= 250;
                showing += covered ? 0 : 1;
            }
        EXPECT_EQ(0, showing) << "pixels of icon frame " << frame << " show beside the lock";
    }
}

TEST_F(GameBlitzTest, TheTutorialShowsOncePerPlayerAndCommandsLeadOn)
{
    SceneBlitzMenu* menu = enter<SceneBlitzMenu>("SCENE_BLITZ");
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(player->seenTutorial(SceneBlitzMenu::TUTORIAL_FLAG));
    // The message dialog is named by its header.
    ASSERT_NE(nullptr, menu->findDialog("Blitz!"));

    // A second visit of the same player: no tutorial.
    menu->onCommand("BLITZ_MENU", nullptr);
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    manager->tick(16);
    manager->tick(16);
    EXPECT_EQ("SCENE_SELECTION", manager->currentScene()->name());
    // The menu took itself out of the list when it was left.
    EXPECT_EQ(nullptr, manager->findScene("SCENE_BLITZ"));
    menu = enter<SceneBlitzMenu>("SCENE_BLITZ");
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(menu->dialogs().empty());

    // The level buttons' commands start blitz rounds of story locations
    // only (the round scene is named by the location's code); the number
    // comes from data.
    menu->onCommand("START_BLITZ_4", nullptr);
    ASSERT_NE(nullptr, manager->nextScene());
    EXPECT_EQ("REC", manager->nextScene()->name());
    for (const char* command : {"START_BLITZ_0", "START_BLITZ_13", "START_BLITZ_-1", "START_BLITZ_x"}) {
        menu->onCommand(command, nullptr);
        EXPECT_EQ("REC", manager->nextScene()->name()) << command;
    }
    menu->onCommand("START_BLITZ_12", nullptr);
    EXPECT_EQ("CUB", manager->nextScene()->name());

    menu->onCommand("BLITZ_HISCORES", nullptr);
    manager->tick(16);
    manager->tick(16);
    EXPECT_NE(nullptr, dynamic_cast<SceneBlitzTimes*>(manager->currentScene()));
}

TEST_F(GameBlitzTest, BestTimeTablesAreNamedByTheFollowingContainerCode)
{
    const struct {
        int location;
        const char* table;
    } cases[] = {{1, "BIK"}, {2, "ICE"}, {11, "CUB"}, {12, "COR"}};
    for (const auto& c : cases) {
        Kb2::HighScoreTable* table = SceneBlitzTimes::tableFor(c.location);
        ASSERT_NE(nullptr, table) << c.location;
        EXPECT_EQ(table, scores->getTables().at(c.table).get());
        EXPECT_EQ(10, table->getMaxEntries());
        EXPECT_EQ(-1, table->getLastScore());
        EXPECT_TRUE(table->getEntries().empty());
        // Asked again, the same table.
        EXPECT_EQ(table, SceneBlitzTimes::tableFor(c.location));
    }
    for (int outside : {0, -1, 13, 16})
        EXPECT_EQ(nullptr, SceneBlitzTimes::tableFor(outside)) << outside;

    // A new time equal to one in the table goes above it.
    Kb2::HighScoreTable* table = SceneBlitzTimes::tableFor(1);
    table->setLastScore(table->addEntry(new Vellumore5ScoreEntry("Old", 60000)));
    table->setLastScore(table->addEntry(new Vellumore5ScoreEntry("New", 60000)));
    EXPECT_EQ(0, table->getLastScore());
    EXPECT_EQ("New", table->getEntries()[0]->getName());
}

TEST_F(GameBlitzTest, LocalRowsShowTheTableAndTheNewTimeBlinks)
{
    useSettings(false, false);
    Kb2::HighScoreTable* table = SceneBlitzTimes::tableFor(3);
    const char* const names[] = {"Ann", "<b>Bea</b> {x}", "Cid"};
    const int32_t times[] = {70000, 61000, 95000};
    for (int i = 0; i < 3; ++i)
        table->setLastScore(table->addEntry(new Vellumore5ScoreEntry(names[i], times[i])));
    player->m_BlitzTimes[2] = 61000;

    const struct {
        bool highlight;
        int32_t highlightLevel;
        int32_t lastScore;
        int blinkingRow;
    } cases[] = {{true, 3, 0, 0}, {true, 3, 2, 2}, {true, 3, -1, -1}, {true, 5, 0, -1}, {false, 3, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.highlightLevel) + " " + std::to_string(c.lastScore));
        table->setLastScore(c.lastScore);
        SmartPtr<SceneBlitzTimes> times(static_cast<SceneBlitzTimes*>(SceneBlitzTimes::create(
            data->scenes()->getProperty("SCENE_BLITZ_TIMES"))));
        times->setLevel(3);
        if (c.highlight)
            times->setHighlight(c.highlightLevel);
        times->setUp();
        // Online scores off: the global switch is hidden, local rows only.
        EXPECT_FALSE(times->globalButton()->isVisible());
        EXPECT_EQ(0, times->global());
        EXPECT_EQ(3, times->localCount());
        EXPECT_EQ("1.", textOf(times->placeLabel(0)));
        EXPECT_EQ("<b>Bea</b> {x}", textOf(times->nameLabel(0)));
        EXPECT_EQ("1:01", textOf(times->timeLabel(0)));
        EXPECT_EQ("3.", textOf(times->placeLabel(2)));
        EXPECT_EQ("Cid", textOf(times->nameLabel(2)));
        EXPECT_EQ("", textOf(times->nameLabel(3)));
        EXPECT_EQ("1:01", textOf(times->bestTimeLabel()));
        EXPECT_FALSE(times->scrollUpButton()->isVisible());
        // The level's own switch is checked and disabled.
        EXPECT_TRUE(times->levelButton(2)->isChecked());
        EXPECT_FALSE(times->levelButton(2)->isEnabled());
        EXPECT_EQ(c.blinkingRow >= 0, times->blink() != nullptr);
        if (c.blinkingRow >= 0) {
            EXPECT_EQ(1u, times->modifiers().size());
            EXPECT_EQ(times->blink(), times->modifiers()[0].get());
        }
        // BUTTON_GLOBAL without online scores changes nothing.
        times->onCommand("BUTTON_GLOBAL", nullptr);
        EXPECT_EQ(0, times->global());
        EXPECT_EQ(nullptr, times->pendingRange());
    }

    // A location without times: an empty table and "--:--".
    SmartPtr<SceneBlitzTimes> empty(
        static_cast<SceneBlitzTimes*>(SceneBlitzTimes::create(data->scenes()->getProperty("SCENE_BLITZ_TIMES"))));
    empty->setUp();
    empty->onCommand("SHOW_BLITZ_TIMES_7", nullptr);
    EXPECT_EQ(7, empty->level());
    EXPECT_EQ("--:--", textOf(empty->bestTimeLabel()));
    EXPECT_EQ("", textOf(empty->nameLabel(0)));
    // Levels outside the story locations from data are refused.
    for (const char* command : {"SHOW_BLITZ_TIMES_0", "SHOW_BLITZ_TIMES_13", "SHOW_BLITZ_TIMES_99999999999"}) {
        empty->onCommand(command, nullptr);
        EXPECT_EQ(7, empty->level()) << command;
    }
}

class GameBlitzOnlineTest : public GameBlitzTest {
protected:
    void SetUp() override
    {
        GameBlitzTest::SetUp();
        ASSERT_GT(server.port(), 0) << "the score server did not start";
        scores->setEntryFactory(&Vellumore5ScoreEntry::createFromNode);
    }
    void serve(const std::string& route)
    {
        Kb2::BasicProperties::getInstance()->texts()["HIGHSCORE_REQUEST_URL"] = server.address(route);
    }
    SmartPtr<SceneBlitzTimes> enterTimes()
    {
        SmartPtr<SceneBlitzTimes> times(
            static_cast<SceneBlitzTimes*>(SceneBlitzTimes::create(data->scenes()->getProperty("SCENE_BLITZ_TIMES"))));
        GameNode::addChild(times.get(), root.get());
        times->setLevel(4);
        times->setUp();
        times->activate();
        return times;
    }
    using GameNode = Kb2::GameNode;
    // How many hanging requests the client has closed so far; with a
    // number to wait for, waits (at most about five seconds) until the
    // server has logged that many.
    size_t closedHangs(size_t awaited = 0) const
    {
        size_t count = 0;
        for (int i = 0; i < 1000; ++i) {
            count = 0;
            for (const std::string& line : server.requests())
                count += line.rfind("closed /hang", 0) == 0 ? 1 : 0;
            if (count >= awaited)
                break;
            ::usleep(5000);
        }
        return count;
    }

    TestSupport::TempFolder folder{"kb2-blitz-"};
    TestSupport::ScoreServer server{folder.path() + "/requests.log"};
};

TEST_F(GameBlitzOnlineTest, GlobalRowsComeFromTheServiceAndScroll)
{
    useSettings(true, true);
    serve("/blitz");
    SmartPtr<SceneBlitzTimes> times = enterTimes();
    // Sharing on: entering waits for the size of the list, and asks for its
    // rows without waiting for them.
    EXPECT_EQ(30, times->onlineCount()) << "known on entry, before any frame";
    EXPECT_EQ(1, times->global());
    ASSERT_NE(nullptr, times->pendingRange());
    EXPECT_TRUE(times->statusLabel()->isVisible());
    EXPECT_EQ("Updating...", textOf(times->statusLabel()));
    waitForReply(times.get());
    EXPECT_FALSE(times->statusLabel()->isVisible()) << textOf(times->statusLabel());
    EXPECT_EQ("1.", textOf(times->placeLabel(0)));
    // Names from the service are shown as sent, markup included.
    EXPECT_EQ("B\xC3\xA9" "a <3 1", textOf(times->nameLabel(1)));
    EXPECT_EQ("0:00", textOf(times->timeLabel(0)));
    EXPECT_EQ("12.", textOf(times->placeLabel(11)));
    EXPECT_TRUE(times->scrollDownButton()->isVisible());
    EXPECT_TRUE(times->scrollDownButton()->isEnabled());
    EXPECT_FALSE(times->scrollUpButton()->isEnabled());

    // 30 entries scroll 0, 10, 20; at 20 a further step stays but asks again.
    const struct {
        const char* command;
        int32_t offset;
        const char* firstPlace;
    } steps[] = {{"ScrollDown", 10, "11."}, {"ScrollDown", 20, "21."}, {"ScrollDown", 20, "21."},
                 {"ScrollUp", 10, "11."},   {"ScrollUp", 0, "1."}};
    for (const auto& step : steps) {
        times->onCommand(step.command, nullptr);
        EXPECT_EQ(step.offset, times->offset()) << step.command;
        ASSERT_NE(nullptr, times->pendingRange());
        waitForReply(times.get());
        EXPECT_EQ(step.firstPlace, textOf(times->placeLabel(0))) << step.command << " " << step.offset;
    }
    times->onCommand("ScrollDown", nullptr);
    times->onCommand("ScrollDown", nullptr);
    waitForReply(times.get());
    // Places 21 to 30: the rows past the list's end stay empty.
    EXPECT_EQ("30.", textOf(times->placeLabel(9)));
    EXPECT_EQ("", textOf(times->placeLabel(10)));
    EXPECT_FALSE(times->scrollDownButton()->isEnabled());

    // Every request asked for location 4's list ("mode").
    for (const std::string& line : server.requests())
        EXPECT_NE(std::string::npos, line.find("\"mode\": \"4\"")) << line;

    times->onCommand("BUTTON_LOCAL", nullptr);
    EXPECT_EQ(0, times->global());
    EXPECT_EQ(nullptr, times->pendingRange());
    EXPECT_EQ("", textOf(times->placeLabel(0)));
}

// A service that fails or never answers: entering waits for the size of the
// list at most for the request's time limit (10 s), then stops the request;
// the rows' request is only polled, the frames go on, and the error shows
// centred on the list's title.
TEST_F(GameBlitzOnlineTest, AFailedOrSlowServiceShowsTheErrorAndTheFramesGoOn)
{
    const struct {
        const char* route;
        uint32_t timeout;
    } cases[] = {{"/error", 10000}, {"/hang", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        Kb2::SettingsManager::releaseInstance();
        useSettings(true, true);
        serve(c.route);
        const size_t closedBefore = closedHangs();
        SmartPtr<SceneBlitzTimes> times = enterTimes();
        // The size's request has ended: failed, no thread left, its
        // connection closed when it was cut off.
        ASSERT_FALSE(scores->getPending().empty());
        const SmartPtr<Kb2::OnlineHighscoreTask> info = scores->getPending().front();
        EXPECT_TRUE(info->isKindOf(Kb2::OnlineHighscoreInfo::classInfo()));
        EXPECT_TRUE(info->isFinished());
        EXPECT_TRUE(info->hasFailed());
        EXPECT_FALSE(info->isRequestRunning());
        if (std::string(c.route) == "/hang") {
            EXPECT_EQ(closedBefore + 1, closedHangs(closedBefore + 1)) << "the waiting request was stopped";
        }
        EXPECT_EQ(0, times->onlineCount());
        ASSERT_NE(nullptr, times->pendingRange());
        times->pendingRange()->setTimeout(c.timeout);
        int framesWhilePending = 0;
        for (int i = 0; i < 2000 && times->pendingRange(); ++i) {
            scores->tick(16);
            frames(1);
            ++framesWhilePending;
            ::usleep(5000);
        }
        EXPECT_GT(framesWhilePending, 1);
        EXPECT_EQ(nullptr, times->pendingRange());
        EXPECT_TRUE(times->statusLabel()->isVisible());
        EXPECT_EQ("No connection", textOf(times->statusLabel()));
        EXPECT_EQ("", textOf(times->nameLabel(0)));
        // Held by its centre on the middle of the title's picture, in a box
        // of the picture's size less 50 and 3.
        Kb2::Sprite* title = dynamic_cast<Kb2::Sprite*>(times->findChild("global_local_title", true));
        ASSERT_NE(nullptr, title);
        Kb2::Label* status = times->statusLabel();
        EXPECT_EQ(4, status->anchorPoint().kind);
        EXPECT_EQ(Kb2::Label::ALIGN_CENTER, status->alignment());
        EXPECT_FLOAT_EQ(436.0f + 156.0f, status->x());
        EXPECT_FLOAT_EQ(104.0f + 196.0f, status->y());
        EXPECT_FLOAT_EQ(262.0f, status->boxWidth());
        EXPECT_FLOAT_EQ(389.0f, status->boxHeight());
        EXPECT_EQ(0, times->onlineCount());
        // The scene leaves without waiting for the queue.
        GameNode::removeFromParent(times.get());
        while (!scores->getPending().empty()) {
            scores->tick(16);
            ::usleep(5000);
        }
    }
}

TEST_F(GameBlitzOnlineTest, SharingIsAskedOnceBeforeTheGlobalList)
{
    useSettings(true, false);
    serve("/blitz");
    SmartPtr<SceneBlitzTimes> times(enter<SceneBlitzTimes>("SCENE_BLITZ_TIMES"));
    ASSERT_NE(nullptr, times.get());
    EXPECT_EQ(0, times->global());
    EXPECT_EQ(nullptr, times->pendingRange());
    times->onCommand("BUTTON_GLOBAL", nullptr);
    EXPECT_EQ(0, times->global());
    EXPECT_EQ(nullptr, times->pendingRange());
    Kb2::Dialog* dialog = times->findDialog("DIALOG_MEDIUM_BLITZTIMES");
    ASSERT_NE(nullptr, dialog);
    Kb2::Switch* share = static_cast<Kb2::Switch*>(dialog->findChild("SWITCH_SHARE_BEST_TIMES", true));
    share->setChecked(true);
    dialog->onCommand("BUTTON_CENTER", nullptr);
    EXPECT_TRUE(times->shareOnline());
    Vellumore5GameSettings* settings =
        static_cast<Vellumore5GameSettings*>(Kb2::SettingsManager::getInstance()->getSettings());
    EXPECT_TRUE(settings->getShareOnline());
    EXPECT_EQ(1, times->global());
    EXPECT_NE(nullptr, times->pendingRange());
    waitForReply(times.get());
    EXPECT_EQ("1.", textOf(times->placeLabel(0)));
}

TEST_F(GameBlitzOnlineTest, ADeclinedShareIsNotAskedAgain)
{
    useSettings(true, false);
    serve("/blitz");
    SmartPtr<SceneBlitzTimes> times(enter<SceneBlitzTimes>("SCENE_BLITZ_TIMES"));
    ASSERT_NE(nullptr, times.get());
    times->onCommand("BUTTON_GLOBAL", nullptr);
    Kb2::Dialog* dialog = times->findDialog("DIALOG_MEDIUM_BLITZTIMES");
    ASSERT_NE(nullptr, dialog);
    dialog->onCommand("BUTTON_CENTER", nullptr);  // the box left unticked
    EXPECT_FALSE(times->shareOnline());
    EXPECT_TRUE(player->seenTutorial(0)) << "the answer is the player's, as at a round's end";
    waitForReply(times.get());
    frames(30);
    ASSERT_EQ(nullptr, times->findDialog("DIALOG_MEDIUM_BLITZTIMES"));

    // Back to the local table and to the world's again, here or on the next
    // visit: the world's table shows, the question is not asked again.
    times->onCommand("BUTTON_LOCAL", nullptr);
    times->onCommand("BUTTON_GLOBAL", nullptr);
    EXPECT_EQ(nullptr, times->findDialog("DIALOG_MEDIUM_BLITZTIMES"));
    EXPECT_EQ(1, times->global());
    waitForReply(times.get());
    SmartPtr<SceneBlitzTimes> again(enter<SceneBlitzTimes>("SCENE_BLITZ_TIMES"));
    ASSERT_NE(nullptr, again.get());
    again->onCommand("BUTTON_GLOBAL", nullptr);
    EXPECT_EQ(nullptr, again->findDialog("DIALOG_MEDIUM_BLITZTIMES"));
    EXPECT_EQ(1, again->global());
    waitForReply(again.get());
}

} // namespace
