// The bonus round: a round scene in which the player makes pairs of items
// against the clock (three minutes) instead of serving customers. Four kinds
// (the play mode 1 to 4):
//   BUILD   10 pairs: drag each loose piece onto its outline on a picture
//           that slides in; the finished picture fades in at the end;
//   MATCH    5 pairs: click the two halves of a pair (either order); they
//           glide together in the middle and vanish;
//   COMBINE  5 pairs: click each half; it flies to its row of the list panel
//           that slides in, next to the pair's name;
//   MOVE    10 pairs: drag each loose item onto its place.
// Each pair made fills the next star of the status bar; all pairs made show
// the prize and the win dialog, the clock running out the lose dialog.
//
// Description (named by the location's container code, type
// "SceneGameBonus"): the round frame's status bar ("UIBAR" with the bonus
// bar as frame 1, "BUTTON_MENU", "LABEL_TIMER"), items "item_0", "item_1",
// ... (the pieces, type 2, whose image names hold the kind's word "BUILD",
// "MATCH", "COMBINE" or "MOVE" and whose name texts end in " a" (the piece,
// or one half) or " b" (its target, or the other half)) and pockets
// "pocket_0", ... whose name texts hold "prize" (every kind), "screen" (the
// picture or list panel of BUILD and COMBINE) or "final image" (BUILD).
// Items and pockets of another kind are hidden. Texts:
// "BONUS_UIBAR_<location>_<kind>", "BONUS_INSTRUCTIONS_<location>_<kind>",
// "BONUS_ROUND_HEADER", "BONUS_WIN_HEADER", "BONUS_WIN_BODY_<location>_<kind>",
// "BONUS_LOSE_HEADER", "BONUS_LOSE_BODY".
//
// The object factory knows it as "SceneGameBonus".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Label.h"
#include "game/round/BonusItemPair.h"
#include "game/round/FindableItem.h"
#include "game/round/SceneGameBase.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Image;
class MouseMessageData;
class PropertyNode;
} // namespace Kb2

class DialogMedium;
class Vellumore5Player;

class SceneGameBonus : public SceneGameBase {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    // The kinds (play modes 1 to 4).
    enum Kind : int32_t { KIND_BUILD = 1, KIND_MATCH = 2, KIND_COMBINE = 3, KIND_MOVE = 4 };
    static constexpr int32_t ROUND_TIME = 180000;
    // The list panel's rows.
    static constexpr int32_t COMBINE_ROWS = 5;
    // A carried piece counts as dragged once the mouse has moved more than
    // the square root of this many pixels from where it was picked up.
    static constexpr float DRAG_THRESHOLD_SQUARED = 18.0f;
    // Frames of "UIBAR_Stars": empty and filled.
    static constexpr int32_t STAR_EMPTY = 0;
    static constexpr int32_t STAR_FILLED = 5;
    // A piece put down lands this far right of and below its outline.
    static constexpr float PUT_DOWN_OFFSET = 2.0f;
    // The list panel: a fitted half's box, the two columns' x and the rows'
    // first y and step, from the panel's position; the names' x.
    static constexpr float COMBINE_FIT = 58.0f;
    static constexpr float COMBINE_COLUMN_A = 91.0f;
    static constexpr float COMBINE_COLUMN_B = 157.0f;
    static constexpr float COMBINE_FIRST_ROW = 33.0f;
    static constexpr float COMBINE_ROW_STEP = 60.0f;
    static constexpr float COMBINE_NAME_X = 200.0f;
    // The stinger plays this long before the round's music follows.
    static constexpr int32_t STINGER_TIME = 9800;

    // The pairs to make and the star row of a kind; 0 pairs for another
    // mode.
    static int32_t pairsOfKind(int32_t kind);
    static float firstStarX(int32_t kind);
    static float starStep(int32_t kind);

    explicit SceneGameBonus(const Kb2::PropertyNode* description);
    ~SceneGameBonus() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // The container whose bonus game the bonus location's round of the kind
    // is for the player now, as the game offers it: the current container
    // (1 to 15) when its bonus game ("<n>_5") is that location and kind, its
    // four keepsake rounds are won and its bonus round is not; the last
    // container (16) for the story's last round (SceneVignette's) once
    // container 15's bonus round is won and until the last is. 0 for none
    // (no player, or any other round).
    static int32_t containerDue(const Vellumore5Player* player, const std::string& code, int32_t kind);

    // A practice round records nothing when it is won (and neither does its
    // replay): for a round started outside the game's own way to it, the
    // developers' KB2_START_ROUND (SceneGame::startFromEnvironment), when no
    // container is due for it.
    void setPractice(bool practice) { m_practice = practice; }
    bool isPractice() const { return m_practice; }

    // "BONUS_REPLAY" (a practice round's replay is one too), "BONUS_ATTIC",
    // "BONUS_INSTRUCTIONS_PLAY"; the rest goes to the round frame.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // The round frame's clock and requests; a pause or menu dialog sends a
    // carried piece home.
    void update(int32_t time) override;
    // Shows the scene, then the instructions.
    bool activate() override;
    // The round frame's layout (which builds the items), then the bonus
    // status bar: title, stars, no hint counter or hint buttons.
    void loadComponents() override;

    // --- The round's operations. ---
    // Kind, round and the three-minute clock.
    void startRound(int32_t mode, int32_t round) override;
    // "StartMusicLoop" starts the round's music; the rest goes to the frame.
    void onNamedCallback(const std::string& name) override;
    // A piece goes to onItemFound, scenery is a wrong click, other types do
    // nothing; nothing once the round is complete.
    void processClick(Kb2::MouseMessageData* data) override;
    // Pairs the items of the kind, finds the pockets and places the picture
    // or the list panel out of view.
    void buildItems() override;
    // 9000 ms (short) or 13000 ms, plus up to 3 s.
    void scheduleIdleTimer(bool shortWait) override;
    // Sparkles on a random piece that is not carried, selected or placed.
    void onIdleTimer(int32_t value) override;
    // The frame's wrong click; a carried piece goes back.
    void onWrongClick() override;
    // Clicks off, clock stopped, what was carried or selected goes back;
    // 500 ms later endRound.
    void onTimeUp() override;
    // Turns the scrapbook to the bonus page, saves the players and shows
    // the win or (after the clock ran out) the lose dialog.
    void endRound() override;
    // By kind: clickBuildItem, clickMatchItem or clickCombineItem.
    virtual void onItemFound(FindableItem* item, Kb2::MouseMessageData* data);

    // The mouse's moves and releases carry and put down pieces (BUILD,
    // MOVE); never consumed.
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    bool onMouseUp(Kb2::MouseMessageData* data) override;

    // --- Set-up and start. ---
    void showInstructions();
    void startPlay();
    void enableClicks();
    void addItemToPair(FindableItem* item);
    // The pair whose side-a (else side-b) key contains the item's key
    // without its side suffix; null when none.
    BonusItemPair* findPair(FindableItem* item);
    void setTargetsVisible(bool visible);

    // --- Play. ---
    void clickBuildItem(FindableItem* item, Kb2::MouseMessageData* data);
    void dragCarriedItem(Kb2::MouseMessageData* data);
    void releaseCarriedItem(Kb2::MouseMessageData* data);
    void dropCarriedItem();
    void clickMatchItem(FindableItem* item);
    void playMatchMade(BonusItemPair& pair);
    void onMatchMadeDone(BonusItemPair& pair);
    void clickCombineItem(FindableItem* item);
    void moveAndScaleCombineItem(FindableItem* copy);
    // The list panel's row whose name occurs in the key: 0 to 4, else 5.
    int32_t combineRowOf(const Kb2::UTF8String& key) const;
    bool allPairsDone() const;
    void clearPickedCopies();

    // --- The end. ---
    void showPrize();
    void onCombineItemPlaced();
    // Records a completed bonus round in the current player's progress and
    // the story stage (nothing for a practice round).
    void recordCompletion();

    // Adaptors of the scheduled steps.
    void callEndRound();
    void callNamedCallback(const std::string& name);

    // Read by tests and the end-to-end runs.
    const KbVector<Kb2::SmartPtr<BonusItemPair>>& pairs() const { return m_pairs; }
    FindableItem* carriedItem() const { return m_carriedItem.get(); }
    FindableItem* prize() const { return m_prize.get(); }
    FindableItem* screen() const { return m_screen.get(); }
    FindableItem* finalImage() const { return m_finalImage.get(); }
    Kb2::Label* combineLabel(int32_t row) const;
    Kb2::Label* kindLabel() const { return m_kindLabel.get(); }
    Kb2::Sprite* star(int32_t index) const;
    bool isDragged() const { return m_dragged; }
    int32_t found() const { return m_found; }
    int32_t required() const { return m_required; }
    int32_t timeLeft() const { return m_time; }
    bool isRoundComplete() const { return m_roundComplete; }
    bool acceptsClicks() const { return m_acceptClicks; }
    bool isClockStopped() const { return m_clockStopped; }
    int32_t idleCountdown() const { return m_idleCountdown; }

private:
    // The text of a key, or empty.
    static Kb2::UTF8String textOf(const std::string& key);
    // "<location>_<kind>" for the numbered text keys.
    std::string locationAndKind() const;
    // After m_found has gone up: its star shows filled.
    void fillNextStar();
    // A pair is complete: counted once; the clock stops with the last one.
    void completePair(BonusItemPair& pair);
    // The scene's size (its picture's), for the meeting point and the prize.
    float sceneWidth() const;
    float sceneHeight() const;
    bool timeIsUp() const { return m_countDown && m_time <= 0; }

    KbVector<Kb2::SmartPtr<BonusItemPair>> m_pairs;
    Kb2::SmartPtr<FindableItem> m_carriedItem;
    Kb2::SmartPtr<FindableItem> m_prize;
    Kb2::SmartPtr<FindableItem> m_screen;
    Kb2::SmartPtr<FindableItem> m_finalImage;
    Kb2::SmartPtr<Kb2::Label> m_combineLabels[COMBINE_ROWS];
    Kb2::SmartPtr<Kb2::Label> m_kindLabel;
    bool m_dragged;
    Kb2::Point_t<float> m_grabPoint;
    bool m_practice;
};
