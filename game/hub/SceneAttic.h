// The attic ("SCENE_ATTIC"): the hub the player returns to between story
// rounds. Sixteen keepsake containers are worked through in order; each
// holds four keepsakes, one per story round (a location and a round there),
// earned when that round scores 10 or more. With all four earned the
// container's bonus game is offered; once it is played the next container
// becomes current and is opened with its key. The console (the bottom 200
// pixels) shows the next round's titles, the four keepsake slots with their
// medal stars and the play, replay, bonus-game and scrapbook buttons.
//
// Much of the animation lives in the game's scripts, called by name; the
// scripts answer with commands (onCommand) when their animations end.
//
// A fresh attic is made for each visit: it takes itself out of the scene
// manager's list when it is left.
//
// Numbering: containers 1 to 16 ("CURRENT_CONTAINER"; 16 means every
// container is done); the player's "OpenedContainer" and
// "BonusRoundCompleted" flags of container c are their entries c - 1.
//
// The class also holds the round launcher (launchRound and its helpers),
// through which every round of the game is started.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/ClassInfo.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "game/SceneVellumore5.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Dialog;
class Label;
class MouseMessageData;
class PropertyNode;
class Scene;
class SoundNode;
class Sprite;
} // namespace Kb2

class Keepsake;
class KeepsakeContainer;
class Vellumore5Player;

class SceneAttic : public SceneVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int CONTAINERS = 16;
    static constexpr int CODE_ROWS = 15;
    static constexpr int SLOTS = 4;
    // A keepsake round counts as passed from this score on; the medal
    // thresholds of the stars.
    static constexpr float PASS_SCORE = 10.0f;
    static constexpr float SILVER_SCORE = 13.0f;
    static constexpr float GOLD_SCORE = 15.0f;
    // Keepsake rounds that must be passed before play is possible again after
    // the story is completed.
    static constexpr int ALL_KEEPSAKES = 60;
    // Attic stages (the player's hub entry state).
    enum Stage : int32_t {
        STAGE_DONE_OPENING = 0,
        STAGE_NEW = 1,
        STAGE_IN_PROGRESS = 2,
        STAGE_CLOSED = 4,
        STAGE_ALL_DONE = 5,
        STAGE_BONUS_DUE = 7,
        STAGE_BONUS_ANIMATED = 8,
        STAGE_FROM_SCRAPBOOK = 9,
    };
    // Container states.
    enum ContainerState : int32_t { AHEAD = 0, CURRENT_CLOSED = 1, CURRENT_OPEN = 2, FINISHED = 3 };

    // How the launcher starts the round on a new scene that is not a round
    // scene of the game (SceneGameBase::startRound starts those): a hook for
    // stand-in scenes.
    using RoundStarter = void (*)(Kb2::Scene* scene, int32_t playMode, int32_t round);

    explicit SceneAttic(const Kb2::PropertyNode* description);
    ~SceneAttic() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // --- Entry and set-up. ---
    // Entering the attic (the scene manager's set-up of the scene).
    void setUp() override;
    // The full rebuild of the hub for the present progress.
    void rebuild();
    void update(int32_t time) override;
    void deactivate() override;
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    bool onMouseDown(Kb2::MouseMessageData* data) override;

    // --- Progress rules. ---
    void updateAtticStage();
    void computeContainerStates();
    void applyContainerStates();
    void computeSlotScores();
    bool isKeepsakePassed(const Kb2::UTF8String& code) const;
    // ("", 0) for a code shorter than five characters or without a digit at 4.
    static std::pair<std::string, int32_t> splitKeepsakeCode(const Kb2::UTF8String& code);
    // 1 to 12 for a story location code; 0 for any other.
    static int32_t locationNumber(const std::string& code);
    void selectNextKeepsake();
    void setRoundChange(int32_t previousRound, int32_t newRound);
    int32_t consoleStateFor() const;
    int32_t countPassedKeepsakes() const;
    int32_t countLeadingPassedKeepsakes() const;
    int32_t countAllPassedKeepsakes() const;
    void findCurrentContainer();
    void skipCompletedContainers();
    bool evaluateProgress();

    // --- Containers, key and console. ---
    void openCurrentContainer();
    void sendKeepsakesToButtons();
    void scheduleButtonUpdate();
    void hideContainerSparkles();
    void showBonusSparkle();
    void showBonusKey();
    void showConsole();
    void buildContainers();
    void sendKeepsakeToScrapbook();
    void setBigKeepsakePicture();
    void loadKeepsakeCodes();

    // --- Keepsake slots. ---
    void buildKeepsakeSlots();
    void dropKeepsakeSprites();
    void placeKeepsakeSlots();
    void hideKeepsakeSlots();
    void showKeepsakeSlots();
    void showKeepsakeSlot(int32_t slot);
    void setStarFrame(int32_t slot);
    void orderKeepsakeSlots();
    void showSelectedKeepsake();
    void setKeepsakeButtonsEnabled(bool on);
    // The slots rebuilt from the progress: placed, scored, shown, the
    // selection and the order brought up to date.
    void refreshKeepsakes();

    // --- Console. ---
    void createDimmer();
    void bindConsoleButtons();
    void setScrapbookButton(bool visible, bool enabled);
    void buildConsoleTitles();
    void setConsoleTitleTexts();
    void refreshConsoleTitles();
    void fadeInConsoleTitles();
    void fadeOutConsoleTitles();
    void hideConsoleTitles();
    // The finished story's console: it says the story is complete and that
    // the scrapbook replays any round.
    void showStoryDoneTitles();

    // --- Pointer feedback. ---
    void onKeepsakeRollover(int32_t slot, bool inside, bool scrapbookButtonInvisible);
    void highlightContainer(int32_t index);
    // The container's outline fades back to its resting trace (an opened
    // container is never highlighted), whatever the pointer does next.
    void dropContainerHighlight(int32_t index);
    void sparkleOpenContainer();
    void sparkleContainer(int32_t index);
    void moveBonusKeyToPointer();

    // --- Buttons and the scrapbook. ---
    void updatePlayButtons(int32_t mode);
    void openScrapbook();
    // The scrapbook closes (false for a close before a round, or for the
    // trophy room); acts on the attic on screen.
    static void onScrapbookClosed(bool updateButtons);
    static void hideScrapbook();
    void startBonusGame();
    void hideKeepsakeLocation(int32_t slot);
    static void onPlayButton(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onScrapbookButton(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onMainMenuButton(Kb2::BaseObject* target, Kb2::BaseObject* caller);
    static void onKeepsakeButton(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // --- The round launcher. ---
    static void launchRound(Kb2::UTF8String containerCode, int32_t round, int32_t playMode);
    static void launchFirstRound(Kb2::UTF8String containerCode, int32_t playMode);
    static void loadLocationSections(const Kb2::UTF8String& containerCode);
    static void unloadOtherLocationSections(const Kb2::UTF8String& containerCode);
    static void setRoundStarter(RoundStarter starter);
    // The attic on screen (the target of a running transition), or null.
    static SceneAttic* onScreen();

    // --- State, for the scrapbook, the keepsakes and tests. ---
    // The current player's progress record, or null.
    static Vellumore5Player* player();
    // "CURRENT_CONTAINER", limited to 1 to 16 (1 without a player).
    int32_t currentContainer() const;
    const Kb2::UTF8String& keepsakeCode(int32_t row, int32_t column) const;
    void setKeepsakeCode(int32_t row, int32_t column, const Kb2::UTF8String& code);
    const Kb2::UTF8String& containerName(int32_t index) const;
    int32_t atticStep() const { return m_AtticStep; }
    void setAtticStep(int32_t step) { m_AtticStep = step; }
    int32_t containerState(int32_t index) const;
    float slotScore(int32_t slot) const;
    int32_t roundChange() const { return m_RoundChange; }
    bool playAllowed() const { return m_PlayAllowed; }
    void setPlayAllowed(bool allowed) { m_PlayAllowed = allowed; }
    bool keyPending() const { return m_KeyPending; }
    void setKeyPending(bool pending) { m_KeyPending = pending; }
    bool bonusOffered() const { return m_BonusOffered; }
    bool scrapbookOpen() const { return m_ScrapbookOpen; }
    bool scrapbookAllowed() const { return m_ScrapbookAllowed; }
    int32_t hoveredContainer() const { return m_HoveredContainer; }
    const Kb2::Point_t<float>& keepsakeSpot(int32_t slot) const;
    const Kb2::MouseCursorCounter& handCursor() const { return m_HandCursor; }
    Keepsake* keepsake(int32_t slot) const;
    Keepsake* keepsakeStar(int32_t slot) const;
    Keepsake* bigKeepsake() const { return m_BigKeepsake.get(); }
    Kb2::Button* smallKeepsakeButton(int32_t slot) const;
    Kb2::Button* bigKeepsakeButton(int32_t slot) const;
    KeepsakeContainer* container(int32_t index) const;
    KeepsakeContainer* containerOutline(int32_t index) const;
    Kb2::Sprite* containerLock(int32_t index) const;
    Kb2::Sprite* containerSparkle(int32_t k) const;
    Kb2::Button* scrapbookButton() const { return m_ScrapbookButton.get(); }
    Kb2::Button* playButton() const { return m_PlayButton.get(); }
    Kb2::Button* replayButton() const { return m_ReplayButton.get(); }
    Kb2::Button* bonusPlayButton() const { return m_BonusPlayButton.get(); }
    Kb2::Sprite* dimmer() const { return m_Dimmer.get(); }
    Kb2::Sprite* bonusKey() const { return m_BonusKey.get(); }
    Kb2::Label* titleLabel() const { return m_TitleLabel.get(); }
    Kb2::Label* roundLabel() const { return m_RoundLabel.get(); }
    Kb2::Sprite* titleSeparator() const { return m_TitleSeparator.get(); }
    Kb2::Dialog* scrapbook() const { return m_Scrapbook.get(); }

private:
    // A named number of the layout (0 when missing, entered as such).
    static float number(const std::string& key);
    static std::string text(const std::string& key);
    int32_t attStage() const;
    void setAttStage(int32_t stage);
    bool openedFlag(int32_t container) const;
    bool bonusDone(int32_t container) const;
    bool bonusKeyShown() const;
    bool firstRoundUnplayed() const;
    // The slot's keepsake code (row c - 1 of the current container).
    const Kb2::UTF8String& slotCode(int32_t slot) const;
    // Plays the sound of the section once at full volume.
    static void playSound(const std::string& name, const std::string& section);
    // Whether the scrapbook dialog is on screen: made, shown and not closed.
    bool scrapbookShown() const;
    // The common ending of updatePlayButtons and its bonus variant.
    void finishPlayButtons(int32_t mode);
    void bonusConsoleButtons();
    void openTutorial(const char* bodyKey, const char* command);

    Kb2::SmartPtr<Kb2::SoundNode> m_RolloverSound;
    int32_t m_AtticStep;
    Kb2::MouseCursorCounter m_HandCursor;
    int32_t m_HoveredContainer;
    int32_t m_RoundChange;
    bool m_ScrapbookHover;
    bool m_ScrapbookOpen;
    bool m_PlayAllowed;
    bool m_ScrapbookClosed;
    float m_SlotScores[SLOTS];
    int32_t m_ContainerStates[CONTAINERS];
    Kb2::Point_t<float> m_PointerPos;
    Kb2::Point_t<float> m_ContainerCentre;
    Kb2::Point_t<float> m_KeepsakeSpots[SLOTS];
    Kb2::SmartPtr<Kb2::SoundNode> m_SparkleSound;
    Kb2::SmartPtr<Kb2::Dialog> m_Scrapbook;
    Kb2::SmartPtr<KeepsakeContainer> m_Containers[CONTAINERS];
    Kb2::SmartPtr<KeepsakeContainer> m_ContainerOutlines[CONTAINERS];
    Kb2::SmartPtr<Kb2::Sprite> m_ContainerLocks[CONTAINERS];
    Kb2::SmartPtr<Keepsake> m_Keepsakes[SLOTS];
    Kb2::SmartPtr<Keepsake> m_BigKeepsake;
    Kb2::SmartPtr<Keepsake> m_KeepsakeStars[SLOTS];
    Kb2::SmartPtr<Kb2::Button> m_SmallKeepsakeButtons[SLOTS];
    Kb2::SmartPtr<Kb2::Button> m_BigKeepsakeButtons[SLOTS];
    Kb2::SmartPtr<Kb2::Button> m_ScrapbookButton;
    Kb2::SmartPtr<Kb2::Button> m_PlayButton;
    Kb2::SmartPtr<Kb2::Button> m_ReplayButton;
    Kb2::SmartPtr<Kb2::Button> m_BonusPlayButton;
    Kb2::SmartPtr<Kb2::Sprite> m_Console;
    Kb2::SmartPtr<Kb2::Sprite> m_ContainerSparkles[2];
    Kb2::SmartPtr<Kb2::Sprite> m_Dimmer;
    Kb2::UTF8String m_KeepsakeCodes[CONTAINERS][5];
    Kb2::UTF8String m_ContainerNames[CONTAINERS];
    Kb2::SmartPtr<Kb2::Label> m_TitleLabel;
    Kb2::SmartPtr<Kb2::Sprite> m_TitleSeparator;
    Kb2::SmartPtr<Kb2::Label> m_RoundLabel;
    Kb2::SmartPtr<Kb2::Sprite> m_BonusKey;
    bool m_KeyPending;
    bool m_BonusOffered;
    bool m_ScrapbookAllowed;
};
