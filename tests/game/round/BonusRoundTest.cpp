// The bonus round: its four kinds played through the round's click rule and
// mouse moves, the drag threshold, pairs counted once, the clock running
// out, the prize and what a win records in the player's progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/FileArchive.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/StringConversion.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5Player.h"
#include "game/hub/SceneAttic.h"
#include "game/round/BonusItemPair.h"
#include "game/round/BonusProgress.h"
#include "game/round/FindableItem.h"
#include "game/round/SceneGameBonus.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/game/GameDialogSupport.h"

namespace {

using Kb2::SmartPtr;

const char* const kBonusDialogs = R"(
    <DialogMedium id="DIALOG_MEDIUM">
        <Vector id="components">
            <Label id="h" name="HEADER"/>
            <Label id="m" name="MESSAGE"/>
            <GameNode id="hc" name="BUTTONHOLDER_CENTER"><Vector id="children"><Button id="c" name="BUTTON_CENTER"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
            <GameNode id="hl" name="BUTTONHOLDER_LEFT"><Vector id="children"><Button id="l" name="BUTTON_LEFT"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
            <GameNode id="hr" name="BUTTONHOLDER_RIGHT"><Vector id="children"><Button id="r" name="BUTTON_RIGHT"><Vector id="children"><Label id="t" name="caption"/></Vector></Button></Vector></GameNode>
        </Vector>
    </DialogMedium>
    <DialogVellumore5 id="DIALOG_PAUSE"/>)";

const char* const KIND_WORDS[] = {"", "BUILD", "MATCH", "COMBINE", "MOVE"};

// The scene with its protected state in reach.
class ProbeBonus : public SceneGameBonus {
public:
    explicit ProbeBonus(const Kb2::PropertyNode* description) : SceneGameBonus(description) {}
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new ProbeBonus(dynamic_cast<Kb2::PropertyNode*>(description));
    }
    void setTime(int32_t time) { m_time = time; }
    void requestPause() { m_pauseRequested = true; }
    Kb2::Sprite* sparkle() const { return m_hintSparkle.get(); }
    bool paused() const { return m_paused; }
    std::string clock() const { return m_timerLabel ? m_timerLabel->text().bytes() : "<no clock>"; }
    void endRound() override
    {
        ++endRounds;
        SceneGameBonus::endRound();
    }
    int endRounds = 0;
};

// Where the round launcher was asked to go.
struct Launch {
    std::string code;
    int32_t round = -1;
    int32_t mode = -1;
    static inline std::vector<Launch> log;
    static void record(const Kb2::UTF8String& code, int32_t round, int32_t mode)
    {
        log.push_back({code.bytes(), round, mode});
    }
};

class BonusRoundTest : public GameDialogTest::Fixture {
protected:
    static constexpr int PAIRS_SIDE = 40;

    void SetUp() override
    {
        GameDialogTest::Fixture::SetUp();
        addDialogs(kBonusDialogs);
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType(FindableItem::TYPE_NAME, &FindableItem::create);
        factory->registerType(SceneGameBonus::TYPE_NAME, &ProbeBonus::create);
        Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
        texts->texts()["BONUS_ROUND_HEADER"] = "Bonus Round";
        texts->texts()["BONUS_WIN_HEADER"] = "Won";
        texts->texts()["BONUS_LOSE_HEADER"] = "Lost";
        texts->texts()["BONUS_LOSE_BODY"] = "Out of time";
        players = Kb2::PlayerManager::create("5");
        player = static_cast<Vellumore5Player*>(players->addPlayer(new Vellumore5Player(Kb2::UTF8String("Ann"))));
        SceneGameBase::setRoundLauncher(&Launch::record);
        Launch::log.clear();
        BonusProgress::setStoryStage(1);
    }
    void TearDown() override
    {
        SceneGameBase::setRoundLauncher(nullptr);
        bonus = nullptr;
        Kb2::PlayerManager::releaseInstance();
        GameDialogTest::Fixture::TearDown();
    }

    // A bonus scene named by the code with `pairs` pairs of the kind (item
    // 2k the side-b member of pair k, item 2k + 1 its side-a member), one
    // piece of another kind, a scenery item, the pockets and the status bar.
    void describeRound(const std::string& code, int location, int kind, int pairs)
    {
        const std::string word = KIND_WORDS[kind];
        const std::string other = KIND_WORDS[kind % 4 + 1];
        Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
        std::string xml = "<SceneGameBonus id=\"" + code + "\"><Vector id=\"scenecomponents\">";
        auto item = [&](const std::string& name, const std::string& image, int type, int group, int x, int y) {
            xml += "<FindableItem id=\"" + name + "\" name=\"" + name + "\" image=\"" + image +
                   "\" findableItemType=\"" + std::to_string(type) + "\" groupIDnum=\"" + std::to_string(group) +
                   "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>";
        };
        auto name = [&](int group, const std::string& text) {
            texts->texts()["ITEMNAME_" + std::to_string(location) + "_" + std::to_string(group)] = text;
        };
        item("pocket_0", code + "_" + word + "_prize", 2, 90, 100, 500);
        name(90, "Bonus prize");
        item("pocket_1", code + "_" + word + "_screen", 2, 91, 400, 100);
        name(91, "Bonus screen");
        item("pocket_2", code + "_" + word + "_final", 2, 92, 420, 120);
        name(92, "Bonus final image");
        // A pocket of another kind, named like a prize: never the prize.
        item("pocket_3", code + "_" + other + "_prize", 2, 93, 0, 0);
        name(93, "Bonus prize");
        for (int k = 0; k < pairs; ++k) {
            // " a" inside a name does not make a side.
            const std::string title = (kind == SceneGameBonus::KIND_COMBINE ? "COMBINE Lamp and Thing " : "Thing ") +
                                      std::string(1, static_cast<char>('A' + k));
            item("item_" + std::to_string(2 * k), code + "_" + word + "_place", 2, 2 * k + 2, 100 + 60 * k, 300);
            name(2 * k + 2, title + " b");
            item("item_" + std::to_string(2 * k + 1), code + "_" + word + "_piece", 2, 2 * k + 1, 100 + 60 * k, 500);
            name(2 * k + 1, title + " a");
        }
        item("item_" + std::to_string(2 * pairs), code + "_" + other + "_piece", 2, 80, 10, 10);
        name(80, "Thing A a");
        item("clutter_0", code + "_clutter", 0, 0, 700, 450);
        item("hint_1", code + "_hint", 3, 0, 700, 100);
        xml += "<Sprite id=\"bar\" name=\"UIBAR\"/><Label id=\"t\" name=\"LABEL_TIMER\" x=\"700\" y=\"4\"/>"
               "<Button id=\"menu\" name=\"BUTTON_MENU\"/><Label id=\"hints\" name=\"LABEL_NUM_HINTS\"/>"
               "</Vector></SceneGameBonus>";
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        ASSERT_TRUE(store->parse("<root>" + xml + "</root>")) << xml;
        for (const SmartPtr<Kb2::AbstractProperty>& child : store->getChildren())
            data->scenes()->setProperty(child->clone());
    }

    // Starts the round as the hub does: the scene from the description,
    // startRound, then the switch to it.
    void startRound(const std::string& code, int location, int kind, int pairs)
    {
        describeRound(code, location, kind, pairs);
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        bonus = static_cast<ProbeBonus*>(manager->addScene(code, ""));
        ASSERT_NE(nullptr, bonus.get());
        bonus->startRound(kind, 2);
        manager->setNextScene(bonus.get());
        manager->tick(16);
        ASSERT_EQ(bonus.get(), manager->currentScene());
        // Every piece gets a size, so that a release can hit it.
        for (const SmartPtr<BonusItemPair>& pair : bonus->pairs())
            for (FindableItem* piece : {pair->m_itemA.get(), pair->m_itemB.get()})
                if (piece)
                    piece->setSize(PAIRS_SIDE, PAIRS_SIDE);
    }

    // Presses the instructions' button and waits until clicks are taken.
    // From the press on, the clock box shows the time left, also while the
    // picture or the list comes down and the clock waits.
    void play()
    {
        ASSERT_TRUE(bonus->paused());
        bonus->onCommand("BONUS_INSTRUCTIONS_PLAY", nullptr);
        ASSERT_EQ(Kb2::millisecondsToString(static_cast<uint32_t>(bonus->timeLeft())), bonus->clock());
        for (int i = 0; i < 400 && !bonus->acceptsClicks(); ++i) {
            frames(1);
            ASSERT_EQ(Kb2::millisecondsToString(static_cast<uint32_t>(bonus->timeLeft())), bonus->clock())
                << "frame " << i;
        }
        ASSERT_TRUE(bonus->acceptsClicks());
        ASSERT_FALSE(bonus->paused());
    }

    static SmartPtr<Kb2::MouseMessageData> mouse(float x, float y)
    {
        return SmartPtr<Kb2::MouseMessageData>(new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), 1, false));
    }
    // A click at the point that hit the item (null: nothing) first.
    void click(FindableItem* item, float x, float y)
    {
        if (item)
            bonus->addClickedItem(item);
        SmartPtr<Kb2::MouseMessageData> data = mouse(x, y);
        bonus->onMouseDown(data.get());
    }
    void click(FindableItem* item) { click(item, item->x() + 5.0f, item->y() + 5.0f); }
    void moveMouse(float x, float y)
    {
        SmartPtr<Kb2::MouseMessageData> data = mouse(x, y);
        bonus->onMouseMove(data.get());
    }
    void releaseMouse(float x, float y)
    {
        SmartPtr<Kb2::MouseMessageData> data = mouse(x, y);
        bonus->onMouseUp(data.get());
    }

    BonusItemPair* pair(int k) const { return bonus->pairs()[k].get(); }
    FindableItem* itemNamed(const std::string& name) const
    {
        return dynamic_cast<FindableItem*>(bonus->findChild(name, true));
    }

    // Makes pair k by the kind's right moves.
    void makePair(int kind, int k)
    {
        BonusItemPair* p = pair(k);
        switch (kind) {
        case SceneGameBonus::KIND_BUILD:
        case SceneGameBonus::KIND_MOVE:
            // Picked up, carried over, released on the target.
            click(p->m_itemA.get());
            moveMouse(p->m_itemA->x() + 30.0f, p->m_itemA->y() + 30.0f);
            moveMouse(p->m_itemB->x() + 10.0f, p->m_itemB->y() + 10.0f);
            releaseMouse(p->m_itemB->x() + 10.0f, p->m_itemB->y() + 10.0f);
            break;
        case SceneGameBonus::KIND_MATCH:
            click(p->m_itemB.get());
            click(p->m_itemA.get());
            frames(100);
            break;
        case SceneGameBonus::KIND_COMBINE:
            // Either half may go first; the pair is made by the second.
            click(k % 2 ? p->m_itemB.get() : p->m_itemA.get());
            EXPECT_FALSE(p->m_done);
            click(k % 2 ? p->m_itemA.get() : p->m_itemB.get());
            frames(80);
            break;
        }
    }

    int filledStars() const
    {
        int filled = 0;
        for (int i = 0; i < bonus->required(); ++i)
            if (bonus->star(i) && bonus->star(i)->currentFrame() == SceneGameBonus::STAR_FILLED)
                ++filled;
        return filled;
    }
    int soundsNamed(const std::string& name) const
    {
        return static_cast<int>(std::count(sounds.played.begin(), sounds.played.end(), "scenegame/" + name));
    }
    DialogMedium* dialogWithHeader(const std::string& header) const
    {
        for (const SmartPtr<Kb2::Dialog>& dialog : bonus->dialogs()) {
            DialogMedium* medium = dynamic_cast<DialogMedium*>(dialog.get());
            if (medium && !medium->isObsolete() && medium->header() && medium->header()->text().bytes() == header)
                return medium;
        }
        return nullptr;
    }

    ServicesTest::UserWorld world{"Vellumore5"};
    Kb2::PlayerManager* players = nullptr;
    Vellumore5Player* player = nullptr;
    SmartPtr<ProbeBonus> bonus;
};

struct KindCase {
    const char* code;
    int location;
    int kind;
    int pairs;
};
const KindCase KIND_CASES[] = {
    {"COR", 13, SceneGameBonus::KIND_BUILD, 10},
    {"TOO", 14, SceneGameBonus::KIND_MATCH, 5},
    {"JUN", 15, SceneGameBonus::KIND_COMBINE, 5},
    {"BOO", 16, SceneGameBonus::KIND_MOVE, 10},
};

TEST_F(BonusRoundTest, EachKindIsSetUpAndWonByItsOwnMoves)
{
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(c.code);
        Kb2::BasicProperties::getInstance()->texts()["BONUS_UIBAR_" + std::to_string(c.location) + "_" +
                                                     std::to_string(c.kind)] = std::string("Title ") + c.code;
        startRound(c.code, c.location, c.kind, c.pairs);
        EXPECT_EQ(SceneGameBonus::ROUND_TIME, bonus->timeLeft());
        EXPECT_EQ(c.pairs, bonus->required());
        ASSERT_EQ(c.pairs, static_cast<int>(bonus->pairs().size()));
        for (int k = 0; k < c.pairs; ++k) {
            ASSERT_TRUE(pair(k)->m_itemA && pair(k)->m_itemB);
            EXPECT_EQ("item_" + std::to_string(2 * k + 1), pair(k)->m_itemA->name());
        }
        // The piece of another kind is hidden and pairs with nothing; so is
        // the other kind's prize.
        FindableItem* stranger = itemNamed("item_" + std::to_string(2 * c.pairs));
        ASSERT_NE(nullptr, stranger);
        EXPECT_FALSE(stranger->isVisible());
        EXPECT_NE(stranger, pair(0)->m_itemA.get());
        EXPECT_EQ(itemNamed("pocket_0"), bonus->prize());
        EXPECT_EQ(nullptr, itemNamed("LABEL_NUM_HINTS"));
        // The title is held by its centre at the middle of the bar's title
        // box, its lines centred.
        Kb2::Label* title = bonus->kindLabel();
        EXPECT_EQ(std::string("Title ") + c.code, title->text().bytes());
        EXPECT_FLOAT_EQ(275.0f, title->x());
        EXPECT_FLOAT_EQ(16.0f, title->y());
        EXPECT_EQ(4, title->anchorPoint().kind);
        EXPECT_EQ(Kb2::Label::ALIGN_CENTER, title->alignment());
        EXPECT_EQ(0, filledStars());
        // The dialogs' buttons show pictures that carry their own words
        // ("Play", "Attic", "Replay"); their captions stay as the
        // description has them, empty.
        ASSERT_TRUE(dialogWithHeader("Bonus Round"));
        EXPECT_EQ("", GameDialogTest::buttonCaptions(dialogWithHeader("Bonus Round")));

        play();
        if (c.kind == SceneGameBonus::KIND_BUILD) {
            // The picture has come down with its outlines and the faint
            // finished picture.
            EXPECT_FLOAT_EQ(100.0f, bonus->screen()->y());
            EXPECT_TRUE(pair(0)->m_itemB->isVisible());
            EXPECT_TRUE(bonus->finalImage()->isVisible());
        }
        if (c.kind == SceneGameBonus::KIND_COMBINE) {
            EXPECT_FLOAT_EQ(100.0f, bonus->screen()->y());
            EXPECT_EQ("Lamp and Thing A", bonus->combineLabel(0)->text().bytes());
            // Each name on its own row of the panel, held by the middle of
            // its left edge on the line the row's halves are centred on.
            for (int k = 0; k < SceneGameBonus::COMBINE_ROWS; ++k) {
                Kb2::Label* row = bonus->combineLabel(k);
                ASSERT_NE(nullptr, row) << k;
                EXPECT_FLOAT_EQ(200.0f, row->x()) << k;
                EXPECT_FLOAT_EQ(33.0f + 60.0f * k, row->y()) << k;
                EXPECT_EQ(3, row->anchorPoint().kind) << k;
            }
            // A name on no row goes below the list.
            EXPECT_EQ(1, bonus->combineRowOf(Kb2::UTF8String("COMBINE Lamp and Thing B b")));
            EXPECT_EQ(SceneGameBonus::COMBINE_ROWS, bonus->combineRowOf(Kb2::UTF8String("COMBINE Kettle b")));
        }
        for (int k = 0; k < c.pairs; ++k) {
            makePair(c.kind, k);
            EXPECT_TRUE(pair(k)->m_done) << k;
            EXPECT_EQ(k + 1, bonus->found());
        }
        EXPECT_EQ(c.pairs, filledStars());
        EXPECT_EQ(c.pairs, soundsNamed("SFX_UI_putdownitem_bonus"));
        if (c.kind == SceneGameBonus::KIND_BUILD || c.kind == SceneGameBonus::KIND_MOVE) {
            // Each piece lies on its place, two pixels right and below.
            EXPECT_FLOAT_EQ(pair(0)->m_itemB->x() + 2.0f, pair(0)->m_itemA->x());
            EXPECT_TRUE(pair(0)->m_itemA->isVisible());
            EXPECT_FALSE(pair(0)->m_itemB->isVisible());
        }

        // The prize flies to the middle, then the win dialog opens.
        const int32_t left = bonus->timeLeft();
        frames(200);
        EXPECT_TRUE(bonus->isRoundComplete());
        EXPECT_EQ(left, bonus->timeLeft());
        EXPECT_FLOAT_EQ(1.0f, bonus->prize()->alpha());
        EXPECT_EQ(bonus.get(), bonus->prize()->parent());
        EXPECT_EQ(1, bonus->endRounds);
        ASSERT_TRUE(dialogWithHeader("Won"));
        EXPECT_EQ("", GameDialogTest::buttonCaptions(dialogWithHeader("Won")));
        EXPECT_TRUE(bonus->paused());
        EXPECT_EQ(13, BonusProgress::scrapbookPage());
        if (c.kind == SceneGameBonus::KIND_COMBINE) {
            // The filled list stays on the panel under the prize.
            for (int k = 0; k < c.pairs; ++k) {
                ASSERT_TRUE(pair(k)->m_pickedA && pair(k)->m_pickedB) << k;
                EXPECT_TRUE(pair(k)->m_pickedA->isVisible() && !pair(k)->m_pickedA->isObsolete()) << k;
            }
        }

        Kb2::SceneManager::getInstance()->removeScene(bonus.get());
        bonus = nullptr;
        sounds.played.clear();
        player->setDefaults();
    }
}

TEST_F(BonusRoundTest, WrongMovesCostAndGiveBackWhatWasHeld)
{
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(c.code);
        startRound(c.code, c.location, c.kind, c.pairs);
        play();
        BonusItemPair* first = pair(0);
        BonusItemPair* second = pair(1);
        switch (c.kind) {
        case SceneGameBonus::KIND_BUILD:
        case SceneGameBonus::KIND_MOVE:
            // Carrying the first piece, a click on the second's outline
            // sends it back; a click on another piece picks nothing up.
            click(first->m_itemA.get());
            ASSERT_TRUE(bonus->carriedItem());
            EXPECT_FALSE(first->m_itemA->isVisible());
            click(second->m_itemB.get());
            EXPECT_FALSE(bonus->carriedItem());
            EXPECT_TRUE(first->m_itemA->isVisible());
            click(first->m_itemA.get());
            click(second->m_itemA.get());
            EXPECT_FALSE(bonus->carriedItem());
            EXPECT_TRUE(second->m_itemA->isVisible());
            EXPECT_EQ(2, soundsNamed("SFX_UI_cursor_neg"));
            // A click on an outline with empty hands.
            click(first->m_itemB.get());
            EXPECT_EQ(3, soundsNamed("SFX_UI_cursor_neg"));
            // Scenery while carrying: a wrong click, and the piece goes home.
            click(first->m_itemA.get());
            click(itemNamed("clutter_0"));
            EXPECT_FALSE(bonus->carriedItem());
            EXPECT_TRUE(first->m_itemA->isVisible());
            break;
        case SceneGameBonus::KIND_MATCH:
            // The second pair's half replaces the first pair's selection; a
            // half clicked twice stays selected.
            click(first->m_itemA.get());
            click(second->m_itemB.get());
            EXPECT_FALSE(first->m_pickedA);
            EXPECT_TRUE(second->m_pickedB);
            click(second->m_itemB.get());
            EXPECT_TRUE(second->m_pickedB);
            EXPECT_TRUE(second->m_pickedB->m_glow);
            // In the game the glowing copy lies over the half and takes the
            // click: the half stays selected all the same.
            click(second->m_pickedB.get());
            EXPECT_TRUE(second->m_pickedB);
            click(itemNamed("clutter_0"));
            break;
        case SceneGameBonus::KIND_COMBINE:
            // Halves of two pairs: nothing is complete.
            click(first->m_itemA.get());
            click(second->m_itemB.get());
            frames(80);
            EXPECT_FALSE(first->m_done);
            EXPECT_FALSE(second->m_done);
            click(itemNamed("clutter_0"));
            break;
        }
        EXPECT_EQ(0, bonus->found());
        EXPECT_EQ(0, filledStars());
        EXPECT_EQ(1, bonus->wrongClicks());
        // An extra find is neither a piece nor a wrong click.
        const size_t heard = sounds.played.size();
        click(itemNamed("hint_1"));
        EXPECT_EQ(1, bonus->wrongClicks());
        EXPECT_EQ(heard, sounds.played.size());
        // A click on empty play area is wrong; one on the status bar is not.
        click(nullptr, 400.0f, 300.0f);
        click(nullptr, 400.0f, 30.0f);
        EXPECT_EQ(2, bonus->wrongClicks());

        Kb2::SceneManager::getInstance()->removeScene(bonus.get());
        bonus = nullptr;
        sounds.played.clear();
    }
}

TEST_F(BonusRoundTest, TheClockRunningOutEndsTheRoundOnce)
{
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(c.code);
        startRound(c.code, c.location, c.kind, c.pairs);
        play();
        makePair(c.kind, 0);
        // Something held when the time runs out goes back.
        click(pair(1)->m_itemA.get());
        bonus->setTime(50);
        frames(60);
        EXPECT_FALSE(bonus->acceptsClicks());
        EXPECT_TRUE(bonus->isClockStopped());
        EXPECT_EQ(1, soundsNamed("SFX_UI_clock_expire"));
        EXPECT_EQ(1, bonus->endRounds);
        ASSERT_TRUE(dialogWithHeader("Lost"));
        EXPECT_EQ("|", GameDialogTest::buttonCaptions(dialogWithHeader("Lost")));
        EXPECT_FALSE(bonus->isRoundComplete());
        EXPECT_FALSE(bonus->carriedItem());
        if (c.kind == SceneGameBonus::KIND_COMBINE) {
            // A half sent to the list stays there.
            EXPECT_TRUE(pair(1)->m_pickedA);
            EXPECT_FALSE(pair(1)->m_itemA->isVisible());
        } else {
            EXPECT_FALSE(pair(1)->m_pickedA);
            EXPECT_TRUE(pair(1)->m_itemA->isVisible());
        }
        EXPECT_FALSE(player->bonusRoundCompleted(player->m_CurrentContainer));
        // Replay starts the same location, round and kind again.
        bonus->onCommand("BONUS_REPLAY", nullptr);
        ASSERT_EQ(1u, Launch::log.size());
        EXPECT_EQ(c.code, Launch::log[0].code);
        EXPECT_EQ(2, Launch::log[0].round);
        EXPECT_EQ(c.kind, Launch::log[0].mode);

        Launch::log.clear();
        Kb2::SceneManager::getInstance()->removeScene(bonus.get());
        bonus = nullptr;
        sounds.played.clear();
    }
}

TEST_F(BonusRoundTest, APieceIsCarriedOnlyOnceTheMouseMovedFarEnough)
{
    startRound("BOO", 16, SceneGameBonus::KIND_MOVE, 10);
    play();
    BonusItemPair* p = pair(0);
    const float x0 = p->m_itemA->x() + 5.0f;
    const float y0 = p->m_itemA->y() + 5.0f;
    const struct {
        float dx;
        float dy;
        bool dragged;
    } cases[] = {
        {0.0f, 4.2f, false},  // 17.64
        {3.0f, 3.0f, false},  // exactly 18: not above
        {0.0f, 4.25f, true},  // 18.06
        {-4.0f, 2.0f, true},  // 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        click(p->m_itemA.get(), x0, y0);
        ASSERT_TRUE(bonus->carriedItem());
        moveMouse(x0 + c.dx, y0 + c.dy);
        EXPECT_EQ(c.dragged, bonus->isDragged());
        // The carried copy keeps the offset at which it was taken.
        EXPECT_FLOAT_EQ(x0 + c.dx, bonus->carriedItem()->x());
        releaseMouse(x0 + c.dx, y0 + c.dy);
        // Without a drag the piece stays in hand; after one, a release away
        // from the target sends it back.
        EXPECT_EQ(!c.dragged, bonus->carriedItem() != nullptr);
        EXPECT_EQ(c.dragged, p->m_itemA->isVisible());
        if (bonus->carriedItem())
            click(itemNamed("clutter_0"));
    }
    // The pause dialog sends a carried piece home.
    click(p->m_itemA.get(), x0, y0);
    ASSERT_TRUE(bonus->carriedItem());
    bonus->requestPause();
    frames(1);
    ASSERT_TRUE(bonus->paused());
    EXPECT_FALSE(bonus->carriedItem());
    EXPECT_TRUE(p->m_itemA->isVisible());
    SceneGameBase::resume(bonus.get());

    // Held without a drag, the next click on the target puts it down.
    click(p->m_itemA.get(), x0, y0);
    releaseMouse(x0, y0);
    click(p->m_itemB.get());
    EXPECT_TRUE(p->m_done);
    EXPECT_EQ(1, bonus->found());
}

TEST_F(BonusRoundTest, TheIdleHintPointsOnlyAtPiecesStillToMove)
{
    const struct {
        const char* code;
        int location;
        int kind;
    } cases[] = {
        {"BOO", 16, SceneGameBonus::KIND_MOVE},
        {"TOO", 14, SceneGameBonus::KIND_MATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int pairs = SceneGameBonus::pairsOfKind(c.kind);
        startRound(c.code, c.location, c.kind, pairs);
        play();
        // All but the last two pairs made; of those, one piece in hand (or
        // one half selected).
        for (int k = 0; k < pairs - 2; ++k)
            makePair(c.kind, k);
        BonusItemPair* held = pair(pairs - 2);
        BonusItemPair* open = pair(pairs - 1);
        click(c.kind == SceneGameBonus::KIND_MATCH ? open->m_itemA.get() : held->m_itemA.get());
        // What is left to point at: the other pair's piece (MOVE), or the
        // other halves (MATCH).
        std::vector<FindableItem*> allowed;
        if (c.kind == SceneGameBonus::KIND_MATCH)
            allowed = {held->m_itemA.get(), held->m_itemB.get(), open->m_itemB.get()};
        else
            allowed = {open->m_itemA.get()};
        for (int round = 0; round < 12; ++round) {
            bonus->onIdleTimer(0);
            EXPECT_GE(bonus->idleCountdown(), 9000);
            EXPECT_LT(bonus->idleCountdown(), 12000);
            const float x = bonus->sparkle()->x();
            const float y = bonus->sparkle()->y();
            bool inside = false;
            for (FindableItem* piece : allowed)
                inside = inside || (x >= piece->x() && x <= piece->x() + PAIRS_SIDE && y >= piece->y() &&
                                    y <= piece->y() + PAIRS_SIDE);
            EXPECT_TRUE(inside) << x << "," << y;
        }
        Kb2::SceneManager::getInstance()->removeScene(bonus.get());
        bonus = nullptr;
    }
}

TEST_F(BonusRoundTest, APairIsCountedOnce)
{
    // BUILD: a placed piece's outline takes nothing more.
    startRound("COR", 13, SceneGameBonus::KIND_BUILD, 10);
    play();
    makePair(SceneGameBonus::KIND_BUILD, 0);
    click(pair(0)->m_itemA.get());
    EXPECT_FALSE(bonus->carriedItem());
    click(pair(1)->m_itemA.get());
    click(pair(0)->m_itemB.get(), pair(0)->m_itemB->x() + 5.0f, pair(0)->m_itemB->y() + 5.0f);
    EXPECT_EQ(1, bonus->found());
    EXPECT_EQ(1, filledStars());
    Kb2::SceneManager::getInstance()->removeScene(bonus.get());

    // MATCH: a made pair cannot be made again, also not while it glides.
    startRound("TOO", 14, SceneGameBonus::KIND_MATCH, 5);
    play();
    click(pair(0)->m_itemA.get());
    click(pair(0)->m_itemB.get());
    bonus->playMatchMade(*pair(0));
    bonus->onItemFound(pair(0)->m_itemA.get(), nullptr);
    frames(100);
    EXPECT_EQ(1, bonus->found());
    EXPECT_EQ(1, filledStars());
    Kb2::SceneManager::getInstance()->removeScene(bonus.get());

    // COMBINE: a half on the panel is not sent again; the last pair's two
    // landings show one prize and one win dialog.
    startRound("JUN", 15, SceneGameBonus::KIND_COMBINE, 5);
    play();
    click(pair(0)->m_itemA.get());
    bonus->clickCombineItem(pair(0)->m_itemA.get());
    EXPECT_FALSE(pair(0)->m_done);
    click(pair(0)->m_itemB.get());
    bonus->clickCombineItem(pair(0)->m_itemB.get());
    EXPECT_EQ(1, bonus->found());
    for (int k = 1; k < 5; ++k) {
        click(pair(k)->m_itemA.get());
        click(pair(k)->m_itemB.get());
    }
    frames(250);
    EXPECT_EQ(5, bonus->found());
    EXPECT_EQ(1, bonus->endRounds);
    EXPECT_TRUE(player->bonusRoundCompleted(player->m_CurrentContainer));
}

TEST_F(BonusRoundTest, AWinFlagsItsContainerAndLeadsOnByTheStory)
{
    // The container c's flag is entry c - 1 of the record, saved as "brc_" c.
    // Containers 1 to 14 go back to the attic; the wins at 15 and 16 lead
    // to the closing vignettes (stages 4 and 5); any win once 15 is done
    // ends the story at 16. Once the story is completed (the seventeenth
    // flag) the way back is the attic again.
    // (No transition is described: the scene that follows is only looked at,
    // never shown.)
    for (const char* name : {"SCENE_ATTIC", "SCENE_VIGNETTE"})
        describe(data->scenes(), "Scene", name);
    struct Case {
        int currentBefore;
        std::vector<int> flagsBefore;
        int flagSet;
        int currentAfter;
        int stage;
        const char* exit;
    };
    std::vector<Case> cases;
    for (int c = 1; c <= 14; ++c)
        cases.push_back({c, {}, c, c, 1, "SCENE_ATTIC"});
    cases.push_back({15, {}, 15, 15, 4, "SCENE_VIGNETTE"});
    cases.push_back({15, {15}, 16, 16, 5, "SCENE_VIGNETTE"});
    cases.push_back({3, {15}, 16, 16, 5, "SCENE_VIGNETTE"});
    cases.push_back({16, {15, 16, 17}, 16, 16, 5, "SCENE_ATTIC"});
    const std::string saveFile = world.playersFolder() + "/Ann.plr";
    for (const Case& c : cases) {
        SCOPED_TRACE("container " + std::to_string(c.currentBefore) + ", " + std::to_string(c.flagsBefore.size()) +
                     " flags before");
        player->setDefaults();
        for (int flag : c.flagsBefore)
            player->setBonusRoundCompleted(flag, true);
        player->m_CurrentContainer = c.currentBefore;
        BonusProgress::setStoryStage(1);
        startRound("COR", 13, SceneGameBonus::KIND_BUILD, SceneGameBonus::pairsOfKind(SceneGameBonus::KIND_BUILD));
        play();
        for (int k = 0; k < SceneGameBonus::pairsOfKind(SceneGameBonus::KIND_BUILD); ++k)
            makePair(SceneGameBonus::KIND_BUILD, k);
        frames(200);
        ASSERT_TRUE(bonus->isRoundComplete());
        EXPECT_EQ(c.stage, BonusProgress::storyStage());

        // What the disk holds, by the record's own keys.
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        ASSERT_TRUE(store->loadFile(saveFile));
        const Kb2::PropertyNode* record = store->getNode("player");
        ASSERT_NE(nullptr, record);
        const Kb2::PropertyNode* flags = record->getNode("bonusroundcompleted");
        ASSERT_NE(nullptr, flags);
        for (int n = 1; n <= Vellumore5Player::BONUS_ROUNDS; ++n) {
            const bool expected = n == c.flagSet ||
                                  std::find(c.flagsBefore.begin(), c.flagsBefore.end(), n) != c.flagsBefore.end();
            EXPECT_EQ(expected ? 1 : 0, Kb2::asInt(flags->getValue("brc_" + std::to_string(n)))) << n;
            EXPECT_EQ(expected, player->bonusRoundCompleted(n)) << n;
        }
        EXPECT_EQ(c.currentAfter, player->m_CurrentContainer);

        // The win dialog's button leads on.
        bonus->onCommand("BONUS_ATTIC", nullptr);
        Kb2::Scene* next = Kb2::SceneManager::getInstance()->nextScene();
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(c.exit, next->name());
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        manager->setNextScene(nullptr);
        manager->removeScene(next);
        manager->removeScene(bonus.get());
        bonus = nullptr;
    }
}

// Which container a bonus round is for now, as the game offers it: the
// current container's own bonus game once its four story rounds are won
// and until it is, the story's last round between the wins of containers
// 15 and 16; nothing else.
TEST_F(BonusRoundTest, ARoundIsDueOnlyForTheContainerThatOffersItNow)
{
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    const char* const box7[] = {"LEM_3", "BIK_3", "ICE_3", "REC_3", "COR_1"};
    const char* const box15[] = {"SUM_5", "CUR_5", "BAR_5", "CUB_5", "JUN_3"};
    for (int k = 0; k < 5; ++k) {
        texts->texts()["7_" + std::to_string(k + 1)] = box7[k];
        texts->texts()["15_" + std::to_string(k + 1)] = box15[k];
    }
    const int build = SceneGameBonus::KIND_BUILD, combine = SceneGameBonus::KIND_COMBINE;
    const int move = SceneGameBonus::KIND_MOVE;
    struct Case {
        const char* what;
        int container;
        int won; // of its four story rounds, from the first
        std::vector<int> flags;
        const char* code;
        int kind;
        int due;
    };
    const Case cases[] = {
        {"container 7's bonus game", 7, 4, {}, "COR", build, 7},
        {"another location", 7, 4, {}, "TOO", SceneGameBonus::KIND_MATCH, 0},
        {"another kind", 7, 4, {}, "COR", SceneGameBonus::KIND_MATCH, 0},
        {"three story rounds won", 7, 3, {}, "COR", build, 0},
        {"its bonus round won", 7, 4, {7}, "COR", build, 0},
        {"container 15's bonus game", 15, 4, {}, "JUN", combine, 15},
        {"container 15 before its last story round", 15, 3, {}, "JUN", combine, 0},
        {"the last round after container 15's", 15, 4, {15}, "BOO", move, 16},
        {"container 15's again once won", 15, 4, {15}, "JUN", combine, 0},
        {"the last round before container 15's", 15, 4, {}, "BOO", move, 0},
        {"the last round once won", 16, 4, {15, 16}, "BOO", move, 0},
        {"everything done", 16, 4, {15, 16, 17}, "JUN", combine, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->setDefaults();
        player->m_CurrentContainer = c.container;
        const char* const* row = c.container == 7 ? box7 : box15;
        for (int k = 0; k < c.won; ++k) {
            const std::pair<std::string, int32_t> code = SceneAttic::splitKeepsakeCode(Kb2::UTF8String(row[k]));
            player->m_RoundScore[SceneAttic::locationNumber(code.first) - 1][code.second - 1] = 10;
        }
        for (int flag : c.flags)
            player->setBonusRoundCompleted(flag, true);
        EXPECT_EQ(c.due, SceneGameBonus::containerDue(player, c.code, c.kind));
    }
    EXPECT_EQ(0, SceneGameBonus::containerDue(nullptr, "COR", build)) << "no player";
}

// A practice round won records nothing, though the player's container is
// due for it; lost, its replay is one too. Another round's replay is not.
TEST_F(BonusRoundTest, APracticeRoundRecordsNothingAndItsReplayIsOneToo)
{
    // The launcher makes and starts the scene, as the hub's does.
    SceneGameBase::setRoundLauncher([](const Kb2::UTF8String& code, int32_t round, int32_t mode) {
        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        Kb2::Scene* made = manager->addScene(code.bytes(), "");
        if (SceneGameBase* scene = dynamic_cast<SceneGameBase*>(made)) {
            scene->startRound(mode, round);
            manager->setNextScene(scene);
        }
    });
    for (const char* name : {"SCENE_ATTIC", "SCENE_VIGNETTE"})
        describe(data->scenes(), "Scene", name);
    const int build = SceneGameBonus::KIND_BUILD;
    const int pairs = SceneGameBonus::pairsOfKind(build);
    player->m_CurrentContainer = 15;
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();

    startRound("COR", 13, build, pairs);
    bonus->setPractice(true);
    play();
    for (int k = 0; k < pairs; ++k)
        makePair(build, k);
    frames(200);
    ASSERT_TRUE(bonus->isRoundComplete());
    for (int n = 1; n <= Vellumore5Player::BONUS_ROUNDS; ++n)
        EXPECT_FALSE(player->bonusRoundCompleted(n)) << n;
    EXPECT_EQ(15, player->m_CurrentContainer);
    EXPECT_EQ(1, BonusProgress::storyStage());
    bonus->onCommand("BONUS_ATTIC", nullptr);
    ASSERT_NE(nullptr, manager->nextScene());
    EXPECT_EQ("SCENE_ATTIC", manager->nextScene()->name());
    manager->setNextScene(nullptr);
    manager->removeScene(bonus.get());

    for (bool practice : {true, false}) {
        SCOPED_TRACE(practice ? "practice" : "for the container");
        startRound("COR", 13, build, pairs);
        bonus->setPractice(practice);
        play();
        bonus->setTime(50);
        frames(60);
        ASSERT_EQ(1, bonus->endRounds);
        bonus->onCommand("BONUS_REPLAY", nullptr);
        SceneGameBonus* replay = dynamic_cast<SceneGameBonus*>(manager->nextScene());
        ASSERT_NE(nullptr, replay);
        ASSERT_NE(bonus.get(), replay);
        EXPECT_EQ(practice, replay->isPractice());
        manager->setNextScene(nullptr);
        manager->removeScene(replay);
        manager->removeScene(bonus.get());
    }
}

// The game's own bonus data: each location, started as the hub starts it,
// is won by moving its pieces from where the data puts them onto their
// places, and names its texts, pictures and music.
TEST_F(BonusRoundTest, TheGamesBonusLocationsAreWonFromTheirDescribedPlaces)
{
    const std::string dataFolder = KB2_SOURCE_DIR "/data/";
    auto load = [&](const std::string& file) {
        SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        EXPECT_TRUE(store->loadFile(dataFolder + file)) << file;
        return store;
    };
    SmartPtr<Kb2::PropertyStore> scenes = load("scenes/bonus.xml");
    for (const SmartPtr<Kb2::AbstractProperty>& scene : scenes->getNode("scenes")->getChildren())
        data->scenes()->setProperty(scene->clone());
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    SmartPtr<Kb2::PropertyStore> strings = load("properties/bonus_texts.xml");
    for (const SmartPtr<Kb2::AbstractProperty>& entry : strings->getChildren())
        texts->texts()[entry->getName()] = Kb2::asString(entry.get());
    // Picture sizes from the files the sections name.
    std::map<std::string, std::pair<float, float>> sizes;
    SmartPtr<Kb2::PropertyStore> sections = load("properties/bonus_resources.xml");
    for (const SmartPtr<Kb2::AbstractProperty>& section : sections->getVector("Sections")->getElements()) {
        for (const SmartPtr<Kb2::AbstractProperty>& image : Kb2::asNode(section.get())->getChildren()) {
            const Kb2::PropertyNode* node = Kb2::asNode(image.get());
            if (!node->hasChild("file"))
                continue;
            std::ifstream png(dataFolder + Kb2::asString(node->getProperty("file")), std::ios::binary);
            unsigned char header[24] = {};
            ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof header)) << image->getName();
            auto be = [&](int at) {
                return static_cast<float>((header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) |
                                          header[at + 3]);
            };
            sizes[image->getName()] = {be(16), be(20)};
        }
    }

    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(c.code);
        player->setDefaults();
        const std::string key = std::to_string(c.location) + "_" + std::to_string(c.kind);
        for (const std::string& text : {"BONUS_UIBAR_" + key, "BONUS_INSTRUCTIONS_" + key, "BONUS_WIN_BODY_" + key})
            EXPECT_TRUE(texts->hasText(text)) << text;

        Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
        bonus = static_cast<ProbeBonus*>(manager->addScene(c.code, ""));
        ASSERT_NE(nullptr, bonus.get());
        bonus->startRound(c.kind, 1);
        manager->setNextScene(bonus.get());
        manager->tick(16);
        ASSERT_EQ(c.pairs, static_cast<int>(bonus->pairs().size()));
        ASSERT_NE(nullptr, bonus->prize());
        if (c.kind == SceneGameBonus::KIND_BUILD || c.kind == SceneGameBonus::KIND_COMBINE) {
            ASSERT_NE(nullptr, bonus->screen());
        }
        if (c.kind == SceneGameBonus::KIND_BUILD) {
            ASSERT_NE(nullptr, bonus->finalImage());
        }
        for (const SmartPtr<BonusItemPair>& p : bonus->pairs()) {
            ASSERT_TRUE(p->m_itemA && p->m_itemB);
            for (FindableItem* piece : {p->m_itemA.get(), p->m_itemB.get()}) {
                ASSERT_EQ(1u, sizes.count(piece->m_image.bytes())) << piece->m_image.bytes();
                piece->setSize(sizes[piece->m_image.bytes()].first, sizes[piece->m_image.bytes()].second);
            }
        }
        play();
        for (const SmartPtr<BonusItemPair>& p : bonus->pairs()) {
            FindableItem* a = p->m_itemA.get();
            FindableItem* b = p->m_itemB.get();
            const float ax = a->x() + a->width() / 2, ay = a->y() + a->height() / 2;
            const float bx = b->x() + b->width() / 2, by = b->y() + b->height() / 2;
            if (c.kind == SceneGameBonus::KIND_BUILD || c.kind == SceneGameBonus::KIND_MOVE) {
                click(a, ax, ay);
                moveMouse(ax + 20.0f, ay + 20.0f);
                moveMouse(bx, by);
                releaseMouse(bx, by);
                // The piece lands on the place its picture was drawn for.
                EXPECT_FLOAT_EQ(b->x() + 2.0f, a->x());
            } else {
                click(a, ax, ay);
                click(b, bx, by);
                frames(c.kind == SceneGameBonus::KIND_MATCH ? 100 : 20);
            }
            EXPECT_TRUE(p->m_done);
        }
        frames(250);
        EXPECT_TRUE(bonus->isRoundComplete());
        EXPECT_EQ(c.pairs, filledStars());
        EXPECT_TRUE(dialogWithHeader(texts->getText("BONUS_WIN_HEADER")));
        manager->removeScene(bonus.get());
        bonus = nullptr;
    }
}

} // namespace
