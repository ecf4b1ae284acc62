// The round frame: the click rule, wrong clicks and the lockout, the clock
// and its low-time warning, pausing, the menu, the exits and replay, the
// hint sparkle, entering and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/GameWindow.h"
#include "engine/core/Message.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/app/PlayerManager.h"
#include "engine/media/Mask.h"
#include "engine/scene/ModifierBlink.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"
#include "game/hub/StoryStage.h"
#include "tests/game/round/RoundTestSupport.h"

namespace {

using Kb2::SmartPtr;
using RoundTest::TestRound;

class SceneGameBaseTest : public RoundTest::Fixture {
protected:
    // Resets the globals that tests below change (the vignette stage, the hub's round starter and
    // the player manager) before the base fixture's own teardown runs, so no test starts with what
    // an earlier one left behind.
    void TearDown() override
    {
        g_VignetteStage = VIGNETTE_NONE;
        SceneAttic::setRoundStarter(nullptr);
        Kb2::PlayerManager::releaseInstance();
        RoundTest::Fixture::TearDown();
    }

    // Frames of ms each until total milliseconds have passed.
    void run(int total, int ms = 16)
    {
        // Steps in whole frames, so a total that is not a multiple of ms is rounded up: run(704)
        // with 16 ms frames is exactly 44 frames, while run(100) is 7 frames, 112 ms.
        for (int done = 0; done < total; done += ms)
            frames(1, ms);
    }
    // A fresh count of wrong clicks and no lockout.
    void clearWrongClicks()
    {
        // Writes the round's fields directly instead of waiting for clicks to expire. It also
        // empties the sound log, so played() counts only what the next click makes.
        round->m_wrongClicks = 0;
        round->m_lockedOut = false;
        round->m_lockoutCursor.setActive(false);
        sounds.played.clear();
    }
    bool lockoutCursorShown() const
    {
        // True only when the round itself is among the objects currently asking for the lockout
        // cursor kind. A request made by any other object does not count.
        for (Kb2::BaseObject* value : Kb2::MouseCursorCounter::requests(SceneGameBase::LOCKOUT_CURSOR_KIND)) {
            if (value == round)
                return true;
        }
        return false;
    }
    void focusLost()
    {
        // Hands the round the window's activation message with false, which is how a focus loss
        // reaches it; the round is not told through the window here.
        round->onMessage(Kb2::Message(Kb2::GameWindow::MSG_ACTIVATED, new Kb2::TemplateMessageData<bool>(false)));
    }
    // The dialogs listed in the round by name.
    std::vector<std::string> roundDialogs() const
    {
        std::vector<std::string> names;
        for (const SmartPtr<Kb2::Dialog>& dialog : round->dialogs())
            names.push_back(dialog->name());
        return names;
    }
    Kb2::GameNode* menuButton(const char* name) const
    {
        // Searches the open menu dialog recursively for a child with that name. Returns null when
        // no menu is open or no child has that name.
        Kb2::Dialog* menu = round->findDialog("DIALOG_MENU");
        return menu ? menu->findChild(name, true) : nullptr;
    }
};

TEST_F(SceneGameBaseTest, TheLocationComesFromTheDescriptionsContainerCode)
{
    // ICE is started as a story round and gives location 3. Further down, BOO gives 16.
    start("ICE", SceneGameBase::MODE_STORY);
    EXPECT_EQ(3, round->location());
    EXPECT_EQ(1, round->itemsBuilt) << "the items are built once, with the layout";
    roundXml("lem", "");
    roundXml("BOO", "");
    // These rounds are only constructed, never started, so location() must already be known from
    // the scene node alone.
    EXPECT_EQ(1, SmartPtr<TestRound>(new TestRound(data->scenes()->getNode("lem")))->location())
        << "codes match exactly; no match stays at 1";
    EXPECT_EQ(16, SmartPtr<TestRound>(new TestRound(data->scenes()->getNode("BOO")))->location());
}

TEST_F(SceneGameBaseTest, AClickOnNothingIsWrongOnlyInsideThePlayArea)
{
    // Read from the cases: in mode 5 a miss counts only for y above 30 and up to 529. Mode 0
    // counts at 31 but not at 600. Mode 2 ignores up to 38 and still counts at 600. So the play
    // area's bounds depend on the mode.
    const struct {
        int mode;
        float y;
        bool wrong;
    } cases[] = {
        {5, 30.5f, true},  {5, 30.0f, false}, {5, 529.0f, true}, {5, 529.5f, false}, {0, 31.0f, true},
        {0, 600.0f, false}, {2, 35.0f, false}, {2, 38.0f, false}, {2, 38.5f, true},  {2, 600.0f, true},
    };
    start("ICE", SceneGameBase::MODE_STORY);
    for (const auto& c : cases) {
        // Reset before each case so the count stays at 0 or 1. Otherwise five of the wrong cases
        // would pile up past the lockout at four and swallow later clicks.
        clearWrongClicks();
        round->m_mode = c.mode;
        EXPECT_TRUE(clickAt(400.0f, c.y)) << "the scene consumes every click";
        EXPECT_EQ(c.wrong ? 1 : 0, round->m_wrongClicks) << "mode " << c.mode << " y " << c.y;
        EXPECT_EQ(c.wrong ? 1 : 0, played("SFX_UI_cursor_neg")) << "mode " << c.mode << " y " << c.y;
    }
}

TEST_F(SceneGameBaseTest, TheTopmostItemDecidesAClickAndCluttersCostAWrongClick)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // An empty alpha list is used throughout for fully opaque pictures; this 40 x 40 square serves
    // all three items.
    SmartPtr<Kb2::Image> solid = RoundTest::alphaPicture(40, 40, {});
    FindableItem* clutter = addItem("clutter", FindableItem::TYPE_CLUTTER, -1, 100.0f, 100.0f, solid.get());
    FindableItem* wanted = addItem("item_1", FindableItem::TYPE_REQUESTED, 7, 300.0f, 100.0f, solid.get());
    // Above the clutter, overlapping it.
    FindableItem* above = addItem("item_2", FindableItem::TYPE_REQUESTED, 8, 120.0f, 100.0f, solid.get());

    // x 110 lies only on the clutter (100 to 140), because item_2 starts at 120.
    clickAt(110.0f, 110.0f);
    EXPECT_EQ(1, round->m_wrongClicks) << "clutter is a wrong click";
    ASSERT_EQ(1u, round->processed.size());
    EXPECT_EQ(clutter, round->processed[0]);

    // x 130 lies on both the clutter and item_2 (120 to 160). Only item_2, added later and so on
    // top, is processed, and the clutter under it costs nothing.
    clickAt(130.0f, 110.0f);
    ASSERT_EQ(2u, round->processed.size());
    EXPECT_EQ(above, round->processed[1]) << "the topmost item reported first";
    EXPECT_EQ(1, round->m_wrongClicks) << "a requested item is no wrong click here";
    EXPECT_TRUE(round->m_clickedItems.empty()) << "the queue is emptied after every click";

    wanted->m_taken = true;
    clickAt(310.0f, 110.0f);
    EXPECT_EQ(2u, round->processed.size()) << "a taken item is ignored";
    EXPECT_EQ(1, round->m_wrongClicks) << "and is no click on nothing either";

    round->m_roundComplete = true;
    // The clutter is still processed here, making the third entry in processed, but the
    // wrong-click count stays at 1.
    clickAt(110.0f, 110.0f);
    EXPECT_EQ(1, round->m_wrongClicks) << "once the round is complete clutter costs nothing";

    // With clicks refused, neither the clutter click nor the empty-ground click at 500,300 adds to
    // processed, which keeps its three earlier entries.
    round->m_acceptClicks = false;
    clickAt(110.0f, 110.0f);
    clickAt(500.0f, 300.0f);
    EXPECT_EQ(3u, round->processed.size() - 0) << "not taking clicks: nothing queued or processed";
    EXPECT_EQ(1, round->m_wrongClicks);
    EXPECT_TRUE(round->m_clickedItems.empty());
}

// A w x h picture, opaque but for a see-through hole (hole left, top, right,
// bottom; right and bottom outside).
SmartPtr<Kb2::Image> pictureWithHole(int w, int h, int left, int top, int right, int bottom)
{
    // Row-major alpha, one byte per pixel, starting opaque. For 40 x 40 with hole 10,10,30,30,
    // rows 10 to 29 and columns 10 to 29 are cleared: 400 of the 1600 pixels.
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 255);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            alpha[static_cast<size_t>(y) * w + x] = 0;
    return RoundTest::alphaPicture(w, h, alpha);
}

// A requested item whose clickable area is a picture of its own, as a
// requested article's area closes the gaps of its outline.
class ClosedItem : public FindableItem {
public:
    ClosedItem(const Kb2::PropertyNode* description, Kb2::Image* area) : FindableItem(description)
    {
        // The mask comes from the first frame of area at the item's own threshold. The image set
        // later only changes what is drawn, so hits are tested against the full square while the
        // ring still shows its hole.
        mask = new Kb2::Mask(*area->frames[0], getThreshold());
    }
};

TEST_F(SceneGameBaseTest, AClickGoesToTheItemThatShowsUnderThePointer)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // Rings of 40 x 40 with a 20 x 20 hole, clickable on the whole square.
    SmartPtr<Kb2::Image> ring = pictureWithHole(40, 40, 10, 10, 30, 30);
    SmartPtr<Kb2::Image> square = RoundTest::alphaPicture(40, 40, {});
    SmartPtr<Kb2::Image> solid = RoundTest::alphaPicture(20, 20, {});
    SmartPtr<Kb2::Image> narrow = RoundTest::alphaPicture(10, 20, {});
    // A hint pickup's faint glow, part of how it looks.
    SmartPtr<Kb2::Image> faint = RoundTest::alphaPicture(40, 40, std::vector<uint8_t>(1600, 60));
    // Builds the ring by hand, not with addItem, because it needs ClosedItem's mask. The
    // description node gets its type and group values before the item is made from it, then the
    // item is placed at y 100 among the round's components.
    const auto closedRing = [&](const char* name, int group, float x) {
        Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode(name, FindableItem::TYPE_NAME));
        setValue(node.get(), "findableItemType", "2");
        setValue(node.get(), "groupIDnum", std::to_string(group));
        FindableItem* item = new ClosedItem(node.get(), square.get());
        item->setName(name);
        item->setImage(ring.get());
        item->setPosition(x, 100.0f);
        Kb2::GameNode::addChild(item, round->components());
        return item;
    };
    // In drawing order: what lies in the first ring's hole (its left half),
    // the ring; a coin in the second ring's hole, the ring; a key, and a
    // hint pickup glowing over it.
    FindableItem* crate = addItem("crate", FindableItem::TYPE_CLUTTER, -1, 110.0f, 110.0f, narrow.get());
    FindableItem* first = closedRing("item_1", 1, 100.0f);
    FindableItem* coin = addItem("item_2", FindableItem::TYPE_REQUESTED, 2, 210.0f, 110.0f, solid.get());
    FindableItem* second = closedRing("item_3", 3, 200.0f);
    addItem("item_4", FindableItem::TYPE_REQUESTED, 4, 300.0f, 100.0f, solid.get());
    FindableItem* hint = addItem("hint_1", FindableItem::TYPE_HINT, -1, 300.0f, 100.0f, faint.get());

    // Traced: with the first ring at 100, its hole spans 110 to 130 and the crate covers 110 to
    // 120. At 115.5 the crate shows through and decides, at a cost of one wrong click. At 125.5
    // nothing shows in the hole, so the ring's square area decides. At 225.5,131.5 the point is
    // one pixel below the second ring's hole, on its opaque band.
    const struct {
        float x, y;
        FindableItem* decides;
        const char* what;
    } cases[] = {
        {105.5f, 120.5f, first, "the ring itself"},
        {115.5f, 120.5f, crate, "clutter seen through the ring's hole"},
        {125.5f, 120.5f, first, "the ring's hole with nothing behind"},
        {215.5f, 120.5f, coin, "an article seen through the ring's hole"},
        {225.5f, 131.5f, second, "the ring below its hole"},
        {305.5f, 105.5f, hint, "a faint glow over an article"},
        {335.5f, 135.5f, hint, "a faint glow with nothing behind"},
    };
    for (const auto& c : cases) {
        clearWrongClicks();
        round->processed.clear();
        clickAt(c.x, c.y);
        ASSERT_EQ(1u, round->processed.size()) << c.what;
        EXPECT_EQ(c.decides, round->processed[0]) << c.what << ": " << round->processed[0]->name();
        // Only the crate, clutter, costs a wrong click; every other item that decides leaves the
        // count at 0.
        EXPECT_EQ(c.decides == crate ? 1 : 0, round->m_wrongClicks) << c.what;
    }
}

TEST_F(SceneGameBaseTest, FourQuickWrongClicksLockClickingOutForFourSeconds)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // Three wrong clicks 400 ms apart (run(400) is 25 frames) all stay counted. The fourth comes
    // at about 1.2 s, makes four, and locks clicking out at once.
    for (int i = 0; i < 3; ++i) {
        clickAt(400.0f, 300.0f);
        run(400);
    }
    EXPECT_FALSE(round->isLockedOut());
    clickAt(400.0f, 300.0f);
    EXPECT_TRUE(round->isLockedOut());
    EXPECT_EQ(4, round->m_wrongClicks);
    EXPECT_TRUE(lockoutCursorShown());

    // Clicks while locked out: no sound, no count, no extension.
    sounds.played.clear();
    for (int i = 0; i < 5; ++i)
        clickAt(400.0f, 300.0f);
    EXPECT_EQ(0, played("SFX_UI_cursor_neg"));
    EXPECT_EQ(4, round->m_wrongClicks);

    // Two seconds after the fourth click, every counted click has expired, but the four-second
    // lockout begun by that click has two seconds left.
    run(2000);
    EXPECT_EQ(0, round->m_wrongClicks) << "each wrong click expires two seconds later";
    EXPECT_TRUE(round->isLockedOut());
    run(2000);
    EXPECT_FALSE(round->isLockedOut());
    EXPECT_FALSE(lockoutCursorShown());

    clickAt(400.0f, 300.0f);
    EXPECT_EQ(1, round->m_wrongClicks) << "counting starts again from 0";
    EXPECT_EQ(1, played("SFX_UI_cursor_neg"));
}

TEST_F(SceneGameBaseTest, WrongClicksFarApartNeverLockOut)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // Clicks 704 ms apart: when the fourth comes, the first is 2112 ms old and already gone, so no
    // more than three are ever counted together.
    for (int i = 0; i < 8; ++i) {
        clickAt(400.0f, 300.0f);
        run(704);
    }
    EXPECT_FALSE(round->isLockedOut());
    EXPECT_LE(round->m_wrongClicks, 3);
}

TEST_F(SceneGameBaseTest, TheClockWarnsBelowTenSecondsAndEndsTheRoundOnce)
{
    // The layout gains a timer label, so the round has a label to write the time into and to place
    // the low-time sprite under.
    roundXml("ICE", R"(<Label id="t" name="LABEL_TIMER"/>)");
    start("ICE", SceneGameBase::MODE_STORY);
    ASSERT_NE(nullptr, round->m_timerLabel.get());
    ASSERT_EQ(round->m_timerLabel.get(), round->m_lowTimeSprite->nextSibling())
        << "the overlay lies just under the timer";
    // One 16 ms frame takes 10017 to 10001, still not below ten seconds and shown as 0:10. The
    // next frame reaches 9985, which starts the warning.
    round->m_time = 10017;
    frames(1);
    EXPECT_EQ(10001, round->m_time);
    EXPECT_FALSE(round->m_lowTimeWarning);
    EXPECT_EQ(nullptr, round->m_clockSound.get());
    EXPECT_EQ("0:10", round->m_timerLabel->text().bytes());

    frames(1);
    EXPECT_TRUE(round->m_lowTimeWarning);
    ASSERT_NE(nullptr, round->m_clockSound.get()) << "the ticking loop is made";
    ASSERT_EQ(1, round->m_lowTimeSprite->modifiers().size());
    EXPECT_TRUE(round->m_lowTimeSprite->modifiers()[0]->isKindOf(Kb2::ModifierBlink::classInfo()));
    frames(10);
    EXPECT_EQ(1, round->m_lowTimeSprite->modifiers().size()) << "started once";

    // After the ten frames above, 9825 ms remain. run(9900) is 619 frames, 9904 ms, so the clock
    // passes zero and must be held there.
    run(9900);
    EXPECT_EQ(0, round->m_time) << "never below 0";
    EXPECT_EQ(1, round->timeUps);
    EXPECT_EQ(1, played("SFX_UI_clock_expire"));
    EXPECT_EQ(0, round->m_lowTimeSprite->modifiers().size()) << "the warning stops";
    frames(5);
    EXPECT_EQ(1, round->timeUps) << "the end runs once";
    EXPECT_EQ(1, played("SFX_UI_clock_expire"));
}

TEST_F(SceneGameBaseTest, ACountingUpClockShowsMinutesAndSecondsAndNeverWarns)
{
    roundXml("ICE", R"(<Label id="t" name="LABEL_TIMER"/>)");
    start("ICE", SceneGameBase::MODE_BLITZ);
    round->m_countDown = false;
    // 64984 plus one 16 ms frame is exactly 65000, shown as 1:05. A clock counting up never enters
    // the low-time warning.
    round->m_time = 64984;
    frames(1);
    EXPECT_EQ("1:05", round->m_timerLabel->text().bytes());
    EXPECT_FALSE(round->m_lowTimeWarning);
    round->m_clockStopped = true;
    frames(3);
    EXPECT_EQ(65000, round->m_time) << "a stopped clock stands";
}

TEST_F(SceneGameBaseTest, LosingTheFocusPausesTheRoundOnce)
{
    start("ICE", SceneGameBase::MODE_STORY);
    round->m_time = 60000;
    focusLost();
    EXPECT_TRUE(roundDialogs().empty()) << "the dialog opens with the next frame";
    frames(1);
    EXPECT_EQ((std::vector<std::string>{"DIALOG_PAUSE"}), roundDialogs());
    EXPECT_TRUE(round->isPaused());
    EXPECT_EQ(round, round->findDialog("DIALOG_PAUSE")->parent());
    EXPECT_TRUE(round->modifierContainer()->isSuspended());

    // A second focus loss while the pause dialog is open leaves no request pending, so no further
    // pause is queued behind this one.
    focusLost();
    EXPECT_FALSE(round->m_pauseRequested) << "nothing more while the dialog is open";
    const int32_t time = round->m_time;
    const int32_t idle = round->m_idleCountdown;
    frames(5);
    EXPECT_EQ(time, round->m_time) << "the clock stands while paused";
    EXPECT_EQ(idle, round->m_idleCountdown);
    // The click lands on empty ground inside the play area, which would count as wrong on a
    // running round.
    clickAt(400.0f, 300.0f);
    EXPECT_EQ(0, round->m_wrongClicks) << "clicks stand still too";

    // Resuming through resumeMethod, given the round, clears the pause and lifts the suspension of
    // the round's modifiers.
    SceneGameBase::resumeMethod(round, nullptr);
    EXPECT_FALSE(round->isPaused());
    EXPECT_FALSE(round->modifierContainer()->isSuspended());
    SceneGameBase::resume(nullptr);
}

TEST_F(SceneGameBaseTest, PauseKeyAndMenuRequestsOpenTheirDialogs)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // Menu and pause are both asked for before the same frame. Only the pause dialog opens, and
    // the menu request is dropped rather than left for later.
    round->onCommand("MENU", nullptr);
    round->onMessage(Kb2::Message(Kb2::GameWindow::MSG_CTRL_P));
    frames(1);
    EXPECT_EQ((std::vector<std::string>{"DIALOG_PAUSE"}), roundDialogs()) << "the pause wins";
    EXPECT_FALSE(round->m_menuRequested);

    // The pause dialog is removed by hand and the round resumed. The focus gain below then starts
    // from a running round with no dialogs.
    round->removeDialog(round->findDialog("DIALOG_PAUSE"));
    SceneGameBase::resume(round);
    round->onMessage(Kb2::Message(Kb2::GameWindow::MSG_ACTIVATED, new Kb2::TemplateMessageData<bool>(true)));
    frames(1);
    EXPECT_TRUE(roundDialogs().empty()) << "gaining the focus asks for nothing";
}

TEST_F(SceneGameBaseTest, TheMenuOffersTheBlitzMenuInBlitzRoundsAndTheAtticOtherwise)
{
    // One round is switched through modes 0, 5 and 2. Only mode 0 shows the blitz menu button; the
    // attic button exists in every case and is merely hidden in mode 0.
    const struct {
        int mode;
        bool blitz;
    } cases[] = {{0, true}, {5, false}, {2, false}};
    start("ICE", SceneGameBase::MODE_STORY);
    for (const auto& c : cases) {
        round->m_mode = c.mode;
        round->onCommand("MENU", nullptr);
        frames(1);
        ASSERT_NE(nullptr, menuButton("BUTTON_ATTIC")) << c.mode;
        EXPECT_EQ(c.blitz, menuButton("BUTTON_BlitzMenu")->isVisible()) << c.mode;
        EXPECT_EQ(!c.blitz, menuButton("BUTTON_ATTIC")->isVisible()) << c.mode;
        // The menu is closed and the round resumed each time, so the next MENU command opens a
        // fresh dialog.
        round->closeMenuDialogs();
        SceneGameBase::resume(round);
    }
}

TEST_F(SceneGameBaseTest, TheLockoutCursorLeavesWithThePauseAndComesBackWithTheRound)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // Four clicks on empty ground with no frames between lock out at once.
    for (int i = 0; i < 4; ++i)
        clickAt(400.0f, 300.0f);
    ASSERT_TRUE(lockoutCursorShown());
    focusLost();
    frames(1);
    EXPECT_FALSE(lockoutCursorShown());
    // resume with the round makes the cursor request again that the pause had withdrawn.
    SceneGameBase::resume(round);
    EXPECT_TRUE(lockoutCursorShown());
}

TEST_F(SceneGameBaseTest, ExitsGoToTheSceneThatFollows)
{
    for (const char* name : {"SCENE_ATTIC", "SCENE_VIGNETTE", "SCENE_SELECTION", "SCENE_BLITZ", "SCENE_BLITZ_TIMES"})
        describe(data->scenes(), "Scene", name);
    describe(data->scenes(), "SceneTransition", "TRANSITION_DEFAULT");
    // A current player is needed: the exits read its bonus-round and story flags and write its
    // m_HubEntryState.
    Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
    Vellumore5Player* player = new Vellumore5Player(Kb2::UTF8String("Ann"));
    players->addPlayer(player);
    players->setCurrentPlayer(Kb2::UTF8String("Ann"));
    ASSERT_EQ(player, players->getCurrentPlayer());

    // Statics let the lambda, which captures nothing, record the scene and location the round
    // hands to the set-up hook.
    static Kb2::Scene* shownTimes = nullptr;
    static int32_t timesLocation = 0;
    SceneGameBase::setBlitzTimesSetUp([](Kb2::Scene* scene, int32_t location) {
        shownTimes = scene;
        timesLocation = location;
    });

    // Across the rows, the attic exit leads to the vignette in the two rows where exactly one of
    // flags 15 and 16 is set, and to the attic otherwise. The main-menu and blitz-menu exits go to
    // their scenes whatever the flags.
    const struct {
        const char* command;
        int stage;
        bool flag15; // the bonus-round flags of containers 15 and 16
        bool flag16;
        bool storyCompleted;
        const char* next;
    } cases[] = {
        {"MENU_EXIT_TO_ATTIC", 1, false, false, false, "SCENE_ATTIC"},
        {"MENU_EXIT_TO_ATTIC", 9, true, true, false, "SCENE_ATTIC"},
        {"MENU_EXIT_TO_ATTIC", 4, true, false, false, "SCENE_VIGNETTE"},
        {"MENU_EXIT_TO_ATTIC", 1, false, true, false, "SCENE_VIGNETTE"},
        // A finished story never leads through the ending again.
        {"MENU_EXIT_TO_ATTIC", 5, true, true, true, "SCENE_ATTIC"},
        {"MENU_EXIT_TO_MAINMENU", 9, true, true, false, "SCENE_SELECTION"},
        {"MENU_EXIT_TO_BLITZMENU", 1, false, false, false, "SCENE_BLITZ"},
    };
    for (const auto& c : cases) {
        start("ICE", SceneGameBase::MODE_STORY);
        g_VignetteStage = c.stage;
        player->setBonusRoundCompleted(15, c.flag15);
        player->setBonusRoundCompleted(16, c.flag16);
        player->setBonusRoundCompleted(Vellumore5Player::STORY_COMPLETED, c.storyCompleted);
        // Set to 1 before each exit so the check below sees whether the exit changed it: the attic
        // exit makes it 6, the others leave it at 1.
        player->m_HubEntryState = 1;
        round->onCommand(c.command, nullptr);
        Kb2::Scene* next = Kb2::SceneManager::getInstance()->nextScene();
        ASSERT_NE(nullptr, next) << c.command << " " << c.stage;
        EXPECT_EQ(c.next, next->name()) << c.command << " " << c.stage;
        EXPECT_EQ(std::string(c.command) == "MENU_EXIT_TO_ATTIC" ? 6 : 1, player->m_HubEntryState);
    }

    // A blitz round at ICE leaving for the best times passes that scene and its location, 3, to
    // the set-up hook.
    start("ICE", SceneGameBase::MODE_BLITZ);
    round->exitTo(SceneGameBase::EXIT_BLITZ_TIMES);
    Kb2::Scene* next = Kb2::SceneManager::getInstance()->nextScene();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ("SCENE_BLITZ_TIMES", next->name());
    EXPECT_EQ(next, shownTimes);
    EXPECT_EQ(3, timesLocation);
    // Cleared so later rounds leaving for the times scene do not call this test's lambda.
    SceneGameBase::setBlitzTimesSetUp(nullptr);
}

TEST_F(SceneGameBaseTest, ReplayLaunchesTheSameRoundAgain)
{
    // The hub's launcher makes a fresh round of the same location and
    // starts it with the same mode and round.
    SceneAttic::setRoundStarter([](Kb2::Scene* made, int32_t mode, int32_t roundNumber) {
        static_cast<SceneGameBase*>(made)->startRound(mode, roundNumber);
    });
    describe(data->scenes(), "SceneTransition", "TRANSITION_DEFAULT");
    // Round 4 of location 3 in story mode. Replay must yield a new scene, not this one, carrying
    // location, round and mode over.
    TestRound* first = start("ICE", SceneGameBase::MODE_STORY, 4);
    first->replayRound();
    Kb2::Scene* next = Kb2::SceneManager::getInstance()->nextScene();
    ASSERT_NE(nullptr, next);
    ASSERT_NE(first, next);
    ASSERT_TRUE(next->isKindOf(SceneGameBase::classInfo()));
    EXPECT_EQ(3, static_cast<SceneGameBase*>(next)->location());
    EXPECT_EQ(4, static_cast<SceneGameBase*>(next)->round());
    EXPECT_EQ(SceneGameBase::MODE_STORY, static_cast<SceneGameBase*>(next)->mode());

    // A launcher of the test's own takes the hub's place.
    static std::vector<std::string> launches;
    // Once a launcher is set, replay reports code, round and mode to it instead. ICE 2 0 is
    // location ICE, round 2, and MODE_BLITZ, which the expectation shows to be 0.
    SceneGameBase::setRoundLauncher([](const Kb2::UTF8String& code, int32_t roundNumber, int32_t mode) {
        launches.push_back(code.bytes() + " " + std::to_string(roundNumber) + " " + std::to_string(mode));
    });
    start("ICE", SceneGameBase::MODE_BLITZ, 2)->replayRound();
    EXPECT_EQ((std::vector<std::string>{"ICE 2 0"}), launches);
}

TEST_F(SceneGameBaseTest, TheHintSparkleStaysInThePlayAreaAndEndsTheHint)
{
    // The 800 x 600 window gives the edges the sparkle is held inside.
    Kb2::SmartPtr<DialogTest::SizedWindow> window(new DialogTest::SizedWindow(800, 600));
    Kb2::GameWindow::setInstance(window.get());
    start("ICE", SceneGameBase::MODE_STORY);
    SmartPtr<Kb2::Image> picture = RoundTest::alphaPicture(100, 40, {});
    // Traced for the 100 x 40 item at 300,300: 15 % of the width trimmed from each side gives x
    // 315 to 385, and 15 % of the height gives y 306 to 334. At 790,640 only the corner is on
    // screen, so both coordinates are pinned 3 pixels in, at 797 and 597.
    const struct {
        float x;
        float y;
        float minX, maxX, minY, maxY;
    } cases[] = {
        // Inside: the inner 70 % of the item.
        {300.0f, 300.0f, 315.0f, 385.0f, 306.0f, 334.0f},
        // Over the top bar and off the left edge: held 3 pixels inside, on
        // what is left of the item there.
        {-90.0f, 0.0f, 3.0f, 10.0f, 33.0f, 40.0f},
        // Off the bottom right corner.
        {790.0f, 640.0f, 797.0f, 797.0f, 597.0f, 597.0f},
    };
    for (const auto& c : cases) {
        FindableItem* item = addItem("item_1", FindableItem::TYPE_REQUESTED, 1, c.x, c.y, picture.get());
        round->showHintSparkle(item);
        const Kb2::Sprite* sparkle = round->m_hintSparkle.get();
        EXPECT_GE(sparkle->x(), c.minX) << c.x;
        EXPECT_LE(sparkle->x(), c.maxX) << c.x;
        EXPECT_GE(sparkle->y(), c.minY) << c.y;
        EXPECT_LE(sparkle->y(), c.maxY) << c.y;
        // The item is retired before the next case adds another item_1.
        item->setObsolete(true);
    }
    // Cleared so the checks below see only what follows the last showHintSparkle.
    round->idleSchedules.clear();
    // 304 ms is 19 frames; by then the sparkle has fully faded in.
    run(304);
    EXPECT_FLOAT_EQ(1.0f, round->m_hintSparkle->alpha());
    run(3304);
    EXPECT_EQ((std::vector<bool>{false}), round->idleSchedules) << "the sparkle's end ends the hint";
    run(304);
    EXPECT_FLOAT_EQ(0.0f, round->m_hintSparkle->alpha());
    Kb2::GameWindow::setInstance(nullptr);
}

TEST_F(SceneGameBaseTest, TheIdleCountdownCallsItsTimerWhenItRunsOut)
{
    start("ICE", SceneGameBase::MODE_STORY);
    // A long clock keeps the round from ending while the idle countdown runs.
    round->m_time = 300000;
    round->scheduleIdleTimer(true);
    // 12992 ms is 812 frames and the timer has not fired. It fires on the 813th frame, so the
    // countdown runs out between 12992 and 13008 ms.
    run(12992);
    EXPECT_EQ(0, round->idleTimers);
    run(16);
    EXPECT_EQ(1, round->idleTimers);
}

TEST_F(SceneGameBaseTest, TheRoundHearsTheWindowFromEntryToLeave)
{
    SmartPtr<Kb2::MessageHandler> window(new Kb2::MessageHandler());
    Kb2::MessageHandler::setWindowHandler(window.get());
    const Kb2::Message focusLoss(Kb2::GameWindow::MSG_ACTIVATED, new Kb2::TemplateMessageData<bool>(false));

    SmartPtr<TestRound> made(new TestRound(data->scenes()->getNode("ICE")));
    window->sendMessage(focusLoss);
    EXPECT_FALSE(made->m_pauseRequested) << "not before it is entered";

    start("ICE", SceneGameBase::MODE_STORY);
    // setUp runs again on a round that start has already entered; the listener count must still
    // come out at one.
    round->setUp();
    window->sendMessage(focusLoss);
    EXPECT_TRUE(round->m_pauseRequested);
    EXPECT_EQ(1, std::count(window->getListeners().begin(), window->getListeners().end(),
                            static_cast<Kb2::iMessageListener*>(round)))
        << "listed once, however often entered";

    // The menu is opened and the pending pause cleared, so that deactivate has an open dialog to
    // close.
    round->onCommand("MENU", nullptr);
    round->m_pauseRequested = false;
    frames(1);
    ASSERT_NE(nullptr, round->findDialog("DIALOG_MENU"));
    // keep holds a reference so the round stays usable after it leaves the scene manager below.
    SmartPtr<TestRound> keep(round);
    SceneGameBase::resume(round);
    for (int i = 0; i < 4; ++i)
        clickAt(400.0f, 300.0f);
    ASSERT_TRUE(lockoutCursorShown());
    // Leaving also withdraws the lockout cursor request and stops the window's messages from
    // reaching the round.
    round->deactivate();
    EXPECT_EQ(nullptr, round->findDialog("DIALOG_MENU")) << "the menu closes";
    EXPECT_EQ(nullptr, Kb2::SceneManager::getInstance()->findScene("ICE")) << "the round leaves the manager";
    EXPECT_FALSE(lockoutCursorShown());
    window->sendMessage(focusLoss);
    EXPECT_FALSE(round->m_pauseRequested) << "not after it left";
    Kb2::MessageHandler::setWindowHandler(nullptr);
}

} // namespace
