// The hidden-object round: a location picture full of clutter, five
// customers whose bubbles ask for items, a top bar with the clock, the hint
// counter and fifteen stars (story rounds, mode 5) or a found/required count
// (blitz rounds, mode 0).
//
// The scene is made from the description named by the location's container
// code ("LEM" ... "CUB"), given its mode and round by startRound and then
// switched to (the hub's round launcher). Its operations are spread over
// four files: set-up and layout (SceneGame.cpp), customers and found items
// (SceneGameCustomers.cpp), special finds, hints and the camera flash
// (SceneGameFinds.cpp), and the end of the round with its results and
// trophies (SceneGameEnd.cpp).
//
// Description parts: "UIBAR" (required), "LABEL_NUM_HINTS", "BUTTON_HINT"
// ("DoHint"), "BUTTON_MOREHINTS" ("DoMoreHints"), "BUTTON_MENU" ("MENU"),
// items "item_0".."item_N" (contiguous), "hint_1".."4", "thermometer_1".."2",
// "camera_1".."2", "explodable_1".."3", "collectable", "magnet".
//
// The object factory knows it as "SceneGame".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "game/round/ItemGroup.h"
#include "game/round/SceneGameBase.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class HighScoreTable;
class Image;
class Label;
class MouseMessageData;
class PropertyNode;
class Sprite;
} // namespace Kb2

class DialogMedium;
class FindableItem;
class RequestBubble;
class Vellumore5Player;

class SceneGame : public SceneGameBase {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    static constexpr int CUSTOMERS = 5;
    static constexpr int QUOTA_CLASSES = 5;
    static constexpr int STORY_REQUESTS = 15;
    static constexpr int STARS = 15;
    static constexpr int32_t STORY_TIME = 300000;
    static constexpr int32_t FLASH_TIME = 3000;
    static constexpr int32_t END_DELAY = 1201;
    static constexpr int HINT_PICKUPS = 4;
    static constexpr int TROPHY_NONE = -1;

    // The result of a finished round (endRound).
    enum Result { RESULT_NONE, RESULT_GOLD, RESULT_SILVER, RESULT_BRONZE, RESULT_LOST, RESULT_BLITZ };

    explicit SceneGame(const Kb2::PropertyNode* description);
    ~SceneGame() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Starts the round named by the environment setting KB2_START_ROUND
    // ("<code>[,<round>[,<mode>]]", e.g. "LEM,1,5"; round 1 and story mode
    // by default) the way the hub's launcher does, in place of the first
    // scene. A bonus location's code ("COR", "TOO", "JUN", "BOO") goes
    // through the launcher itself, as the attic's bonus button does (round
    // 0 and the kind its data plays by default); won, it counts only for a
    // container whose bonus game it is now (SceneGameBonus::containerDue),
    // else it is a practice round. For developers and tests; false when the
    // setting is absent or names no round.
    static bool startFromEnvironment();

    // --- Set-up and layout (SceneGame.cpp) ---
    void startRound(int32_t mode, int32_t round) override;
    bool activate() override;
    // The round frame's layout, then the round's own (the "buildLayout" of
    // the round).
    void loadComponents() override;
    void buildItems() override;
    void onNamedCallback(const std::string& name) override;
    // Kind 0-5 (see the tutorial table in SceneGame.cpp); true when a
    // dialog was opened.
    bool showTutorial(int kind, bool atStart);
    // The tutorial to show when the round starts, or -1.
    int startTutorialKind() const;
    void beginPlay();
    // Picks the 15 requests of a story round from the shuffled queue.
    void chooseRequests();
    void hideFoundSpecials();
    // Whether the item belongs in this round's picture: a story round
    // leaves out what its location shows only from a later round on.
    bool showsItem(const FindableItem* item) const;
    // Takes every item this round does not show out of the picture.
    void leaveOutLaterItems();

    // The quotas of a story round (classes 0-4); false (quotas unchanged)
    // for a round outside 1-5.
    static bool quotaFor(int round, int32_t quota[QUOTA_CLASSES]);

    // --- Customers and found items (SceneGameCustomers.cpp) ---
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    void update(int32_t milliseconds) override;
    void processClick(Kb2::MouseMessageData* data) override;
    void scheduleIdleTimer(bool shortWait) override;
    void onIdleTimer(int32_t value) override;
    virtual void onItemFound(FindableItem* item);
    void acceptFoundItem(FindableItem* item);
    void removeFromGroup(FindableItem* item);
    void playBurst(int count);
    // A blitz round's found count, its text ending on the label's place.
    void showFoundCount(int count);
    void addNewRequestBubble();
    // The items of the next group of the queue (empty when none is left).
    KbVector<Kb2::SmartPtr<FindableItem>> nextRequestGroup();
    void showHint();
    // "END_ROUND_BLITZ": asks once whether best times go online, then
    // records the time.
    void shareBlitzTime();
    // The pitch of "SFX_item_10_14" for a request completed after `found`.
    static float completionPitch(int found, int required);
    // The frame of star `count` once its request is served.
    static int starFrameFor(int count);
    // How many items a customer asks for, given the group's remaining items
    // and a random 0 or 1.
    static int itemsAsked(int mode, int remaining, int random);

    // --- Special finds, hints, camera flash (SceneGameFinds.cpp) ---
    void onHintPickup(FindableItem* item);
    void onThermometer(FindableItem* item);
    void onCamera(FindableItem* item);
    void onExplodable(FindableItem* item);
    void onCollectable(FindableItem* item);
    void playHintPickup();
    void playThermometer();
    void playCamera();
    void playCanOrPicture();
    void changeHints(int delta);
    void useHint();
    void updateMoreHintsButton();
    // Keeps the pointer position and refreshes the thermometer readings;
    // false (the event goes on).
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    void refreshThermometer(RequestBubble* bubble) override;
    void startCameraFlash();
    void playTrophySound();
    // The steps every pickup shares (taken, found flag, collection trophy
    // sound, pending effect, first-find tutorial); true when the effect is
    // to run now.
    bool pickUp(FindableItem* item, int kind, int count, int seenFlag, int tutorial, int trophy);
    // The hint count shown: the player's in story rounds, else the round's.
    int hintCount() const;
    // The thermometer reading 0-8 of an item for a pointer at that distance
    // from its centre (visible, and whether the pointer is inside it).
    static int thermometerReading(bool visible, bool inside, float distance);

    // --- End of round (SceneGameEnd.cpp) ---
    void onTimeUp() override;
    void awardNextTrophy();
    void endRound() override;
    void recordBlitzTime(bool share);
    // A won round: the last won location moves on.
    void recordWin();

    // The first trophy (0-11) the finished round earns that the player has
    // not earned yet, by the rules in SceneGameEnd.cpp; TROPHY_NONE when none.
    static int nextTrophy(const Vellumore5Player& player, int mode, int location, int found, int required,
                          int32_t time, int hintedFinds, int thermometerFinds);
    // The result for the round's state; RESULT_NONE while a story round's
    // clock still runs with requests open.
    static Result resultOf(int mode, int found, int required, int32_t time);
    // A blitz time is a new best when there is none yet or it is shorter.
    static bool isNewBest(int32_t best, int32_t time);
    // The local best-time table of the location (null outside 1-12): the
    // best-times scene's table of that location.
    static Kb2::HighScoreTable* blitzTableFor(int location);

    // The location of the last round won (gold, silver, bronze) and the
    // value it had before.
    static int32_t g_LastWonLocation;
    static int32_t g_PreviousWonLocation;
    static const float TROPHY_SKEW[12];
    static const float TROPHY_SCALE[12];

    // State for tests and the hub.
    const int32_t* typeQuota() const { return m_TypeQuota; }
    const KbVector<unsigned int>& requestQueue() const { return m_RequestQueue; }
    const KbVector<Kb2::SmartPtr<ItemGroup>>& itemGroups() const { return m_ItemGroups; }
    RequestBubble* customer(int slot) const;
    int requestsIssued() const { return m_RequestsIssued; }
    int hintPickupsLeft() const { return m_HintPickupsLeft; }
    int roundHints() const { return m_RoundHints; }
    int hintedFinds() const { return m_HintedFinds; }
    int thermometerFinds() const { return m_ThermometerFinds; }
    bool cameraFlashOn() const { return m_CameraFlashOn; }
    int32_t cameraFlashTime() const { return m_CameraFlashTime; }
    const KbVector<Kb2::SmartPtr<FindableItem>>& flashedItems() const { return m_FlashedItems; }
    FindableItem* pendingSpecial() const { return m_PendingSpecial.get(); }
    Kb2::Sprite* flashOverlay() const { return m_FlashOverlay.get(); }
    Kb2::Label* foundCountLabel() const { return m_FoundCountLabel.get(); }
    Kb2::Label* requiredCountLabel() const { return m_RequiredCountLabel.get(); }
    bool endSequenceStarted() const { return m_EndStarted; }
    void setRoundHints(int hints) { m_RoundHints = hints; }

protected:
    // The current player (null without a player manager or player).
    static Vellumore5Player* player();
    // The location's container code ("" outside 1-16).
    std::string locationCode() const;
    bool isStory() const { return m_mode == 5; }
    FindableItem* findItem(const std::string& name) const;
    ItemGroup* findGroup(int id) const;
    void addEndDelay();
    // Sparkle on a shown special of the kind; false when none is shown.
    bool sparkleOnKind(const char* prefix, int count);
    bool sparkleOnWantedItem();
    // Whether the script host has a global function of that name.
    static bool functionExists(const char* name);
    Kb2::Sprite* addSceneSprite(float x, float y, Kb2::Image* image);

    int32_t m_TypeQuota[QUOTA_CLASSES];
    int m_RequestsIssued;
    int m_HintPickupsLeft;
    int m_RoundHints;
    int m_HintedFinds;
    int m_ThermometerFinds;
    Kb2::Point_t<float> m_MousePosition;
    Kb2::SmartPtr<RequestBubble> m_Customers[CUSTOMERS];
    Kb2::SmartPtr<Kb2::Label> m_HintsLabel;
    Kb2::SmartPtr<Kb2::Button> m_HintButton;
    Kb2::SmartPtr<Kb2::Sprite> m_ItemCountBox;
    Kb2::SmartPtr<Kb2::Label> m_FoundCountLabel;
    Kb2::SmartPtr<Kb2::Label> m_RequiredCountLabel;
    KbVector<Kb2::SmartPtr<ItemGroup>> m_ItemGroups;
    KbVector<unsigned int> m_RequestQueue;
    bool m_CameraFlashOn;
    int32_t m_CameraFlashTime;
    Kb2::SmartPtr<Kb2::Sprite> m_CameraFlashSprite;
    Kb2::SmartPtr<Kb2::Sprite> m_FlashOverlay;
    KbVector<Kb2::SmartPtr<FindableItem>> m_FlashedItems;
    Kb2::SmartPtr<FindableItem> m_PendingSpecial;
    // The end sequence has begun (the last request completed or the clock
    // ran out): the clock no longer runs out on a round already decided.
    bool m_EndStarted;
};
